// The file layer's calls to Windows (system_files.h, and the names of
// driver.h): wide names at every call, drive letters and UNC names.
// SQLite's own Windows file layer locks the data files themselves.
#include <windows.h>

#include <cwctype>
#include <string>

#include "platform/files/driver.h"
#include "platform/files/system_files.h"
#include "platform/text/wide.h"

namespace kest::files::detail {

namespace {

// Answers questions about paths and makes the file layer's few changes on disk, widening each
// narrow path for the Windows call and keeping no state between calls. Canonical and
// RefuseOutsideLink both rest on FinalPath, which opens a path and asks the open handle for its
// real name, so a link is judged by where it leads. Handle closes what was opened on every way
// out. Why has to run straight after the call that failed, before another one replaces the
// thread's last error. PrepareForOpen answers in SQLite's own codes.
struct Handle {
  HANDLE h;
  explicit Handle(HANDLE handle) : h(handle) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() {
    if (ok()) ::CloseHandle(h);
  }
  // CreateFileW reports failure as INVALID_HANDLE_VALUE, some other calls as null; neither may
  // reach CloseHandle.
  bool ok() const { return h != INVALID_HANDLE_VALUE && h != nullptr; }
};

DWORD Attributes(const std::string& path) { return ::GetFileAttributesW(text::Wide(path).c_str()); }

// "\\?\C:\x" -> "C:\x", "\\?\UNC\server\share" -> "\\server\share".
std::wstring WithoutLongPrefix(std::wstring p) {
  // Tested first, since the shorter prefix matches these names too and would leave
  // "UNC\server\share". Position 7 is the prefix's last backslash, kept as the second of the two
  // that open a UNC name.
  if (p.rfind(L"\\\\?\\UNC\\", 0) == 0) return L"\\" + p.substr(7);
  if (p.rfind(L"\\\\?\\", 0) == 0) return p.substr(4);
  return p;
}

// The full name of what path leads to (links followed, true case), or ""
// when it is not there.
std::wstring FinalPath(const std::wstring& path) {
  // Backup semantics let a folder be opened as well as a file. Asking for attributes alone, with
  // full sharing, keeps this from colliding with others who have the file open.
  Handle h(::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!h.ok()) return {};
  std::wstring out(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = ::GetFinalPathNameByHandleW(h.h, out.data(), static_cast<DWORD>(out.size()),
                                                FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (n == 0) return {};
    if (n < out.size()) {
      out.resize(n);
      return WithoutLongPrefix(out);
    }
    // When the buffer is too small, n counts the terminating null; when the name fits, it does
    // not. A name of 300 characters first returns 301, the buffer grows to 302, and the next turn
    // returns 300.
    out.resize(n + 1);
  }
}

std::wstring FullPath(const std::wstring& path) {
  const DWORD n = ::GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (n == 0) return path;
  std::wstring out(n, L'\0');
  const DWORD m = ::GetFullPathNameW(path.c_str(), n, out.data(), nullptr);
  // The first call's n includes the null, the second's m does not, so success means m < n.
  // Otherwise the path is returned as it was given.
  out.resize(m < n ? m : 0);
  return out.empty() ? path : out;
}

std::wstring Folded(std::wstring s) {
  for (wchar_t& c : s) c = static_cast<wchar_t>(std::towupper(c));
  return s;
}

std::wstring ParentOf(const std::wstring& path) {
  const std::size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

void Why(std::string* why) {
  if (why != nullptr) *why = text::SystemErrorText(::GetLastError());
}

}  // namespace

bool IsDir(const std::string& p) {
  const DWORD a = Attributes(p);
  // INVALID_FILE_ATTRIBUTES has every bit set, so a missing path would pass the directory test
  // alone.
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool Exists(const std::string& p, std::int64_t* size) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!::GetFileAttributesExW(text::Wide(p).c_str(), GetFileExInfoStandard, &data) ||
      (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
    return false;
  // The high half is widened before the shift: high 1 and low 0 give 4294967296.
  if (size != nullptr) *size = static_cast<std::int64_t>((std::uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow);
  return true;
}

std::string Canonical(const std::string& file) {
  const std::wstring name = text::Wide(file);
  if (std::wstring final = FinalPath(name); !final.empty()) return text::Narrow(final);
  // Not there yet: its folder's full name and its own.
  const PhysicalName n = SplitName(file);
  const std::size_t slash = file.find_last_of("/\\");
  const std::string base = slash == std::string::npos ? file : file.substr(slash + 1);
  if (std::wstring folder = FinalPath(text::Wide(n.directory)); !folder.empty()) {
    // A drive root already ends in a backslash: "C:\" stays, "C:\data" gains one.
    if (folder.back() != L'\\') folder += L'\\';
    return text::Narrow(folder) + base;
  }
  return text::Narrow(FullPath(name));
}

int RefuseOutsideLink(const PhysicalName& pn) {
  const DWORD a = Attributes(pn.file);
  if (a == INVALID_FILE_ATTRIBUTES || (a & FILE_ATTRIBUTE_REPARSE_POINT) == 0) return 0;
  const std::wstring target = FinalPath(text::Wide(pn.file));
  const std::wstring folder = FinalPath(text::Wide(pn.directory));
  if (target.empty() || folder.empty()) return FailFinal(kAccessDenied, pn.file + ": ссылка никуда не ведёт");
  // Only the folder itself will do: from D:\data, a link to D:\data\a.tps passes and one to
  // D:\data\old\a.tps is refused. Case is folded so that it cannot make one folder look like two.
  if (Folded(ParentOf(target)) != Folded(folder)) {
    return FailFinal(kAccessDenied, pn.file + ": ссылка ведёт за пределы папки, на " + text::Narrow(target));
  }
  return 0;
}

// True for a folder too, unlike Exists.
bool FileExists(const std::string& path) { return Attributes(path) != INVALID_FILE_ATTRIBUTES; }

void SyncPath(const std::string& path, bool directory) {
  // A folder's entries are the file system's to keep (MoveFileEx writes
  // its change through); a file's data is flushed.
  if (directory) return;
  // FlushFileBuffers needs a handle with write access.
  Handle h(::CreateFileW(text::Wide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (h.ok()) ::FlushFileBuffers(h.h);
}

bool RemoveFile(const std::string& path, std::string* why) {
  if (::DeleteFileW(text::Wide(path).c_str())) return true;
  Why(why);
  return false;
}

bool RenameOver(const std::string& from, const std::string& to, std::string* why) {
  // Without MOVEFILE_COPY_ALLOWED, a move to another volume fails instead of turning into a copy.
  if (::MoveFileExW(text::Wide(from).c_str(), text::Wide(to).c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return true;
  Why(why);
  return false;
}

void CopyAccess(const std::string&, const std::string&) {}

std::int64_t FileSizeOf(const std::string& path) {
  std::int64_t size = -1;
  // An empty file gives 0; a missing one or a folder gives -1.
  return Exists(path, &size) ? size : -1;
}

int PrepareForOpen(const char* name, int flags) {
  if (name == nullptr) return SQLITE_OK;  // a temporary file of SQLite's own
  const std::wstring wide = text::Wide(name);
  const DWORD a = ::GetFileAttributesW(wide.c_str());
  const bool exists = a != INVALID_FILE_ATTRIBUTES;
  const bool journal = (flags & (SQLITE_OPEN_MAIN_JOURNAL | SQLITE_OPEN_SUPER_JOURNAL |
                                 SQLITE_OPEN_SUBJOURNAL | SQLITE_OPEN_TEMP_JOURNAL)) != 0;
  if (exists && (a & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && journal) return SQLITE_CANTOPEN;
  // CREATE_NEW fails if the name has been taken since the attributes were read, so nothing
  // existing is opened or truncated. The handle closes at the end of this block, before SQLite is
  // told to go on.
  if (!exists && (flags & SQLITE_OPEN_CREATE) != 0 && (flags & SQLITE_OPEN_MAIN_DB) != 0) {
    // Made here, never through a link; it takes its folder's access list.
    Handle h(::CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           CREATE_NEW, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  }
  return SQLITE_OK;
}

}  // namespace kest::files::detail
