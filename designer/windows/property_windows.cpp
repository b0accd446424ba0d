/*
 * Runs the two modal property windows, one for a frame and one for a band, and holds the
 * installable handlers for the name search and the picture wizard. Each window starts as a
 * description whose controls are bound by reference to variables; it is then opened, translated,
 * given its starting state and driven by an Accept loop that addresses controls by number. The
 * frame window edits the frame directly, with locals only for the alignments and the fill flag.
 * The band window edits copies and writes them back after its checks on Save. Alignments are
 * stored as row numbers but shown as translated words, so the code converts between the two by
 * searching the list.
 */
#include "designer/windows/property_windows.h"

#include <algorithm>
#include <mutex>

#include "designer/base/texts.h"
#include "designer/engine/expressions.h"
#include "platform/expr/expr.h"
#include "platform/runtime/describe.h"
#include "platform/runtime/dialogs.h"
#include "platform/runtime/keys.h"
#include "platform/text/text.h"

namespace kest::designer {

namespace rt = kest::runtime;
using rt::ControlType;
using rt::EventCode;
using rt::Prop;
using rt::Rect;

namespace {
// Guards both handler slots. It is not recursive, so nothing may call a Set or Run function while
// holding it.
std::mutex handlerMutex;
// The handler lives on the heap and is never deleted, so it stays usable while static objects are
// destroyed at program exit. As it is created on the first call, start-up code in another file can
// already install one. Use the returned reference only under handlerMutex.
NameSearchHandler& NameSearchSlot() {
  static auto* h = new NameSearchHandler;
  return *h;
}
// Built like NameSearchSlot and guarded by the same mutex; the slot starts as an empty function,
// which RunPictureWizard tests for.
PictureWizardHandler& PictureWizardSlot() {
  static auto* h = new PictureWizardHandler;
  return *h;
}

// Derived as the code right after F1, so it depends on the function keys having consecutive codes.
constexpr rt::KeyCode kF2 = rt::key::F1 + 1;

// The binding keeps a reference, so v must outlive the window that uses it. Reading back folds
// every non-zero number into 1, which suits the == 1 tests on these flags: "5" stores 1, while
// "0", an empty text or one without a leading number stores 0.
rt::Binding BindByte(BYTE& v) {
  return rt::Binding{[&v] { return std::to_string(v); },
                     [&v](const std::string& s) { v = static_cast<BYTE>(std::atol(s.c_str()) != 0 ? 1 : 0); }};
}
// Keeps the number itself, unlike BindByte; text without a leading number gives 0. It sets no
// limits of its own: the range of -99 to 99 is set on the spin controls that use it.
rt::Binding BindShort(short& v) {
  return rt::Binding{[&v] { return std::to_string(v); },
                     [&v](const std::string& s) { v = static_cast<short>(std::atol(s.c_str())); }};
}
// The limit n works only on the way in. A value that is already longer is handed to the control
// whole and is cut when the control writes back.
rt::Binding BindClipped(std::string& v, std::size_t n) {
  return rt::Binding{[&v] { return v; }, [&v, n](const std::string& s) { v = text::Clip(s, n); }};
}

// Splits at each bar and keeps empty pieces: "A||B" gives three items, "A|" gives two and an empty
// text gives one empty item. The result is therefore never empty, which lets SelectRow fall back
// on the first item without a further check.
std::vector<std::string> Items(const std::string& from) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (;;) {
    const std::size_t bar = from.find('|', start);
    out.push_back(from.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
    if (bar == std::string::npos) break;
    start = bar + 1;
  }
  return out;
}

// The row of a drop list: where its value stands among its items (1-based).
long RowOf(const rt::Window& w, int list) {
  const std::vector<std::string> items = Items(w.Get(list, Prop::From));
  const std::string value = w.Get(list, Prop::ScreenText);
  // The match is by exact text and the first hit wins, so two items translated to the same word
  // would both be read as the lower row.
  for (std::size_t i = 0; i < items.size(); ++i)
    if (items[i] == value) return static_cast<long>(i) + 1;
  // 0 means that the shown value is not in the list. SelectRow and the Save code of the frame
  // window both turn it into row 1.
  return 0;
}
// A row below 1 or past the last item becomes 1: with three items, row 4 selects the first. A
// caller that wants another replacement has to map the row beforehand. The text is set along with
// the row number because RowOf later finds the row by ScreenText.
void SelectRow(rt::Window& w, int list, long row) {
  const std::vector<std::string> items = Items(w.Get(list, Prop::From));
  if (row < 1 || row > static_cast<long>(items.size())) row = 1;
  w.Set(list, Prop::ScreenText, items[static_cast<std::size_t>(row - 1)]);
  w.Set(list, Prop::Selected, row);
  w.Update(list);
}

// Hands ReportKitText both the English wording and the control's present one, which comes from the
// window description, and puts the answer in its place. It has to run before other code changes
// that property.
void Translate(rt::Window& w, int control, Prop prop, std::string_view english, std::string_view key,
               std::string_view section) {
  w.Set(control, prop, ReportKitText(english, w.Get(control, prop), key, section));
}

// The value of the expression is dropped and only the error code counts. The code is read straight
// after the evaluation, before another one can replace it.
bool ExpressionFails(const std::string& expression) {
  EvaluateExpression(expression);
  return expr::ErrorCode() != 0;
}
}  // namespace

void SetNameSearchHandler(NameSearchHandler handler) {
  std::lock_guard lk(handlerMutex);
  NameSearchSlot() = std::move(handler);
}

void RunNameSearch(NameSearchRequest& request) {
  // The handler is copied under the lock and called after the lock is released. It can therefore
  // keep a window open for long, or install another handler, without blocking on handlerMutex; a
  // replacement made meanwhile counts from the next call.
  NameSearchHandler h;
  {
    std::lock_guard lk(handlerMutex);
    h = NameSearchSlot();
  }
  if (h)
    h(request);
  else
    rt::Beep();
}

void SetPictureWizardHandler(PictureWizardHandler handler) {
  std::lock_guard lk(handlerMutex);
  PictureWizardSlot() = std::move(handler);
}

bool RunPictureWizard(std::string& picture) {
  PictureWizardHandler h;
  {
    std::lock_guard lk(handlerMutex);
    h = PictureWizardSlot();
  }
  // With no wizard installed the answer is "not changed", so the caller does not redraw the
  // picture entry.
  if (!h) {
    rt::Beep();
    return false;
  }
  return h(picture);
}

// ---- the frame's properties -------------------------------------------------------

namespace {
constexpr std::string_view kFrameSection = "ObjectPropertiesWindow";

// The numbers at the right are the order in which the controls are added, and
// ObjectPropertiesWindow uses them as literals. A control inserted in the middle shifts every
// later number there. alignH, alignV and fill belong to the caller and must outlive the window, as
// the bindings refer to them.
rt::WindowDesc FramePropertiesDesc(ReportFrame& f, std::string& alignH, std::string& alignV, long& fill) {
  rt::WindowDesc d;
  d.label = "P42$OBJECTPROPERTIESWINDOW";
  d.kind = rt::WindowKind::Plain;
  d.title = "Свойства кадра";
  d.at = Rect{0, 0, 300, 226};
  d.centered = true;
  d.modal = true;
  // Each reference returned here is finished with before the next control is added, so it does not
  // matter whether a growing list moves its earlier controls.
  auto add = [&d](std::string_view use, ControlType type, Rect at, std::string_view text = {}) -> rt::ControlDesc& {
    return rt::AddControl(d, use, type, at, text);
  };
  add("?CONTENTSGROUP", ControlType::Group, Rect{4, 2, 292, 72}, "&Содержание");                         // 1
  rt::ControlDesc& contents = add("?CONTENTS", ControlType::Text, Rect{10, 14, 258, 30});                  // 2
  // The name search gets the same limit of 255 as its target_size; change the two together.
  contents.variable = BindClipped(f.CONTENTS, 255);
  contents.alerts = {kF2};
  rt::ControlDesc& search = add("?NAMESEARCH", ControlType::Button, Rect{272, 14, 18, 16});                // 3
  search.tip = "Поиск имени - F2";
  search.icon = "SEARCH.ICO";
  rt::ControlDesc& image = add("?IMAGEFRAME", ControlType::Check, Rect{10, 47, 200, 10},
                               "Содержание - имя графического файла");                                    // 4
  image.variable = BindByte(f.IMAGEFRAME);
  add("?PICTUREPROMPT", ControlType::Prompt, Rect{10, 59, 40, 10}, "&Маска:");                            // 5
  rt::ControlDesc& picture = add("?PICTURE", ControlType::Entry, Rect{52, 58, 90, 12});                   // 6
  picture.picture = "@s20";
  picture.variable = BindClipped(f.PICTURE, 20);
  rt::ControlDesc& wizard = add("?PICTUREWIZARD", ControlType::Button, Rect{146, 57, 18, 14});             // 7
  wizard.tip = "Маска";
  wizard.icon = "MASK.ICO";
  add("?TEXTLINESGROUP", ControlType::Group, Rect{4, 76, 144, 56}, "&Внешний вид");                      // 8
  rt::ControlDesc& split = add("?SPLITENABLE", ControlType::Check, Rect{10, 87, 120, 10}, "Перенос строк");  // 9
  split.variable = rt::Bind(f.SPLITENABLE);
  add("?ALIGNHPROMPT", ControlType::Prompt, Rect{10, 101, 56, 10}, "&Выровнять:");                        // 10
  rt::ControlDesc& h = add("?ALIGNMENTH", ControlType::DropList, Rect{68, 100, 74, 12});                  // 11
  h.from = "Влево|По центру|Вправо|По краям";
  // Bound to a text and not to f.ALIGNMENTH, because the frame stores a row number while the list
  // shows a word.
  h.variable = rt::Bind(alignH);
  add("?ALIGNVPROMPT", ControlType::Prompt, Rect{10, 116, 56, 10}, "&Расположить:");                      // 12
  rt::ControlDesc& v = add("?ALIGNMENTV", ControlType::DropList, Rect{68, 115, 74, 12});                  // 13
  v.from = "Вверху|Посередине|Внизу|Равномерно";
  v.variable = rt::Bind(alignV);
  add("?OFFSETGROUP", ControlType::Group, Rect{152, 76, 144, 86}, "Отступы (шаг=0.5мм)");                 // 14
  const struct {
    const char* prompt;
    const char* spin;
    const char* text;
    short* field;
  } margins[] = {{"?OFFSETLEFTPROMPT", "?OFFSETLEFT", "Слева:", &f.OFFSETLEFT},
                 {"?OFFSETRIGHTPROMPT", "?OFFSETRIGHT", "Справа:", &f.OFFSETRIGHT},
                 {"?OFFSETTOPPROMPT", "?OFFSETTOP", "Сверху:", &f.OFFSETTOP},
                 {"?OFFSETBOTTOMPROMPT", "?OFFSETBOTTOM", "Снизу:", &f.OFFSETBOTTOM},
                 {"?OFFSETBETWEENPROMPT", "?OFFSETBETWEEN", "Между:", &f.OFFSETBETWEEN}};
  long y = 88;
  // Each pass adds a prompt and then its spin, so the prompts get the odd numbers 15 to 23 and the
  // spins the even numbers 16 to 24. The tops run 88, 102, 116, 130 and 144; the last spin ends at
  // 156, inside the group, which ends at 162.
  for (const auto& m : margins) {                                                                           // 15-24
    add(m.prompt, ControlType::Prompt, Rect{158, y + 1, 50, 10}, m.text);
    rt::ControlDesc& spin = add(m.spin, ControlType::Spin, Rect{222, y, 40, 12});
    // In the half-millimetre steps named in the group's title, 99 is 49.5 mm. Negative margins are
    // allowed.
    spin.rangeLow = -99;
    spin.rangeHigh = 99;
    spin.picture = "@n-4";
    spin.variable = BindShort(*m.field);
    y += 14;
  }
  add("?BORDERGROUP", ControlType::Group, Rect{4, 134, 144, 62}, "&Обрамление");                         // 25
  rt::ControlDesc& border = add("?BORDERCOLOR", ControlType::Button, Rect{10, 145, 50, 14}, "  &Цвет");  // 26
  border.icon = "BORDCOLR.ICO";
  const struct {
    const char* use;
    const char* text;
    Byte* field;
    Rect at;
  } borders[] = {{"?LEFTBORDER", "Слева", &f.LEFTBORDER, Rect{64, 145, 38, 10}},
                 {"?RIGHTBORDER", "Справа", &f.RIGHTBORDER, Rect{104, 145, 42, 10}},
                 {"?TOPBORDER", "Сверху", &f.TOPBORDER, Rect{64, 157, 38, 10}},
                 {"?BOTTOMBORDER", "Снизу", &f.BOTTOMBORDER, Rect{104, 157, 42, 10}}};
  // The order of the rows fixes the numbers: 27 left, 28 right, 29 top, 30 bottom. The translation
  // table of the window relies on it.
  for (const auto& b : borders) {                                                                           // 27-30
    rt::ControlDesc& check = add(b.use, ControlType::Check, b.at, b.text);
    check.variable = BindByte(*b.field);
  }
  add("?LINEWIDTHPROMPT", ControlType::Prompt, Rect{10, 177, 50, 10}, "Толщина:");                        // 31
  rt::ControlDesc& width = add("?LINEWIDTH", ControlType::Spin, Rect{62, 176, 30, 12});                    // 32
  width.rangeLow = 0;
  width.rangeHigh = 9;
  // The width is kept as a text of one character, which is why the range stops at 9.
  width.variable = BindClipped(f.LINEWIDTH, 1);
  rt::ControlDesc& font = add("?FONT", ControlType::Button, Rect{152, 166, 70, 14}, "&Шрифт");            // 33
  font.icon = "FONT.ICO";
  rt::ControlDesc& fillButton = add("?FILLCOLOR", ControlType::Button, Rect{152, 183, 18, 14});           // 34
  fillButton.icon = "FILLCOLR.ICO";
  rt::ControlDesc& fillFlag = add("?FILLFLAG", ControlType::Check, Rect{174, 185, 100, 10}, "&Заполнение");  // 35
  fillFlag.variable = rt::Bind(fill);
  rt::ControlDesc& save = add("?SAVE", ControlType::Button, Rect{152, 204, 70, 16}, " Сохранить");        // 36
  save.icon = "F_OK.ICO";
  save.defaultButton = true;
  rt::ControlDesc& cancel = add("?CANCEL", ControlType::Button, Rect{226, 204, 70, 16}, "Отменить");      // 37
  cancel.icon = "F_CANCEL.ICO";
  return d;
}
}  // namespace

long ObjectPropertiesWindow(ReportFrame& f, std::vector<DictionaryEntry>& dictionary, long& position,
                            long& modified) {
  // The font button dereferences f.FONT, so a frame without a font gets a default one here. It
  // stays with the frame even when the user cancels.
  if (!f.FONT) f.FONT = std::make_unique<ReportFont>();
  // These locals stand before w so that they are destroyed after it; the window's bindings hold
  // references to them.
  std::string alignH, alignV;
  long fill = 0;
  long result = 0;
  rt::Window w(FramePropertiesDesc(f, alignH, alignV, fill));
  w.Open();
  // A FILLCOLOR of -1 means no fill; any other value, 0 included, ticks the box. The flag is set
  // before the first Display so that the box opens in the right state.
  fill = f.FILLCOLOR != -1 ? 1 : 0;
  const std::string_view s = kFrameSection;
  w.Set(0, Prop::Text, ReportKitText("Frame properties", w.title(), "Caption", s));
  // For the lists 11 and 13 the items themselves are translated. A translation must keep their
  // number and order, because the stored alignment is the position of the word in the list.
  const struct {
    int control;
    Prop prop;
    const char* english;
    const char* key;
  } texts[] = {{1, Prop::Text, "&Contents", "ContentsGroupBox"},
               {3, Prop::Tip, "Name search - F2", "TOPWNameSearchTip"},
               {4, Prop::Text, "Contents - image file name", "SELF_ImageFrame"},
               {5, Prop::Text, "&Picture:", "PicturePrompt"},
               {7, Prop::Tip, "Picture wizard", "TOPWCallMaskWizardTip"},
               {8, Prop::Text, "&Appearance", "TextLinesGroupBox"},
               {9, Prop::Text, "Split Enable", "SELF_SplitEnable"},
               {10, Prop::Text, "&Align Horizontal:", "AlignHorizontal"},
               {11, Prop::From, "Left|Center|Right|Both", "AlignmentH_Choises"},
               {12, Prop::Text, "&Align Vertical:", "AlignVertical"},
               {13, Prop::From, "Top|Middle|Bottom|Spread", "AlignmentV_Choises"},
               {14, Prop::Text, "Margins (step=0.5mm)", "OffsetGroupBox"},
               {15, Prop::Text, "Left:", "OffsetLeftPrompt"},
               {17, Prop::Text, "Right:", "OffsetRightPrompt"},
               {19, Prop::Text, "Top:", "OffsetTopPrompt"},
               {21, Prop::Text, "Bottom:", "OffsetBottomPrompt"},
               {23, Prop::Text, "Between:", "OffsetBetweenPrompt"},
               {25, Prop::Text, "&Border", "BorderGroupBox"},
               {26, Prop::Text, "&Color", "TOPWBorderColorButton"},
               {27, Prop::Text, "Left", "LeftBorder"},
               {28, Prop::Text, "Right", "RightBorder"},
               {29, Prop::Text, "Top", "TopBorder"},
               {30, Prop::Text, "Bottom", "BottomBorder"},
               {31, Prop::Text, "Width:", "LineWidthPrompt"},
               {33, Prop::Text, "&Font", "TOPWFontButton"},
               {35, Prop::Text, "&Fill Enable", "TOPWFillColorFlag"},
               {36, Prop::Text, "&Save", "TOPWOkButton"},
               {37, Prop::Text, "Cancel", "TOPWCancelButton"}};
  for (const auto& t : texts) Translate(w, t.control, t.prop, t.english, t.key, s);
  if (fill == 0) w.Set(34, Prop::Disable, 1L);
  // Read after the translation, so that both forms of the list hold the words the user sees.
  const std::string fullList = w.Get(13, Prop::From);
  std::string shortList = fullList;
  {
    // Cuts before the third bar, which drops the fourth item: "Top|Middle|Bottom|Spread" has bars
    // at 3, 10 and 17 and becomes "Top|Middle|Bottom". With fewer than three bars the short list
    // stays equal to the full one.
    std::size_t bars = 0, cut = std::string::npos;
    for (std::size_t i = 0; i < fullList.size(); ++i)
      if (fullList[i] == '|' && ++bars == 3) {
        cut = i;
        break;
      }
    if (cut != std::string::npos) shortList = fullList.substr(0, cut);
  }
  // The right list has to be in place before SelectRow is called for control 13, since SelectRow
  // takes the row's text from it.
  w.Set(13, Prop::From, f.SPLITENABLE == 1 ? fullList : shortList);
  // an alignment outside the lists (a hand-edited template) opens as row
  // 1; "spread" on a frame that does not split is "middle", as turning the
  // split off makes it
  SelectRow(w, 11, f.ALIGNMENTH >= 1 && f.ALIGNMENTH <= 4 ? f.ALIGNMENTH : 1);
  const long vertical = f.ALIGNMENTV == 4 && f.SPLITENABLE != 1 ? 2 : f.ALIGNMENTV;
  SelectRow(w, 13, vertical >= 1 && vertical <= (f.SPLITENABLE == 1 ? 4 : 3) ? vertical : 1);
  // Brings the controls into line with IMAGEFRAME and SPLITENABLE; it runs at opening and after
  // either box is accepted. For an image the picture controls and the split box are disabled, so
  // the split then follows the image box alone.
  auto showContentsOptions = [&] {
    const bool image = f.IMAGEFRAME == 1;
    for (int c : {5, 6, 7, 9}) w.Set(c, Prop::Disable, image ? 1L : 0L);
    if (f.SPLITENABLE == 1) {
      // The row is read while the old list is still in place, because RowOf looks for the shown
      // word in it. Going from three items to four keeps the row as it is.
      const long row = RowOf(w, 13);
      w.Set(13, Prop::From, fullList);
      SelectRow(w, 13, row);
    } else {
      long row = RowOf(w, 13);
      // The short list has no row 4, and SelectRow would turn it into 1. Moving it to 2 first
      // makes "Spread" become "Middle" when the split is turned off.
      if (row == 4) row = 2;
      w.Set(13, Prop::From, shortList);
      SelectRow(w, 13, row);
    }
    w.Display();
  };
  showContentsOptions();
  w.Display();

  // Serves both F2 and the search button, so the name goes to CONTENTS wherever the focus is. The
  // handler gets pointers to the frame's own fields, and the closing Display brings the controls
  // up to date with them.
  auto nameSearch = [&] {
    w.Update();
    NameSearchRequest r;
    r.dictionary = &dictionary;
    r.target = &f.CONTENTS;
    r.target_size = 255;
    r.target_control = 2;
    r.image_mode = f.IMAGEFRAME == 1;
    r.picture = &f.PICTURE;
    r.formula_mode = true;
    r.modified = &modified;
    r.position = &position;
    RunNameSearch(r);
    w.Display();
  };

  while (w.Accept()) {
    const rt::Event e = w.event();
    switch (e.code) {
      case EventCode::AlertKey:
        if (rt::Keycode() == kF2) nameSearch();
        break;
      case EventCode::Selected:
        // a formula: the cursor goes behind its "="
        if (e.control == 2 && !f.CONTENTS.empty() && f.CONTENTS.front() == '=') w.Set(2, Prop::SelStart, 2L);
        break;
      case EventCode::Accepted:
        switch (e.control) {
          case 3: nameSearch(); break;
          case 4:
            // The image box drives the split. Ticking it turns the split on, which offers the
            // fourth vertical alignment; unticking turns the split off, even if it was on before
            // the image was chosen. This comes first because showContentsOptions reads both flags.
            f.SPLITENABLE = f.IMAGEFRAME;
            showContentsOptions();
            break;
          case 9: showContentsOptions(); break;
          case 7:
            w.Update();
            if (RunPictureWizard(f.PICTURE)) w.Display(6);
            break;
          case 26: {
            // The dialog is given the frame's own field to work on, so the old colour is put back
            // when it returns false.
            const long kept = f.BORDERCOLOR;
            if (!rt::ColorDialog(ReportKitText("Select Border color", "Выбор цвета обрамления", "BorderColorDialog", s),
                                 f.BORDERCOLOR))
              f.BORDERCOLOR = kept;
            break;
          }
          case 33: {
            const ReportFont kept = *f.FONT;
            // The dialog edits this separate choice, and the frame's font takes it over only after
            // a true answer.
            rt::FontChoice font{std::string(text::TrimRight(f.FONT->NAME)), f.FONT->SIZE, f.FONT->COLOR, f.FONT->STYLE};
            if (rt::FontDialog(ReportKitText("Select Font", "Выбор шрифта", "FontDialog", s), font)) {
              f.FONT->NAME = text::Clip(font.typeface, 32);
              // SIZE holds one byte: a size of 300 is stored as 255, where a bare cast would wrap
              // it to 44.
              f.FONT->SIZE = static_cast<Byte>(std::clamp(font.size, 0L, 255L));
              f.FONT->COLOR = font.color;
              f.FONT->STYLE = font.style;
            } else {
              *f.FONT = kept;
            }
            break;
          }
          case 34: {
            const long kept = f.FILLCOLOR;
            if (!rt::ColorDialog(ReportKitText("Select Fill color", "Выбор цвета заполнения", "FillColorDialog", s),
                                 f.FILLCOLOR))
              f.FILLCOLOR = kept;
            break;
          }
          case 35:
            // Ticking only unlocks the colour button; FILLCOLOR stays at -1 until a colour is
            // picked. Unticking stores -1 at once, so the earlier colour does not come back when
            // the box is ticked again.
            if (fill != 0) {
              w.Set(34, Prop::Disable, 0L);
            } else {
              f.FILLCOLOR = -1;
              w.Set(34, Prop::Disable, 1L);
            }
            break;
          case 36:
            w.Update();
            // The picture is dropped here and not when the image box is ticked, so ticking and
            // unticking that box before Save does not lose it.
            if (f.IMAGEFRAME == 1) f.PICTURE.clear();
            // The alignments are the only bound values still to be carried over, as the other
            // bindings write to the frame or, for the fill flag, act through FILLCOLOR. Raising
            // RowOf's 0 to 1 keeps an unknown word from being stored as row 0.
            f.ALIGNMENTH = static_cast<Byte>(std::max(1L, RowOf(w, 11)));
            f.ALIGNMENTV = static_cast<Byte>(std::max(1L, RowOf(w, 13)));
            modified = 1;
            result = 1;
            w.Post(EventCode::CloseWindow);
            break;
          case 37: w.Post(EventCode::CloseWindow); break;
          default: break;
        }
        break;
      default: break;
    }
  }
  w.Close();
  return result;
}

// ---- a band's print rules ------------------------------------------------------------

namespace {
// Working values of the band window. Nothing here reaches the band until Save has passed its
// checks, so Cancel has nothing to undo. The lengths beside the two strings are the limits used by
// the bindings and by the name search.
struct BandCopies {
  std::string expression;  // 255
  BYTE pageBefore = 0, pageAfter = 0, withPrior = 0, withNext = 0;
  std::string trailing;  // 254
  BYTE fixed = 0;
};

// The numbers follow the order of adding, and the event loop uses them as literals. Controls 7, 8
// and 9 start disabled and 13 starts hidden; GroupPropertiesWindow opens them up by band type.
rt::WindowDesc GroupPropertiesDesc(BandCopies& c) {
  rt::WindowDesc d;
  d.label = "P32$GROUPPROPERTIESWINDOW";
  d.title = "Свойства секции";
  d.at = Rect{0, 0, 300, 170};
  d.centered = true;
  d.modal = true;
  rt::AddControl(d, "?EXPRESSIONPROMPT", ControlType::Prompt, Rect{6, 4, 260, 10},
                 "Печатать секцию, если выполняется условие:");                                              // 1
  rt::ControlDesc& e = rt::AddControl(d, "?EXPRESSION", ControlType::Text, Rect{6, 16, 264, 30});            // 2
  e.variable = BindClipped(c.expression, 255);
  e.alerts = {kF2};
  rt::ControlDesc& s1 = rt::AddControl(d, "?NAMESEARCH", ControlType::Button, Rect{274, 16, 18, 16});        // 3
  s1.tip = "Поиск имени - F2";
  s1.icon = "SEARCH.ICO";
  rt::AddControl(d, "?PAGEOVERFLOW", ControlType::Group, Rect{6, 50, 140, 44}, "Перейти на новый лист");    // 4
  rt::ControlDesc& pb = rt::AddControl(d, "?PAGEBEFORE", ControlType::Check, Rect{12, 62, 128, 10}, "Перед печатью секции");  // 5
  pb.variable = BindByte(c.pageBefore);
  rt::ControlDesc& pa = rt::AddControl(d, "?PAGEAFTER", ControlType::Check, Rect{12, 76, 128, 10}, "После печати секции");  // 6
  pa.variable = BindByte(c.pageAfter);
  rt::ControlDesc& same = rt::AddControl(d, "?SAMEPAGE", ControlType::Group, Rect{152, 50, 140, 44},
                                         "Печатать секцию на одном и том же листе");                          // 7
  same.disable = true;
  rt::ControlDesc& wp = rt::AddControl(d, "?WITHPRIOR", ControlType::Check, Rect{158, 62, 128, 10}, "Вместе с предшествующей");  // 8
  wp.variable = BindByte(c.withPrior);
  wp.disable = true;
  rt::ControlDesc& wn = rt::AddControl(d, "?WITHNEXT", ControlType::Check, Rect{158, 76, 128, 10}, "Вместе с последующей");  // 9
  wn.variable = BindByte(c.withNext);
  wn.disable = true;
  rt::AddControl(d, "?TRAILINGPROMPT", ControlType::Prompt, Rect{6, 102, 150, 10},
                 "Печатать после секции текстовое поле:");                                                  // 10
  rt::ControlDesc& t = rt::AddControl(d, "?TRAILINGTEXT", ControlType::Entry, Rect{160, 101, 110, 12});      // 11
  t.picture = "@s254";
  t.variable = BindClipped(c.trailing, 254);
  t.alerts = {kF2};
  rt::ControlDesc& s2 = rt::AddControl(d, "?TRAILINGSEARCH", ControlType::Button, Rect{274, 99, 18, 16});    // 12
  s2.tip = "Поиск имени - F2";
  s2.icon = "SEARCH.ICO";
  rt::ControlDesc& fixed = rt::AddControl(d, "?FIXEDPOSITION", ControlType::Check, Rect{6, 120, 140, 10},
                                          "Фиксированное положение");                                         // 13
  fixed.variable = BindByte(c.fixed);
  fixed.hide = true;
  rt::ControlDesc& save = rt::AddControl(d, "?SAVE", ControlType::Button, Rect{150, 146, 70, 16}, " Сохранить");  // 14
  save.icon = "F_OK.ICO";
  save.defaultButton = true;
  rt::ControlDesc& cancel = rt::AddControl(d, "?CANCEL", ControlType::Button, Rect{224, 146, 70, 16}, "Отменить");  // 15
  cancel.icon = "F_CANCEL.ICO";
  return d;
}

// The sort-expression window shares the numbers 2, 3, 14 and 15.
rt::WindowDesc BreakPropertiesDesc(BandCopies& c) {
  rt::WindowDesc d;
  d.label = "P32$BREAKPROPERTIESWINDOW";
  d.title = "Выражение сортировки";
  d.at = Rect{0, 0, 300, 72};
  d.centered = true;
  d.modal = true;
  // Never shown; it takes number 1 so that the expression box is number 2.
  rt::AddControl(d, "?EXPRESSIONPROMPT", ControlType::Prompt, Rect{6, 4, 0, 0}).hide = true;                // 1
  rt::ControlDesc& e = rt::AddControl(d, "?EXPRESSION", ControlType::Text, Rect{6, 6, 264, 36});             // 2
  e.variable = BindClipped(c.expression, 255);
  e.alerts = {kF2};
  rt::ControlDesc& s1 = rt::AddControl(d, "?NAMESEARCH", ControlType::Button, Rect{274, 6, 18, 16});         // 3
  s1.tip = "Поиск имени - F2";
  s1.icon = "SEARCH.ICO";
  // Ten hidden placeholders bring Save and Cancel to 14 and 15, which lets one event loop serve
  // both windows. If the band window gains a control before its Save button, this range has to
  // grow with it.
  for (int i = 4; i <= 13; ++i)  // numbers the band window uses, none here
    rt::AddControl(d, "?UNUSED" + std::to_string(i), ControlType::Prompt, Rect{0, 0, 0, 0}).hide = true;
  rt::ControlDesc& save = rt::AddControl(d, "?SAVE", ControlType::Button, Rect{150, 50, 70, 16}, " Сохранить");  // 14
  save.icon = "F_OK.ICO";
  save.defaultButton = true;
  rt::ControlDesc& cancel = rt::AddControl(d, "?CANCEL", ControlType::Button, Rect{224, 50, 70, 16}, "Отменить");  // 15
  cancel.icon = "F_CANCEL.ICO";
  return d;
}
}  // namespace

long GroupPropertiesWindow(ReportBand& band, std::vector<DictionaryEntry>& dictionary, long& position,
                           long& modified) {
  BandCopies c;
  // The texts are cut while loading because BindClipped limits only what a control writes back.
  c.expression = text::Clip(band.BANDEXPRESSION, 255);
  c.pageBefore = band.PAGEBEFORE;
  c.pageAfter = band.PAGEAFTER;
  c.withPrior = band.WITHPRIOR;
  c.withNext = band.WITHNEXT;
  c.trailing = text::Clip(band.TRAILINGTEXT, 254);
  c.fixed = band.FIXEDPOSITION;
  // Chooses between the two windows. In the sorting one the controls 4 to 13 are mere
  // placeholders, so the code for them is skipped wherever this flag is set.
  const bool sorting = band.BANDTYPE == kGroupBreak;
  const std::string_view section = sorting ? "BreakPropertiesWindow" : "GroupPropertiesWindow";
  long result = 0;
  rt::Window w(sorting ? BreakPropertiesDesc(c) : GroupPropertiesDesc(c));
  w.Open();
  if (sorting) {
    w.Set(0, Prop::Text, ReportKitText("Sort Expression", w.title(), "Caption", section));
    Translate(w, 3, Prop::Tip, "Name search - F2", "GPWNameSearchTip", section);
    Translate(w, 14, Prop::Text, "&Save", "GPWOkButton", section);
    Translate(w, 15, Prop::Text, "Cancel", "GPWCancelButton", section);
  } else {
    w.Set(0, Prop::Text, ReportKitText("Band properties", w.title(), "Caption", section));
    const struct {
      int control;
      Prop prop;
      const char* english;
      const char* key;
    } texts[] = {{1, Prop::Text, "Print section, if expression evaluates TRUE:", "GPWExpressionPrompt"},
                 {3, Prop::Tip, "Name search - F2", "GPWNameSearchTip"},
                 {4, Prop::Text, "Explicit Page Overflow", "GPWPageOverflow"},
                 {5, Prop::Text, "Before Band printing", "PageBefore"},
                 {6, Prop::Text, "After Band printing", "PageAfter"},
                 {7, Prop::Text, "Print this Band at the Same Page", "GPWAtTheSamePage"},
                 {8, Prop::Text, "With Prior", "WithPrior"},
                 {9, Prop::Text, "With Next", "WithNext"},
                 {10, Prop::Text, "Print after this band the text field:", "TrailingText"},
                 {12, Prop::Tip, "Name search - F2", "GPWNameSearchTip"},
                 {13, Prop::Text, "Fixed position", "FixedPosition"},
                 {14, Prop::Text, "&Save", "GPWOkButton"},
                 {15, Prop::Text, "Cancel", "GPWCancelButton"}};
    for (const auto& t : texts) Translate(w, t.control, t.prop, t.english, t.key, section);
    // the trailing-text entry starts 5 right of its prompt's end and ends
    // where the expression box ends
    const Rect prompt = w.GetPosition(10), box = w.GetPosition(2);
    Rect entry = w.GetPosition(11);
    entry.x = prompt.x + prompt.w + 5;
    // With the positions in the description, the prompt ends at 6 + 150 = 156 and the entry starts
    // at 161. The expression box ends at 6 + 264 = 270, which leaves the entry a width of 109.
    entry.w = box.x + box.w - entry.x;
    w.SetPosition(11, entry);
    auto enable = [&w](std::initializer_list<int> controls, bool on) {
      for (int ctl : controls) w.Set(ctl, Prop::Disable, on ? 0L : 1L);
    };
    // Fits the window to the band type. A type that does not enable 7, 8 and 9 leaves them
    // disabled, as the description made them. The values cleared here are the copies, so the band
    // changes only on Save.
    switch (band.BANDTYPE) {
      case kPageHeader:
        c.pageBefore = c.pageAfter = 0;
        enable({4, 5, 6, 7, 8, 9, 10, 11, 12}, false);
        break;
      case kReportHeader:
        c.pageBefore = 0;
        enable({5}, false);
        break;
      case kGroupHeader:
      case kDetail:
      case kGroupFooter: enable({7, 8, 9}, true); break;
      // The report footer may start a new page or stay with the band before it, but the boxes
      // about what comes after it are disabled.
      case kReportFooter:
        c.pageAfter = 0;
        enable({6}, false);
        enable({7, 8}, true);
        enable({9}, false);
        break;
      case kPageFooter:
        c.pageBefore = c.pageAfter = 0;
        enable({4, 5, 6, 7, 8, 9, 10, 11, 12}, false);
        // The page footer is the only type for which this box is shown.
        w.Set(13, Prop::Hide, 0L);
        break;
      default: break;
    }
    // Settles pairs that exclude each other, and the order decides the winner. With pageBefore and
    // withPrior both 1, this line clears withPrior, so the test of withPrior two lines down fails
    // and the page break stays. Putting the last two lines first would favour the neighbouring
    // band instead.
    if (c.pageBefore == 1) c.withPrior = 0, enable({8}, false);
    if (c.pageAfter == 1) c.withNext = 0, enable({9}, false);
    if (c.withPrior == 1) c.pageBefore = 0, enable({5}, false);
    if (c.withNext == 1) c.pageAfter = 0, enable({6}, false);
  }
  w.Display();

  // The target is a field of c, so a chosen name can still be cancelled. Unlike the frame window's
  // request, this one leaves image_mode and formula_mode false and gives no picture target.
  auto nameSearch = [&](std::string& target, std::size_t size, int control) {
    w.Update();
    NameSearchRequest r;
    r.dictionary = &dictionary;
    r.target = &target;
    r.target_size = size;
    r.target_control = control;
    r.modified = &modified;
    r.position = &position;
    RunNameSearch(r);
    w.Display();
  };
  // a check box that excludes another: ticked, the other is cleared and
  // disabled; unticked, the other is enabled again, unticked
  auto exclude = [&w](BYTE on, BYTE& other, int otherControl) {
    if (on == 1) {
      other = 0;
      w.Set(otherControl, Prop::Disable, 1L);
    } else {
      w.Set(otherControl, Prop::Disable, 0L);
    }
    w.Display(otherControl);
  };

  while (w.Accept()) {
    const rt::Event e = w.event();
    switch (e.code) {
      case EventCode::AlertKey:
        // Both text boxes raise the same key, so the focus decides which text is searched.
        if (rt::Keycode() == kF2) {
          if (w.Focus() == 2) nameSearch(c.expression, 255, 2);
          else if (w.Focus() == 11 && !sorting) nameSearch(c.trailing, 254, 11);
        }
        break;
      case EventCode::Accepted:
        switch (e.control) {
          case 3: nameSearch(c.expression, 255, 2); break;
          case 12:
            if (!sorting) nameSearch(c.trailing, 254, 11);
            break;
          // The four boxes form two pairs, 5 with 8 and 6 with 9, and each box calls exclude on
          // its partner. A page break before the band thus rules out keeping it with the prior
          // one, and the other way round.
          case 5:
            if (!sorting) exclude(c.pageBefore, c.withPrior, 8);
            break;
          case 6:
            if (!sorting) exclude(c.pageAfter, c.withNext, 9);
            break;
          case 8:
            if (!sorting) exclude(c.withPrior, c.pageBefore, 5);
            break;
          case 9:
            if (!sorting) exclude(c.withNext, c.pageAfter, 6);
            break;
          case 14: {
            // Every check comes before the first write to the band, so a refused Save leaves the
            // band as it was and the loop goes on. A blank text is not evaluated and counts as
            // valid.
            w.Update();
            // whichever button the user takes in the evaluator's box, a
            // rejected expression keeps the window open
            if (!text::Trim(c.expression).empty() && ExpressionFails(c.expression)) break;
            if (!text::Trim(c.trailing).empty() && ExpressionFails(c.trailing)) break;
            // The trailing blanks are removed for the count and the message only; the band gets
            // the texts as they stand in c.
            const std::string expression(text::TrimRight(c.expression)), trailing(text::TrimRight(c.trailing));
            // The limit covers both texts plus one: lengths of 200 and 54 give 255 and pass, 200
            // and 55 give 256 and are refused. With no trailing text, the expression's own limit
            // of 255 is enough.
            if (!trailing.empty() && text::Length(expression) + 1 + text::Length(trailing) > 255) {
              rt::ShowMessage("The total length of two expressions exceed the limit of 255 bytes: \"" + expression +
                                  "\" and \"" + trailing + "\".",
                              "Warning", rt::icon::Question, rt::button::Ok);
              if (!sorting) w.Select(11);
              break;
            }
            // Writes back all the copies, including values that were cleared at opening: saving a
            // page header without touching anything still sets both of its page-break flags to 0.
            band.BANDEXPRESSION = c.expression;
            band.PAGEBEFORE = c.pageBefore;
            band.PAGEAFTER = c.pageAfter;
            band.WITHPRIOR = c.withPrior;
            band.WITHNEXT = c.withNext;
            band.TRAILINGTEXT = c.trailing;
            band.FIXEDPOSITION = c.fixed;
            result = 1;
            w.Post(EventCode::CloseWindow);
            modified = 1;
            break;
          }
          case 15: w.Post(EventCode::CloseWindow); break;
          default: break;
        }
        break;
      default: break;
    }
  }
  w.Close();
  return result;
}

}  // namespace kest::designer
