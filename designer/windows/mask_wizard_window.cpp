/*
 * Lets the user build a display picture by choosing a type and walking through that type's pages,
 * with a sample in the title. The work centres on one PictureRecord: the incoming picture is
 * parsed into a copy of the kept record, the controls are bound straight to fields of that copy,
 * and OK builds the text back from it. The path between pages follows from the record's type and
 * separators. The record must be parsed and fitted before the window is described, and must
 * outlive it. However the wizard closes, the copy is kept for the next call.
 */
#include "designer/windows/mask_wizard_window.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "core/refusal.h"
#include "designer/base/texts.h"
#include "designer/windows/property_windows.h"
#include "platform/runtime/describe.h"
#include "platform/runtime/dialogs.h"
#include "platform/runtime/window.h"
#include "platform/text/text.h"

namespace kest::designer {
namespace {

namespace rt = kest::runtime;
namespace dt = kest::datetime;
using rt::ControlType;
using rt::EventCode;
using rt::Prop;
using rt::Rect;

constexpr long kPictureUnread = 8032;   // the picture the wizard opened on is none it knows
constexpr long kPictureTooLong = 8033;  // a built picture the field cannot hold

constexpr std::string_view kSection = "MaskWizard";
constexpr std::size_t kCaptionWidth = 20;
// After the type page 1, pages 2-8 are numeric, 9-12 scientific, 13-16 date, 17-20 time, 21-22
// pattern and 23 string. A page added or removed shifts these numbers, so FirstPage, LastPage, the
// exceptions in NextPage and PreviousPage and the page arguments in Describe must change with it.
constexpr int kPages = 23;

// Some keys are put together at run time, such as "Type:Radio" and a number, so a renamed key
// breaks a lookup without a compile error.
struct WizardText {
  const char* key;
  const char* english;
  const char* russian;
};
// In the order of the texts file's section.
constexpr WizardText kTexts[] = {
    {"Caption", "Picture", "Маска"},
    {"Type:Prompt", "Select picture type", "Выберите тип маски"},
    {"Type:Radio1", "None", "Нет"},
    {"Type:Radio2", "Numeric", "Числовая"},
    {"Type:Radio3", "Scientific", "Экспоненциальная"},
    {"Type:Radio4", "Date", "Дата"},
    {"Type:Radio5", "Time", "Время"},
    {"Type:Radio6", "Pattern", "Шаблон"},
    {"Type:Radio7", "String", "Строка"},
    {"Numeric_Size:Prompt1", "Max. number of digits,", "Наибольшее число цифр,"},
    {"Numeric_Size:Prompt2", "plus any formatting symbols:", "включая символы форматирования:"},
    {"Numeric_DecimalDigits:Prompt", "Number of decimal digits:", "Число десятичных знаков:"},
    {"Numeric_NegativeSign:Prompt", "Sign \"minus\" for negative values", "Знак \"минус\" для отрицательных значений"},
    {"Numeric_NegativeSign:Radio1", "Leading", "Впереди"},
    {"Numeric_NegativeSign:Radio2", "Trailing", "Сзади"},
    {"Numeric_NegativeSign:Radio3", "Brackets", "Скобки"},
    {"Numeric_NegativeSign:Radio4", "None", "Нет"},
    {"Numeric_Grouping:Prompt", "Grouping symbol", "Разделитель групп разрядов"},
    {"Numeric_Grouping:Radio1", "Comma", "Запятая"},
    {"Numeric_Grouping:Radio2", "Period", "Точка"},
    {"Numeric_Grouping:Radio3", "Hyphen", "Дефис"},
    {"Numeric_Grouping:Radio4", "Space", "Пробел"},
    {"Numeric_DecimalSeparator:Prompt", "Decimal separator", "Десятичный разделитель"},
    {"Numeric_DecimalSeparator:Radio1", "Period", "Точка"},
    {"Numeric_DecimalSeparator:Radio2", "Comma", "Запятая"},
    {"Numeric_LeadingCharacter:Prompt", "Leading zeroes", "Ведущие нули"},
    {"Numeric_LeadingCharacter:Radio1", "Clip", "Не заполнять"},
    {"Numeric_LeadingCharacter:Radio2", "(0) Zero", "(0) Нули"},
    {"Numeric_LeadingCharacter:Radio3", "( ) Space", "( ) Пробелы"},
    {"Numeric_LeadingCharacter:Radio4", "(*) Asterisk", "(*) Звездочки"},
    {"Numeric_Symbol:Prompt", "Currency symbol:", "Символ валюты:"},
    {"Numeric_Currency:Radio1", "None", "Нет"},
    {"Numeric_Currency:Radio2", "Leading", "Впереди"},
    {"Numeric_Currency:Radio3", "Trailing", "Сзади"},
    {"Numeric_BlankWhenZero:Check", "Display nothing when the value is zero.", "Ничего не выводить, если значение равно нулю."},
    {"Scientific_NumberOfCharacters:Prompt1", "Total number of digits", "Общее число цифр,"},
    {"Scientific_NumberOfCharacters:Prompt2", "plus any formatting symbols:", "включая символы форматирования:"},
    {"Scientific_LeadingDigits:Prompt", "Number of leading digits:", "Число цифр до запятой:"},
    {"Scientific_DecimalSeparator:Prompt", "Decimal separator", "Десятичный разделитель"},
    {"Scientific_DecimalSeparator:Radio1", "Period", "Точка"},
    {"Scientific_DecimalSeparator:Radio2", "Comma", "Запятая"},
    {"Scientific_Separator:Prompt", "Grouping separator", "Разделитель групп разрядов"},
    {"Scientific_Separator:Radio1", "Comma", "Запятая"},
    {"Scientific_Separator:Radio2", "Period", "Точка"},
    {"Scientific_Separator:Radio3", "Space", "Пробел"},
    {"Scientific_BlankWhenZero:Check", "Display nothing when the value is zero.", "Ничего не выводить, если значение равно нулю."},
    {"Date_Format:Prompt", "Select Date format", "Выберите формат даты"},
    {"Date_Separator:Prompt", "Separator", "Разделитель"},
    {"Date_Separator:Radio1", "(/) Standard", "(/) Стандартный"},
    {"Date_Separator:Radio2", "(.) Period", "(.) Точка"},
    {"Date_Separator:Radio3", "(-) Dash", "(-) Дефис"},
    {"Date_Separator:Radio4", "( ) Space", "( ) Пробел"},
    {"Date_Separator:Radio5", "(,) Comma", "(,) Запятая"},
    {"Date_LeadingCharacter:Prompt", "Leading zeroes", "Ведущие нули"},
    {"Date_LeadingCharacter:Radio1", "(0) Zero", "(0) Нуль"},
    {"Date_LeadingCharacter:Radio2", "Blank", "Пробел"},
    {"Date_BlankWhenZero:Check", "Display nothing when the value is zero.", "Ничего не выводить, если значение равно нулю."},
    {"Time_Format:Prompt", "Select Time format", "Выберите формат времени"},
    {"Time_Separator:Prompt", "Separator", "Разделитель"},
    {"Time_Separator:Radio1", "(:) Standard", "(:) Стандартный"},
    {"Time_Separator:Radio2", "(.) Period", "(.) Точка"},
    {"Time_Separator:Radio3", "(-) Dash", "(-) Дефис"},
    {"Time_Separator:Radio4", "( ) Space", "( ) Пробел"},
    {"Time_Separator:Radio5", "(,) Comma", "(,) Запятая"},
    {"Time_LeadingCharacter:Prompt", "Leading zeroes", "Ведущие нули"},
    {"Time_LeadingCharacter:Radio1", "(0) Zero", "(0) Нуль"},
    {"Time_LeadingCharacter:Radio2", "Blank", "Пробел"},
    {"Time_BlankWhenZero:Check", "Display nothing when the value is zero.", "Ничего не выводить, если значение равно нулю."},
    {"Pattern_Picture:Prompt1", "Pattern for formatting integer value", "Шаблон для форматирования целого значения"},
    {"Pattern_Picture:Prompt2", "Legend:", "Обозначения:"},
    {"Pattern_Picture:Prompt3", "- integer, blank if zero", "- цифра, пробел если ноль"},
    {"Pattern_Picture:Prompt4", "- integer", "- цифра"},
    {"Pattern_Picture:Prompt5", "- any displayable char except < and #", "- любой выводимый символ, кроме < и #"},
    {"Pattern_BlankWhenZero:Check", "Display nothing when the value is zero.", "Ничего не выводить, если значение равно нулю."},
    {"String_Length:Prompt", "Maximum length of the string:", "Наибольшая длина строки:"},
    {"PrevButton", "< &Back", "< &Назад"},
    {"NextButton", "&Next >", "&Далее >"},
    {"OkButton", "&Ok", "&Ok"},
    {"CancelButton", "Cancel", "Отменить"},
    {"DateFormat01", "mm/dd/yy            10/31/59", "мм/дд/гг            10/31/59"},
    {"DateFormat02", "mm/dd/yyyy          10/31/1959", "мм/дд/гггг          10/31/1959"},
    {"DateFormat03", "mmm dd, yyyy        OCT 31,1959", "ммм дд, гггг        ОКТ 31,1959"},
    {"DateFormat04", "mmmmmmmmm dd, yyyy  October 31, 1959", "ммммммммм дд, гггг  Октябрь 31, 1959"},
    {"DateFormat05", "dd/mm/yy            31/10/59", "дд/мм/гг            31/10/59"},
    {"DateFormat06", "dd/mm/yyyy          31/10/1959", "дд/мм/гггг          31/10/1959"},
    {"DateFormat07", "dd mmm yy           31 OCT 59", "дд ммм гг           31 ОКТ 59"},
    {"DateFormat08", "dd mmm yyyy         31 OCT 1959", "дд ммм гггг         31 ОКТ 1959"},
    {"DateFormat09", "yy/mm/dd            59/10/31", "гг/мм/дд            59/10/31"},
    {"DateFormat10", "yyyy/mm/dd          1959/10/31", "гггг/мм/дд          1959/10/31"},
    {"DateFormat11", "yymmdd              591031", "ггммдд              591031"},
    {"DateFormat12", "yyyymmdd            19591031", "ггггммдд            19591031"},
    {"DateFormat13", "mm/yy               10/59", "мм/гг               10/59"},
    {"DateFormat14", "mm/yyyy             10/1959", "мм/гггг             10/1959"},
    {"DateFormat15", "yy/mm               59/10", "гг/мм               59/10"},
    {"DateFormat16", "yyyy/mm             1959/10", "гггг/мм             1959/10"},
    {"DateFormat17", "Windows setting for Short Date", "Короткая дата настроек Windows"},
    {"DateFormat18", "Windows setting for Long Date", "Длинная дата настроек Windows"},
    {"TimeFormat1", "hh:mm         17:30", "чч:мм         17:30"},
    {"TimeFormat2", "hhmm          1730", "ччмм          1730"},
    {"TimeFormat3", "hh:mmXM       5:30PM", "чч:ммXM       5:30вч"},
    {"TimeFormat4", "hh:mm:ss      17:30:00", "чч:мм:сс      17:30:00"},
    {"TimeFormat5", "hhmmss        173000", "ччммсс        173000"},
    {"TimeFormat6", "hh:mm:ssXM    5:30:00PM", "чч:мм:ссXM    5:30:00вч"},
    {"TimeFormat7", "Windows setting for Short Time", "Короткое время настроек Windows"},
    {"TimeFormat8", "Windows setting for Long Time", "Длинное время настроек Windows"},
};

// An unknown key comes back as itself, so a missing text shows up on the screen as its key instead
// of failing.
std::string Text(std::string_view key) {
  for (const WizardText& t : kTexts)
    if (key == t.key) return ReportKitText(t.english, t.russian, key, kSection);
  return std::string(key);
}

std::mutex recordMutex;
// The record is created at first use and never deleted, so no destructor at program exit can take
// it from a thread that is still closing a wizard. Use the reference only while recordMutex is
// held.
dt::PictureRecord& Kept() {
  static auto* record = new dt::PictureRecord;
  return *record;
}

// A BYTE field shown by a spin, an option or a check: what comes back is
// held to the control's range, so a typed 300 never wraps.
rt::Binding BindByte(dt::BYTE& v, long low, long high) {
  // Both lambdas hold the field by reference, so the record must live as long as the window. Text
  // that is no number gives 0 from atol and then the low end: "abc" in a 1 to 255 spin stores 1,
  // and "300" stores 255.
  return rt::Binding{[&v] { return std::to_string(v); },
                     [&v, low, high](const std::string& s) {
                       v = static_cast<dt::BYTE>(std::clamp(std::atol(s.c_str()), low, high));
                     }};
}
rt::Binding BindClipped(std::string& v, std::size_t n) {
  return rt::Binding{[&v] { return v; }, [&v, n](const std::string& s) { v = text::Clip(s, n); }};
}

std::string PageUse(int page) { return "?PAGE" + std::to_string(page); }

// The page each type starts on (TYPE 2-7); None stays on the first.
int FirstPage(dt::BYTE type) {
  // These starts must rise with the type number, since PageTitle takes the last type whose start
  // is not beyond the page. The default covers None and unexpected values, for which Next stays on
  // page 1.
  switch (type) {
    case dt::kPictureNumeric: return 2;
    case dt::kPictureScientific: return 9;
    case dt::kPictureDate: return 13;
    case dt::kPictureTime: return 17;
    case dt::kPicturePattern: return 21;
    case dt::kPictureString: return 23;
    default: return 1;
  }
}
bool LastPage(int page) {
  return page == 8 || page == 12 || page == 16 || page == 20 || page == 22 || page == 23;
}
// A comma as scientific decimal separator takes the period as grouping, so
// the grouping page is passed over.
int NextPage(int page, const dt::PictureRecord& r) {
  // On page 1 the chosen type picks the branch: Date goes from 1 to 13. Page 10 leads to 11 when
  // the decimal separator is a period (1) and straight to 12 when it is a comma (2).
  if (page == 1) return FirstPage(r.TYPE);
  if (page == 10) return r.SCIENTIFIC.DECIMALSEPARATOR == 1 ? 11 : 12;
  return LastPage(page) ? page : page + 1;
}
// Goes back by the same rules NextPage goes forward, or the user would land on a page that was
// passed over. The first page of each type returns to 1, because the number below belongs to
// another type; page 12 returns to 11 or 10 by the decimal separator.
int PreviousPage(int page, const dt::PictureRecord& r) {
  if (page == 9 || page == 13 || page == 17 || page == 21 || page == 23) return 1;
  if (page == 12) return r.SCIENTIFIC.DECIMALSEPARATOR == 1 ? 11 : 10;
  return page > 1 ? page - 1 : 1;
}

// The tab of a page names its type; the first page the wizard itself.
std::string PageTitle(int page) {
  if (page == 1) return Text("Caption");
  dt::BYTE type = dt::kPictureString;
  // Keeps the last type that starts at or before the page. Page 11 passes numeric (2) and
  // scientific (9) but not date (13), so it is titled as scientific. The type number also ends the
  // key, so the radios of the type page and the tab titles share one text.
  for (dt::BYTE t = dt::kPictureNumeric; t <= dt::kPictureString; ++t)
    if (page >= FirstPage(t)) type = t;
  return Text("Type:Radio" + std::to_string(type));
}

// Collects the window description page by page, each control tied to its tab by the tab's name. A
// returned reference is filled in before the next control is added; keep that order, since adding
// may move the controls already held.
class Builder {
 public:
  Builder() {
    d_ = rt::ModalDialog(kMaskWizardLabel, Text("Caption"), 0, Rect{0, 0, 240, 156});
    rt::AddControl(d_, "?SHEET", ControlType::Sheet, kSheet);
    for (int page = 1; page <= kPages; ++page)
      rt::AddControl(d_, PageUse(page), ControlType::Tab, kSheet, PageTitle(page)).parent = "?SHEET";
  }
  rt::ControlDesc& Add(int page, std::string_view use, ControlType type, Rect at, std::string_view text = {}) {
    rt::ControlDesc& c = rt::AddControl(d_, use, type, at, text);
    c.parent = PageUse(page);
    return c;
  }
  void Prompt(int page, std::string_view use, long y, std::string_view key) {
    Add(page, use, ControlType::Prompt, Rect{12, y, 216, 10}, Text(key));
  }
  // An option box titled by its prompt, radios 1..count for the field.
  void Option(int page, std::string_view use, long y, std::string_view prompt, std::string_view radioKey, int count,
              dt::BYTE& field) {
    // The title takes 12 units, or 6 without a prompt, and each radio 12. The type box at y 24
    // with 7 radios is 12 + 4 + 84 = 100 high, and its radios start at y 36, 48 and so on to 108.
    const long title = prompt.empty() ? 6 : 12;  // room for the title above the first radio
    rt::ControlDesc& o = Add(page, use, ControlType::Option, Rect{12, y, 216, title + 4 + 12L * count},
                             prompt.empty() ? std::string() : Text(prompt));
    o.variable = BindByte(field, 1, count);
    for (int i = 1; i <= count; ++i) {
      rt::ControlDesc& r =
          rt::AddControl(d_, std::string(use) + ":RADIO" + std::to_string(i), ControlType::Radio,
                         Rect{20, y + title + 12L * (i - 1), 196, 10}, Text(std::string(radioKey) + std::to_string(i)));
      r.parent = std::string(use);
      r.value = std::to_string(i);
    }
  }
  void Spin(int page, std::string_view use, long y, long low, long high, dt::BYTE& field) {
    rt::ControlDesc& s = rt::AddSpin(d_, use, Rect{12, y, 40, 12}, low, high);
    s.parent = PageUse(page);
    s.variable = BindByte(field, low, high);
  }
  void Check(int page, std::string_view use, std::string_view key, dt::BYTE& field) {
    Add(page, use, ControlType::Check, Rect{12, 30, 216, 10}, Text(key)).variable = BindByte(field, 0, 1);
  }
  // The list is bound to no field: MaskWizardWindow fills its rows after opening, sets the
  // selection from the record and stores new selections itself.
  void List(int page, std::string_view use) {
    rt::ControlDesc& l = Add(page, use, ControlType::List, Rect{12, 40, 216, 84});
    l.format = "196L(2)";  // the list less its scroll bar
    l.vscroll = true;
  }
  // No parent is set, so the buttons belong to no tab and stay visible while pages are hidden; y
  // 136 puts them under the sheet, which ends at 4 + 126 = 130.
  rt::ControlDesc& Button(std::string_view use, long x, std::string_view key) {
    return rt::AddControl(d_, use, ControlType::Button, Rect{x, 136, 54, 14}, Text(key));
  }
  rt::WindowDesc& desc() { return d_; }

