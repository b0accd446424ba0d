// The standard reports over a small inventory: each printed through its
// launcher, in both languages, with the names and counts it must show; the
// licence counts against a count of the data; the records exported from
// the preview and read back by a CSV parser; and their installation into
// the report folder (fresh, updated, changed by the user, missing, damaged).
#include <csv.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/lang_text.h"
#include "core/tests/access_fixture.h"
#include "designer/engine/report_tree.h"
#include "platform/datetime/format.h"
#include "platform/runtime/dialogs.h"
#include "reports/csv_export.h"
#include "reports/report_kinds.h"
#include "reports/standard_install.h"
#include "reports/standard_reports.h"
#include "reports/tests/kinds_fixture.h"
#include "reports/tests/standard_inventory.h"

namespace kest::reports {
namespace {

namespace rt = kest::runtime;
namespace fs = std::filesystem;

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The rows of a CSV text as libcsv reads them (strict RFC 4180).
struct Parsed {
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> row;
  bool ok = false;
};
Parsed ParseCsv(const std::string& bytes) {
  Parsed p;
  csv_parser parser;
  if (csv_init(&parser, CSV_STRICT | CSV_STRICT_FINI | CSV_APPEND_NULL) != 0) return p;
  auto field = [](void* s, std::size_t n, void* data) {
    static_cast<Parsed*>(data)->row.emplace_back(static_cast<const char*>(s), n);
  };
  auto end = [](int, void* data) {
    auto* d = static_cast<Parsed*>(data);
    d->rows.push_back(std::move(d->row));
    d->row.clear();
  };
  const std::size_t n = csv_parse(&parser, bytes.data(), bytes.size(), field, end, &p);
  p.ok = n == bytes.size() && csv_fini(&parser, field, end, &p) == 0;
  csv_free(&parser);
  return p;
}

const StandardReport& Named(std::string_view file) {
  for (const StandardReport& r : StandardReports())
    if (r.file == file) return r;
  ADD_FAILURE() << file;
  return StandardReports().front();
}

class StandardReportsTest : public testing::KindsStation {
 protected:
  void SetUp() override {
    KindsStation::SetUp();
    RegisterProceduresOnce();
    rt::BatonLock lock;
    testing::MakeStandardInventory();
  }

  std::string Install(const StandardReport& r) {
    rt::BatonLock lock;
    EXPECT_TRUE(WriteStandardReport(r, folder_));
    return std::string(r.file);
  }

  // Launches the report in the report folder and answers the preview
  // question.
  void Launch(const StandardReport& r, long answer) {
    LaunchValues v{Install(r), ".\\REPORTS", false};
    driver().Start([v, &r] { RunReportLauncher(r.kind, v); });
    EXPECT_TRUE(driver().Settle());
    EXPECT_TRUE(driver().AnswerMessage(answer));
  }
  // The report's preview; 0 when none opened.
  rt::WindowId Preview(const StandardReport& r) {
    Launch(r, rt::button::Yes);
    return driver().Find("P1$PREVIEW:WINDOW");
  }

  // Prints the report straight to the recording printer; its texts.
  std::vector<std::string> Print(const StandardReport& r) {
    const std::size_t before = sink_->jobs.size();
    Launch(r, rt::button::No);
    const rt::WindowId dialog = driver().Find("P18$PRINTDIALOGWINDOW");
    EXPECT_NE(dialog, 0u) << r.file;
    if (dialog == 0) return {};
    EXPECT_TRUE(driver().Press(dialog, "?PDWOKBUTTON"));
    EXPECT_TRUE(driver().WaitAllEnded());
    EXPECT_EQ(sink_->jobs.size(), before + 1) << r.file;
    return PrintedTexts(before);
  }

