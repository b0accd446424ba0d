// The machine store: the station's keys and values that the program keeps
// machine-wide (where the platform it was designed for keeps them in its
// registry).
//
// A key is a path of names separated by '\' under a root
// (HKEY_LOCAL_MACHINE...). Names of keys and values match without regard to
// case; subkeys and values are enumerated by index in stored order. Every
// operation returns a status with the platform's numbers (kStoreSuccess,
// kStoreNotFound, ...).
//
// MachineStore is the front the program calls; where the keys come from is a
// StoreSource behind it. FileStoreSource keeps them in a text file a person
// can read and edit (docs/settings.md); another source can present live
// facts of the machine under the keys a reader expects.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace kest::settings {

// Status codes.
inline constexpr long kStoreSuccess = 0;
inline constexpr long kStoreNotFound = 2;        // key or value missing
inline constexpr long kStoreAccessDenied = 5;    // read-only store, key with subkeys
inline constexpr long kStoreInvalidHandle = 6;   // a key that is not open
inline constexpr long kStoreInvalidParameter = 87;  // empty or too long name
inline constexpr long kStoreMoreData = 234;      // caller's buffer too small
inline constexpr long kStoreNoMoreItems = 259;   // enumeration past the end
inline constexpr long kStoreBadStore = 1009;     // the store file is malformed
inline constexpr long kStoreCantWrite = 1013;    // the store file could not be written

// Value types.
inline constexpr std::uint32_t kTypeString = 1;
inline constexpr std::uint32_t kTypeExpandString = 2;
inline constexpr std::uint32_t kTypeBinary = 3;
inline constexpr std::uint32_t kTypeDword = 4;
inline constexpr std::uint32_t kTypeMultiString = 7;
inline constexpr std::uint32_t kTypeQword = 11;

inline constexpr std::size_t kMaxStoreKeyName = 255;    // one key name, characters
inline constexpr std::size_t kMaxStoreValueName = 16383;

enum class Root { kClassesRoot, kCurrentUser, kLocalMachine, kUsers, kCurrentConfig, kDynData };
// "HKEY_LOCAL_MACHINE" and friends.
std::string_view RootName(Root root);
// Accepts the long names and HKLM, HKCU, HKCR, HKU, HKCC, any case.
bool ParseRoot(std::string_view name, Root& root);

// A value. For the string types data holds the UTF-8 text without a
// terminating NUL; for the others it holds the bytes (a DWORD little-endian).
struct StoreValue {
  std::string name;  // "" is the key's default value
  std::uint32_t type = kTypeString;
  std::string data;

  static StoreValue String(std::string_view name, std::string_view text);
  static StoreValue Dword(std::string_view name, std::uint32_t number);
  static StoreValue Binary(std::string_view name, std::string_view bytes);
  bool IsString() const;
  // The size the platform gives the data: strings count their NUL.
  std::size_t StoredSize() const;
  std::uint32_t AsDword() const;  // 0 unless a 4-byte value
};

// Where keys and values come from. A path is the root's long name followed
// by the key names, joined by '\' ("HKEY_LOCAL_MACHINE\SOFTWARE\Kest");
// MachineStore checks and forms paths before a source sees them.
class StoreSource {
 public:
  virtual ~StoreSource() = default;
  virtual bool KeyExists(std::string_view path) = 0;
  // Creates the key and every missing level.
  virtual long CreateKey(std::string_view path) = 0;
  // Deletes a key that has no subkeys.
  virtual long DeleteKey(std::string_view path) = 0;
  // The name of subkey number index (from 0) as stored; kStoreNoMoreItems
  // past the end, kStoreNotFound when the key is missing.
  virtual long SubkeyAt(std::string_view path, std::size_t index, std::string& name) = 0;
  virtual long ValueAt(std::string_view path, std::size_t index, StoreValue& value) = 0;
  virtual long GetValue(std::string_view path, std::string_view name, StoreValue& value) = 0;
  // Sets a value of an existing key (replacing one of the same name in its
  // place, or adding it at the end).
  virtual long SetValue(std::string_view path, const StoreValue& value) = 0;
  virtual long DeleteValue(std::string_view path, std::string_view name) = 0;
};

// A store held only in memory (tests, and a base for other sources).
class MemoryStoreSource : public StoreSource {
 public:
  MemoryStoreSource();
  ~MemoryStoreSource() override;
  bool KeyExists(std::string_view path) override;
  long CreateKey(std::string_view path) override;
  long DeleteKey(std::string_view path) override;
  long SubkeyAt(std::string_view path, std::size_t index, std::string& name) override;
  long ValueAt(std::string_view path, std::size_t index, StoreValue& value) override;
  long GetValue(std::string_view path, std::string_view name, StoreValue& value) override;
  long SetValue(std::string_view path, const StoreValue& value) override;
  long DeleteValue(std::string_view path, std::string_view name) override;

