/*
 * Fills the report designer's text file from the language table. A fixed table of sections gives
 * each key its text number; WriteDesignerTexts looks up all the texts in memory, then takes the
 * file's lock, parses what the file holds, sets its own keys over that and replaces the file in
 * one step. Keys outside the table are carried over from the old content. Nothing is kept between
 * calls but the section table, which is built once and then only read.
 */
#include "core/zrm_nls.h"

#include <sys/stat.h>
#include <unistd.h>

#include "core/window_texts.h"
#include "platform/settings/file_io.h"
#include "platform/settings/profile.h"

namespace kest::core {

// A key's place in its list decides its text number: "PDWPrinterString" is the third key of
// PrintDialog and takes 4000 + 2 = 4002. Adding or removing a key in the middle shifts the number
// of every key behind it in that section, so the language files would have to move along; a new
// key at the end disturbs none. Ranges must not run into each other: MaskWizard holds 105 keys and
// takes 6800 to 6904, so no section can start at 6900. The static is built on the first call and
// lives until the program ends, so references and views into it stay valid.
const std::vector<DesignerTextSection>& DesignerTextSections() {
  // clang-format off
  static const std::vector<DesignerTextSection> sections = {
    {"PrintDialog", 4000, {"Caption", "PDWReportNameString", "PDWPrinterString", "PDWCopiesPrompt", "PDWCollateCopies", "PDWPagesOption", "PDWPagesOption:Radio1", "PDWPagesOption:Radio2", "PDWHelpString1", "PDWHelpString2", "PDWParityPrompt", "PDWParityOption", "PDWOkButton", "PDWCancelButton", "PDWPrintToFile", "PDWTotalPagesString", "PDWTotalPagesOne", "PDWTotalPagesFew"}},
    {"ProgressWindow", 4100, {"CancelButton", "SortingData", "ProcessData", "Page:", "Records:", "% Completed"}},
    {"ReportManager", 4200, {"ReportHeaderText", "FileHeaderText", "DateHeaderText", "TimeHeaderText", "SizeHeaderText", "SelectPopupText", "InsertPopupText", "ChangePopupText", "DeletePopupText", "ExpandPopupText", "ContractPopupText", "NewReportName", "PreviewMessage", "PreviewCaption", "ReportTypeWarning1", "ReportTypeWarning2", "ReportTypeCaption"}},
    {"BandTypes", 4300, {"PageHeader", "ReportHeader", "GroupBreak", "GroupHeader", "Detail", "GroupFooter", "ReportFooter", "PageFooter"}},
    {"PopupFrame", 4400, {"Properties", "Font", "Cut", "Copy", "Delete"}},
    {"PopupBand", 4500, {"NewFrame", "PasteFrame", "BandProperties", "BandFont", "DeleteBand"}},
    {"PopupReport", 4600, {"ReportProperties", "ReportFont", "NewBand"}},
    {"Align", 4700, {"Left", "Right", "Top", "Bottom", "SameSize", "SameWidth", "SameHeight", "SpreadH", "SpreadV", "JoinH", "JoinV", "CenterH", "CenterV"}},
    {"Dictionary", 4800, {"TotalSum", "TotalCnt", "TotalAvg", "TotalMin", "TotalMax", "TotalOth", "Caption", "NSWSelectButton", "NSWInsertButton", "NSWChangeButton", "NSWDeleteButton", "NSWCutButton", "NSWCopyButton", "NSWPasteButton", "Column1", "Column2", "UTWCaption", "UTWFieldNamePrompt", "UTWFieldToTotalBox", "UTWNameSearch", "UTWTotalTypePrompt", "UTWEvaluateOnPrompt", "UTWOkButton", "UTWCancelButton", "OnTheStartOfReport", "OnTheEachRecord", "OnTheEndOfGroup", "OnTheEndOfReport", "OnTheEndOfPage", "Column3"}},
    {"PropertyBoxWindow", 4900, {"CaptionText", "PBoxTab1", "PBoxNameSearch", "PBoxTab2", "PBoxPictureButton"}},
    {"ObjectPropertiesWindow", 5000, {"Caption", "ContentsGroupBox", "TOPWNameSearchTip", "SELF_ImageFrame", "PicturePrompt", "TOPWCallMaskWizardTip", "TextLinesGroupBox", "SELF_SplitEnable", "AlignHorizontal", "AlignmentH_Choises", "AlignVertical", "AlignmentV_Choises", "OffsetGroupBox", "OffsetLeftPrompt", "OffsetRightPrompt", "OffsetTopPrompt", "OffsetBottomPrompt", "OffsetBetweenPrompt", "BorderGroupBox", "TOPWBorderColorButton", "LeftBorder", "RightBorder", "TopBorder", "BottomBorder", "LineWidthPrompt", "TOPWFontButton", "TOPWFillColorFlag", "TOPWOkButton", "TOPWCancelButton", "FillColorDialog", "FontDialog", "BorderColorDialog"}},
    {"GroupPropertiesWindow", 5100, {"Caption", "GPWExpressionPrompt", "GPWNameSearchTip", "GPWPageOverflow", "PageBefore", "PageAfter", "GPWOkButton", "GPWCancelButton"}},
    {"BreakPropertiesWindow", 5200, {"Caption", "GPWNameSearchTip", "GPWOkButton", "GPWCancelButton"}},
    {"ReportPropertiesWindow", 5300, {"Caption", "RPWTab1", "RPWReportNameGroupBox", "RPWFilterGroupBox", "RPWNameSearch", "RPWTab2", "RPWPageSizeGroupBox", "RPWWidthPrompt", "RPWHeightPrompt", "RPWPageMarginsGroupBox", "RPWMarginLft", "RPWMarginRight", "RPWMarginTop", "RPWMarginBottom", "RPWOrientationGroupBox", "LOC:LandscapeFlag", "RPWOkButton", "RPWCancelButton"}},
    {"SaveAndExitMessage", 5400, {"Message", "Caption"}},
    {"InsertBandMessage", 5500, {"or", "Message", "Caption"}},
    {"DeleteVariableMessage", 5600, {"Message", "Caption"}},
    {"InsertNameErrorMessage", 5700, {"Message1", "Message2", "Message3", "Message4", "Caption"}},
    {"EvaluateError", 5800, {"Message", "Caption"}},
    {"ReportTypeErrorMessage", 5900, {"Message1", "Message2", "Caption"}},
    {"DeleteGroupBreakMessage", 6000, {"Message", "and/or", "Caption"}},
    {"DeleteWithTotals", 6100, {"Message1", "Message2", "Caption"}},
    {"DeleteFileMessage", 6200, {"Message", "Caption"}},
    {"PrintToFileDialog", 6400, {"Caption", "AllFiles"}},
    {"DeskTop", 6500, {"MenuFile", "MenuFileCreate", "MenuFileOpen", "MenuFileSave", "MenuFileSaveAs", "MenuFilePrint", "MenuFileSelectPrinter", "MenuReportProperties", "MenuReportFont", "MenuFileExit", "MenuBand", "MenuBandCreate", "MenuBandProperties", "MenuBandDelete", "MenuObject", "MenuObjectCreate", "MenuObjectProperties", "MenuObjectDelete", "MenuObjectCut", "MenuObjectCopy", "MenuObjectPaste", "MenuOptions", "ShowPropertyBox", "ShowMask", "MenuHelp", "MenuHelpindex", "MenuHelpSearch", "MenuHelpOnHelp", "MenuHelpAbout", "ToolFileOpen", "ToolFileCreate", "ToolFileSave", "ToolFilePrint", "ToolObjectCut", "ToolObjectCopy", "ToolObjectPaste", "ToolFont", "ToolFillColor", "ToolBorderColor", "ReportFormatter", "FontDialog:Frame", "FontDialog:Band", "FontDialog:Report", "ColorDialog:Fill", "ColorDialog:Border", "Caption:SaveReportDialog", "as...", "ReportFiles", "Caption:OpenReportDialog", "NewReport", "Metrics", "DefaultObject"}},
    {"LevelQueue", 6600, {"ProcessedTables", "ProcessedFiles", "Others", "Data", "Functions", "Built-inVariables", "ReportTitle", "PageCounter", "RecordCounter", "Standard", "Operators", "Arithmetic", "Addition", "Subtraction", "Multiplication", "Division", "Exponentiation", "ModulusDivision", "Concatenation", "LeftParenthesis", "RightParenthesis", "LeftSquareBracket", "RightSquareBracket", "Logical", "CHOOSE_logical", "CHOOSE_numeric", "AND", "OR", "NOT", "XOR", "GreaterThan", "LessThen", "EqualSign", "NotEqual", "GreaterThanOrEqualTo", "LessThanOrEqualTo", "Functions", "String", "ALL", "CHR", "CLIP", "DEFORMAT", "FORMAT", "INLIST", "INSTRING", "LEN", "LOWER", "NUMERIC", "SUB", "UPPER", "VAL", "Mathematical", "ABS", "INRANGE", "INT", "LOGE", "LOG10", "RANDOM", "ROUND", "SQRT", "Trigonometric", "SIN", "COS", "TAN", "ASIN", "ACOS", "ATAN", "Date/Time", "TODAY", "CLOCK", "DATE", "DAY", "MONTH", "YEAR", "AGE", "UserVariables", "CalcFields", "GatherTotals", "GrandTotals", "PageTotals", "GroupTotals", "TotalOfPages", "CAPITALIZE"}},
    {"Prototypes", 6700, {"CHOOSE_logical", "CHOOSE_numeric", "ALL", "CHR", "CLIP", "DEFORMAT", "FORMAT", "INLIST", "INSTRING", "LEN", "LOWER", "NUMERIC", "SUB", "UPPER", "VAL", "ABS", "INRANGE", "INT", "LOGE", "LOG10", "RANDOM", "ROUND", "SQRT", "SIN", "COS", "TAN", "ASIN", "ACOS", "ATAN", "TODAY", "CLOCK", "DATE", "DAY", "MONTH", "YEAR", "AGE", "CAPITALIZE"}},
    {"MaskWizard", 6800, {"Caption", "Type:Prompt", "Type:Radio1", "Type:Radio2", "Type:Radio3", "Type:Radio4", "Type:Radio5", "Type:Radio6", "Type:Radio7", "Numeric_Size:Prompt1", "Numeric_Size:Prompt2", "Numeric_DecimalDigits:Prompt", "Numeric_NegativeSign:Prompt", "Numeric_NegativeSign:Radio1", "Numeric_NegativeSign:Radio2", "Numeric_NegativeSign:Radio3", "Numeric_NegativeSign:Radio4", "Numeric_Grouping:Prompt", "Numeric_Grouping:Radio1", "Numeric_Grouping:Radio2", "Numeric_Grouping:Radio3", "Numeric_Grouping:Radio4", "Numeric_DecimalSeparator:Prompt", "Numeric_DecimalSeparator:Radio1", "Numeric_DecimalSeparator:Radio2", "Numeric_LeadingCharacter:Prompt", "Numeric_LeadingCharacter:Radio1", "Numeric_LeadingCharacter:Radio2", "Numeric_LeadingCharacter:Radio3", "Numeric_LeadingCharacter:Radio4", "Numeric_Symbol:Prompt", "Numeric_Currency:Radio1", "Numeric_Currency:Radio2", "Numeric_Currency:Radio3", "Numeric_BlankWhenZero:Check", "Scientific_NumberOfCharacters:Prompt1", "Scientific_NumberOfCharacters:Prompt2", "Scientific_LeadingDigits:Prompt", "Scientific_DecimalSeparator:Prompt", "Scientific_DecimalSeparator:Radio1", "Scientific_DecimalSeparator:Radio2", "Scientific_Separator:Prompt", "Scientific_Separator:Radio1", "Scientific_Separator:Radio2", "Scientific_Separator:Radio3", "Scientific_BlankWhenZero:Check", "Date_Format:Prompt", "Date_Separator:Prompt", "Date_Separator:Radio1", "Date_Separator:Radio2", "Date_Separator:Radio3", "Date_Separator:Radio4", "Date_Separator:Radio5", "Date_LeadingCharacter:Prompt", "Date_LeadingCharacter:Radio1", "Date_LeadingCharacter:Radio2", "Date_BlankWhenZero:Check", "Time_Format:Prompt", "Time_Separator:Prompt", "Time_Separator:Radio1", "Time_Separator:Radio2", "Time_Separator:Radio3", "Time_Separator:Radio4", "Time_Separator:Radio5", "Time_LeadingCharacter:Prompt", "Time_LeadingCharacter:Radio1", "Time_LeadingCharacter:Radio2", "Time_BlankWhenZero:Check", "Pattern_Picture:Prompt1", "Pattern_Picture:Prompt2", "Pattern_Picture:Prompt3", "Pattern_Picture:Prompt4", "Pattern_Picture:Prompt5", "Pattern_BlankWhenZero:Check", "String_Length:Prompt", "PrevButton", "NextButton", "OkButton", "CancelButton", "DateFormat01", "DateFormat02", "DateFormat03", "DateFormat04", "DateFormat05", "DateFormat06", "DateFormat07", "DateFormat08", "DateFormat09", "DateFormat10", "DateFormat11", "DateFormat12", "DateFormat13", "DateFormat14", "DateFormat15", "DateFormat16", "DateFormat17", "DateFormat18", "TimeFormat1", "TimeFormat2", "TimeFormat3", "TimeFormat4", "TimeFormat5", "TimeFormat6", "TimeFormat7", "TimeFormat8"}},
    {"TBarBrw", 7000, {"BottomToolTip", "TopToolTip", "PageDownToolTip", "PageUpToolTip", "DownToolTip", "UPToolTip", "InsertToolTip", "ChangeToolTip", "DeleteToolTip", "SelectToolTip", "HelpToolTip"}},
  };
  // clang-format on
  return sections;
}

// Counts writes, not distinct keys: "Functions" stands twice in LevelQueue, as texts 6604 and
// 6636, and counts as two. The sum follows the table, so it needs no care when keys are added.
std::size_t DesignerTextWrites() {
  std::size_t n = 0;
  for (const auto& s : DesignerTextSections()) n += s.keys.size();
  return n;
}

// Runs in three stages: collect the texts, check that the file may be written, then read, change
// and replace it under the lock. Each early false leaves the file's content as it was. True means
// that the texts are in the file, whether it was rewritten or held them already.
bool WriteDesignerTexts(const DesignerTextLookup& lookup, std::string_view file) {
  // An empty lookup, which is also the default argument, would throw when called, so WindowText
  // takes its place. A lookup passed in by the caller is used for every key, with no falling back
  // to WindowText for single texts.
  const DesignerTextLookup text = lookup ? lookup : DesignerTextLookup(&WindowText);
  // The texts are looked up first, so the file's lock is held only for the
  // rewrite itself.
  struct Write {
    // Views are enough for these two, as they point into the static section table. The value has
    // to be owned, since the lookup returns a temporary string.
    std::string_view section, key;
    std::string value;
  };
  // The order is that of the table and matters where a key comes twice: the later write replaces
  // the earlier one, so "Functions" in LevelQueue ends up with text 6636, not 6604.
  std::vector<Write> writes;
  writes.reserve(DesignerTextWrites());
  for (const auto& s : DesignerTextSections()) {
    // Numbering starts afresh with each section, so a key added to one section leaves the numbers
    // of the others alone.
    long n = s.first_text;
    for (std::string_view key : s.keys) writes.push_back({s.name, key, text(n++)});
  }

  // Resolved once, so that the permission check, the lock, the reading and the replacement all
  // mean the same file.
  const std::string path = settings::ResolveProfilePath(file);
  // On a first start the profile directory may not exist yet; it has to be there before a file can
  // be locked or written in it.
  if (!settings::detail::MakeDirectories(settings::detail::DirectoryOf(path))) return false;
  // a read-only file stays as it is, as for a single key write, although the
  // rename could replace it
  struct stat st {};
  // A file that does not exist makes stat fail and passes, to be created below. Mode 0444 has no
  // bit in common with 0222 and is refused at once; this test is needed besides access, which
  // grants the superuser writing whatever the mode bits say. Mode 0644 passes the first test, and
  // access then decides whether this user may write.
  if (::stat(path.c_str(), &st) == 0 && ((st.st_mode & 0222) == 0 || ::access(path.c_str(), W_OK) != 0))
    return false;
  // Held until the function returns, so reading, changing and replacing are one step for every
  // writer that takes the same lock. Locking only around the replacement would lose keys that the
  // designer added after the reading.
  settings::detail::FileLock lock(path);
  if (!lock.locked()) return false;
  std::string old;
  // Only a real read failure stops here. Going on with empty content after one would replace the
  // file with nothing but this table's keys and drop the designer's own. Any other status goes on
  // with whatever was read, so a new file starts from an empty document.
  if (settings::detail::ReadWholeFile(path, old) == settings::detail::ReadStatus::kFailed) return false;
  // Parsed from the old content rather than started empty, as this is what keeps foreign keys and
  // sections in the result.
  settings::ProfileDocument doc = settings::ProfileDocument::Parse(old);
  // texts hold at most 200 characters and no line break, so every value
  // fits a settings line as it is
  for (const Write& w : writes) doc.Set(w.section, w.key, w.value);
  std::string now = doc.Serialize();
  // With the same language and texts as at the last start nothing differs, and the file is left
  // alone without a needless rewrite.
  if (now == old) return true;
  return settings::detail::ReplaceFile(path, now);
}

}  // namespace kest::core