  static bool Holds(const std::vector<std::string>& texts, const std::string& part) {
    return std::any_of(texts.begin(), texts.end(),
                       [&part](const std::string& t) { return t.find(part) != std::string::npos; });
  }
};

struct Expected {
  std::string_view file;
  std::vector<std::string> present;  // in language 1 ({} for a caption looked up)
  std::vector<std::string> absent;
};

TEST_F(StandardReportsTest, EachReportPrintsItsNamesAndCountsInBothLanguages) {
  const std::vector<Expected> cases = {
      {"std-structure.rpt", {"Бухгалтерия", "   Касса", "101", "230-55-12", "Иванова А. П.", "Склад", "Всего: 3"},
       {"##"}},
      {"std-equipment.rpt",
       {"Бухгалтерия", "PC-BUH", "PC-SKLAD", "   Диск 500 ГБ", "SN-M1", "Acme", "Всего в подразделении: 3",
        "Всего в подразделении: 2", "Всего: 5"},
       {"Принтер старый"}},
      {"std-computers.rpt",
       {"Компьютер: PC-BUH", "Компьютер: PC-SKLAD   (Склад)", "   Монитор 24", "SN-D1", "с пометкой",
        "Комплектующих: 2", "Комплектующих: 0", "Компьютеров всего: 2"},
       {"Монитор 19", "Принтер старый", ":  ("}},
      {"std-software.rpt",
       {"PC-BUH   (Бухгалтерия)", "PC-SKLAD   (Склад)", "Браузер", "Офис \"Про\"; 2024, рус", "Программ на компьютере: 2",
        "Программ на компьютере: 3", "Установок всего: 5"},
       {}},
      {"std-licences.rpt", {"Архиватор", "Браузер", "Офис \"Про\"; 2024, рус", "Программ в каталоге: 3",
                            "Установок всего: 5"}, {}},
      {"std-written-off.rpt", {"Принтер старый", "SN-P9", "Склад", "Всего: 1"}, {"PC-BUH", "Монитор 19"}},
      {"std-stocktaking.rpt",
       {"Инвентаризационная опись", "Бухгалтерия", "Кабинет: 101", "Итого по описи, предметов: 3",
        "Итого по описи, предметов: 2", "Председатель комиссии", "/ Иванова А. П. /", "Склад"},
       {"Принтер старый"}},
      {"std-movements.rpt",
       {"Монитор 19", "Бухгалтерия", "Склад", "Перемещение", "Изменение в форме", "Удаление", "Сканер", "10:00", "admin",
        "Записей за день: 2", "Записей за день: 1", "Записей всего: 3"},
       {}},
      {"std-software-journal.rpt",
       {"PC-SKLAD", "Склад", "Архиватор", "Браузер", "Установка", "Деинсталляция", "12:00", "Записей всего: 2"},
       {}},
      {"std-assets.rpt",
       {"Бухгалтерия", "ИН-0001", "ИН-0002", "PC-BUH", "   Монитор 24", "Сидоров В. В.", "Орлова Е.", "ИН-0003",
        "Всего в подразделении: 2", "Всего в подразделении: 1", "Всего: 3"},
       {"ИН-0004", "Принтер старый", "Монитор 19"}},
      {"std-warranties.rpt",
       {"ИН-0001", "ИН-0002", "ИН-0003", "PC-BUH", "Монитор 24", "PC-SKLAD", "Сидоров В. В.", "Орлова Е.", "Монитор 19",
        "окончилась", "Всего: 4"},
       {"ИН-0004", "Принтер старый"}},
  };
  for (long language : {1L, 2L}) {
    core::LanguageNumber = language;
    for (const Expected& c : cases) {
      SCOPED_TRACE(std::string(c.file) + " in language " + std::to_string(language));
      const StandardReport& r = Named(c.file);
      const std::vector<std::string> texts = Print(r);
      ASSERT_FALSE(texts.empty());
      EXPECT_TRUE(Holds(texts, std::string(text::TrimRight(core::LangText(r.titleNumber)))));
      for (std::string want : c.present) {
        if (language == 2) {
          // the captions in the second language, the data as it is
          for (long n : {9040L, 9041L, 9042L, 9045L, 9046L, 9047L, 9049L, 9053L, 9054L, 9035L, 9021L, 9055L, 9056L,
                         8712L, 8713L, 8715L, 8716L, 8717L, 9062L}) {
            core::LanguageNumber = 1;
            const std::string ru(text::TrimRight(core::LangText(n)));
            core::LanguageNumber = 2;
            const std::size_t at = want.find(ru);
            if (at != std::string::npos) want.replace(at, ru.size(), text::TrimRight(core::LangText(n)));
          }
          if (want == "Инвентаризационная опись") want = "Stock-taking list";
        }
        EXPECT_TRUE(Holds(texts, want)) << want;
      }
      for (const std::string& not_there : c.absent) EXPECT_FALSE(Holds(texts, not_there)) << not_there;
    }
  }
  core::LanguageNumber = 1;
}

// The licence counts as the report prints them equal the computers that
// hold each catalogue entry, counted from the data; and the records the
// preview exports read back the same.
TEST_F(StandardReportsTest, LicenceCountsEqualTheDataAndTheExportReadsBack) {
  std::map<long, std::set<long>> computers;  // catalogue entry -> computers
  std::map<long, std::string> names;
  {
    rt::BatonLock lock;
    files::Set(core::SFT);
    for (files::Next(core::SFT); files::ErrorCode() == 0; files::Next(core::SFT)) {
      if (files::GetInt(core::SFT, "SFT:DATE_OUT") != 0) continue;
      computers[static_cast<long>(files::GetInt(core::SFT, "SFT:SSOFT:ID"))].insert(
          static_cast<long>(files::GetInt(core::SFT, "SFT:HARD:ID")));
    }
    files::Set(core::SSFT);
    for (files::Next(core::SSFT); files::ErrorCode() == 0; files::Next(core::SSFT))
      names[static_cast<long>(files::GetInt(core::SSFT, "SSFT:ID"))] =
          text::TrimRight(files::GetString(core::SSFT, "SSFT:NAME"));
  }
  const StandardReport& r = Named("std-licences.rpt");
  const rt::WindowId preview = Preview(r);
  ASSERT_NE(preview, 0u);
  EXPECT_EQ(driver().ReadLong(preview, "?EXPORTCSVBUTTON", rt::Prop::Disable), 0);
  // a name without an extension gets ".csv"
  driver().QueueFileChoice(dir_ + "licences");
  ASSERT_TRUE(driver().Press(preview, "?EXPORTCSVBUTTON"));
  // the menu item does the same, into a second file
  driver().QueueFileChoice(dir_ + "licences-menu.csv");
  ASSERT_TRUE(driver().ChooseMenu(preview, "?EXPORTCSV"));
  ASSERT_TRUE(driver().Press(preview, "?EXITBUTTON"));
  ASSERT_TRUE(driver().WaitAllEnded());

  const std::string bytes = Slurp(dir_ + "licences.csv");
  ASSERT_GE(bytes.size(), 3u);
  EXPECT_EQ(bytes.substr(0, 3), "\xEF\xBB\xBF");
  EXPECT_EQ(Slurp(dir_ + "licences-menu.csv"), bytes);
  const Parsed p = ParseCsv(bytes.substr(3));
  ASSERT_TRUE(p.ok);
  ASSERT_EQ(p.rows.size(), computers.size() + 1);
  EXPECT_EQ(p.rows[0], (std::vector<std::string>{"SSft:Name", "Computers"}));
  for (std::size_t i = 1; i < p.rows.size(); ++i) {
    ASSERT_EQ(p.rows[i].size(), 2u);
    long entry = 0;
    for (const auto& [id, name] : names)
      if (name == p.rows[i][0]) entry = id;
    ASSERT_NE(entry, 0) << p.rows[i][0];
    EXPECT_EQ(p.rows[i][1], std::to_string(computers[entry].size())) << p.rows[i][0];
  }
  // in name order: Архиватор, Браузер, Офис
  EXPECT_EQ(p.rows[1][0], "Архиватор");
  EXPECT_EQ(p.rows[1][1], "1");
  EXPECT_EQ(p.rows[3][0], "Офис \"Про\"; 2024, рус");
  EXPECT_EQ(p.rows[3][1], "2");
}

// The asset register's numbers and values per department and in all equal
// those counted from the data: items in use with an asset record, their
// prices summed.
TEST_F(StandardReportsTest, AssetTotalsEqualTheData) {
  std::map<std::string, std::pair<long, std::int64_t>> departments;  // TR:ID -> items, cents
  {
    rt::BatonLock lock;
    files::Set(core::AST);
    for (files::Next(core::AST); files::ErrorCode() == 0; files::Next(core::AST)) {
      const std::int64_t hid = files::GetInt(core::AST, "AST:HID");
      const std::string price(text::Trim(files::GetString(core::AST, "AST:PRICE")));
      const std::size_t point = price.find('.');
      const std::int64_t cents = std::stoll(price.substr(0, point)) * 100 +
                                 (point == std::string::npos ? 0 : std::stoll((price.substr(point + 1) + "00").substr(0, 2)));
      files::Clear(core::HRD);
      files::SetInt(core::HRD, "HRD:HID", hid);
      files::Get(core::HRD, "HRD:BY_HID");
      ASSERT_EQ(files::ErrorCode(), 0) << hid;
      if (files::GetInt(core::HRD, "HRD:ARC") != 0) continue;
      // an item with a warranty alone is no asset of the register
      if (text::Trim(files::GetString(core::AST, "AST:INVNO")).empty() && cents == 0 &&
          files::GetInt(core::AST, "AST:PURCHASED") == 0)
        continue;
      auto& d = departments[std::string(text::TrimRight(files::GetString(core::HRD, "HRD:TREE:ID")))];
      ++d.first;
      d.second += cents;
    }
  }
  ASSERT_EQ(departments.size(), 2u);
  // money as the language writes it: a blank between the thousands and a
  // comma before the kopecks in Russian, a comma and a period in English
  for (const long language : {1L, 2L}) {
    SCOPED_TRACE(language);
    core::LanguageNumber = language;
    auto money = [language](std::int64_t cents) {
      const std::string t =
          std::to_string(cents / 100) + "." + std::to_string(cents % 100 / 10) + std::to_string(cents % 10);
      return std::string(text::Trim(datetime::FormatField(datetime::Value(*datetime::ParseDecimal(t)),
                                                          language == 1 ? "@n-15_,2" : "@n-15.2")
                                        .value_or("?")));
    };
    std::vector<std::string> texts = Print(Named("std-assets.rpt"));
    for (std::string& t : texts) t = text::Trim(t);  // the sums stand right in their boxes
    long items = 0;
    std::int64_t all = 0;
    for (const auto& [tree, d] : departments) {
      EXPECT_TRUE(Holds(texts, std::string(text::TrimRight(core::LangText(9040))) + " " + std::to_string(d.first)))
          << tree;
      EXPECT_NE(std::find(texts.begin(), texts.end(), money(d.second)), texts.end()) << tree << " " << money(d.second);
      items += d.first;
      all += d.second;
    }
    EXPECT_TRUE(Holds(texts, std::string(text::TrimRight(core::LangText(9041))) + " " + std::to_string(items)));
    EXPECT_EQ(money(all), language == 1 ? "114 822,49" : "114,822.49");
    EXPECT_NE(std::find(texts.begin(), texts.end(), money(all)), texts.end());
  }
  core::LanguageNumber = 1;
}

// The computers report with the names an import brings (a vendor's whole
// name, a processor's description, a part with no name of its own): every
// text is printed whole, in lines when it is wider than its column, none
// beyond the table's rule; the part's name cell shows its type, as the
// structure window does; a row of several lines pushes the next one down;
// the totals end where the rule ends.
TEST_F(StandardReportsTest, TheComputersReportPrintsEveryTextWholeInsideItsTable) {
  {
    rt::BatonLock lock;
    testing::PutRecord(core::VND, {{"VND:ID", 11}}, {{"VND:NAME", "Advanced Micro Devices, Inc."}});
    testing::PutRecord(core::TYP, {}, {{"TYP:ID", "14"}, {"TYP:NAME", "AMD EPYC 7B13, 15 cores"}});
    testing::PutRecord(core::HRD, {{"HRD:HID", 9}, {"HRD:TREELEVEL", 2}, {"HRD:VEND:ID", 11}},
                       {{"HRD:ID", "00100012"}, {"HRD:TREE:ID", "0010"}, {"HRD:TYPE:ID", "14"},
                        {"HRD:REM", "AMD EPYC 7B13 64-Core Processor"}});
  }
  Print(Named("std-computers.rpt"));
  ASSERT_EQ(sink_->jobs.size(), 1u);
  const auto& items = sink_->jobs[0].pages.at(0)->items;
  // the table's rule: the captions' underlines, side by side
  long ruleLeft = 1L << 30, ruleRight = 0;
  for (const print::Item& i : items)
    if (i.kind == print::ItemKind::Line && i.box.h == 0) {
      ruleLeft = std::min(ruleLeft, i.box.x);
      ruleRight = std::max(ruleRight, i.box.x + i.box.w);
    }
  ASSERT_GT(ruleRight, ruleLeft);
  // A4 portrait, half an inch at the left, a third at the right, as one
  // layout unit is 20 report units
  EXPECT_EQ(ruleLeft, 24 * 20);
  EXPECT_EQ(ruleRight, (420 - 16) * 20);
  std::map<long, std::vector<const print::Item*>> byColumn;  // the lines of each column, top down
  for (const print::Item& i : items) {
    if (i.kind != print::ItemKind::Text || text::TrimRight(i.text).empty()) continue;
    EXPECT_LE(i.box.x + i.box.w, ruleRight) << "'" << i.text << "' runs past the rule";
    byColumn[i.box.x].push_back(&i);
  }
  // the text of a column that begins so, its lines joined
  auto whole = [&](const std::string& starts) {
    for (auto& [x, lines] : byColumn) {
      std::sort(lines.begin(), lines.end(), [](const print::Item* a, const print::Item* b) { return a->box.y < b->box.y; });
      for (std::size_t k = 0; k < lines.size(); ++k) {
        if (lines[k]->text.rfind(starts, 0) != 0) continue;
        std::string joined = lines[k]->text;
        for (std::size_t n = k + 1; n < lines.size() && lines[n]->box.y - lines[n - 1]->box.y < 300; ++n)
          joined += lines[n]->text;
        return std::string(text::TrimRight(joined));
      }
    }
    return std::string("(no text that starts so)");
  };
  EXPECT_EQ(whole("Advanced"), "Advanced Micro Devices, Inc.");
  EXPECT_EQ(whole("AMD EPYC 7B13 "), "AMD EPYC 7B13 64-Core Processor");
  EXPECT_EQ(whole("   AMD"), "   AMD EPYC 7B13, 15 cores") << "the part without a name shows its type";
  // the lines of the processor's row lie above the total below them
  long lowest = 0, total = 0, totalRight = 0;
  for (const print::Item& i : items) {
    if (i.kind != print::ItemKind::Text) continue;
    if (i.text.find("Devices") != std::string::npos || i.text.find("Processor") != std::string::npos)
      lowest = std::max(lowest, i.box.y + i.box.h);
    if (i.text.rfind("Комплектующих: 3", 0) == 0) {
      total = i.box.y;
      totalRight = i.box.x + i.box.w;
    }
  }
  ASSERT_GT(total, 0);
  EXPECT_LE(lowest, total);
  EXPECT_LE(totalRight, ruleRight);
  EXPECT_GE(totalRight, ruleRight - 3 * 20) << "the total ends where the rule ends";
}

// The detail records of the equipment report: one row per printed item,
// the fields of the detail band with their pictures, read back the same.
TEST_F(StandardReportsTest, TheDetailRecordsOfARunAreItsExport) {
  const StandardReport& r = Named("std-written-off.rpt");
  const rt::WindowId preview = Preview(r);
  ASSERT_NE(preview, 0u);
  driver().QueueFileChoice(dir_ + "off.csv");
  ASSERT_TRUE(driver().Press(preview, "?EXPORTCSVBUTTON"));
  ASSERT_TRUE(driver().Press(preview, "?EXITBUTTON"));
  ASSERT_TRUE(driver().WaitAllEnded());
  const Parsed p = ParseCsv(Slurp(dir_ + "off.csv").substr(3));
  ASSERT_TRUE(p.ok);
  ASSERT_EQ(p.rows.size(), 2u);
  // a column without a stored name is headed by its formula: the item's
  // name, or its computer name where it has none, or else its type
  EXPECT_EQ(p.rows[0],
            (std::vector<std::string>{
                "HRD:Arc", "TR:Name", "TYP:Name",
                "CHOOSE(CLIP(HRD:Name) = '',CHOOSE(CLIP(HRD:ComputerName) = '',TYP:Name,HRD:ComputerName),HRD:Name)",
                "HRD:SNO"}));
  const std::string day = datetime::FormatField(datetime::Value(std::int64_t{80000}), "@d17").value_or("?");
  EXPECT_EQ(p.rows[1], (std::vector<std::string>{day, "Склад", "Принтер", "Принтер старый", "SN-P9"}));
}

// A long run's preview opens on its first page while the run goes on, and
// writes a page file when it first shows the page, not all of them before
// it opens; every page it goes to is drawn.
TEST_F(StandardReportsTest, APreviewWritesItsPageFilesAsItShowsThem) {
  {
    rt::BatonLock lock;
    for (int i = 0; i < 600; ++i) {
      const std::string id = "2" + std::to_string(100 + i), name = "Отдел " + std::to_string(i);
      Put(core::TR, {{"TR:TREELEVEL", 1}}, {{"TR:ID", id.c_str()}, {"TR:NAME", name.c_str()}});
    }
  }
  const std::string tmp = dir_ + "tmp";
  fs::create_directories(tmp);
  struct TmpDir {
    explicit TmpDir(const std::string& to) {
      if (const char* v = std::getenv("TMPDIR")) kept = v;
      ::setenv("TMPDIR", to.c_str(), 1);
    }
    ~TmpDir() {
      if (kept) {
        ::setenv("TMPDIR", kept->c_str(), 1);
      } else {
        ::unsetenv("TMPDIR");
      }
    }
    std::optional<std::string> kept;
  } tmpdir(tmp);
  const StandardReport& r = Named("std-structure.rpt");
  const rt::WindowId preview = Preview(r);
  ASSERT_NE(preview, 0u);
  std::vector<fs::path> folders;
  for (const auto& e : fs::directory_iterator(tmp)) folders.push_back(e.path());
  ASSERT_EQ(folders.size(), 1u);
  auto files = [&] {
    std::size_t n = 0;
    for (const auto& e : fs::directory_iterator(folders[0])) n += e.is_regular_file() ? 1 : 0;
    return n;
  };
  const std::string status = driver().Read(preview, "", rt::Prop::Status, 2);
  const long pages = std::atol(status.c_str() + status.rfind(' ') + 1);
  ASSERT_GE(pages, 12);
  EXPECT_LT(files(), static_cast<std::size_t>(pages)) << "written before they were shown";
  // the first page was shown before the run had ended; its file was written
  // again with the total of pages once it had
  print::Page first;
  ASSERT_TRUE(print::ReadPageFile((folders[0] / "page1.pg").string(), first));
  const std::string footer = std::string(text::TrimRight(core::LangText(9043))) + " 1 " +
                             std::string(text::TrimRight(core::LangText(9044))) + " " + std::to_string(pages);
  bool total = false;
  for (const print::Item& i : first.items) {
    EXPECT_EQ(i.text.find("\xE2\x80\xA6"), std::string::npos) << i.text;
    total = total || i.text.rfind(footer, 0) == 0;
  }
  EXPECT_TRUE(total) << footer;
  ASSERT_TRUE(driver().Type(preview, "?ZOOMCOMBO", "100%"));  // one page at a time
  ASSERT_TRUE(driver().Press(preview, "?LASTPAGE"));
  EXPECT_TRUE(fs::exists(folders[0] / ("page" + std::to_string(pages) + ".pg")));
  print::Page last;
  EXPECT_TRUE(print::ReadPageFile((folders[0] / ("page" + std::to_string(pages) + ".pg")).string(), last));
  EXPECT_GT(last.items.size(), 0u);
  ASSERT_TRUE(driver().Press(preview, "?EXITBUTTON"));
  ASSERT_TRUE(driver().WaitAllEnded());
  EXPECT_FALSE(fs::exists(folders[0])) << "the page files went with the preview";
}

// Texts a spreadsheet must get back as they were.
TEST(CsvExport, RoundTripsQuotesSemicolonsLineBreaksAndCyrillic) {
  designer::RecordRows records;
  records.names = {"HRD:Name", "HRD:Rem", "Число"};
  records.rows = {
      {"Монитор \"Самсунг\"", "a;b;c", "1"},
      {"две\nстроки", "with, comma", ""},
      {"CR\r\nLF", "\"\"", "ёЁ"},
      {"", "", ""},
      {" пробелы ", "tab\there", "'"},
  };
  const std::string bytes = CsvText(records);
  ASSERT_EQ(bytes.substr(0, 3), "\xEF\xBB\xBF");
  // every row ends in CRLF, outside the quotes
  EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n");
  const Parsed p = ParseCsv(bytes.substr(3));
  ASSERT_TRUE(p.ok);
  ASSERT_EQ(p.rows.size(), records.rows.size() + 1);
  EXPECT_EQ(p.rows[0], records.names);
  for (std::size_t i = 0; i < records.rows.size(); ++i) EXPECT_EQ(p.rows[i + 1], records.rows[i]) << i;
}

TEST(CsvExport, AFileIsWrittenWholeOrNotAtAll) {
  char tmpl[] = "/tmp/kest-csv-test-XXXXXX";
  ASSERT_NE(::mkdtemp(tmpl), nullptr);
  const std::string dir = std::string(tmpl) + "/";
  designer::RecordRows records;
  records.names = {"A"};
  records.rows = {{"1"}};
  EXPECT_TRUE(WriteCsvFile(dir + "a.csv", records));
  EXPECT_EQ(Slurp(dir + "a.csv"), "\xEF\xBB\xBF\"A\"\r\n\"1\"\r\n");
  // into a folder that is not there: false, and nothing left behind
  EXPECT_FALSE(WriteCsvFile(dir + "none/a.csv", records));
  std::size_t files = 0;
  for (const auto& e : fs::directory_iterator(dir)) files += e.is_regular_file() ? 1 : 0;
  EXPECT_EQ(files, 1u);
  fs::remove_all(dir);
}

// ---- installation into the report folder -----------------------------------------------------------------------

class StandardInstallTest : public testing::KindsStation {
 protected:
  void SetUp() override {
    KindsStation::SetUp();
    shipped_ = dir_ + "STDREPORTS";
    reports_ = dir_ + "REPORTS";
    rt::BatonLock lock;
    fs::create_directories(shipped_);
    ASSERT_TRUE(WriteStandardReports(shipped_ + "/"));
  }
  std::vector<StandardStatus> Install() {
    rt::BatonLock lock;
    return InstallStandardReports(shipped_, reports_);
  }
  const StandardStatus* Of(const std::vector<StandardStatus>& all, std::string_view file) {
    for (const StandardStatus& s : all)
      if (s.entry.file == file) return &s;
    return nullptr;
  }
  // A newer version of one shipped report: its manifest line raised and
  // its layout changed (another title stands for a changed layout).
  void Ship(std::string_view file, long version) {
    std::string manifest = Slurp(shipped_ + "/standard.lst");
    const std::string from = std::string(file) + "|" + std::string(KindName(Named(file).kind)) + "|";
    const std::size_t at = manifest.find(from);
    ASSERT_NE(at, std::string::npos);
    const std::size_t end = manifest.find('|', at + from.size());
    manifest.replace(at + from.size(), end - at - from.size(), std::to_string(version));
    std::ofstream(shipped_ + "/standard.lst", std::ios::binary | std::ios::trunc) << manifest;
    rt::BatonLock lock;
    designer::ReportJob job;
    designer::ReportJobInit(job);
    job.FILENAME = shipped_ + "/" + std::string(file);
    ASSERT_TRUE(designer::ReportFileOpen(job, 0x22));
    files::Set(designer::PRO);
    files::Next(designer::PRO);
    files::SetString(designer::PRO, "PRO::REPORTNAME", "version " + std::to_string(version));
    files::Put(designer::PRO);
    ASSERT_EQ(files::ErrorCode(), 0) << files::ErrorText();
    designer::ReportFileClose(job);
    designer::ReportJobKill(job);
  }
  std::string TitleOf(const std::string& path) {
    rt::BatonLock lock;
    std::string title;
    EXPECT_TRUE(ReadableReport(path, nullptr, &title)) << path;
    return title;
  }
  std::string shipped_, reports_;
};

TEST_F(StandardInstallTest, AFreshFolderGetsEveryReportAndReadingThemChangesNothing) {
  const std::vector<StandardStatus> all = Install();
  ASSERT_EQ(all.size(), StandardReports().size());
  for (const StandardStatus& s : all) {
    EXPECT_EQ(s.state, StandardState::Installed) << s.entry.file;
    EXPECT_EQ(s.name, s.entry.file);
    EXPECT_EQ(ContentHash(reports_ + "/" + s.name), ContentHash(shipped_ + "/" + s.name)) << s.name;
  }
  // a second opening, after the files were read, copies nothing again
  const std::string state = Slurp(reports_ + "/" + kInstallStateName);
  for (const StandardStatus& s : all) (void)TitleOf(reports_ + "/" + s.name);
  const std::vector<StandardStatus> again = Install();
  EXPECT_EQ(Slurp(reports_ + "/" + kInstallStateName), state);
  for (const StandardStatus& s : again) EXPECT_EQ(s.name, s.entry.file);
}

TEST_F(StandardInstallTest, AnUpdateReplacesAnUntouchedCopyAndGoesBesideAChangedOne) {
  Install();
  // the user changes the equipment report in the designer
  {
    rt::BatonLock lock;
    designer::ReportJob job;
    designer::ReportJobInit(job);
    job.FILENAME = reports_ + "/std-equipment.rpt";
    ASSERT_TRUE(designer::ReportFileOpen(job, 0x22));
    files::Set(designer::PRO);
    files::Next(designer::PRO);
    files::SetString(designer::PRO, "PRO::REPORTNAME", "Моё оборудование");
    files::Put(designer::PRO);
    ASSERT_EQ(files::ErrorCode(), 0);
    designer::ReportFileClose(job);
    designer::ReportJobKill(job);
  }
  // the program brings version 2 of it and of the structure report
  Ship("std-equipment.rpt", 2);
  Ship("std-structure.rpt", 2);
  const std::vector<StandardStatus> all = Install();
  EXPECT_EQ(TitleOf(reports_ + "/std-equipment.rpt"), "Моё оборудование");
  EXPECT_EQ(Of(all, "std-equipment.rpt")->name, "std-equipment-2.rpt");
  EXPECT_EQ(TitleOf(reports_ + "/std-equipment-2.rpt"), "version 2");
  EXPECT_EQ(Of(all, "std-structure.rpt")->name, "std-structure.rpt");
  EXPECT_EQ(TitleOf(reports_ + "/std-structure.rpt"), "version 2");
  // no further copy at the next opening, and a third version replaces the
  // untouched second beside the user's file
  Install();
  EXPECT_FALSE(fs::exists(reports_ + "/std-equipment-3.rpt"));
  Ship("std-equipment.rpt", 3);
  const std::vector<StandardStatus> third = Install();
  EXPECT_EQ(Of(third, "std-equipment.rpt")->name, "std-equipment-2.rpt");
  EXPECT_EQ(TitleOf(reports_ + "/std-equipment-2.rpt"), "version 3");
  EXPECT_EQ(TitleOf(reports_ + "/std-equipment.rpt"), "Моё оборудование");
}

TEST_F(StandardInstallTest, AUsersFileOfTheSameNameIsNeverOverwritten) {
  fs::create_directories(reports_);
  std::ofstream(reports_ + "/std-licences.rpt", std::ios::binary) << "my own notes";
  const std::vector<StandardStatus> all = Install();
  EXPECT_EQ(Slurp(reports_ + "/std-licences.rpt"), "my own notes");
  EXPECT_EQ(Of(all, "std-licences.rpt")->name, "std-licences-2.rpt");
  EXPECT_EQ(Of(all, "std-licences.rpt")->state, StandardState::Installed);
}

TEST_F(StandardInstallTest, AnInstallCutShortIsFinishedWithoutADuplicate) {
  Install();
  // a kill before the record of the install was written, with a temporary
  // file left behind
  fs::remove(reports_ + "/" + kInstallStateName);
  std::ofstream(reports_ + "/.kest-install-abc123", std::ios::binary) << "part";
  const std::vector<StandardStatus> all = Install();
  for (const StandardStatus& s : all) EXPECT_EQ(s.name, s.entry.file);
  for (const auto& e : fs::directory_iterator(reports_)) {
    const std::string name = e.path().filename().string();
    EXPECT_EQ(name.find("-2.rpt"), std::string::npos) << name;
  }
}

TEST(StandardManifest, OnlyBareFileNamesOfTheFolderAreTaken) {
  const std::vector<ManifestEntry> entries = ParseManifest(
      "# comment\n"
      "std-a.rpt|ZRM:Report:Tree|1|9001|A\n"
      "../out.rpt|ZRM:Report:Tree|1|9001|B\n"
      "/etc/passwd|ZRM:Report:Tree|1|9001|C\n"
      "dir\\x.rpt|ZRM:Report:Tree|1|9001|D\n"
      ".hidden.rpt|ZRM:Report:Tree|1|9001|E\n"
      "std-b.rpt|ZRM:Report:Hard||9002|no release\n"
      "std-c.rpt|ZRM:Report:Soft|2|9003\n"
      "std-d.rpt|ZRM:Report:Soft|3|9004|D\n");
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].file, "std-a.rpt");
  EXPECT_EQ(entries[1].file, "std-d.rpt");
  EXPECT_EQ(entries[1].version, "3");
  EXPECT_EQ(entries[1].titleNumber, 9004);
}

