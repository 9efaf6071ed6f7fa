/* zrcrypt/zrcrypt.h: everything the crypto module offers, in one include. */
#ifndef ZRCRYPT_ZRCRYPT_H
#define ZRCRYPT_ZRCRYPT_H

#include "zrcrypt/module.h"
#include "zrcrypt/hash.h"
#include "zrcrypt/util.h"
#include "zrcrypt/block.h"
#include "zrcrypt/cipher.h"
#include "zrcrypt/bn.h"
#include "zrcrypt/drbg.h"
#include "zrcrypt/rsa.h"
#include "zrcrypt/ber.h"
#include "zrcrypt/dh.h"
#include "zrcrypt/selftest.h"

#endif
