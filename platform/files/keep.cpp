// KeepRecord: a file's record buffer, current record and change watch kept
// across a call that may read and write the same file on this thread.
#include <memory>
#include <string>
#include <vector>

#include "platform/files/driver.h"
#include "platform/files/files.h"

namespace kest::files {

using detail::Cell;
using detail::Inst;
using detail::Instance;

struct KeepRecord::Saved {
  std::vector<Cell> buf;
  std::vector<std::string> blobs;
  std::int64_t cur = 0;
  std::int64_t cur_rev = 0;
  bool watched = false;
  bool watch_armed = false;
};

KeepRecord::KeepRecord(const Declaration& file) : file_(file), saved_(std::make_unique<Saved>()) {
  const Instance& in = Inst(file);
  saved_->buf = in.buf;
  saved_->blobs = in.blobs;
  saved_->cur = in.cur;
  saved_->cur_rev = in.cur_rev;
  saved_->watched = in.watched;
  saved_->watch_armed = in.watch_armed;
}

void KeepRecord::Release() { saved_.reset(); }

KeepRecord::~KeepRecord() {
  if (!saved_) return;
  Instance& in = Inst(file_);
  in.buf = std::move(saved_->buf);
  in.blobs = std::move(saved_->blobs);
  in.cur = saved_->cur;
  in.cur_rev = saved_->cur_rev;
  // what the kept buffer changed of the record is not known here: a PUT
  // writes it whole
  detail::BufferUnknown(in);
  in.watched = saved_->watched;
  in.watch_armed = saved_->watch_armed;
}

}  // namespace kest::files