// A changed layout is a new release even when nobody raised its version;
// the same layout is always the same release.
TEST(StandardManifest, TheReleaseFollowsTheLayout) {
  std::set<std::string> releases;
  const std::vector<ManifestEntry> manifest = ParseManifest(ManifestText());
  ASSERT_EQ(manifest.size(), StandardReports().size());
  for (std::size_t i = 0; i < manifest.size(); ++i) {
    const StandardReport& r = StandardReports()[i];
    EXPECT_EQ(manifest[i].file, r.file);
    EXPECT_EQ(manifest[i].version, ReleaseOf(r));
    EXPECT_EQ(ReleaseOf(r), ReleaseOf(r));
    EXPECT_EQ(manifest[i].version.rfind(std::to_string(r.version) + "-", 0), 0u) << manifest[i].version;
    releases.insert(ReleaseOf(r));
  }
  EXPECT_EQ(releases.size(), StandardReports().size());
  StandardReport changed = StandardReports()[1];
  changed.layout = StandardReports()[2].layout;
  EXPECT_NE(ReleaseOf(changed), ReleaseOf(StandardReports()[1]));
}

TEST_F(StandardInstallTest, ARecordNamingAFileOutsideTheFolderIsIgnored) {
  fs::create_directories(reports_);
  std::ofstream(dir_ + "outside.rpt", std::ios::binary) << "not to be touched";
  std::ofstream(reports_ + "/" + kInstallStateName, std::ios::binary)
      << "std-structure.rpt|1|../outside.rpt|0000000000000000\n";
  const std::vector<StandardStatus> all = Install();
  EXPECT_EQ(Of(all, "std-structure.rpt")->name, "std-structure.rpt");
  EXPECT_EQ(Slurp(dir_ + "outside.rpt"), "not to be touched");
}

