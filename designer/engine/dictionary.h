// The dictionary: one tree (the report object's LEVELQUEUE) of every name a
// report expression may use: the report kind's files and fields from its
// processed-files text, the built-in variables, the operators and
// functions ("Standard"), and the report's user variables and totals.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "designer/engine/report_job.h"

namespace kest::designer {

using DictionaryQueue = std::vector<DictionaryEntry>;

// Field sizes of an entry.
inline constexpr std::size_t kDisplaySize = 100;
inline constexpr std::size_t kFieldNameSize = 64;
inline constexpr std::size_t kFieldPictureSize = 20;
inline constexpr std::size_t kHeadingSize = 30;
inline constexpr std::size_t kProcessedFieldSize = 40;  // a field of the processed-files text

// Adds an entry at position (1-based; 0: at the end), texts cut to their
// fields, no variable.
void AddDictionaryEntry(DictionaryQueue& queue, std::string_view display, std::string_view name,
                        std::string_view picture, std::string_view heading, short kind, long level,
                        std::size_t position = 0);

// Empties LEVELQUEUE and fills it from LEVELSTRING.
void BuildDictionary(ReportJob& job);
// "Built-in Variables" and its four names.
void AddBuiltinVariables(DictionaryQueue& queue);
// The "Standard" branch: operators and functions in the language word's
// language, every text replaceable through the texts file.
void FillFunctionList(DictionaryQueue& queue);
// The pairs (description, inserted text) of one "|"-separated list as
// entries under the group line added last.
void AddFunctionEntries(DictionaryQueue& queue, std::string_view list);
// "User Variables" with "Calculated Fields", "Gather Totals", "Grand
// Totals" and "Page Totals".
void AddUserVariableGroups(DictionaryQueue& queue);

// The translated display texts the dictionary and the report file look for.
std::string CalculatedFieldsText();
std::string GatherTotalsText();
std::string GroupTotalsText();
std::string GrandTotalsText();
std::string PageTotalsText();

// Putting a chosen name into the target entry of a name search, with the
// blanks around it and the "=" of a blank formula; selStart and selEnd are
// the target's selection (from 1; selEnd past the last selected character,
// so selEnd = selStart selects nothing). A result that would not fit the
// target's size is refused and changes nothing (the caller beeps).
struct NameInsertion {
  bool ok = false;
  std::string text;  // the new target text
  long cursor = 0;   // where the cursor goes (from 1)
  bool pictureSet = false;
  std::string picture;  // the picture target's new value when pictureSet
};
NameInsertion InsertDictionaryName(std::string_view target, std::size_t size, long selStart, long selEnd,
                                   std::string_view name, bool formulaMode, const std::string* pictureTarget,
                                   std::string_view entryPicture);

// The designer: dictionary, built-in names, then the designer proper,
// which the designer windows install; RESPONSE tells whether the report
// was saved or its layout printed.
using ReportDesignerProcedure = std::function<void(ReportJob&)>;
void SetReportDesigner(ReportDesignerProcedure designer);
void EditReport(ReportJob& job);

}  // namespace kest::designer
