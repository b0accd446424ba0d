// The settings' file work on Windows (file_io.h): wide names at every
// call, LockFileEx for the write lock, MoveFileEx/ReplaceFile for the
// atomic replacement. A file of secrets (a workstation's hand-over key) is
// kept readable by SYSTEM and the Administrators alone: its access list is
// set by the program, protected from what its folder would pass down.
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>
// (windows.h names ReplaceFileW so; ours is file_io.h's)
#undef ReplaceFile

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "platform/settings/file_io.h"
#include "platform/settings/machine_store.h"
#include "platform/text/system.h"
#include "platform/text/wide.h"

namespace kest::settings::detail {

namespace {

// Closes a handle when it goes.
struct Handle {
  HANDLE h = INVALID_HANDLE_VALUE;
  Handle() = default;
  explicit Handle(HANDLE handle) : h(handle) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() {
    if (ok()) ::CloseHandle(h);
  }
  bool ok() const { return h != INVALID_HANDLE_VALUE && h != nullptr; }
};

bool Missing(DWORD error) {
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_INVALID_NAME ||
         error == ERROR_BAD_NETPATH || error == ERROR_BAD_NET_NAME;
}

HANDLE OpenForReading(const std::string& path, DWORD access) {
  return ::CreateFileW(text::Wide(path).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

bool ReadAll(HANDLE h, std::string& out) {
  char buffer[65536];
  for (;;) {
    DWORD n = 0;
    if (!::ReadFile(h, buffer, sizeof buffer, &n, nullptr)) {
      text::Wipe(buffer, sizeof buffer);
      return false;
    }
    if (n == 0) break;
    out.append(buffer, n);
  }
  text::Wipe(buffer, sizeof buffer);
  return true;
}

bool WriteAll(HANDLE h, std::string_view content) {
  while (!content.empty()) {
    DWORD n = 0;
    const DWORD part = content.size() > 1u << 20 ? 1u << 20 : static_cast<DWORD>(content.size());
    if (!::WriteFile(h, content.data(), part, &n, nullptr) || n == 0) return false;
    content.remove_prefix(n);
  }
  return true;
}

std::string RandomSuffix() {
  static std::random_device device;
  char buf[16];
  std::snprintf(buf, sizeof buf, "%08x", static_cast<unsigned>(device()));
  return buf;
}

// ------------------------------------------------------------ access lists

// Full control for SYSTEM and the Administrators alone, protected from
// the folder's inherited entries; a folder passes it to what is made in it.
constexpr wchar_t kPrivateFileSddl[] = L"D:P(A;;FA;;;SY)(A;;FA;;;BA)";
constexpr wchar_t kPrivateFolderSddl[] = L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)";

struct Descriptor {
  PSECURITY_DESCRIPTOR sd = nullptr;
  explicit Descriptor(const wchar_t* sddl) {
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &sd, nullptr)) sd = nullptr;
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (sd != nullptr) ::LocalFree(sd);
  }
  PACL Dacl() const {
    BOOL present = FALSE, defaulted = FALSE;
    PACL dacl = nullptr;
    if (sd == nullptr || !::GetSecurityDescriptorDacl(sd, &present, &dacl, &defaulted) || !present) return nullptr;
    return dacl;
  }
};

bool IsWellKnown(PSID sid, WELL_KNOWN_SID_TYPE type) { return sid != nullptr && ::IsWellKnownSid(sid, type); }

bool SystemOrAdministrators(PSID sid) {
  return IsWellKnown(sid, WinLocalSystemSid) || IsWellKnown(sid, WinBuiltinAdministratorsSid);
}

// The user this process runs as.
bool IsCurrentUser(PSID sid) {
  HANDLE token = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
  char buffer[256];
  DWORD n = 0;
  const bool ok = ::GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &n) != 0;
  ::CloseHandle(token);
  return ok && ::EqualSid(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid, sid);
}

