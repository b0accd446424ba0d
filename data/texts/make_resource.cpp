// Builds the language table "resource.dat" from the text files of this
// folder: make_resource <output> <language 1 file> [<language 2 file> ...].
// The n-th file gives language n. The table is written beside the output
// under a temporary name and moved into place when complete, so a failed
// build never leaves a half-written table behind.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "core/data_dictionary.h"
#include "platform/files/files.h"
#include "platform/text/text.h"

namespace {

// One row of the table to be, kept in memory until all the source files have been read.
struct Text {
  long number;
  long language;
  std::string text;
};

// Returns false so that a caller can report and fail in a single return statement.
bool Fail(const std::string& what) {
  std::fprintf(stderr, "make_resource: %s\n", what.c_str());
  return false;
}

// The lines "number<TAB>text" of one file; '#' lines are comments.
bool ReadTexts(const std::string& path, long language, std::vector<Text>& out) {
  // Binary mode keeps a carriage return in the line on every platform, so that the check below can
  // see it.
  std::ifstream in(path, std::ios::binary);
  if (!in) return Fail("cannot read " + path);
  std::string line;
  long lineNumber = 0;
  while (std::getline(in, line)) {
    ++lineNumber;
    const std::string where = path + ":" + std::to_string(lineNumber);
    if (!line.empty() && line.back() == '\r') return Fail(where + ": carriage return");
    if (line.empty() || line.front() == '#') continue;
    const std::size_t tab = line.find('\t');
    const std::string number = line.substr(0, tab);
    // Without a tab, number is the whole line and is refused here. Nine digits at most keep
    // std::stol within a 32-bit long.
    if (tab == std::string::npos || number.empty() || number.size() > 9 ||
        number.find_first_not_of("0123456789") != std::string::npos) {
      return Fail(where + ": not number<TAB>text");
    }
    // Only the first tab separates: "17<TAB>A<TAB>B" gives text 17 as "A<TAB>B".
    std::string text = line.substr(tab + 1);
    if (!kest::text::IsCp1251(text)) return Fail(where + ": a character outside Windows-1251");
    if (kest::text::Length(text) > 200) return Fail(where + ": longer than 200 characters");
    out.push_back({std::stol(number), language, std::move(text)});
  }
  return true;
}

bool WriteTable(const std::string& path, const std::vector<Text>& texts) {
  namespace files = kest::files;
  using kest::core::STR;
  // STR takes its file from this global, so it has to be set before Create.
  kest::core::LanguageFile = path;
  files::Create(STR);
  if (files::ErrorCode() != 0) return Fail("cannot create " + path + ": " + files::ErrorText());
  files::Open(STR, files::kExclusive);
  if (files::ErrorCode() != 0) return Fail("cannot open " + path + ": " + files::ErrorText());
  // All rows go into one transaction, which is committed whole or rolled back.
  files::Logout(10, {&STR});
  bool ok = files::ErrorCode() == 0;
  for (const Text& t : texts) {
    if (!ok) break;
    // Empties the record, so no field of the previous row carries over.
    files::Clear(STR);
    files::SetInt(STR, kest::core::STR_ID, t.number);
    files::SetInt(STR, kest::core::STR_LANG, t.language);
    files::SetString(STR, kest::core::STR_DATA, t.text);
    files::Add(STR);
    if (files::ErrorCode() != 0) {
      // Reported at once, before Rollback and Close can change the error state.
      Fail("text " + std::to_string(t.number) + " of language " + std::to_string(t.language) +
           ": " + files::ErrorText());
      ok = false;
    }
  }
  if (ok) {
    files::Commit();
    ok = files::ErrorCode() == 0;
    if (!ok) Fail("cannot write " + path + ": " + files::ErrorText());
  } else {
    files::Rollback();
  }
  files::Close(STR);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: make_resource <output> <language 1 file> [<language 2 file> ...]\n");
    return 2;
  }
  std::vector<Text> texts;
  for (int i = 2; i < argc; ++i) {
    // The first text file is argv[2] and gives language 1. All files are read before anything is
    // written, so a bad line leaves an existing table alone.
    if (!ReadTexts(argv[i], i - 1, texts)) return 1;
  }
  const std::filesystem::path output = argv[1];
  // In the output's own directory, so the rename stays within one file system.
  const std::filesystem::path partial = output.string() + ".partial";
  std::error_code ec;
  // The result is not looked at: a bare file name has an empty parent, and a directory that is
  // really missing shows when the table is created.
  std::filesystem::create_directories(output.parent_path(), ec);
  // An interrupted build may have left one behind.
  std::filesystem::remove(partial, ec);
  const bool ok = WriteTable(partial.string(), texts);
  std::filesystem::remove(partial.string() + "-lock", ec);
  if (!ok) {
    std::filesystem::remove(partial, ec);
    return 1;
  }
  std::filesystem::rename(partial, output, ec);
  if (ec) {
    std::fprintf(stderr, "make_resource: cannot move the table to %s: %s\n", output.c_str(),
                 ec.message().c_str());
    return 1;
  }
  return 0;
}
