/*
 * Reads values, subkeys and uninstall lists from the Windows registry through key handles that
 * close themselves. QueryValue fetches raw bytes, TextValue and DwordValue check the type and
 * decode them, and RegistryReader opens the keys and records what went wrong. Missing and
 * unreadable stay apart all the way up: a missing key or value silently gives an empty result,
 * while a refused read also leaves a message among the refusals or the notes. Both message lists
 * only grow, so they are complete once the reads are done.
 */
#include "collector/registry_win.h"

#include "collector/registry.h"
#include "platform/text/wide.h"

namespace kest::collector::windows {
namespace {

// What the collector opens every key with: query values, enumerate
// subkeys, read control.
constexpr REGSAM kReadAccess = KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS | READ_CONTROL;

// Naming the view explicitly makes the result independent of whether the collector itself is a
// 32-bit or a 64-bit process.
REGSAM ViewFlag(View view) { return view == View::k32 ? KEY_WOW64_32KEY : KEY_WOW64_64KEY; }

// The name goes into the refusal messages; a type not listed is shown by its number, so type 8
// reads "тип 8".
std::string TypeName(DWORD type) {
  switch (type) {
    case REG_NONE: return "REG_NONE";
    case REG_SZ: return "REG_SZ";
    case REG_EXPAND_SZ: return "REG_EXPAND_SZ";
    case REG_BINARY: return "REG_BINARY";
    case REG_DWORD: return "REG_DWORD";
    case REG_DWORD_BIG_ENDIAN: return "REG_DWORD_BIG_ENDIAN";
    case REG_LINK: return "REG_LINK";
    case REG_MULTI_SZ: return "REG_MULTI_SZ";
    case REG_QWORD: return "REG_QWORD";
    default: return "тип " + std::to_string(type);
  }
}

// The value's data, read into a buffer of `first` bytes and, when it is
// larger, read again whole; kRefused above kEnormousValue.
Read QueryValue(HKEY key, const wchar_t* name, std::size_t first, DWORD* type, std::vector<BYTE>* data,
                std::string* why) {
  data->resize(first);
  // In and out: the buffer's bytes go in, the value's bytes come out, also when the call answers
  // ERROR_MORE_DATA. A text of 3000 bytes fails on the first buffer of 2048, sets size to 3000,
  // and is read whole on the next call.
  DWORD size = static_cast<DWORD>(data->size());
  LONG status = RegQueryValueExW(key, name, nullptr, type, data->data(), &size);
  // The value may grow between the two reads: a few tries.
  for (int tries = 0; status == ERROR_MORE_DATA && tries < 4; ++tries) {
    // Checked before the resize, so an enormous value is refused without allocating room for it.
    if (size > kEnormousValue) {
      *why = std::to_string(size) + " байт, больше " + std::to_string(kEnormousValue);
      return Read::kRefused;
    }
    data->resize(size);
    status = RegQueryValueExW(key, name, nullptr, type, data->data(), &size);
  }
  if (status == ERROR_FILE_NOT_FOUND) return Read::kMissing;
  // A value that still outgrows its buffer after the last try arrives here with ERROR_MORE_DATA
  // and is refused like other failures.
  if (status != ERROR_SUCCESS) {
    *why = "не прочитано: " + text::SystemErrorText(static_cast<DWORD>(status));
    return Read::kRefused;
  }
  // Cuts the buffer to the bytes really read. TextValue takes its character count from this size
  // and DwordValue compares it with four.
  data->resize(size);
  return Read::kValue;
}

std::string ValueName(const wchar_t* name) { return text::Narrow(name != nullptr ? name : L""); }

}  // namespace

Key::~Key() {
  if (handle_ != nullptr) RegCloseKey(handle_);
}

// The key held so far is closed before the other's is taken over, and the other is emptied so that
// its destructor does not close the same handle again. Without the self check a key assigned to
// itself would lose its handle.
Key& Key::operator=(Key&& other) noexcept {
  if (this != &other) {
    if (handle_ != nullptr) RegCloseKey(handle_);
    handle_ = other.handle_;
    other.handle_ = nullptr;
  }
  return *this;
}

// The old handle goes first, so after a failed open get() returns null and not the key opened
// earlier.
LONG Key::Open(HKEY parent, const std::wstring& path, View view) {
  if (handle_ != nullptr) RegCloseKey(handle_);
  handle_ = nullptr;
  HKEY opened = nullptr;
  const LONG status = RegOpenKeyExW(parent, path.c_str(), 0, kReadAccess | ViewFlag(view), &opened);
  if (status == ERROR_SUCCESS) handle_ = opened;
  return status;
}

Read TextValue(HKEY key, const wchar_t* name, std::string* out, std::string* why) {
  DWORD type = REG_NONE;
  std::vector<BYTE> data;
  // The collector's buffer: 1024 characters, its NUL among them.
  const Read read = QueryValue(key, name, kValueBuffer * sizeof(wchar_t), &type, &data, why);
  if (read != Read::kValue) return read;
  if (type != REG_SZ && type != REG_EXPAND_SZ && type != REG_MULTI_SZ) {
    *why = TypeName(type) + " вместо строки";
    return Read::kRefused;
  }
  // A registry string need not end with a NUL: find then gives npos and substr takes everything.
  // The division drops an odd last byte.
  std::wstring_view chars(reinterpret_cast<const wchar_t*>(data.data()), data.size() / sizeof(wchar_t));
  *out = text::Narrow(chars.substr(0, chars.find(L'\0')));
  return Read::kValue;
}

Read DwordValue(HKEY key, const wchar_t* name, std::uint32_t* number, std::string* why) {
  DWORD type = REG_NONE;
  std::vector<BYTE> data;
  const Read read = QueryValue(key, name, sizeof(DWORD), &type, &data, why);
  if (read != Read::kValue) return read;
  // The registry does not force four bytes on a REG_DWORD; the size check keeps the four indexes
  // below inside the data.
  if (type != REG_DWORD || data.size() != sizeof(DWORD)) {
    *why = TypeName(type) + " вместо REG_DWORD";
    return Read::kRefused;
  }
  *number = static_cast<std::uint32_t>(data[0]) | static_cast<std::uint32_t>(data[1]) << 8 |
            static_cast<std::uint32_t>(data[2]) << 16 | static_cast<std::uint32_t>(data[3]) << 24;
  return Read::kValue;
}

LONG SubKeyNames(HKEY key, std::vector<std::wstring>* names) {
  std::vector<wchar_t> name(kSubKeyBuffer);
  for (DWORD index = 0;; ++index) {
    // Set anew for each name: the call takes the buffer's capacity here and replaces it with the
    // length of the name, without its NUL. Left alone, a short name would shrink the room for the
    // next one.
    DWORD length = static_cast<DWORD>(name.size());
    const LONG status = RegEnumKeyExW(key, index, name.data(), &length, nullptr, nullptr, nullptr, nullptr);
    if (status != ERROR_SUCCESS) return status;
    names->emplace_back(name.data(), length);
  }
}

// A root other than HKEY_USERS is named HKEY_LOCAL_MACHINE, so only these two may be passed.
std::string KeyName(HKEY root, std::string_view path, View view) {
  std::string name = root == HKEY_USERS ? "HKEY_USERS" : "HKEY_LOCAL_MACHINE";
  if (!path.empty()) name += "\\" + std::string(path);
  if (view == View::k32) name += " (32-разрядное представление)";
  return name;
}

void RegistryReader::Fail(bool needed, std::string why) {
  (needed ? refusals_ : notes_).push_back(std::move(why));
}

// The common body of Text and Dword. TextValue and DwordValue take their arguments in the same
// order and differ only in the type of the result, so either fits as read_value. A failed open and
// a refused value are both recorded through Fail.
template <typename T, typename ReadValue>
std::optional<T> RegistryReader::Value(HKEY root, std::string_view path, View view, const wchar_t* name, bool needed,
                                      ReadValue read_value) {
  Key key;
  const LONG status = key.Open(root, text::Wide(path), view);
  if (status == ERROR_FILE_NOT_FOUND) return std::nullopt;
  if (status != ERROR_SUCCESS) {
    Fail(needed, KeyName(root, path, view) + ": ключ не открыт: " + text::SystemErrorText(static_cast<DWORD>(status)));
    return std::nullopt;
  }
  T value{};
  std::string why;
  const Read read = read_value(key.get(), name, &value, &why);
  if (read == Read::kRefused) Fail(needed, KeyName(root, path, view) + ": значение " + ValueName(name) + ": " + why);
  if (read != Read::kValue) return std::nullopt;
  return value;
}

std::optional<std::string> RegistryReader::Text(HKEY root, std::string_view path, View view, const wchar_t* name,
                                                bool needed) {
  return Value<std::string>(root, path, view, name, needed, &TextValue);
}

std::optional<std::uint32_t> RegistryReader::Dword(HKEY root, std::string_view path, View view, const wchar_t* name,
                                                   bool needed) {
  return Value<std::uint32_t>(root, path, view, name, needed, &DwordValue);
}

std::optional<std::vector<std::wstring>> RegistryReader::SubKeys(HKEY root, std::string_view path, View view,
                                                                 bool needed) {
  Key key;
  LONG status = key.Open(root, text::Wide(path), view);
  if (status == ERROR_FILE_NOT_FOUND) return std::nullopt;
  std::vector<std::wstring> names;
  if (status == ERROR_SUCCESS) status = SubKeyNames(key.get(), &names);
  // A failed open keeps its status and skips the enumeration, so one test serves both steps.
  // ERROR_NO_MORE_ITEMS is the normal end; after another error the names read so far are dropped,
  // not returned as a short list.
  if (status != ERROR_SUCCESS && status != ERROR_NO_MORE_ITEMS) {
    Fail(needed, KeyName(root, path, view) + ": подключи не перечислены: " + text::SystemErrorText(static_cast<DWORD>(status)));
    return std::nullopt;
  }
  return names;
}

std::optional<std::vector<RegistryReader::Program>> RegistryReader::UninstallList(HKEY root, std::string_view path,
                                                                                  View view, bool needed) {
  Key list;
  LONG status = list.Open(root, text::Wide(path), view);
  if (status == ERROR_FILE_NOT_FOUND) return std::nullopt;
  std::vector<std::wstring> names;
  if (status == ERROR_SUCCESS) status = SubKeyNames(list.get(), &names);
  if (status != ERROR_SUCCESS && status != ERROR_NO_MORE_ITEMS) {
    Fail(needed, KeyName(root, path, view) + ": список программ не прочитан: " +
                     text::SystemErrorText(static_cast<DWORD>(status)));
    return std::nullopt;
  }
  std::vector<Program> programs;
  programs.reserve(names.size());
  for (const std::wstring& name : names) {
    Program p{text::Narrow(name), std::nullopt};
    // Declared inside the loop, so the handle of one entry is closed before the next is opened.
    Key entry;
    // Opened below the list's own handle: the list's path is not parsed again.
    status = entry.Open(list.get(), name, view);
    if (status == ERROR_FILE_NOT_FOUND) continue;  // removed while the list was read
    if (status != ERROR_SUCCESS) {
      Fail(needed, KeyName(root, std::string(path) + "\\" + p.subkey, view) +
                       ": ключ не открыт: " + text::SystemErrorText(static_cast<DWORD>(status)));
      // An unreadable entry costs only itself: its message is recorded and the remaining programs
      // are still read.
      continue;
    }
    std::string name_text, why;
    const Read read = TextValue(entry.get(), L"DisplayName", &name_text, &why);
    if (read == Read::kRefused) {
      Fail(needed, KeyName(root, std::string(path) + "\\" + p.subkey, view) + ": значение DisplayName: " + why);
      continue;
    }
    // With no DisplayName the program is still listed, its display_name left empty, so it is not
    // confused with an entry that was skipped.
    if (read == Read::kValue) p.display_name = std::move(name_text);
    programs.push_back(std::move(p));
  }
  return programs;
}

std::vector<RegistryReader::List> RegistryReader::UninstallLists() {
  struct Where {
    HKEY root;
    std::string path;
    View view;
    std::string shown;
  };
  const std::string hklm = "HKEY_LOCAL_MACHINE\\", hku = "HKEY_USERS\\";
  // Both entries open the same path, and the view picks the list. Only the shown name of the
  // second goes below WOW6432Node.
  std::vector<Where> wheres = {{HKEY_LOCAL_MACHINE, kUninstallKey, View::k64, hklm + kUninstallKey},
                               {HKEY_LOCAL_MACHINE, kUninstallKey, View::k32, hklm + kUninstallKey32}};
  // If HKEY_USERS cannot be enumerated, the refusal is already recorded and the machine's two
  // lists are still read.
  for (const std::wstring& user : SubKeys(HKEY_USERS, "", View::k64, true).value_or(std::vector<std::wstring>{})) {
    const std::string path = text::Narrow(user) + "\\" + kUserUninstallKey;
    wheres.push_back({HKEY_USERS, path, View::k64, hku + path});
  }
  std::vector<List> lists;
  for (const Where& w : wheres) {
    // Only the machine's lists are needed, so trouble in a user's list becomes a note. A list that
    // exists but is empty is kept; a missing or unreadable one is left out.
    if (auto programs = UninstallList(w.root, w.path, w.view, w.root == HKEY_LOCAL_MACHINE))
      lists.push_back({w.shown, std::move(*programs)});
  }
  return lists;
}

}  // namespace kest::collector::windows
