/*
 * Keeps owner passwords in a tab-separated key file and makes and checks the salted verifiers that
 * stand in for them elsewhere. Reading parses the whole file and picks out one set; writing does
 * the same under a lock, changes that set and replaces the file, so the other sets survive. The
 * verifier half shares no state with the file and depends only on the random source and the key
 * derivation.
 */
#include "core/owner_key.h"

#include <fcntl.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <utility>

#include "platform/settings/file_io.h"
#include "platform/text/text.h"

namespace kest::core {

namespace {

namespace io = kest::settings::detail;

constexpr int kVerifierRounds = 50000;
constexpr std::size_t kSaltBytes = 16;
constexpr std::size_t kHashBytes = 32;
constexpr char kVerifierTag[] = "$pbkdf2-sha256$";
constexpr char kFileTag[] = "kest owner keys 1";

std::string Hex(std::string_view bytes) { return io::ToHex(bytes); }
bool Unhex(std::string_view hex, std::string& out) { return io::FromHex(hex, out); }

// Fills out with kHashBytes of derived key; on false its content means nothing. Making and
// checking a verifier both come through here, so they can't drift apart in hash or length.
bool Derive(std::string_view password, std::string_view salt, int rounds, std::string& out) {
  out.assign(kHashBytes, '\0');
  return PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                           reinterpret_cast<const unsigned char*>(salt.data()), static_cast<int>(salt.size()), rounds,
                           EVP_sha256(), static_cast<int>(kHashBytes), reinterpret_cast<unsigned char*>(out.data())) == 1;
}

// Cleansed before clear(), which only sets the length to zero and would leave the characters in
// memory.
void Wipe(std::string& s) {
  if (!s.empty()) OPENSSL_cleanse(s.data(), s.size());
  s.clear();
}

// One line per data set, every field in hex (so no password can break the
// layout): set, current, pending, previous...
using Sets = std::vector<std::pair<std::string, OwnerKey>>;

// The first line must equal kFileTag exactly, so an empty file is malformed, unlike a missing one.
// On false, sets may already hold the lines before the bad one and must not be used.
bool Parse(const std::string& text, Sets& sets) {
  std::istringstream in(text);
  std::string line;
  if (!std::getline(in, line) || line != kFileTag) return false;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    std::vector<std::string> fields;
    std::size_t from = 0;
    for (;;) {
      const std::size_t tab = line.find('\t', from);
      std::string field;
      if (!Unhex(std::string_view(line).substr(from, tab == std::string::npos ? std::string::npos : tab - from), field))
        return false;
      fields.push_back(std::move(field));
      if (tab == std::string::npos) break;
      from = tab + 1;
    }
    // Set, current and pending are required even when pending is empty: Format then writes nothing
    // after the second tab, which still counts as a third field. Further fields are previous
    // passwords, in their stored order.
    if (fields.size() < 3) return false;
    OwnerKey key{fields[1], fields[2], {}};
    for (std::size_t i = 3; i < fields.size(); ++i) key.previous.push_back(fields[i]);
    sets.emplace_back(fields[0], std::move(key));
  }
  return true;
}

std::string Format(const Sets& sets) {
  std::string out = std::string(kFileTag) + "\n";
  for (const auto& [set, key] : sets) {
    out += Hex(set) + "\t" + Hex(key.current) + "\t" + Hex(key.pending);
    for (const std::string& p : key.previous) out += "\t" + Hex(p);
    out += "\n";
  }
  return out;
}

// A missing file succeeds with no sets, which lets the first WriteOwnerKey create it. Failure is
// kept apart from that, so an unreadable file isn't taken for an empty one.
bool ReadSets(const std::string& path, Sets& sets, std::string* why) {
  std::string text;
  switch (io::ReadPrivateFile(path, text, why)) {
    case io::ReadStatus::kMissing: return true;
    case io::ReadStatus::kFailed: return false;
    case io::ReadStatus::kOk: break;
  }
  const bool ok = Parse(text, sets);
  Wipe(text);
  if (!ok && why != nullptr) *why = "его содержимое не в формате файла ключей";
  return ok;
}

// Written beside the file with a name nobody can plant beforehand, synced,
// and renamed over it: a reader sees the old or the new file, never a part.
bool Replace(const std::string& path, std::string content) { return io::ReplacePrivateFile(path, std::move(content)); }

}  // namespace

std::string OwnerKeyPath() { return io::StationKeyFilePath(kOwnerKeyVariable, "owner.keys"); }

// The path need not exist yet: weakly_canonical resolves the part that does and normalizes the
// rest. On an error the path serves as given, so the set still has a name.
std::string OwnerKeySet(const std::string& parameterFile) {
  std::error_code ec;
  const std::filesystem::path p = std::filesystem::weakly_canonical(parameterFile, ec);
  return ec ? parameterFile : p.string();
}

