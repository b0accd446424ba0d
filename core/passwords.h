// Account passwords as USR_:PASSWORD keeps them: a salted, slow hash
// (PBKDF2-HMAC-SHA256) in a compact form that fits the field's 20
// characters, never the password itself. docs/passwords.md gives the form.
//
// What counts as the same password: trailing blanks don't count, letter
// case does, an empty password is a password like any other. A value
// stored by an older version in the clear still matches; the caller then
// replaces it by its hash (NeedsRehash).
#pragma once

#include <string>
#include <string_view>

namespace kest::core {

inline constexpr std::size_t kPasswordWidth = 20;  // characters of USR_:PASSWORD

// The stored form of a password: 20 characters, a fresh random salt on
// every call, so the same password on two accounts gives two values.
std::string HashPassword(std::string_view password);

enum class PasswordCheck {
  Wrong,
  Right,           // matches its hash
  RightClearText,  // matches a value stored in the clear: replace it by its hash
};
// Compares in constant time (for a given stored form).
PasswordCheck CheckPassword(std::string_view stored, std::string_view typed);
inline bool PasswordMatches(std::string_view stored, std::string_view typed) {
  return CheckPassword(stored, typed) != PasswordCheck::Wrong;
}

// True when stored is a hash of ours (anything else is taken as clear text).
bool IsPasswordHash(std::string_view stored);
// The iteration count a stored hash was made with, 0 when it is none.
long PasswordIterations(std::string_view stored);

// The iteration count of new hashes is 2 to the power of this (4..30).
// 17 (131072 iterations) unless changed; tests make it small to run fast.
inline constexpr int kDefaultPasswordCost = 17;
void SetPasswordCost(int log2Iterations);
int PasswordCost();

}  // namespace kest::core
