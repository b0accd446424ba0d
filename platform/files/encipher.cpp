#include "platform/files/encipher.h"

#include <algorithm>
#include <cstring>

#include "platform/files/backend.h"
#include "platform/files/cipher.h"
#include "platform/files/driver.h"
#include "platform/files/share_lock.h"
#include "platform/files/system_files.h"
#include "platform/text/text.h"

namespace kest::files {

namespace {

using namespace detail;

struct Target {
  std::string database;
  const Declaration* d;
};

std::vector<Target> Targets(const std::vector<const Declaration*>& files) {
  std::vector<Target> out;
  for (const Declaration* d : files) {
    if (d == nullptr || d->path == nullptr || (d->attributes & kEncrypt) == 0 || CipherPassword(*d).empty()) continue;
    const PhysicalName pn = SplitName(*d->path);
    if (pn.file.empty() || !Exists(pn.file) || RefuseOutsideLink(pn) != 0) continue;
    const std::string database = Canonical(pn.file);
    if (std::none_of(out.begin(), out.end(), [&](const Target& t) { return t.database == database; }))
      out.push_back({database, d});
  }
  return out;
}

// Whether the file begins as SQLite's own (plain) databases do.
bool Plain(const std::string& database) {
  Conn c;
  if (OpenConn(c, database, false) != 0) return false;
  sqlite3_file* file = nullptr;
  sqlite3_file_control(c.db, "main", SQLITE_FCNTL_FILE_POINTER, &file);
  return FilePlain(file);
}

struct Outcome {
  int code = 0;
  std::string detail;
};

Outcome SqliteOutcome(sqlite3* db, int rc) {
  if (IsBusy(rc)) return {kAccessDenied, "файл занят другой станцией"};
  if (CipherFault f = TakeCipherFault(); f.kind != CipherFault::kNone)
    return {f.kind == CipherFault::kWrongPassword ? kAccessDenied : kBadLayout,
            f.kind == CipherFault::kWrongPassword
                ? std::string(kWrongOwner)
                : "страница " + std::to_string(f.page) + (f.journal ? " в журнале " : " ") + f.reason};
  return {kDriverError, db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc)};
}

// Whether a page of the database is under another password than the
// current one (a change that could not reach the file yet).
Outcome Behind(const Target& t, bool* behind) {
  Conn c;
  if (int code = OpenConn(c, t.database, false); code != 0) return {code, FileErrorText()};
  if (int rc = ExecWaiting(c.db, "BEGIN", BusyMs()); rc != SQLITE_DONE) return SqliteOutcome(c.db, rc);
  sqlite3_int64 pages = 0;
  {
    sqlite3_stmt* st = nullptr;
    int rc = sqlite3_prepare_v2(c.db, "PRAGMA page_count", -1, &st, nullptr);
    if (rc == SQLITE_OK) rc = StepWaiting(st, BusyMs());
    if (rc == SQLITE_ROW) pages = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
    if (rc != SQLITE_ROW) return SqliteOutcome(c.db, rc);
  }
  sqlite3_file* file = nullptr;
  sqlite3_file_control(c.db, "main", SQLITE_FCNTL_FILE_POINTER, &file);
  const int rc = PagesBehind(file, pages, behind);
  sqlite3_exec(c.db, "ROLLBACK", nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) return SqliteOutcome(c.db, rc);
  return {};
}

}  // namespace

namespace detail {

ReplaceOutcome RewriteUnderCurrent(const std::string& database, const std::string& current,
                                   const std::vector<std::string>& previous, bool ownAway) {
  if (!ownAway && OwnPresence(database)) return {kAccessDenied, "файл открыт"};
  NoteCipherPasswords(database, current, previous);
  Conn hold;
  if (int code = OpenConn(hold, database, false); code != 0) return {code, FileErrorText()};
  // Held for writing all along: nobody changes the file while it is copied.
  if (int rc = ExecWaiting(hold.db, "BEGIN IMMEDIATE", BusyMs()); rc != SQLITE_DONE) {
    const Outcome o = SqliteOutcome(hold.db, rc);
    return {o.code, o.detail};
  }
  struct End {
    sqlite3* db;
    ~End() {
      if (!sqlite3_get_autocommit(db)) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
  } end{hold.db};
  // A connection that stays open across the rename would go on with the
  // file taken out of the folder: nobody else may have it open.
  if (OtherProcessPresent(database)) return {kAccessDenied, "файл открыт на другой станции"};
  // The copy's name is ours alone: whatever a stopped run left is removed.
  const std::string copy = database + "-enciphered";
  RemoveFile(copy);
  // The copy knows the current password alone: every page of it is
  // written under that one, over the file's own salt (read with its first
  // page now), so that a station derives one key for the file, not one
  // for each time it was written again.
  NoteCipherPasswords(copy, current, {});
  if (int rc = ExecWaiting(hold.db, "PRAGMA schema_version", BusyMs()); rc != SQLITE_DONE) {
    const Outcome o = SqliteOutcome(hold.db, rc);
    return {o.code, o.detail};
  }
  InheritSalt(database, copy);
  ReplaceOutcome out;
  {
    Conn reader;
    if (int code = OpenConn(reader, database, false); code != 0) return {code, FileErrorText()};
    sqlite3_exec(reader.db, ("PRAGMA page_size=" + std::to_string(kCipherPageSize)).c_str(), nullptr, nullptr,
                 nullptr);
    int reserve = kCipherReserve;
    sqlite3_file_control(reader.db, "main", SQLITE_FCNTL_RESERVE_BYTES, &reserve);
    sqlite3_stmt* st = nullptr;
    int rc = sqlite3_prepare_v2(reader.db, "VACUUM INTO ?1", -1, &st, nullptr);
    if (rc == SQLITE_OK) {
      sqlite3_bind_text(st, 1, copy.c_str(), -1, SQLITE_TRANSIENT);
      rc = sqlite3_step(st);
    }
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE) {
      const Outcome o = SqliteOutcome(reader.db, rc);
      RemoveFile(copy);
      return {o.code, o.detail};
    }
  }
  // The copy must be whole on disk, and enciphered, before it takes the
  // file's place.
  if (Plain(copy)) {
    RemoveFile(copy);
    return {kDriverError, "копия файла не зашифрована"};
  }
  CopyAccess(database, copy);
  if (const std::int64_t size = FileSizeOf(copy); size >= 0) out.pages = static_cast<int>(size / kCipherPageSize);
  if (AskFault(FaultOp::Sync, copy, 0, 0) != 0) return {kDriverError, "копия файла не записана"};
  SyncPath(copy, false);
  // The step that puts the enciphered file in place, seen as a write of it.
  if (AskFault(FaultOp::Write, database, 0, 0) != 0) return {kDriverError, "файл не заменён"};
  if (std::string why; !RenameOver(copy, database, &why)) {
    RemoveFile(copy);
    return {kAccessDenied, why};
  }
  SyncPath(SplitName(database).directory, true);
  return out;
}

}  // namespace detail

