// A SQLite VFS that hands every call to the default VFS, after asking the
// installed Faults whether the call should fail instead. Pages of files
// kept enciphered pass through their cipher (cipher.h) on the way.
#include <sqlite3.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/files/cipher.h"
#include "platform/files/faults.h"
#include "platform/files/system_files.h"

namespace kest::files {
namespace {

std::atomic<Faults*> g_faults{nullptr};
sqlite3_vfs* g_base = nullptr;
sqlite3_vfs g_vfs;

struct WrappedFile {
  sqlite3_file base;   // must be first: SQLite sees this
  sqlite3_file* real;  // the default VFS's file, allocated right behind us
  const char* path;    // owned by SQLite for the life of the file
  detail::PageCipher* cipher;  // nullptr: the file is kept as it is
  bool database;       // a main database (not a journal)
  int page_size;       // as its header was last read; 0 not yet
};

int Ask(FaultOp op, const WrappedFile* f, sqlite3_int64 offset, sqlite3_int64 amount) {
  Faults* faults = g_faults.load();
  if (faults == nullptr) return SQLITE_OK;
  return faults->Before(op, f->path != nullptr ? f->path : "", offset, amount);
}

WrappedFile* W(sqlite3_file* f) { return reinterpret_cast<WrappedFile*>(f); }

int Close(sqlite3_file* f) {
  int rc = W(f)->real->pMethods ? W(f)->real->pMethods->xClose(W(f)->real) : SQLITE_OK;
  detail::DeletePageCipher(W(f)->cipher);
  W(f)->cipher = nullptr;
  return rc;
}
// A database whose size is not a whole number of its pages lost the end
// of its last page: refused, as a damaged file, when its header is read
// at its open, and at the start of every transaction, where SQLite asks
// for its size right after it read the header's change counter (and
// after a hot journal is rolled back). While a journal is beside it, a
// transaction stopped while the file grew may have left it so, and its
// rollback puts the size right.
int RefuseCut(WrappedFile* w, sqlite3_int64 size) {
  if (w->page_size == 0 || w->path == nullptr || size % w->page_size == 0) return SQLITE_OK;
  if (detail::FileExists(std::string(w->path) + "-journal")) return SQLITE_OK;
  return detail::RefuseCutFile(w->path, size, w->page_size);
}
int CheckWholePages(WrappedFile* w, void* buf, int amount, sqlite3_int64 offset) {
  if (offset <= 16 && offset + amount >= 18) {
    const auto* b = static_cast<const unsigned char*>(buf) + (16 - offset);
    const int size = b[0] << 8 | b[1];
    w->page_size = size == 1 ? 65536 : (size >= 512 && (size & (size - 1)) == 0 ? size : 0);
  }
  if (offset != 0) return SQLITE_OK;
  sqlite3_int64 size = 0;
  if (w->real->pMethods->xFileSize(w->real, &size) != SQLITE_OK) return SQLITE_OK;
  const int rc = RefuseCut(w, size);
  if (rc != SQLITE_OK) std::memset(buf, 0, static_cast<size_t>(amount));
  return rc;
}

int Read(sqlite3_file* f, void* buf, int amount, sqlite3_int64 offset) {
  if (int rc = Ask(FaultOp::Read, W(f), offset, amount); rc != SQLITE_OK) {
    if (rc == SQLITE_IOERR_SHORT_READ) std::memset(buf, 0, static_cast<size_t>(amount));
    return rc;
  }
  const int rc = W(f)->cipher != nullptr ? detail::CipherRead(W(f)->cipher, W(f)->real, buf, amount, offset)
                                         : W(f)->real->pMethods->xRead(W(f)->real, buf, amount, offset);
  if (rc != SQLITE_OK || !W(f)->database || offset > 16) return rc;
  return CheckWholePages(W(f), buf, amount, offset);
}
int Write(sqlite3_file* f, const void* buf, int amount, sqlite3_int64 offset) {
  if (int rc = Ask(FaultOp::Write, W(f), offset, amount); rc != SQLITE_OK) return rc;
  if (W(f)->cipher != nullptr) return detail::CipherWrite(W(f)->cipher, W(f)->real, buf, amount, offset);
  return W(f)->real->pMethods->xWrite(W(f)->real, buf, amount, offset);
}
int Truncate(sqlite3_file* f, sqlite3_int64 size) {
  if (int rc = Ask(FaultOp::Truncate, W(f), size, 0); rc != SQLITE_OK) return rc;
  return W(f)->real->pMethods->xTruncate(W(f)->real, size);
}
int Sync(sqlite3_file* f, int flags) {
  if (int rc = Ask(FaultOp::Sync, W(f), 0, 0); rc != SQLITE_OK) return rc;
  return W(f)->real->pMethods->xSync(W(f)->real, flags);
}
int FileSize(sqlite3_file* f, sqlite3_int64* size) {
  const int rc = W(f)->real->pMethods->xFileSize(W(f)->real, size);
  if (rc != SQLITE_OK || !W(f)->database) return rc;
  return RefuseCut(W(f), *size);
}
int Lock(sqlite3_file* f, int level) {
  if (int rc = Ask(FaultOp::Lock, W(f), 0, level); rc != SQLITE_OK) return rc;
  return W(f)->real->pMethods->xLock(W(f)->real, level);
}
int Unlock(sqlite3_file* f, int level) { return W(f)->real->pMethods->xUnlock(W(f)->real, level); }
int CheckReserved(sqlite3_file* f, int* out) {
  return W(f)->real->pMethods->xCheckReservedLock(W(f)->real, out);
}
int FileControl(sqlite3_file* f, int op, void* arg) {
  return W(f)->real->pMethods->xFileControl(W(f)->real, op, arg);
}
int SectorSize(sqlite3_file* f) { return W(f)->real->pMethods->xSectorSize(W(f)->real); }
int DeviceCharacteristics(sqlite3_file* f) {
  return W(f)->real->pMethods->xDeviceCharacteristics(W(f)->real);
}
int ShmMap(sqlite3_file* f, int page, int size, int extend, void volatile** out) {
  return W(f)->real->pMethods->xShmMap(W(f)->real, page, size, extend, out);
}
int ShmLock(sqlite3_file* f, int offset, int n, int flags) {
  return W(f)->real->pMethods->xShmLock(W(f)->real, offset, n, flags);
}
void ShmBarrier(sqlite3_file* f) { W(f)->real->pMethods->xShmBarrier(W(f)->real); }
int ShmUnmap(sqlite3_file* f, int del) { return W(f)->real->pMethods->xShmUnmap(W(f)->real, del); }
// Memory-mapped reads would bypass Read; the layer never enables them.
int Fetch(sqlite3_file*, sqlite3_int64, int, void** out) {
  *out = nullptr;
  return SQLITE_OK;
}
int Unfetch(sqlite3_file*, sqlite3_int64, void*) { return SQLITE_OK; }

const sqlite3_io_methods kMethods = {
    3,         Close,         Read,       Write,     Truncate,     Sync,
    FileSize,  Lock,          Unlock,     CheckReserved, FileControl, SectorSize,
    DeviceCharacteristics, ShmMap, ShmLock, ShmBarrier, ShmUnmap, Fetch,
    Unfetch};

int VOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* out_flags) {
  WrappedFile* w = W(file);
  w->real = reinterpret_cast<sqlite3_file*>(w + 1);
  w->path = name;
  w->base.pMethods = nullptr;
  w->cipher = nullptr;
  w->database = (flags & SQLITE_OPEN_MAIN_DB) != 0;
  w->page_size = 0;
  if (int rc = detail::PrepareForOpen(name, flags); rc != SQLITE_OK) return rc;
  int rc = g_base->xOpen(g_base, name, w->real, flags, out_flags);
  if (w->real->pMethods != nullptr) {
    w->base.pMethods = &kMethods;
    if (rc == SQLITE_OK) {
      w->cipher = detail::NewPageCipher(name, flags);
      if (w->cipher != nullptr) detail::CipherOpened(w->cipher, w->real);
    }
  }
  return rc;
}
int VDelete(sqlite3_vfs*, const char* name, int sync_dir) {
  if (Faults* faults = g_faults.load(); faults != nullptr) {
    if (int rc = faults->Before(FaultOp::Delete, name, 0, 0); rc != SQLITE_OK) return rc;
  }
  return g_base->xDelete(g_base, name, sync_dir);
}
int VAccess(sqlite3_vfs*, const char* name, int flags, int* out) {
  return g_base->xAccess(g_base, name, flags, out);
}
int VFullPathname(sqlite3_vfs*, const char* name, int n, char* out) {
  return g_base->xFullPathname(g_base, name, n, out);
}
void* VDlOpen(sqlite3_vfs*, const char* name) { return g_base->xDlOpen(g_base, name); }
void VDlError(sqlite3_vfs*, int n, char* out) { g_base->xDlError(g_base, n, out); }
void (*VDlSym(sqlite3_vfs*, void* h, const char* sym))(void) { return g_base->xDlSym(g_base, h, sym); }
void VDlClose(sqlite3_vfs*, void* h) { g_base->xDlClose(g_base, h); }
int VRandomness(sqlite3_vfs*, int n, char* out) { return g_base->xRandomness(g_base, n, out); }
int VSleep(sqlite3_vfs*, int us) { return g_base->xSleep(g_base, us); }
int VCurrentTime(sqlite3_vfs*, double* out) { return g_base->xCurrentTime(g_base, out); }
int VGetLastError(sqlite3_vfs*, int n, char* out) {
  return g_base->xGetLastError ? g_base->xGetLastError(g_base, n, out) : 0;
}
int VCurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* out) {
  return g_base->xCurrentTimeInt64(g_base, out);
}

