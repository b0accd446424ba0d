// Owner verifiers: a table of an owner-protected file keeps a salted PBKDF2
// of its owner password, never the password.
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <map>
#include <mutex>

#include "platform/files/driver.h"
#include "platform/text/text.h"

namespace kest::files::detail {

namespace {

std::string Derive(const std::string& password, const std::string& salt, int rounds) {
  static std::mutex mutex;
  static std::map<std::string, std::string> cache;  // derivations are slow on purpose
  std::string id = salt + '\0' + password + '\0' + std::to_string(rounds);
  {
    std::lock_guard lock(mutex);
    auto it = cache.find(id);
    if (it != cache.end()) return it->second;
  }
  unsigned char out[32];
  PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                    reinterpret_cast<const unsigned char*>(salt.data()),
                    static_cast<int>(salt.size()), rounds, EVP_sha256(), sizeof out, out);
  std::string derived(reinterpret_cast<char*>(out), sizeof out);
  std::lock_guard lock(mutex);
  cache[id] = derived;
  return derived;
}

}  // namespace

std::string OwnerPassword(const Declaration& d) {
  if ((d.attributes & kOwner) == 0 || d.owner == nullptr) return {};
  return std::string(text::TrimRight(*d.owner));
}

void MakeVerifier(const std::string& password, std::string* salt, std::string* verifier) {
  salt->clear();
  verifier->clear();
  if (password.empty()) return;
  unsigned char s[kOwnerSaltBytes];
  RAND_bytes(s, sizeof s);
  salt->assign(reinterpret_cast<char*>(s), sizeof s);
  *verifier = Derive(password, *salt, kOwnerRounds);
}

bool VerifierAdmits(const std::string& password, const std::string& salt,
                    const std::string& verifier, int rounds) {
  if (verifier.empty() != password.empty()) return false;
  return verifier.empty() || Derive(password, salt, rounds) == verifier;
}

}  // namespace kest::files::detail
