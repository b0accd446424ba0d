/*
 * Shows the report dictionary as a tree in a modal window and puts the chosen name into the
 * caller's text. NameSearchWindow first decides whether a file dialog, a cursor message or the
 * tree is due; for the tree, a NameSearch object opens the window and handles events until a name
 * is chosen or the window closes. The same object edits the user's variables directly in the
 * caller's queue, so edits stay even when no name is chosen. Line numbers count from 1, with 0 for
 * none, and the group lines are found anew after each change to the queue.
 */
#include "designer/windows/name_search_window.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <optional>

#include "core/refusal.h"
#include "core/settings_file.h"
#include "designer/base/texts.h"
#include "designer/windows/property_windows.h"
#include "designer/windows/update_total_window.h"
#include "platform/expr/expr.h"
#include "platform/runtime/describe.h"
#include "platform/runtime/dialogs.h"
#include "platform/runtime/keys.h"
#include "platform/runtime/thread.h"
#include "platform/runtime/window.h"
#include "platform/text/text.h"

namespace kest::designer {

// When set, the window opens 20 units right of and below the stored place, offers no editing of
// variables and does not store its position, so it can stand over another search.
bool NameSearchNested = false;

namespace {

namespace rt = kest::runtime;
using rt::EventCode;
using rt::Prop;

constexpr long kPathTooLong = 8028;     // an image file's path the frame cannot hold
constexpr long kNameDoesNotFit = 8029;  // a name the expression has no room for

constexpr std::string_view kSection = "Dictionary";
constexpr std::string_view kMessageSection = "InsertNameErrorMessage";

// Controls in description order.
enum : int { kSelect = 1, kInsert, kChange, kDelete, kCut, kCopy, kPaste, kTree };

struct ButtonText {
  const char* use;
  const char* icon;
  const char* english;
  const char* russian;  // the tip in the window's own description
  const char* key;
};
constexpr std::array<ButtonText, 7> kButtons = {{
    {"?NSWSELECTBUTTON", "select.gif", "Select", "Выбрать", "NSWSelectButton"},
    {"?NSWINSERTBUTTON", "insert.ico", "Insert", "Добавить", "NSWInsertButton"},
    {"?NSWCHANGEBUTTON", "change.gif", "Update", "Изменить", "NSWChangeButton"},
    {"?NSWDELETEBUTTON", "delete.ico", "Delete", "Удалить", "NSWDeleteButton"},
    {"?NSWCUTBUTTON", "cutframe.ico", "Cut", "Вырезать", "NSWCutButton"},
    {"?NSWCOPYBUTTON", "copyfram.ico", "Copy", "Копировать", "NSWCopyButton"},
    {"?NSWPASTEBUTTON", "pastefrm.ico", "Paste", "Вставить", "NSWPasteButton"},
}};

constexpr long kButtonSize = 16;
constexpr long kTreeTop = 19;
constexpr long kDefaultColumn1 = 170, kDefaultColumn2 = 90;

std::string Dict(std::string_view english, std::string_view russian, std::string_view key) {
  return ReportKitText(english, russian, key, kSection);
}
std::string Msg(std::string_view english, std::string_view russian, std::string_view key) {
  return ReportKitText(english, russian, key, kMessageSection);
}

std::string Clipped(std::string_view s) { return std::string(text::TrimRight(s)); }

// Controls get their numbers by the order they are added: the seven buttons first, then the list
// as kTree. The Russian texts set here are read back in Open as the Russian side of each
// translation.
rt::WindowDesc Describe() {
  rt::WindowDesc d;
  d.label = std::string(kNameSearchLabel);
  d.title = "Словарь";
  d.at = {0, 0, 330, 210};
  d.centered = true;
  d.modal = true;
  d.resizable = true;
  for (std::size_t i = 0; i < kButtons.size(); ++i) {
    // Gaps of 4 set Select apart from the editing buttons, and those from the clipboard ones: x is
    // 3 for the first, 3 + 18 + 4 = 25 for the second and 3 + 72 + 8 = 83 for the fifth.
    const long x = 3 + static_cast<long>(i) * (kButtonSize + 2) + (i >= 1 ? 4 : 0) + (i >= 4 ? 4 : 0);
    rt::ControlDesc& b = rt::AddControl(d, kButtons[i].use, rt::ControlType::Button, {x, 2, kButtonSize, 14});
    b.icon = kButtons[i].icon;
    b.tip = kButtons[i].russian;
  }
  rt::ControlDesc& tree = rt::AddControl(d, "?NSWTREE", rt::ControlType::List, {3, kTreeTop, 324, 188});
  tree.vscroll = true;
  return d;
}

// The place of the window in the system profile.
struct Place {
  long x = 0, y = 0, width = 0, height = 0, column1 = 0, column2 = 0;
};
struct PlaceKey {
  long Place::*field;
  const char* key;
  bool position;
};
constexpr std::array<PlaceKey, 6> kPlaceKeys = {{
    {&Place::x, "NameSearchXpos", true},
    {&Place::y, "NameSearchYpos", true},
    {&Place::width, "NameSearchWidth", false},
    {&Place::height, "NameSearchHeight", false},
    {&Place::column1, "NameSearchColumn", false},
    {&Place::column2, "NameSearchColumn2", false},
}};

// One opening of the window; the queue and the modified mark belong to the caller and are changed
// in place. Run is the entry, and the other methods use w_, which is empty until Open has filled
// it.
class NameSearch {
 public:
  NameSearch(DictionaryQueue& queue, long& modified) : queue_(queue), modified_(modified) {}

