// The storage back ends of the indexed-file driver. The embedded one (one
// SQLite database per physical file, the rest of this folder) serves every
// path that names a file; a path of the form "postgresql:<conninfo>/<file>"
// names a table of a server database and is served by the server back end
// (pg_*.cpp). The public operations of files.h ask StoreFor at their entry
// and hand the work over; nothing above platform/files sees the difference.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/driver.h"
#include "platform/files/owner_restamp.h"

namespace kest::files::detail {

class Store {
 public:
  virtual ~Store() = default;

  // Files. Open fills the instance as the embedded Open does.
  virtual void Open(const Declaration& d, Instance& in, const std::string& name, int mode) = 0;
  virtual void Close(Instance& in) = 0;
  virtual void Create(const Declaration& d, const std::string& name, bool replace) = 0;
  virtual int Remove(const std::string& name) = 0;
  virtual std::int64_t Records(Instance& in) = 0;
  // The records whose values of key are values (Count).
  virtual std::int64_t CountEqual(Instance& in, int key, const std::vector<Cell>& values) = 0;
  // The column of slot set to value (its text, else its number) in the
  // records whose values of key are values (below_zero: whose number there
  // is below 0); how many (PutAll).
  virtual std::int64_t PutAll(Instance& in, int key, const std::vector<Cell>& values, int slot, const Cell& value,
                              bool below_zero) = 0;
  virtual void Empty(Instance& in) = 0;
  virtual void Build(Instance& in, int only_key) = 0;

  // Reads: one record by key values or by record number into the buffer
  // (35 when none), and the next in.batch_size rows of the instance's walk
  // into its batch with their stamp (true when there is one; false with
  // ErrorCode 0 at the end).
  virtual void ReadKey(Instance& in, int key, const std::vector<Cell>& values) = 0;
  virtual void ReadRecord(Instance& in, std::int64_t record) = 0;
  virtual bool FillBatch(Instance& in, bool forward) = 0;
  // The open's table as it is now (FileStamp): what the walk's rows read
  // ahead, and the records a cache keeps, are judged by.
  virtual FileStamp Stamp(Instance& in) = 0;

  // Writes of the buffer: a new record, the current record rewritten or
  // deleted (89 under WATCH when another changed it meanwhile).
  virtual void Add(Instance& in) = 0;
  virtual void Put(Instance& in) = 0;
  virtual void Delete(Instance& in) = 0;

  // The thread's transaction over the listed files, all of this back end;
  // without lock_tables it takes no table locks (LogoutNewRows).
  virtual void Logout(double timeout_seconds, const std::vector<Instance*>& files, bool lock_tables) = 0;
  virtual bool InTransaction() = 0;
  virtual void Commit() = 0;
  virtual void Rollback() = 0;
};

// The back end of a data-file name; nullptr for the embedded one.
Store* StoreFor(std::string_view name);
// The server back end (it keeps the thread's transaction).
Store& ServerStore();
// Whether a name is a server table ("postgresql:...").
bool IsServerName(std::string_view name);

// ChangeOwnerPassword over server tables (all of one server; the record,
// when given, on it too), in one server transaction.
RestampResult ServerChangeOwnerPassword(const std::vector<const Declaration*>& files, std::string_view oldPassword,
                                        std::string_view newPassword, double timeoutSeconds,
                                        const Declaration* record);

// The tables on record in a server folder's schema (none when it has
// none); false, reported, when the server cannot be read.
bool ServerDataFiles(const std::string& folder, std::vector<std::string>* names);

// A LOGOUT over files of two back ends (or two servers): 90 naming both.
void FailMixedStores(const std::string& first, const std::string& other);

// After a read delivered a row: it becomes the current record.
void AcceptRow(Instance& in, Fetched& f);

}  // namespace kest::files::detail
