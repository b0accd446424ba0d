/*
 * Fills the name tree of a report expression as a flat queue in which order and level numbers
 * stand for the tree, so entries are appended branch by branch and a group line must come before
 * its members. EditReport runs the whole build: the report kind's own text first, because that
 * step empties the queue, then built-in names, functions and user variable groups, and last the
 * installed designer. Display texts pass through the texts file on the way in.
 * InsertDictionaryName works apart from the queue and only computes the new text of an entry
 * field.
 */
#include "designer/engine/dictionary.h"

#include <algorithm>
#include <array>
#include <cstdlib>

#include "designer/base/texts.h"
#include "designer/engine/expressions.h"
#include "platform/text/text.h"

namespace kest::designer {
namespace {

constexpr std::string_view kLevelQueue = "LevelQueue";
constexpr std::string_view kPrototypes = "Prototypes";
// The separator of the function groups: ten dashes, two blanks, the
// evaluator's name, two blanks, ten dashes.
constexpr std::string_view kFunctionSeparator = "----------  Kalvorn  ----------";
// A string object because a repeated character needs the count constructor; it fills the name
// field of the built-in group line.
const std::string kBuiltinSeparator(31, '-');

// Looks a display text up under the tree's own group of texts, with the English and Russian
// wordings as defaults.
std::string Queue(std::string_view english, std::string_view russian, std::string_view key) {
  return ReportKitText(english, russian, key, kLevelQueue);
}

// The whole trimmed text must be a decimal number: " 7 " gives 7, while "7a" and blank give 0. The
// copy supplies the terminating zero that strtol needs.
long NumberOf(std::string_view text) {
  const std::string t(text::Trim(text));
  char* end = nullptr;
  const long v = std::strtol(t.c_str(), &end, 10);
  return end != nullptr && *end == '\0' && !t.empty() ? v : 0;
}

// A root marker that the processed-files text may carry in place of a display text, with the
// wording and key that replace it.
struct Reserved {
  std::string_view root, english, russian, key;
};
constexpr std::array kReservedRoots = {
    Reserved{"@ProcessedTables", "Processed tables", "Обрабатываемые таблицы", "ProcessedTables"},
    Reserved{"@ProcessedFiles", "Processed files", "Обрабатываемые файлы", "ProcessedFiles"},
    Reserved{"@Others", "Others", "Прочие", "Others"},
    Reserved{"@Data", "Data", "Данные", "Data"},
    Reserved{"@Functions", "Functions", "Функции", "Functions"},
};

// --- the function lists ---------------------------------------------------------

struct FunctionRow {
  std::string_view english, russian;    // descriptions
  std::string_view inserted;            // English prototype or symbol
  std::string_view russianInserted;     // "" when the same
};

constexpr FunctionRow kArithmetic[] = {
    {"Addition", "Плюс", "+", ""},
    {"Subtraction", "Минус", "-", ""},
    {"Multiplication", "Умножить", "*", ""},
    {"Division", "Делить", "/", ""},
    {"Exponentiation", "Возведение в степень", "^", ""},
    {"Modulus Division", "Остаток от деления", "%", ""},
    {"Concatenation", "Конкатенция (слияние строк)", "&", ""},
    {"Left Parenthesis", "Скобка левая", "(", ""},
    {"Right Parenthesis", "Скобка правая", ")", ""},
    {"Elemrnt of an array or a string  - Left Square Bracket", "Элемент массива, строки - левая скобка", "[", ""},
    {"Elemrnt of an array or a string - Right Square Bracket", "Элемент массива, строки - правая скобка", "]", ""},
};

// Kept as constants because Translate recognizes the two CHOOSE forms by comparing the whole
// prototype. The table and the comparison must use the same text, or the form loses its key.
constexpr std::string_view kChooseLogicalEnglish = "CHOOSE(expression,if true,if false)";
constexpr std::string_view kChooseLogicalRussian = "CHOOSE(выражение,если истинно,если ложно)";
constexpr std::string_view kChooseNumericEnglish = "CHOOSE(number,value1,value2,value3,...)";
constexpr std::string_view kChooseNumericRussian = "CHOOSE(номер,значение1,значение2,значение3,...)";

// The words and symbols here are found again by their exact inserted text in Translate; a new
// operator also needs a key there to become translatable.
constexpr FunctionRow kLogical[] = {
    {"CHOOSE by logical expression", "Выбрать логически", kChooseLogicalEnglish, kChooseLogicalRussian},
    {"CHOOSE by integer numeric value", "Выбрать по номеру", kChooseNumericEnglish, kChooseNumericRussian},
    {"Boolean 'AND'", "Логическое 'И'", "AND", ""},
    {"Boolean 'OR'", "Логическое 'ИЛИ'", "OR", ""},
    {"Boolean 'NOT'", "Логическое 'НЕТ'", "NOT", ""},
    {"Boolean 'XOR'", "Исключающее 'ИЛИ'", "XOR", ""},
    {"Greater Than", "Больше", ">", ""},
    {"Less Then", "Меньше", "<", ""},
    {"Equal Sign", "Равно", "=", ""},
    {"Not Equal", "Не равно", "<>", ""},
    {"Greater Than Or Equal To", "Больше или равно", ">=", ""},
    {"Less Than Or Equal To", "Меньше или равно", "<=", ""},
};

constexpr FunctionRow kString[] = {
    {"Return repeated characters", "Повтор", "ALL(string [,length])", "ALL(строка,длина)"},
    {"Return Capitalized Text", "Все Слова С Заглавной Буквы", "CAPITALIZE(string)", "CAPITALIZE(строка)"},
    {"Return character from ASCII", "Символ из кода", "CHR(code)", "CHR(код)"},
    {"Return string without trailing spaces", "Отсечение замыкающих пробелов", "CLIP(string)", "CLIP(строка)"},
    {"Remove formatting from numeric string", "Удаление символов маски", "DEFORMAT(string,picture)",
     "DEFORMAT(строка,маска)"},
    {"Format numbers into a picture", "Форматировать в маску", "FORMAT(value,picture)", "FORMAT(выражение,маска)"},
    {"Search for entry in list", "Поиск вхождения в список",
     "INLIST(searchstring,liststring,liststring [,liststring...])",
     "INLIST(строка,значение,значение [,значение...])"},
    {"Search for substring", "Поиск подстроки", "INSTRING(substring,string [,step] [,start])",
     "INSTRING(подстрока,строка,шаг,старт)"},
    {"Return length of string", "Длина строки", "LEN(string)", "LEN(строка)"},
    {"Return lower case", "Преобразовать в нижний регистр", "LOWER(string)", "LOWER(строка)"},
    {"Check numeric string", "Проверка: является ли строка числом?", "NUMERIC(string)", "NUMERIC(строка)"},
    {"Return substring of string", "Часть строки", "SUB(string,position,length)", "SUB(строка,позиция,длина)"},
    {"Return upper case", "Преобразовать в верхний регистр", "UPPER(string)", "UPPER(строка)"},
    {"Return ASCII value", "Код из символа", "VAL(symbol)", "VAL(символ)"},
};

constexpr FunctionRow kMathematical[] = {
    {"Return absolute value", "Абсолютное значение", "ABS(expression)", "ABS(выражение)"},
    {"Check number within range", "Проверка вхождения в диапазон", "INRANGE(expression,low,high)",
     "INRANGE(выражение,нижний,верхний)"},
    {"Truncate fraction", "Целая часть числа", "INT(expression)", "INT(выражение)"},
    {"Return natural logarithm", "Натуральный логарифм", "LOGE(expression)", "LOGE(выражение)"},
    {"Return base 10 logarithm", "Десятичный логарифм", "LOG10(expression)", "LOG10(выражение)"},
    {"Return random number", "Случайная величина в диапазоне", "RANDOM(low,high)", "RANDOM(верхний,нижний)"},
    {"Return rounded number", "Округлить", "ROUND(expression,order)", "ROUND(выражение,модуль)"},
    {"Return square root", "Корень квадратный", "SQRT(expression)", "SQRT(выражение)"},
};

constexpr FunctionRow kTrigonometric[] = {
    {"Return sine", "Синус", "SIN(radians)", "SIN(радиан)"},
    {"Return cosine", "Косинус", "COS(radians)", "COS(радиан)"},
    {"Return tangent", "Тангенс", "TAN(radians)", "TAN(радиан)"},
    {"Return arcsine", "Арксинус", "ASIN(expression)", "ASIN(выражение)"},
    {"Return arccosine", "Арккосинус", "ACOS(expression)", "ACOS(выражение)"},
    {"Return arctangent", "Арктангенс", "ATAN(expression)", "ATAN(выражение)"},
};

constexpr FunctionRow kDateTime[] = {
    {"Return system date", "Сегодняшняя дата", "TODAY()", ""},
    {"Return system time", "Текущее время", "CLOCK()", ""},
    {"Return standard date", "Стандартная дата", "DATE(month,day,year)", "DATE(месяц,день,год)"},
    {"ДReturn day of month", "День месяца", "DAY(date)", "DAY(дата)"},
    {"Return month of date", "Месяц года", "MONTH(date)", "MONTH(дата)"},
    {"Return year of date", "Год из даты", "YEAR(date)", "YEAR(дата)"},
    {"Return age from base date", "Возраст", "AGE(birthdate [,base date])", "AGE(от,до)"},
};

// The "|"-separated list of one group in the language word's language.
template <std::size_t N>
std::string ListText(const FunctionRow (&rows)[N]) {
  // Asked once per list, so descriptions and prototypes of one list come out in the same language.
  const bool russian = LanguageIs("Russian");
  std::string out;
  for (std::size_t i = 0; i < N; ++i) {
    // The bar separates descriptions from inserted texts as well as row from row, giving
    // "Addition|+|Subtraction|-" and so on. No row text may contain a bar itself, or every later
    // pair would shift by one.
    if (i > 0) out += "|";
    const FunctionRow& r = rows[i];
    // An empty Russian prototype falls back to the English one, so under Russian the first row
    // gives "Плюс|+" and TODAY() stays as it is.
    out += std::string(russian ? r.russian : r.english) + "|" +
           std::string(russian && !r.russianInserted.empty() ? r.russianInserted : r.inserted);
  }
  return out;
}

// Symbols have no name to take a key from, so this table supplies one. A symbol without a row here
// keeps its built-in description.
struct SymbolKey {
  std::string_view symbol, key;
};
constexpr std::array kSymbolKeys = {
    SymbolKey{"+", "Addition"},           SymbolKey{"-", "Subtraction"},
    SymbolKey{"*", "Multiplication"},     SymbolKey{"/", "Division"},
    SymbolKey{"^", "Exponentiation"},     SymbolKey{"%", "ModulusDivision"},
    SymbolKey{"&", "Concatenation"},      SymbolKey{"(", "LeftParenthesis"},
    SymbolKey{")", "RightParenthesis"},   SymbolKey{"[", "LeftSquareBracket"},
    SymbolKey{"]", "RightSquareBracket"}, SymbolKey{">", "GreaterThan"},
    SymbolKey{"<", "LessThen"},           SymbolKey{"=", "EqualSign"},
    SymbolKey{"<>", "NotEqual"},          SymbolKey{">=", "GreaterThanOrEqualTo"},
    SymbolKey{"<=", "LessThanOrEqualTo"},
};

// Every list text is the default in every language: the texts file may
// replace a description, a prototype, or both.
void Translate(std::string& display, std::string& name) {
  // Copies of the incoming texts, since display is overwritten before the lookup for name is made
  // and both serve as defaults.
  const std::string d = display, n = name;
  const std::size_t paren = n.find('(');
  // For a prototype the key is the part before the parenthesis: "ABS(expression)" has it at index
  // 3 and gives "ABS". Requiring index 1 or more leaves the operator "(" to the symbol table, and
  // CHOOSE is held back because its two forms would share one key.
  if (paren != std::string::npos && paren >= 1 && n.rfind("CHOOSE", 0) != 0) {
    const std::string key = n.substr(0, paren);
    display = ReportKitText(d, d, key, kLevelQueue);
    name = ReportKitText(n, n, key, kPrototypes);
    return;
  }
  std::string_view key;
  // Either language's prototype leads to the same key, so one entry in the texts file serves both.
  if (n == kChooseLogicalEnglish || n == kChooseLogicalRussian) key = "CHOOSE_logical";
  if (n == kChooseNumericEnglish || n == kChooseNumericRussian) key = "CHOOSE_numeric";
  if (!key.empty()) {
    display = ReportKitText(d, d, key, kLevelQueue);
    name = ReportKitText(n, n, key, kPrototypes);
    return;
  }
  // The word is its own key. Only the description can be replaced here; the inserted word stays as
  // the list gave it.
  if (n == "AND" || n == "OR" || n == "NOT" || n == "XOR") {
    display = ReportKitText(d, d, n, kLevelQueue);
    return;
  }
  // Symbols too get only a new description. A name that matches nothing leaves both texts
  // unchanged.
  for (const SymbolKey& s : kSymbolKeys) {
    if (n == s.symbol) {
      display = ReportKitText(d, d, s.key, kLevelQueue);
      return;
    }
  }
}

// Group lines carry the separator as their name and kind 2, unlike the kind 5 of the entries below
// them.
void AddGroup(DictionaryQueue& queue, std::string_view english, std::string_view russian,
              std::string_view key, long level) {
  AddDictionaryEntry(queue, Queue(english, russian, key), kFunctionSeparator, "", "", 2, level);
}

// A local static exists from its first use on, so a designer can be installed during start-up
// whatever the order in which source files are initialized. It stays empty until then.
ReportDesignerProcedure& Designer() {
  static ReportDesignerProcedure designer;
  return designer;
}

}  // namespace

void AddDictionaryEntry(DictionaryQueue& queue, std::string_view display, std::string_view name,
                        std::string_view picture, std::string_view heading, short kind, long level,
                        std::size_t position) {
  DictionaryEntry e;
  e.MARKFLAG = 0;
  // Each text is cut to its field size here, so callers may pass longer ones.
  e.DISPLAY = text::Clip(display, kDisplaySize);
  e.FIELDNAME = text::Clip(name, kFieldNameSize);
  e.FIELDPICTURE = text::Clip(picture, kFieldPictureSize);
  e.COLUMNHEADING = text::Clip(heading, kHeadingSize);
  e.ICON = kind;
  e.LEVEL = level;
  // A position past the end appends as 0 does. With three entries, 2 inserts before the second and
  // 4 appends.
  if (position == 0 || position > queue.size()) {
    queue.push_back(std::move(e));
  } else {
    queue.insert(queue.begin() + static_cast<std::ptrdiff_t>(position - 1), std::move(e));
  }
}

void BuildDictionary(ReportJob& job) {
  // Starting from empty keeps a second call from doubling the tree, but also drops whatever the
  // other Add functions put there.
  job.LEVELQUEUE.clear();
  const std::string_view s = job.LEVELSTRING;
  std::array<std::string, 5> fields;
  std::size_t have = 0, start = 0;
  // A field counts only once its closing bar is found, so text behind the last bar is ignored and
  // a group of fewer than five fields adds no entry.
  for (std::size_t bar = s.find('|'); bar != std::string_view::npos; bar = s.find('|', start)) {
    // have stays below 5 here because it returns to 0 whenever the fifth field is complete.
    fields[have++] = text::Clip(s.substr(start, bar - start), kProcessedFieldSize);
    start = bar + 1;
    if (have < fields.size()) continue;
    have = 0;
    // The fields are display, kind, level, name and picture, in that order: "Name|5|2|NAME|@s30|"
    // becomes a level 2 entry of kind 5 with picture @s30.
    std::string display = fields[0];
    // Only a leading "@" can mark a reserved root; one that is not in the table keeps its text as
    // the display.
    if (!display.empty() && display[0] == '@') {
      for (const Reserved& r : kReservedRoots) {
        if (text::Equal(display, r.root)) display = Queue(r.english, r.russian, r.key);
      }
    }
    AddDictionaryEntry(job.LEVELQUEUE, display, fields[3], fields[4], "", static_cast<short>(NumberOf(fields[1])),
                       NumberOf(fields[2]));
  }
}

void AddBuiltinVariables(DictionaryQueue& queue) {
  AddDictionaryEntry(queue, Queue("Built-in Variables", "Встроенные переменные", "Built-inVariables"),
                     kBuiltinSeparator, "", "", 2, -1);
  struct Builtin {
    std::string_view english, russian, key, picture;
  };
  const Builtin names[] = {
      {"Report Title", "Наименование отчета", "ReportTitle", ""},
      {"Record Counter", "Счетчик записей", "RecordCounter", "@N_6"},
      {"Page Counter", "Счетчик страниц", "PageCounter", "@N3"},
      {"Total Of Pages", "Всего страниц", "TotalOfPages", ""},
  };
  for (const Builtin& b : names) {
    const std::string display = Queue(b.english, b.russian, b.key);
    // The inserted name is made from the translated display text, "Page Counter" giving
    // "Page_Counter", so replacing the text changes the name as well.
    AddDictionaryEntry(queue, display, MakeBindName(display), b.picture, "", 5, 2);
  }
}

void AddFunctionEntries(DictionaryQueue& queue, std::string_view list) {
  std::string display;
  // False while a description is expected, true while its inserted text is. An entry is added only
  // on the second, so a description left alone at the end adds nothing, and neither does an empty
  // list.
  bool even = false;
  std::size_t start = 0;
  for (;;) {
    const std::size_t bar = list.find('|', start);
    const std::string_view piece = list.substr(start, bar == std::string_view::npos ? std::string_view::npos : bar - start);
    if (!even) {
      display = text::Clip(piece, kDisplaySize);
    } else {
      std::string name = text::Clip(piece, kFieldNameSize);
      // Translation comes after the cut to field size, so a prototype longer than its field would
      // no longer equal the constants Translate compares with. Replacement texts are cut again
      // when the entry is added.
      Translate(display, name);
      AddDictionaryEntry(queue, display, name, "", "", 5, 3);
    }
    even = !even;
    if (bar == std::string_view::npos) break;
    start = bar + 1;
  }
}

// The order of calls is the tree: each list goes under the group line just before it. The levels
// run 0 for the root, -1 and -2 for the groups and 3 for the functions.
void FillFunctionList(DictionaryQueue& queue) {
  AddDictionaryEntry(queue, Queue("Standard", "Стандартные", "Standard"), kFunctionSeparator, "", "", 1, 0);
  AddGroup(queue, "Operators", "Операторы", "Operators", -1);
  AddGroup(queue, "Arithmetic", "Арифметические", "Arithmetic", -2);
  AddFunctionEntries(queue, ListText(kArithmetic));
  AddGroup(queue, "Logical", "Логические", "Logical", -2);
  AddFunctionEntries(queue, ListText(kLogical));
  AddGroup(queue, "Functions", "Функции", "Functions", -1);
  AddGroup(queue, "String", "Обработки строк", "String", -2);
  AddFunctionEntries(queue, ListText(kString));
  AddGroup(queue, "Mathematical", "Математические", "Mathematical", -2);
  AddFunctionEntries(queue, ListText(kMathematical));
  AddGroup(queue, "Trigonometric", "Тригонометрические", "Trigonometric", -2);
  AddFunctionEntries(queue, ListText(kTrigonometric));
  AddGroup(queue, "Date/Time", "Даты/Времени", "Date/Time", -2);
  AddFunctionEntries(queue, ListText(kDateTime));
}

// These wordings live in functions so that whoever searches the tree by display text asks for the
// same text that built it.
std::string CalculatedFieldsText() { return Queue("Calculated Fields", "Вычисляемые переменные", "CalcFields"); }
std::string GatherTotalsText() { return Queue("Gather Totals", "Накопительные итоги", "GatherTotals"); }
std::string GroupTotalsText() { return Queue("Group Totals", "Итоги группы", "GroupTotals"); }
std::string GrandTotalsText() { return Queue("Grand Totals", "Итоги общие", "GrandTotals"); }
std::string PageTotalsText() { return Queue("Page Totals", "Итоги страничные", "PageTotals"); }

// Grand and page totals have level 2 and so sit below Gather Totals at level 1; their order must
// stay. Group Totals gets no line here.
void AddUserVariableGroups(DictionaryQueue& queue) {
  AddDictionaryEntry(queue, Queue("User Variables", "Переменные пользователя", "UserVariables"), "", "", "", 1, 0);
  AddDictionaryEntry(queue, CalculatedFieldsText(), "", "", "", 2, 1);
  AddDictionaryEntry(queue, GatherTotalsText(), "", "", "", 2, 1);
  AddDictionaryEntry(queue, GrandTotalsText(), "", "", "", 2, 2);
  AddDictionaryEntry(queue, PageTotalsText(), "", "", "", 2, 2);
}

NameInsertion InsertDictionaryName(std::string_view target, std::size_t size, long selStart, long selEnd,
                                   std::string_view name, bool formulaMode, const std::string* pictureTarget,
                                   std::string_view entryPicture) {
  NameInsertion out;
  const std::string clippedName(text::TrimRight(name));
  const bool blank = text::Trim(target).empty();
  // The entry's picture is taken over only when both the target and the picture target are blank,
  // so a picture already entered is kept.
  if (pictureTarget != nullptr && !text::Trim(entryPicture).empty() && blank && text::Trim(*pictureTarget).empty()) {
    out.pictureSet = true;
    out.picture = std::string(text::TrimRight(entryPicture));
  }
  // Cuts by characters, not bytes: the prefix up to the last wanted character is taken, then the
  // byte length of the prefix before the first is skipped. chars("abcdef", 3, 2) clips to "abcd",
  // skips "ab" and gives "cd". Counts below zero are raised to zero.
  const auto chars = [](std::string_view s, long from, long count) {  // from is 1-based
    return text::Clip(text::Clip(s, static_cast<std::size_t>(std::max(0L, from - 1 + count))).substr(
                          text::Clip(s, static_cast<std::size_t>(std::max(0L, from - 1))).size()),
                      static_cast<std::size_t>(std::max(0L, count)));
  };
  if (blank) {
    out.text = formulaMode ? "=" + clippedName + " " : clippedName;
    // The cursor lands behind what was inserted: "ABC" gives 4, and as a formula "=ABC " gives 6,
    // past the "=" and the blank.
    out.cursor = static_cast<long>(text::Length(clippedName)) + (formulaMode ? 2 + 1 : 1);
  } else {
    std::string t(target);
    const auto length = static_cast<long>(text::Length(t));
    // length + 1 is the place behind the last character; a start outside the text is pulled to the
    // nearest end.
    const long start = std::clamp(selStart, 1L, length + 1);
    // Removes the selection first. In "abcdef" with 3 and 5, "ab" and "ef" remain and the name
    // goes between them.
    if (selEnd > start) t = chars(t, 1, start - 1) + chars(t, selEnd, length - selEnd + 1);
    const std::string before = chars(t, 1, start - 1);
    const std::string rest(text::TrimRight(chars(t, start, static_cast<long>(text::Length(t)) - start + 1)));
    const std::string charBefore = start > 1 ? chars(t, start - 1, 1) : "";
    const std::string charAt = chars(t, start, 1);
    // A blank is added only on a side where a character other than a blank touches the name, which
    // keeps it from running into its neighbours without doubling blanks.
    const bool prefix = start > 1 && charBefore != " ";
    const bool suffix = !charAt.empty() && charAt != " ";
    out.text = before + (prefix ? " " : "") + clippedName + (suffix ? " " : "") + rest;
    // Inserting "X" at 3 in "a+b" gives "a+ X b" and 1 + 3 + 1 + 1 = 6, the place of "b".
    out.cursor = static_cast<long>(text::Length(clippedName)) + start + (prefix ? 1 : 0) + (suffix ? 1 : 0);
  }
  // A name that does not fit would cut the end of the user's text.
  if (text::Length(text::TrimRight(out.text)) > size) return NameInsertion{};
  // Set only after the size test, so a refused name also gives back no picture.
  out.ok = true;
  return out;
}

void SetReportDesigner(ReportDesignerProcedure designer) { Designer() = std::move(designer); }

// Names are bound before the designer opens, so it can evaluate expressions at once. With no
// designer installed, the tree and the bindings are still prepared.
void EditReport(ReportJob& job) {
  BuildDictionary(job);
  AddBuiltinVariables(job.LEVELQUEUE);
  FillFunctionList(job.LEVELQUEUE);
  AddUserVariableGroups(job.LEVELQUEUE);
  BindBuiltinNames(job);
  if (Designer()) Designer()(job);
}

}  // namespace kest::designer