  // Shows the tree until the user chooses a name or closes the window; the
  // chosen line, if any.
  std::optional<std::size_t> Run(long& position);

 private:
  void Open(long position);
  void RestoreNameSearchPlace();
  void SaveNameSearchPlace();
  void LayoutNameSearch();
  void UpdateNameSearchButtons();
  bool SelectDictionaryEntry();  // true: a name was chosen
  void CopyVariableToClipboard();
  void Popup();
  void ToggleByExpandBox();
  void EditVariable(long mode);
  void DeleteVariable(bool ask);
  void PasteVariable();
  void FindGroupLines();
  void Show(std::size_t line);

  std::size_t Current() const {
    const long n = w_->GetLong(kTree, Prop::Selected);
    return n >= 1 && static_cast<std::size_t>(n) <= queue_.size() ? static_cast<std::size_t>(n) : 0;
  }
  DictionaryEntry* Line(std::size_t n) { return n >= 1 && n <= queue_.size() ? &queue_[n - 1] : nullptr; }
  bool InVariableArea(std::size_t n) const {
    return n >= 1 && n <= queue_.size() && n >= calculated_ && n != gather_;
  }
  std::string Format(long column1, long column2) const;

  DictionaryQueue& queue_;
  long& modified_;
  std::optional<rt::Window> w_;
  Place read_;  // as read at opening
  std::array<std::string, 3> headings_;
  // positions (from 1) of "Calculated Fields" and "Gather Totals"; past the
  // last line when the dictionary has none
  std::size_t calculated_ = 0, gather_ = 0;
  // Held by value, so a cut variable survives the erasing of its line; it goes with this object,
  // so the next opening starts with nothing to paste.
  ReportVariable clipboard_;
  bool clipboardFilled_ = false;
};

// Three columns read five cells of a row: the first takes DISPLAY with the icon number and the
// tree level, then come the name and the picture. The order must match the rows built by the list
// source in Open.
std::string NameSearch::Format(long column1, long column2) const {
  return std::to_string(column1) + "L(2)|MIT~" + headings_[0] + "~@s100@" + std::to_string(column2) + "L(2)|M~" +
         headings_[1] + "~@s64@" + "60L(2)~" + headings_[2] + "~@s20@";
}

void NameSearch::Open(long position) {
  w_.emplace(Describe());
  rt::Window& w = *w_;
  w.Open();
  w.Set(0, Prop::Text, Dict("Dictionary", w.title(), "Caption"));
  for (std::size_t i = 0; i < kButtons.size(); ++i) {
    const int c = static_cast<int>(i) + 1;
    w.Set(c, Prop::Tip, Dict(kButtons[i].english, w.Get(c, Prop::Tip), kButtons[i].key));
  }
  headings_ = {Dict("Description", "Описание", "Column1"), Dict("Name", "Имя", "Column2"),
               Dict("Picture", "Маска", "Column3")};
  w.Set(kTree, Prop::Format, Format(kDefaultColumn1, kDefaultColumn2));
  w.SetListSource(kTree, rt::ListSource{[this] { return queue_.size(); }, [this](std::size_t i) {
                                          const DictionaryEntry& e = queue_[i];
                                          return rt::ListRow{{e.DISPLAY, std::to_string(e.ICON),
                                                              std::to_string(e.LEVEL), e.FIELDNAME,
                                                              e.FIELDPICTURE}};
                                        }});
  RestoreNameSearchPlace();
  static constexpr std::array<const char*, 5> kIcons = {"~root.ico", "~rel_.ico", "~rel_m_1.ico", "~rel_1_m.ico",
                                                        "~field.ico"};
  // Icons are numbered from 1 to match ICON in the entries, so 5 is the field icon; the rest of
  // the code tests for 5 to tell a line that can be chosen from a heading.
  for (std::size_t i = 0; i < kIcons.size(); ++i) w.Set(kTree, Prop::IconList, kIcons[i], static_cast<long>(i) + 1);
  w.Display(kTree);  // the rows first: a selection counts among them
  if (position >= 1 && static_cast<std::size_t>(position) <= queue_.size()) w.Set(kTree, Prop::Selected, position);
  FindGroupLines();
  w.Alert(kTree, rt::key::MouseLeftDouble);
  w.Alert(kTree, rt::key::Enter);
  // Run opens the menu when a new selection comes with the right button as key code, so one left
  // over from opening this window is cleared.
  if (rt::Keycode() == rt::key::MouseRight) rt::SetKeycode(0);
  w.Display();
}

void NameSearch::FindGroupLines() {
  const std::string calculated = CalculatedFieldsText(), gather = GatherTotalsText();
  // Both start one past the end, which means not found. Going from the bottom, a position is taken
  // only while it is still past the end, so the lowest line with that text wins and a line
  // described by the same words higher up is ignored.
  calculated_ = gather_ = queue_.size() + 1;
  for (std::size_t i = queue_.size(); i-- > 0;) {
    if (calculated_ > queue_.size() && queue_[i].DISPLAY == calculated) calculated_ = i + 1;
    if (gather_ > queue_.size() && queue_[i].DISPLAY == gather) gather_ = i + 1;
  }
}

void NameSearch::RestoreNameSearchPlace() {
  rt::Window& w = *w_;
  for (const PlaceKey& k : kPlaceKeys) {
    long v = core::GetIniNumber(kDesignerSection, k.key, 0, kSystemProfile);
    if (!k.position && v < 0) v = 0;  // no size or width below nothing
    read_.*k.field = v;
  }
  rt::Rect r = w.GetPosition(0);
  if (read_.x != 0) r.x = read_.x;
  if (read_.y != 0) r.y = read_.y;
  if (read_.width != 0) {
    r.w = read_.width;
  } else {
    read_.width = r.w;
    core::WriteIni(kDesignerSection, "NameSearchWidth", r.w, kSystemProfile);
  }
  if (read_.height != 0) {
    r.h = read_.height;
  } else {
    read_.height = r.h;
    core::WriteIni(kDesignerSection, "NameSearchHeight", r.h, kSystemProfile);
  }
  if (NameSearchNested) {
    r.x += 20;
    r.y += 20;
  }
  w.SetPosition(0, r);
  w.Set(kTree, Prop::Format, Format(read_.column1 != 0 ? read_.column1 : kDefaultColumn1,
                                    read_.column2 != 0 ? read_.column2 : kDefaultColumn2));
}

void NameSearch::SaveNameSearchPlace() {
  const rt::Window& w = *w_;
  const rt::Rect r = w.GetPosition(0);
  Place now{r.x, r.y, r.w, r.h, read_.column1, read_.column2};
  if (const rt::ControlState* tree = w.control(kTree); tree != nullptr && tree->format.columns.size() >= 2) {
    now.column1 = tree->format.columns[0].width;
    now.column2 = tree->format.columns[1].width;
  }
  for (const PlaceKey& k : kPlaceKeys) {
    // A nested window stands 20 units off, and storing that would shift the outer window at its
    // next opening.
    if (k.position && NameSearchNested) continue;
    if (now.*k.field != read_.*k.field) core::WriteIni(kDesignerSection, k.key, now.*k.field, kSystemProfile);
  }
}

void NameSearch::LayoutNameSearch() {
  const rt::Rect r = w_->GetPosition(0);
  // Leaves 3 units at each side and 22 for the button row and the bottom edge: a 330 by 210 window
  // gives the list 324 by 188. A very small window gives 0, not a negative size.
  w_->SetPosition(kTree, {3, kTreeTop, std::max(0L, r.w - 6), std::max(0L, r.h - 22)});
}

// Must follow each change of the selection, the queue or the clipboard, since Popup also reads the
// Disable state set here. A line with ICON 5 but no USERVARIABLE can be chosen but not edited, and
// Select is left alone.
void NameSearch::UpdateNameSearchButtons() {
  const std::size_t n = Current();
  const bool area = InVariableArea(n) && !NameSearchNested;
  const DictionaryEntry* line = area ? Line(n) : nullptr;
  const bool variable = line != nullptr && line->ICON == 5 && line->USERVARIABLE != nullptr;
  const auto enable = [this](int c, bool on) { w_->Set(c, Prop::Disable, on ? 0L : 1L); };
  enable(kInsert, area);
  enable(kChange, variable);
  enable(kDelete, variable);
  enable(kCut, variable);
  enable(kCopy, variable);
  enable(kPaste, area && clipboardFilled_);
}

// For use after the queue has changed: the group lines may have moved, the list must show the new
// rows before a selection can count among them, and the buttons depend on both. A line past the
// end clears the selection.
void NameSearch::Show(std::size_t line) {
  FindGroupLines();
  w_->Display(kTree);
  w_->Set(kTree, Prop::Selected, static_cast<long>(line <= queue_.size() ? line : 0));
  UpdateNameSearchButtons();
}

bool NameSearch::SelectDictionaryEntry() {
  DictionaryEntry* line = Line(Current());
  if (line == nullptr) return false;
  // A field line is the user's choice; another line folds or unfolds instead. The sign of LEVEL
  // holds that state, negative being folded, so 2 becomes -2 and the next call brings 2 back.
  if (line->ICON == 5) return true;
  line->LEVEL = -line->LEVEL;
  w_->Display(kTree);
  return false;
}

void NameSearch::ToggleByExpandBox() {
  if (w_->GetLong(kTree, Prop::MouseDownZone) != rt::kZoneExpandBox) return;
  // Cleared so that one press flips the line only once, even if another such event follows. The
  // row comes from the mouse and not from the selection, because the box can be clicked on an
  // unselected line.
  w_->Set(kTree, Prop::MouseDownZone, 0L);
  const long row = w_->GetLong(kTree, Prop::MouseDownRow);
  if (DictionaryEntry* line = row >= 1 ? Line(static_cast<std::size_t>(row)) : nullptr) {
    line->LEVEL = -line->LEVEL;
    w_->Display(kTree);
  }
}

void NameSearch::Popup() {
  std::string menu;
  const auto item = [&](int c) {
    if (!menu.empty()) menu += "|";
    if (w_->GetLong(c, Prop::Disable) != 0) menu += "~";
    menu += w_->Get(c, Prop::Tip);
  };
  item(kSelect);
  menu += "|-";
  for (int c : {kInsert, kChange, kDelete}) item(c);
  menu += "|-";
  for (int c : {kCut, kCopy, kPaste}) item(c);
  // The code counts on separators having no number of their own, so choice 1 is Select and 7 is
  // Paste, the same as the control numbers. Posting Accepted sends the choice through the same
  // switch in Run as a click on the button.
  const int chosen = rt::PopupMenu(menu);
  if (chosen >= kSelect && chosen <= kPaste) w_->Post(EventCode::Accepted, chosen);
}

void NameSearch::EditVariable(long mode) {
  std::size_t n = Current();
  if (!InVariableArea(n)) return;
  // the user-variable window's own search opens where this window stands
  SaveNameSearchPlace();
  if (UpdateTotalWindow(queue_, n, mode, modified_)) Show(n);
}

void NameSearch::CopyVariableToClipboard() {
  const DictionaryEntry* line = Line(Current());
  if (line == nullptr || line->USERVARIABLE == nullptr) return;
  const ReportVariable& v = *line->USERVARIABLE;
  clipboard_ = ReportVariable{};
  clipboard_.FIELDNAME = v.FIELDNAME;
  clipboard_.FIELDPICTURE = v.FIELDPICTURE;
  clipboard_.FIELDTOTOTAL = v.FIELDTOTOTAL;
  clipboard_.TOTALTYPE = v.TOTALTYPE;
  clipboard_.EVALUATEON = v.EVALUATEON;
  clipboardFilled_ = true;
  UpdateNameSearchButtons();
}

void NameSearch::DeleteVariable(bool ask) {
  const std::size_t n = Current();
  DictionaryEntry* line = Line(n);
  if (line == nullptr || line->USERVARIABLE == nullptr || !InVariableArea(n)) return;
  if (ask) {
    const std::string question =
        ReportKitText("Are you sure you want to delete the variable", "Вы действительно хотите удалить переменную",
                      "Message", "DeleteVariableMessage") +
        " " + Clipped(line->FIELDNAME) + " ?";
    const std::string caption =
        ReportKitText("Confirm delete", "Подтвердите удаление", "Caption", "DeleteVariableMessage");
    if (rt::ShowMessage(question, caption, rt::icon::Exclamation, rt::button::Yes | rt::button::No,
                        rt::button::Yes) != rt::button::Yes) {
      return;
    }
    line = Line(n);  // the message box let other windows run
    if (line == nullptr || line->USERVARIABLE == nullptr) return;
  }
  // PasteVariable binds the name to RESULT inside the variable, and erasing the line destroys a
  // variable the line owns, so the binding has to go first.
  if (expr::IsBound(Clipped(line->USERVARIABLE->FIELDNAME))) expr::Unbind(Clipped(line->USERVARIABLE->FIELDNAME));
  expr::ClearError();
  queue_.erase(queue_.begin() + static_cast<std::ptrdiff_t>(n - 1));
  modified_ = 1;
  Show(n - 1);
}

void NameSearch::PasteVariable() {
  const std::size_t n = Current();
  DictionaryEntry* current = Line(n);
  if (current == nullptr || !clipboardFilled_ || !InVariableArea(n)) return;
  const std::vector<std::string> types = TotalTypeTexts();
  const std::string type = clipboard_.TOTALTYPE >= 1 && static_cast<std::size_t>(clipboard_.TOTALTYPE) <= types.size()
                               ? Clipped(types[clipboard_.TOTALTYPE - 1])
                               : std::string();
  DictionaryEntry line;
  bool open = false;
  if (current->ICON != 5) {
    // Under a heading the new line goes one level deeper, and labs gives the depth of a folded
    // heading too: -1 leads to 2. On a field line it becomes a neighbour at the same level.
    line.LEVEL = std::labs(current->LEVEL) + 1;
    open = current->LEVEL < 0;
  } else {
    line.LEVEL = current->LEVEL;
  }
  line.DISPLAY = text::Clip(type + "(" + Clipped(clipboard_.FIELDTOTOTAL) + ")", kDisplaySize);
  line.ICON = 5;
  line.FIELDNAME = text::Clip(clipboard_.FIELDNAME, kFieldNameSize);
  line.FIELDPICTURE = text::Clip(clipboard_.FIELDPICTURE, kFieldPictureSize);
  // On the heap the variable keeps its address when the line is moved into the queue or the queue
  // grows, which USERVARIABLE and the binding to RESULT both need.
  line.owned = std::make_unique<ReportVariable>();
  ReportVariable& v = *line.owned;
  v.FIELDNAME = clipboard_.FIELDNAME;
  v.FIELDPICTURE = clipboard_.FIELDPICTURE;
  v.FIELDTOTOTAL = clipboard_.FIELDTOTOTAL;
  v.TOTALTYPE = clipboard_.TOTALTYPE;
  v.EVALUATEON = clipboard_.EVALUATEON;
  line.USERVARIABLE = &v;
  queue_.insert(queue_.begin() + static_cast<std::ptrdiff_t>(n), std::move(line));
  expr::BindString(Clipped(v.FIELDNAME), &v.RESULT, kVariableResultSize);
  // A folded heading is opened so that the new line can be seen. It is indexed again because
  // current may no longer be valid after the insertion.
  if (open) queue_[n - 1].LEVEL = -queue_[n - 1].LEVEL;
  modified_ = 1;
  Show(n + 1);
}

std::optional<std::size_t> NameSearch::Run(long& position) {
  Open(position);
  rt::Window& w = *w_;
  std::optional<std::size_t> chosen;
  while (w.Accept()) {
    const rt::Event e = w.event();
    switch (e.code) {
      case EventCode::OpenWindow:
        LayoutNameSearch();
        UpdateNameSearchButtons();
        break;
      case EventCode::Sized:
      case EventCode::Restored:
      case EventCode::Maximized:
        LayoutNameSearch();
        break;
      case EventCode::GainFocus:
        w.Select(kTree);
        break;
      default:
        break;
    }
    if (e.control == kTree) {
      switch (e.code) {
        case EventCode::NewSelection:
          UpdateNameSearchButtons();
          // The right click has already moved the selection, so the menu works on the line just
          // selected; the key code is cleared so that the next selection does not open it again.
          if (rt::Keycode() == rt::key::MouseRight) {
            rt::SetKeycode(0);
            Popup();
          }
          break;
        case EventCode::AlertKey:
          if ((rt::Keycode() == rt::key::Enter || rt::Keycode() == rt::key::MouseLeftDouble) &&
              SelectDictionaryEntry()) {
            chosen = Current();
          }
          break;
        case EventCode::Expanded:
        case EventCode::Contracted:
          ToggleByExpandBox();
          break;
        default:
          break;
      }
    }
    if (e.code == EventCode::Accepted) {
      switch (e.control) {
        case kSelect:
          if (SelectDictionaryEntry()) chosen = Current();
          break;
        case kInsert: EditVariable(1); break;
        case kChange: EditVariable(2); break;
        case kDelete: DeleteVariable(true); break;
        case kCut:
          CopyVariableToClipboard();
          DeleteVariable(false);
          break;
        case kCopy: CopyVariableToClipboard(); break;
        case kPaste: PasteVariable(); break;
        default: break;
      }
    }
    if (chosen) break;
  }
  // Selection and place are read from the live window, so both steps must come before Close.
  position = static_cast<long>(Current());
  SaveNameSearchPlace();
  w.Close();
  return chosen;
}

// The caller's cursor message: a formula takes names only after its "=".
void CursorMessage(const std::string& tip, long selStart) {
  const std::string text = Msg("Current cursor position in the entry control",
                               "Текущая позиция курсора в поле редактирования", "Message1") +
                           " " + tip + " " + Msg("is equal", "равна", "Message2") + " " + std::to_string(selStart) +
                           Msg(". Contents of the entry control", ". Данные поля редактирования", "Message3") + " " +
                           tip + " " +
                           Msg("are treated as formula to evaluate only in case of presence the equal sign \"=\" in "
                               "the first position. Try to insert variable Name after equal sign.",
                               "трактуются как вычисляемая формула только при наличии в первой позиции знака \"=\", "
                               "поэтому вставлять имя переменной имеет смысл только после знака равенства.",
                               "Message4");
  rt::ShowMessage(text, Msg("Set correct cursor position", "Установите курсор в нужную позицию", "Caption"),
                  rt::icon::Application, rt::button::Ok);
}

}  // namespace

// Copies field by field because owned is a unique_ptr and cannot be copied. The copy owns no
// variables: its USERVARIABLE pointers lead to those of the source, which must outlive it. A field
// added to the entry has to be added here by hand.
DictionaryQueue CopyDictionary(const DictionaryQueue& queue) {
  DictionaryQueue out;
  out.reserve(queue.size());
  for (const DictionaryEntry& e : queue) {
    DictionaryEntry c;
    c.MARKFLAG = e.MARKFLAG;
    c.DISPLAY = e.DISPLAY;
    c.ICON = e.ICON;
    c.LEVEL = e.LEVEL;
    c.FIELDNAME = e.FIELDNAME;
    c.FIELDPICTURE = e.FIELDPICTURE;
    c.COLUMNHEADING = e.COLUMNHEADING;
    c.USERVARIABLE = e.USERVARIABLE;
    out.push_back(std::move(c));
  }
  return out;
}

// True means a path or a name was put into target. False may still leave the queue and modified
// changed, since variables can be edited before the window is closed. position gives the line to
// start on and receives the last selected one.
bool NameSearchWindow(DictionaryQueue& queue, std::string& target, std::size_t targetSize, int targetControl,
                      bool imageMode, std::string* picture, bool formulaMode, long& modified, long& position) {
  rt::Window* caller = rt::ThreadContext::current().topWindow();
  long selStart = 0, selEnd = 0;
  std::string tip;
  if (caller != nullptr && caller->control(targetControl) != nullptr) {
    selStart = caller->GetLong(targetControl, Prop::SelStart);
    selEnd = caller->GetLong(targetControl, Prop::SelEnd);
    tip = caller->Get(targetControl, Prop::Tip);
  }
  if (!text::Trim(tip).empty()) tip = "\"" + tip + "\"";
  const auto show = [&](long cursor) {
    if (caller == nullptr || caller->control(targetControl) == nullptr) return;
    caller->Display(targetControl);
    if (cursor > 0) {
      // An end one before the start is an empty selection on this platform, so a plain cursor is
      // left after the inserted name.
      caller->Set(targetControl, Prop::SelStart, cursor);
      caller->Set(targetControl, Prop::SelEnd, cursor - 1);
    }
  };

  // An image field holds a path unless its text starts with "=", which makes it a formula; a
  // formula skips the file dialog and goes on to the tree.
  if (imageMode && (target.empty() || target.front() != '=')) {
    rt::FileDialogArgs args;
    args.kind = rt::FileDialogKind::OpenExisting;
    args.title = ReportKitText("Select an Image File", "Выберите графический файл", "SelectImageFileTitle", kSection);
    args.patterns = ReportKitText("All Files", "Все файлы", "AllFiles", kSection) + "|*.*";
    args.initial = Clipped(target);
    const std::optional<std::string> file = rt::FileDialog(args);
    if (!file) return false;
    // a longer path would be cut into another file's name
    if (text::Length(*file) > targetSize) {
      core::RefuseInBox(caller, 0, RefusalText(kPathTooLong));
      return false;
    }
    target = *file;
    show(0);
    if (caller != nullptr && caller->control(targetControl) != nullptr) caller->Select(targetControl);
    return true;
  }
  // Positions count from 1, so a cursor at 0 or 1 would put the name before the "=". An empty
  // field is let through.
  if (formulaMode && !text::Trim(target).empty() && selStart <= 1) {
    CursorMessage(tip, selStart);
    return false;
  }

  NameSearch search(queue, modified);
  const std::optional<std::size_t> chosen = search.Run(position);
  if (!chosen || *chosen < 1 || *chosen > queue.size()) return false;
  const DictionaryEntry& line = queue[*chosen - 1];
  // the platform keeps the last selected character; the insertion takes the
  // one past it
  const long past = selEnd >= selStart ? selEnd + 1 : selStart;
  // With characters 3 to 5 selected, past is 6, so the range covers those three; with start 4 and
  // end 3, an empty selection, past is 4 and the range is empty.
  const NameInsertion put =
      InsertDictionaryName(target, targetSize, selStart, past, line.FIELDNAME, formulaMode, picture, line.FIELDPICTURE);
  if (!put.ok) {
    core::RefuseInBox(caller, 0, RefusalText(kNameDoesNotFit));
    return false;
  }
  if (put.pictureSet && picture != nullptr) *picture = put.picture;
  target = put.text;
  show(put.cursor);
  return true;
}

void InstallNameSearchWindow() {
  SetNameSearchHandler([](NameSearchRequest& r) {
    if (r.dictionary == nullptr || r.target == nullptr) {
      rt::Beep();
      return;
    }
    long modified = 0, position = 0;
    NameSearchWindow(*r.dictionary, *r.target, r.target_size, r.target_control, r.image_mode, r.picture,
                     r.formula_mode, r.modified != nullptr ? *r.modified : modified,
                     r.position != nullptr ? *r.position : position);
  });
}

}  // namespace kest::designer
