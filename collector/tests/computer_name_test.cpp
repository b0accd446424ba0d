// The computer name kept in 40 characters: names longer than that stay
// distinct and always give the same kept name; a run of the collector
// keeps the whole name beside it and says that it shortened it.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "collector/collect_workstation.h"
#include "collector/handover/computer_name.h"
#include "collector/registry.h"
#include "collector/tests/run_fixture.h"
#include "collector/tests/workstations.h"
#include "platform/text/text.h"

namespace kest::collector {
namespace {


using testing::kFloor3;
using Name = testing::ComputerNameCase;
const std::vector<Name>& Names() { return testing::ComputerNameCases(); }

TEST(ComputerName, LongNamesStayDistinctInFortyCharacters) {
  std::set<std::string> kept;
  for (const Name& n : Names()) {
    SCOPED_TRACE(n.what);
    const std::string k = ShortComputerName(n.whole);
    EXPECT_LE(text::Length(k), kKeptNameWidth);
    EXPECT_TRUE(kept.insert(text::Upper(k)).second) << k << ": another name gave it too";
    EXPECT_EQ(ShortComputerName(n.whole), k) << "the same name gives the same kept name";
    EXPECT_EQ(LooksShortened(k), n.shortened);
    EXPECT_EQ(ShortenedFrom(k, n.whole), n.shortened);
    EXPECT_EQ(NeedsNameRow(n.whole), text::Length(n.whole) >= kKeptNameWidth);
    if (n.shortened) {
      EXPECT_EQ(text::Length(k), kKeptNameWidth);
      EXPECT_EQ(text::Clip(k, kShortNamePrefix), text::Clip(n.whole, kShortNamePrefix)) << "it begins as the name";
      // the letter case is the name keys' own: no other computer
      EXPECT_TRUE(text::KeyEqual(ShortComputerName(text::Upper(n.whole)), k));
    } else {
      EXPECT_EQ(k, n.whole);
    }
  }
  // the rule itself: a changed hash would give every such computer a new name
  EXPECT_EQ(ShortComputerName(kFloor3 + "01"), "ws-accounting-department-buildi~09a9a8f9");
  EXPECT_EQ(ShortComputerName(kFloor3 + "02"), "ws-accounting-department-buildi~06a9a440");
  EXPECT_EQ(ShortComputerName("бухгалтерия-главного-корпуса-второй-этаж-кабинет-01"),
            "бухгалтерия-главного-корпуса-вт~b4c63bad");
  EXPECT_EQ(ShortComputerName("PC-01   "), "PC-01");
  EXPECT_FALSE(ShortenedFrom(ShortComputerName(kFloor3 + "01"), kFloor3 + "02"));
  EXPECT_EQ(NameOfRow(kNameDeviceKey, std::string(kNameHardwarePrefix) + kFloor3 + "01"), kFloor3 + "01");
  EXPECT_EQ(NameOfRow("dmi-system", std::string(kNameHardwarePrefix) + "x"), std::nullopt);
}

// Each name through a run of the collector: W keeps it as above, a name of
// 40 characters or more has its whole name in the run's first device row,
// and the run says when it shortened one.
class ComputerNameRun : public testing::CollectorRun, public ::testing::WithParamInterface<Name> {};

TEST_P(ComputerNameRun, WKeepsTheNameAndTheRunItsWholeName) {
  UseDataDir();
  RememberNames();
  static std::string whole;
  whole = GetParam().whole;
  Collect([](settings::StoreSource& s) {
    testing::BuildAlpha(s);
    testing::StoreBuilder(s).Text(Hive::kLocalMachine, kComputerNameKey, "ComputerName", whole);
  });
  ASSERT_TRUE(ThisRun.finished) << ThisRun.reason;
  const testing::Contents c = testing::ReadContents();
  ASSERT_EQ(c.runs.size(), 1u);
  EXPECT_EQ(c.runs[0].computer, ShortComputerName(whole));
  const bool row = NeedsNameRow(whole);
  EXPECT_EQ(c.devices.at(1), 4 + (row ? 1 : 0)) << "the alpha workstation's four devices";
  files::Open(WH, files::kReadShared);
  files::Set(WH, "WH:BY_ID");
  files::Next(WH);
  ASSERT_EQ(files::ErrorCode(), 0);
  const std::optional<std::string> carried =
      NameOfRow(files::GetString(WH, "WH:KEY"), files::GetString(WH, "WH:HARDWAREKEY"));
  EXPECT_EQ(carried, row ? std::optional<std::string>(whole) : std::nullopt);
  EXPECT_EQ(std::string(text::TrimRight(files::GetString(WH, "WH:DEVICEDESC"))).empty(), row)
      << "the name row has no description: nothing maps it";
  files::Close(WH);
  if (GetParam().shortened) {
    EXPECT_NE(ThisRun.note.find(whole), std::string::npos) << ThisRun.note;
    EXPECT_NE(ThisRun.note.find(c.runs[0].computer), std::string::npos) << ThisRun.note;
  } else {
    EXPECT_EQ(ThisRun.note, "");
  }
}

INSTANTIATE_TEST_SUITE_P(Names, ComputerNameRun, ::testing::ValuesIn(Names()),
                         [](const ::testing::TestParamInfo<Name>& p) { return std::string(p.param.what); });

}  // namespace
}  // namespace kest::collector
