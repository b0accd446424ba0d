// Text of the system: fixed-width strings, comparison without trailing
// blanks, key case folding (Latin and Cyrillic) and the Windows-1251 table.
//
// Program code holds text as UTF-8 std::string. A STRING(n) field holds n
// characters, because the stored code page has one byte per character; so
// every width here counts characters (code points), never bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kest::text {

// Number of characters in UTF-8 text. A byte that does not start a valid
// sequence counts as one character.
std::size_t Length(std::string_view s);

// STRING(n) assignment: the first n characters of s (never padded).
std::string Clip(std::string_view s, std::size_t n);

// s cut or filled with blanks on the right to exactly n characters.
std::string Pad(std::string_view s, std::size_t n);

// s without its trailing blanks.
std::string_view TrimRight(std::string_view s);
// s without its leading and trailing blanks.
std::string_view Trim(std::string_view s);

// Values compare without their trailing blanks: "Hard" == "Hard   ".
bool Equal(std::string_view a, std::string_view b);
// Order of two values without their trailing blanks (byte order of UTF-8).
int Compare(std::string_view a, std::string_view b);

// Upper and lower case of Latin and Cyrillic letters (Ё/ё included);
// other characters are left as they are.
std::string Upper(std::string_view s);
std::string Lower(std::string_view s);
char32_t UpperChar(char32_t c);
char32_t LowerChar(char32_t c);

// The form of a value in a key: upper case, trailing blanks removed.
// Two values are the same in a key when their folded forms are equal.
std::string FoldKey(std::string_view s);
// The same into *out, whose room it keeps (a text folded again and again).
void FoldKeyInto(std::string_view s, std::string* out);
// Key comparison: case-insensitive, without trailing blanks.
bool KeyEqual(std::string_view a, std::string_view b);
int KeyCompare(std::string_view a, std::string_view b);

// Windows-1251 <-> UTF-8.
// A character that Windows-1251 cannot hold becomes '?' (kReplacement),
// one '?' per character; so does an invalid UTF-8 byte.
inline constexpr char kReplacement = '?';
std::string ToCp1251(std::string_view utf8);
std::string FromCp1251(std::string_view bytes);
// True when every character of s is in Windows-1251.
bool IsCp1251(std::string_view utf8);
// s with every character outside Windows-1251 replaced by '?'.
std::string FitCp1251(std::string_view utf8);
// The Windows-1251 byte of one character, or -1 when it has none.
int Cp1251Byte(char32_t c);

// UTF-8 decoding and encoding of single characters.
// Decodes the character at s[pos], advancing pos; returns U+FFFD for a
// byte that does not start a valid sequence (pos advances by one).
char32_t DecodeAt(std::string_view s, std::size_t& pos);
void AppendUtf8(std::string& out, char32_t c);

}  // namespace kest::text