namespace {

// A copy that a stop left beside the file, removed while we hold the
// file for writing: a station making one holds it so until its rename.
void RemoveLeftCopy(const Target& t) {
  const std::string copy = t.database + "-enciphered";
  if (!Exists(copy)) return;
  Conn c;
  if (OpenConn(c, t.database, false) != 0) return;
  if (sqlite3_exec(c.db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK) RemoveFile(copy);
  sqlite3_exec(c.db, "ROLLBACK", nullptr, nullptr, nullptr);
}

Outcome Rewrite(const Target& t) {
  const ReplaceOutcome o = RewriteUnderCurrent(t.database, CipherPassword(*t.d), PreviousCipherPasswords(*t.d));
  if (o.code != 0) return {o.code, o.detail};
  return {0, std::to_string(o.pages)};
}

}  // namespace

FileKey FirstPageKey(const Declaration& d, const std::vector<std::string>& passwords) {
  FileKey out;
  if (d.path == nullptr || IsServerName(text::TrimRight(*d.path))) return out;
  const PhysicalName pn = SplitName(text::TrimRight(*d.path));
  if (pn.file.empty()) return out;
  out.file = pn.file;
  std::vector<std::string> trimmed;
  for (const std::string& p : passwords) trimmed.emplace_back(text::TrimRight(p));
  const int under = FirstPageUnder(pn.file, trimmed);
  switch (under) {
    case kNoFile: out.kind = FileKey::kMissing; break;
    case kPlainFile: out.kind = FileKey::kPlain; break;
    case kNotCiphered: out.kind = FileKey::kNotCiphered; break;
    case kDamagedPage: out.kind = FileKey::kDamaged; break;
    case -1: out.kind = FileKey::kUnderNone; break;
    default:
      out.kind = FileKey::kUnder;
      out.index = under;
  }
  return out;
}

std::vector<std::string> PlainFiles(const std::vector<const Declaration*>& files) {
  std::vector<std::string> out;
  for (const Target& t : Targets(files)) {
    NoteCipher(t.database, *t.d);
    if (Plain(t.database)) out.push_back(t.database);
  }
  return out;
}

EncipherResult EncipherOwnerFiles(const std::vector<const Declaration*>& files,
                                  const std::function<void(int, int, const std::string&)>& progress) {
  EncipherResult result;
  const std::vector<Target> targets = Targets(files);
  int done = 0;
  for (const Target& t : targets) {
    if (progress) progress(done, static_cast<int>(targets.size()), t.database);
    ++done;
    NoteCipher(t.database, *t.d);
    const bool plain = Plain(t.database);
    bool behind = false;
    Outcome o = plain ? Rewrite(t) : Behind(t, &behind);
    if (o.code == 0 && behind) o = Rewrite(t);
    if (o.code == 0 && !plain && !behind) RemoveLeftCopy(t);
    if (o.code == 0) {
      if (plain) {
        ++result.enciphered;
      } else if (behind) {
        result.pages += std::atoi(o.detail.c_str());
      }
    } else if (result.code == 0) {
      result.code = o.code;
      result.detail = o.detail;
      result.file = t.database;
      result.plain = plain;
      using R = EncipherResult::Refusal;
      result.refusal = o.code == kBadLayout      ? R::kDamaged
                       : o.code != kAccessDenied ? R::kFailed
                       : o.detail == kWrongOwner ? R::kWrongPassword
                                                 : R::kInUse;
    }
  }
  if (progress) progress(done, static_cast<int>(targets.size()), {});
  Ok();
  return result;
}

}  // namespace kest::files
