// A data file made anew with the records a test needs, each a map of field
// names to values (numbers written as text), as a station would have stored
// them.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/files/files.h"
#include "platform/runtime/thread.h"

namespace kest::testing {

using FileRecord = std::map<std::string, std::string>;

inline void FillFile(const files::Declaration& d, const std::vector<FileRecord>& rows) {
  runtime::BatonLock lock;
  files::Create(d);
  ASSERT_EQ(files::ErrorCode(), 0) << files::ErrorText();
  files::Open(d, files::kShared);
  for (const FileRecord& r : rows) {
    files::Clear(d);
    for (const auto& [name, value] : r) {
      const files::FieldRef f = files::FindField(d, name);
      ASSERT_TRUE(f.valid()) << name;
      const files::FieldType type = d.fields[static_cast<size_t>(f.field)].type;
      if (type == files::FieldType::String)
        files::SetString(d, name, value);
      else if (type == files::FieldType::Decimal)
        files::SetValue(f, std::stod(value));
      else
        files::SetInt(d, name, std::stoll(value));
    }
    files::Add(d);
    ASSERT_EQ(files::ErrorCode(), 0) << files::ErrorText();
  }
  files::Close(d);
}

}  // namespace kest::testing
