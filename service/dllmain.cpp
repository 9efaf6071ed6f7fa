// Load and unload hooks of MORVModuleVZ.so.
#include <cstdio>

// dllLoad runs among the library's initialisers when the loader opens it.
// The dynamic loader passes argc, argv and envp; they are not used.
__attribute__((constructor)) static void dllLoad(int, char**, char**) {
  std::puts("MORVModuleVZ.so dllLoad ");
}

// dllUnload runs when the library is closed or the process ends.
__attribute__((destructor)) static void dllUnload() {
  std::puts("MORVModuleVZ.so dllUnload ");
}
