// Account passwords as USR_:PASSWORD keeps them: a salted, slow hash
// (PBKDF2-HMAC-SHA256) in a compact form that fits the field's 20
// characters, never the password itself. docs/core.md gives the form (Passwords).
//
// What counts as the same password: trailing blanks don't count, letter
// case does, an empty password is a password like any other. A stored
// value that is not a valid hash of ours (one in the clear, a damaged one,
// one naming a cost outside the accepted range) matches nothing.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kest::core {

inline constexpr std::size_t kPasswordWidth = 20;  // characters of USR_:PASSWORD

// The stored form of a password: 20 characters, a fresh random salt on
// every call, so the same password on two accounts gives two values.
// Nothing when the random source or the hash failed: the caller must not
// store anything then (a blank value would be no password at all).
std::optional<std::string> HashPassword(std::string_view password);

enum class PasswordCheck {
  Wrong,
  Right,  // matches its hash
};
// Compares in constant time (for a given stored form).
PasswordCheck CheckPassword(std::string_view stored, std::string_view typed);
inline bool PasswordMatches(std::string_view stored, std::string_view typed) {
  return CheckPassword(stored, typed) == PasswordCheck::Right;
}

// True when stored is a valid hash of ours.
bool IsPasswordHash(std::string_view stored);
// The iteration count a stored hash was made with, 0 when it is none.
long PasswordIterations(std::string_view stored);

// The iteration count is 2 to the power of the cost. Only costs from
// kMinPasswordCost to kMaxPasswordCost are made or accepted: a stored
// value naming more would make every login take minutes.
inline constexpr int kMinPasswordCost = 14;
inline constexpr int kMaxPasswordCost = 20;
// 17 (131072 iterations) unless changed; tests take the lowest to run fast.
inline constexpr int kDefaultPasswordCost = 17;
void SetPasswordCost(int log2Iterations);
int PasswordCost();

}  // namespace kest::core
