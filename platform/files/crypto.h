// The cryptography of the file layer, from the system's own library: OpenSSL's
// libcrypto on Linux (crypto_posix.cpp), CNG (bcrypt.dll) on Windows
// (crypto_win.cpp). Both give the same bytes for the same input, so a file
// enciphered on one system opens on the other.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

namespace kest::files::detail::crypto {

inline constexpr std::size_t kKeySize = 32, kNonceSize = 12, kTagSize = 16, kDigestSize = 32;

// PBKDF2 with HMAC-SHA-256: out_size bytes from the password and salt.
bool Pbkdf2Sha256(std::string_view password, const unsigned char* salt, std::size_t salt_size, int rounds,
                  unsigned char* out, std::size_t out_size);
// SHA-256 of the bytes.
bool Sha256(const void* data, std::size_t size, unsigned char out[kDigestSize]);
// Bytes from the system's random generator.
bool RandomBytes(unsigned char* out, std::size_t size);
// A fresh random nonce (kNonceSize bytes) for every page sealed, each
// handed out once: where a call of the generator costs its own locks and
// set-up, it is asked for the nonces of many pages at once, and a forked
// process never takes over its parent's.
bool RandomNonce(unsigned char* out);
// Overwrites memory that held a secret, in a way the compiler keeps.
void Cleanse(void* data, std::size_t size);
// Whether two byte strings are equal, in a time that does not tell where
// they differ.
bool Equal(const void* a, const void* b, std::size_t size);

// AES-256 in GCM mode with a 12-byte nonce and a 16-byte tag, over extra
// data that the tag covers and a text that is enciphered. One object
// serves one thread; it keeps the last key set up, since setting a key up
// again at every page would cost more than the page itself.
class Gcm {
 public:
  Gcm();
  ~Gcm();
  Gcm(const Gcm&) = delete;
  Gcm& operator=(const Gcm&) = delete;

  bool Seal(const unsigned char* key, const unsigned char* nonce, const unsigned char* aad, std::size_t aad_size,
            const unsigned char* plain, std::size_t size, unsigned char* out, unsigned char* tag);
  // False, with out wiped, when the tag does not fit.
  bool Open(const unsigned char* key, const unsigned char* nonce, const unsigned char* aad, std::size_t aad_size,
            const unsigned char* sealed, std::size_t size, const unsigned char* tag, unsigned char* out);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace kest::files::detail::crypto