  // The text form of the whole store (docs/settings.md).
  std::string ToText() const;
  // Replaces the content with the one of the text. On an error the content
  // is unchanged, and error_line (from 1) and error_text tell what is wrong.
  long LoadText(std::string_view text, int* error_line = nullptr,
                std::string* error_text = nullptr);

  void Swap(MemoryStoreSource& other) noexcept { root_.swap(other.root_); }

  struct Node;

 protected:
  Node* Find(std::string_view path) const;
  std::unique_ptr<Node> root_;
};

// The store kept in a text file. Every read sees the file as it is on disk
// (it is read again when it changed); every change is a read-modify-write of
// the file under an exclusive lock, replaced atomically. A missing file is an
// empty store. A file that is not writable (or that has no write permission
// bits at all, which holds for root too) makes every change fail with
// kStoreAccessDenied and leaves it untouched.
class FileStoreSource : public StoreSource {
 public:
  explicit FileStoreSource(std::string path, bool read_only = false);
  const std::string& path() const { return path_; }

  // Status of the last load: kStoreSuccess, or kStoreBadStore with the line
  // and a message ("machine.store:12: ..."). Reads of a malformed file see an
  // empty store; changes to it are refused so it is not overwritten.
  long load_status();
  const std::string& load_error();
  int load_error_line();

  bool KeyExists(std::string_view path) override;
  long CreateKey(std::string_view path) override;
  long DeleteKey(std::string_view path) override;
  long SubkeyAt(std::string_view path, std::size_t index, std::string& name) override;
  long ValueAt(std::string_view path, std::size_t index, StoreValue& value) override;
  long GetValue(std::string_view path, std::string_view name, StoreValue& value) override;
  long SetValue(std::string_view path, const StoreValue& value) override;
  long DeleteValue(std::string_view path, std::string_view name) override;

 private:
  void Refresh();  // under mutex_
  bool Writable();
  template <typename Change>
  long Modify(Change change);

  std::string path_;
  bool read_only_;
  std::mutex mutex_;
  MemoryStoreSource data_;
  std::string stamp_;  // identity of the file last read (inode, size, time)
  long load_status_ = kStoreSuccess;
  int error_line_ = 0;
  std::string error_;
};

// An open key: the root and the path of names as the caller spelled them.
struct StoreKey {
  std::string path;  // full path as a source sees it; empty when not open
  bool is_open() const { return !path.empty(); }
};

class MachineStore {
 public:
  static constexpr std::size_t kUnlimited = std::numeric_limits<std::size_t>::max();

  explicit MachineStore(std::shared_ptr<StoreSource> source);
  StoreSource& source() { return *source_; }

  // Opens an existing key (subpath may be empty: the root itself);
  // kStoreNotFound when it is missing. Nothing is created.
  long OpenKey(Root root, std::string_view subpath, StoreKey& key);
  // Opens the key, creating every missing level.
  long CreateKey(Root root, std::string_view subpath, StoreKey& key);
  long DeleteKey(Root root, std::string_view subpath);

  // Reads a value. capacity is the caller's buffer in bytes (strings count
  // their NUL): a larger value gives kStoreMoreData with value.type set,
  // value.data empty and *needed (when given) its size.
  long QueryValue(const StoreKey& key, std::string_view name, StoreValue& value,
                  std::size_t capacity = kUnlimited, std::size_t* needed = nullptr);
  long SetValue(const StoreKey& key, const StoreValue& value);
  long SetString(const StoreKey& key, std::string_view name, std::string_view text);
  long SetDword(const StoreKey& key, std::string_view name, std::uint32_t number);
  long SetBinary(const StoreKey& key, std::string_view name, std::string_view bytes);
  long DeleteValue(const StoreKey& key, std::string_view name);

  // Subkey and value number index (from 0) in stored order. capacity is the
  // caller's name buffer in characters with its NUL: a longer name gives
  // kStoreMoreData. kStoreNoMoreItems past the end.
  long EnumKey(const StoreKey& key, std::size_t index, std::string& name,
               std::size_t capacity = kUnlimited);
  long EnumValue(const StoreKey& key, std::size_t index, StoreValue& value,
                 std::size_t name_capacity = kUnlimited, std::size_t data_capacity = kUnlimited);

 private:
  std::shared_ptr<StoreSource> source_;
};

// Environment variable naming the store file, and the file used without it.
inline constexpr const char* kMachineStoreVariable = "KEST_MACHINE_STORE";
inline constexpr const char* kDefaultMachineStorePath = "/etc/kest/machine.store";
// $KEST_MACHINE_STORE, else kDefaultMachineStorePath.
std::string MachineStorePath();

// The process-wide store: a FileStoreSource on MachineStorePath() unless a
// source was set. SetMachineSource(nullptr) goes back to the file (taking the
// environment again at the next use).
MachineStore Machine();
void SetMachineSource(std::shared_ptr<StoreSource> source);

}  // namespace kest::settings
