/*
 * Builds the table that pairs uninstall entries with the exact rows they must produce. The
 * parameterized test writes a case's entries into a new machine, reads the software list back and
 * compares it with the rows, so order and spelling count as well as content. Rows whose subkey
 * matches no entry of the case are dropped before the comparison.
 */
#include "collector/tests/uninstall_cases.h"

#include "collector/tests/workstations.h"

namespace kest::collector::testing {

const std::vector<UninstallCase>& UninstallCases() {
  using L = List;
  // Repeat counts characters, not copies: 1,500 characters of "Жw" come back as the same pattern
  // at 1,023. The NUL case passes the length 12 (6 + 1 + 5) because a plain literal would end at
  // the NUL. When Zoom and ZOOM merge, the row keeps the user's spelling.
  static const std::vector<UninstallCase> cases = {
      {"a 64-bit and a 32-bit entry",
       {{L::kMachine, "Seven-Zip", "7-Zip 23.01 (x64)"}, {L::kMachine32, "Notepad++", "Notepad++ (32-bit x86)"}},
       {{"Notepad++ (32-bit x86)", "Notepad++"}, {"7-Zip 23.01 (x64)", "Seven-Zip"}}},
      {"a per-user entry", {{L::kUser, "ZoomUMX", "Zoom"}}, {{"Zoom", "ZoomUMX"}}},
      {"Cyrillic names",
       {{L::kUser, "Почта", "Почта России 3.1"}, {L::kMachine, "Офис", "Альфа-Офис 2.0"}},
       {{"Альфа-Офис 2.0", "Офис"}, {"Почта России 3.1", "Почта"}}},
      {"a 1,023-character name whole, a longer one cut to 1,023",
       {{L::kMachine, "Long1023", Repeat("Я", 1023)}, {L::kMachine32, "Long1500", Repeat("Жw", 1500)}},
       {{Repeat("Я", 1023), "Long1023"}, {Repeat("Жw", 1023), "Long1500"}}},
      {"a subkey without DisplayName, one with a blank one",
       {{L::kMachine, "{5A1B2C3D-0000}", std::nullopt}, {L::kMachine32, "Blank", ""}},
       {{"", "Blank"}, {"", "{5A1B2C3D-0000}"}}},
      {"the text up to its first NUL", {{L::kMachine, "Nul", std::string("Before\0After", 12)}}, {{"Before", "Nul"}}},
      {"one program in both views is one row",
       {{L::kMachine, "Shared", "Shared Tool 1.0"}, {L::kMachine32, "Shared", "Shared Tool 1.0"}},
       {{"Shared Tool 1.0", "Shared"}}},
      {"one subkey name, two programs: both, the 64-bit view first",
       {{L::kMachine32, "Twin", "Twin (32-bit)"}, {L::kMachine, "Twin", "Twin (64-bit)"}},
       {{"Twin (64-bit)", "Twin"}, {"Twin (32-bit)", "Twin"}}},
      {"a program for the machine and for the user, its key in another case, is one row",
       {{L::kMachine, "Zoom", "Zoom"}, {L::kUser, "ZOOM", "Zoom"}},
       {{"Zoom", "ZOOM"}}},
      {"ordered by subkey name, case ignored, whatever list holds it",
       {{L::kUser, "b-user", "B"}, {L::kMachine32, "A-32", "A"}, {L::kMachine, "c-64", "C"}},
       {{"A", "A-32"}, {"B", "b-user"}, {"C", "c-64"}}},
  };
  return cases;
}

}  // namespace kest::collector::testing
