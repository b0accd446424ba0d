// Shared pieces of the tests of text lookup, data-file access, counters and
// warnings: a temporary data directory, a small language table written
// through the file layer, and a second process of this test program.
#pragma once

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/data_dictionary.h"
#include "core/lang_text.h"
#include "core/registry_paths.h"
#include "core/warnings.h"
#include "platform/files/files.h"

extern char** environ;

namespace kest::core::testing {

struct TextRow {
  long number;
  long language;
  std::string text;
};

// Writes a language table holding exactly rows at path.
inline void WriteLanguageTable(const std::string& path, const std::vector<TextRow>& rows) {
  const std::string before = LanguageFile;
  LanguageFile = path;
  files::Close(STR);
  files::Create(STR);
  ASSERT_EQ(files::ErrorCode(), 0) << files::ErrorText();
  files::Open(STR, files::kExclusive);
  ASSERT_EQ(files::ErrorCode(), 0) << files::ErrorText();
  files::Logout(5, {&STR});  // one write for the whole table
  ASSERT_EQ(files::ErrorCode(), 0) << files::ErrorText();
  for (const TextRow& r : rows) {
    files::Clear(STR);
    files::SetInt(STR, STR_ID, r.number);
    files::SetInt(STR, STR_LANG, r.language);
    files::SetString(STR, STR_DATA, r.text);
    files::Add(STR);
    ASSERT_EQ(files::ErrorCode(), 0) << r.number << ": " << files::ErrorText();
  }
  files::Commit();
  ASSERT_EQ(files::ErrorCode(), 0) << files::ErrorText();
  files::Close(STR);
  LanguageFile = before;
}

// The language-1 texts of the source whose numbers lie in [low, high].
inline std::vector<TextRow> SourceTexts(long low, long high) {
  std::ifstream in(std::string(KEST_SOURCE_DIR) + "/data/texts/lang1.tsv");
  std::vector<TextRow> rows;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    const std::size_t tab = line.find('\t');
    const long n = std::stol(line.substr(0, tab));
    if (n >= low && n <= high) rows.push_back({n, 1, line.substr(tab + 1)});
  }
  return rows;
}

class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kest-access-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// A fresh data directory with a language table of the given rows; the
// data-file path variables point into it. Closes this thread's files at the
// end so the next test starts clean.
class AccessTest : public ::testing::Test {
 protected:
  void UseLanguageTable(const std::vector<TextRow>& rows) {
    WriteLanguageTable(dir_ / "resource.dat", rows);
    LanguageFile = dir_ / "resource.dat";
  }
  void SetUp() override {
    saved_ = {LanguageFile, DataFileName_HARD, DataFileName_ID, DataFileName_VEND, DataOwner};
    DataFileName_HARD = dir_ / "hard.tps";
    DataFileName_ID = dir_ / "id.tps";
    DataFileName_VEND = dir_ / "vend.tps";
    DataOwner = "";
    LanguageNumber = 1;
    DebugTexts = 0;
    UseLanguageTable(SourceTexts(1, 491));
  }
  void TearDown() override {
    for (const files::Declaration* d : AllDeclarations()) files::Close(*d);
    files::Rollback();
    SetWarningTexts(nullptr);
    LanguageNumber = 1;
    DebugTexts = 0;
    LanguageFile = saved_[0];
    DataFileName_HARD = saved_[1];
    DataFileName_ID = saved_[2];
    DataFileName_VEND = saved_[3];
    DataOwner = saved_[4];
  }
  TempDir dir_;

 private:
  std::vector<std::string> saved_;
};

// A second process: this test program running one test case, with extra
// environment values.
class ChildProcess {
 public:
  ChildProcess(const std::string& testCase, const std::vector<std::string>& environment) {
    std::vector<std::string> env = environment;
    for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string program = std::filesystem::read_symlink("/proc/self/exe").string();
    std::string filter = "--gtest_filter=" + testCase;
    std::vector<char*> argv = {program.data(), filter.data(), nullptr};
    if (::posix_spawn(&pid_, program.c_str(), nullptr, nullptr, argv.data(), envp.data()) != 0) {
      pid_ = -1;
    }
  }
  ~ChildProcess() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      Wait();
    }
  }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  bool started() const { return pid_ > 0; }
  // The exit status, -1 when it did not end normally.
  int Wait() {
    if (pid_ <= 0) return -1;
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_ = -1;
};

// Waits (in real time) until a file exists; false after limit.
inline bool WaitForFile(const std::string& path,
                        std::chrono::milliseconds limit = std::chrono::seconds(20)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!std::filesystem::exists(path)) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

inline void Touch(const std::string& path) { std::ofstream(path) << "1"; }

}  // namespace kest::core::testing
