/*
 * Builds the descriptions of the designer's windows as plain data and runs the loops of those that
 * need little logic. One numbered text table feeds the menu and tool button builders, which put
 * the Russian text into the description; a later pass over the same table replaces it on the built
 * window with the text looked up for the user. Menu items and controls are tied together by their
 * use names, so a name in the table, a parent name and a lookup have to agree exactly. Option
 * check marks and property entries are bound to namespace-level variables, which the windows share
 * with other code.
 */
#include "designer/windows/frame_windows.h"

#include "core/main_frame.h"
#include "core/settings_file.h"
#include "designer/base/startup.h"
#include "designer/base/texts.h"
#include "platform/runtime/describe.h"
#include "platform/runtime/thread.h"

namespace kest::designer {

namespace rt = kest::runtime;
using rt::ControlType;
using rt::MenuItemKind;
using rt::Prop;
using rt::Rect;

// Bound to the two entries of the property box, so these hold what the user sees and types there.
// They live at namespace level because the bindings must not outlast the variables; there is one
// copy of each, whatever number of windows is built from the description.
std::string PropertyBoxContents;
std::string PropertyBoxPicture;

// Built on the first call and kept for the life of the program, so references into it stay valid.
// A row holds the number, use name, Russian text, English text, settings key, settings section and
// the property that carries the text: menu rows use Text, tool button rows use Tip. The band
// types, 13 to 20, look up their texts in their own section. Numbers are not positions: after 47
// comes 72, so rows must be found by number.
const std::vector<FrameText>& DesignerFrameTexts() {
  static const std::vector<FrameText> texts = {
      {1, "?MENUFILE", "&Файл", "&File", "MenuFile", "DeskTop", Prop::Text},
      {2, "?MENUFILECREATE", "&Новый", "&New", "MenuFileCreate", "DeskTop", Prop::Text},
      {3, "?MENUFILEOPEN", "&Открыть", "&Open", "MenuFileOpen", "DeskTop", Prop::Text},
      {4, "?MENUFILESAVE", "&Сохранить", "&Save", "MenuFileSave", "DeskTop", Prop::Text},
      {5, "?MENUFILESAVEAS", "Сохранить &как ...", "Save &As ...", "MenuFileSaveAs", "DeskTop", Prop::Text},
      {6, "?MENUFILEPRINT", "&Печать", "&Print", "MenuFilePrint", "DeskTop", Prop::Text},
      {7, "?MENUFILESELECTPRINTER", "&Выбор принтера", "Printer &setup", "MenuFileSelectPrinter", "DeskTop", Prop::Text},
      {8, "?MENUREPORTPROPERTIES", "&Свойства отчета", "&Report properties", "MenuReportProperties", "DeskTop", Prop::Text},
      {9, "?MENUREPORTFONT", "&Шрифт", "&Font", "MenuReportFont", "DeskTop", Prop::Text},
      {10, "?MENUFILEEXIT", "&Выход", "E&xit", "MenuFileExit", "DeskTop", Prop::Text},
      {11, "?MENUBAND", "&Секция", "&Band", "MenuBand", "DeskTop", Prop::Text},
      {12, "?MENUBANDCREATE", "&Новая", "&New", "MenuBandCreate", "DeskTop", Prop::Text},
      {13, "?MENUBANDCREATEPAGEHEADER", "Шапка страницы", "Page Header", "PageHeader", "BandTypes", Prop::Text},
      {14, "?MENUBANDCREATEREPORTHEADER", "Шапка отчета", "Report Header", "ReportHeader", "BandTypes", Prop::Text},
      {15, "?MENUBANDCREATEGROUPBREAK", "Группа сортировки", "Sorting Band", "GroupBreak", "BandTypes", Prop::Text},
      {16, "?MENUBANDCREATEGROUPHEADER", "Шапка группы", "Group Header", "GroupHeader", "BandTypes", Prop::Text},
      {17, "?MENUBANDCREATEDETAIL", "Тело отчета", "Detail", "Detail", "BandTypes", Prop::Text},
      {18, "?MENUBANDCREATEGROUPFOOTER", "Итоги группы", "Group Footer", "GroupFooter", "BandTypes", Prop::Text},
      {19, "?MENUBANDCREATEREPORTFOOTER", "Итоги общие", "Report Footer", "ReportFooter", "BandTypes", Prop::Text},
      {20, "?MENUBANDCREATEPAGEFOOTER", "Итоги страничные", "Page Footer", "PageFooter", "BandTypes", Prop::Text},
      {21, "?MENUBANDPROPERTIES", "&Свойства", "&Properties", "MenuBandProperties", "DeskTop", Prop::Text},
      {22, "?MENUBANDDELETE", "&Удалить", "&Delete", "MenuBandDelete", "DeskTop", Prop::Text},
      {23, "?MENUOBJECT", "&Кадр", "&Frame", "MenuObject", "DeskTop", Prop::Text},
      {24, "?MENUOBJECTCREATE", "С&оздать", "&Create", "MenuObjectCreate", "DeskTop", Prop::Text},
      {25, "?MENUOBJECTPROPERTIES", "&Свойства", "&Properties", "MenuObjectProperties", "DeskTop", Prop::Text},
      {26, "?MENUOBJECTDELETE", "&Удалить", "&Delete", "MenuObjectDelete", "DeskTop", Prop::Text},
      {27, "?MENUOBJECTCUT", "Вы&резать", "C&ut", "MenuObjectCut", "DeskTop", Prop::Text},
      {28, "?MENUOBJECTCOPY", "&Копировать", "&Copy", "MenuObjectCopy", "DeskTop", Prop::Text},
      {29, "?MENUOBJECTPASTE", "&Вставить", "&Paste", "MenuObjectPaste", "DeskTop", Prop::Text},
      {30, "?MENUOPTIONS", "&Вид", "&Options", "MenuOptions", "DeskTop", Prop::Text},
      {31, "?SHOWPROPERTYBOX", "Окошко \"Свойства\"", "&Property Box", "ShowPropertyBox", "DeskTop", Prop::Text},
      {32, "?SHOWMASK", "Отображать маску", "&Show pictures", "ShowMask", "DeskTop", Prop::Text},
      {33, "?METRICS", "Метрическая система", "&Metric system", "Metrics", "DeskTop", Prop::Text},
      {34, "?DEFAULTOBJECT", "Свойства нового кадра", "&Default frame", "DefaultObject", "DeskTop", Prop::Text},
      {35, "?MENUHELP", "&Помощь", "&Help", "MenuHelp", "DeskTop", Prop::Text},
      {36, "?MENUHELPINDEX", "&Содержание", "&Contents", "MenuHelpindex", "DeskTop", Prop::Text},
      {37, "?MENUHELPSEARCH", "&Поиск подсказки о...", "&Search for Help On...", "MenuHelpSearch", "DeskTop", Prop::Text},
      {38, "?MENUHELPONHELP", "&Справочная система", "&How to Use Help", "MenuHelpOnHelp", "DeskTop", Prop::Text},
      {39, "?MENUHELPABOUT", "&О программе", "&About", "MenuHelpAbout", "DeskTop", Prop::Text},
      {40, "?TOOLFILEOPEN", "Открыть", "Open file", "ToolFileOpen", "DeskTop", Prop::Tip},
      {41, "?TOOLFILECREATE", "Новый", "New file", "ToolFileCreate", "DeskTop", Prop::Tip},
      {42, "?TOOLFILESAVE", "Сохранить", "Save file", "ToolFileSave", "DeskTop", Prop::Tip},
      {43, "?TOOLFILEPRINT", "Печать", "Print file", "ToolFilePrint", "DeskTop", Prop::Tip},
      {44, "?TOOLOBJECTCUT", "Вырезать", "Cut frame", "ToolObjectCut", "DeskTop", Prop::Tip},
      {45, "?TOOLOBJECTCOPY", "Копировать", "Copy frame", "ToolObjectCopy", "DeskTop", Prop::Tip},
      {46, "?TOOLOBJECTPASTE", "Вставить", "Paste frame", "ToolObjectPaste", "DeskTop", Prop::Tip},
      {47, "?TOOLFONT", "Шрифт", "Font", "ToolFont", "DeskTop", Prop::Tip},
      {72, "?TOOLFILLCOLOR", "Цвет заполнения", "Fill color", "ToolFillColor", "DeskTop", Prop::Tip},
      {73, "?TOOLBORDERCOLOR", "Цвет обрамления", "Border color", "ToolBorderColor", "DeskTop", Prop::Tip},
  };
  return texts;
}

namespace {

// Finds a row by scanning for its number. An unknown number gives no error: it yields the first
// row, so a mistyped number shows up as a second File entry in the menu or strip.
const FrameText& TextOf(int number) {
  for (const FrameText& t : DesignerFrameTexts())
    if (t.number == number) return t;
  // Safe to return by reference, since the table is a static that is never rebuilt.
  return DesignerFrameTexts().front();
}

// Appends one item, with its use name and Russian text from the table row. The order of calls is
// the order of the list, and nesting comes from the parent's use name; an empty parent marks a
// top-level menu. Callers that need more than this set it on the menu's last element straight
// afterwards.
void AddMenu(rt::WindowDesc& d, int number, MenuItemKind kind, std::string_view parent) {
  const FrameText& t = TextOf(number);
  rt::MenuItemDesc m;
  m.use = std::string(t.use);
  m.kind = kind;
  m.text = std::string(t.russian);
  m.parent = std::string(parent);
  d.menu.push_back(std::move(m));
}

// A separator gets neither use name nor text, so the translation pass, which searches by use name,
// leaves it alone.
void AddSeparator(rt::WindowDesc& d, std::string_view parent) {
  rt::MenuItemDesc m;
  m.kind = MenuItemKind::Separator;
  m.parent = std::string(parent);
  d.menu.push_back(std::move(m));
}

// The row's text becomes the tip, not a caption, which matches the Tip property that the
// translation pass later reads and writes for the same rows. The button is 16 units wide, so the
// caller's step of 17 leaves a gap of one.
void AddTool(rt::WindowDesc& d, int number, long x, std::string_view icon) {
  const FrameText& t = TextOf(number);
  rt::ControlDesc& b = rt::AddControl(d, t.use, ControlType::Button, Rect{x, 1, 16, 16});
  b.toolbar = true;
  b.tip = std::string(t.russian);
  b.icon = std::string(icon);
}

}  // namespace

// Describes the report window: its menus first, then the tool strip, then the page area and the
// hot lines. Nothing is opened here, and the texts are still the Russian ones until
// TranslateDesignerFrame runs on the window built from it.
rt::WindowDesc RFormatterDesc() {
  rt::WindowDesc d;
  d.label = "$RFORMATTER";
  d.kind = rt::WindowKind::MdiChild;
  // positions are layout units: the page is drawn to its own scale
  d.unit = rt::WindowUnit::Layout;
  d.at = Rect{0, 0, 560, 360};
  d.resizable = true;
  // sized to its page, which may be far taller than the frame: the page
  // scrolls inside the window
  d.hscroll = d.vscroll = true;

  // File
  AddMenu(d, 1, MenuItemKind::Submenu, "");
  for (int n : {2, 3, 4, 5}) AddMenu(d, n, MenuItemKind::Item, "?MENUFILE");
  AddSeparator(d, "?MENUFILE");
  for (int n : {6, 7}) AddMenu(d, n, MenuItemKind::Item, "?MENUFILE");
  AddSeparator(d, "?MENUFILE");
  for (int n : {8, 9}) AddMenu(d, n, MenuItemKind::Item, "?MENUFILE");
  AddSeparator(d, "?MENUFILE");
  AddMenu(d, 10, MenuItemKind::Item, "?MENUFILE");
  // Band
  AddMenu(d, 11, MenuItemKind::Submenu, "");
  // A submenu inside the Band menu, because the eight band types that follow name it as their
  // parent.
  AddMenu(d, 12, MenuItemKind::Submenu, "?MENUBAND");
  for (int n = 13; n <= 20; ++n) AddMenu(d, n, MenuItemKind::Item, "?MENUBANDCREATE");
  for (int n : {21, 22}) AddMenu(d, n, MenuItemKind::Item, "?MENUBAND");
  // Frame
  AddMenu(d, 23, MenuItemKind::Submenu, "");
  for (int n : {24, 25, 26}) AddMenu(d, n, MenuItemKind::Item, "?MENUOBJECT");
  AddSeparator(d, "?MENUOBJECT");
  for (int n : {27, 28, 29}) AddMenu(d, n, MenuItemKind::Item, "?MENUOBJECT");
  // Options
  AddMenu(d, 30, MenuItemKind::Submenu, "");
  AddMenu(d, 31, MenuItemKind::Check, "?MENUOPTIONS");
  // Binds the check mark to the variable. This has to come directly after its AddMenu: back() is
  // the item just added, and a separator or another item in between would receive the binding
  // instead.
  d.menu.back().variable = rt::Bind(ShowPropertyBox);
  AddMenu(d, 32, MenuItemKind::Check, "?MENUOPTIONS");
  d.menu.back().variable = rt::Bind(ShowMask);
  AddMenu(d, 33, MenuItemKind::Check, "?MENUOPTIONS");
  d.menu.back().variable = rt::Bind(Metrics);
  AddSeparator(d, "?MENUOPTIONS");
  AddMenu(d, 34, MenuItemKind::Item, "?MENUOPTIONS");
  // Help
  AddMenu(d, 35, MenuItemKind::Submenu, "");
  for (int n : {36, 37, 38}) AddMenu(d, n, MenuItemKind::Item, "?MENUHELP");
  AddSeparator(d, "?MENUHELP");
  AddMenu(d, 39, MenuItemKind::Item, "?MENUHELP");

  // The tool strip: file and frame commands, then the alignment and border
  // buttons (each an image with a region over it), then the two colours.
  long x = 2;
  // Indexed by n - 40, so the icons must stay in the order of rows 40 to 47: n = 43, the print
  // button, takes the fourth icon. A new button here needs both a row with the next number and an
  // icon.
  const std::string_view fileIcons[] = {"OPENFILE.ICO", "NEWFILE.ICO", "SAVEFILE.ICO", "PRINTFIL.ICO",
                                        "CUTFRAME.ICO", "COPYFRAM.ICO", "PASTEFRM.ICO", "FONT.ICO"};
  for (int n = 40; n <= 47; ++n) {
    AddTool(d, n, x, fileIcons[n - 40]);
    x += 17;
    // Extra space after Print and after Paste splits the strip into file, clipboard and font
    // groups. Starting at 2, Print sits at 53, Cut at 75 and Font at 131.
    if (n == 43 || n == 46) x += 5;
  }
  // The last step left x at 148, so the first toggle starts at 154.
  x += 6;
  const struct {
    std::string_view name;  // ALIGNLEFT ... BORDERBOTTOM
    std::string_view icon;
  } toggles[] = {{"ALIGNLEFT", "A1LEFT.ICO"},     {"ALIGNCENTER", "A1CENTER.ICO"}, {"ALIGNRIGHT", "A1RIGHT.ICO"},
                 {"ALIGNBOTH", "A1BOTH.ICO"},     {"ALIGNTOP", "A1TOP.ICO"},       {"ALIGNMIDDLE", "A1MIDDLE.ICO"},
                 {"ALIGNBOTTOM", "A1BOTTOM.ICO"}, {"ALIGNSPREAD", "A1SPREAD.ICO"}, {"BORDERLEFT", "L1LEFT.ICO"},
                 {"BORDERRIGHT", "L1RIGHT.ICO"},  {"BORDERTOP", "L1TOP.ICO"},      {"BORDERBOTTOM", "L1BOTTOM.ICO"}};
  for (size_t i = 0; i < std::size(toggles); ++i) {
    // Both controls of a toggle derive their names from one entry: ALIGNLEFT gives
    // ?TOOLALIGNLEFTIMAGE for the picture and ?TOOLALIGNLEFT for the region. The toggles have no
    // rows in the text table, so they carry no tip and are not translated.
    const std::string use = "?TOOL" + std::string(toggles[i].name);
    // This reference is finished with before the region is added, so it does not matter whether
    // adding a control moves the earlier ones in memory.
    rt::ControlDesc& image = rt::AddControl(d, use + "IMAGE", ControlType::Image, Rect{x, 2, 14, 14});
    image.icon = std::string(toggles[i].icon);
    image.toolbar = true;
    rt::AddControl(d, use, ControlType::Region, Rect{x, 2, 14, 14}).toolbar = true;
    x += 15;
    // Gaps after ALIGNBOTH and ALIGNSPREAD separate horizontal alignment, vertical alignment and
    // borders. The groups start at 154, 219 and 284.
    if (i == 3 || i == 7) x += 5;
  }
  x += 6;
  // With x now 350, the two colour buttons stand at 350 and 367 and end at 383, well inside the
  // window's width of 560.
  AddTool(d, 72, x, "FILLCOLR.ICO");
  AddTool(d, 73, x + 17, "BORDCOLR.ICO");

  // The desktop area the report page is drawn on (below the tool bar), and
  // the hot lines that show where a dragged element would snap.
  rt::AddControl(d, "?STATICDESKTOPCONTROL", ControlType::Region, Rect{50, 10, 390, 300});
  for (int i = 1; i <= 6; ++i) {
    rt::ControlDesc& line =
        rt::AddControl(d, "?HOTLINE" + std::to_string(i), ControlType::Line, Rect{0, 0, 0, 0});
    // The lines start hidden and with no size; whoever shows one has to give it a position first.
    line.hide = true;
  }
  return d;
}

// Expects a window built from RFormatterDesc. For every row it hands the English text, the text
// the control has now, and the key and section to ReportKitText, then stores the result in the
// same property. Since the current text is an input, a second call starts from the first call's
// result, not from the Russian original.
void TranslateDesignerFrame(rt::Window& frame) {
  for (const FrameText& t : DesignerFrameTexts()) {
    const int control = frame.Control(t.use);
    // Zero means the window has no control of that name; the row is skipped, so a window with
    // fewer items can use the same table.
    if (control == 0) continue;
    frame.Set(control, t.prop, ReportKitText(t.english, frame.Get(control, t.prop), t.key, t.section));
  }
  // These variables are the ones bound to the check items of the Options menu, so they are loaded
  // before Display, which then shows the stored state. The 1 is the default, meaning both options
  // are on when nothing is stored.
  ShowPropertyBox = core::GetIniNumber(kDesignerSection, "ShowPropertyBox", 1, kSystemProfile);
  ShowMask = core::GetIniNumber(kDesignerSection, "ShowMask", 1, kSystemProfile);
  LoadMetricsSetting();
  frame.Display();
}

// ---- the windows of their own threads --------------------------------------------

rt::WindowDesc MDIFrameWindowDesc() {
  // The outer frame carries no menu or tools of its own; those belong to the report window, which
  // is an MDI child.
  rt::WindowDesc d;
  d.label = "P6$MDIFRAMEWINDOW";
  d.kind = rt::WindowKind::Frame;
  d.title = "Report Formatter";
  d.at = Rect{0, 0, 640, 420};
  d.resizable = true;
  return d;
}

// Two tabs share one sheet and the same rectangle, so their entries and buttons can occupy the
// same place: a control belongs to a tab through its parent name, not its position. The move
// region spans the full width over the caption text.
rt::WindowDesc PropertyBoxWindowDesc() {
  rt::WindowDesc d;
  d.label = "P8$PROPERTYBOXWINDOW";
  d.kind = rt::WindowKind::Plain;
  d.title = "Свойства";
  d.at = Rect{0, 0, 180, 90};
  rt::AddControl(d, "?CAPTIONTEXT", ControlType::String, Rect{2, 2, 150, 10});
  rt::AddControl(d, "?MOVEREGION", ControlType::Region, Rect{0, 0, 180, 12});
  rt::AddControl(d, "?PBOXCURRENTTAB", ControlType::Sheet, Rect{2, 14, 176, 74});
  rt::ControlDesc& tab1 = rt::AddControl(d, "?PBOXTAB1", ControlType::Tab, Rect{2, 14, 176, 74}, "&Содержание");
  tab1.parent = "?PBOXCURRENTTAB";
  rt::ControlDesc& contents = rt::AddControl(d, "?PBOXCONTENTS", ControlType::Entry, Rect{6, 30, 168, 12});
  contents.parent = "?PBOXTAB1";
  contents.picture = "@s255";
  contents.variable = rt::Bind(PropertyBoxContents);
  rt::ControlDesc& search =
      rt::AddControl(d, "?PBOXNAMESEARCH", ControlType::Button, Rect{6, 46, 90, 14}, "Поиск имени - F2");
  search.parent = "?PBOXTAB1";
  search.icon = "SEARCH.ICO";
  rt::ControlDesc& tab2 = rt::AddControl(d, "?PBOXTAB2", ControlType::Tab, Rect{2, 14, 176, 74}, "&Маска");
  tab2.parent = "?PBOXCURRENTTAB";
  rt::ControlDesc& picture = rt::AddControl(d, "?PBOXPICTURE", ControlType::Entry, Rect{6, 30, 80, 12});
  picture.parent = "?PBOXTAB2";
  picture.picture = "@s20";
  picture.variable = rt::Bind(PropertyBoxPicture);
  rt::ControlDesc& mask = rt::AddControl(d, "?PBOXPICTUREBUTTON", ControlType::Button, Rect{6, 46, 60, 14}, "Маска");
  mask.parent = "?PBOXTAB2";
  mask.icon = "MASK.ICO";
  return d;
}

rt::WindowDesc DesignerAboutDesc() {
  rt::WindowDesc d;
  d.label = "$ABOUTWINDOW";
  d.kind = rt::WindowKind::Plain;
  d.title = "Report Formatter";
  d.at = Rect{0, 0, 170, 70};
  d.centered = true;
  d.modal = true;
  rt::AddControl(d, "?ABOUTPANEL", ControlType::Panel, Rect{4, 4, 162, 62});
  rt::AddControl(d, "?ABOUTTITLE", ControlType::String, Rect{12, 14, 146, 12}, "Report Formatter");
  rt::AddControl(d, "?ABOUTVERSION", ControlType::String, Rect{12, 32, 146, 10},
                 "Version " + std::string(kDesignerVersion));
  rt::AddControl(d, "?ABOUTMAKER", ControlType::String, Rect{12, 46, 146, 10}, "kest");
  return d;
}

namespace {
// Posts to the designer's thread, not to the window of the calling thread, so the caller's own
// loop goes on.
void TellDesigner() { rt::PostEvent(rt::EventCode::CloseWindow, 0, core::DesignerThread); }
}  // namespace

// Runs the outer frame until Accept ends the loop. The designer thread is sent the same event when
// the frame opens and when it is asked to close down, so the event by itself does not tell the
// receiver which of the two happened.
void MDIFrameWindow() {
  rt::Window w(MDIFrameWindowDesc());
  w.Open();
  while (w.Accept()) {
    switch (w.event().code) {
      case rt::EventCode::OpenWindow:
      case rt::EventCode::CloseDown: TellDesigner(); break;
      default: break;
    }
  }
  w.Close();
}

void PropertyBoxWindow() {
  // Built and released at once: this system has no working property box.
  rt::WindowDesc d = PropertyBoxWindowDesc();
  rt::Window w(d);
}

// Shows the about window until it is closed or clicked. An existing DesignerAboutWindow is reused
// and merely closed at the end; otherwise a temporary one is built and destroyed on return.
void ShowDesignerAbout() {
  rt::Window* about = DesignerAboutWindow.get();
  // Declared outside the if so that a temporary window lives as long as the raw pointer used
  // below.
  std::unique_ptr<rt::Window> own;
  if (!about) {
    own = std::make_unique<rt::Window>(DesignerAboutDesc());
    about = own.get();
  }
  about->Open();
  // Alerted on 0, not on a particular control, so that these mouse keys arrive as AlertKey events
  // in the loop below.
  for (rt::KeyCode k : {rt::key::MouseLeft, rt::key::MouseLeftDouble, rt::key::MouseRight}) about->Alert(0, k);
  while (about->Accept()) {
    if (about->event().code == rt::EventCode::AlertKey && rt::IsMouseKey(rt::Keycode()))
      about->Post(rt::EventCode::CloseWindow);
  }
  about->Close();
}

// Makes the two window procedures available under their names. A caller that starts one by name
// needs exactly this spelling, and registration has to come first.
void RegisterDesignerFrameProcedures() {
  rt::RegisterProcedure("MDIFrameWindow", &MDIFrameWindow);
  rt::RegisterProcedure("PropertyBoxWindow", &PropertyBoxWindow);
}

}  // namespace kest::designer