// Whether every entry of the list that grants something grants it to
// SYSTEM, the Administrators or the user this process runs as, who reads
// the file anyway (only the rights in `rights` count; entries that only
// pass down to children do not apply to the object itself).
bool OnlySystemAndAdministrators(PACL dacl, ACCESS_MASK rights) {
  if (dacl == nullptr) return false;  // no list: everyone may do everything
  for (DWORD i = 0; i < dacl->AceCount; ++i) {
    void* ace = nullptr;
    if (!::GetAce(dacl, i, &ace)) return false;
    const auto* header = static_cast<ACE_HEADER*>(ace);
    if ((header->AceFlags & INHERIT_ONLY_ACE) != 0) continue;
    if (header->AceType != ACCESS_ALLOWED_ACE_TYPE) continue;
    const auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
    if ((allowed->Mask & rights) == 0) continue;
    PSID sid = const_cast<DWORD*>(&allowed->SidStart);
    if (!SystemOrAdministrators(sid) && !IsCurrentUser(sid)) return false;
  }
  return true;
}

constexpr ACCESS_MASK kAnyRight = ~static_cast<ACCESS_MASK>(0);
constexpr ACCESS_MASK kWriteRights = FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY | FILE_DELETE_CHILD | DELETE |
                                     WRITE_DAC | WRITE_OWNER | GENERIC_WRITE | GENERIC_ALL;

struct Security {
  PSECURITY_DESCRIPTOR sd = nullptr;
  PSID owner = nullptr;
  PACL dacl = nullptr;
  bool read = false;
  Security(HANDLE h) {
    read = ::GetSecurityInfo(h, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner,
                             nullptr, &dacl, nullptr, &sd) == ERROR_SUCCESS;
  }
  Security(const std::string& path) {
    std::wstring name = text::Wide(path);
    read = ::GetNamedSecurityInfoW(name.data(), SE_FILE_OBJECT,
                                   OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner, nullptr, &dacl,
                                   nullptr, &sd) == ERROR_SUCCESS;
  }
  Security(const Security&) = delete;
  Security& operator=(const Security&) = delete;
  ~Security() {
    if (sd != nullptr) ::LocalFree(sd);
  }
};

bool NarrowFile(HANDLE h) {
  Descriptor d(kPrivateFileSddl);
  return d.Dacl() != nullptr &&
         ::SetSecurityInfo(h, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                           nullptr, nullptr, d.Dacl(), nullptr) == ERROR_SUCCESS;
}

bool NarrowFolder(const std::string& dir) {
  Descriptor d(kPrivateFolderSddl);
  std::wstring name = text::Wide(dir);
  return d.Dacl() != nullptr &&
         ::SetNamedSecurityInfoW(name.data(), SE_FILE_OBJECT,
                                 DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                 d.Dacl(), nullptr) == ERROR_SUCCESS;
}

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

std::size_t LastSeparator(const std::string& path) { return path.find_last_of("/\\"); }

