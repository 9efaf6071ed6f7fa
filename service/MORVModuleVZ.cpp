// The core's four stub exports: they read nothing and answer 0.
#define MORV_STUB extern "C" MORV_EXPORT int

MORV_STUB doLogin() noexcept { return 0; }
MORV_STUB initCert() noexcept { return 0; }
MORV_STUB isLoadedCert() noexcept { return 0; }
MORV_STUB P7Login() noexcept { return 0; }
