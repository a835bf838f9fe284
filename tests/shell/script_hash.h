// The content-security-policy source of a script, computed here independently of the program:
// "'sha256-" + Base64(SHA-256(bytes)) + "'".
#pragma once

#include <openssl/evp.h>
#include <openssl/sha.h>

#include <string>

namespace brenlo::testing {

inline std::string sha256_source(const std::string& bytes) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
  unsigned char base64[64] = {};
  EVP_EncodeBlock(base64, digest, SHA256_DIGEST_LENGTH);
  return "'sha256-" + std::string(reinterpret_cast<char*>(base64)) + "'";
}

}  // namespace brenlo::testing
