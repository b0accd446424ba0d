// A fresh data directory (or server schema) per test, with PPL, ORD and CNT
// created in it.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/files/faults.h"
#include "platform/files/tests/server_schema.h"
#include "platform/files/tests/test_files.h"

namespace kest::files::testing {

// The back end a test runs on: the shared folder, or a schema of its own
// on the server that KEST_TEST_PG names (scripts/pg-cluster starts one).
enum class Store { kFolder, kServer };
inline std::string StoreName(const ::testing::TestParamInfo<Store>& info) {
  return info.param == Store::kFolder ? "Folder" : "Server";
}

class FilesTestBase : public ::testing::Test {
 protected:
  void SetUpOn(Store store) {
    if (store == Store::kServer) {
      dir_ = schema_.Make();
      if (dir_.empty()) {
        Skipped();
        GTEST_SKIP();
      }
    } else {
      char tmpl[] = "/tmp/kest-files-XXXXXX";
      dir_ = mkdtemp(tmpl);
      folder_ = true;
    }
    SetPaths(dir_);
    Owner = "secret";
    SetBusyTimeout(200);
    for (const Declaration* d : {&PPL, &ORD, &CNT}) {
      Create(*d);
      ASSERT_EQ(ErrorCode(), 0) << d->label << ": " << FileErrorText();
    }
  }
  void TearDown() override {
    Rollback();
    for (const Declaration* d : {&PPL, &APPL, &ORD, &CNT}) Close(*d);
    SetFaults(nullptr);
    SetClock({}, {});
    SetWaitHook({}, {});
    if (folder_) std::filesystem::remove_all(dir_);
    schema_.Drop();
  }
  // Says once that the server tests are skipped; fails the test in CI,
  // where they must run.
  static void Skipped();

  static void AddPerson(const Declaration& d, int id, const std::string& name,
                        const std::string& city = "", int age = 0) {
    std::string l = d.label;
    Clear(d);
    SetInt(d, l + ":ID", id);
    SetString(d, l + ":NAME", name);
    SetString(d, l + ":CITY", city);
    SetInt(d, l + ":AGE", age);
    Add(d);
  }
  static bool GetPerson(const Declaration& d, int id) {
    Clear(d);
    SetInt(d, std::string(d.label) + ":ID", id);
    Get(d, std::string(d.label) + ":BY_ID");
    return ErrorCode() == 0;
  }
  // The peer program run on dir with args, to its end: true when a kill
  // stopped it, false when it ended with 0, nothing for any other end.
  static std::optional<bool> PeerKilled(const std::string& dir, const std::vector<std::string>& args) {
    std::vector<std::string> all = {KEST_FILES_PEER, dir};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
      execv(argv[0], argv.data());
      _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) return true;
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return false;
    ADD_FAILURE() << "the peer ended with " << status;
    return std::nullopt;
  }
  static std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

  std::string dir_;  // the folder, or the server's "postgresql:<settings>"
  bool folder_ = false;
  ServerSchema schema_;
};

// A fixture of FilesTestBase's kind (one whose SetUpOn makes what it
// needs) on the shared folder only, or on both back ends.
template <class Fixture>
class OnTheFolder : public Fixture {
 protected:
  void SetUp() override { this->SetUpOn(Store::kFolder); }
};
template <class Fixture>
class OnBothStores : public Fixture, public ::testing::WithParamInterface<Store> {
 protected:
  void SetUp() override { this->SetUpOn(this->GetParam()); }
  bool server() const { return this->GetParam() == Store::kServer; }
};

using FilesTest = OnTheFolder<FilesTestBase>;
// Tests that hold on both back ends.
using StoreTest = OnBothStores<FilesTestBase>;

// Runs the peer program on dir with the arguments to its end: its wait
// status.
inline int RunPeer(const std::string& dir, std::vector<std::string> args) {
  const pid_t pid = fork();
  if (pid == 0) {
    std::string exe = KEST_FILES_PEER, folder = dir;
    std::vector<char*> argv = {exe.data(), folder.data()};
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(exe.c_str(), argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}
inline bool Killed(int status) { return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL; }
inline bool EndedWell(int status) { return WIFEXITED(status) && WEXITSTATUS(status) == 0; }

// A suite of StoreTest's kind, run on both back ends.
#define KEST_ON_BOTH_STORES(Suite)                                                                       \
  INSTANTIATE_TEST_SUITE_P(Stores, Suite,                                                                \
                           ::testing::Values(::kest::files::testing::Store::kFolder,                     \
                                             ::kest::files::testing::Store::kServer),                    \
                           ::kest::files::testing::StoreName)

}  // namespace kest::files::testing
