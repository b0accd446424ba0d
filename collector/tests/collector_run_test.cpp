// The collector's run end to end, in this process: settings, the three
// hand-over files, the polls and the final record, against fixture
// workstations described by store files. The runs of the real program are
// in dranvel_process_test.cpp.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdio>
#include <functional>

#include "collector/dump.h"
#include "collector/open_data_file.h"
#include "collector/startup.h"
#include "collector/tests/run_fixture.h"
#include "collector/tests/workstations.h"
#include "platform/files/faults.h"
#include "platform/runtime/picture.h"
#include "platform/runtime/renderer.h"
#include "platform/settings/profile.h"

namespace kest::collector {
namespace {
using namespace testing;

fs::path GoldenPath(const char* file) { return fs::path(KEST_SOURCE_DIR) / "collector/tests/golden" / file; }

// The golden runs, one table for every build (the Windows build runs it
// under wine): each case's workstations collected in turn, an hour and a
// half apart, the dump of the three files compared with its golden file.
// KEST_UPDATE_GOLDEN=1 rewrites the files.
struct GoldenCase {
  const char* golden;
  std::vector<std::pair<const char*, void (*)(settings::StoreSource&)>> workstations;
};
const datetime::DateTime kGoldenStart{datetime::DayFromDate(2024, 3, 15), datetime::TimeFromParts(9, 30)};
const GoldenCase kGoldenCases[] = {
    // a Windows 9x and an NT workstation
    {"two_workstations.txt", {{"alpha", &BuildAlpha}, {"beta", &BuildBeta}}},
    // a Windows 10 workstation: both registry views, a user's programs,
    // the machine's parts and present devices
    {"windows_workstation.txt", {{"gamma", &BuildGamma}}},
};

TEST_F(CollectorRun, EveryGoldenCaseGivesItsRecords) {
  for (const GoldenCase& c : kGoldenCases) {
    SCOPED_TRACE(c.golden);
    for (const std::string& e : DataEntries()) fs::remove(dir_ / "data" / e);
    UseDataDir();
    RememberNames();
    clock_->Set(kGoldenStart);
    for (const auto& [name, build] : c.workstations) {
      Outcome o = Collect(build, name);
      EXPECT_TRUE(o.messages.empty());
      EXPECT_TRUE(o.halts.empty());
      EXPECT_EQ(ThisRun.step, 6);
      EXPECT_TRUE(ThisRun.finished);
      clock_->Advance(90 * 60 * 1000);
    }
    const std::string dump = DumpHandoverFiles();
    if (std::getenv("KEST_UPDATE_GOLDEN") != nullptr) WriteAll(GoldenPath(c.golden), dump);
    EXPECT_EQ(dump, ReadAll(GoldenPath(c.golden)));
  }
}

TEST_F(CollectorRun, NoSettingsFileTouchesNothingAndSaysSo) {
  DataFileName_W = DataFileName_WS = DataFileName_WH = "";
  Outcome o = Collect(testing::BuildAlpha);
  EXPECT_TRUE(o.messages.empty());
  EXPECT_TRUE(DataEntries().empty());
  EXPECT_EQ(ThisRun.step, 1);
  EXPECT_EQ(ExitStatus(), kExitNoRun);
  EXPECT_EQ(ThisRun.reason, "нет файла настроек " + program_ + ".ini");
}

TEST_F(CollectorRun, HaltOtherThanZeroTouchesNothing) {
  const std::string d = (dir_ / "data").string();
  for (const char* halt : {"1", "2", "abc", "", "0.5", "0 0"}) {
    SCOPED_TRACE(halt);
    WriteSettings(std::string("[CFG]\nHALT=") + halt + "\n[FILES]\nW=" + d + "/w.tps\nWSoft=" + d +
                  "/ws.tps\nWHard=" + d + "/wh.tps\n");
    Outcome o = Collect(testing::BuildAlpha);
    EXPECT_TRUE(o.messages.empty());
    EXPECT_TRUE(DataEntries().empty());
    EXPECT_EQ(ExitStatus(), 0);  // switched off on purpose: not a failure
  }
  WriteSettings("[FILES]\nW=" + d + "/w.tps\nWSoft=" + d + "/ws.tps\nWHard=" + d + "/wh.tps\n");
  Collect(testing::BuildAlpha);  // HALT missing: stops like "1"
  EXPECT_TRUE(DataEntries().empty());
}

TEST_F(CollectorRun, BlankFilesEntryShowsOneMessage) {
  const std::string d = (dir_ / "data").string();
  for (const char* blank : {"W", "WSoft", "WHard"}) {
    SCOPED_TRACE(blank);
    std::string ini = "[CFG]\nHALT=0\n[FILES]\n";
    for (const char* key : {"W", "WSoft", "WHard"}) {
      ini += std::string(key) + "=" + (std::string(key) == blank ? "   " : d + "/" + key + ".tps") + "\n";
    }
    WriteSettings(ini);
    Outcome o = Collect(testing::BuildAlpha);
    ASSERT_EQ(o.messages.size(), 1u);
    EXPECT_EQ(o.messages[0].text, "Не установлены параметры секции [FILES]");
    EXPECT_EQ(o.messages[0].caption, kCollectorTitle);
    EXPECT_EQ(o.messages[0].icon, runtime::icon::Hand);
    EXPECT_EQ(o.messages[0].buttons, "1");
    EXPECT_TRUE(o.halts.empty());
    EXPECT_TRUE(DataEntries().empty());
  }
}

TEST_F(CollectorRun, MissingDirectoryWritesNothingAndCreatesNoDirectory) {
  const std::string d = (dir_ / "data" / "missing").string();
  UseFiles(d + "/w.tps", d + "/ws.tps", d + "/wh.tps");
  Outcome o = Collect(testing::BuildAlpha);
  EXPECT_TRUE(o.messages.empty());
  EXPECT_FALSE(fs::exists(d));
  EXPECT_TRUE(DataEntries().empty());
  EXPECT_EQ(ThisRun.step, 2);
  EXPECT_EQ(ExitStatus(), kExitNoRun);
  EXPECT_EQ(ThisRun.reason, "не открыт файл " + d + "/w.tps: " + files::TextOfError(3) + " (3)");
}

TEST_F(CollectorRun, MultiTableNameGivesOneFileWithThreeTables) {
  const std::string h = (dir_ / "data" / "h.tps").string();
  UseFiles(h + "!MAIN", h + "!SOFT", h + "!HARD");
  RememberNames();
  Outcome o = Collect(testing::BuildAlpha);
  EXPECT_TRUE(o.messages.empty());
  // One database; the layer keeps its lock companions beside it.
  std::vector<std::string> databases;
  for (const std::string& e : DataEntries()) {
    if (!e.ends_with("-lock") && !e.ends_with("-users")) databases.push_back(e);
  }
  EXPECT_EQ(databases, std::vector<std::string>{"h.tps"});
  const Contents c = ReadContents();
  ASSERT_EQ(c.runs.size(), 1u);
  EXPECT_EQ(c.runs[0].returncode, 0);
  EXPECT_EQ(c.software.at(1), 4);
  EXPECT_EQ(c.devices.at(1), 4);

  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2(h.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  std::vector<std::string> tables;
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, "SELECT upper(name) FROM sqlite_master WHERE type='table' ORDER BY 1", -1,
                     &st, nullptr);
  while (sqlite3_step(st) == SQLITE_ROW) {
    tables.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
  }
  sqlite3_finalize(st);
  sqlite3_close(db);
  for (const char* t : {"MAIN", "SOFT", "HARD"}) {
    EXPECT_NE(std::find(tables.begin(), tables.end(), t), tables.end()) << t;
  }
}

// Another process holds a write transaction on WS for longer than the
// poll's ten seconds (the file layer's clock is ours).
class HoldWs : public files::Faults {
 public:
  int Before(files::FaultOp op, std::string_view path, std::int64_t, std::int64_t amount) override {
    if (op == files::FaultOp::Lock && amount >= 2 && path.ends_with("ws.tps")) return SQLITE_BUSY;
    return 0;
  }
};

TEST_F(CollectorRun, WsHeldByAnotherProcessLeavesTheRunProvisional) {
  UseDataDir();
  RememberNames();
  Collect(testing::BuildAlpha, "alpha");  // the files exist, run 1 is finished
  HoldWs hold;
  files::SetFaults(&hold);
  files_ms_ = 0;
  Outcome o = Collect(testing::BuildBeta, "beta");
  files::SetFaults(nullptr);
  EXPECT_TRUE(o.messages.empty());
  EXPECT_TRUE(o.halts.empty());
  EXPECT_GE(files_ms_.load(), 10000);
  EXPECT_EQ(ThisRun.step, 4);
  const Contents c = ReadContents();
  ASSERT_EQ(c.runs.size(), 2u);
  EXPECT_EQ(c.runs[1].id, 2);
  EXPECT_EQ(c.runs[1].returncode, -1);
  EXPECT_EQ(c.runs[1].computer, "***unknown***");
  EXPECT_EQ(c.runs[1].os, "");
  EXPECT_EQ(c.software.count(2), 0u);
  EXPECT_EQ(c.devices.count(2), 0u);
  EXPECT_EQ(c.runs[0].returncode, 0);
  EXPECT_EQ(ExitStatus(), kExitNoRun);
  // The cause is named: the transaction that the holder kept from starting.
  const std::string why = "запуск 2 не завершён: программы не записаны в " + ws_name() + ": транзакция не начата: ";
  EXPECT_EQ(ThisRun.reason.rfind(why, 0), 0u) << ThisRun.reason;
  EXPECT_NE(ThisRun.reason.find("(5)"), std::string::npos) << ThisRun.reason;
}

// A W emptied (or lost) while WS and WH keep their rows must not give a new
// run the number of an old one: it would inherit the old rows.
TEST_F(CollectorRun, RunNumbersFollowTheHighestRunOfAnyFile) {
  UseDataDir();
  RememberNames();
  Collect(testing::BuildAlpha, "alpha");
  Collect(testing::BuildAlpha, "alpha");
  struct Case {
    const char* what;
    void (*damage)(const fs::path& data);
    std::int64_t expected;
  };
  const Case cases[] = {
      {"W emptied", [](const fs::path&) {
         files::Open(W, files::kShared);
         files::Empty(W);
         files::Close(W);
       }, 3},
      {"W deleted", [](const fs::path& data) { fs::remove(data / "w.tps"); }, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.damage(dir_ / "data");
    Collect(testing::BuildBeta, "beta");
    EXPECT_TRUE(ThisRun.finished);
    EXPECT_EQ(ThisRun.run_id, c.expected);
    const Contents contents = ReadContents();
    ASSERT_EQ(contents.runs.size(), 1u);
    EXPECT_EQ(contents.runs[0].id, c.expected);
    EXPECT_EQ(contents.software.at(c.expected), 3);  // its own rows, nobody else's
  }
}

// A workstation description that cannot be read is refused: it must not
// pass for a workstation without software and devices.
TEST_F(CollectorRun, DamagedOrMissingStoreIsRefusedNamingTheLine) {
  UseDataDir();
  RememberNames();
  const fs::path store = dir_ / "ws.store";
  settings::MemoryStoreSource alpha;
  testing::BuildAlpha(alpha);
  const std::string whole = alpha.ToText();
  const std::size_t cut = whole.find("\"DisplayName\"");
  ASSERT_NE(cut, std::string::npos);
  const int cut_line = static_cast<int>(std::count(whole.begin(), whole.begin() + cut, '\n')) + 1;
  struct Case {
    const char* what;
    std::string content;  // nullopt-like: "\x01missing" means no file
    std::string said;
  };
  const Case cases[] = {
      {"a cut line", whole.substr(0, cut + 8), store.string() + ":" + std::to_string(cut_line) + ":"},
      {"garbage", "\x7f\x45LF\x02\x01\x01", store.string() + ":1:"},
      {"no file", "\x01missing", store.string() + ": no such file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(store);
    if (c.content != "\x01missing") WriteAll(store, c.content);
    settings::FileStoreSource source(store.string(), true);
    StoreRegistry reg(source);
    const std::string program = program_;
    Outcome o = RunHeadless([&] { CollectWorkstation(program, reg); });
    ASSERT_EQ(o.messages.size(), 1u);
    EXPECT_TRUE(o.messages[0].text.starts_with(std::string(kMachineUnreadable) + c.said))
        << o.messages[0].text;
    EXPECT_EQ(o.messages[0].icon, runtime::icon::Hand);
    EXPECT_FALSE(ThisRun.finished);
    EXPECT_EQ(ExitStatus(), kExitNoRun);
    EXPECT_TRUE(DataEntries().empty());  // refused before any file was touched
  }
}

// Control characters from the workstation (a computer name or a display
// name with an escape sequence) are stored as "?"; the dump shows those a
// file already holds as \xNN, so they never act on a terminal.
TEST_F(CollectorRun, ControlCharactersAreReplacedWhenCollectedAndEscapedInTheDump) {
  UseDataDir();
  RememberNames();
  Collect([](settings::StoreSource& s) {
    testing::BuildAlpha(s);
    testing::StoreBuilder b(s);
    b.Text(Hive::kLocalMachine, kComputerNameKey, "ComputerName", "PC\x1b]0;owned\x07\r\n");
    b.Text(Hive::kLocalMachine, std::string(kUninstallKey) + "\\WinZip", "DisplayName", "Win\tZip\x7f");
  });
  ASSERT_TRUE(ThisRun.finished);
  Contents c = ReadContents();
  ASSERT_EQ(c.runs.size(), 1u);
  EXPECT_EQ(c.runs[0].computer, "PC?]0;owned???");
  const std::string dump = DumpHandoverFiles();
  EXPECT_NE(dump.find("NAME=\"Win?Zip?\""), std::string::npos) << dump;

  // A record holding raw control characters, as another writer may leave.
  files::Open(W, files::kShared);
  files::Clear(W);
  files::SetInt(W, "W:ID", 9);
  files::SetString(W, "W:COMPUTERNAME", "A\x1b[2JB\x01");
  files::Add(W);
  files::Close(W);
  const std::string shown = DumpFile(W);
  EXPECT_NE(shown.find("COMPUTERNAME=\"A\\x1B[2JB\\x01\""), std::string::npos) << shown;
  for (char ch : shown) {
    const auto b = static_cast<unsigned char>(ch);
    EXPECT_TRUE(b >= 0x20 || ch == '\n') << static_cast<int>(b);
  }
}

// Records what the progress window shows while the run goes on.
struct ProgressSpy : runtime::WindowObserver {
  std::string title, version, build, name;
  std::vector<std::string> steps;
  void windowOpened(runtime::Window& w) override { Look(w); }
  void windowChanged(runtime::Window& w, int, runtime::Prop) override { Look(w); }
  void windowClosed(runtime::Window&) override {}
  std::string Value(runtime::Window& w, const char* use) {
    const runtime::ControlState* s = w.control(w.Control(use));
    return s != nullptr ? std::string(text::TrimRight(s->value)) : std::string();
  }
  void Look(runtime::Window& w) {
    if (w.desc().label != "P1$WINDOW") return;
    title = w.title();
    version = Value(w, "?LOC:QVM:PVERSION");
    build = Value(w, "?LOC:QVM:BLDNUM:00");
    name = Value(w, "?LOC:QVM:PNAME");
    const std::string action = Value(w, "?ACTION");
    if (!action.empty() && (steps.empty() || steps.back() != action)) steps.push_back(action);
  }
};

TEST_F(CollectorRun, WindowShowsVersionAndEachStep) {
  UseDataDir();
  PrepareCollector();
  ProgressSpy spy;
  runtime::AddObserver(&spy);
  Collect(testing::BuildAlpha);
  runtime::RemoveObserver(&spy);
  EXPECT_EQ(spy.title, kCollectorTitle);
  EXPECT_EQ(spy.name, kCollectorTitle);
  EXPECT_EQ(spy.version, "1.0.0101");
  EXPECT_EQ(spy.build, "0101");
  EXPECT_EQ(spy.steps, std::vector<std::string>(std::begin(kStepTexts), std::end(kStepTexts)));
  runtime::SetPictureCodec({});
}

TEST(RunId, NeverWraps) {
  std::int32_t id = 0;
  ASSERT_TRUE(NextRunId(0, &id));
  EXPECT_EQ(id, 1);
  ASSERT_TRUE(NextRunId(41, &id));
  EXPECT_EQ(id, 42);
  ASSERT_TRUE(NextRunId(2147483646, &id));
  EXPECT_EQ(id, 2147483647);
  EXPECT_FALSE(NextRunId(2147483647, &id));
  EXPECT_FALSE(NextRunId(-5, &id));
}

// [SERVER] RetrySeconds: how long a full server is waited out; anything
// but a whole number of seconds up to a day keeps the default.
TEST_F(CollectorRun, TheServerRetryTimeOfTheSettings) {
  const struct {
    const char* section;
    int seconds;
  } cases[] = {
      {"", kDefaultRetrySeconds},
      {"[SERVER]\nRetrySeconds=0\n", 0},
      {"[SERVER]\nRetrySeconds= 45 \n", 45},
      {"[SERVER]\nRetrySeconds=86400\n", 86400},
      {"[SERVER]\nRetrySeconds=86401\n", kDefaultRetrySeconds},
      {"[SERVER]\nRetrySeconds=-5\n", kDefaultRetrySeconds},
      {"[SERVER]\nRetrySeconds=1.5\n", kDefaultRetrySeconds},
      {"[SERVER]\nRetrySeconds=abc\n", kDefaultRetrySeconds},
      {"[SERVER]\nRetrySeconds=99999999999\n", kDefaultRetrySeconds},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.section);
    WriteSettings(std::string("[CFG]\nHALT=0\n") + c.section);
    EXPECT_EQ(ServerRetrySeconds((dir_ / "bin" / "dranvel.ini").string()), c.seconds);
  }
}

}  // namespace
}  // namespace kest::collector