// The manager's tree: a missing or damaged standard report has its line,
// saying so; the others are listed with their titles in the language of
// the interface.
TEST_F(StandardInstallTest, MissingAndDamagedReportsAreShownAsSuchAndTheOthersListed) {
  Install();
  // the shipped structure report is lost and the copy removed; the copy of
  // the software report damaged
  fs::remove(shipped_ + "/std-structure.rpt");
  fs::remove(reports_ + "/std-structure.rpt");
  std::ofstream(reports_ + "/std-software.rpt", std::ios::binary | std::ios::trunc) << "garbage, not a report";
  const std::vector<StandardStatus> all = Install();
  EXPECT_EQ(Of(all, "std-structure.rpt")->state, StandardState::Missing);
  EXPECT_EQ(Of(all, "std-software.rpt")->state, StandardState::Damaged);
  EXPECT_EQ(Of(all, "std-licences.rpt")->state, StandardState::Installed);

  for (long language : {1L, 2L}) {
    core::LanguageNumber = language;
    designer::ReportTree tree;
    std::vector<designer::ReportTreeLine> lines;
    designer::ReportTreeInit(tree);
    tree.REPORTTREEQUEUE = &lines;
    tree.FINDPATH = ".\\REPORTS";
    *tree.REPORTTYPES = {{std::string(kTreeKind), "Tree", 1}, {std::string(kHardKind), "Hard", 1},
                         {std::string(kSoftKind), "Soft", 1}};
    {
      rt::BatonLock lock;
      designer::ReportTreeFill(tree);
      AmendStandardLines(tree, all);
    }
    auto line = [&lines](std::string_view file) -> const designer::ReportTreeLine* {
      for (const auto& l : lines)
        if (l.ICON == 3 && text::TrimRight(l.FILENAME) == file) return &l;
      return nullptr;
    };
    const auto* missing = line("std-structure.rpt");
    ASSERT_NE(missing, nullptr);
    EXPECT_EQ(missing->DISPLAY, text::Clip(std::string(text::TrimRight(core::LangText(9001))) +
                                               core::LangText(9110), 64));
    EXPECT_EQ(missing->REPORTTYPE, kTreeKind);
    const auto* damaged = line("std-software.rpt");
    ASSERT_NE(damaged, nullptr);
    EXPECT_NE(damaged->DISPLAY.find(text::TrimRight(core::LangText(9111))), std::string::npos);
    EXPECT_EQ(damaged->SHORTNAME, "std-software.rpt") << "it may be deleted";
    const auto* good = line("std-licences.rpt");
    ASSERT_NE(good, nullptr);
    EXPECT_EQ(good->DISPLAY, text::TrimRight(core::LangText(9005)));
    // under the folder of its kind
    std::size_t folder = 0, at = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (lines[i].ICON == 2 && lines[i].REPORTTYPE == kTreeKind) folder = i;
      if (&lines[i] == missing) at = i;
    }
    EXPECT_GT(at, folder);
    designer::ReportTreeKill(tree);
  }
  core::LanguageNumber = 1;
}

}  // namespace
}  // namespace kest::reports