bool IsDirectoryW(const std::wstring& name) {
  const DWORD a = ::GetFileAttributesW(name.c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// A drive ("C:", "C:\"), a share's root ("\\server\share") or the top:
// nothing to make.
bool IsRoot(const std::string& dir) {
  if (dir.size() <= 3 && dir.size() >= 2 && dir[1] == ':') return true;
  if (dir.size() >= 2 && IsSeparator(dir[0]) && IsSeparator(dir[1])) {
    const std::size_t server = dir.find_first_of("/\\", 2);
    if (server == std::string::npos) return true;
    const std::size_t share = dir.find_first_of("/\\", server + 1);
    return share == std::string::npos || share + 1 == dir.size();
  }
  return dir.empty() || dir == "/" || dir == "\\";
}

}  // namespace

ReadStatus ReadWholeFile(const std::string& path, std::string& out) {
  out.clear();
  Handle h(OpenForReading(path, GENERIC_READ));
  if (!h.ok()) return Missing(::GetLastError()) ? ReadStatus::kMissing : ReadStatus::kFailed;
  if (!ReadAll(h.h, out)) {
    out.clear();
    return ReadStatus::kFailed;
  }
  return ReadStatus::kOk;
}

ReadStatus ReadPrivateFile(const std::string& path, std::string& out, std::string* why) {
  out.clear();
  auto refuse = [&](std::string reason, bool warn) {
    if (warn) Warn("файл ключей " + path + " " + reason + ": он не читается");
    if (why != nullptr) *why = std::move(reason);
    return ReadStatus::kFailed;
  };
  // With the right to narrow its access list where this process has it.
  Handle h(OpenForReading(path, GENERIC_READ | READ_CONTROL | WRITE_DAC));
  if (!h.ok() && ::GetLastError() == ERROR_ACCESS_DENIED) h.h = OpenForReading(path, GENERIC_READ | READ_CONTROL);
  if (!h.ok()) {
    const DWORD error = ::GetLastError();
    if (Missing(error)) return ReadStatus::kMissing;
    return refuse("не открыт (ошибка " + std::to_string(error) + ")", false);
  }
  {
    Security s(h.h);
    if (!s.read) return refuse("права доступа не прочитаны", true);
    if (!SystemOrAdministrators(s.owner) && !IsCurrentUser(s.owner)) return refuse("принадлежит другому пользователю", true);
    if (!OnlySystemAndAdministrators(s.dacl, kAnyRight)) {
      if (!NarrowFile(h.h)) return refuse("доступен не только SYSTEM и администраторам, и сузить доступ не удалось", true);
      Warn("файл ключей " + path + " был доступен не только SYSTEM и администраторам: доступ сужен");
    }
  }
  const std::string dir = DirectoryOf(path);
  if (Security ds(dir); ds.read && !OnlySystemAndAdministrators(ds.dacl, kWriteRights)) {
    if (NarrowFolder(dir)) {
      Warn("папка файла ключей " + dir + " была открыта для записи другим: доступ сужен до SYSTEM и администраторов");
    } else {
      return refuse("лежит в папке " + dir + ", открытой для записи другим, и сузить доступ не удалось", true);
    }
  }
  if (!ReadAll(h.h, out)) {
    text::Wipe(out);
    return refuse("не прочитан", false);
  }
  return ReadStatus::kOk;
}

FileLock::FileLock(const std::string& path) {
  const std::wstring name = text::Wide(WriteTarget(path) + ".lock");
  // Never through a link: the name itself is opened.
  const HANDLE h = ::CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) return;
  // A bounded wait, as the file layer waits for a busy file; then busy.
  for (int waited = 0;; waited += kLockPauseMs) {
    OVERLAPPED at{};
    if (::LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
      fd_ = reinterpret_cast<std::intptr_t>(h);
      return;
    }
    const DWORD error = ::GetLastError();
    if (error != ERROR_LOCK_VIOLATION || waited >= LockWaitMs()) {
      busy_ = error == ERROR_LOCK_VIOLATION;
      ::CloseHandle(h);
      return;
    }
    ::Sleep(kLockPauseMs);
  }
}

FileLock::~FileLock() {
  if (fd_ >= 0) ::CloseHandle(reinterpret_cast<HANDLE>(fd_));  // closing releases the lock
}

// Links are rare on Windows and need a right to be made: a file is
// written where its name says.
std::string WriteTarget(const std::string& path) { return path; }

