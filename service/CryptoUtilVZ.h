// CCryptoUtilVZ: the crypto facade of the crypto-service commands, made once
// with the core's state object and kept for the life of the process.
#ifndef MORV_SERVICE_CRYPTOUTILVZ_H
#define MORV_SERVICE_CRYPTOUTILVZ_H

class CCryptoUtilVZ {
 public:
  CCryptoUtilVZ() = default;
  virtual ~CCryptoUtilVZ();
};

#endif
