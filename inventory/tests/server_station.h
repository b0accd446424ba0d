// The station's data files moved to a schema of their own on the test
// server (KEST_TEST_PG, which scripts/pg-cluster sets), for the benchmarks
// that measure the same window on both back ends.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "core/data_dictionary.h"
#include "core/registry_paths.h"
#include "platform/files/files.h"
#include "platform/files/tests/server_schema.h"
#include "platform/runtime/thread.h"

namespace kest::inventory::testing {

// Points every data file of the station at the schema's server and makes
// the listed files there; "" when there is no server (the caller skips),
// else the server's data folder.
inline std::string MoveDataToServer(files::testing::ServerSchema& schema,
                                    std::initializer_list<const files::Declaration*> made) {
  const std::string server = schema.Make();
  if (server.empty()) return server;
  kest::runtime::BatonLock lock;
  for (const files::Declaration* d : core::AllDeclarations()) files::Close(*d);
  for (const auto& v : core::DataPathValues()) *v.variable = server + "/" + std::string(v.default_name);
  for (const files::Declaration* d : made) {
    files::Create(*d);
    EXPECT_EQ(files::ErrorCode(), 0) << d->label << ": " << files::ErrorText();
  }
  return server;
}

// Closes every data file, so the schema can go.
inline void CloseDataFiles() {
  kest::runtime::BatonLock lock;
  for (const files::Declaration* d : core::AllDeclarations()) files::Close(*d);
}

}  // namespace kest::inventory::testing
