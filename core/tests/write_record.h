// One record written the way another station would write it: on the
// calling thread with the program lock taken, its own open and close.
#pragma once

#include <gtest/gtest.h>

#include <functional>

#include "platform/files/files.h"
#include "platform/runtime/thread.h"

namespace kest::test_files {

// fill() sets the buffer's fields between Clear and Add; a file that is not
// there yet is made first when `make` says so.
inline void WriteRecord(const files::Declaration& d, const std::function<void()>& fill, bool make = false) {
  runtime::BatonLock lock;
  files::Open(d, files::kShared);
  if (make && files::ErrorCode() == files::kFileNotFound) {
    files::Create(d);
    files::Open(d, files::kShared);
  }
  ASSERT_EQ(files::ErrorCode(), 0) << d.label << ": " << files::ErrorText();
  files::Clear(d);
  fill();
  files::Add(d);
  EXPECT_EQ(files::ErrorCode(), 0) << d.label << ": " << files::ErrorText();
  files::Close(d);
}

}  // namespace kest::test_files
