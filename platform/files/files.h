// The indexed-file driver: data files declared as data (declaration.h),
// stored one SQLite database per physical file.
//
// Every operation reports its outcome through ErrorCode() (0 on success)
// and friends, kept per thread; nothing throws. A declaration has one
// record buffer, position and open state per thread when it carries
// kThread, and one for the whole process otherwise. A second declaration
// of the same file has its own. See docs/files.md for the storage choices.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/files/declaration.h"

namespace kest::files {

// Error codes.
inline constexpr int kNoError = 0;
inline constexpr int kFileNotFound = 2;
inline constexpr int kPathNotFound = 3;
inline constexpr int kAccessDenied = 5;   // locked, denied by open mode, wrong owner password
inline constexpr int kNoRecord = 33;      // no current record / end of the walk
inline constexpr int kNotFound = 35;      // a read by key found nothing
inline constexpr int kNotOpen = 37;       // operation on a declaration that is not open
inline constexpr int kDuplicateKey = 40;
inline constexpr int kRebuildKeys = 46;
inline constexpr int kBadLayout = 47;     // stored layout differs, or the file is not ours
inline constexpr int kAlreadyOpen = 52;
inline constexpr int kChanged = 89;       // changed by another station since a watched read
inline constexpr int kDriverError = 90;   // see FileErrorCode / FileErrorText

// Open modes: low half-byte access (0 read, 1 write, 2 both), high
// half-byte sharing (0x10 deny all, 0x20 deny write, 0x30 deny read,
// 0x40 deny none).
inline constexpr int kShared = 0x42;
inline constexpr int kExclusive = 0x12;
inline constexpr int kDenyWrite = 0x22;
inline constexpr int kReadShared = 0x40;

// Outcome of the last operation of the calling thread.
int ErrorCode();
std::string ErrorText();
int FileErrorCode();        // SQLite's result code when ErrorCode() is 90 (0 on a server)
std::string FileErrorText();
// Whether the last failure is one that no wait or second try can mend: a
// login the server refused, or a database it does not have. A caller that
// waits out a 5 (a file another station holds) gives up at once on it.
bool ErrorIsFinal();
// ErrorText() with the driver's detail in brackets when it gives one (on a
// server: the server, the table and its reason).
std::string ErrorTextWithDetail();
// The text of a code, as ErrorText() gives it; the language table replaces
// the default texts through SetErrorText.
std::string TextOfError(int code);
void SetErrorText(int code, std::string text);

// Files.
void Open(const Declaration& file, int mode = kDenyWrite);
void Close(const Declaration& file);
void Create(const Declaration& file);   // replaces the table if it exists
// Creates the table unless the file holds it already, looked at under the
// file's write lock: a table another station made meanwhile is left as it
// is, and that is no error.
void CreateIfMissing(const Declaration& file);
std::string Name(const Declaration& file);  // physical name in use
// How an open file's commits reach the disk, as its connection has them:
// "synchronous FULL, journal delete" (SQLite's names of its settings); ""
// for a table on a server or a file not open. What the benchmarks print
// beside raw SQLite's.
std::string Durability(const Declaration& file);
int FileStatus(const Declaration& file);    // open mode, 0 when closed
std::int64_t Records(const Declaration& file);
// How many records have the values of key that the buffer holds (what
// GET by that key would find the first of), counted by the key's index;
// 0 when an OPT key's values are all blank. The buffer and the current
// record stay as they are.
std::int64_t Count(const Declaration& file, std::string_view key);
void Empty(const Declaration& file);        // delete every record
void Build(const Declaration& file);        // rebuild every key
void Build(const Declaration& file, std::string_view key);
// Deletes a data file (a "!TABLE" suffix names its file) with the
// companion files the driver keeps beside it. Refused with 5 while any
// declaration of this process or another station has it open, so nobody's
// next write goes to a file that no longer exists; 2 when it is missing.
int RemoveDataFile(std::string_view name);

// Record buffer.
void Clear(const Declaration& file, int how = 0);  // 0 blank, 1 highest, -1 lowest values

// Reads. A failed read leaves no current record.
void Get(const Declaration& file, std::string_view key);  // record whose key equals the buffer's
void Set(const Declaration& file);                         // file order, from the start
void Set(const Declaration& file, std::string_view key);   // key order, from the start
void SetFrom(const Declaration& file, std::string_view key);  // key order, from the buffer's values
void Next(const Declaration& file);
void Previous(const Declaration& file);

// A saved place in a key (or in file order, key -1); Reset returns to it,
// so that Next reads that record again (or the one after it when gone).
struct Position {
  int key = -1;
  std::vector<std::variant<std::int64_t, std::string>> values;
  std::int64_t record = 0;
  bool valid() const { return record != 0; }
};
Position GetPosition(const Declaration& file, std::string_view key);  // of the current record
Position GetPosition(const Declaration& file);                        // file order
void Reset(const Declaration& file, const Position& position);
void Reget(const Declaration& file, const Position& position);  // read that record again
// Records read into the declaration's buffers (by key, by a walk, again by
// position) since the program started, on every thread; a read that finds
// nothing is not counted. For measuring what an action reads.
std::int64_t RecordsRead(const Declaration& file);

// Writes.
void Add(const Declaration& file);
void Put(const Declaration& file);
void Delete(const Declaration& file);
void Watch(const Declaration& file);  // the next read is watched: Put/Delete then fail with 89
                                     // when another station changed the record meanwhile

// Keeps the calling thread's record buffer of a file (fields and BLOBs),
// its current record and that record's change watch for the scope, and puts
// them back at its end: a form that hands its thread to another procedure
// (a selector that reads and writes the same file) then writes the record
// it shows, to the record it read, refused when another station changed it
// meanwhile. The walk position is not kept. The file must stay open.
class KeepRecord {
 public:
  explicit KeepRecord(const Declaration& file);
  ~KeepRecord();
  KeepRecord(const KeepRecord&) = delete;
  KeepRecord& operator=(const KeepRecord&) = delete;
  // Leaves the file as it is now at the end of the scope (a write that
  // went through keeps the watch of what it wrote).
  void Release();

