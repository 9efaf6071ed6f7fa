# Benchmarks: one Google Benchmark program over every bench_*.cpp in bench/;
# the scripts in bench/ run it beside 'openssl speed' in one run.
find_package(benchmark REQUIRED)
file(GLOB MORV_BENCH_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/bench/bench_*.cpp)
if(MORV_BENCH_SOURCES)
  add_executable(morv_bench ${MORV_BENCH_SOURCES})
  morv_target_defaults(morv_bench)
  target_link_libraries(morv_bench PRIVATE morv_crypto benchmark::benchmark_main)
  set_target_properties(morv_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
endif()

# The service's commands through the bridge (bench/compare_commands.py).
add_executable(commands_bench ${CMAKE_SOURCE_DIR}/bench/commands_bench.cpp)
morv_target_defaults(commands_bench)
target_link_libraries(commands_bench PRIVATE dl)
set_target_properties(commands_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
