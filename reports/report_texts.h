// What each report kind tells the report designer about its data: the
// processed-files text (its files and fields, records of five fields
// separated by "|": display text, kind, level, name, picture) and the names
// its report expressions may use, bound to the fields of the records.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kest::reports {

inline constexpr std::string_view kTreeKind = "ZRM:Report:Tree";
inline constexpr std::string_view kHardKind = "ZRM:Report:Hard";
inline constexpr std::string_view kSoftKind = "ZRM:Report:Soft";
// The two journals: the equipment movements and the software operations.
inline constexpr std::string_view kBHardKind = "ZRM:Report:BHard";
inline constexpr std::string_view kBSoftKind = "ZRM:Report:BSoft";

enum class ReportKind { Tree, Hard, Soft, BHard, BSoft };

std::string_view KindName(ReportKind kind);

// The untranslated processed-files text of a kind; display texts carry
// their default Russian text with the text number in parentheses.
std::string ProcessedFilesText(ReportKind kind);

// Replaces every display text of the constant that ends in a text number
// "(n)" by text n of the language table (without trailing blanks), in one
// pass from left to right: a translated text is never scanned again, so a
// "(" it brings in is kept as it is, and nothing is cut.
std::string TranslateLevelString(std::string_view constant);

// A name report expressions use, and the field it stands for.
struct BoundName {
  const char* file;   // label of the data file
  const char* name;   // "TR:Name"
  const char* field;  // "TR:NAME"
  bool tree, hard, soft;  // the kinds that bind it
  bool bhard = false, bsoft = false;
};
// Every name, file by file in binding order (TR, USR_, TYP, HRD, SFT, VND,
// SSFT, then the journals BHR and BSF), each file's names in field order.
const std::vector<BoundName>& BoundNames();
// The names one kind binds, in binding order.
std::vector<BoundName> BoundNamesOf(ReportKind kind);

}  // namespace kest::reports
