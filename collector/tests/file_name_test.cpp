/*
 * Tables of inputs and expected answers for three string helpers: splitting off an extension,
 * naming a program's settings file, and deciding whether a HALT value lets the run go ahead.
 */
#include <gtest/gtest.h>

#include "collector/file_name.h"

namespace kest::collector {
namespace {

// The last dot splits, so "a.b.c" gives "a.b" and "c". With no dot the whole name is also the
// extension.
TEST(FileNameSplit, TableOfCases) {
  struct Case {
    const char* name;
    const char* result;
    const char* extension;
  };
  const Case cases[] = {
      {"C:\\A.B\\AGENT.EXE", "C:\\A.B\\AGENT", "EXE"},
      {"AGENT", "AGENT", "AGENT"},
      {"AGENT.", "AGENT", ""},
      {"a.b.c", "a.b", "c"},
      {"C:\\TOOLS\\AGENT.EXE   ", "C:\\TOOLS\\AGENT", "EXE"},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts non-empty, so a split that forgets to clear the extension fails for "AGENT." and "".
    std::string ext = "old";
    EXPECT_EQ(SplitFileName(c.name, &ext), c.result);
    EXPECT_EQ(ext, c.extension);
  }
}

TEST(SettingsPath, ExtensionOfTheLastComponentOnly) {
  struct Case {
    const char* program;
    const char* settings;
  };
  const Case cases[] = {
      {"C:\\TOOLS\\AGENT.EXE", "C:\\TOOLS\\AGENT.ini"},
      {"/usr/bin/dranvel", "/usr/bin/dranvel.ini"},
      {"/opt/a.b/dranvel", "/opt/a.b/dranvel.ini"},  // the dot of the directory is left alone
      {"C:\\A.B\\AGENT", "C:\\A.B\\AGENT.ini"},
      {"/opt/a.b/dranvel.bin", "/opt/a.b/dranvel.ini"},
      {"dranvel", "dranvel.ini"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SettingsPathFor(c.program), c.settings) << c.program;
  }
}

// The whole text apart from outer blanks must be a zero: "0.5" and "0x" begin with one and still
// stop the run.
TEST(HaltSwitch, OnlyTheWholeNumberZeroRuns) {
  struct Case {
    const char* value;
    bool runs;
  };
  const Case cases[] = {
      {"0", true},   {" 0 ", true}, {"00", true},   {"+0", true},  {"-0", true},
      {"1", false},  {"2", false},  {"", false},    {"  ", false}, {"abc", false},
      {"0.5", false}, {"0x", false}, {"0 1", false}, {"10", false}, {"+", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(HaltAllowsRun(c.value), c.runs) << '"' << c.value << '"';
  }
}

}  // namespace
}  // namespace kest::collector