void RegisterOnce() {
  static std::once_flag once;
  std::call_once(once, [] {
    // SQLite's tally of the memory it holds takes a lock at every
    // allocation, and nothing here reads it: off, while SQLite is not yet
    // started (once it is, the call does nothing).
    sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    g_base = sqlite3_vfs_find(nullptr);
    std::memset(&g_vfs, 0, sizeof g_vfs);
    g_vfs.iVersion = 2;
    g_vfs.szOsFile = static_cast<int>(sizeof(WrappedFile)) + g_base->szOsFile;
    g_vfs.mxPathname = g_base->mxPathname;
    g_vfs.zName = "kest";
    g_vfs.xOpen = VOpen;
    g_vfs.xDelete = VDelete;
    g_vfs.xAccess = VAccess;
    g_vfs.xFullPathname = VFullPathname;
    g_vfs.xDlOpen = VDlOpen;
    g_vfs.xDlError = VDlError;
    g_vfs.xDlSym = VDlSym;
    g_vfs.xDlClose = VDlClose;
    g_vfs.xRandomness = VRandomness;
    g_vfs.xSleep = VSleep;
    g_vfs.xCurrentTime = VCurrentTime;
    g_vfs.xGetLastError = VGetLastError;
    g_vfs.xCurrentTimeInt64 = VCurrentTimeInt64;
    sqlite3_vfs_register(&g_vfs, 0);
  });
}

}  // namespace

