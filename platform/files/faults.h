// The one door through which the file layer touches the disk.
//
// Database I/O goes through a SQLite VFS of our own that hands every call
// to the system's default VFS; the open-mode locks of the layer ask here
// first too. A test installs a Faults object to make a chosen call fail
// (a failed write, a lock held by another process, a short read), or to
// stop the process at a chosen moment; it never special-cases the code
// under test.
#pragma once

#include <cstdint>
#include <string_view>

namespace kest::files {

enum class FaultOp {
  Read,       // offset, amount
  Write,      // offset, amount
  Sync,
  Truncate,   // offset = new size
  Lock,       // amount = SQLite lock level wanted (1 shared .. 4 exclusive)
  Delete,     // a journal being removed
  ShareLock,  // the layer's open-mode lock on a data file
};

class Faults {
 public:
  virtual ~Faults() = default;
  // Called before the operation. Return 0 to let it happen, or a SQLite
  // result code (SQLITE_IOERR_WRITE, SQLITE_BUSY, ...) to make it fail
  // with that code; for ShareLock any non-zero value means "held by
  // another process".
  virtual int Before(FaultOp op, std::string_view path, std::int64_t offset,
                     std::int64_t amount) = 0;
};

// nullptr removes the faults. The object must outlive its installation.
void SetFaults(Faults* faults);

// Name of the VFS the layer opens its databases with (registered on first use).
const char* VfsName();

}  // namespace kest::files
