#include "core/passwords.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <array>
#include <atomic>

#include "platform/text/text.h"

namespace kest::core {

namespace {

// Layout of the stored form (docs/core.md, Passwords):
//   [0]      kMark, a control character no entry lets anyone type, so no
//            password stored in the clear can be mistaken for a hash
//   [1]      the cost: 2^cost iterations, as a letter of kAlphabet
//   [2..7]   the salt, 6 letters of kAlphabet (36 random bits)
//   [8..19]  the first 72 bits of the PBKDF2 output, 12 letters of kAlphabet
constexpr char kMark = '\x01';
constexpr char kAlphabet[] = "./0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
constexpr std::size_t kSaltChars = 6;
constexpr std::size_t kHashBytes = 9;
constexpr std::size_t kHashChars = 12;
constexpr int kMinCost = kMinPasswordCost;
constexpr int kMaxCost = kMaxPasswordCost;

std::atomic<int> g_cost{kDefaultPasswordCost};

int AlphabetIndex(char c) {
  for (int i = 0; i < 64; ++i)
    if (kAlphabet[i] == c) return i;
  return -1;
}

// The password as the field would hold it: Windows-1251, at most 20
// characters, without trailing blanks. Only the result holds the password
// afterwards: the caller wipes it.
std::string Normalized(std::string_view password) {
  std::string clipped = text::Clip(password, kPasswordWidth);
  std::string out = text::ToCp1251(text::TrimRight(clipped));
  OPENSSL_cleanse(clipped.data(), clipped.size());
  return out;
}

std::string Derive(const std::string& password, std::string_view salt, int cost) {
  std::array<unsigned char, kHashBytes> out{};
  const int ok = PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                                   reinterpret_cast<const unsigned char*>(salt.data()), static_cast<int>(salt.size()),
                                   1 << cost, EVP_sha256(), static_cast<int>(out.size()), out.data());
  if (ok != 1) return {};
  std::string encoded;
  for (std::size_t i = 0; i < kHashBytes; i += 3) {
    const unsigned v = (static_cast<unsigned>(out[i]) << 16) | (static_cast<unsigned>(out[i + 1]) << 8) | out[i + 2];
    for (int shift = 18; shift >= 0; shift -= 6) encoded += kAlphabet[(v >> shift) & 63];
  }
  OPENSSL_cleanse(out.data(), out.size());
  return encoded;
}

bool ParseHash(std::string_view stored, int& cost) {
  stored = text::TrimRight(stored);
  if (stored.size() != 2 + kSaltChars + kHashChars || stored[0] != kMark) return false;
  for (std::size_t i = 1; i < stored.size(); ++i)
    if (AlphabetIndex(stored[i]) < 0) return false;
  cost = AlphabetIndex(stored[1]);
  return cost >= kMinCost && cost <= kMaxCost;
}

}  // namespace

void SetPasswordCost(int log2Iterations) {
  g_cost = log2Iterations < kMinCost ? kMinCost : log2Iterations > kMaxCost ? kMaxCost : log2Iterations;
}

int PasswordCost() { return g_cost; }

std::optional<std::string> HashPassword(std::string_view password) {
  const int cost = g_cost;
  std::array<unsigned char, kSaltChars> random{};
  if (RAND_bytes(random.data(), static_cast<int>(random.size())) != 1) return std::nullopt;
  std::string stored(1, kMark);
  stored += kAlphabet[cost];
  std::string salt;
  for (unsigned char r : random) salt += kAlphabet[r & 63];
  stored += salt;
  std::string plain = Normalized(password);
  const std::string derived = Derive(plain, salt, cost);
  OPENSSL_cleanse(plain.data(), plain.size());
  if (derived.size() != kHashChars) return std::nullopt;
  stored += derived;
  if (stored.size() != kPasswordWidth) return std::nullopt;
  return stored;
}

bool IsPasswordHash(std::string_view stored) {
  int cost = 0;
  return ParseHash(stored, cost);
}

long PasswordIterations(std::string_view stored) {
  int cost = 0;
  return ParseHash(stored, cost) ? 1L << cost : 0;
}

PasswordCheck CheckPassword(std::string_view stored, std::string_view typed) {
  std::string plain = Normalized(typed);
  PasswordCheck result = PasswordCheck::Wrong;
  int cost = 0;
  if (ParseHash(stored, cost)) {
    const std::string expected(stored.substr(2 + kSaltChars, kHashChars));
    const std::string derived = Derive(plain, stored.substr(2, kSaltChars), cost);
    if (derived.size() == expected.size() && CRYPTO_memcmp(derived.data(), expected.data(), expected.size()) == 0)
      result = PasswordCheck::Right;
  }
  // Anything else (a value in the clear, a damaged hash, an unaccepted
  // cost) matches nothing: no data file of this program holds a clear-text
  // password, so one found there was put by hand.
  OPENSSL_cleanse(plain.data(), plain.size());
  return result;
}

}  // namespace kest::core
