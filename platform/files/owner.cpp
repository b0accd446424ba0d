// Owner verifiers: a table of an owner-protected file keeps a salted PBKDF2
// of its owner password, never the password.
#include <algorithm>
#include <map>
#include <set>
#include <vector>
#include <mutex>

#include "platform/files/crypto.h"
#include "platform/files/driver.h"
#include "platform/text/text.h"

namespace kest::files {
namespace detail {

namespace {

// Derivations are slow on purpose, and a station opens the same files over
// and over: the outcome is kept, under a digest of what went in, so the
// passwords themselves are not kept in the cache.
std::mutex g_cache_mutex;
// Hold g_cache_mutex while using the map. It is keyed by DerivationKey and lives as long as the
// process.
std::map<std::string, std::string>& Cache() {
  static std::map<std::string, std::string> cache;
  return cache;
}

// "" when PBKDF2 fails.
std::string Derive(const std::string& password, const std::string& salt, int rounds) {
  // An empty key means the digest failed: the cache is then skipped both for reading and for
  // writing, and the derivation still runs.
  const std::string key = DerivationKey(password, salt, rounds);
  if (!key.empty()) {
    // The lock covers the lookup but not the slow derivation. Two threads may therefore derive the
    // same value at once, which is harmless, since both store the same result.
    std::lock_guard lock(g_cache_mutex);
    auto it = Cache().find(key);
    if (it != Cache().end()) return it->second;
  }
  unsigned char out[kOwnerVerifierBytes];
  if (!crypto::Pbkdf2Sha256(password, reinterpret_cast<const unsigned char*>(salt.data()), salt.size(), rounds, out,
                            sizeof out)) {
    return {};
  }
  std::string derived(reinterpret_cast<char*>(out), sizeof out);
  if (!key.empty()) {
    std::lock_guard lock(g_cache_mutex);
    Cache()[key] = derived;
  }
  return derived;
}

// Both containers are keyed by the address of the owner variable, not by its text, so declarations
// that share a variable share its history and its mark. The mutex guards both.
struct Previous {
  std::mutex mutex;
  std::map<const std::string*, std::vector<std::string>> passwords;  // by the owner variable
  std::set<const std::string*> enciphered;  // owner variables whose files were enciphered
};
Previous& ThePrevious() {
  static Previous p;
  return p;
}

}  // namespace

// Rounds are part of the key: the same password and salt at 1000 and at 2000 rounds are separate
// entries, so a changed cost never finds an old result.
std::string DerivationKey(const std::string& password, std::string_view salt, int rounds) {
  std::string input(salt);
  input += '\0';
  input += password;
  input += '\0';
  input += std::to_string(rounds);
  unsigned char digest[crypto::kDigestSize];
  const bool ok = crypto::Sha256(input.data(), input.size(), digest);
  // Wiped before the outcome is tested, so the failing path clears the buffer too.
  crypto::Cleanse(input.data(), input.size());
  if (!ok) return {};
  return std::string(reinterpret_cast<char*>(digest), sizeof digest);
}

// Trailing blanks do not count. Stored earlier passwords are trimmed the same way, so the two
// compare equal.
std::string OwnerPassword(const Declaration& d) {
  if ((d.attributes & kOwner) == 0 || d.owner == nullptr) return {};
  return std::string(text::TrimRight(*d.owner));
}

// The first of the list, which EarlierPasswords fills with the latest one first.
std::string PreviousOwnerPassword(const Declaration& d) {
  if ((d.attributes & kOwner) == 0 || d.owner == nullptr) return {};
  Previous& p = ThePrevious();
  std::lock_guard lock(p.mutex);
  auto it = p.passwords.find(d.owner);
  return it == p.passwords.end() || it->second.empty() ? std::string() : it->second.front();
}

// Returns a copy taken under the lock, so a later change of the history does not disturb the
// caller.
std::vector<std::string> PreviousOwnerPasswords(const Declaration& d) {
  if ((d.attributes & kOwner) == 0 || d.owner == nullptr) return {};
  Previous& p = ThePrevious();
  std::lock_guard lock(p.mutex);
  auto it = p.passwords.find(d.owner);
  return it == p.passwords.end() ? std::vector<std::string>() : it->second;
}

// Unlike OwnerPassword, kEncrypt alone is enough here: a file can have a cipher password without
// being owner-protected.
std::string CipherPassword(const Declaration& d) {
  if ((d.attributes & (kOwner | kEncrypt)) == 0 || d.owner == nullptr) return {};
  return std::string(text::TrimRight(*d.owner));
}

// Needs kEncrypt, a password that is not blank and the mark set by SetOwnerFilesEnciphered.
// Without a password there is no key to demand enciphering with.
bool MustBeEnciphered(const Declaration& d) {
  if ((d.attributes & kEncrypt) == 0 || CipherPassword(d).empty()) return false;
  Previous& p = ThePrevious();
  std::lock_guard lock(p.mutex);
  return p.enciphered.count(d.owner) != 0;
}

// The same history as PreviousOwnerPasswords, but also given for files with kEncrypt alone.
std::vector<std::string> PreviousCipherPasswords(const Declaration& d) {
  if ((d.attributes & (kOwner | kEncrypt)) == 0 || d.owner == nullptr) return {};
  Previous& p = ThePrevious();
  std::lock_guard lock(p.mutex);
  auto it = p.passwords.find(d.owner);
  return it == p.passwords.end() ? std::vector<std::string>() : it->second;
}

// An empty password succeeds with both outputs empty, which JudgeVerifier reads as a table without
// an owner password. Otherwise each call draws a new salt, so one password gives different
// verifiers. Use the outputs only when this returns true.
bool MakeVerifier(const std::string& password, std::string* salt, std::string* verifier) {
  salt->clear();
  verifier->clear();
  if (password.empty()) return true;
  unsigned char s[kOwnerSaltBytes];
  if (!crypto::RandomBytes(s, sizeof s)) return false;
  salt->assign(reinterpret_cast<char*>(s), sizeof s);
  *verifier = Derive(password, *salt, kOwnerRounds);
  return !verifier->empty();
}

// The order of tests matters: an empty verifier admits only the empty password, whatever the
// rounds, and damage is reported before any password is judged. kFailed keeps a failed derivation
// apart from a wrong password.
OwnerVerdict JudgeVerifier(const std::string& password, const std::string& salt,
                           const std::string& verifier, int rounds) {
  if (verifier.empty()) return password.empty() ? OwnerVerdict::kAdmits : OwnerVerdict::kRefuses;
  // A stored cost beyond the bound would make every open take minutes.
  if (rounds < 1 || rounds > kMaxOwnerRounds || verifier.size() != kOwnerVerifierBytes) {
    return OwnerVerdict::kDamaged;
  }
  if (password.empty()) return OwnerVerdict::kRefuses;
  const std::string derived = Derive(password, salt, rounds);
  if (derived.empty()) return OwnerVerdict::kFailed;
  // Both sides have kOwnerVerifierBytes bytes here, as the size test above has made sure.
  return crypto::Equal(derived.data(), verifier.data(), verifier.size()) ? OwnerVerdict::kAdmits
                                                                        : OwnerVerdict::kRefuses;
}

}  // namespace detail

void SetOwnerFilesEnciphered(const std::string* owner, bool enciphered) {
  detail::Previous& p = detail::ThePrevious();
  std::lock_guard lock(p.mutex);
  if (enciphered) {
    p.enciphered.insert(owner);
  } else {
    p.enciphered.erase(owner);
  }
}

// Replaces the whole history with this one value; a blank value clears it.
void SetPreviousOwnerPassword(const std::string* owner, std::string_view previous) {
  SetPreviousOwnerPasswords(owner, {std::string(previous)});
}

// Builds the history for a change to next, latest first. With next "C", current "B" and previous
// "A", "B", "C" the result is "B", "A".
std::vector<std::string> EarlierPasswords(const std::string& next, const std::string& current,
                                          const std::vector<std::string>& previous) {
  std::vector<std::string> earlier;
  auto keep = [&](const std::string& p) {
    // Stops one short of kOwnerHistory: were it 4, three would be kept.
    if (earlier.size() + 1 >= kOwnerHistory || p.empty() || p == next) return;
    if (std::find(earlier.begin(), earlier.end(), p) == earlier.end()) earlier.push_back(p);
  };
  keep(current);
  for (const std::string& p : previous) keep(p);
  return earlier;
}

// Replaces the history, keeping the given order: "A ", "", "A", "B" is stored as "A", "B". Values
// beyond kOwnerHistory are dropped from the end, so the latest must come first.
void SetPreviousOwnerPasswords(const std::string* owner, const std::vector<std::string>& previous) {
  std::vector<std::string> values;
  for (const std::string& one : previous) {
    std::string value(text::TrimRight(one));
    if (value.empty() || std::find(values.begin(), values.end(), value) != values.end()) continue;
    values.push_back(std::move(value));
    if (values.size() == kOwnerHistory) break;
  }
  detail::Previous& p = detail::ThePrevious();
  std::lock_guard lock(p.mutex);
  // Nothing left to keep removes the entry, and the readers then return empty.
  if (values.empty()) {
    p.passwords.erase(owner);
  } else {
    p.passwords[owner] = std::move(values);
  }
}

}  // namespace kest::files