 private:
  struct Saved;
  const Declaration& file_;
  std::unique_ptr<Saved> saved_;
};

// BLOBs of the record buffer, written by Add and Put.
std::string BlobGet(const Declaration& file, std::string_view blob);
void BlobSet(const Declaration& file, std::string_view blob, std::string value);
std::size_t BlobSize(const Declaration& file, std::string_view blob);
void BlobEmpty(const Declaration& file, std::string_view blob);

// Transactions: one per thread, atomic over every listed file. Logout
// waits up to timeout_seconds for the files (error 5 after that).
void Logout(double timeout_seconds, std::initializer_list<const Declaration*> files);
void Logout(double timeout_seconds, const std::vector<const Declaration*>& files);
// A transaction whose writes are new rows of its own only, that no other
// station's transaction reads or changes before it is whole (a collector's
// run, under a run number its own): in a folder a Logout; on a server it
// takes no table lock, so such transactions of many stations go on side by
// side under the server's row locks, each whole or absent.
void LogoutNewRows(double timeout_seconds, std::initializer_list<const Declaration*> files);
void Commit();
void Rollback();
bool InTransaction();

// Reads that see the files as they were at one moment, and cost one look
// at each file instead of one a read: for the scope, this thread's reads
// of the listed files outside a transaction run in one read transaction
// per file, begun at the first read there, whose read lock stops other
// stations' commits to it meanwhile (keep it short: a run's lookups, not
// a window's life). A write of the thread to such a file, or a transaction
// over it, ends it there; the next read begins another. Opens that are
// closed, and tables on a server, are passed over.
class ReadTogether {
 public:
  explicit ReadTogether(std::initializer_list<const Declaration*> files);
  ~ReadTogether();
  ReadTogether(const ReadTogether&) = delete;
  ReadTogether& operator=(const ReadTogether&) = delete;

