// The file layer's cryptography from Windows' own CNG (bcrypt.dll; crypto.h).
#include <windows.h>
#include <bcrypt.h>

#include <algorithm>
#include <array>
#include <climits>
#include <mutex>

#include "platform/files/crypto.h"

namespace kest::files::detail::crypto {

namespace {

// Derives keys, hashes, draws random bytes and encrypts with AES-GCM by calling CNG, and turns
// each CNG status into a plain bool. Hashing, key derivation and encryption take their provider
// from Algorithms(), where one that could not be opened is null and fails its callers. Seal and
// Open share the key object cached in the Gcm's State without a lock, so one Gcm must not be used
// by two threads at once. Sizes are checked against ULONG_MAX before they are narrowed to CNG's
// 32-bit lengths.
bool Ok(NTSTATUS status) { return status >= 0; }

// The algorithm providers, opened once: CNG's algorithm handles may be
// shared by every thread.
struct Providers {
  BCRYPT_ALG_HANDLE hmac_sha256 = nullptr;
  BCRYPT_ALG_HANDLE sha256 = nullptr;
  BCRYPT_ALG_HANDLE aes_gcm = nullptr;
};

// The opening runs once even when part of it fails, so a provider left null stays null for the
// life of the process.
const Providers& Algorithms() {
  static Providers p;
  static std::once_flag once;
  std::call_once(once, [] {
    if (!Ok(::BCryptOpenAlgorithmProvider(&p.hmac_sha256, BCRYPT_SHA256_ALGORITHM, nullptr,
                                          BCRYPT_ALG_HANDLE_HMAC_FLAG)))
      p.hmac_sha256 = nullptr;
    if (!Ok(::BCryptOpenAlgorithmProvider(&p.sha256, BCRYPT_SHA256_ALGORITHM, nullptr, 0))) p.sha256 = nullptr;
    if (Ok(::BCryptOpenAlgorithmProvider(&p.aes_gcm, BCRYPT_AES_ALGORITHM, nullptr, 0))) {
      // Keys take their chaining mode from the provider, so GCM is set before any key is made.
      // Without it the provider would stay in CBC, so on failure it is closed and counts as
      // missing.
      const NTSTATUS mode = ::BCryptSetProperty(
          p.aes_gcm, BCRYPT_CHAINING_MODE,
          reinterpret_cast<PUCHAR>(const_cast<wchar_t*>(BCRYPT_CHAIN_MODE_GCM)),
          static_cast<ULONG>(sizeof BCRYPT_CHAIN_MODE_GCM), 0);
      if (!Ok(mode)) {
        ::BCryptCloseAlgorithmProvider(p.aes_gcm, 0);
        p.aes_gcm = nullptr;
      }
    } else {
      p.aes_gcm = nullptr;
    }
  });
  return p;
}

}  // namespace

bool Pbkdf2Sha256(std::string_view password, const unsigned char* salt, std::size_t salt_size, int rounds,
                  unsigned char* out, std::size_t out_size) {
  const Providers& a = Algorithms();
  // Rounds below 1 are refused before the cast to unsigned, where -1 would become
  // 18446744073709551615 iterations.
  if (a.hmac_sha256 == nullptr || rounds < 1 || password.size() > ULONG_MAX || salt_size > ULONG_MAX ||
      out_size > ULONG_MAX)
    return false;
  // An empty password is an empty key to HMAC, as OpenSSL takes it.
  unsigned char none = 0;
  // An empty string_view may hold a null pointer; none gives a real address while the length
  // passed stays 0.
  auto* key = password.empty() ? &none : reinterpret_cast<PUCHAR>(const_cast<char*>(password.data()));
  return Ok(::BCryptDeriveKeyPBKDF2(a.hmac_sha256, key, static_cast<ULONG>(password.size()),
                                    const_cast<PUCHAR>(salt), static_cast<ULONG>(salt_size),
                                    static_cast<ULONGLONG>(rounds), out, static_cast<ULONG>(out_size), 0));
}

bool Sha256(const void* data, std::size_t size, unsigned char out[kDigestSize]) {
  const Providers& a = Algorithms();
  if (a.sha256 == nullptr || size > ULONG_MAX) return false;
  BCRYPT_HASH_HANDLE hash = nullptr;
  if (!Ok(::BCryptCreateHash(a.sha256, &hash, nullptr, 0, nullptr, 0, 0))) return false;
  // The result is kept rather than returned at once, so the hash object is destroyed on failure
  // too.
  const bool ok =
      Ok(::BCryptHashData(hash, static_cast<PUCHAR>(const_cast<void*>(data)), static_cast<ULONG>(size), 0)) &&
      Ok(::BCryptFinishHash(hash, out, kDigestSize, 0));
  ::BCryptDestroyHash(hash);
  return ok;
}

bool RandomBytes(unsigned char* out, std::size_t size) {
  // The system-preferred generator requires a null algorithm handle, so this works without
  // Algorithms().
  return size <= ULONG_MAX &&
         Ok(::BCryptGenRandom(nullptr, out, static_cast<ULONG>(size), BCRYPT_USE_SYSTEM_PREFERRED_RNG));
}

bool RandomNonce(unsigned char* out) { return RandomBytes(out, kNonceSize); }

// Unlike memset, SecureZeroMemory is not optimised away when the buffer is not read again.
void Cleanse(void* data, std::size_t size) { ::SecureZeroMemory(data, size); }

// Runs through every byte with no early exit, so the time taken does not tell where the first
// difference lies. Differences gather by OR: 0x41 against 0x43 leaves 0x02 set, whatever follows.
bool Equal(const void* a, const void* b, std::size_t size) {
  const auto* x = static_cast<const volatile unsigned char*>(a);
  const auto* y = static_cast<const volatile unsigned char*>(b);
  unsigned char differ = 0;
  for (std::size_t i = 0; i < size; ++i) differ = static_cast<unsigned char>(differ | (x[i] ^ y[i]));
  return differ == 0;
}

struct Gcm::State {
  BCRYPT_KEY_HANDLE key = nullptr;
  std::array<unsigned char, kKeySize> bytes{};
  ~State() { Drop(); }
  void Drop() {
    if (key != nullptr) ::BCryptDestroyKey(key);
    key = nullptr;
    ::SecureZeroMemory(bytes.data(), bytes.size());
  }
  // The key object for these key bytes, made again only when they change.
  bool Key(const unsigned char* k) {
    // The stored bytes mean something only while key is set, hence the null check first.
    if (key != nullptr && Equal(bytes.data(), k, kKeySize)) return true;
    Drop();
    const Providers& a = Algorithms();
    if (a.aes_gcm == nullptr) return false;
    if (!Ok(::BCryptGenerateSymmetricKey(a.aes_gcm, &key, nullptr, 0, const_cast<PUCHAR>(k), kKeySize, 0))) {
      key = nullptr;
      return false;
    }
    // Copied only once the key object exists, so bytes and key always belong together.
    std::copy(k, k + kKeySize, bytes.begin());
    return true;
  }
};

Gcm::Gcm() : state_(std::make_unique<State>()) {}
// Defined here because unique_ptr needs the complete State to delete it.
Gcm::~Gcm() = default;

namespace {

BCRYPT_AUTHENTICATED_CIPHER_MODE_INFO Info(const unsigned char* nonce, const unsigned char* aad,
                                           std::size_t aad_size, unsigned char* tag) {
  BCRYPT_AUTHENTICATED_CIPHER_MODE_INFO info;
  // Sets the structure's size and version and clears the rest, so it must come before the fields
  // are filled.
  BCRYPT_INIT_AUTH_MODE_INFO(info);
  info.pbNonce = const_cast<PUCHAR>(nonce);
  info.cbNonce = kNonceSize;
  info.pbAuthData = const_cast<PUCHAR>(aad);
  info.cbAuthData = static_cast<ULONG>(aad_size);
  // Encryption writes the tag here and decryption reads it. Only pointers are stored, so the
  // buffers must outlive the CNG call.
  info.pbTag = tag;
  info.cbTag = kTagSize;
  return info;
}

}  // namespace

bool Gcm::Seal(const unsigned char* key, const unsigned char* nonce, const unsigned char* aad, std::size_t aad_size,
               const unsigned char* plain, std::size_t size, unsigned char* out, unsigned char* tag) {
  // The nonce is taken as given: the caller must never repeat one under the same key, or GCM loses
  // its protection.
  if (size > ULONG_MAX || aad_size > ULONG_MAX || !state_->Key(key)) return false;
  BCRYPT_AUTHENTICATED_CIPHER_MODE_INFO info = Info(nonce, aad, aad_size, tag);
  ULONG written = 0;
  return Ok(::BCryptEncrypt(state_->key, const_cast<PUCHAR>(plain), static_cast<ULONG>(size), &info, nullptr, 0, out,
                            static_cast<ULONG>(size), &written, 0)) &&
         written == size;
}

bool Gcm::Open(const unsigned char* key, const unsigned char* nonce, const unsigned char* aad, std::size_t aad_size,
               const unsigned char* sealed, std::size_t size, const unsigned char* tag, unsigned char* out) {
  bool ok = size <= ULONG_MAX && aad_size <= ULONG_MAX && state_->Key(key);
  if (ok) {
    unsigned char expected[kTagSize];
    // Info wants a writable tag, so CNG gets a copy and not the caller's const bytes.
    std::copy(tag, tag + kTagSize, expected);
    BCRYPT_AUTHENTICATED_CIPHER_MODE_INFO info = Info(nonce, aad, aad_size, expected);
    ULONG written = 0;
    ok = Ok(::BCryptDecrypt(state_->key, const_cast<PUCHAR>(sealed), static_cast<ULONG>(size), &info, nullptr, 0, out,
                            static_cast<ULONG>(size), &written, 0)) &&
         written == size;
  }
  // Wipes any output of a failed decryption. This also runs when the size or key check failed, so
  // out must have room for size bytes in every case.
  if (!ok) ::SecureZeroMemory(out, size);
  return ok;
}

}  // namespace kest::files::detail::crypto
