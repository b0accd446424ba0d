// Shared by the tests that run the collector: a fresh program and data
// directory per test, fake clocks for the day and for the file layer's
// waits, and the records read back.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "collector/collect_workstation.h"
#include "collector/handover/handover_files.h"
#include "collector/registry.h"
#include "platform/datetime/datetime.h"
#include "platform/files/faults.h"
#include "platform/files/files.h"
#include "platform/runtime/headless.h"
#include "platform/settings/machine_store.h"
#include "platform/text/system.h"
#include "platform/text/text.h"

namespace kest::collector::testing {
namespace fs = std::filesystem;

inline std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

inline void WriteAll(const fs::path& path, std::string_view content) {
  std::ofstream(path, std::ios::binary) << content;
}

// A fresh folder of the test's own in the system's temporary folder.
inline fs::path MakeTestDirectory(std::string_view prefix) {
  std::random_device random;
  for (;;) {
    const fs::path dir = fs::temp_directory_path() / (std::string(prefix) + "-" + std::to_string(random()));
    if (fs::create_directory(dir)) return dir;
  }
}

// A store file describing a workstation, as an administrator would keep one.
inline fs::path WriteStore(const fs::path& path, void (*build)(settings::StoreSource&)) {
  settings::MemoryStoreSource memory;
  build(memory);
  WriteAll(path, memory.ToText());
  return path;
}

struct Outcome {
  std::vector<runtime::MessageArgs> messages;
  std::vector<runtime::HaltRecord> halts;
};

// Runs a procedure on a logical thread of the headless driver, answering
// every message box with OK.
inline Outcome RunHeadless(const std::function<void()>& procedure) {
  runtime::HeadlessDriver driver;
  for (int i = 0; i < 8; ++i) driver.QueueMessageAnswer(runtime::button::Ok);
  driver.Start(procedure);
  EXPECT_TRUE(driver.WaitAllEnded());
  return {driver.messages(), driver.halts()};
}

struct RunRecord {
  std::int64_t id, returncode;
  std::string computer, os;
};

// The records of the three files, read back through the driver.
struct Contents {
  std::vector<RunRecord> runs;
  std::map<std::int64_t, int> software, devices;  // rows per run
};

inline Contents ReadContents() {
  Contents c;
  files::Open(W, files::kReadShared);
  if (files::ErrorCode() == 0) {
    files::Set(W, "W:BY_ID");
    for (files::Next(W); files::ErrorCode() == 0; files::Next(W)) {
      c.runs.push_back({files::GetInt(W, "W:ID"), files::GetInt(W, "W:RETURNCODE"),
                        std::string(text::TrimRight(files::GetString(W, "W:COMPUTERNAME"))),
                        std::string(text::TrimRight(files::GetString(W, "W:OS")))});
    }
    files::Close(W);
  }
  for (auto [file, rows, field] : {std::tuple{&WS, &c.software, "WS:ID"},
                                   std::tuple{&WH, &c.devices, "WH:ID"}}) {
    files::Open(*file, files::kReadShared);
    if (files::ErrorCode() != 0) continue;
    files::Set(*file);
    for (files::Next(*file); files::ErrorCode() == 0; files::Next(*file)) {
      ++(*rows)[files::GetInt(*file, field)];
    }
    files::Close(*file);
  }
  return c;
}

class CollectorRun : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = MakeTestDirectory("kest-collector");
    fs::create_directories(dir_ / "bin");
    fs::create_directories(dir_ / "data");
    program_ = text::Utf8Of(dir_ / "bin" / "dranvel");
    clock_ = std::make_unique<datetime::FakeClock>(
        datetime::DateTime{datetime::DayFromDate(2024, 3, 15), datetime::TimeFromParts(9, 30)});
    scoped_ = std::make_unique<datetime::ScopedClock>(*clock_);
    files::SetClock([this] { return files_ms_.load(); }, [this](int ms) { files_ms_ += ms; });
    ThisRun.step = 0;
  }
  void TearDown() override {
    files::SetFaults(nullptr);
    files::SetClock({}, {});
    scoped_.reset();
    fs::remove_all(dir_);
  }

  void WriteSettings(std::string_view text) { WriteAll(dir_ / "bin" / "dranvel.ini", text); }
  void UseFiles(const std::string& w, const std::string& ws, const std::string& wh) {
    WriteSettings("[CFG]\nHALT=0\n[FILES]\nW=" + w + "\nWSoft=" + ws + "\nWHard=" + wh + "\n");
    DataFileName_W = w;
    DataFileName_WS = ws;
    DataFileName_WH = wh;
  }
  void UseDataDir() { UseFiles(DataFile("w.tps"), DataFile("ws.tps"), DataFile("wh.tps")); }
  // A file's name in the data folder, as UseDataDir gives the names.
  std::string DataFile(std::string_view name) const { return text::Utf8Of(dir_ / "data") + "/" + std::string(name); }
  // One run of the collector against a store file.
  Outcome Collect(void (*build)(settings::StoreSource&), const char* name = "ws") {
    const fs::path store = WriteStore(dir_ / (std::string(name) + ".store"), build);
    settings::FileStoreSource source(text::Utf8Of(store), true);
    StoreRegistry reg(source);
    const std::string program = program_;
    Outcome o = RunHeadless([&] { CollectWorkstation(program, reg); });
    // What the run left behind is read with the names the settings gave.
    DataFileName_W = w_name();
    DataFileName_WS = ws_name();
    DataFileName_WH = wh_name();
    return o;
  }
  std::string w_name() const { return names_[0]; }
  std::string ws_name() const { return names_[1]; }
  std::string wh_name() const { return names_[2]; }
  std::vector<std::string> DataEntries() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_ / "data")) names.push_back(text::Utf8Of(e.path().filename()));
    std::sort(names.begin(), names.end());
    return names;
  }
  void RememberNames() { names_ = {DataFileName_W, DataFileName_WS, DataFileName_WH}; }

  fs::path dir_;
  std::string program_;
  std::unique_ptr<datetime::FakeClock> clock_;
  std::unique_ptr<datetime::ScopedClock> scoped_;
  std::atomic<std::int64_t> files_ms_{0};
  std::vector<std::string> names_{3};
};


// The system the tests were built for: "linux" or "windows"
// (this_system_posix.cpp, this_system_win.cpp).
extern const char* const kThisSystem;

// Damages a file's keys behind the driver's back: one index goes missing.
bool DropOneIndex(const std::string& path);

}  // namespace kest::collector::testing