void SetFaults(Faults* faults) { g_faults.store(faults); }

namespace detail {
int PagesBehind(sqlite3_file* file, sqlite3_int64 pages, bool* behind) {
  *behind = false;
  if (file == nullptr || file->pMethods != &kMethods || W(file)->cipher == nullptr) return SQLITE_OK;
  return CipherPagesBehind(W(file)->cipher, W(file)->real, pages, behind);
}
bool FileEnciphered(sqlite3_file* file) {
  return file != nullptr && file->pMethods == &kMethods && W(file)->cipher != nullptr &&
         CipherEnciphered(W(file)->cipher);
}
bool FilePlain(sqlite3_file* file) {
  return file != nullptr && file->pMethods == &kMethods && W(file)->cipher != nullptr && CipherPlain(W(file)->cipher);
}
}  // namespace detail

namespace detail {
DiskFile::DiskFile(const std::string& path) {
  if (sqlite3_initialize() != SQLITE_OK) return;
  sqlite3_vfs* vfs = g_base != nullptr ? g_base : sqlite3_vfs_find(nullptr);
  if (vfs == nullptr) return;
  memory_.resize(static_cast<std::size_t>(vfs->szOsFile));
  auto* file = reinterpret_cast<sqlite3_file*>(memory_.data());
  // (a database's name as SQLite passes it: the layer reads its URI
  // parameters behind it)
  sqlite3_filename name = sqlite3_create_filename(path.c_str(), "", "", 0, nullptr);
  if (name == nullptr) return;
  int flags = 0;
  const int rc = vfs->xOpen(vfs, name, file, SQLITE_OPEN_READONLY | SQLITE_OPEN_MAIN_DB | SQLITE_OPEN_NOFOLLOW, &flags);
  if (rc == SQLITE_OK) {
    file_ = file;
    name_ = name;
  } else {
    if (file->pMethods != nullptr) file->pMethods->xClose(file);
    sqlite3_free_filename(name);
  }
}
DiskFile::~DiskFile() {
  if (file_ != nullptr) file_->pMethods->xClose(file_);
  sqlite3_free_filename(name_);
}
std::int64_t DiskFile::Size() const {
  sqlite3_int64 size = 0;
  if (file_ == nullptr || file_->pMethods->xFileSize(file_, &size) != SQLITE_OK) return 0;
  return size;
}
bool DiskFile::Read(void* out, int n, std::int64_t offset) const {
  return file_ != nullptr && file_->pMethods->xRead(file_, out, n, offset) == SQLITE_OK;
}

int AskFault(FaultOp op, const std::string& path, std::int64_t offset, std::int64_t amount) {
  Faults* faults = g_faults.load();
  return faults == nullptr ? 0 : faults->Before(op, path, offset, amount);
}
}  // namespace detail

int AskShareLockFault(const std::string& path) {
  Faults* faults = g_faults.load();
  return faults == nullptr ? 0 : faults->Before(FaultOp::ShareLock, path, 0, 0);
}

const char* VfsName() {
  RegisterOnce();
  return "kest";
}

}  // namespace kest::files
