// Data files enciphered at rest, below SQLite.
//
// A database whose declaration is ENCRYPT and has an owner password is
// kept enciphered page by page: AES-256-GCM (libcrypto) over each page,
// with a fresh random nonce at every write. The last kCipherReserve bytes
// of every page, which SQLite is told to leave unused (its reserved bytes
// per page), carry what it takes to open the page again:
//
//   nonce (12) | tag (16) | key check (8) | salt (16) | form (1) | rounds (3)
//
// The key is PBKDF2-HMAC-SHA256 of the owner password over the salt, which
// is random per file; the key check is derived with it, so a page written
// under another password is told from a damaged one. Every page carries
// its file's salt and key check (those of its first page) and is bound to
// its page number by its tag, so a page of another file, of another place
// or of an older copy under another password is refused. Rollback
// journals hold page images in the same form, each bound to the page it
// restores. Pages of the older form (0) were bound to neither; a file of
// them is read and written in that form until it is written again whole. Files of other declarations, and
// plain files made before their declaration asked for ENCRYPT, are read
// and written as they are.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/files/declaration.h"
#include "platform/files/faults.h"

namespace kest::files::detail {

inline constexpr int kCipherPageSize = 4096;
inline constexpr int kCipherReserve = 56;
inline constexpr int kCipherRounds = 20000;

// Tells the layer that database (a canonical path) is kept by d: when d is
// ENCRYPT with an owner password, the file is enciphered under it (its
// previous password still opens pages written before a change). Called
// before every connection to the file is made.
void NoteCipher(const std::string& database, const Declaration& d);
// The same for passwords given directly (current empty: nothing changes).
void NoteCipherPasswords(const std::string& database, const std::string& current,
                         const std::vector<std::string>& previous);
// Gives the database to the salt that from's file was last read under (or
// a new one when it was plain): a copy written again under another
// password keeps its file's salt.
void InheritSalt(const std::string& from, const std::string& to);
// Files made from now on get pages of the form before pages were bound
// to their file (true), or of the current one: for tests of the move.
void MakeFilesOfTheOlderForm(bool older);
// Whether connections to database must keep the reserved bytes.
bool CipherWanted(const std::string& database);
// Settings of every new connection, main database database.
void PrepareConnection(sqlite3* db, const std::string& database);

// Asks the installed Faults (faults.h) about a step taken outside SQLite.
int AskFault(FaultOp op, const std::string& path, std::int64_t offset, std::int64_t amount);

// What a first page under none of the station's passwords is told by.
inline constexpr char kWrongOwner[] = "неверный пароль владельца";
// Why a page was refused, as the message says it.
inline constexpr char kFailedCheck[] = "не прошла проверку подлинности";
inline constexpr char kTorn[] = "обрезана";
inline constexpr char kOtherFile[] = "взята из другого файла";
inline constexpr char kOtherPassword[] = "записана под другим паролем, чем файл (из его старой копии)";
inline constexpr char kOtherForm[] = "записана в другом формате, чем файл";
inline constexpr char kCut[] = "обрезана (размер файла не кратен размеру страницы)";

// What the last refused page read of this thread met.
struct CipherFault {
  enum Kind { kNone, kWrongPassword, kDamaged } kind = kNone;
  std::string file;
  std::int64_t page = 0;  // from 1 (0: a journal's image whose page is not known)
  bool journal = false;   // an image of the file's journal
  const char* reason = kFailedCheck;
};
CipherFault TakeCipherFault();
// Refuses a database of page_size-byte pages whose size is not a whole
// number of them: its last page was cut (SQLITE_IOERR_DATA).
int RefuseCutFile(const std::string& file, std::int64_t size, int page_size);
void ClearCipherFault();

// The cipher of one open file of the VFS; nullptr from NewPageCipher when
// the file is kept as it is.
struct PageCipher;
PageCipher* NewPageCipher(const char* name, int flags);
void DeletePageCipher(PageCipher* cipher);
bool CipherEnciphered(const PageCipher* cipher);
bool CipherPlain(const PageCipher* cipher);
// Called once the real file is open.
void CipherOpened(PageCipher* cipher, sqlite3_file* real);
int CipherRead(PageCipher* cipher, sqlite3_file* real, void* buf, int amount, sqlite3_int64 offset);
int CipherWrite(PageCipher* cipher, sqlite3_file* real, const void* buf, int amount, sqlite3_int64 offset);
// Whether one of the first `pages` pages of an enciphered database is
// under another password than the current one.
int CipherPagesBehind(PageCipher* cipher, sqlite3_file* real, sqlite3_int64 pages, bool* behind);
// The same through a file of our VFS (SQLITE_FCNTL_FILE_POINTER).
int PagesBehind(sqlite3_file* file, sqlite3_int64 pages, bool* behind);
// Whether the database file of a connection of ours is kept enciphered.
bool FileEnciphered(sqlite3_file* file);
// Whether it is a plain database (false for an empty file).
bool FilePlain(sqlite3_file* file);

// The database written again, whole, under the current password (the
// pages read with it or the previous ones): a copy beside it is made,
// synced and renamed over it, so that at every moment the file is wholly
// the one before or wholly the new one. Refused (5) while this process or
// another has the file open, since a connection kept across the rename
// would go on with the file taken out of the folder; ownAway: this
// process's connections to it are closed meanwhile (ConnectionsAway), its
// opens may stay.
struct ReplaceOutcome {
  int code = 0;
  std::string detail;
  int pages = 0;  // pages of the new file
};
ReplaceOutcome RewriteUnderCurrent(const std::string& database, const std::string& current,
                                   const std::vector<std::string>& previous, bool ownAway = false);

// How many pages of the file at path are sound under password (their key
// and tag), and how many pages it has.
struct PagesUnder {
  int sound = 0;
  int total = 0;
};
PagesUnder CountPagesUnder(const std::string& path, const std::string& password);

// Which of passwords the first page of the file at path is sound under:
// its index, -1 none of them, kNoFile missing or empty, kPlainFile a plain
// database, kDamagedPage one whose key fits and whose tag fails,
// kNotCiphered anything else.
inline constexpr int kNoFile = -2, kPlainFile = -3, kNotCiphered = -4, kDamagedPage = -5;
int FirstPageUnder(const std::string& path, const std::vector<std::string>& passwords);

// A database file read as it lies on disk, beside this process's own
// connections to it. It goes through the system's SQLite file layer, not
// a descriptor of its own: closing any descriptor of a file drops every
// lock the process holds on it, and a station's write lock on a file would
// be gone while it writes, letting another station write too. The layer
// keeps such a descriptor open until the locks are released.
class DiskFile {
 public:
  explicit DiskFile(const std::string& path);
  ~DiskFile();
  DiskFile(const DiskFile&) = delete;
  DiskFile& operator=(const DiskFile&) = delete;
  bool open() const { return file_ != nullptr; }
  // Reads n bytes at offset; false when the file holds fewer.
  bool Read(void* out, int n, std::int64_t offset) const;
  std::int64_t Size() const;  // 0 when it cannot be told

 private:
  sqlite3_file* file_ = nullptr;
  sqlite3_filename name_ = nullptr;  // the layer keeps it while the file is open
  std::vector<unsigned char> memory_;
};

}  // namespace kest::files::detail
