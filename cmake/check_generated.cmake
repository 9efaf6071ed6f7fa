# Runs a generator script (SCRIPT, with PYTHON) into OUTPUT and fails unless
# what it writes is byte for byte the committed file (COMMITTED), printing
# the start of the difference and the command that brings the file up to date.
#   cmake -DPYTHON=... -DSCRIPT=... -DCOMMITTED=... -DOUTPUT=... -P check_generated.cmake
foreach(v PYTHON SCRIPT COMMITTED OUTPUT)
  if(NOT DEFINED ${v})
    message(FATAL_ERROR "check_generated.cmake: ${v} is not set")
  endif()
endforeach()

get_filename_component(out_dir ${OUTPUT} DIRECTORY)
file(MAKE_DIRECTORY ${out_dir})
file(REMOVE ${OUTPUT})
execute_process(COMMAND ${PYTHON} ${SCRIPT} ${OUTPUT} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0 OR NOT EXISTS ${OUTPUT})
  message(FATAL_ERROR "${SCRIPT} failed (${rc}) and wrote no ${OUTPUT}")
endif()

execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${COMMITTED} ${OUTPUT} RESULT_VARIABLE same)
if(NOT same EQUAL 0)
  execute_process(COMMAND diff -u ${COMMITTED} ${OUTPUT} OUTPUT_VARIABLE delta ERROR_QUIET)
  string(LENGTH "${delta}" delta_len)
  if(delta_len GREATER 4000)
    string(SUBSTRING "${delta}" 0 4000 delta)
    string(APPEND delta "\n... (difference cut short)\n")
  endif()
  message(NOTICE "${delta}")
  message(FATAL_ERROR
    "${COMMITTED} is not what ${SCRIPT} writes (its output: ${OUTPUT}, "
    "difference above). If the script is right, run `${PYTHON} ${SCRIPT}` "
    "and commit the file; otherwise mend the script.")
endif()
