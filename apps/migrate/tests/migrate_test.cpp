// kest-migrate moves a data set from the folder to a server and back, with
// equal counts and checksums, and refuses a target that holds records.
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "apps/migrate/migrate.h"
#include "core/data_dictionary.h"
#include "core/registry_paths.h"
#include "platform/files/files.h"

namespace kest::migrate {
namespace {

using files::Declaration;

bool Exec(const std::string& conninfo, const std::string& sql) {
  PGconn* c = PQconnectdb(conninfo.c_str());
  bool ok = PQstatus(c) == CONNECTION_OK;
  if (ok) {
    PGresult* r = PQexec(c, sql.c_str());
    ok = PQresultStatus(r) == PGRES_COMMAND_OK;
    PQclear(r);
  }
  PQfinish(c);
  return ok;
}

// Three records in every file of the data set, with values of each type.
void Fill(const std::string& folder) {
  for (const core::DataPathValue& v : core::DataPathValues()) {
    for (const Declaration* d : core::AllDeclarations()) {
      if (d->path != v.variable || core::FirstDeclaration(*d) != d) continue;
      *v.variable = folder + "/" + std::string(v.default_name);
      files::Create(*d);
      ASSERT_EQ(files::ErrorCode(), 0) << *v.variable << files::FileErrorText();
      files::Open(*d, files::kExclusive);
      ASSERT_EQ(files::ErrorCode(), 0) << *v.variable << files::FileErrorText();
      for (int n = 1; n <= 3; ++n) {
        files::Clear(*d);
        for (int f = 0; f < static_cast<int>(d->fields.size()); ++f) {
          const files::FieldRef ref{d, f};
          if (d->fields[static_cast<std::size_t>(f)].type == files::FieldType::String) {
            files::SetValue(ref, std::string("Запись ") + std::to_string(n));
          } else {
            files::SetValue(ref, std::int64_t{n});
          }
        }
        for (const auto& b : d->blobs) files::BlobSet(*d, b.name, std::string("blob\0", 5) + std::to_string(n));
        files::Add(*d);
        ASSERT_EQ(files::ErrorCode(), 0) << *v.variable << files::FileErrorText();
      }
      files::Close(*d);
      break;
    }
  }
}

TEST(Migrate, TheDataSetGoesToTheServerAndBackUnchanged) {
  const char* base = std::getenv("KEST_TEST_PG");
  if (base == nullptr || *base == '\0') {
    const char* ci = std::getenv("CI");
    if (ci != nullptr && std::string(ci) == "true") FAIL() << "no test server (KEST_TEST_PG)";
    GTEST_SKIP() << "no PostgreSQL server (run through scripts/pg-cluster)";
  }
  core::RegisterDeclarations();
  core::DataOwner = "владелец";
  const std::string schema = "m" + std::to_string(getpid());
  ASSERT_TRUE(Exec(base, "CREATE SCHEMA " + schema));
  const std::string server = std::string("postgresql:") + base + " options='-csearch_path=" + schema + "'";
  char t1[] = "/tmp/kest-migrate-XXXXXX";
  char t2[] = "/tmp/kest-migrate-XXXXXX";
  const std::string folder = mkdtemp(t1), back = mkdtemp(t2);
  Fill(folder);

  std::vector<TableReport> there, again;
  std::string error;
  ASSERT_EQ(Migrate(folder, server, {}, &there, &error), 0) << error;
  // Once there, the server is a target that holds records.
  std::vector<TableReport> refused;
  EXPECT_EQ(Migrate(folder, server, {}, &refused, &error), 1);
  EXPECT_NE(error.find("--overwrite"), std::string::npos) << error;
  Options overwrite;
  overwrite.overwrite = true;
  ASSERT_EQ(Migrate(folder, server, overwrite, &there, &error), 0) << error;
  ASSERT_EQ(Migrate(server, back, {}, &again, &error), 0) << error;
  ASSERT_EQ(there.size(), again.size());
  int copied = 0;
  for (std::size_t i = 0; i < there.size(); ++i) {
    SCOPED_TRACE(there[i].file);
    EXPECT_EQ(there[i].present, again[i].present);
    if (!there[i].present) continue;
    ++copied;
    EXPECT_TRUE(there[i].equal);
    EXPECT_EQ(there[i].records, 3);
    EXPECT_EQ(there[i].records, again[i].records);
    EXPECT_EQ(there[i].checksum, again[i].checksum);
    std::int64_t n = 0;
    std::string sum;
    ASSERT_TRUE(Summarize(back, there[i].file, &n, &sum, &error)) << error;
    EXPECT_EQ(sum, there[i].checksum);
  }
  EXPECT_GT(copied, 5);
  std::filesystem::remove_all(folder);
  std::filesystem::remove_all(back);
  Exec(base, "SET client_min_messages = warning; DROP SCHEMA " + schema + " CASCADE");
}

}  // namespace
}  // namespace kest::migrate
