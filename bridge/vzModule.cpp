// Placeholder entry points so the bridge library links; the command bridge
// replaces this file.  Every command is refused with a null reply.
#include <cstdlib>

extern "C" MORV_EXPORT char* Invoker(const char*, void*) { return nullptr; }
extern "C" MORV_EXPORT void MEMFree(void* p) { std::free(p); }
extern "C" MORV_EXPORT void Log_Init(bool, bool, int) {}
