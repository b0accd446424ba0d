// The file layer's cryptography from OpenSSL's libcrypto (crypto.h).
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <climits>

#include "platform/files/crypto.h"

namespace kest::files::detail::crypto {

// Wraps libcrypto calls so that a failure comes back as false. Sealing and opening go through a
// Gcm object, whose State keeps one cipher context and a copy of the last key. Start readies that
// context for a key, nonce and direction, then the caller feeds the extra data, the text and
// finally the tag, in that order. Nonces come from a pool held per thread and refilled in bulk.
bool Pbkdf2Sha256(std::string_view password, const unsigned char* salt, std::size_t salt_size, int rounds,
                  unsigned char* out, std::size_t out_size) {
  // libcrypto takes these lengths as int, so a larger size would be cut by the casts below.
  if (password.size() > INT_MAX || salt_size > INT_MAX || out_size > INT_MAX) return false;
  return PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt, static_cast<int>(salt_size),
                           rounds, EVP_sha256(), static_cast<int>(out_size), out) == 1;
}

bool Sha256(const void* data, std::size_t size, unsigned char out[kDigestSize]) {
  unsigned int length = 0;
  return EVP_Digest(data, size, out, &length, EVP_sha256(), nullptr) == 1 && length == kDigestSize;
}

bool RandomBytes(unsigned char* out, std::size_t size) {
  return size <= INT_MAX && RAND_bytes(out, static_cast<int>(size)) == 1;
}

bool RandomNonce(unsigned char* out) {
  // OpenSSL's generator takes its locks and its set-up at every call, a
  // third of the sealing of a page
  constexpr std::size_t kAhead = 64;
  thread_local unsigned char pool[kAhead * kNonceSize];
  thread_local std::size_t left = 0;
  thread_local pid_t owner = 0;
  // A forked child inherits a copy of the pool and would hand out the same nonces as its parent;
  // the changed pid empties it. A thread's first call also passes here, as owner starts at 0.
  if (const pid_t pid = ::getpid(); owner != pid) {
    OPENSSL_cleanse(pool, sizeof pool);
    left = 0;
    owner = pid;
  }
  if (left == 0) {
    // On failure left stays 0, so the next call asks the generator again.
    if (RAND_bytes(pool, sizeof pool) != 1) return false;
    left = kAhead;
  }
  // Taken from the end: with left at 64 the first nonce is bytes 756 to 767 of 768, and the last
  // one starts at 0.
  unsigned char* taken = pool + --left * kNonceSize;
  std::copy(taken, taken + kNonceSize, out);
  OPENSSL_cleanse(taken, kNonceSize);
  return true;
}

void Cleanse(void* data, std::size_t size) { OPENSSL_cleanse(data, size); }

bool Equal(const void* a, const void* b, std::size_t size) { return CRYPTO_memcmp(a, b, size) == 0; }

struct Gcm::State {
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  std::array<unsigned char, kKeySize> key{};
  bool keyed = false;
  bool sealing = false;
  ~State() {
    EVP_CIPHER_CTX_free(ctx);
    OPENSSL_cleanse(key.data(), key.size());
  }
  // Ready for a text under key with this nonce.
  bool Start(const unsigned char* k, const unsigned char* nonce, bool seal) {
    if (ctx == nullptr) return false;
    // The context is set up for one direction, so going from sealing to opening under the same key
    // also sets the key up again.
    if (!keyed || seal != sealing || CRYPTO_memcmp(key.data(), k, key.size()) != 0) {
      // Cleared first, so that a failed set-up is not taken for a usable key at the next call.
      keyed = false;
      static const EVP_CIPHER* cipher = EVP_aes_256_gcm();
      if (EVP_CipherInit_ex(ctx, cipher, nullptr, k, nullptr, seal ? 1 : 0) != 1) return false;
      std::copy(k, k + kKeySize, key.begin());
      keyed = true;
      sealing = seal;
    }
    // A null cipher and key keep those already set; only the nonce changes.
    return EVP_CipherInit_ex(ctx, nullptr, nullptr, nullptr, nonce, seal ? 1 : 0) == 1;
  }
};

Gcm::Gcm() : state_(std::make_unique<State>()) {}
Gcm::~Gcm() = default;

bool Gcm::Seal(const unsigned char* key, const unsigned char* nonce, const unsigned char* aad, std::size_t aad_size,
               const unsigned char* plain, std::size_t size, unsigned char* out, unsigned char* tag) {
  EVP_CIPHER_CTX* ctx = state_->ctx;
  int n = 0, m = 0;
  // A null output marks the extra data. The text's update overwrites n, so n + m counts text bytes
  // only.
  return size <= INT_MAX && aad_size <= INT_MAX && state_->Start(key, nonce, true) &&
         EVP_EncryptUpdate(ctx, nullptr, &n, aad, static_cast<int>(aad_size)) == 1 &&
         EVP_EncryptUpdate(ctx, out, &n, plain, static_cast<int>(size)) == 1 &&
         EVP_EncryptFinal_ex(ctx, out + n, &m) == 1 && static_cast<std::size_t>(n + m) == size &&
         EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, kTagSize, tag) == 1;
}

bool Gcm::Open(const unsigned char* key, const unsigned char* nonce, const unsigned char* aad, std::size_t aad_size,
               const unsigned char* sealed, std::size_t size, const unsigned char* tag, unsigned char* out) {
  EVP_CIPHER_CTX* ctx = state_->ctx;
  unsigned char expected[kTagSize];
  // The control call takes a non-const pointer, hence the copy.
  std::copy(tag, tag + kTagSize, expected);
  int n = 0, m = 0;
  const bool ok = size <= INT_MAX && aad_size <= INT_MAX && state_->Start(key, nonce, false) &&
                  EVP_DecryptUpdate(ctx, nullptr, &n, aad, static_cast<int>(aad_size)) == 1 &&
                  EVP_DecryptUpdate(ctx, out, &n, sealed, static_cast<int>(size)) == 1 &&
                  EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, kTagSize, expected) == 1 &&
                  EVP_DecryptFinal_ex(ctx, out + n, &m) == 1 && static_cast<std::size_t>(n + m) == size;
  // Decryption writes to out before the final step checks the tag, so unverified text may already
  // be there.
  if (!ok) OPENSSL_cleanse(out, size);
  return ok;
}

}  // namespace kest::files::detail::crypto
