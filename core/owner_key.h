// The owner password of the data files, kept by each station and never in
// the shared folder.
//
// The station's key file (OwnerKeyPath()) holds, for every data set the
// station works with (named by the canonical path of its parameter file),
// the current owner password, the one a change in progress is giving the
// files (pending), and the passwords before it (files that were away
// during a change catch up with them). It is readable by its user only
// (0600) and replaced atomically under a lock, so a kill leaves the old
// or the new file whole.
//
// Parameter 100 keeps only a verifier of the current password
// (OwnerVerifier): PBKDF2-HMAC-SHA256 over a random salt, enough to tell
// a wrong password from a damaged file, useless to read the files with.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kest::core {

struct OwnerKey {
  std::string current;
  std::string pending;                // set while a change is under way
  std::vector<std::string> previous;  // the most recent first
  bool operator==(const OwnerKey&) const = default;
};

// Environment variable naming the key file; without it the file is
// "owner.keys" beside the machine store named by its variable, else the
// user's own "~/.config/kest/owner.keys" (the machine store's folder is
// shared by the station's users).
inline constexpr const char* kOwnerKeyVariable = "KEST_OWNER_KEYS";
std::string OwnerKeyPath();

// The name under which a data set is kept: the canonical path of its
// parameter file.
std::string OwnerKeySet(const std::string& parameterFile);

// The station's key of set (empty when it has none). False when the key
// file cannot be read or is malformed (then key is empty too); why, when
// given, then says what kept it from being read.
bool ReadOwnerKey(const std::string& set, OwnerKey& key, std::string* why = nullptr);
// Replaces the key of set (an empty current removes it). False, with the
// file unchanged, when it cannot be written; why, when given, says why.
bool WriteOwnerKey(const std::string& set, const OwnerKey& key, std::string* why = nullptr);

// "$pbkdf2-sha256$<rounds>$<salt hex>$<hash hex>".
std::string OwnerVerifier(std::string_view password);
bool IsOwnerVerifier(std::string_view value);
// Whether value is a verifier of password (trailing blanks ignored).
bool OwnerVerifierAdmits(std::string_view value, std::string_view password);

// A fresh random password for a new data set (20 characters).
std::string RandomOwnerPassword();

}  // namespace kest::core