 private:
  static constexpr Rect kSheet{4, 4, 232, 126};
  rt::WindowDesc d_;
};

// Builds the pages of every type at once, so the user can change the type without a new window.
// The bindings point into r, so the caller must keep r in place until the window is gone.
rt::WindowDesc Describe(dt::PictureRecord& r) {
  Builder b;
  b.Option(1, "?TYPE", 24, "Type:Prompt", "Type:Radio", 7, r.TYPE);

  auto& n = r.NUMERIC;
  b.Prompt(2, "?NUMERIC:SIZEPROMPT1", 28, "Numeric_Size:Prompt1");
  b.Prompt(2, "?NUMERIC:SIZEPROMPT2", 38, "Numeric_Size:Prompt2");
  b.Spin(2, "?NUMERIC:SIZE", 50, 1, 255, n.SIZE);
  b.Prompt(2, "?NUMERIC:DECIMALDIGITSPROMPT", 72, "Numeric_DecimalDigits:Prompt");
  b.Spin(2, "?NUMERIC:DECIMALDIGITS", 84, 0, 255, n.DECIMALDIGITS);
  b.Option(3, "?NUMERIC:NEGATIVESIGN", 24, "Numeric_NegativeSign:Prompt", "Numeric_NegativeSign:Radio", 4,
           n.NEGATIVESIGN);
  b.Option(4, "?NUMERIC:GROUPING", 24, "Numeric_Grouping:Prompt", "Numeric_Grouping:Radio", 4, n.GROUPING);
  b.Option(5, "?NUMERIC:DECIMALSEPARATOR", 24, "Numeric_DecimalSeparator:Prompt", "Numeric_DecimalSeparator:Radio", 2,
           n.DECIMALSEPARATOR);
  b.Option(6, "?NUMERIC:LEADINGCHARACTER", 24, "Numeric_LeadingCharacter:Prompt", "Numeric_LeadingCharacter:Radio", 4,
           n.LEADINGCHARACTER);
  b.Add(7, "?NUMERIC:SYMBOLPROMPT", ControlType::Prompt, Rect{12, 30, 80, 10}, Text("Numeric_Symbol:Prompt"));
  rt::ControlDesc& symbol = b.Add(7, "?NUMERIC:SYMBOL", ControlType::Entry, Rect{96, 28, 60, 12});
  symbol.picture = "@s11";
  symbol.variable = BindClipped(n.SYMBOL, dt::kSymbolWidth);
  b.Option(7, "?NUMERIC:CURRENCY", 46, "", "Numeric_Currency:Radio", 3, n.CURRENCY);
  b.Check(8, "?NUMERIC:BLANKWHENZERO", "Numeric_BlankWhenZero:Check", n.BLANKWHENZERO);

  auto& s = r.SCIENTIFIC;
  b.Prompt(9, "?SCIENTIFIC:NUMBEROFCHARACTERSPROMPT1", 28, "Scientific_NumberOfCharacters:Prompt1");
  b.Prompt(9, "?SCIENTIFIC:NUMBEROFCHARACTERSPROMPT2", 38, "Scientific_NumberOfCharacters:Prompt2");
  b.Spin(9, "?SCIENTIFIC:NUMBEROFCHARACTERS", 50, 7, 255, s.NUMBEROFCHARACTERS);
  b.Prompt(9, "?SCIENTIFIC:LEADINGDIGITSPROMPT", 72, "Scientific_LeadingDigits:Prompt");
  b.Spin(9, "?SCIENTIFIC:LEADINGDIGITS", 84, 0, std::max(0, s.NUMBEROFCHARACTERS - 7), s.LEADINGDIGITS);
  b.Option(10, "?SCIENTIFIC:DECIMALSEPARATOR", 24, "Scientific_DecimalSeparator:Prompt",
           "Scientific_DecimalSeparator:Radio", 2, s.DECIMALSEPARATOR);
  b.Option(11, "?SCIENTIFIC:SEPARATOR", 24, "Scientific_Separator:Prompt", "Scientific_Separator:Radio", 3, s.SEPARATOR);
  b.Check(12, "?SCIENTIFIC:BLANKWHENZERO", "Scientific_BlankWhenZero:Check", s.BLANKWHENZERO);

  b.Prompt(13, "?DATE:FORMATPROMPT", 28, "Date_Format:Prompt");
  b.List(13, "?DATE:FORMAT");
  b.Option(14, "?DATE:SEPARATOR", 24, "Date_Separator:Prompt", "Date_Separator:Radio", 5, r.DATE.SEPARATOR);
  b.Option(15, "?DATE:LEADINGCHARACTER", 24, "Date_LeadingCharacter:Prompt", "Date_LeadingCharacter:Radio", 2,
           r.DATE.LEADINGCHARACTER);
  b.Check(16, "?DATE:BLANKWHENZERO", "Date_BlankWhenZero:Check", r.DATE.BLANKWHENZERO);

  b.Prompt(17, "?TIME:FORMATPROMPT", 28, "Time_Format:Prompt");
  b.List(17, "?TIME:FORMAT");
  b.Option(18, "?TIME:SEPARATOR", 24, "Time_Separator:Prompt", "Time_Separator:Radio", 5, r.TIME.SEPARATOR);
  b.Option(19, "?TIME:LEADINGCHARACTER", 24, "Time_LeadingCharacter:Prompt", "Time_LeadingCharacter:Radio", 2,
           r.TIME.LEADINGCHARACTER);
  b.Check(20, "?TIME:BLANKWHENZERO", "Time_BlankWhenZero:Check", r.TIME.BLANKWHENZERO);

  b.Prompt(21, "?PATTERN:PICTUREPROMPT1", 28, "Pattern_Picture:Prompt1");
  rt::ControlDesc& pattern = b.Add(21, "?PATTERN:PICTURE", ControlType::Entry, Rect{12, 40, 216, 12});
  pattern.picture = "@s128";
  pattern.variable = BindClipped(r.PATTERN.PICTURE, dt::kPatternWidth);
  b.Prompt(21, "?PATTERN:PICTUREPROMPT2", 60, "Pattern_Picture:Prompt2");
  const struct {
    const char* mark;
    long y;
  } legend[] = {{"<", 72}, {"#", 84}, {"x", 96}};
  for (int i = 0; i < 3; ++i) {
    // The legend's texts are numbered from 3, as Prompt1 and Prompt2 are the heading and the word
    // above the legend: "<" is explained by Pattern_Picture:Prompt3, "#" by Prompt4 and "x" by
    // Prompt5.
    const std::string line = std::to_string(i + 3);
    b.Add(21, "?PATTERN:LEGENDMARK" + line, ControlType::String, Rect{20, legend[i].y, 10, 10}, legend[i].mark);
    b.Add(21, "?PATTERN:PICTUREPROMPT" + line, ControlType::Prompt, Rect{32, legend[i].y, 196, 10},
          Text("Pattern_Picture:Prompt" + line));
  }
  b.Check(22, "?PATTERN:BLANKWHENZERO", "Pattern_BlankWhenZero:Check", r.PATTERN.BLANKWHENZERO);

  b.Prompt(23, "?STRING:LENGTHPROMPT", 28, "String_Length:Prompt");
  b.Spin(23, "?STRING:LENGTH", 40, 1, 255, r.STRING.LENGTH);

  b.Button("?BACK", 4, "PrevButton");
  b.Button("?NEXT", 62, "NextButton").defaultButton = true;
  b.Button("?OK", 124, "OkButton");
  b.Button("?CANCEL", 182, "CancelButton");
  return b.desc();
}

// Row i holds format i, so a list's selection is the FORMAT number itself and the order must not
// change. Date keys have two digits and time keys one: 1 gives DateFormat01 but TimeFormat1, and
// the wrong width would show the bare key in the row.
std::vector<rt::ListRow> FormatRows(const char* prefix, int count, bool twoDigits) {
  std::vector<rt::ListRow> rows;
  for (int i = 1; i <= count; ++i) {
    std::string n = std::to_string(i);
    if (twoDigits && n.size() < 2) n.insert(0, "0");
    rows.push_back(rt::ListRow{{Text(prefix + n)}});
  }
  return rows;
}

// Only the current page's tab is shown: the user moves through the pages
// with Back and Next alone.
void ShowPage(rt::Window& w, int page) {
  // Sets Hide on all tabs each time, so no previous page need be remembered. A tab's place on the
  // sheet equals its page number because the Builder adds them from 1 upwards.
  for (int p = 1; p <= kPages; ++p) w.Set(w.Control(PageUse(p)), Prop::Hide, p == page ? 0L : 1L);
  w.Set(w.Control("?SHEET"), Prop::Selected, static_cast<long>(page));
}

}  // namespace

dt::PictureRecord MaskWizardRecord() {
  std::lock_guard lk(recordMutex);
  return Kept();
}

// Replaces the whole record; when two wizards overlap, the one that closes last decides what the
// next call starts from.
void SetMaskWizardRecord(const dt::PictureRecord& record) {
  std::lock_guard lk(recordMutex);
  Kept() = record;
}

bool MaskWizardWindow(std::string& picture, std::size_t size) {
  // The wizard works on a copy and leaves it for the next call when it
  // closes, so two designers on two threads never edit one record at once.
  dt::PictureRecord r = MaskWizardRecord();
  bool refused = false;
  // A blank picture is a valid choice of no picture, so it brings up no refusal. The other fields
  // keep what the previous call left, ready if the user picks a type.
  if (text::Trim(picture).empty()) {
    r.TYPE = dt::kPictureNone;
  } else if (!dt::ParsePicture(picture, r)) {
    refused = true;
    r.TYPE = dt::kPictureNone;
  }
  dt::FitWizardLimits(r);
  // OK overwrites the caller's field, so the opening text is kept for the comparison at the end.
  const std::string opened = picture;

  // Declared after r, so the window with its bindings is destroyed before the record they point
  // into.
  rt::Window w(Describe(r));
  w.Open();
  if (refused) core::RefuseInBox(&w, 0, RefusalText(kPictureUnread));
  const std::string caption = text::Clip(Text("Caption"), kCaptionWidth);
  const int back = w.Control("?BACK"), next = w.Control("?NEXT"), ok = w.Control("?OK"), cancel = w.Control("?CANCEL");
  const int width = w.Control("?SCIENTIFIC:NUMBEROFCHARACTERS");
  const int leading = w.Control("?SCIENTIFIC:LEADINGDIGITS");
  const int scientificDecimal = w.Control("?SCIENTIFIC:DECIMALSEPARATOR");
  const int scientificGrouping = w.Control("?SCIENTIFIC:SEPARATOR");
  const int dates = w.Control("?DATE:FORMAT"), times = w.Control("?TIME:FORMAT");
  w.SetRows(dates, FormatRows("DateFormat", 18, true));
  w.SetRows(times, FormatRows("TimeFormat", 8, false));
  w.Set(dates, Prop::Selected, static_cast<long>(r.DATE.FORMAT));
  w.Set(times, Prop::Selected, static_cast<long>(r.TIME.FORMAT));

  // Keeps the leading digits within the width less 7, and that limit at 0 or more: at a width of
  // 20 a value of 15 drops to 13. The record is changed behind the control, so the control is
  // displayed again.
  auto fitLeading = [&] {
    const long high = std::max(0L, static_cast<long>(r.SCIENTIFIC.NUMBEROFCHARACTERS) - 7);
    w.Set(leading, Prop::RangeHigh, high);
    if (r.SCIENTIFIC.LEADINGDIGITS > high) r.SCIENTIFIC.LEADINGDIGITS = static_cast<dt::BYTE>(high);
    w.Display(leading);
  };
  int page = 1;
  auto show = [&] {
    ShowPage(w, page);
    w.Set(back, Prop::Disable, page == 1 ? 1L : 0L);
    // Next is off where NextPage would return the same page: on the first page with no type
    // chosen, and on a type's last page.
    w.Set(next, Prop::Disable, (page == 1 ? r.TYPE == dt::kPictureNone : LastPage(page)) ? 1L : 0L);
    w.Set(0, Prop::Text, caption + "  " + dt::PictureSample(r));
  };
  fitLeading();
  w.Display();
  show();

  while (w.Accept()) {
    const rt::Event e = w.event();
    if (e.code == EventCode::Accepted) {
      if (e.control == back) {
        page = PreviousPage(page, r);
      } else if (e.control == next) {
        page = NextPage(page, r);
      } else if (e.control == width) {
        fitLeading();
      } else if (e.control == scientificDecimal) {
        // The two separators must differ: a period as decimal (1) sets the grouping to comma (1),
        // a comma (2) sets it to period (2). This also replaces a grouping chosen earlier, such as
        // space.
        r.SCIENTIFIC.SEPARATOR = r.SCIENTIFIC.DECIMALSEPARATOR == 1 ? 1 : 2;
        w.Display(scientificGrouping);
      } else if (e.control == ok) {
        const std::string built = dt::BuildPicture(r);
        // The length is checked before the field is touched, so a refused picture leaves the
        // caller's text and the user's choices as they were.
        if (text::Length(built) > size) {
          core::RefuseInBox(&w, 0, RefusalText(kPictureTooLong));
        } else {
          picture = built;
          w.Post(EventCode::CloseWindow);
        }
      } else if (e.control == cancel) {
        w.Post(EventCode::CloseWindow);
      }
    } else if (e.code == EventCode::NewSelection) {
      if (e.control == dates || e.control == times) {
        const long row = w.GetLong(e.control, Prop::Selected);
        if (row >= 1) (e.control == dates ? r.DATE.FORMAT : r.TIME.FORMAT) = static_cast<dt::BYTE>(row);
      }
    }
    // Runs after every event, since the page, the type or a field shown in the sample may have
    // changed.
    show();
  }
  w.Close();
  // Reached after Cancel too, so abandoned choices are still the starting point of the next call;
  // only the caller's picture stays as it was.
  SetMaskWizardRecord(r);
  // OK on an unchanged picture gives false, just as Cancel does, so the caller sees no edit.
  return picture != opened;
}

void InstallMaskWizard() {
  SetPictureWizardHandler([](std::string& picture) { return MaskWizardWindow(picture, 20); });
}

}  // namespace kest::designer
