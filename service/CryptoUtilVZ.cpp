#include "CryptoUtilVZ.h"

CCryptoUtilVZ::~CCryptoUtilVZ() = default;