namespace kest::reports {
namespace {

constexpr char kSweepVariable[] = "KEST_STANDARD_SWEEP_DIR";

// The child of the kill sweep: installs the shipped set again and again,
// every copy removed before each round, so it is always copying or
// recording when it is killed.
TEST(StandardInstallChild, InstallsOverAndOver) {
  const char* dir = std::getenv(kSweepVariable);
  if (dir == nullptr) GTEST_SKIP() << "the child of the installation's kill sweep";
  const std::string shipped = std::string(dir) + "STDREPORTS", folder = std::string(dir) + "REPORTS";
  for (long round = 0;; ++round) {
    {
      rt::BatonLock lock;
      InstallStandardReports(shipped, folder);
    }
    if (round == 0) std::ofstream(std::string(dir) + "ready") << "1";
    for (const StandardReport& r : StandardReports()) fs::remove(folder + "/" + std::string(r.file));
    if (round % 3 == 0) fs::remove(folder + "/" + kInstallStateName);
  }
}

TEST(StandardInstallKillSweep, AKillAtAnyMomentLeavesWholeReportsAndNoDuplicate) {
  char tmpl[] = "/tmp/kest-std-sweep-XXXXXX";
  ASSERT_NE(::mkdtemp(tmpl), nullptr);
  const std::string dir = std::string(tmpl) + "/";
  const std::string shipped = dir + "STDREPORTS", folder = dir + "REPORTS";
  {
    rt::BatonLock lock;
    fs::create_directories(shipped);
    ASSERT_TRUE(WriteStandardReports(shipped + "/"));
  }
  std::map<std::string, std::uint64_t> hashes;
  for (const StandardReport& r : StandardReports())
    hashes[std::string(r.file)] = ContentHash(shipped + "/" + std::string(r.file));
  for (int delay : {0, 1, 2, 3, 5, 8, 13, 21, 34, 55}) {
    SCOPED_TRACE("killed " + std::to_string(delay) + " ms after the first round");
    fs::remove(dir + "ready");
    {
      // killed when it goes out of scope
      core::testing::ChildProcess child("StandardInstallChild.InstallsOverAndOver",
                                        {std::string(kSweepVariable) + "=" + dir});
      ASSERT_TRUE(child.started());
      for (int i = 0; i < 5000 && !fs::exists(dir + "ready"); ++i) ::usleep(1000);
      ASSERT_TRUE(fs::exists(dir + "ready"));
      ::usleep(static_cast<useconds_t>(delay * 1000 + (delay * 337) % 1000));
    }
    // what the kill left: each report absent or whole
    for (const auto& [file, hash] : hashes) {
      const std::string path = folder + "/" + file;
      if (fs::exists(path)) {
        EXPECT_EQ(ContentHash(path), hash) << file;
      }
    }
    // the next opening completes the set, with no copy beside a report
    std::vector<StandardStatus> all;
    {
      rt::BatonLock lock;
      all = InstallStandardReports(shipped, folder);
    }
    ASSERT_EQ(all.size(), hashes.size());
    for (const StandardStatus& s : all) {
      EXPECT_EQ(s.state, StandardState::Installed) << s.entry.file;
      EXPECT_EQ(s.name, s.entry.file);
      EXPECT_EQ(ContentHash(folder + "/" + s.name), hashes[s.name]);
    }
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace kest::reports
