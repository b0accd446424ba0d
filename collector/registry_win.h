// Reads of the real registry of a Windows machine for its live view: keys
// opened in a chosen view (64-bit, 32-bit), subkeys enumerated, values read
// with the collector's rules (a text up to its first NUL, a buffer of 1024
// characters first). What cannot be read is said, naming the key: a read
// the view needs becomes its refusal (the run then writes nothing), any
// other read a note (the part is left out, the run goes on).
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kest::collector::windows {

enum class View { k64, k32 };

// A text value larger than this many bytes is refused: no program's name
// is that long, and a value that size is damage or an attack.
inline constexpr std::size_t kEnormousValue = 64 * 1024;

// A registry key open for reading (query values, enumerate subkeys, read
// control), closed when it goes.
class Key {
 public:
  Key() = default;
  ~Key();
  Key(Key&& other) noexcept : handle_(other.handle_) { other.handle_ = nullptr; }
  Key& operator=(Key&& other) noexcept;
  Key(const Key&) = delete;
  Key& operator=(const Key&) = delete;
  HKEY get() const { return handle_; }
  // Opens parent\path in the view given; the registry's status.
  LONG Open(HKEY parent, const std::wstring& path, View view);

 private:
  HKEY handle_ = nullptr;
};

enum class Read { kValue, kMissing, kRefused };
// The text of a string value (REG_SZ, REG_EXPAND_SZ as stored, the first
// string of a REG_MULTI_SZ) up to its first NUL; kRefused with why ("тип
// REG_DWORD вместо строки") for another type, a value over kEnormousValue
// or a failed read.
Read TextValue(HKEY key, const wchar_t* name, std::string* out, std::string* why);
// A REG_DWORD value.
Read DwordValue(HKEY key, const wchar_t* name, std::uint32_t* number, std::string* why);
// The names of the key's subkeys in enumeration order; the status that
// ended the enumeration (ERROR_NO_MORE_ITEMS when every name was read).
LONG SubKeyNames(HKEY key, std::vector<std::wstring>* names);

// "HKEY_LOCAL_MACHINE\SOFTWARE\..." and, for the 32-bit view, " (32-разрядное
// представление)", as the messages name a key.
std::string KeyName(HKEY root, std::string_view path, View view);

// The reads of one live view, with what could not be read.
class RegistryReader {
 public:
  // A text value; none when the key or the value is missing, or when it
  // cannot be read (then a refusal when `needed`, else a note).
  std::optional<std::string> Text(HKEY root, std::string_view path, View view, const wchar_t* name,
                                  bool needed);
  std::optional<std::uint32_t> Dword(HKEY root, std::string_view path, View view, const wchar_t* name,
                                     bool needed);
  // The subkey names of a key; none when it is missing or cannot be read.
  std::optional<std::vector<std::wstring>> SubKeys(HKEY root, std::string_view path, View view,
                                                   bool needed);

  struct Program {
    std::string subkey;
    std::optional<std::string> display_name;  // none: the subkey has no DisplayName
  };
  // Every subkey of an uninstall list with its DisplayName; none when the
  // list is not there. A list, a subkey or a DisplayName that cannot be
  // read is a refusal when `needed` (the machine's lists: a program left
  // out would pass for one removed), else a note (a user's list: what a
  // user installed for himself is seen only while his hive is loaded and
  // open to the collector, as Windows keeps it).
  std::optional<std::vector<Program>> UninstallList(HKEY root, std::string_view path, View view, bool needed);

  // Every uninstall list of the machine: the 64-bit view's, the 32-bit
  // view's and each loaded user hive's, with where the live view shows each
  // (the 32-bit list as the 64-bit view shows it, below WOW6432Node).
  struct List {
    std::string shown;  // "HKEY_LOCAL_MACHINE\SOFTWARE\WOW6432Node\..."
    std::vector<Program> programs;
  };
  std::vector<List> UninstallLists();

  const std::vector<std::string>& refusals() const { return refusals_; }
  const std::vector<std::string>& notes() const { return notes_; }
  void Fail(bool needed, std::string why);

 private:
  template <typename T, typename ReadValue>
  std::optional<T> Value(HKEY root, std::string_view path, View view, const wchar_t* name, bool needed,
                         ReadValue read_value);
  std::vector<std::string> refusals_;
  std::vector<std::string> notes_;
};

}  // namespace kest::collector::windows
