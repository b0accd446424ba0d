// The report designer's text file "ZRM_NLS.ini": at every start the
// designer's texts are written into it from the language table, so the
// designer speaks the language chosen in the settings file.
//
// The file lies in the profile directory (it is named without a directory)
// and is shared with the designer, which adds keys of its own for texts it
// did not find; those keys stay. The whole update is one atomic rewrite
// under the file's lock.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kest::core {

inline constexpr std::string_view kDesignerTextFile = "ZRM_NLS.ini";

// One section of the file: its keys take consecutive text numbers from
// first_text on.
struct DesignerTextSection {
  std::string_view name;
  long first_text;
  std::vector<std::string_view> keys;
};

// The 29 sections in the order they are written.
const std::vector<DesignerTextSection>& DesignerTextSections();
// Number of key writes over all sections (a key may be written twice).
std::size_t DesignerTextWrites();

// The text a key gets; LangText without trailing blanks by default.
using DesignerTextLookup = std::function<std::string(long number)>;

// Writes every key of every section, in order, into file (default: the
// designer's text file in the profile directory). Existing keys are
// replaced, other keys and sections stay, nothing is emptied first. The
// outcome is not reported to the user; the result says whether the file
// now holds the texts.
bool WriteDesignerTexts(const DesignerTextLookup& lookup = {},
                        std::string_view file = kDesignerTextFile);

}  // namespace kest::core
