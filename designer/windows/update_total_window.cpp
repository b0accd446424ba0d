/*
 * Adds or changes a user variable on a dictionary line and turns the texts picked in the window
 * into the numbers the variable stores. UpdateTotalWindow loads a Work record, opens the window
 * laid out by Describe and loops until Save, Cancel or closing; until Save passes its name check
 * the queue stays as it was. The list texts are the link in both directions: TotalTypeTexts and
 * EvaluateOnChoices give them in an order that fixes the stored numbers, and Save looks the chosen
 * text up in the same lists. Line positions count from 1, so the entry itself is queue[position -
 * 1].
 */
#include "designer/windows/update_total_window.h"

#include "core/refusal.h"
#include "designer/base/texts.h"
#include "designer/engine/expressions.h"
#include "designer/windows/name_search_window.h"
#include "designer/windows/property_windows.h"
#include "platform/expr/expr.h"
#include "platform/runtime/describe.h"
#include "platform/runtime/dialogs.h"
#include "platform/runtime/keys.h"
#include "platform/runtime/window.h"
#include "platform/text/text.h"

namespace kest::designer {
namespace {

namespace rt = kest::runtime;

constexpr long kBadVariableName = 8040;  // a name the report file could not read back whole

constexpr std::string_view kSection = "Dictionary";
// Relies on the function keys having consecutive key codes.
constexpr rt::KeyCode kF2 = rt::key::F1 + 1;

std::string Dict(std::string_view english, std::string_view russian, std::string_view key) {
  return ReportKitText(english, russian, key, kSection);
}

// Gives the position, from 1, of the last entry with this text, so an earlier line with the same
// text is passed over. With 10 entries a match at index 7 gives 8 and no match gives 11, which
// callers use as a bound just past the end.
std::size_t FindFromEnd(const DictionaryQueue& q, const std::string& display) {
  for (std::size_t i = q.size(); i-- > 0;) {
    if (q[i].DISPLAY == display) return i + 1;
  }
  return q.size() + 1;  // absent: the number of entries plus one
}

// A letter is taken to be a character whose upper and lower case differ, which covers Latin and
// Cyrillic alike. Digits, "_" and letters of scripts without case fail, and so does an empty
// string.
bool StartsWithLetter(std::string_view s) {
  std::size_t pos = 0;
  if (s.empty()) return false;
  const char32_t c = text::DecodeAt(s, pos);
  return text::UpperChar(c) != text::LowerChar(c);
}

// The window's work record, bound to its controls.
struct Work {
  // totalType and evaluateOn hold the list texts and not their numbers; the numbers are worked out
  // only on Save.
  std::string name, picture, expression, totalType, evaluateOn;
};

// The Russian texts set here are more than defaults: Translate reads them back from the controls
// as the Russian side of each pair. Each control's reference is finished with before the next
// AddControl, so nothing depends on whether adding moves the earlier controls.
rt::WindowDesc Describe(Work& w, const std::vector<std::string>& types, const std::vector<std::string>& choices) {
  rt::WindowDesc d;
  d.label = std::string(kUpdateTotalLabel);
  d.title = "Свойства";
  d.at = {0, 0, 260, 130};
  d.centered = true;
  d.modal = true;
  const auto join = [](const std::vector<std::string>& items) {
    std::string out;
    // The separator goes before every item but the first, so "Sum" and "Average" become
    // "Sum|Average".
    for (std::size_t i = 0; i < items.size(); ++i) out += (i ? "|" : "") + items[i];
    return out;
  };
  rt::AddControl(d, "?UTWFIELDNAMEPROMPT", rt::ControlType::Prompt, {6, 8, 70, 10}, "Имя переменной:");
  rt::ControlDesc& name = rt::AddControl(d, "?UTWFIELDNAME", rt::ControlType::Entry, {80, 6, 174, 12});
  name.picture = "@s64";
  name.variable = rt::Bind(w.name);
  rt::AddControl(d, "?UTWFIELDTOTOTALBOX", rt::ControlType::Prompt, {6, 24, 150, 10}, "Поле/выражение для итога");
  rt::ControlDesc& expression = rt::AddControl(d, "?UTWFIELDTOTOTAL", rt::ControlType::Entry, {6, 36, 230, 12});
  expression.picture = "@s512";
  expression.variable = rt::Bind(w.expression);
  rt::ControlDesc& search = rt::AddControl(d, "?UTWNAMESEARCH", rt::ControlType::Button, {240, 36, 14, 12}, "...");
  search.tip = "Поиск имени - F2";
  rt::AddControl(d, "?UTWPICTUREPROMPT", rt::ControlType::Prompt, {6, 54, 70, 10}, "&Маска:");
  rt::ControlDesc& picture = rt::AddControl(d, "?UTWFIELDPICTURE", rt::ControlType::Entry, {80, 52, 156, 12});
  picture.picture = "@s20";
  picture.variable = rt::Bind(w.picture);
  rt::ControlDesc& wizard = rt::AddControl(d, "?UTWCALLMASKWIZARD", rt::ControlType::Button, {240, 52, 14, 12}, "...");
  wizard.tip = "Мастер масок";
  rt::AddControl(d, "?UTWTOTALTYPEPROMPT", rt::ControlType::Prompt, {6, 72, 70, 10}, "Тип итога:");
  rt::ControlDesc& type = rt::AddControl(d, "?UTWTOTALTYPE", rt::ControlType::DropList, {80, 70, 174, 12});
  type.from = join(types);
  type.variable = rt::Bind(w.totalType);
  rt::AddControl(d, "?UTWEVALUATEONPROMPT", rt::ControlType::Prompt, {6, 88, 70, 10}, "Вычислять:");
  rt::ControlDesc& on = rt::AddControl(d, "?UTWEVALUATEON", rt::ControlType::DropList, {80, 86, 174, 12});
  on.from = join(choices);
  on.variable = rt::Bind(w.evaluateOn);
  rt::ControlDesc& ok = rt::AddControl(d, "?UTWOKBUTTON", rt::ControlType::Button, {140, 108, 54, 16}, "&Сохранить");
  ok.defaultButton = true;
  rt::AddControl(d, "?UTWCANCELBUTTON", rt::ControlType::Button, {200, 108, 54, 16}, "&Отменить");
  return d;
}

// Needs the texts from Describe still in the controls, since each one is passed on as the Russian
// wording. A Russian text is therefore changed in Describe, an English one here.
void Translate(rt::Window& w) {
  const auto set = [&](const char* use, std::string_view english, std::string_view key) {
    const int c = w.Control(use);
    w.Set(c, rt::Prop::Text, Dict(english, w.Get(c, rt::Prop::Text), key));
  };
  w.Set(0, rt::Prop::Text, Dict("Properties", w.title(), "UTWCaption"));
  set("?UTWFIELDNAMEPROMPT", "Assign name:", "UTWFieldNamePrompt");
  set("?UTWFIELDTOTOTALBOX", "Field/expression to total", "UTWFieldToTotalBox");
  set("?UTWTOTALTYPEPROMPT", "Total type:", "UTWTotalTypePrompt");
  set("?UTWEVALUATEONPROMPT", "Evaluate On:", "UTWEvaluateOnPrompt");
  set("?UTWOKBUTTON", "&Save", "UTWOkButton");
  set("?UTWCANCELBUTTON", "&Cancel", "UTWCancelButton");
  const int search = w.Control("?UTWNAMESEARCH");
  w.Set(search, rt::Prop::Tip, Dict("Name search - F2", w.Get(search, rt::Prop::Tip), "UTWNameSearch"));
  const int prompt = w.Control("?UTWPICTUREPROMPT");
  // The picture prompt and the wizard's tip use the texts of another section, so they bypass Dict,
  // which is tied to the "Dictionary" section.
  w.Set(prompt, rt::Prop::Text, ReportKitText("&Picture:", w.Get(prompt, rt::Prop::Text), "PicturePrompt",
                                               "ObjectPropertiesWindow"));
  const int wizard = w.Control("?UTWCALLMASKWIZARD");
  w.Set(wizard, rt::Prop::Tip, ReportKitText("Picture wizard", w.Get(wizard, rt::Prop::Tip),
                                             "TOPWCallMaskWizardTip", "ObjectPropertiesWindow"));
}

// A name search of the window's own, over a copy of the dictionary, so that
// the branches opened there stay there; names go into the expression, a
// field's picture into a blank picture.
void NestedNameSearch(rt::Window& w, const DictionaryQueue& queue, Work& work) {
  // Brings what was typed into work first, because the search is handed pointers to work's
  // expression and picture.
  w.Update();
  DictionaryQueue copy = CopyDictionary(queue);
  NameSearchRequest r;
  long modified = 0, position = 0;
  r.dictionary = &copy;
  r.target = &work.expression;
  r.target_size = kVariableExpressionSize;
  r.target_control = w.Control("?UTWFIELDTOTOTAL");
  r.picture = &work.picture;
  // These point to locals, so what the search reports about changes and position ends here and
  // does not reach the caller of UpdateTotalWindow.
  r.modified = &modified;
  r.position = &position;
  // The flag must be true only while this search runs, so it is put back as soon as the search
  // returns.
  NameSearchNested = true;
  RunNameSearch(r);
  NameSearchNested = false;
  w.Display();
}

}  // namespace

// The order is the stored format: a text's index plus 1 is its TOTALTYPE, and UpdateTotalWindow
// also picks entries 0 and 5 by index. A new type can only go at the end.
std::vector<std::string> TotalTypeTexts() {
  return {Dict("Sum", "Сумма", "TotalSum"),         Dict("Average", "Среднее", "TotalAvg"),
          Dict("Count", "Счетчик", "TotalCnt"),     Dict("Minimum", "Минимум", "TotalMin"),
          Dict("Maximum", "Максимум", "TotalMax"),  Dict("Evaluate", "Расчет", "TotalOth")};
}

// The order matters to EncodeEvaluateOn and DecodeEvaluateOn, which count back from the last two
// items. Those two must stay last, and the groups must stay directly before them in dictionary
// order.
std::vector<std::string> EvaluateOnChoices(const DictionaryQueue& queue, bool calculated) {
  std::vector<std::string> out;
  if (calculated) out.push_back(Dict("At The Start Of The Report", "В начале отчета", "OnTheStartOfReport"));
  out.push_back(Dict("At Each Record Retrieve", "После каждой записи", "OnTheEachRecord"));
  const std::string group = GroupTotalsText();
  const std::string groupEnd = Dict("At The End Of The Group", "В конце группы", "OnTheEndOfGroup");
  // Only group lines from the last "Gather Totals" line onwards count. When that line is absent
  // the start is size + 1, so the loop does not run and no group is offered.
  for (std::size_t i = FindFromEnd(queue, GatherTotalsText()); i <= queue.size(); ++i) {
    const DictionaryEntry& e = queue[i - 1];
    // The field name tells the groups apart, as in "At The End Of The Group (CITY)"; Save later
    // finds the choice by this whole text.
    if (e.DISPLAY == group) out.push_back(groupEnd + " (" + std::string(text::TrimRight(e.FIELDNAME)) + ")");
  }
  out.push_back(Dict("At The End Of The Report", "В конце отчета", "OnTheEndOfReport"));
  out.push_back(Dict("At The End Of Every Page", "В конце страницы", "OnTheEndOfPage"));
  return out;
}

// Counts backwards from "At The End Of The Report", which is 0, with the end of every page at -1.
// With two groups the list is record, group, group, report, page: before is 3, so the record
// choice gives 3, the groups 2 and 1. Because the count runs from the back, the extra first item
// of a calculated field leaves the other values unchanged.
long EncodeEvaluateOn(const std::vector<std::string>& choices, std::size_t n) {
  const auto before = static_cast<long>(choices.size()) - 2;  // items before "At The End Of The Report"
  return before + 1 - static_cast<long>(n);
}

// Reverses EncodeEvaluateOn for the same list: with five choices a stored 2 gives 3 + 1 - 2 = 2,
// the first group. A value that falls outside the list, for instance after groups were removed,
// gives the first choice, so the result is a valid position.
std::size_t DecodeEvaluateOn(const std::vector<std::string>& choices, long evaluateOn) {
  const auto before = static_cast<long>(choices.size()) - 2;
  const long n = before + 1 - evaluateOn;
  return n >= 1 && n <= static_cast<long>(choices.size()) ? static_cast<std::size_t>(n) : 1;
}

// The "Calculated Fields" line itself belongs to the area. Without a "Gather Totals" line the area
// runs to the end of the queue, and without a "Calculated Fields" line the last test makes the
// answer false for any position.
bool InCalculatedArea(const DictionaryQueue& queue, std::size_t position) {
  const std::size_t calculated = FindFromEnd(queue, CalculatedFieldsText());
  const std::size_t gather = FindFromEnd(queue, GatherTotalsText());
  return position >= calculated && position < gather && calculated <= queue.size();
}

bool UpdateTotalWindow(DictionaryQueue& queue, std::size_t& position, long mode, long& modified) {
  // The range is checked before the next line reads queue[position - 1], and a line without a
  // variable cannot be changed.
  if ((mode != 1 && mode != 2) || position < 1 || position > queue.size()) return false;
  if (mode == 2 && !queue[position - 1].USERVARIABLE) return false;
  const bool calculated = InCalculatedArea(queue, position);
  const std::vector<std::string> types = TotalTypeTexts();
  const std::vector<std::string> choices = EvaluateOnChoices(queue, calculated);
  Work work;
  if (mode == 1) {
    // Both defaults for the moment of evaluation mean each record: the calculated list has the
    // start of the report in front, which moves that choice to index 1.
    work.totalType = calculated ? types[5] : types[0];
    work.evaluateOn = calculated ? choices[1] : choices[0];
  } else {
    const ReportVariable& v = *queue[position - 1].USERVARIABLE;
    work.name = std::string(text::TrimRight(v.FIELDNAME));
    work.picture = std::string(text::TrimRight(v.FIELDPICTURE));
    work.expression = std::string(text::TrimRight(v.FIELDTOTOTAL));
    // A calculated field is shown as "Evaluate" whatever is stored, and a stored type outside 1 to
    // 6 falls back to it instead of indexing past the list.
    work.totalType = calculated || v.TOTALTYPE < 1 || v.TOTALTYPE > 6 ? types[5] : types[v.TOTALTYPE - 1];
    work.evaluateOn = choices[DecodeEvaluateOn(choices, v.EVALUATEON) - 1];
  }
  // The controls are bound to work's strings, so work is declared before the window and outlives
  // it.
  rt::Window w(Describe(work, types, choices));
  w.Open();
  Translate(w);
  const int typeControl = w.Control("?UTWTOTALTYPE");
  // With the list disabled the type stays at "Evaluate", which the code above has set for
  // calculated fields.
  if (calculated) w.Set(typeControl, rt::Prop::Disable, 1L);
  w.Alert(0, kF2);
  w.Display();
  bool saved = false;
  while (w.Accept()) {
    const rt::Event& e = w.event();
    const bool f2 = e.code == rt::EventCode::AlertKey && rt::Keycode() == kF2;
    if (e.code == rt::EventCode::Accepted && e.control == w.Control("?UTWCALLMASKWIZARD")) {
      w.Update();
      if (RunPictureWizard(work.picture)) w.Display(w.Control("?UTWFIELDPICTURE"));
      continue;
    }
    if (f2 || (e.code == rt::EventCode::Accepted && e.control == w.Control("?UTWNAMESEARCH"))) {
      NestedNameSearch(w, queue, work);
      continue;
    }
    if (e.code != rt::EventCode::Accepted) continue;
    if (e.control == w.Control("?UTWCANCELBUTTON")) break;
    if (e.control != w.Control("?UTWOKBUTTON")) continue;
    w.Update();
    // A name with "@" would be split there when the report is read back, and
    // one that does not fit the file with its picture would be cut.
    const std::string picturePart = !work.picture.empty() && work.picture[0] == '@' ? std::string(text::TrimRight(work.picture)) : "";
    // The length is measured on the name as MakeBindName gives it, the form that is stored, plus
    // the picture when that begins with "@". A blank name fails the letter test. After a refusal
    // the loop goes on, so the window stays open with its entries.
    if (!StartsWithLetter(text::Trim(work.name)) || work.name.find('@') != std::string::npos ||
        text::Length(MakeBindName(text::Trim(work.name)) + picturePart) > kVariableNameSize) {
      core::RefuseInBox(&w, w.Control("?UTWFIELDNAME"), RefusalText(kBadVariableName));
      continue;
    }
    const std::string name = MakeBindName(text::Trim(work.name));
    const std::string display =
        std::string(text::TrimRight(work.totalType)) + "(" + std::string(text::TrimRight(work.expression)) + ")";
    ReportVariable* v = nullptr;
    if (mode == 1) {
      DictionaryEntry& current = queue[position - 1];
      DictionaryEntry line;
      // After a variable line (icon 5) the new one becomes its sibling; after any other line it
      // becomes a child one level deeper. A negative level marks a closed branch: a line at -2
      // gets a child at 3 and is itself set to 2. current refers into the queue, so it must not be
      // used after the insert below.
      if (current.ICON != 5) {
        line.LEVEL = (current.LEVEL < 0 ? -current.LEVEL : current.LEVEL) + 1;
        if (current.LEVEL < 0) current.LEVEL = -current.LEVEL;  // the group opens
      } else {
        line.LEVEL = current.LEVEL;
      }
      line.ICON = 5;
      // The variable lives on the heap, so moving the line into the queue leaves its address
      // alone; v and the address of RESULT bound below depend on that.
      line.owned = std::make_unique<ReportVariable>();
      line.USERVARIABLE = line.owned.get();
      v = line.USERVARIABLE;
      // As position counts from 1, it is also the index just after the current line: 4 inserts at
      // index 4, and the increment then names the new fifth line.
      queue.insert(queue.begin() + static_cast<std::ptrdiff_t>(position), std::move(line));
      ++position;
      v->FIELDNAME = name;
      expr::BindString(v->FIELDNAME, &v->RESULT, kVariableResultSize);
    } else {
      v = queue[position - 1].USERVARIABLE;
      // The old name must be unbound while FIELDNAME still holds it. When KeyEqual finds the names
      // equal the binding stays, and only the spelling is stored below.
      if (!text::KeyEqual(v->FIELDNAME, name)) {
        expr::Unbind(v->FIELDNAME);
        expr::ClearError();
        v->FIELDNAME = name;
        expr::BindString(v->FIELDNAME, &v->RESULT, kVariableResultSize);
      }
      v->FIELDNAME = name;
    }
    // Fetched anew for both modes, since position now names the variable's line, inserted or
    // existing.
    DictionaryEntry& line = queue[position - 1];
    line.DISPLAY = text::Clip(display, kDisplaySize);
    line.FIELDNAME = text::Clip(name, kFieldNameSize);
    line.FIELDPICTURE = text::Clip(text::TrimRight(work.picture), kFieldPictureSize);
    v->FIELDPICTURE = line.FIELDPICTURE;
    v->FIELDTOTOTAL = text::Clip(text::TrimRight(work.expression), kVariableExpressionSize);
    // Turns the text back into its number: "Maximum" at index 4 stores 5.
    for (std::size_t t = 0; t < types.size(); ++t) {
      if (text::TrimRight(work.totalType) == text::TrimRight(types[t])) v->TOTALTYPE = static_cast<BYTE>(t + 1);
    }
    for (std::size_t n = 0; n < choices.size(); ++n) {
      if (text::TrimRight(work.evaluateOn) == text::TrimRight(choices[n])) v->EVALUATEON = EncodeEvaluateOn(choices, n + 1);
    }
    // Set only on a save and never cleared here, so a change the caller has already noted survives
    // Cancel.
    modified = 1;
    saved = true;
    break;
  }
  w.Close();
  return saved;
}

}  // namespace kest::designer
