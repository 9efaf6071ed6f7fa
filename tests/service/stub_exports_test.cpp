// The core's stub exports, reached as a host reaches them: by name in the
// opened core library.
#include <dlfcn.h>
#include <gtest/gtest.h>

namespace {

TEST(CoreStubs, AnswerZero) {
  void* core = dlopen(MORV_CORE_SO, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(core, nullptr) << dlerror();
  for (const char* name : {"doLogin", "initCert", "isLoadedCert", "P7Login"}) {
    auto stub = reinterpret_cast<int (*)()>(dlsym(core, name));
    ASSERT_NE(stub, nullptr) << name;
    EXPECT_EQ(stub(), 0) << name;
    EXPECT_EQ(stub(), 0) << name;
  }
  dlclose(core);
}

}  // namespace
