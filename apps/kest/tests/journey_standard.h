// The standard reports in the whole-system journey: the shipped set beside
// the program of the station, what the reports must show counted straight
// from the data files, and the PDFs and the CSV file read back against it.
#pragma once

#include <csv.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/data_dictionary.h"
#include "core/journals.h"
#include "core/lang_text.h"
#include "platform/datetime/datetime.h"
#include "platform/files/files.h"
#include "platform/runtime/thread.h"
#include "platform/text/text.h"
#include "reports/standard_reports.h"

namespace kest::testing {

using ExpectFn = std::function<void(const std::string&, const std::string&)>;

// The program directory as the build lays it out: the shipped reports.
inline void ShipStandardReports(const std::string& programDir, const std::string& dir) {
  std::filesystem::copy(programDir + "/" + std::string(reports::kStandardFolder),
                        dir + std::string(reports::kStandardFolder),
                        std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
}

inline std::string StandardStem(const reports::StandardReport& r) {
  return std::string(r.file.substr(0, r.file.size() - 4));
}

// Every standard report prints in the journey (its computer holds an
// asset record with a warranty that ends soon).
inline bool RunsInTheJourney(const reports::StandardReport&) { return true; }

inline std::string Clipped(const files::Declaration& d, const char* field) {
  return std::string(text::TrimRight(files::GetString(d, field)));
}

// One part of a computer found broken at the stock-taking: its write-off
// date set, as the item form stores it.
inline void WriteOffOneItem() {
  runtime::BatonLock lock;
  files::Open(core::HRD, files::kShared);
  ASSERT_EQ(files::ErrorCode(), 0);
  files::Set(core::HRD);
  for (files::Next(core::HRD); files::ErrorCode() == 0; files::Next(core::HRD)) {
    if (files::GetInt(core::HRD, "HRD:TREELEVEL") != 2) continue;
    files::SetInt(core::HRD, "HRD:ARC", datetime::DayFromDate(2026, 12, 1));
    files::Put(core::HRD);
    ASSERT_EQ(files::ErrorCode(), 0) << files::ErrorText();
    break;
  }
  files::Close(core::HRD);
}

// What the reports must show, counted from the data files; and the
// captions in both languages.
inline void ExpectStandardCounts(const ExpectFn& expect) {
  runtime::BatonLock lock;
  for (const files::Declaration* d : {&core::TR, &core::HRD, &core::SFT, &core::SSFT}) files::Open(*d, files::kShared);
  std::map<std::string, std::string> departments;  // TR:ID -> name
  files::Set(core::TR);
  for (files::Next(core::TR); files::ErrorCode() == 0; files::Next(core::TR))
    if (files::GetInt(core::TR, "TR:ARC") == 0) departments[Clipped(core::TR, "TR:ID")] = Clipped(core::TR, "TR:NAME");
  for (const auto& [id, name] : departments) expect("std:department", name);
  std::map<std::string, long> items;
  long all = 0;
  files::Set(core::HRD);
  for (files::Next(core::HRD); files::ErrorCode() == 0; files::Next(core::HRD)) {
    if (files::GetInt(core::HRD, "HRD:HID") <= 0) continue;
    if (files::GetInt(core::HRD, "HRD:ARC") != 0) {
      expect("std:off", Clipped(core::HRD, "HRD:NAME"));
      continue;
    }
    ++items[Clipped(core::HRD, "HRD:TREE:ID")];
    ++all;
  }
  for (const auto& [id, n] : items) expect("std:items", departments[id] + "\t" + std::to_string(n));
  expect("std:all", std::to_string(all));
  std::map<long, std::string> catalogue;
  files::Set(core::SSFT);
  for (files::Next(core::SSFT); files::ErrorCode() == 0; files::Next(core::SSFT))
    catalogue[static_cast<long>(files::GetInt(core::SSFT, "SSFT:ID"))] = Clipped(core::SSFT, "SSFT:NAME");
  std::map<long, std::set<long>> computers;
  long installations = 0;
  files::Set(core::SFT);
  for (files::Next(core::SFT); files::ErrorCode() == 0; files::Next(core::SFT)) {
    if (files::GetInt(core::SFT, "SFT:ID") <= 0 || files::GetInt(core::SFT, "SFT:DATE_OUT") != 0) continue;
    ++installations;
    const long entry = static_cast<long>(files::GetInt(core::SFT, "SFT:SSOFT:ID"));
    if (entry > 0) computers[entry].insert(static_cast<long>(files::GetInt(core::SFT, "SFT:HARD:ID")));
  }
  for (const auto& [entry, holders] : computers)
    expect("std:licence", catalogue[entry] + "\t" + std::to_string(holders.size()));
  expect("std:installations", std::to_string(installations));
  for (const files::Declaration* d : {&core::TR, &core::HRD, &core::SFT, &core::SSFT}) files::Close(*d);
  // the journals' reports count every row
  for (const auto& [stem, journal] : {std::pair{"std-movements", &core::BHR}, std::pair{"std-software-journal", &core::BSF}}) {
    files::Open(*journal, files::kShared);
    expect(std::string("std:rows:") + stem, std::to_string(files::Records(*journal)));
    files::Close(*journal);
  }
  const long kept = core::LanguageNumber;
  for (long language : {1L, 2L}) {
    core::LanguageNumber = language;
    for (long n : {9040L, 9041L, 9045L, 9046L, 9047L, 9056L})
      expect("std:text:" + std::to_string(n) + ":" + std::to_string(language),
             std::string(text::TrimRight(core::LangText(n))));
    for (const reports::StandardReport& r : reports::StandardReports())
      expect("std:title:" + StandardStem(r) + "_" + std::to_string(language),
             std::string(text::TrimRight(core::LangText(r.titleNumber))));
  }
  core::LanguageNumber = kept;
}

inline std::vector<std::vector<std::string>> ReadCsvRows(const std::string& path, bool& ok) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  std::string bytes = ss.str();
  ok = bytes.rfind("\xEF\xBB\xBF", 0) == 0;
  if (ok) bytes.erase(0, 3);
  struct Rows {
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> row;
  } r;
  csv_parser p;
  csv_init(&p, CSV_STRICT | CSV_STRICT_FINI);
  auto field = [](void* s, std::size_t n, void* d) {
    static_cast<Rows*>(d)->row.emplace_back(static_cast<const char*>(s), n);
  };
  auto end = [](int, void* d) {
    auto* x = static_cast<Rows*>(d);
    x->rows.push_back(std::move(x->row));
    x->row.clear();
  };
  ok = csv_parse(&p, bytes.data(), bytes.size(), field, end, &r) == bytes.size() && ok;
  ok = csv_fini(&p, field, end, &r) == 0 && ok;
  csv_free(&p);
  return r.rows;
}

// The PDFs of every standard report in both languages, and the exported
// licence counts.
inline void CheckStandardReports(const std::multimap<std::string, std::string>& expect,
                                 const std::function<std::vector<std::string>(const std::string&)>& pdfPages,
                                 const std::string& out) {
  auto one = [&](const std::string& key) {
    auto it = expect.find(key);
    return it == expect.end() ? std::string("?") : it->second;
  };
  auto all = [&](const std::string& key) {
    std::vector<std::string> v;
    for (auto [it, end] = expect.equal_range(key); it != end; ++it) v.push_back(it->second);
    return v;
  };
  auto split = [](const std::string& s) {
    const std::size_t tab = s.find('\t');
    return std::make_pair(s.substr(0, tab), tab == std::string::npos ? std::string() : s.substr(tab + 1));
  };
  // the trimmed rest of the line after `name` is `count`, on some page
  auto lineEndsWith = [](const std::string& text, const std::string& name, const std::string& count) {
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
      const std::size_t at = line.find(name);
      if (at != std::string::npos && text::Trim(line.substr(at + name.size())) == count) return true;
    }
    return false;
  };
  const std::vector<std::string> licences = all("std:licence");
  ASSERT_FALSE(licences.empty());
  for (const std::string lang : {"1", "2"}) {
    std::map<std::string, std::string> texts;
    for (const reports::StandardReport& r : reports::StandardReports()) {
      if (!RunsInTheJourney(r)) continue;
      const std::string stem = StandardStem(r) + "_" + lang;
      const std::vector<std::string> pages = pdfPages(out + stem + ".pdf");
      EXPECT_EQ(std::to_string(pages.size()), one("pages:" + stem)) << stem;
      std::string whole;
      for (const std::string& p : pages) whole += p + "\n";
      EXPECT_NE(whole.find(one("std:title:" + stem)), std::string::npos) << stem << ":\n" << whole;
      texts[StandardStem(r)] = whole;
    }
    auto text = [&](long n) { return one("std:text:" + std::to_string(n) + ":" + lang); };
    for (const std::string& d : all("std:department"))
      EXPECT_NE(texts["std-structure"].find(d), std::string::npos) << d << ":\n" << texts["std-structure"];
    for (const std::string& e : all("std:items")) {
      const auto [department, n] = split(e);
      EXPECT_NE(texts["std-equipment"].find(department), std::string::npos) << department;
      EXPECT_NE(texts["std-equipment"].find(text(9040) + " " + n), std::string::npos) << e << ":\n"
                                                                                     << texts["std-equipment"];
      EXPECT_NE(texts["std-stocktaking"].find(text(9047) + " " + n), std::string::npos) << e;
    }
    EXPECT_NE(texts["std-equipment"].find(text(9041) + " " + one("std:all")), std::string::npos);
    for (const std::string& c : all("computer")) {
      EXPECT_NE(texts["std-computers"].find(c), std::string::npos) << c;
      EXPECT_NE(texts["std-software"].find(c), std::string::npos) << c;
    }
    EXPECT_NE(texts["std-software"].find(text(9046) + " " + one("std:installations")), std::string::npos);
    // the asset register and the warranty report name the computer given
    // its record through the form
    for (const char* report : {"std-assets", "std-warranties"})
      for (const std::string& n : all("std:asset"))
        EXPECT_NE(texts[report].find(n), std::string::npos) << report << ":\n" << texts[report];
    // its price on its row, in its department's total and in the whole total
    for (const std::string& price : all("std:asset:price:" + lang)) {
      std::size_t times = 0;
      for (std::size_t at = texts["std-assets"].find(price); at != std::string::npos;
           at = texts["std-assets"].find(price, at + 1))
        ++times;
      EXPECT_EQ(times, 3u) << price << ":\n" << texts["std-assets"];
    }
    // the journals' reports: every row counted, the moved computer and the
    // removed program named
    for (const char* journal : {"std-movements", "std-software-journal"})
      EXPECT_NE(texts[journal].find(text(9056) + " " + one(std::string("std:rows:") + journal)), std::string::npos)
          << journal << ":\n" << texts[journal];
    for (const std::string& moved : all("std:moved"))
      EXPECT_NE(texts["std-movements"].find(moved), std::string::npos) << moved << ":\n" << texts["std-movements"];
    for (const std::string& removed : all("std:removed"))
      EXPECT_NE(texts["std-software-journal"].find(removed), std::string::npos) << removed << ":\n"
                                                                                  << texts["std-software-journal"];
    // the name column clips a long part name (imported parts are named
    // after their description): its beginning is what the page shows
    for (const std::string& off : all("std:off")) {
      EXPECT_NE(texts["std-written-off"].find(text::Clip(off, 16)), std::string::npos) << off;
    }
    // the licence counts as printed equal the counts of the data
    for (const std::string& l : licences) {
      const auto [name, count] = split(l);
      EXPECT_TRUE(lineEndsWith(texts["std-licences"], name, count)) << name << " " << count << ":\n"
                                                                     << texts["std-licences"];
    }
    EXPECT_NE(texts["std-licences"].find(text(9045) + " " + std::to_string(licences.size())), std::string::npos);
    // and the CSV of the preview holds the same rows
    bool ok = false;
    const auto rows = ReadCsvRows(out + "licences_" + lang + ".csv", ok);
    EXPECT_TRUE(ok) << "licences_" << lang << ".csv";
    ASSERT_EQ(rows.size(), licences.size() + 1);
    EXPECT_EQ(rows[0], (std::vector<std::string>{"SSft:Name", "Computers"}));
    std::map<std::string, std::string> exported;
    for (std::size_t i = 1; i < rows.size(); ++i) {
      ASSERT_EQ(rows[i].size(), 2u);
      exported[rows[i][0]] = rows[i][1];
    }
    for (const std::string& l : licences) {
      const auto [name, count] = split(l);
      EXPECT_EQ(exported[name], count) << name;
    }
  }
}

}  // namespace kest::testing