 private:
  std::vector<std::string> databases_;
};

// Fields of the record buffer by name ("HRD:NAME"); index counts DIM
// elements from 1. Integers are wrapped to the field's width, strings fitted
// to Windows-1251 and clipped to the field's characters, decimals rounded to
// their places. An unknown name is a no-op (getters give 0 or "").
using Value = std::variant<std::int64_t, double, std::string>;
struct FieldRef {
  const Declaration* file = nullptr;
  int field = -1;  // index into file->fields
  bool valid() const { return file != nullptr && field >= 0; }
};
FieldRef FindField(const Declaration& file, std::string_view name);
// Any declaration the driver has seen (Register, or any operation on it).
FieldRef FindField(std::string_view name);
void Register(const Declaration& file);
const Declaration* FindDeclaration(std::string_view label);

Value GetValue(FieldRef field, int index = 1);
void SetValue(FieldRef field, const Value& value, int index = 1);
// Writes value into the field (its first element) of every record that
// has the values of key the buffer holds (kBelowZero: of those whose number
// in the field is below 0, entries that follow another's value), each
// record's revision moved on as by its PUT, in one statement; how many
// records it wrote. For a change of one field over many records (a
// reference moved to another entry): the buffer and the current record
// stay as they were, and a walk over a key with that field may meet a
// written record again at its new place.
enum class Which { kAll, kBelowZero };
std::int64_t PutAll(const Declaration& file, std::string_view key, std::string_view field, const Value& value,
                    Which which = Which::kAll);
std::int64_t GetInt(const Declaration& file, std::string_view name, int index = 1);
double GetReal(const Declaration& file, std::string_view name, int index = 1);
std::string GetString(const Declaration& file, std::string_view name, int index = 1);
void SetInt(const Declaration& file, std::string_view name, std::int64_t value, int index = 1);
void SetReal(const Declaration& file, std::string_view name, double value, int index = 1);
void SetString(const Declaration& file, std::string_view name, std::string_view value,
               int index = 1);

// The owner password that came before *owner (the variable declarations
// point to). A table whose verifier still admits it, and not the current
// one, is opened and given the current password: a file that could not be
// reached when the password changed catches up when it is next opened.
// "" forgets it.
void SetPreviousOwnerPassword(const std::string* owner, std::string_view previous);
// The same for every password that came before, the most recent first (at
// most kOwnerHistory kept): a file that was away during several changes
// still opens and catches up. An empty list forgets them.
inline constexpr std::size_t kOwnerHistory = 8;
void SetPreviousOwnerPasswords(const std::string* owner, const std::vector<std::string>& previous);
// Tells the layer that the files of the declarations with this owner
// variable were enciphered under it (a table of the data set keeps that):
// while it holds a password, such a file found plain again was put in the
// place of the enciphered one, or written by a station without the
// password, and its open is refused (5, naming it) instead of read as a
// file made before the password was set.
void SetOwnerFilesEnciphered(const std::string* owner, bool enciphered);
// The passwords before next once it replaces current: current, then the
// previous ones, without blanks, next itself or repeats, at most
// kOwnerHistory - 1 (with next, kOwnerHistory in all).
std::vector<std::string> EarlierPasswords(const std::string& next, const std::string& current,
                                          const std::vector<std::string>& previous);

// Waits. Every wait of the layer (a busy file, a Logout waiting for its
// files) calls release() before it sleeps and reacquire() after, so the
// runtime can hand the program lock to another thread meanwhile.
void SetWaitHook(std::function<void()> release, std::function<void()> reacquire);
// Clock of the waits, in milliseconds; tests replace it to run time-outs
// without real time passing. Passing empty functions restores the real one.
void SetClock(std::function<std::int64_t()> now_ms, std::function<void(int)> sleep_ms);
// How long an operation outside a transaction waits for a busy file.
void SetBusyTimeout(int milliseconds);

// Tables on a database server (docs/files.md, "Server mode"). A process
// that works on data from one thread only (the collector) may keep one
// session per server for everything, its statements, transactions and
// open modes, instead of one for each kind of work (set before the first
// open). SetServerWait: a connection the server refuses for want of a slot
// (too many clients), while it starts up or shuts down, or while it cannot
// be reached, is tried again for up to milliseconds, with a random pause
// between the tries (0, the default, gives up at once); and every other
// wait on a server (a statement meeting a lock, a transaction's tables)
// lasts at least as long. A refused login is never tried again.
void UseOneServerSession(bool one);
void SetServerWait(int milliseconds);
// A process whose writes on a server only add rows of its own (the
// collector's runs) may take no open modes there: its opens hold no keys,
// other stations' opens do not see them, and one of its own that denies
// others is refused while a station holds the table. Its roles then need no
// right to the server's advisory locks (set before the first open).
void SetNoServerOpenModes(bool none);

// The data files a data folder holds, sorted: in a folder its regular
// files named "*.tps", on a server ("postgresql:<settings>") the tables
// on record in its schema. False (reported) when the folder or the server
// cannot be read.
bool DataFilesIn(const std::string& folder, std::vector<std::string>* names);

}  // namespace kest::files
