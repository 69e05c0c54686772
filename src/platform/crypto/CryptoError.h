#pragma once
#include <stdexcept>

namespace qg {

// A cipher operation failed: a cipher text of the wrong length, bad padding, or OpenSSL refusing.
class CryptoError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A text that should carry encoded bytes (Base64) is not valid. It is a CryptoError too, so
// callers decrypting a received body can catch both with one handler.
class CryptoFormatError : public CryptoError {
public:
    using CryptoError::CryptoError;
};

} // namespace qg