bool ReadOwnerKey(const std::string& set, OwnerKey& key, std::string* why) {
  key = {};
  Sets sets;
  if (!ReadSets(OwnerKeyPath(), sets, why)) return false;
  // A set the file doesn't hold leaves key empty and still returns true; callers tell that from a
  // failure by the result. Were a name listed twice, the last line would win.
  for (auto& [name, k] : sets)
    if (name == set) key = std::move(k);
  // The file's other sets were loaded too, so their passwords are wiped before the strings are
  // freed.
  for (auto& [name, k] : sets) {
    Wipe(k.current);
    Wipe(k.pending);
    for (std::string& p : k.previous) Wipe(p);
  }
  return true;
}

bool WriteOwnerKey(const std::string& set, const OwnerKey& key, std::string* why) {
  auto refuse = [&](std::string reason) {
    if (why != nullptr) *why = std::move(reason);
    return false;
  };
  const std::string path = OwnerKeyPath();
  if (!io::MakeDirectories(io::DirectoryOf(path))) return refuse("папка " + io::DirectoryOf(path) + " не создана");
  // Taken before the read and held until return: two programs changing different sets would
  // otherwise each write back a list without the other's change. The folder has to exist first, as
  // the lock file lies beside the key file.
  io::FileLock lock(path);
  if (!lock.locked())
    return refuse(lock.busy() ? "его блокировку держит другая программа" : "его блокировка " + path + ".lock не открыта");
  Sets sets;
  std::string unread;
  // Going on with an empty list here would replace the file and lose the passwords of every other
  // set.
  if (!ReadSets(path, sets, &unread)) return refuse("он не прочитан: " + unread);  // nor overwritten
  bool placed = false;
  for (auto it = sets.begin(); it != sets.end();) {
    if (it->first != set) {
      ++it;
      continue;
    }
    // erase returns the next element, so the iterator isn't advanced again. Removing a set that
    // isn't listed succeeds too, and the file is still rewritten.
    if (key.current.empty()) {
      it = sets.erase(it);
      continue;
    }
    it->second = key;
    placed = true;
    ++it;
  }
  if (!placed && !key.current.empty()) sets.emplace_back(set, key);
  return Replace(path, Format(sets)) || refuse("запись в папку " + io::DirectoryOf(path) + " не удалась");
}

// A new salt each time gives the same password a different verifier on every call, so verifiers
// can't be compared as text; use OwnerVerifierAdmits. The result is empty when the random source
// or the derivation fails.
std::string OwnerVerifier(std::string_view password) {
  std::string salt(kSaltBytes, '\0'), hash;
  if (RAND_bytes(reinterpret_cast<unsigned char*>(salt.data()), static_cast<int>(salt.size())) != 1) return {};
  if (!Derive(text::TrimRight(password), salt, kVerifierRounds, hash)) return {};
  return std::string(kVerifierTag) + std::to_string(kVerifierRounds) + "$" + Hex(salt) + "$" + Hex(hash);
}

bool IsOwnerVerifier(std::string_view value) { return text::TrimRight(value).starts_with(kVerifierTag); }

// Salt and round count come from the value itself, so changing kVerifierRounds or kSaltBytes
// leaves stored verifiers usable. A malformed value gives false, the same answer as a wrong
// password.
bool OwnerVerifierAdmits(std::string_view value, std::string_view password) {
  value = text::TrimRight(value);
  if (!value.starts_with(kVerifierTag)) return false;
  value.remove_prefix(sizeof kVerifierTag - 1);
  const std::size_t a = value.find('$');
  const std::size_t b = a == std::string_view::npos ? a : value.find('$', a + 1);
  if (b == std::string_view::npos) return false;
  int rounds = 0;
  for (char c : value.substr(0, a)) {
    // The limit is tested before the multiplication, so rounds ends at 100000009 at most and fits
    // an int. An empty count stays 0 and falls to the minimum of 1000 below.
    if (c < '0' || c > '9' || rounds > 10000000) return false;
    rounds = rounds * 10 + (c - '0');
  }
  std::string salt, stored, hash;
  if (rounds < 1000 || !Unhex(value.substr(a + 1, b - a - 1), salt) || !Unhex(value.substr(b + 1), stored) ||
      stored.size() != kHashBytes)
    return false;
  if (!Derive(text::TrimRight(password), salt, rounds, hash)) return false;
  // Takes the same time wherever the hashes differ. Both are kHashBytes long here: stored was
  // checked above and Derive sizes hash.
  return CRYPTO_memcmp(hash.data(), stored.data(), kHashBytes) == 0;
}

std::string RandomOwnerPassword() {
  // 32 symbols: every byte maps without bias.
  static const char alphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
  unsigned char bytes[20];
  if (RAND_bytes(bytes, sizeof bytes) != 1) return {};
  std::string out;
  // The terminating zero is left out of the count, giving 32; 256 / 32 = 8, so each symbol answers
  // to exactly 8 byte values. An alphabet whose size doesn't divide 256 would favour some symbols.
  for (unsigned char b : bytes) out += alphabet[b % (sizeof alphabet - 1)];
  OPENSSL_cleanse(bytes, sizeof bytes);
  return out;
}

}  // namespace kest::core
