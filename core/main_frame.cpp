#include "core/main_frame.h"

#include <algorithm>
#include <cmath>

#include "core/about.h"
#include "core/data_dictionary.h"
#include "core/file_access.h"
#include "core/lang_text.h"
#include "core/login.h"
#include "core/prepare.h"
#include "core/procedure_frame.h"
#include "core/record_toolbar.h"
#include "core/settings_file.h"
#include "core/startup.h"
#include "core/window_place.h"
#include "core/window_texts.h"
#include "platform/files/files.h"
#include "platform/runtime/describe.h"
#include "platform/runtime/renderer.h"
#include "platform/runtime/runtime.h"

namespace kest::core {

runtime::ThreadId DesignerThread = 0;

namespace {

constexpr long kAccountZoneWidth = 110;  // dialog units: a surname of 32 letters with its label
constexpr long kAccountLabel = 8030;     // "Пользователь:"

using K = runtime::MenuItemKind;
using A = MenuAction;

constexpr int kRestartNotice = 1100;
constexpr int kNoticeCaption = 22;

}  // namespace

const std::vector<MainMenuItem>& MainMenuItems() {
  // clang-format off
  static const std::vector<MainMenuItem> items = {
    {-1,  "?FILEMENU",         K::Submenu, "&Файл(1001)", 1001, "", A::None, "", false},
    {-2,  "?BROWSE:USR",       K::Item, "Настройка пользователей(1002)", 1002, "?FILEMENU", A::Start, "Browse:USR", false},
    {-3,  "?CHANGE:USR:PASS",  K::Item, "Смена пароля пользователя(1003)", 1003, "?FILEMENU", A::Start, "Change:USR:Pass", false},
    {-4,  "?PROPERTY:TOOLBAR", K::Item, "Настройка панели инструментов(1004)", 1004, "?FILEMENU", A::Start, "Property:Toolbar", false},
    {-5,  "?BROWSE:STP",       K::Item, "Настройка констант(1005)", 1005, "?FILEMENU", A::Start, "Browse:STP", false},
    {-6,  "?CONFIG:DBNAMES",   K::Item, "Настройка путей к базам данных(1006)", 1006, "?FILEMENU", A::Start, "Config:DBNames", false},
    {-7,  "?PRINTSETUP",       K::Item, "Выбор &принтера...(1007)", 1007, "?FILEMENU", A::Start, "Setup:Printer", false},
    {-8,  "?SHOWICON",         K::Check, "Показывать иконки (1008)", 1008, "?FILEMENU", A::IconSwitch, "", true},
    {0,   "",                  K::Separator, "", 0, "?FILEMENU", A::None, "", false},
    {-9,  "?EXIT",             K::Item, "В&ыход(1009)", 1009, "?FILEMENU", A::Exit, "", false},
    {-10, "?EDITMENU",         K::Submenu, "&Правка(1010)", 1010, "", A::None, "", false},
    {-11, "?CLIPBOARD",        K::Item, "Буфер обмена(1011)", 1011, "?EDITMENU", A::Start, "View:ClipBoard", false},
    {-12, "?DBASE",            K::Submenu, "База данных(1012)", 1012, "", A::None, "", false},
    {-13, "?FSTR",             K::Item, "Структура предприятия(1013)", 1013, "?DBASE", A::Start, "Browse:Tree", false},
    {-14, "?BROWSE:BHARD",     K::Item, "Журнал перемещений оборудования(1014)", 1014, "?DBASE", A::Start, "Browse:BHard", false},
    {-15, "?BROWSE:BSOFT",     K::Item, "Журнал операций с программным обеспечением(1015)", 1015, "?DBASE", A::Start, "Browse:BSoft", false},
    {-16, "?SPR",              K::Submenu, "Справочники(1016)", 1016, "?DBASE", A::None, "", false},
    {-17, "?BROWSE:VEND",      K::Item, "Производители оборудования(1017)", 1017, "?SPR", A::Start, "Browse:Vend", false},
    {-18, "?BROWSE:TYPE",      K::Item, "Библиотека оборудования(1018)", 1018, "?SPR", A::None, "", false},
    {-19, "?BROWSE:TYPE:2",    K::Item, "Типы оборудования(1019)", 1019, "?SPR", A::Start, "Browse:Type", false},
    {-20, "?BROWSE:TTYPE",     K::Item, "Виды оборудования(1020)", 1020, "?SPR", A::Start, "Browse:TType", false},
    {-21, "?BROWSE:SSOFT",     K::Item, "Программное обеспечение(1021)", 1021, "?SPR", A::Start, "Browse:SSoft", false},
    {-22, "?BROWSE:SPC",       K::Item, "Уполномоченные лица(1022)", 1022, "?SPR", A::Start, "Browse:SPC", false},
    {-23, "?БАЗАДАННЫХБИБЛИОТЕКАИКОНОК", K::Item, "Библиотека иконок(1023)", 1023, "?SPR", A::Start, "Start:Browse:Icon", false},
    {0,   "",                  K::Separator, "", 0, "?DBASE", A::None, "", false},
    {-24, "?MENUMASTERS",      K::Item, "Меню мастеров(1024)", 1024, "?DBASE", A::Start, "Menu:Wizard", true},
    {-25, "?MMASTER",          K::Submenu, "Мастера(1025)", 1025, "?DBASE", A::None, "", false},
    {-26, "?MENU:WIZARD",      K::Item, "Импорт списка ПО(1026)", 1026, "?MMASTER", A::Start, "Start:Wizard:Software", false},
    {-27, "?HWIZ",             K::Item, "Импорт списка оборудования(1027)", 1027, "?MMASTER", A::Start, "Start:Wizard:Hardware", false},
    {-28, "?CWIZ",             K::Item, "Импорт компьютеров(1028)", 1028, "?MMASTER", A::Start, "Start:Wizard:Revizovur", false},
    {-29, "?CONMENU",          K::Submenu, "Конвертер(1029)", 1029, "?DBASE", A::None, "", false},
    {-30, "?ITEM31",           K::Item, "Cправочник импорта(1030)", 1030, "?CONMENU", A::Start, "Browse:HWiz", false},
    {0,   "",                  K::Separator, "", 0, "?DBASE", A::None, "", false},
    {-31, "?ZRM:MAN",          K::Item, "Менеджер отчетов(1031)", 1031, "?DBASE", A::Start, "ZRM:Report:Manager", false},
    {-46, "?ZRM:ARCHIVE",      K::Item, "Архив отчетов(8730)", 8730, "?DBASE", A::Start, "Browse:Archive", false},
    {-32, "?DFSDF",            K::Submenu, "&Окна(1032)", 1032, "", A::None, "", false},
    {-33, "?TILE",             K::Item, "(1033)&Мозаика", 1033, "?DFSDF", A::Tile, "", false},
    {-34, "?CASCADE",          K::Item, "&Каскадом(1034)", 1034, "?DFSDF", A::Cascade, "", true},
    {-35, "?ARRANGE",          K::Item, "(1035)Р&асположить все", 1035, "?DFSDF", A::Arrange, "", false},
    {-36, "?FDSFSD",           K::Submenu, "&?(1036)", 1036, "", A::None, "", false},
    {-37, "?HELPINDEX",        K::Item, "&Содержание(1037)", 1037, "?FDSFSD", A::Start, "Help:Contents", false},
    {-38, "?HELPSEARCH",       K::Item, "&Поиск справки о(1038)...", 1038, "?FDSFSD", A::Start, "Help:Search", false},
    {-39, "?HELPONHELP",       K::Item, "(1039)&Работа со справкой", 1039, "?FDSFSD", A::Start, "Help:OnHelp", false},
    {0,   "",                  K::Separator, "", 0, "?FDSFSD", A::None, "", false},
    {-40, "?ABOUT",            K::Item, "О программе(1040)", 1040, "?FDSFSD", A::Start, "About", false},
    {0,   "",                  K::Separator, "", 0, "?FDSFSD", A::None, "", false},
    {-42, "?INTERFACEMENU",    K::Submenu, "Интерфейс(1043)", 1043, "?FDSFSD", A::None, "", false},
    {-43, "?RUSSIANLANG",      K::Check, "Русский(1044)", 1044, "?INTERFACEMENU", A::Russian, "", false},
    {-44, "?OTHERLANG",        K::Check, "Другой(1045)", 1045, "?INTERFACEMENU", A::Other, "", false},
    {0,   "",                  K::Separator, "", 0, "?INTERFACEMENU", A::None, "", false},
    {-45, "?DEBUGINFO",        K::Check, "Режим отладки языкового интерфейса(1042)", 1042, "?INTERFACEMENU", A::Debug, "", false},
  };
  // clang-format on
  return items;
}

bool ProcedureBuilt(std::string_view name) {
  const runtime::Procedure* p = runtime::FindProcedure(name);
  return p != nullptr && static_cast<bool>(*p);
}

// The frame before any place of its own is kept: most of the screen,
// centred on it, not its designed size (a small window in a corner of a
// large screen), and no smaller than the room the structure window needs
// in its area, where the screen has that room: the window a user opens
// first would else reach past the area's edge with its buttons and close
// box (on a screen of 1024x768, 80% of it is narrower). A kept place then
// takes over; without a screen (headless) the designed size stays.
runtime::Rect FirstFramePlace(const runtime::Rect& area, const runtime::WindowDesc& frame) {
  const runtime::Rect& designed = frame.at;
  if (area.w <= 0 || area.h <= 0) return designed;
  // the structure window with its border and title bar, under the strip
  // of the frame's own buttons (the record toolbar)
  long strip = 0;
  for (const auto& c : frame.controls) strip = std::max(strip, c.at.y + c.at.h + 1);
  const long roomW = kStructureWindowSize.w + 6, roomH = kStructureWindowSize.h + 20 + strip;
  // The place is the frame's client area: its menu bar, its status bar and
  // the window manager's title bar and border come around it (about 40
  // units high, 3 wide), all on the screen.
  constexpr long kAroundW = 3, kAroundH = 40;
  const long width = std::min(runtime::PxToDuX(area.w) - kAroundW,
                              std::max({designed.w, roomW, runtime::PxToDuX(area.w * 4 / 5)}));
  const long height = std::min(runtime::PxToDuY(area.h) - kAroundH,
                               std::max({designed.h, roomH, runtime::PxToDuY(area.h * 4 / 5)}));
  // (never at x 0: a place kept there reads back as no place at all, and
  // the frame would lose its maximized state at the next start)
  const long x = std::max(1L, runtime::PxToDuX(area.x + std::max(0L, area.w - runtime::DuToPxX(width + kAroundW)) / 2));
  const long y = std::max(1L, runtime::PxToDuY(area.y + std::max(0L, area.h - runtime::DuToPxY(height + kAroundH)) / 2));
  return {x, y, width, height};
}

runtime::WindowDesc MainFrameDesc(long& russian, long& other, long& debug) {
  runtime::WindowDesc d;
  d.label = "P7$APPFRAME";
  d.kind = runtime::WindowKind::Frame;
  d.title = "kest(1000)";
  d.titleNumber = 1000;
  d.icon = "Mykest.ico";
  d.background = "BkGnd6.gif";
  d.at = runtime::Rect{0, 0, 520, 320};
  d.resizable = true;
  // the child area scrolls both ways: the report designer's page is wider
  // and taller than the frame
  d.hscroll = d.vscroll = true;
  // a stretching zone for the message of the control the user is on, and
  // one that names the account logged in
  d.statusZones = {0, kAccountZoneWidth};
  d.controls = RecordToolbarControls();
  for (const MainMenuItem& item : MainMenuItems()) {
    runtime::MenuItemDesc m;
    m.use = std::string(item.use);
    m.kind = item.kind;
    m.text = std::string(item.text);
    m.textNumber = item.textNumber;
    m.parent = std::string(item.parent);
    m.id = item.id;
    m.hide = item.hide;
    m.windowList = item.use == "?DFSDF";  // "Окна" lists the open windows below its items
    // a procedure of a part of the system not built yet cannot be started
    m.disable = item.action == A::Start && !ProcedureBuilt(item.procedure);
    switch (item.action) {
      case A::Russian: m.variable = runtime::Bind(russian); break;
      case A::Other: m.variable = runtime::Bind(other); break;
      case A::Debug: m.variable = runtime::Bind(debug); break;
      case A::IconSwitch: m.variable = runtime::Bind(ShowIcons); break;
      default: break;
    }
    d.menu.push_back(std::move(m));
  }
  return d;
}

namespace {

const MainMenuItem* ItemOf(int id) {
  for (const MainMenuItem& item : MainMenuItems())
    if (item.id == id && id != 0) return &item;
  return nullptr;
}

// The open child windows of the frame, in opening order.
std::vector<runtime::Window*> ChildWindows(bool iconized) {
  std::vector<runtime::Window*> out;
  for (runtime::Window* w : runtime::OpenWindows())
    if (w->kind() == runtime::WindowKind::MdiChild && w->iconized() == iconized) out.push_back(w);
  return out;
}

void TileChildren(const runtime::Window& frame) {
  std::vector<runtime::Window*> children = ChildWindows(false);
  if (children.empty()) return;
  const long n = static_cast<long>(children.size());
  const long cols = static_cast<long>(std::ceil(std::sqrt(static_cast<double>(n))));
  const long rows = (n + cols - 1) / cols;
  const runtime::Rect area = frame.position();
  const long w = std::max(40L, area.w / cols), h = std::max(30L, area.h / rows);
  for (long i = 0; i < n; ++i) {
    runtime::Window* c = children[static_cast<size_t>(i)];
    if (c->maximized()) c->Set(0, runtime::Prop::Maximize, 0L);
    c->SetPosition(0, runtime::Rect{(i % cols) * w, (i / cols) * h, w, h});
  }
}

void CascadeChildren() {
  long step = 0;
  for (runtime::Window* c : ChildWindows(false)) {
    runtime::Rect r = c->position();
    c->SetPosition(0, runtime::Rect{step, step, r.w, r.h});
    step += 12;
  }
}

void ArrangeIcons(const runtime::Window& frame) {
  long x = 0;
  const long y = std::max(0L, frame.position().h - 14);
  for (runtime::Window* c : ChildWindows(true)) {
    runtime::Rect r = c->position();
    c->SetPosition(0, runtime::Rect{x, y, r.w, r.h});
    x += 100;
  }
}

void RestartNotice() {
  runtime::ShowMessage(WindowText(kRestartNotice), WindowText(kNoticeCaption), runtime::icon::Hand,
                       runtime::button::Ok);
}

}  // namespace

void Main() {
  ProcedureFrame frame;
  long russian = 0, other = 0, debug = 0;

  // open routine
  Prepare_Work();
  debug = DebugTexts;
  if (LanguageNumber == 1)
    russian = 1;
  else
    other = 1;
  runtime::Window w(MainFrameDesc(russian, other, debug));
  w.Open();
  if (runtime::DesktopArea().w > 0)
    w.SetPosition(0, FirstFramePlace(runtime::DesktopArea(), w.desc()));
  RestoreWindowPlace(SettingsFile, "Main");
  ShowRecordToolbar();
  FileOpen_ID();  // stays open until the frame closes
  About();
  // the login and the toolbars come with their own parts of the program
  if (ProcedureBuilt("Login")) (*runtime::FindProcedure("Login"))();
  if (ProcedureBuilt("Check:Warranty")) (*runtime::FindProcedure("Check:Warranty"))();
  if (!CurrentUser.empty()) w.Set(0, runtime::Prop::Status, WindowText(kAccountLabel) + " " + CurrentUser, 2);
  if (ProcedureBuilt("Run:ToolBar")) (*runtime::FindProcedure("Run:ToolBar"))();

  while (w.Accept()) {
    const runtime::Event& e = w.event();
    switch (e.code) {
      case runtime::EventCode::CloseWindow:
        if (DesignerThread != 0) {
          // the designer asks its own questions before it goes; the user
          // closes the frame again afterwards
          runtime::PostEvent(runtime::EventCode::CloseDown, 0, DesignerThread);
          w.RefuseClose();
        }
        break;
      case runtime::EventCode::Accepted: {
        // the record buttons belong to the window that holds them
        if (e.control > 0) {
          if (const runtime::ControlState* c = w.control(e.control))
            ForwardRecordButton(RecordButtonOfUse(c->use));
          break;
        }
        const MainMenuItem* item = e.control < 0 ? ItemOf(e.control) : nullptr;
        if (!item) break;
        switch (item->action) {
          case A::Start:
            if (ProcedureBuilt(item->procedure)) runtime::StartThread(item->procedure, kMenuStack);
            break;
          case A::Exit: w.Post(runtime::EventCode::CloseWindow); break;
          case A::Tile:
            // the view tiles them without overlap, borders and titles included
            if (!runtime::TileChildren()) TileChildren(w);
            break;
          case A::Cascade: CascadeChildren(); break;
          case A::Arrange: ArrangeIcons(w); break;
          case A::Russian:
          case A::Other: {
            // one language at a time: the chosen item is checked, the other not
            const bool isRussian = item->action == A::Russian;
            russian = isRussian ? 1 : 0;
            other = isRussian ? 0 : 1;
            w.Display();
            WriteIni("Interface", "Language", isRussian ? 1L : 2L, SettingsFile);
            RestartNotice();
            break;
          }
          case A::Debug:
            // the item turns the debug texts on and, chosen again, off
            debug = w.GetLong(item->id, runtime::Prop::Checked) ? 1 : 0;
            WriteIni("Interface", "Debug", debug, SettingsFile);
            RestartNotice();
            break;
          case A::IconSwitch: ShowIcons = w.GetLong(item->id, runtime::Prop::Checked) ? 1 : 0; break;
          case A::None: break;
        }
        break;
      }
      default: break;
    }
  }

  // close routine
  files::Close(ID);
  files::Close(STR);
  SaveWindowPlace(SettingsFile, "Main");
  w.Close();
  frame.Leave();
}

void RegisterMainFrameProcedures() {
  runtime::RegisterProcedure("Main", &Main);
}

}  // namespace kest::core