bool ReplaceFile(const std::string& path, std::string_view content) {
  const std::size_t slash = LastSeparator(path);
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  const std::string temp =
      (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + "." + base + "." + RandomSuffix();
  const std::wstring wtemp = text::Wide(temp), wpath = text::Wide(path);
  bool ok = false;
  {
    Handle h(::CreateFileW(wtemp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!h.ok()) return false;
    ok = WriteAll(h.h, content) && ::FlushFileBuffers(h.h);
  }
  if (ok) {
    // An existing file keeps its access list and attributes (ReplaceFile
    // takes them over); a new one takes its folder's.
    ok = (::GetFileAttributesW(wpath.c_str()) != INVALID_FILE_ATTRIBUTES &&
          ::ReplaceFileW(wpath.c_str(), wtemp.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr)) ||
         ::MoveFileExW(wtemp.c_str(), wpath.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
  }
  if (!ok) ::DeleteFileW(wtemp.c_str());
  return ok;
}

bool ReplacePrivateFile(const std::string& path, std::string content) {
  const std::string dir = DirectoryOf(path);
  bool ok = MakeDirectories(dir);
  const std::size_t slash = LastSeparator(path);
  const std::string temp = dir + "\\." + (slash == std::string::npos ? path : path.substr(slash + 1)) + "." +
                           RandomSuffix();
  const std::wstring wtemp = text::Wide(temp), wpath = text::Wide(path);
  Descriptor d(kPrivateFileSddl);
  ok = ok && d.sd != nullptr;
  if (ok) {
    SECURITY_ATTRIBUTES sa{sizeof sa, d.sd, FALSE};
    {
      Handle h(::CreateFileW(wtemp.c_str(), GENERIC_WRITE, 0, &sa, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
      ok = h.ok() && WriteAll(h.h, content) && ::FlushFileBuffers(h.h);
      if (!h.ok()) ok = false;
    }
    if (ok) ok = ::MoveFileExW(wtemp.c_str(), wpath.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    if (!ok) ::DeleteFileW(wtemp.c_str());
  }
  text::Wipe(content);
  return ok;
}

bool MakeDirectories(const std::string& dir) {
  if (dir.empty() || IsRoot(dir)) return true;
  const std::wstring name = text::Wide(dir);
  if (::GetFileAttributesW(name.c_str()) != INVALID_FILE_ATTRIBUTES) return IsDirectoryW(name);
  std::string parent = dir;
  while (parent.size() > 1 && IsSeparator(parent.back())) parent.pop_back();
  const std::size_t slash = LastSeparator(parent);
  if (slash != std::string::npos && slash > 0 && !MakeDirectories(parent.substr(0, slash))) return false;
  // Settings and key folders are the system's and the administrators'
  // alone, whatever the folder above would pass down.
  Descriptor d(kPrivateFolderSddl);
  SECURITY_ATTRIBUTES sa{sizeof sa, d.sd, FALSE};
  if (::CreateDirectoryW(name.c_str(), d.sd != nullptr ? &sa : nullptr)) return true;
  return ::GetLastError() == ERROR_ALREADY_EXISTS && IsDirectoryW(name);
}

std::string DirectoryOf(const std::string& path) {
  const std::size_t slash = LastSeparator(path);
  if (slash == std::string::npos) return path.size() >= 2 && path[1] == ':' ? path.substr(0, 2) : ".";
  if (slash == 0) return path.substr(0, 1);
  if (slash == 2 && path[1] == ':') return path.substr(0, 3);  // "C:\"
  return path.substr(0, slash);
}

std::string FileStamp(const std::string& path) {
  Handle h(OpenForReading(path, FILE_READ_ATTRIBUTES));
  BY_HANDLE_FILE_INFORMATION info{};
  if (!h.ok() || !::GetFileInformationByHandle(h.h, &info)) return "missing";
  auto join = [](DWORD high, DWORD low) { return (static_cast<unsigned long long>(high) << 32) | low; };
  return std::to_string(info.dwVolumeSerialNumber) + ":" +
         std::to_string(join(info.nFileIndexHigh, info.nFileIndexLow)) + ":" +
         std::to_string(join(info.nFileSizeHigh, info.nFileSizeLow)) + ":" +
         std::to_string(join(info.ftLastWriteTime.dwHighDateTime, info.ftLastWriteTime.dwLowDateTime));
}

bool PathExists(const std::string& path) {
  return ::GetFileAttributesW(text::Wide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool WritableFile(const std::string& path) {
  const std::wstring name = text::Wide(path);
  const DWORD a = ::GetFileAttributesW(name.c_str());
  if (a == INVALID_FILE_ATTRIBUTES || (a & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) != 0) return false;
  Handle h(::CreateFileW(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  return h.ok();
}

bool WritableDirectory(const std::string& dir) {
  // Made and removed at once: the one sure answer, since a folder's access
  // list can grant the right to some and not to others.
  const std::wstring probe = text::Wide(dir + "\\.kest-probe-" + RandomSuffix());
  Handle h(::CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                         FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr));
  return h.ok();
}

std::string StationKeyFilePath(const char* variable, const std::string& name) {
  if (auto v = text::GetEnv(variable); v && !v->empty()) return *v;
  if (auto v = text::GetEnv(kMachineStoreVariable); v && !v->empty()) return DirectoryOf(*v) + "\\" + name;
  // The collector runs as the system: its keys are the machine's.
  auto data = text::GetEnv("ProgramData");
  if (!data || data->empty()) data = "C:\\ProgramData";
  return *data + "\\kest\\" + name;
}

}  // namespace kest::settings::detail
