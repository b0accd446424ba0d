// The file layer's cryptography gives the published answers on either
// system (libcrypto on Linux, CNG on Windows): what one enciphers the other
// opens.
#include "platform/files/crypto.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kest::files::detail::crypto {
namespace {

// Reads two digits at a time, so "cafe" gives 0xca, 0xfe. Testing i + 1 leaves out an odd last
// digit and keeps an empty string from entering the loop; a pair that does not begin as a number
// makes std::stoi throw.
std::vector<unsigned char> Bytes(const std::string& hex) {
  std::vector<unsigned char> out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(static_cast<unsigned char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

// High half first, then low: 0xba gives 11 and 10, so "ba". The digits are lower case and the
// tests compare text, so expected values must be written in lower case too.
std::string Hex(const unsigned char* p, std::size_t n) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < n; ++i) {
    out += digits[p[i] >> 4];
    out += digits[p[i] & 15];
  }
  return out;
}

TEST(Crypto, Sha256AndPbkdf2GiveThePublishedValues) {
  unsigned char digest[kDigestSize];
  ASSERT_TRUE(Sha256("abc", 3, digest));
  EXPECT_EQ(Hex(digest, sizeof digest), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  struct Case {
    int rounds;
    const char* key;
  };
  const Case cases[] = {
      {1, "120fb6cffcf8b32c43e7225256c4f837a86548c92ccc35480805987cb70be17b"},
      {2, "ae4d0c95af6b46d32d0adff928f06dd02a303f8ef3c251dfd6e2d85a95474c43"},
      {4096, "c5e478d59288c841aa530db6845c4c8d962893a001ce4e11a4963873aa98134a"},
  };
  // An array of characters rather than a literal, so that sizeof is 4 and no closing zero gets
  // into the salt.
  const unsigned char salt[] = {'s', 'a', 'l', 't'};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rounds);
    unsigned char key[32];
    ASSERT_TRUE(Pbkdf2Sha256("password", salt, sizeof salt, c.rounds, key, sizeof key));
    EXPECT_EQ(Hex(key, sizeof key), c.key);
  }
  // Longer than one block of the hash, and a password in UTF-8.
  unsigned char long_key[40], again[40];
  // 40 bytes take one whole 32-byte SHA-256 block and 8 bytes of a second. The two runs are
  // compared with each other, not with a published value.
  ASSERT_TRUE(Pbkdf2Sha256("пароль", salt, sizeof salt, 10, long_key, sizeof long_key));
  ASSERT_TRUE(Pbkdf2Sha256("пароль", salt, sizeof salt, 10, again, sizeof again));
  EXPECT_TRUE(Equal(long_key, again, sizeof again));
  unsigned char empty[32];
  EXPECT_TRUE(Pbkdf2Sha256("", salt, sizeof salt, 1, empty, sizeof empty));
}

// Test case 16 of the published GCM test vectors: a 256-bit key, extra data and a
// text that is no whole number of blocks.
TEST(Crypto, AesGcmSealsAndOpensAsPublishedAndRefusesAnAlteredTag) {
  // Seal and Open get the key and nonce as bare pointers without a length, so these must keep
  // their 32 and 12 bytes.
  const auto key = Bytes("feffe9928665731c6d6a8f9467308308feffe9928665731c6d6a8f9467308308");
  const auto nonce = Bytes("cafebabefacedbaddecaf888");
  const auto plain = Bytes(
      "d9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a721c3c0c95956809532fcf0e2449a6b525b16aedf5aa0de657"
      "ba637b39");
  const auto aad = Bytes("feedfacedeadbeeffeedfacedeadbeefabaddad2");
  const std::string sealed_hex =
      "522dc1f099567d07f47f37a32a84427d643a8cdcbfe5c0c97598a2bd2555d1aa8cb08e48590dbb3da7b08b1056828838c5f61e6393ba7a0a"
      "bcc9f662";
  Gcm gcm;
  // GCM adds no padding: 60 bytes, three blocks of 16 and 12 over, seal to 60, and the tag goes to
  // its own buffer.
  std::vector<unsigned char> sealed(plain.size());
  unsigned char tag[kTagSize];
  ASSERT_TRUE(gcm.Seal(key.data(), nonce.data(), aad.data(), aad.size(), plain.data(), plain.size(), sealed.data(), tag));
  EXPECT_EQ(Hex(sealed.data(), sealed.size()), sealed_hex);
  EXPECT_EQ(Hex(tag, sizeof tag), "76fc6ece0f4e1768cddf8853bb2d551b");

  // A second object, so opening cannot lean on state left by Seal.
  Gcm other;
  std::vector<unsigned char> opened(plain.size());
  ASSERT_TRUE(other.Open(key.data(), nonce.data(), aad.data(), aad.size(), sealed.data(), sealed.size(), tag,
                         opened.data()));
  EXPECT_EQ(opened, plain);
  // The same object again, as a page after a page under the same key.
  ASSERT_TRUE(other.Open(key.data(), nonce.data(), aad.data(), aad.size(), sealed.data(), sealed.size(), tag,
                         opened.data()));
  EXPECT_EQ(opened, plain);
  // The first tag byte goes from 0x76 to 0x77. The buffer still holds the text of the last good
  // Open, so the zeros expected below must come from the refused call.
  tag[0] ^= 1;
  EXPECT_FALSE(other.Open(key.data(), nonce.data(), aad.data(), aad.size(), sealed.data(), sealed.size(), tag,
                          opened.data()));
  EXPECT_EQ(opened, std::vector<unsigned char>(plain.size(), 0));  // nothing of it is left
  // The same flip restores the tag, leaving the key as the only thing wrong in the next call.
  tag[0] ^= 1;
  auto other_key = key;
  other_key[31] ^= 1;
  EXPECT_FALSE(other.Open(other_key.data(), nonce.data(), aad.data(), aad.size(), sealed.data(), sealed.size(), tag,
                          opened.data()));
}

TEST(Crypto, RandomBytesDifferAndEqualComparesWholly) {
  unsigned char a[16] = {}, b[16] = {};
  ASSERT_TRUE(RandomBytes(a, sizeof a));
  ASSERT_TRUE(RandomBytes(b, sizeof b));
  // Both arrays began as zeros, so this also fails if RandomBytes reports success without writing.
  EXPECT_FALSE(Equal(a, b, sizeof a));
  EXPECT_TRUE(Equal(a, a, sizeof a));
  Cleanse(a, sizeof a);
  EXPECT_TRUE(Equal(a, std::vector<unsigned char>(16, 0).data(), sizeof a));
}

}  // namespace
}  // namespace kest::files::detail::crypto
