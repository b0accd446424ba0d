// kest's windows as a user meets them: on an X display with a window
// manager (scripts/test-display starts Xvfb and openbox), on Qt's xcb
// platform. For every window of the tables of qt_view_test.cpp, and for
// the windows a form opens over itself: the window lies wholly on the
// screen and above its opener, what lies under each enabled button's
// centre is that button, and the keyboard focus is in the window. Clicks
// and keys of the driving cases go through the X server (xdotool), as a
// mouse and a keyboard would send them.
//
// The window tables are those of qt_view_test.cpp, included here, so a
// window added there is covered here too; its own cases run in
// kest_qt_view_tests.
#include "apps/kest/tests/qt_view_test.cpp"

#include <QAbstractItemView>
#include <QComboBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyleOptionTitleBar>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <cctype>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <thread>

#include "apps/kest/tests/message_box_fit.h"
#include "collector/handover/handover_files.h"
#include "core/file_access.h"
#include "core/help.h"
#include "core/journals.h"
#include "core/main_frame.h"
#include "core/toolbar_settings.h"
#include "core/toolbars.h"
#include "core/window_texts.h"
#include "core/tests/fill_file.h"
#include "designer/engine/report_file.h"
#include "designer/windows/report_designer.h"
#include "platform/qt/printing.h"
#include "reports/standard_reports.h"

namespace kest {
namespace {

class RealWindows : public QtView {
 protected:
  void SetUp() override {
    testing::ScreenApp();
    if (QGuiApplication::platformName() != QStringLiteral("xcb"))
      GTEST_SKIP() << "needs an X display with a window manager: run it through scripts/test-display";
    QtView::SetUp();
    if (HasFatalFailure()) return;
    QWidget* frame = renderer_->WidgetOf(frame_);
    ASSERT_NE(frame, nullptr);
    // a window manager frames the window: without one nothing here says
    // what a user would see
    bool framed = false;
    for (int i = 0; i < 200 && !framed; ++i) {
      Pause(25);
      framed = !frame->windowHandle()->frameMargins().isNull();
    }
    ASSERT_TRUE(framed) << "no window manager on the display";
    frame->showMaximized();
    for (int i = 0; i < 100 && !frame->isMaximized(); ++i) Pause(20);
    Pause(200);
  }

  // Lets the models, the view and the window manager settle.
  void Pause(int ms = 60) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    do {
      Show();
      QTest::qWait(10);
    } while (std::chrono::steady_clock::now() < until);
  }

  // The screen's part a window may take, and the global rectangle of a
  // window with its frame (a child of the frame: its sub-window).
  static QRect Available() { return QGuiApplication::primaryScreen()->availableGeometry(); }
  static QRect GlobalRect(QWidget* top) {
    if (qobject_cast<QMdiSubWindow*>(top)) return QRect(top->mapToGlobal(QPoint(0, 0)), top->size());
    return top->frameGeometry();
  }

  // Runs xdotool with these arguments (no shell between).
  static void XDo(const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral("xdotool"), args);
    ASSERT_TRUE(p.waitForFinished(10000)) << "xdotool " << args.join(' ').toStdString();
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
  }
  // A click of the left button at a point of the screen, through the X server.
  void ClickAt(QPoint global) {
    XDo({"mousemove", QString::number(global.x()), QString::number(global.y())});
    Pause(40);
    XDo({"click", "1"});
    Pause(120);
  }
  void ClickOn(QWidget* w) { ClickAt(w->mapToGlobal(w->rect().center())); }
  // Text typed on the keyboard, through the X server.
  void TypeKeys(const QString& text) {
    XDo({"type", "--delay", "12", text});
    Pause(120);
  }
  void PressKey(const char* key) {
    XDo({"key", key});
    Pause(120);
  }

  // What a user sees of the window: wholly on the screen and, when it is
  // not larger, inside the frame; on top where it lies; every enabled
  // button reachable at its centre; the keyboard focus inside it.
  void ExpectReachable(rt::WindowId w, const std::string& what) {
    SCOPED_TRACE(what);
    const int failedBefore = ::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count();
    Check(w);
    if (::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count() != failedBefore)
      SaveScreen(what);
  }
  // A click on the form's button opens a window above the form, reachable;
  // when it closes the focus is back in the form.
  void ExpectSelectorAboveAndFocusBack(rt::ThreadId thread, rt::WindowId form, const char* use,
                                       const std::string& what) {
    QWidget* button = Widget(form, use);
    ASSERT_NE(button, nullptr);
    ClickOn(button);
    const rt::WindowId child = OpenedOver(thread, form);
    ASSERT_NE(child, form) << "the click opened nothing";
    Pause(150);
    ExpectReachable(child, what);
    SaveScreen(what);  // the selector over its form, as a user sees them
    const bool childOfFrame = qobject_cast<QMdiSubWindow*>(renderer_->WidgetOf(child)) != nullptr;
    ASSERT_TRUE(drv_.Close(child));
    Pause(200);
    QWidget* focus = QApplication::focusWidget();
    QWidget* formTop = renderer_->WidgetOf(form);
    EXPECT_TRUE(focus && formTop->isAncestorOf(focus))
        << "the focus went to " << Describe(focus) << ", the active window is "
        << (QApplication::activeWindow() ? QApplication::activeWindow()->windowTitle().toStdString() : "none")
        << "; the child was " << (childOfFrame ? "a child of the frame" : "a window");
  }
  // The whole screen as a user sees it, into the test output folder.
  static void SaveScreen(const std::string& what) {
    std::string name = "real_";
    for (char ch : what) name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
    QGuiApplication::primaryScreen()->grabWindow(0).save(QString::fromStdString(testing::Out((name + ".png").c_str())));
  }
  // Waits (up to two seconds each, for a loaded machine) until the window
  // is mapped and the window manager has stacked it where it goes, then
  // until it has stopped moving: a window the program places after it is
  // mapped lies first where the window manager put it.
  void WaitShown(rt::WindowId w) {
    for (int i = 0; i < 100; ++i) {
      QWidget* top = renderer_->WidgetOf(w);
      if (top && top->isVisible() && top->window()->windowHandle() && top->window()->windowHandle()->isExposed()) {
        const QRect at = GlobalRect(top);
        QWidget* shown = QApplication::widgetAt(at.intersected(Available()).center());
        if (shown && (shown == top || top->isAncestorOf(shown))) break;
      }
      Pause(20);
    }
    QRect last;
    for (int i = 0, still = 0; i < 100 && still < 4; ++i) {
      QWidget* top = renderer_->WidgetOf(w);
      const QRect at = top ? GlobalRect(top) : QRect();
      still = at == last ? still + 1 : 0;
      last = at;
      Pause(20);
    }
  }
  void Check(rt::WindowId w) {
    WaitShown(w);
    QWidget* top = renderer_->WidgetOf(w);
    ASSERT_NE(top, nullptr);
    QRect at = GlobalRect(top);
    if (auto* sub = qobject_cast<QMdiSubWindow*>(top)) {
      // a child larger than the frame's area is scrolled to: its corner is in sight
      QWidget* view = sub->mdiArea()->viewport();
      const QRect area(view->mapToGlobal(QPoint(0, 0)), view->size());
      EXPECT_TRUE(area.contains(at.topLeft())) << "its corner is out of sight: " << Text(at) << " in " << Text(area);
      if (at.width() > area.width() || at.height() > area.height()) at = at.intersected(area);
    }
    EXPECT_TRUE(Available().contains(at)) << "off the screen: " << Text(at) << " on " << Text(Available());
    const QRect frame = GlobalRect(renderer_->WidgetOf(frame_));
    if (at.width() <= frame.width() && at.height() <= frame.height()) {
      EXPECT_TRUE(frame.contains(at)) << "outside the frame: " << Text(at) << " in " << Text(frame);
    }
    const QPoint centre = at.center();
    QWidget* shown = QApplication::widgetAt(centre);
    EXPECT_TRUE(shown && (shown == top || top->isAncestorOf(shown)))
        << "under another window: its centre shows " << Describe(shown) << " of "
        << (shown ? shown->window()->windowTitle().toStdString() : std::string());

    const std::vector<rt::ControlState> controls = Controls(w);
    for (const rt::ControlState& c : controls) {
      if (c.type != rt::ControlType::Button && c.type != rt::ControlType::Check) continue;
      QWidget* widget = renderer_->ControlWidget(w, c.number);
      if (c.disable || !widget || !widget->isVisible()) continue;
      QWidget* hit = QApplication::widgetAt(widget->mapToGlobal(widget->rect().center()));
      EXPECT_TRUE(hit == widget || (hit && widget->isAncestorOf(hit)))
          << c.use << ": its centre shows " << Describe(hit);
    }
    // the keyboard is the window's: its focused control, or the window
    // itself when it has nothing to focus
    QWidget* focus = QApplication::focusWidget();
    if (focus) {
      EXPECT_TRUE(focus == top || top->isAncestorOf(focus))
          << "the focus is on " << Describe(focus) << " of " << focus->window()->windowTitle().toStdString();
    } else {
      EXPECT_EQ(QApplication::activeWindow(), top->window()) << "the keyboard is not the window's";
      if (auto* sub = qobject_cast<QMdiSubWindow*>(top)) {
        EXPECT_EQ(sub->mdiArea()->activeSubWindow(), sub);
      }
    }
  }
  // A form opens with the focus in an entry that takes typing: its first,
  // unless the program names another.
  void ExpectFocusInFirstEntry(rt::WindowId w, const std::string& what) {
    const std::vector<rt::ControlState> controls = Controls(w);
    std::set<QWidget*> entries;
    for (const rt::ControlState& c : controls) {
      QWidget* entry = renderer_->ControlWidget(w, c.number);
      if (c.type == rt::ControlType::Entry && !c.disable && !c.readOnly && entry && entry->isVisible())
        entries.insert(entry);
    }
    for (const rt::ControlState& c : controls) {
      if (c.type != rt::ControlType::Entry || c.disable || c.readOnly) continue;
      QWidget* entry = renderer_->ControlWidget(w, c.number);
      if (!entry || !entry->isVisible()) continue;
      // the program may name another entry to begin with (the current password)
      if (entries.count(QApplication::focusWidget())) return;
      std::string on = Describe(QApplication::focusWidget()), model;
      for (const rt::ControlState& o : controls) {
        QWidget* ow = renderer_->ControlWidget(w, o.number);
        if (ow && (ow == QApplication::focusWidget() || ow->isAncestorOf(QApplication::focusWidget()))) on = o.use;
      }
      {
        rt::BatonLock lock;
        rt::Window* win = rt::FindWindow(w);
        if (const rt::ControlState* f = win->control(win->Focus())) model = f->use;
      }
      EXPECT_EQ(QApplication::focusWidget(), entry)
          << what << ": the focus is on " << on << " (the program's: " << model << "), not on " << c.use;
      return;
    }
  }
  // Where the window's controls lie as it is now: each visible one wholly
  // inside the area that holds it, no two enabled ones that take input
  // over each other. The screen is saved when something is wrong.
  void ExpectLaidOut(rt::WindowId w, const std::string& what) {
    SCOPED_TRACE(what);
    const std::vector<rt::ControlState> controls = Controls(w);
    struct Placed {
      std::string use;
      QRect at;  // in the coordinates of the window's top
    };
    std::vector<Placed> inputs;
    bool wrong = false;
    QWidget* top = renderer_->WidgetOf(w);
    // the program lays its controls out for the size the user sees
    if (QWidget* any = controls.empty() ? nullptr : renderer_->ControlWidget(w, controls.front().number)) {
      QWidget* client = any->parentWidget();
      rt::Rect at;
      bool dialogUnits = true;
      {
        rt::BatonLock lock;
        at = rt::FindWindow(w)->position();
        dialogUnits = rt::FindWindow(w)->unit() == rt::WindowUnit::Dialog;
      }
      const QSize shown(static_cast<int>(rt::PxToDuX(client->width())), static_cast<int>(rt::PxToDuY(client->height())));
      // (the icon picker keeps to twice its designed width: wider only shows blank)
      const bool ownWidth = what.rfind("Browse:Icon", 0) == 0 || what.rfind("Start:Browse:Icon", 0) == 0;
      if (dialogUnits && ((!ownWidth && std::abs(shown.width() - at.w) > 1) || std::abs(shown.height() - at.h) > 1)) {
        ADD_FAILURE() << "the program's size is " << at.w << "x" << at.h << ", the window shows " << shown.width()
                      << "x" << shown.height();
        wrong = true;
      }
    }
    for (const rt::ControlState& c : controls) {
      QWidget* widget = renderer_->ControlWidget(w, c.number);
      if (!widget || !widget->isVisible() || widget->width() <= 0 || widget->height() <= 0) continue;
      QWidget* holder = widget->parentWidget();
      const QRect at(widget->mapTo(top, QPoint(0, 0)), widget->size());
      // (the holder itself may be cut by the window's border)
      const QRect room = QRect(holder->mapTo(top, QPoint(0, 0)), holder->size()).intersected(top->rect());
      if (!room.contains(at)) {
        ADD_FAILURE() << c.use << " at " << Text(at) << " lies outside " << Text(room);
        wrong = true;
      }
      switch (c.type) {
        case rt::ControlType::Button:
        case rt::ControlType::Check:
        case rt::ControlType::Radio:
        case rt::ControlType::Entry:
        case rt::ControlType::Text:
        case rt::ControlType::Combo:
        case rt::ControlType::DropList:
        case rt::ControlType::Spin:
        case rt::ControlType::List:
          if (!c.disable) inputs.push_back({c.use.empty() ? "#" + std::to_string(c.number) : c.use, at});
          break;
        default: break;
      }
    }
    for (size_t i = 0; i < inputs.size(); ++i)
      for (size_t j = i + 1; j < inputs.size(); ++j)
        if (inputs[i].at.intersects(inputs[j].at)) {
          ADD_FAILURE() << inputs[i].use << " " << Text(inputs[i].at) << " lies over " << inputs[j].use << " "
                        << Text(inputs[j].at);
          wrong = true;
        }
    if (wrong) SaveScreen(what);
  }
  static std::string Text(const QRect& r) {
    return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x" +
           std::to_string(r.height());
  }

  // The window of the thread that came over the form (the form itself
  // when none came within two seconds).
  rt::WindowId OpenedOver(rt::ThreadId thread, rt::WindowId form) {
    rt::WindowId top = 0;
    for (int i = 0; i < 100 && (top == 0 || top == form); ++i) {
      Pause(20);
      top = drv_.Top(thread);
    }
    return top == 0 ? form : top;
  }

  // The report designer as its row of the tables opens it, once it is shown
  // (0: it did not open).
  rt::WindowId OpenDesigner(rt::ThreadId& thread) {
    const std::vector<WindowRow> rows = AllWindows();
    const auto row = std::find_if(rows.begin(), rows.end(),
                                  [](const WindowRow& r) { return std::string(r.procedure) == "the report designer"; });
    if (row == rows.end()) return 0;
    const rt::WindowId w = Open(*row, thread);
    if (w == 0) return 0;
    WaitShown(w);
    Pause(300);
    return w;
  }

  // The tree widget that shows a list of the window.
  QTreeWidget* TreeOf(rt::WindowId w, const char* use) {
    QWidget* list = Widget(w, use);
    if (!list) return nullptr;
    auto* tree = qobject_cast<QTreeWidget*>(list);
    return tree ? tree : list->findChild<QTreeWidget*>();
  }
  // The number of the list's row whose first column shows this text (0: none).
  int RowShowing(rt::WindowId w, const char* use, const QString& text) {
    QTreeWidget* tree = TreeOf(w, use);
    int n = 0;
    for (QTreeWidgetItemIterator it(tree); tree && *it; ++it) {
      ++n;
      if ((*it)->text(0).trimmed() == text) return n;
    }
    return 0;
  }
  // Waits (two seconds at most, with only the GUI's own events) until the
  // screen shows what the widget paints afresh wherever that differs from
  // the screen before, leaving out what covers it (a dialog). The screen,
  // not the widget's own grab: a widget asked to paint itself shows the
  // change even when it was never told to repaint.
  struct Caught {
    long differ = 0, shown = 0;
    bool all() const { return differ > 0 && shown * 10 >= differ * 9; }
  };
  Caught ScreenCatchesUp(QWidget* top, const QRect& at, const QImage& before, const QRect& covered = {}) {
    Caught c;
    for (int i = 0; i < 100 && !c.all(); ++i) {
      QTest::qWait(20);
      const QImage truth = top->grab().toImage().copy(0, 0, before.width(), before.height());
      const QImage now = ScreenAt(at);
      if (truth.size() != before.size() || now.size() != before.size()) continue;
      c = {};
      for (int y = 0; y < before.height(); ++y)
        for (int x = 0; x < before.width(); ++x)
          if (!covered.contains(at.topLeft() + QPoint(x, y)) && truth.pixel(x, y) != before.pixel(x, y)) {
            ++c.differ;
            c.shown += now.pixel(x, y) == truth.pixel(x, y) ? 1 : 0;
          }
    }
    return c;
  }
  static QImage ScreenAt(const QRect& at) {
    return QGuiApplication::primaryScreen()->grabWindow(0, at.x(), at.y(), at.width(), at.height()).toImage();
  }
  // The designer's top ruler on the screen: drawn across the top of its
  // client area (below its tool strip), above the page's desk; the client
  // area is its page, which scrolls inside the window, so the part in
  // sight.
  QRect RulerOf(rt::WindowId w) {
    QWidget* top = renderer_->WidgetOf(w);
    long deskY = 0;
    {
      rt::BatonLock lock;
      if (designer::CurrentReport && rt::FindWindow(w))
        deskY = rt::FindWindow(w)->GetPosition(static_cast<int>(designer::CurrentReport->DESKTOPCONTROL)).y;
    }
    auto* sub = qobject_cast<QMdiSubWindow*>(top);
    auto* body = qobject_cast<QMainWindow*>(sub ? sub->widget() : top);
    QWidget* client = nullptr;
    for (QWidget* c : (body ? body->centralWidget() : top)->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
      if (!client || c->height() > client->height()) client = c;
    QRect inSight = GlobalRect(top).intersected(Available());
    if (auto* scroll = qobject_cast<QScrollArea*>(client); scroll && scroll->widget()) {
      client = scroll->widget();
      inSight = inSight.intersected(QRect(scroll->viewport()->mapToGlobal(QPoint(0, 0)), scroll->viewport()->size()));
    }
    if (!client || deskY <= 1) return {};
    return QRect(client->mapToGlobal(QPoint(0, 0)),
                 QSize(client->width(), static_cast<int>(rt::UnitToPxY(rt::WindowUnit::Layout, deskY - 1))))
        .intersected(inSight);
  }
  // The ruler's ticks and figures (dark) are all still on the screen beside
  // what covers it (a dialog); a selected band's place may be marked on it
  // (in blue).
  static void ExpectRulerKept(const QImage& before, const QRect& ruler, const QRect& covered) {
    const QImage now = ScreenAt(ruler);
    ASSERT_EQ(before.size(), now.size());
    long ticks = 0, kept = 0;
    for (int y = 0; y < before.height(); ++y)
      for (int x = 0; x < before.width(); ++x)
        if (!covered.contains(ruler.topLeft() + QPoint(x, y)) && qGray(before.pixel(x, y)) < 100) {
          ++ticks;
          kept += qGray(now.pixel(x, y)) < 100 ? 1 : 0;
        }
    ASSERT_GT(ticks, 0) << "no ruler in sight";
    EXPECT_GE(kept * 100, ticks * 95) << "the ruler lost " << ticks - kept << " of " << ticks
                                      << " dark pixels while a dialog is open";
  }

  // The account form: a surname typed, one click into the next entry and
  // what is typed then (fromTheList: the form "Добавить" of the account
  // list opens).
  void ExpectTheClickAfterTypingTaken(bool fromTheList);

  // The collected run of PC-01 imported through the wizard with single
  // clicks into the department of the list's row department; with
  // structureOpen, a structure window shows that department meanwhile.
  void ImportTheRunWithSingleClicks(int department, bool structureOpen);

  // The list's row of this number (from 1, every row counted, in a closed
  // folder too), or none.
  static QTreeWidgetItem* NthRow(QTreeWidget* tree, int row) {
    int n = 0;
    for (QTreeWidgetItemIterator it(tree); tree && *it; ++it)
      if (++n == row) return *it;
    return nullptr;
  }
  // The part of the row's rectangle in sight in the list (empty: none).
  static QRect InSight(QTreeWidget* tree, QTreeWidgetItem* item) {
    return tree->visualItemRect(item).intersected(tree->viewport()->rect());
  }

  // A row of a list, clicked once at its middle.
  void ClickRow(rt::WindowId w, const char* use, int row) {
    QTreeWidget* tree = TreeOf(w, use);
    ASSERT_NE(tree, nullptr) << use;
    QTreeWidgetItem* item = NthRow(tree, row);
    ASSERT_NE(item, nullptr) << use << " row " << row;
    // (on the row's part in sight: a wide column reaches past the list's
    // edge, and in a small frame a floating toolbar may lie over the list;
    // a user clicks where the row shows, its middle when it can)
    const QRect r = InSight(tree, item);
    ASSERT_FALSE(r.isEmpty()) << use << " row " << row << " is out of sight";
    QWidget* view = tree->viewport();
    auto shows = [&](QPoint local) {
      QWidget* hit = QApplication::widgetAt(view->mapToGlobal(local));
      return hit == view || (hit && view->isAncestorOf(hit));
    };
    QPoint at = r.center();
    for (int off = 4; !shows(at) && off < r.width() / 2; off += 4)
      for (int x : {r.center().x() + off, r.center().x() - off})
        if (!shows(at) && shows(QPoint(x, at.y()))) at.setX(x);
    ASSERT_TRUE(shows(at)) << use << " row " << row << " is covered by " << RowOwner(w, use, row);
    ClickAt(view->mapToGlobal(at));
  }

  // What lies on the screen at a row's middle (for a click that missed it).
  std::string RowOwner(rt::WindowId w, const char* use, int row) {
    QTreeWidget* tree = TreeOf(w, use);
    if (!tree) return "no list";
    QTreeWidgetItem* item = NthRow(tree, row);
    if (!item) return "no such row";
    const QRect r = InSight(tree, item);
    const QPoint at = tree->viewport()->mapToGlobal(r.center());
    return Describe(QApplication::widgetAt(at)) + " at " + std::to_string(at.x()) + "," + std::to_string(at.y()) +
           (r.isEmpty() ? " (the row is out of sight)" : "");
  }

  static void Fill(const files::Declaration& d, const std::vector<testing::FileRecord>& rows) {
    testing::FillFile(d, rows);
  }
  // The structure window with its department highlighted by one click and
  // the tab of its equipment (1) or software (2) chosen (0: it did not open).
  rt::WindowId OpenStructure(rt::ThreadId& thread, long tab) {
    thread = drv_.Start("Browse:Tree");
    const rt::WindowId w = WindowOf(thread);
    if (w == 0) return 0;
    WaitShown(w);
    Pause(150);
    ClickRow(w, "?LIST1", 1);
    Pause(200);
    if (!drv_.ChooseTab(w, "?SHEET2", tab)) return 0;
    Pause(150);
    return w;
  }
  // A department with the items "Acer", "Benq" and "Canon" of the type
  // "PC" (which has programs), and the programs "Office Acer" and "Office
  // Canon" installed on the first, "Office Benq" on the second.
  void FillStructure() {
    Fill(core::TR, {{{"TR:ID", "0010"}, {"TR:NAME", "Бухгалтерия"}, {"TR:TREELEVEL", "1"}}});
    Fill(core::TYP, {{{core::TYP_ID, "1"}, {core::TYP_NAME, "PC"}, {core::TYP_TREELEVEL, "1"}, {core::TYP_SOFTREQUIRED, "1"}}});
    std::vector<testing::FileRecord> items, catalogue, installed;
    int n = 0;
    for (const char* name : {"Acer", "Benq", "Canon"}) {
      const std::string id = std::to_string(++n);
      items.push_back({{core::HRD_HID, id}, {core::HRD_ID, "00" + id + "0"}, {core::HRD_TREE_ID, "0010"},
                       {core::HRD_NAME, name}, {core::HRD_TREELEVEL, "1"}, {core::HRD_TYPE_ID, "1"}});
      catalogue.push_back({{core::SSFT_ID, id}, {core::SSFT_NAME, std::string("Office ") + name}});
      installed.push_back({{core::SFT_ID, id}, {core::SFT_HARD_ID, n == 2 ? "2" : "1"}, {core::SFT_SSOFT_ID, id}});
    }
    Fill(core::HRD, items);
    Fill(core::SSFT, catalogue);
    Fill(core::SFT, installed);
  }

  // The movement journal of n rows today, "Item 1" to "Item n", the newest
  // last.
  void FillMovements(int n) {
    std::vector<testing::FileRecord> rows;
    for (int i = 1; i <= n; ++i)
      rows.push_back({{core::BHR_ID, std::to_string(i)},
                      {core::BHR_DATE, std::to_string(datetime::Today())},
                      {core::BHR_TIME, std::to_string(100000 + i * 6000)},
                      {core::BHR_OPERATION, "1"},
                      {core::BHR_HARD_ID, std::to_string(i)},
                      {core::BHR_HARD_NAME, "Item " + std::to_string(i)}});
    Fill(core::BHR, rows);
  }

  // Opens every window of the tables in turn, hands it to check and ends
  // its thread as a user would.
  void ForEveryWindow(const std::function<void(const WindowRow&, rt::WindowId)>& check) {
    for (const WindowRow& row : AllWindows()) {
      if (row.noWindow) continue;
      rt::ThreadId thread = 0;
      const rt::WindowId w = Open(row, thread);
      ASSERT_NE(w, 0u) << row.procedure << ": no window opened" << kAddARow;
      check(row, w);
      if (row.finish) row.finish(thread);
      EndThread(thread);
      Pause(20);
    }
  }
};

// Every window opened from the frame lies on the screen, above the frame,
// with its buttons reachable and the focus inside it.
TEST_F(RealWindows, EveryWindowLiesOnTheScreenAboveItsOpenerWithItsButtonsReachable) {
  ForEveryWindow([this](const WindowRow& row, rt::WindowId w) {
    Pause();
    ExpectReachable(w, row.procedure);
    const std::string name = row.procedure;
    if (name.rfind("Update:", 0) == 0 || name.rfind("Change:", 0) == 0) ExpectFocusInFirstEntry(w, name);
  });
}

// Every window keeps its controls inside its client area and apart at its
// least size, at the size it opened with, at a large size and maximized:
// each visible control lies wholly inside, and no two enabled controls
// that take input lie over each other (groups, panels, sheets and texts
// hold or name others by design).
TEST_F(RealWindows, EveryWindowKeepsItsControlsInsideAndApartAtEverySize) {
  ForEveryWindow([this](const WindowRow& row, rt::WindowId w) {
    WaitShown(w);
    bool resizable = false;
    {
      rt::BatonLock lock;
      resizable = rt::FindWindow(w)->resizable();
    }
    QWidget* top = renderer_->WidgetOf(w);
    ASSERT_NE(top, nullptr);
    const QSize opened = top->size();
    ExpectLaidOut(w, std::string(row.procedure) + ", as opened");
    if (resizable) {
      const QSize room = qobject_cast<QMdiSubWindow*>(top)
                             ? qobject_cast<QMdiSubWindow*>(top)->mdiArea()->viewport()->size()
                             : Available().size() - QSize(40, 80);
      const struct {
        const char* what;
        QSize size;
      } sizes[] = {
          {"at its least size", QSize(1, 1)},
          {"large", (opened * 3 / 2).boundedTo(room).expandedTo(opened)},
      };
      for (const auto& size : sizes) {
        top->resize(size.size);
        Pause(250);
        ExpectLaidOut(w, std::string(row.procedure) + ", " + size.what + " " + Text(QRect(QPoint(), top->size())));
      }
      top->showMaximized();
      for (int i = 0; i < 50 && !top->isMaximized(); ++i) Pause(20);
      Pause(300);
      ExpectLaidOut(w, std::string(row.procedure) + ", maximized");
      top->showNormal();
      Pause(150);
    }
  });
}

// The structure window and the report manager tiled, then each maximized:
// their controls stay inside and apart.
TEST_F(RealWindows, TiledThenMaximizedWindowsKeepTheirControlsInsideAndApart) {
  std::vector<rt::ThreadId> threads;
  std::vector<std::pair<std::string, rt::WindowId>> children;
  for (const char* procedure : {"Browse:Tree", "ZRM:Report:Manager", "Browse:Vend"}) {
    threads.push_back(drv_.Start(procedure));
    children.emplace_back(procedure, WindowOf(threads.back()));
    ASSERT_NE(children.back().second, 0u) << procedure;
    Pause(100);
  }
  ASSERT_TRUE(drv_.ChooseMenu(frame_, "?TILE"));
  Pause(400);
  for (const auto& [name, w] : children) ExpectLaidOut(w, name + ", tiled");
  for (const auto& [name, w] : children) {
    QWidget* top = renderer_->WidgetOf(w);
    top->showMaximized();
    for (int i = 0; i < 50 && !top->isMaximized(); ++i) Pause(20);
    Pause(300);
    ExpectLaidOut(w, name + ", maximized after tiling");
    SaveScreen(name + " maximized after tiling");
    top->showNormal();
    Pause(200);
    ExpectLaidOut(w, name + ", restored after tiling");
  }
  for (rt::ThreadId t : threads) EndThread(t);
}

// "Мозаика" in a frame too narrow for the structure window and the report
// manager side by side at the least sizes their controls need: each keeps
// that size with its body whole inside its frame (no pane cut off at the
// tile's edge) and keeps its controls inside and apart; neither lies over
// the other (the frame's area scrolls to the one that runs past it).
TEST_F(RealWindows, TilingANarrowFrameKeepsEveryChildWholeAndApart) {
  QWidget* frame = renderer_->WidgetOf(frame_);
  frame->showNormal();
  Pause(300);
  frame->resize(1100, 640);
  frame->move(Available().topLeft() + QPoint(20, 20));
  Pause(400);
  std::vector<rt::ThreadId> threads;
  std::vector<std::pair<std::string, rt::WindowId>> children;
  for (const char* procedure : {"Browse:Tree", "ZRM:Report:Manager"}) {
    threads.push_back(drv_.Start(procedure));
    children.emplace_back(procedure, WindowOf(threads.back()));
    ASSERT_NE(children.back().second, 0u) << procedure;
    Pause(100);
  }
  ASSERT_TRUE(drv_.ChooseMenu(frame_, "?TILE"));
  Pause(500);
  bool wrong = false;
  std::vector<QRect> tiles;
  for (const auto& [name, w] : children) {
    SCOPED_TRACE(name);
    auto* sub = qobject_cast<QMdiSubWindow*>(renderer_->WidgetOf(w));
    ASSERT_NE(sub, nullptr);
    const QRect room(QPoint(0, 0), sub->mdiArea()->viewport()->size());
    ASSERT_LE(sub->minimumSize().width(), room.width()) << "the frame is to hold each window by itself";
    for (const QRect& other : tiles)
      if (other.intersects(sub->geometry())) {
        ADD_FAILURE() << "its tile " << Text(sub->geometry()) << " lies over " << Text(other);
        wrong = true;
      }
    tiles.push_back(sub->geometry());
    QWidget* body = sub->widget();
    ASSERT_NE(body, nullptr);
    const QRect shown(body->mapTo(sub, QPoint(0, 0)), body->size());
    if (!sub->rect().contains(shown)) {
      ADD_FAILURE() << "its body " << Text(shown) << " is cut off by its tile " << Text(sub->rect());
      wrong = true;
    }
    ExpectLaidOut(w, name + ", tiled in a narrow frame");
  }
  SaveScreen("tiled in a narrow frame");
  if (wrong) SaveScreen("tiled in a narrow frame, wrong");
  for (rt::ThreadId t : threads) EndThread(t);
  frame->showMaximized();
  Pause(300);
}

// A report printed from the report manager, with the structure window
// open behind: when its preview closes, the manager that ran it is in
// front again, with the keyboard, not the structure window.
TEST_F(RealWindows, ClosingThePreviewBringsBackTheManagerThatRanIt) {
  const rt::ThreadId tree = drv_.Start("Browse:Tree");
  ASSERT_NE(WindowOf(tree), 0u);
  Pause(150);
  const rt::ThreadId manager = drv_.Start("ZRM:Report:Manager");
  const rt::WindowId list = WindowOf(manager);
  ASSERT_NE(list, 0u);
  WaitShown(list);
  Pause(150);
  ExpectReachable(list, "the report manager over the structure window");
  // the report's own thread, as the manager starts a report kind's launcher
  const rt::ThreadId report = drv_.Start([this] {
    std::vector<std::string> pages = Pages();
    reports::PreviewReport(pages, {});
  });
  const rt::WindowId preview = Wait("P1$PREVIEW:WINDOW");
  ASSERT_NE(preview, 0u);
  WaitShown(preview);
  Pause(200);
  ExpectReachable(preview, "the preview over the manager");
  auto* sub = qobject_cast<QMdiSubWindow*>(renderer_->WidgetOf(preview));
  ASSERT_NE(sub, nullptr);
  // its close box, clicked as a user does
  QStyleOptionTitleBar opt;
  opt.initFrom(sub);
  opt.subControls = QStyle::SC_TitleBarCloseButton;
  opt.titleBarFlags = sub->windowFlags();
  opt.titleBarState = sub->windowState();
  opt.rect = QRect(0, 0, sub->width(), sub->style()->pixelMetric(QStyle::PM_TitleBarHeight, &opt, sub));
  const QRect close = sub->style()->subControlRect(QStyle::CC_TitleBar, &opt, QStyle::SC_TitleBarCloseButton, sub);
  ASSERT_FALSE(close.isEmpty());
  ClickAt(sub->mapToGlobal(close.center()));
  for (int i = 0; i < 100 && rt::ThreadAlive(report); ++i) Pause(20);
  ASSERT_FALSE(rt::ThreadAlive(report)) << "the close box did not close the preview";
  Pause(400);
  ExpectReachable(list, "the report manager after its preview closed");
  SaveScreen("the report manager after its preview closed");
  EndThread(manager);
  EndThread(tree);
}

// Two vendors merged from the vendor list, with the structure window open
// behind: the merge form over the list, the box that tells the result
// over the form, and then the vendor list in front again, not the
// structure window.
TEST_F(RealWindows, AfterAMergeTheVendorListStaysInFrontOfTheStructureWindow) {
  Fill(core::VND, {{{core::VND_ID, "1"}, {core::VND_NAME, "Acer"}}, {{core::VND_ID, "2"}, {core::VND_NAME, "Acer Inc."}}});
  const rt::ThreadId tree = drv_.Start("Browse:Tree");
  ASSERT_NE(WindowOf(tree), 0u);
  Pause(150);
  const rt::ThreadId thread = drv_.Start("Browse:Vend");
  const rt::WindowId list = WindowOf(thread);
  ASSERT_NE(list, 0u);
  WaitShown(list);
  Pause(150);
  ClickRow(list, "?BROWSE:1", 2);
  ClickOn(Widget(list, "?SELECT:3"));
  const rt::WindowId form = OpenedOver(thread, list);
  ASSERT_NE(form, list) << "the merge button opened no form";
  WaitShown(form);
  Pause(150);
  ExpectReachable(form, "the merge form over the vendor list");
  ASSERT_TRUE(drv_.Type(form, "?TEMP", "Acer"));
  Pause(100);
  ClickOn(Widget(form, "?BUTTON1"));
  const rt::WindowId question = OpenedOver(thread, form);
  ASSERT_NE(question, form) << "the merge asked nothing";
  Pause(200);
  ExpectReachable(question, "the merge's question over the form");
  PressKey("Return");  // "Да"
  rt::WindowId box = question;
  for (int i = 0; i < 100 && (box == question || box == form); ++i) {
    Pause(20);
    box = drv_.Top(thread);
  }
  ASSERT_TRUE(box != question && box != form && box != list) << "the merge told nothing";
  Pause(200);
  ExpectReachable(box, "the merge's result over the form");
  SaveScreen("the merge's result");
  PressKey("Return");
  for (int i = 0; i < 100 && drv_.Top(thread) != list; ++i) Pause(20);
  ASSERT_EQ(drv_.Top(thread), list) << "the merge form did not close";
  Pause(400);
  ExpectReachable(list, "the vendor list after the merge");
  SaveScreen("the vendor list after the merge");
  EndThread(thread);
  EndThread(tree);
}

// The preview moves over its page at every zoom with the scroll bars, the
// wheel, PageUp/PageDown and the arrows; made larger, its page keeps clear
// of the button strip; the maximize button maximizes it at the first click.
TEST_F(RealWindows, ThePreviewMovesOverItsPageAndKeepsItsButtons) {
  const std::vector<WindowRow> rows = AllWindows();
  const auto row = std::find_if(rows.begin(), rows.end(), [](const WindowRow& r) { return std::string(r.procedure) == "the preview"; });
  ASSERT_NE(row, rows.end());
  rt::ThreadId thread = 0;
  const rt::WindowId w = Open(*row, thread);
  ASSERT_NE(w, 0u);
  WaitShown(w);
  constexpr int kPage = 102;  // the single page's picture
  auto pos = [&](rt::Prop p) {
    rt::BatonLock lock;
    return rt::FindWindow(w)->GetLong(kPage, p);
  };
  auto box = [&] { return renderer_->ControlWidget(w, kPage); };
  for (const char* zoom : {"?ZOOMPAGEWIDTH", "?ZOOM100", "?ZOOM200"}) {
    SCOPED_TRACE(zoom);
    ASSERT_TRUE(drv_.ChooseMenu(w, zoom));
    Pause(200);
    ASSERT_NE(box(), nullptr);
    auto* vbar = box()->findChildren<QScrollBar*>().value(1);
    ASSERT_NE(vbar, nullptr);
    ASSERT_TRUE(vbar->isVisible()) << "no vertical scroll bar";
    // from the page's top
    for (int i = 0; i < 8 && pos(rt::Prop::VScrollPos) > 0; ++i) PressKey("Page_Up");
    ASSERT_EQ(pos(rt::Prop::VScrollPos), 0);
    // the wheel over the page
    const QPoint centre = box()->mapToGlobal(box()->rect().center());
    XDo({"mousemove", QString::number(centre.x()), QString::number(centre.y())});
    XDo({"click", "5"});
    Pause(200);
    const long wheeled = pos(rt::Prop::VScrollPos);
    EXPECT_GT(wheeled, 0) << "the wheel did not move the page";
    // a click in the bar below its thumb: a page down
    ClickAt(vbar->mapToGlobal(QPoint(vbar->width() / 2, vbar->height() - 20)));
    Pause(150);
    const long paged = pos(rt::Prop::VScrollPos);
    EXPECT_GT(paged, wheeled) << "the scroll bar did not move the page";
    PressKey("Up");
    Pause(100);
    EXPECT_LT(pos(rt::Prop::VScrollPos), paged) << "Up did not move the page";
    const long before = pos(rt::Prop::VScrollPos);
    PressKey("Page_Up");
    Pause(100);
    EXPECT_LT(pos(rt::Prop::VScrollPos), before) << "PageUp did not move over the page";
    PressKey("Page_Down");
    Pause(100);
    EXPECT_GT(pos(rt::Prop::VScrollPos), 0) << "PageDown did not move over the page";
    const long down = pos(rt::Prop::VScrollPos);
    PressKey("Down");
    Pause(100);
    EXPECT_GT(pos(rt::Prop::VScrollPos), down) << "Down did not move the page";
    if (std::string(zoom) == "?ZOOM200") {
      auto* hbar = box()->findChildren<QScrollBar*>().value(0);
      ASSERT_TRUE(hbar && hbar->isVisible()) << "no horizontal scroll bar";
      PressKey("Right");
      Pause(100);
      const long right = pos(rt::Prop::HScrollPos);
      EXPECT_GT(right, 0) << "Right did not move the page";
      ClickAt(hbar->mapToGlobal(QPoint(hbar->width() - 20, hbar->height() / 2)));
      Pause(150);
      EXPECT_GT(pos(rt::Prop::HScrollPos), right) << "the horizontal bar did not move the page";
    }
    SaveScreen(std::string("preview ") + zoom);
  }
  // larger: the page keeps above the buttons, which stay inside
  auto* sub = qobject_cast<QMdiSubWindow*>(renderer_->WidgetOf(w));
  ASSERT_NE(sub, nullptr);
  auto clearOfThePage = [&](const std::string& what) {
    SCOPED_TRACE(what);
    ExpectLaidOut(w, "the preview, " + what);
    const QRect page(box()->mapTo(sub, QPoint(0, 0)), box()->size());
    for (const char* use : {"?PRINTBUTTON", "?EXITBUTTON", "?ZOOMCOMBO", "?NEXTPAGE", "?CURRENTPAGE"}) {
      QWidget* b = Widget(w, use);
      ASSERT_NE(b, nullptr) << use;
      const QRect at(b->mapTo(sub, QPoint(0, 0)), b->size());
      EXPECT_FALSE(page.intersects(at)) << use << " " << Text(at) << " under the page " << Text(page);
      QWidget* hit = QApplication::widgetAt(b->mapToGlobal(b->rect().center()));
      EXPECT_TRUE(hit == b || b->isAncestorOf(hit)) << use << " is covered by " << Describe(hit);
    }
  };
  // (as far as the frame's area reaches below it: the toolbars above it
  // take their own room, and its buttons are not to go under the frame's
  // status bar)
  const int below = sub->mdiArea()->viewport()->height() - (sub->y() + sub->height());
  ASSERT_GT(below, 40) << "no room to make the preview larger";
  sub->resize(sub->size() + QSize(200, std::min(250, below)));
  Pause(300);
  clearOfThePage("made larger");
  // the maximize button of its title bar, clicked once
  QStyleOptionTitleBar opt;
  opt.initFrom(sub);
  opt.subControls = QStyle::SC_TitleBarMaxButton;
  opt.titleBarFlags = sub->windowFlags();
  opt.titleBarState = sub->windowState();
  opt.rect = QRect(0, 0, sub->width(), sub->style()->pixelMetric(QStyle::PM_TitleBarHeight, &opt, sub));
  const QRect max = sub->style()->subControlRect(QStyle::CC_TitleBar, &opt, QStyle::SC_TitleBarMaxButton, sub);
  ASSERT_FALSE(max.isEmpty());
  ClickAt(sub->mapToGlobal(max.center()));
  Pause(400);
  EXPECT_TRUE(sub->isMaximized()) << "one click on the maximize button did not maximize it";
  {
    rt::BatonLock lock;
    EXPECT_TRUE(rt::FindWindow(w)->maximized());
  }
  clearOfThePage("maximized");
  SaveScreen("preview maximized");
  EndThread(thread);
}

// A list's row highlighted by one click is the one its buttons act on:
// the row shows highlighted, and "Изменить" opens the form on its record;
// for every directory, each of which is also the selector the item and
// software forms open.
TEST_F(RealWindows, ARowClickedOnceIsTheOneTheNextButtonActsOn) {
  const struct {
    const char* browse;
    const files::Declaration* file;
    const char* id;
    const char* name;
    std::vector<std::string> extra;  // field=value of each record
    const char* entry;               // the form's name entry
  } cases[] = {
      {"Browse:Vend", &core::VND, core::VND_ID, core::VND_NAME, {}, "?VND:NAME"},
      {"Browse:SSoft", &core::SSFT, core::SSFT_ID, core::SSFT_NAME, {}, "?SSFT:NAME"},
      {"Browse:TType", &core::TTYP, core::TTYP_ID, core::TTYP_NAME, {}, "?TTYP:NAME"},
      {"Browse:Type", &core::TYP, core::TYP_ID, core::TYP_NAME, {core::TYP_TREELEVEL, "1"}, "?TYP:NAME"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.browse);
    std::vector<testing::FileRecord> rows;
    int id = 0;
    for (const char* name : {"Acer", "Benq", "Canon"}) {
      testing::FileRecord r{{c.id, std::to_string(++id)}, {c.name, name}};
      for (size_t i = 0; i + 1 < c.extra.size(); i += 2) r[c.extra[i]] = c.extra[i + 1];
      rows.push_back(r);
    }
    Fill(*c.file, rows);
    const rt::ThreadId thread = drv_.Start(c.browse);
    const rt::WindowId w = WindowOf(thread);
    ASSERT_NE(w, 0u);
    WaitShown(w);
    Pause(150);
    ClickRow(w, "?BROWSE:1", 2);
    Pause(150);
    EXPECT_EQ(drv_.ReadLong(w, "?BROWSE:1", rt::Prop::Selected), 2);
    auto* tree = Widget(w, "?BROWSE:1")->findChild<QTreeWidget*>();
    ASSERT_NE(tree, nullptr);
    ASSERT_EQ(tree->selectedItems().size(), 1);
    QStringList shown;
    for (int col = 0; col < tree->columnCount(); ++col) shown << tree->selectedItems().front()->text(col).trimmed();
    EXPECT_TRUE(shown.contains(QStringLiteral("Benq"))) << "highlighted: " << shown.join('|').toStdString();
    ClickOn(Widget(w, "?CHANGE:3"));
    const rt::WindowId form = OpenedOver(thread, w);
    if (form == w) SaveScreen(std::string(c.browse) + " after Change");
    ASSERT_NE(form, w) << "the click opened no form";
    Pause(100);
    EXPECT_EQ(drv_.Read(form, c.entry), "Benq") << "the form is not on the highlighted row's record";
    EndThread(thread);
    Pause(20);
  }
}

// The same for the selectors a form opens: one click on a row, then
// "Выбрать", and the form takes that row's record.
TEST_F(RealWindows, ARowClickedOnceInASelectorIsTheOneChosen) {
  Fill(core::VND, {{{core::VND_ID, "1"}, {core::VND_NAME, "Acer"}},
                   {{core::VND_ID, "2"}, {core::VND_NAME, "Benq"}},
                   {{core::VND_ID, "3"}, {core::VND_NAME, "Canon"}}});
  Fill(core::SSFT, {{{core::SSFT_ID, "1"}, {core::SSFT_NAME, "Acer"}},
                    {{core::SSFT_ID, "2"}, {core::SSFT_NAME, "Benq"}},
                    {{core::SSFT_ID, "3"}, {core::SSFT_NAME, "Canon"}}});
  Fill(core::TYP, {{{core::TYP_ID, "1"}, {core::TYP_NAME, "Acer"}, {core::TYP_TREELEVEL, "1"}},
                   {{core::TYP_ID, "2"}, {core::TYP_NAME, "Benq"}, {core::TYP_TREELEVEL, "1"}},
                   {{core::TYP_ID, "3"}, {core::TYP_NAME, "Canon"}, {core::TYP_TREELEVEL, "1"}}});
  const struct {
    const char* form;
    const char* button;
    const char* entry;  // where the form shows the chosen record
  } cases[] = {
      {"Update:HRD", "?B4", "?TYP:NAME"},
      {"Update:HRD", "?B5", "?VND:NAME"},
      {"Update:SOFT", "?BUTTON4", "?SSFT:NAME"},
  };
  for (const auto& c : cases) {
    const std::string what = std::string(c.form) + " " + c.button;
    SCOPED_TRACE(what);
    const rt::ThreadId thread = drv_.Start(WithRequest(c.form, core::request::Insert));
    const rt::WindowId form = WindowOf(thread);
    ASSERT_NE(form, 0u);
    Pause(150);
    ClickOn(Widget(form, c.button));
    const rt::WindowId selector = OpenedOver(thread, form);
    ASSERT_NE(selector, form) << "the click opened no selector";
    WaitShown(selector);
    Pause(150);
    ClickRow(selector, "?BROWSE:1", 2);
    Pause(150);
    ClickOn(Widget(selector, "?SELECT:2"));
    for (int i = 0; i < 100 && drv_.Top(thread) != form; ++i) Pause(20);
    if (drv_.Top(thread) != form) SaveScreen(what + " after Select");
    ASSERT_EQ(drv_.Top(thread), form) << "\"Выбрать\" did not close the selector";
    Pause(100);
    EXPECT_EQ(drv_.Read(form, c.entry), "Benq") << "the form took another record than the highlighted one";
    EndThread(thread);
    Pause(20);
  }
}

// The structure window's lists: the department highlighted by one click,
// then a row of the equipment or of the installed-software list by one
// click, and the button that changes a row opens the form on that row's
// record.
TEST_F(RealWindows, ARowClickedOnceInTheStructureIsTheOneChanged) {
  FillStructure();
  const struct {
    const char* what;
    long tab;  // of the sheet that holds the two lists
    const char* list;
    const char* row;  // what the clicked row shows
    const char* button;
    const char* entry;  // where the form shows the record
    const char* name;   // what it shows there
  } cases[] = {
      {"the equipment", 1, "?LIST2", "PC Benq", "?BUTTON6", "?HRD:NAME", "Benq"},
      {"the installed software", 2, "?LIST3", "Office Benq", "?BUTTON9", "?SSFT:NAME", "Office Benq"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    rt::ThreadId thread = 0;
    const rt::WindowId w = OpenStructure(thread, c.tab);
    ASSERT_NE(w, 0u);
    const int row = RowShowing(w, c.list, QString::fromUtf8(c.row));
    ASSERT_GT(row, 0) << "no row shows " << c.row;
    ClickRow(w, c.list, row);
    Pause(150);
    EXPECT_EQ(drv_.ReadLong(w, c.list, rt::Prop::Selected), row);
    ClickOn(Widget(w, c.button));
    const rt::WindowId form = OpenedOver(thread, w);
    if (form == w) SaveScreen(std::string("the structure window after Change of ") + c.what);
    ASSERT_NE(form, w) << "the click opened no form";
    Pause(100);
    EXPECT_EQ(drv_.Read(form, c.entry), c.name) << "the form is not on the highlighted row";
    EndThread(thread);
    Pause(20);
  }
}

// The searches of the structure window: a found row highlighted by one
// click, then "Нашел", and the structure window selects that very item (or
// installed program), not only its department.
TEST_F(RealWindows, ARowClickedOnceInASearchIsTheOneFound) {
  FillStructure();
  const struct {
    const char* what;
    long tab;
    const char* entry;   // the search text's entry in the structure window
    const char* search;  // the button that opens the search
    const char* text;
    const char* window;
    const char* row;   // the found row clicked
    const char* list;  // where the structure window shows it
  } cases[] = {
      {"the equipment search", 1, "?FINDHARD", "?BUTTON11", "e", "P21$WINDOW", "PC Benq", "?LIST2"},
      {"the software search", 2, "?FINDSOFT", "?BUTTON15", "Office", "P42$WINDOW", "Office Benq", "?LIST3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    rt::ThreadId thread = 0;
    const rt::WindowId w = OpenStructure(thread, c.tab);
    ASSERT_NE(w, 0u);
    ClickOn(Widget(w, c.entry));
    TypeKeys(c.text);
    ClickOn(Widget(w, c.search));
    const rt::WindowId search = Wait(c.window);
    ASSERT_NE(search, 0u) << "no search window";
    WaitShown(search);
    int row = 0;
    // (the search goes on at the ticks of the fixture's clock)
    for (int i = 0; i < 150 && row == 0; ++i) {
      drv_.Advance(20);
      Pause(20);
      row = RowShowing(search, "?LIST1", QString::fromUtf8(c.row));
    }
    ASSERT_GT(row, 0) << "the search found no " << c.row;
    // one found row besides, so that the one clicked is not the only choice
    ASSERT_GE(drv_.Rows(search, "?LIST1").size(), 2u);
    const int other = row == 1 ? 2 : 1;
    ClickRow(search, "?LIST1", other);
    ClickRow(search, "?LIST1", row);
    Pause(150);
    EXPECT_EQ(drv_.ReadLong(search, "?LIST1", rt::Prop::Selected), row);
    ClickOn(Widget(search, "?BUTTON1"));
    for (int i = 0; i < 100 && drv_.IsOpen(search); ++i) Pause(20);
    if (drv_.IsOpen(search)) SaveScreen(std::string(c.what) + " after Found");
    ASSERT_FALSE(drv_.IsOpen(search)) << "\"Нашел\" did not close the search";
    Pause(150);
    const int shown = RowShowing(w, c.list, QString::fromUtf8(c.row));
    ASSERT_GT(shown, 0);
    EXPECT_EQ(drv_.ReadLong(w, c.list, rt::Prop::Selected), shown) << "the found item is not the one selected";
    SaveScreen(std::string("the structure window after ") + c.what);
    EndThread(thread);
    Pause(20);
  }
}

// The report manager's tree: a folder highlighted by one click, then
// "Печать", opens the folder; a report highlighted by one click, then
// "Править", opens the designer on that report.
TEST_F(RealWindows, AReportClickedOnceInTheManagerIsTheOneDesigned) {
  std::mutex m;
  std::string designed;
  designer::SetReportDesigner([&](designer::ReportJob& job) {
    std::lock_guard lock(m);
    designed = job.FILENAME;
  });
  auto theDesigned = [&] {
    std::lock_guard lock(m);
    return designed;
  };
  {
    designer::ReportJob job;
    SmallReport(job, dir_);
    std::filesystem::create_directories(dir_ + "REPORTS");
    ASSERT_TRUE(designer::ReportFileCreate(job));
    ASSERT_TRUE(designer::ReportFileSave(job));
    designer::ReportFileClose(job);
    designer::ReportJobKill(job);
  }
  const rt::ThreadId thread = drv_.Start("ZRM:Report:Manager");
  const rt::WindowId w = WindowOf(thread);
  ASSERT_NE(w, 0u);
  WaitShown(w);
  Pause(150);
  constexpr const char* kTree = "?TREECONTROL";
  // a folder with a report in it, both closed (the fields: file, ..., the
  // icon 2 of a folder or 3 of a report, the level)
  const std::vector<rt::ListRow> rows = drv_.Rows(w, kTree);
  size_t folder = 0;
  for (size_t i = 0; i + 1 < rows.size() && folder == 0; ++i)
    if (rows[i].fields.at(7) == "2" && rows[i + 1].fields.at(7) == "3" && std::stol(rows[i].fields.at(8)) < 0)
      folder = i + 1;
  ASSERT_NE(folder, 0u) << "no closed folder with a report";
  const int report = static_cast<int>(folder) + 1;
  // the other folder or the root first, so that the click changes the highlight
  ClickRow(w, kTree, 1);
  ClickRow(w, kTree, static_cast<int>(folder));
  EXPECT_EQ(drv_.ReadLong(w, kTree, rt::Prop::Selected), static_cast<long>(folder));
  ClickOn(Widget(w, "?RTREPORTSELECTBUTTON"));
  Pause(200);
  EXPECT_GT(std::stol(drv_.Rows(w, kTree).at(folder - 1).fields.at(8)), 0) << "\"Печать\" did not open the folder";
  ClickRow(w, kTree, report);
  Pause(150);
  EXPECT_EQ(drv_.ReadLong(w, kTree, rt::Prop::Selected), report);
  const std::string file = drv_.Rows(w, kTree).at(static_cast<size_t>(report - 1)).fields.at(0);
  ClickOn(Widget(w, "?RTREPORTCHANGEBUTTON"));
  for (int i = 0; i < 150 && theDesigned().empty(); ++i) Pause(20);
  const std::string opened = theDesigned();
  ASSERT_FALSE(opened.empty()) << "\"Править\" opened no designer";
  EXPECT_TRUE(opened.size() >= file.size() && opened.compare(opened.size() - file.size(), file.size(), file) == 0)
      << "the designer opened " << opened << ", the highlighted report is " << file;
  SaveScreen("the report manager after Change");
  EndThread(thread);
  designer::RegisterReportDesigner();
}

// The report designer opened from the report manager ("Править" on a
// report, clicked as a user does) in a frame of a small and of a normal
// size: it lies inside the frame's area, no larger than it, and its page,
// taller than the frame, scrolls inside it with its rulers; no other window
// of the program stands outside the frame.
TEST_F(RealWindows, TheDesignerOpensFromTheManagerInsideTheFrame) {
  {
    designer::ReportJob job;
    SmallReport(job, dir_);
    std::filesystem::create_directories(dir_ + "REPORTS");
    ASSERT_TRUE(designer::ReportFileCreate(job));
    ASSERT_TRUE(designer::ReportFileSave(job));
    designer::ReportFileClose(job);
    designer::ReportJobKill(job);
  }
  struct Case {
    const char* what;
    QSize frame;
  };
  const Case cases[] = {{"a small frame", {820, 560}}, {"a normal frame", {1280, 900}}, {"a large frame", {1560, 950}}};
  QWidget* frame = renderer_->WidgetOf(frame_);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    frame->showNormal();
    Pause(300);
    frame->resize(c.frame);
    frame->move(Available().topLeft() + QPoint(20, 20));
    Pause(400);
    const rt::ThreadId manager = drv_.Start("ZRM:Report:Manager");
    const rt::WindowId list = WindowOf(manager);
    ASSERT_NE(list, 0u);
    WaitShown(list);
    Pause(150);
    constexpr const char* kTree = "?TREECONTROL";
    // the report in its folder: the folder opened by "Печать", the report
    // highlighted by one click, then "Править"
    const std::vector<rt::ListRow> rows = drv_.Rows(list, kTree);
    size_t folder = 0;
    for (size_t i = 0; i + 1 < rows.size() && folder == 0; ++i)
      if (rows[i].fields.at(7) == "2" && rows[i + 1].fields.at(7) == "3") folder = i + 1;
    ASSERT_NE(folder, 0u) << "no folder with a report";
    // (on a loaded machine a click can land before the list takes clicks:
    // a user who sees the folder not highlighted clicks it again, and
    // "Печать" only once it is, as a second one would close it)
    auto opened = [&] { return std::stol(drv_.Rows(list, kTree).at(folder - 1).fields.at(8)) >= 0; };
    auto highlighted = [&] { return drv_.ReadLong(list, kTree, rt::Prop::Selected) == static_cast<long>(folder); };
    if (!opened()) {
      for (int attempt = 0; attempt < 3 && !highlighted(); ++attempt) {
        ClickRow(list, kTree, static_cast<int>(folder));
        for (int i = 0; i < 250 && !highlighted(); ++i) Pause(20);
      }
      if (!highlighted()) SaveScreen("the folder not highlighted");
      ASSERT_TRUE(highlighted()) << "the folder is not highlighted: row "
                                 << drv_.ReadLong(list, kTree, rt::Prop::Selected) << " is; at the folder's row lies "
                                 << RowOwner(list, kTree, static_cast<int>(folder));
      ClickOn(Widget(list, "?RTREPORTSELECTBUTTON"));
      for (int i = 0; i < 500 && !opened(); ++i) Pause(20);
    }
    ASSERT_TRUE(opened()) << "\"Печать\" did not open the folder";
    // (the opened folder's rows are laid out a moment later on a loaded
    // machine; a user waits for them, and scrolls to one out of sight)
    const int report = static_cast<int>(folder) + 1;
    auto inSight = [&] {
      QTreeWidget* tree = TreeOf(list, kTree);
      QTreeWidgetItem* item = tree ? NthRow(tree, report) : nullptr;
      if (!item) return false;
      if (InSight(tree, item).isEmpty()) tree->scrollToItem(item);
      return !InSight(tree, item).isEmpty();
    };
    for (int i = 0; i < 500 && !inSight(); ++i) Pause(20);
    ClickRow(list, kTree, report);
    Pause(150);
    ClickOn(Widget(list, "?RTREPORTCHANGEBUTTON"));
    rt::WindowId w = 0;
    for (int i = 0; i < 400 && w == 0; ++i) {
      Pause(20);
      rt::BatonLock lock;
      if (designer::CurrentReport && designer::CurrentReport->WINDOW && designer::CurrentReport->WINDOW->IsOpen())
        w = designer::CurrentReport->WINDOW->id();
    }
    ASSERT_NE(w, 0u) << "\"Править\" opened no designer";
    rt::ThreadId thread = 0;
    {
      rt::BatonLock lock;
      thread = rt::FindWindow(w)->thread();
    }
    WaitShown(w);
    Pause(400);
    SaveScreen(std::string("the designer from the manager in ") + c.what);

    auto* sub = qobject_cast<QMdiSubWindow*>(renderer_->WidgetOf(w));
    ASSERT_NE(sub, nullptr);
    QWidget* view = sub->mdiArea()->viewport();
    const QRect area(view->mapToGlobal(QPoint(0, 0)), view->size());
    EXPECT_TRUE(area.contains(GlobalRect(sub))) << "the designer " << Text(GlobalRect(sub)) << " runs past " << Text(area);
    // every other child of the frame in sight inside the area too, and no
    // window of the program outside the frame
    for (QMdiSubWindow* other : sub->mdiArea()->subWindowList()) {
      if (other == sub || !other->isVisible()) continue;
      EXPECT_TRUE(area.contains(GlobalRect(other)))
          << Describe(other) << " \"" << other->windowTitle().toStdString() << "\" " << Text(GlobalRect(other))
          << " runs past " << Text(area);
    }
    const QRect outer = frame->frameGeometry();
    for (QWidget* top : QApplication::topLevelWidgets()) {
      if (top == frame || !top->isVisible() || top->isMinimized() || top->windowType() == Qt::ToolTip ||
          top->windowType() == Qt::Popup)
        continue;
      EXPECT_TRUE(outer.contains(top->frameGeometry()))
          << Describe(top) << " \"" << top->windowTitle().toStdString() << "\" " << Text(top->frameGeometry())
          << " lies outside the frame " << Text(outer);
    }
    // the page, taller than the frame, scrolls inside the designer: turned
    // by the wheel over it, what was lower comes up, rulers and page alike
    auto* scroll = sub->findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr) << "the designer's page does not scroll";
    QScrollBar* bar = scroll->verticalScrollBar();
    ASSERT_TRUE(bar->isVisible()) << "the page is no taller than the designer";
    const QRect page(scroll->viewport()->mapToGlobal(QPoint(0, 0)), scroll->viewport()->size());
    // (the toolbars float over the frame and stay where they are)
    std::vector<QRect> floating;
    for (QWidget* top : QApplication::topLevelWidgets())
      if (top != frame && top->isVisible() && !top->isMinimized()) floating.push_back(top->frameGeometry());
    auto hidden = [&](QPoint p) {
      p += page.topLeft();
      return std::any_of(floating.begin(), floating.end(), [&](const QRect& r) { return r.contains(p); });
    };
    const QImage before = ScreenAt(page);
    const int from = bar->value();
    XDo({"mousemove", QString::number(page.center().x()), QString::number(page.center().y())});
    Pause(40);
    XDo({"click", "5"});
    for (int i = 0; i < 50 && bar->value() == from; ++i) Pause(20);
    Pause(300);
    const int by = bar->value() - from;
    ASSERT_GT(by, 0) << "the wheel did not scroll the page";
    ASSERT_LT(by, page.height());
    const QImage after = ScreenAt(page);
    long same = 0, all = 0;
    for (int y = 0; y + by < before.height(); ++y)
      for (int x = 0; x < before.width(); ++x) {
        if (hidden(QPoint(x, y)) || hidden(QPoint(x, y + by))) continue;
        ++all;
        same += after.pixel(x, y) == before.pixel(x, y + by) ? 1 : 0;
      }
    EXPECT_GE(same * 100, all * 99) << "what lay " << by << " px lower is not what the page shows now";
    SaveScreen(std::string("the designer scrolled in ") + c.what);

    EndThread(thread);
    Pause(200);
    EndThread(manager);
    Pause(200);
  }
  frame->showMaximized();
  Pause(300);
}

// The designer's page, rulers included, looks the same while a dialog of
// the designer is open over it.
TEST_F(RealWindows, TheDesignerKeepsItsPageWhileADialogIsOpen) {
  rt::ThreadId thread = 0;
  const rt::WindowId w = OpenDesigner(thread);
  ASSERT_NE(w, 0u);
  QWidget* top = renderer_->WidgetOf(w);
  const QImage before = top->grab().toImage();
  const QRect ruler = RulerOf(w);
  ASSERT_FALSE(ruler.isEmpty());
  const QImage rulerBefore = ScreenAt(ruler);
  SaveScreen("designer");
  bool chosen = false;
  for (rt::WindowId menuOf : {w, frame_})
    if (!chosen) chosen = drv_.ChooseMenu(menuOf, "?MENUREPORTPROPERTIES");
  ASSERT_TRUE(chosen) << "no report properties in the menus";
  rt::WindowId dialog = 0;
  for (int i = 0; i < 100 && (dialog == 0 || dialog == w); ++i) {
    Pause(20);
    dialog = drv_.Top(thread);
  }
  ASSERT_NE(dialog, w) << "no dialog opened";
  Pause(300);
  const QImage during = top->grab().toImage();
  SaveScreen("designer with a dialog");
  ASSERT_EQ(before.size(), during.size());
  // the top ruler, a strip across the page
  int differ = 0;
  for (int y = 0; y < std::min(before.height(), 60); ++y)
    for (int x = 0; x < before.width(); ++x) differ += before.pixel(x, y) != during.pixel(x, y);
  EXPECT_EQ(differ, 0) << "the page changed while the dialog is open";
  // and the screen shows the ruler as before
  ExpectRulerKept(rulerBefore, ruler, GlobalRect(renderer_->WidgetOf(dialog)));
  EndThread(thread);
}

// A band added through the designer's command is on the screen at once,
// with no further input: what the display shows of the designer changes.
// (The screen, not the widget's own grab: a widget asked to paint itself
// shows the band even when it was never told to repaint.)
TEST_F(RealWindows, ABandAddedInTheDesignerIsShownAtOnce) {
  rt::ThreadId thread = 0;
  const rt::WindowId w = OpenDesigner(thread);
  ASSERT_NE(w, 0u);
  QWidget* top = renderer_->WidgetOf(w);
  const QRect at = GlobalRect(top).intersected(Available());
  auto controls = [&] {
    rt::BatonLock lock;
    long n = 0;
    if (rt::Window* win = rt::FindWindow(w))
      n = static_cast<long>(win->controls().size());
    return n;
  };
  const QImage before = ScreenAt(at);
  const long controlsBefore = controls();
  bool added = false;
  // the bands that come without a question (a sorting band asks for its place)
  for (const char* band : {"?MENUBANDCREATEREPORTFOOTER", "?MENUBANDCREATEPAGEFOOTER", "?MENUBANDCREATEREPORTHEADER",
                           "?MENUBANDCREATEPAGEHEADER"})
    for (rt::WindowId menuOf : {w, frame_})
      if (!added) {
        // chosen as a click would choose it, with no wait for the designer
        // to be idle: it keeps a timer of its own
        const int item = drv_.ControlOf(menuOf, band);
        if (item >= 0) continue;
        if (!rt::input::Press(menuOf, item)) continue;  // (disabled: the band is there already)
        for (int i = 0; i < 50 && !added; ++i) {
          QTest::qWait(20);
          added = controls() != controlsBefore;
        }
      }
  ASSERT_TRUE(added) << "no band came from the menus";
  // what the designer would show now, painted afresh: the pixels where
  // it differs from the screen before are the new band's, and the screen
  // must come to show them by itself
  const Caught caught = ScreenCatchesUp(top, at, before);
  SaveScreen("designer with a new band");
  EXPECT_TRUE(caught.all()) << "the screen still shows the designer without its new band: " << caught.shown << " of "
                            << caught.differ << " pixels";
  // the changed report is left unsaved: "Нет" to the designer's question
  EndThread(thread, rt::button::No);
}

// A sorting band (a group) pointed at the detail band by a click, as the
// designer's command asks: the page shows the new band at once, with no
// further input, while the band's dialog is open over it; and the rulers
// stay drawn meanwhile.
TEST_F(RealWindows, ASortingBandAddedInTheDesignerIsShownAtOnceAndKeepsTheRulers) {
  rt::ThreadId thread = 0;
  const rt::WindowId w = OpenDesigner(thread);
  ASSERT_NE(w, 0u);
  QWidget* top = renderer_->WidgetOf(w);
  const QRect at = GlobalRect(top).intersected(Available());
  // the place of the detail band a user points at (in the window's units)
  long x = 0, y = 0, bands = 0;
  {
    rt::BatonLock lock;
    designer::ReportJob* job = designer::CurrentReport;
    ASSERT_NE(job, nullptr);
    bands = static_cast<long>(job->BANDS.size());
    rt::Window* win = rt::FindWindow(w);
    const rt::Rect desk = win->GetPosition(static_cast<int>(job->DESKTOPCONTROL));
    for (const auto& band : job->BANDS) {
      const rt::Rect bar = win->GetPosition(static_cast<int>(band->SEPARATORCONTROL));
      if (band->BANDTYPE == designer::kDetail && x == 0) {
        x = desk.x + 20;
        y = bar.y + 4;
      }
    }
  }
  ASSERT_NE(x, 0) << "no detail band on the page";
  bool chosen = false;
  for (rt::WindowId menuOf : {w, frame_}) {
    const int item = drv_.ControlOf(menuOf, "?MENUBANDCREATEGROUPBREAK");
    if (!chosen && item < 0) chosen = rt::input::Press(menuOf, item);
  }
  ASSERT_TRUE(chosen) << "no sorting band in the menus";
  // the pointing mode follows the mouse at the ticks of the fixture's clock
  ASSERT_TRUE(drv_.MoveMouse(w, x, y));
  ASSERT_TRUE(drv_.Advance(20));
  Pause(150);
  const QImage before = ScreenAt(at);
  const QRect ruler = RulerOf(w);
  const QImage rulerBefore = ScreenAt(ruler);
  ASSERT_TRUE(drv_.Click(w, x, y));
  rt::WindowId dialog = 0;
  for (int i = 0; i < 150 && (dialog == 0 || dialog == w); ++i) {
    QTest::qWait(20);
    dialog = drv_.Top(thread);
  }
  long now = 0;
  std::string label;
  {
    rt::BatonLock lock;
    now = static_cast<long>(designer::CurrentReport->BANDS.size());
    if (const rt::Window* d = rt::FindWindow(dialog)) label = d->desc().label;
  }
  if (dialog == w || now != bands + 1) {
    SaveScreen("designer after the click for a sorting band");
    ADD_FAILURE() << "the click at " << x << "," << y << " added no band; on top: " << label;
    EndThread(thread, rt::button::No);
    return;
  }
  WaitShown(dialog);
  // only the GUI's own events from here: no key, no click, no move
  const QRect covered = GlobalRect(renderer_->WidgetOf(dialog));
  const Caught caught = ScreenCatchesUp(top, at, before, covered);
  SaveScreen("designer with a new sorting band and its dialog");
  EXPECT_TRUE(caught.all()) << "the screen still shows the designer without its sorting band: " << caught.shown
                            << " of " << caught.differ << " pixels";
  ExpectRulerKept(rulerBefore, ruler, covered);
  ASSERT_TRUE(drv_.Close(dialog));
  EndThread(thread, rt::button::No);
}

// The selectors a form opens over itself (a type, a vendor, a catalogue
// entry, an icon): above the form and reachable, and when they close the
// focus is back in the form.
TEST_F(RealWindows, AWindowOpenedFromAFormLiesAboveItAndGivesTheFocusBack) {
  const struct {
    const char* form;
    long request;
    const char* button;
  } pairs[] = {
      {"Update:HRD", core::request::Insert, "?B4"},
      {"Update:HRD", core::request::Insert, "?B5"},
      {"Update:HRD", core::request::Insert, "?B6"},
      {"Update:SOFT", core::request::Insert, "?BUTTON4"},
      {"Update:Type", core::request::Insert, "?BUTTON4"},
  };
  for (const auto& pair : pairs) {
    const std::string what = std::string(pair.form) + " " + pair.button;
    SCOPED_TRACE(what);
    const rt::ThreadId thread = drv_.Start(WithRequest(pair.form, pair.request));
    const rt::WindowId form = WindowOf(thread);
    ASSERT_NE(form, 0u);
    Pause();
    ExpectReachable(form, pair.form);
    ExpectSelectorAboveAndFocusBack(thread, form, pair.button, what);
    EndThread(thread);
    Pause(20);
  }
}

// The item form's accounting tab in both languages: reachable, and its
// supplier and person selectors open above it and give the focus back.
TEST_F(RealWindows, TheAccountingTabAndItsSelectorsInBothLanguages) {
  const long language = core::LanguageNumber;
  for (const long lang : {1L, 2L}) {
    core::LanguageNumber = lang;
    const std::string suffix = lang == 1 ? " ru" : " en";
    const rt::ThreadId thread = drv_.Start(WithRequest("Update:HRD", core::request::Insert));
    const rt::WindowId form = WindowOf(thread);
    ASSERT_NE(form, 0u);
    ASSERT_TRUE(drv_.ChooseTab(form, "?CURRENTTAB", 3));
    Pause(150);
    ExpectReachable(form, "Update:HRD accounting" + suffix);
    SaveScreen("Update:HRD accounting" + suffix);
    for (const char* pick : {"?AST:VEND:PICK", "?AST:USR:PICK"})
      ExpectSelectorAboveAndFocusBack(thread, form, pick, std::string("Update:HRD ") + pick + suffix);
    EndThread(thread);
    Pause(20);
  }
  core::LanguageNumber = language;
}

// The icon picker over the type form, with the structure window open
// behind: Return presses the picker's default button ("Выбрать"), and
// when the picker has closed the type form is still in front of the
// structure window, with the keyboard.
TEST_F(RealWindows, AnIconChosenWithReturnLeavesTheTypeFormInFrontOfTheStructureWindow) {
  const rt::ThreadId tree = drv_.Start("Browse:Tree");
  ASSERT_NE(WindowOf(tree), 0u);
  Pause(150);
  const rt::ThreadId thread = drv_.Start(WithRequest("Update:Type", core::request::Insert));
  const rt::WindowId form = WindowOf(thread);
  ASSERT_NE(form, 0u);
  Pause(150);
  ExpectReachable(form, "the type form over the structure window");
  ClickOn(Widget(form, "?BUTTON4"));
  const rt::WindowId picker = OpenedOver(thread, form);
  ASSERT_NE(picker, form) << "the click opened no picker";
  Pause(150);
  ExpectReachable(picker, "the icon picker");
  PressKey("Return");
  for (int i = 0; i < 100 && drv_.Top(thread) != form; ++i) Pause(20);
  EXPECT_EQ(drv_.Top(thread), form) << "Return did not press the picker's default button";
  Pause(300);
  ExpectReachable(form, "the type form after an icon was chosen");
  EndThread(thread);
  EndThread(tree);
}

// Return in a form's first entry presses its default button: the form
// takes what was typed and closes, or says why it does not (a message of
// its thread); a form without one would just stay as it is.
TEST_F(RealWindows, ReturnInAFormsEntryPressesItsDefaultButton) {
  // (the software form begins on its catalogue button, which Return
  // presses as the focused button)
  for (const char* name : {"Update:Vend", "Update:TTYPE", "Update:Type", "Update:SSoft", "Update:HRD", "Change:USR"}) {
    SCOPED_TRACE(name);
    const rt::ThreadId thread = drv_.Start(WithRequest(name, core::request::Insert));
    const rt::WindowId form = WindowOf(thread);
    ASSERT_NE(form, 0u);
    Pause(150);
    ExpectFocusInFirstEntry(form, name);
    TypeKeys("Return1");
    PressKey("Return");
    auto answered = [&] {
      if (!drv_.IsOpen(form)) return true;
      const rt::WindowId top = drv_.Top(thread);
      rt::BatonLock lock;
      const rt::Window* w = top != form ? rt::FindWindow(top) : nullptr;
      return w != nullptr && (w->IsMessageBox() || w->desc().label == "P1$WINDOW");
    };
    for (int i = 0; i < 100 && !answered(); ++i) Pause(20);
    EXPECT_TRUE(answered()) << "Return did not press the default button";
    EndThread(thread);
    Pause(20);
  }
}

// A drop-down list opens on its first click, through the X server as a
// mouse gives it and through QTest, in every window of the tables.
TEST_F(RealWindows, EveryDropDownListOpensOnItsFirstClick) {
  int lists = 0;
  for (const WindowRow& row : AllWindows()) {
    if (row.noWindow) continue;
    rt::ThreadId thread = 0;
    const rt::WindowId w = Open(row, thread);
    ASSERT_NE(w, 0u) << row.procedure;
    Pause();
    WaitShown(w);
    QWidget* top = renderer_->WidgetOf(w);
    for (QComboBox* combo : top ? top->findChildren<QComboBox*>() : QList<QComboBox*>{}) {
      if (combo->isEditable() || !combo->isEnabled() || !combo->isVisible() || combo->count() == 0) continue;
      SCOPED_TRACE(std::string(row.procedure) + " " + combo->objectName().toStdString());
      ++lists;
      auto open = [combo] { return combo->view()->isVisible(); };
      ClickOn(combo);
      EXPECT_TRUE(open()) << "a mouse click did not open it";
      if (open()) PressKey("Escape");
      Pause(60);
      ASSERT_FALSE(open());
      QTest::mouseClick(combo, Qt::LeftButton);
      Pause(120);
      EXPECT_TRUE(open()) << "QTest's click did not open it";
      if (open()) combo->hidePopup();
      Pause(60);
    }
    if (row.finish) row.finish(thread);
    EndThread(thread);
    Pause(20);
  }
  EXPECT_GT(lists, 0) << "no window of the tables showed a drop-down list";
}

// A report whose layout print is shown in the preview, as the report
// kinds show it.
class PreviewedJob : public DesignedJob {
 public:
  explicit PreviewedJob(std::string folder) : folder_(std::move(folder)) {}
  void PresentPages() override {
    std::vector<std::string> names;
    for (std::size_t i = 0; i < PRINTPREVIEWQUEUE.size(); ++i) {
      names.push_back(folder_ + "layout" + std::to_string(i + 1));
      EXPECT_TRUE(print::WritePageFile(*PRINTPREVIEWQUEUE[i], names.back()));
    }
    reports::PreviewReport(names, {});
  }

 private:
  std::string folder_;
};

// The preview the designer opens comes to the front, over the designer,
// with the keyboard; the designer's page keeps its frames meanwhile.
TEST_F(RealWindows, ThePreviewOfTheDesignerComesToTheFrontAndLeavesItsPage) {
  const rt::ThreadId thread = drv_.Start([this] {
    PreviewedJob job(dir_);
    EditSmallReport(job, dir_);
  });
  const rt::WindowId designer = WindowOf(thread);
  ASSERT_NE(designer, 0u);
  Pause(200);
  ExpectReachable(designer, "the designer");
  auto frames = [&] {
    rt::BatonLock lock;
    long n = 0;
    if (rt::Window* win = rt::FindWindow(designer))
      for (const rt::ControlState& c : win->controls()) n += c.type == rt::ControlType::Region ? 1 : 0;
    return n;
  };
  const long shown = frames();
  ASSERT_GT(shown, 0);
  ASSERT_TRUE(drv_.ChooseMenu(designer, "?MENUFILEPRINT"));
  const rt::WindowId preview = Wait("P1$PREVIEW:WINDOW");
  ASSERT_NE(preview, 0u);
  Pause(200);
  ExpectReachable(preview, "the designer's preview");
  SaveScreen("the designer's preview");
  EXPECT_EQ(frames(), shown) << "the designer's page went blank under the preview";
  ASSERT_TRUE(drv_.Close(preview));
  Pause(200);
  EXPECT_EQ(frames(), shown);
  // the keyboard is back in the designer
  QWidget* top = renderer_->WidgetOf(designer);
  QWidget* focus = QApplication::focusWidget();
  EXPECT_TRUE(focus && (focus == top || top->isAncestorOf(focus) || focus->isAncestorOf(top)))
      << "the focus is on " << Describe(focus);
  EndThread(thread);
}

// "Мозаика" shares the frame's area among its children: each lies inside
// it, none over another, and their buttons are reachable.
TEST_F(RealWindows, TilingSharesTheFramesAreaWithoutOverlap) {
  std::vector<rt::ThreadId> threads;
  std::vector<rt::WindowId> children;
  for (const char* procedure : {"Browse:Vend", "Browse:Type", "Browse:USR", "Browse:SSoft"}) {
    threads.push_back(drv_.Start(procedure));
    children.push_back(WindowOf(threads.back()));
    ASSERT_NE(children.back(), 0u) << procedure;
    Pause(60);
  }
  ASSERT_TRUE(drv_.ChooseMenu(frame_, "?TILE"));
  Pause(400);
  QMdiArea* area = nullptr;
  std::vector<QRect> places;
  for (rt::WindowId w : children) {
    auto* sub = qobject_cast<QMdiSubWindow*>(renderer_->WidgetOf(w));
    ASSERT_NE(sub, nullptr);
    area = sub->mdiArea();
    places.push_back(sub->geometry());
  }
  const QRect room(QPoint(0, 0), area->viewport()->size());
  for (size_t i = 0; i < places.size(); ++i) {
    EXPECT_TRUE(room.contains(places[i])) << i << ": " << Text(places[i]) << " in " << Text(room);
    for (size_t j = i + 1; j < places.size(); ++j)
      EXPECT_FALSE(places[i].intersects(places[j])) << Text(places[i]) << " over " << Text(places[j]);
  }
  SaveScreen("tiled");
  for (rt::ThreadId t : threads) EndThread(t);
}

// The three toolbars lie inside the frame's child area and none covers
// another, each button reachable: at the start, after the frame is made
// smaller, and when their saved places no longer fit (all on one spot far
// beyond the screen).
TEST_F(RealWindows, TheToolbarsLieInsideTheFrameAndApart) {
  const char* const labels[] = {"P7$WINDOW", "P65$WINDOW", "P1$WINDOW"};
  auto toolbars = [&] {
    std::vector<rt::WindowId> ids;
    for (const char* label : labels) ids.push_back(Wait(label));
    return ids;
  };
  auto expectApart = [&](const std::vector<rt::WindowId>& ids, const std::string& what) {
    SCOPED_TRACE(what);
    Pause(700);
    QMdiArea* area = qobject_cast<QMainWindow*>(renderer_->WidgetOf(frame_))->findChild<QMdiArea*>();
    ASSERT_NE(area, nullptr);
    const QRect room(area->viewport()->mapToGlobal(QPoint(0, 0)), area->viewport()->size());
    std::vector<QRect> places;
    bool wrong = false;
    for (size_t i = 0; i < ids.size(); ++i) {
      ASSERT_NE(ids[i], 0u) << labels[i] << " did not open";
      QWidget* top = renderer_->WidgetOf(ids[i]);
      ASSERT_TRUE(top && top->isVisible()) << labels[i];
      places.push_back(top->frameGeometry());
      if (!room.contains(places[i])) {
        ADD_FAILURE() << labels[i] << " at " << Text(places[i]) << " outside the frame's area " << Text(room);
        wrong = true;
      }
      for (size_t j = 0; j < i; ++j)
        if (places[i].intersects(places[j])) {
          ADD_FAILURE() << labels[i] << " " << Text(places[i]) << " lies over " << labels[j] << " " << Text(places[j]);
          wrong = true;
        }
      for (const rt::ControlState& c : Controls(ids[i])) {
        QWidget* button = renderer_->ControlWidget(ids[i], c.number);
        if (c.hide || !button || !button->isVisible()) continue;
        QWidget* hit = QApplication::widgetAt(button->mapToGlobal(button->rect().center()));
        if (!(hit == button || (hit && button->isAncestorOf(hit)))) {
          ADD_FAILURE() << labels[i] << " " << c.use << ": its centre shows " << Describe(hit);
          wrong = true;
        }
      }
    }
    SaveScreen("toolbars " + what);
    if (wrong) SaveScreen("toolbars wrong " + what);
  };
  drv_.Start("Run:ToolBar");
  expectApart(toolbars(), "at the start");

  QWidget* frame = renderer_->WidgetOf(frame_);
  frame->showNormal();
  Pause(300);
  frame->resize(700, 500);
  frame->move(Available().topLeft() + QPoint(40, 40));
  expectApart(toolbars(), "after the frame was made smaller");

  // places saved where nothing fits: the toolbars save theirs as they
  // close, then the records are given one spot far off the screen
  for (rt::WindowId w : toolbars()) ASSERT_TRUE(drv_.Close(w));
  for (int i = 0; i < 200 && (core::ToolbarThread_SETUP || core::ToolbarThread_DBASE || core::ToolbarThread_WIZARD); ++i)
    Pause(10);
  const rt::ThreadId saver = drv_.Start([] {
    if (core::FileOpen_ACC() != 0) return;
    for (const char* name : {"TBAR:SETUP", "TBAR:DBASE", "TBAR:WIZARD"}) {
      if (!core::ReadToolbarRecord(core::CurrentToolbarUser(), name)) continue;
      std::string data = files::BlobGet(core::ACC, core::ACC_DATA);
      core::SetDataNumber(data, core::kToolbarXOffset, core::kToolbarXWidth, 9000);
      core::SetDataNumber(data, core::kToolbarYOffset, core::kToolbarYWidth, 9000);
      files::BlobSet(core::ACC, core::ACC_DATA, data);
      files::Put(core::ACC);
    }
    core::FileClose_ACC();
  });
  for (int i = 0; i < 200 && rt::ThreadAlive(saver); ++i) Pause(10);
  frame->showMaximized();
  Pause(400);
  drv_.Start("Run:ToolBar");
  expectApart(toolbars(), "from saved places that no longer fit");
}

// Typed text stays in its entry: a click into the next entry right after
// typing takes the focus there, and what is typed next lands there; on the
// account form started by itself and on the one the account list's
// "Добавить" opens, as a user comes to it from the menu.
TEST_F(RealWindows, AClickAfterTypingMovesTheTypingToTheNextEntry) {
  for (const bool fromTheList : {false, true}) {
    SCOPED_TRACE(fromTheList ? "from the account list" : "started by itself");
    ExpectTheClickAfterTypingTaken(fromTheList);
  }
}

void RealWindows::ExpectTheClickAfterTypingTaken(bool fromTheList) {
  rt::ThreadId thread = 0;
  rt::WindowId w = 0;
  if (fromTheList) {
    ASSERT_TRUE(drv_.ChooseMenu(frame_, "?BROWSE:USR"));
    const rt::WindowId list = Wait("P89$BROWSEWINDOW");
    ASSERT_NE(list, 0u);
    WaitShown(list);
    Pause(150);
    {
      rt::BatonLock lock;
      thread = rt::FindWindow(list)->thread();
    }
    ClickOn(Widget(list, "?INSERT"));
    w = OpenedOver(thread, list);
    ASSERT_NE(w, list) << "Добавить opened no form";
    WaitShown(w);
  } else {
    thread = drv_.Start(WithRequest("Change:USR", core::request::Insert));
    w = WindowOf(thread);
  }
  ASSERT_NE(w, 0u);
  Pause(150);
  QWidget* first = Widget(w, "?USR_:FAMILY");
  ASSERT_NE(first, nullptr);
  const std::vector<rt::ControlState> controls = Controls(w);
  const rt::ControlState* next = nullptr;
  for (const rt::ControlState& c : controls)
    if (c.type == rt::ControlType::Entry && c.use != "?USR_:FAMILY" && !c.disable && !c.readOnly && !next) next = &c;
  ASSERT_NE(next, nullptr);
  auto* second = qobject_cast<QLineEdit*>(renderer_->ControlWidget(w, next->number));
  ASSERT_NE(second, nullptr);
  // (the form opens with the keyboard in the surname: the user types at once)
  ExpectFocusInFirstEntry(w, "Change:USR");
  // typed, clicked and typed again in one go, with no pause for the
  // program between them (its events wait meanwhile), as a quick hand
  // does it
  const QPoint into = second->mapToGlobal(second->rect().center());
  XDo({"type", "--delay", "12", QString::fromUtf8("Петров П.П.")});
  XDo({"mousemove", QString::number(into.x()), QString::number(into.y()), "click", "1"});
  XDo({"type", "--delay", "12", "user1"});
  Pause(300);
  EXPECT_EQ(qobject_cast<QLineEdit*>(first)->text().toStdString(), "Петров П.П.");
  EXPECT_EQ(second->text().toStdString(), "user1");
  {
    rt::BatonLock lock;
    rt::Window* win = rt::FindWindow(w);
    ASSERT_NE(win, nullptr);
    EXPECT_EQ(win->control(win->Control("?USR_:FAMILY"))->value, "Петров П.П.");
    EXPECT_EQ(win->control(next->number)->value, "user1");
  }
  if (::testing::Test::HasFailure()) SaveScreen(fromTheList ? "account form from the list" : "account form");
  EndThread(thread);
  Pause(50);
}

// The computer import goes on with single clicks: a run, then a type and
// a department each highlighted by one click, then "Дальше >>>".
TEST_F(RealWindows, TheComputerImportGoesOnWithSingleClicks) { ImportTheRunWithSingleClicks(2, false); }

// A computer imported at this station while a structure window shows the
// department it goes to: a second after "Готово", with nothing done in the
// structure window, its equipment list shows the computer.
TEST_F(RealWindows, AnImportedComputerShowsInTheOpenStructureWindow) {
  ImportTheRunWithSingleClicks(2, true);
}

void RealWindows::ImportTheRunWithSingleClicks(int department, bool structureOpen) {
  collector::DataFileName_W = dir_ + "w.tps";
  collector::DataFileName_WH = dir_ + "wh.tps";
  collector::DataFileName_WS = dir_ + "ws.tps";
  Fill(core::TR, {{{"TR:ID", "0010"}, {"TR:NAME", "Бухгалтерия"}, {"TR:TREELEVEL", "1"}},
                  {{"TR:ID", "00100010"}, {"TR:NAME", "Касса"}, {"TR:TREELEVEL", "2"}}});
  Fill(core::TYP, {{{"TYP:ID", "1"}, {"TYP:NAME", "Компьютер"}, {"TYP:ICON", "5"}},
                   {{"TYP:ID", "10"}, {"TYP:NAME", "Монитор"}, {"TYP:ICON", "7"}}});
  Fill(collector::W, {{{"W:ID", "5"}, {"W:COMPUTERNAME", "PC-01"}, {"W:RETURNCODE", "0"}, {"W:OS", "Linux"},
                       {"W:DATE", "80000"}, {"W:TIME", "3600001"}}});
  Fill(collector::WH, {});
  Fill(collector::WS, {});
  rt::ThreadId tree = 0;
  rt::WindowId structure = 0;
  size_t before = 0;
  if (structureOpen) {
    // the department the computer goes to, highlighted by one click
    tree = drv_.Start("Browse:Tree");
    structure = WindowOf(tree);
    ASSERT_NE(structure, 0u);
    WaitShown(structure);
    Pause(150);
    ClickRow(structure, "?LIST1", 1);
    Pause(150);
    ASSERT_NE(RowShowing(structure, "?LIST1", QString::fromUtf8("Касса")), 0) << "the department is not in sight";
    ClickRow(structure, "?LIST1", RowShowing(structure, "?LIST1", QString::fromUtf8("Касса")));
    Pause(200);
    ASSERT_TRUE(drv_.ChooseTab(structure, "?SHEET2", 1));
    Pause(150);
    before = drv_.Rows(structure, "?LIST2").size();
  }
  const rt::ThreadId thread = drv_.Start("Wizard:Revizovur");
  const rt::WindowId w = Wait("P48$WINDOW");
  ASSERT_NE(w, 0u);
  Pause(150);
  ExpectReachable(w, "the computer import");
  auto step = [&] { return drv_.ReadLong(w, "?SHEET", rt::Prop::Selected); };
  ClickOn(Widget(w, "?NEXT1"));
  ASSERT_EQ(step(), 2);
  ClickRow(w, "?LIST1", 1);
  ClickOn(Widget(w, "?NEXT2"));
  ASSERT_EQ(step(), 3);
  ClickRow(w, "?TEMPCOMP", 1);
  ClickRow(w, "?TEMP:TR", department);
  ClickOn(Widget(w, "?NEXT3"));
  Pause(300);
  EXPECT_EQ(step(), 5) << "the single clicks were not taken";
  if (step() == 5) {
    ClickOn(Widget(w, "?FINISH"));
    for (int i = 0; i < 100 && rt::ThreadAlive(thread); ++i) Pause(20);
  }
  EndThread(thread);
  if (structureOpen) {
    // a second passes; the user only looks at the list, as it is drawn
    ASSERT_TRUE(drv_.Advance(1000));
    QTreeWidget* items = TreeOf(structure, "?LIST2");
    ASSERT_NE(items, nullptr);
    auto shown = [&] {
      std::string all;
      for (QTreeWidgetItemIterator it(items); *it; ++it) {
        for (int column = 0; column < items->columnCount(); ++column) all += (*it)->text(column).toStdString() + " ";
        all += "\n";
      }
      return all;
    };
    for (int i = 0; i < 50 && shown().find("PC-01") == std::string::npos; ++i) Pause(20);
    ASSERT_TRUE(drv_.IsOpen(structure));
    EXPECT_NE(shown().find("PC-01"), std::string::npos) << "the structure window shows only:\n" << shown();
    EXPECT_GT(drv_.Rows(structure, "?LIST2").size(), before);
    SaveScreen("the structure window after an import");
    EndThread(tree);
  }
  collector::DataFileName_W.clear();
  collector::DataFileName_WH.clear();
  collector::DataFileName_WS.clear();
}


// ---- The frame's windows as a user meets them: the designer's title and no
// stray window, the first preview inside the frame, tiling without overlap,
// the computer import's type and the device link's refusals. ----

class RealWindowsOfTheFrame : public RealWindows {
 protected:
  // The small equipment report in the station's report folder.
  void MakeSmallReport() {
    designer::ReportJob job;
    SmallReport(job, dir_);
    std::filesystem::create_directories(dir_ + "REPORTS");
    ASSERT_TRUE(designer::ReportFileCreate(job));
    ASSERT_TRUE(designer::ReportFileSave(job));
    designer::ReportFileClose(job);
    designer::ReportJobKill(job);
  }
  // In the report manager's tree, the report's folder opened by "Печать"
  // and the report highlighted, each by one click (a user on a loaded
  // machine clicks again when the highlight has not moved yet).
  void HighlightTheReport(rt::WindowId list) {
    constexpr const char* kTree = "?TREECONTROL";
    const std::vector<rt::ListRow> rows = drv_.Rows(list, kTree);
    size_t folder = 0;
    for (size_t i = 0; i + 1 < rows.size() && folder == 0; ++i)
      if (rows[i].fields.at(7) == "2" && rows[i + 1].fields.at(7) == "3") folder = i + 1;
    ASSERT_NE(folder, 0u) << "no folder with a report";
    auto highlighted = [&](size_t row) { return drv_.ReadLong(list, kTree, rt::Prop::Selected) == static_cast<long>(row); };
    auto opened = [&] { return std::stol(drv_.Rows(list, kTree).at(folder - 1).fields.at(8)) >= 0; };
    if (!opened()) {
      for (int attempt = 0; attempt < 3 && !highlighted(folder); ++attempt) {
        ClickRow(list, kTree, static_cast<int>(folder));
        for (int i = 0; i < 100 && !highlighted(folder); ++i) Pause(20);
      }
      ASSERT_TRUE(highlighted(folder)) << "the folder is not highlighted";
      ClickOn(Widget(list, "?RTREPORTSELECTBUTTON"));
      for (int i = 0; i < 250 && !opened(); ++i) Pause(20);
    }
    ASSERT_TRUE(opened()) << "\"Печать\" did not open the folder";
    const size_t report = folder + 1;
    for (int i = 0; i < 250; ++i) {
      QTreeWidget* tree = TreeOf(list, kTree);
      QTreeWidgetItem* item = tree ? NthRow(tree, static_cast<int>(report)) : nullptr;
      if (item && InSight(tree, item).isEmpty()) tree->scrollToItem(item);
      if (item && !InSight(tree, item).isEmpty()) break;
      Pause(20);
    }
    for (int attempt = 0; attempt < 3 && !highlighted(report); ++attempt) {
      ClickRow(list, kTree, static_cast<int>(report));
      for (int i = 0; i < 100 && !highlighted(report); ++i) Pause(20);
    }
    ASSERT_TRUE(highlighted(report)) << "the report is not highlighted";
  }
  // The frame at a size of its own (an empty size: maximized, as the
  // fixture has it), in the screen's corner.
  void FrameAt(QSize size) {
    QWidget* frame = renderer_->WidgetOf(frame_);
    if (size.isEmpty()) {
      frame->showMaximized();
      for (int i = 0; i < 100 && !frame->isMaximized(); ++i) Pause(20);
    } else {
      frame->showNormal();
      Pause(300);
      frame->resize(size);
      frame->move(Available().topLeft() + QPoint(20, 20));
    }
    Pause(400);
  }
  QMdiArea* Area() { return qobject_cast<QMainWindow*>(renderer_->WidgetOf(frame_))->findChild<QMdiArea*>(); }
  static QRect GlobalArea(QMdiArea* area) {
    return QRect(area->viewport()->mapToGlobal(QPoint(0, 0)), area->viewport()->size());
  }
  // The sub-window's close button in its title bar, in its coordinates.
  static QRect CloseButton(QMdiSubWindow* sub) {
    QStyleOptionTitleBar opt;
    opt.initFrom(sub);
    opt.subControls = QStyle::SC_TitleBarCloseButton;
    opt.titleBarFlags = sub->windowFlags();
    opt.titleBarState = sub->windowState();
    opt.rect = QRect(0, 0, sub->width(), sub->style()->pixelMetric(QStyle::PM_TitleBarHeight, &opt, sub));
    return sub->style()->subControlRect(QStyle::CC_TitleBar, &opt, QStyle::SC_TitleBarCloseButton, sub);
  }
  // Scrolls the frame's area, as a user drags its scroll bars, until the
  // widget's middle is in sight; true when it is.
  bool ScrollToSight(QMdiArea* area, QWidget* w) {
    for (int pass = 0; pass < 3; ++pass) {
      const QPoint at = w->mapTo(area->viewport(), w->rect().center());
      const QRect view = area->viewport()->rect().adjusted(2, 2, -2, -2);
      if (view.contains(at)) return true;
      QScrollBar* across = area->horizontalScrollBar();
      QScrollBar* down = area->verticalScrollBar();
      if (at.x() < view.left() || at.x() > view.right()) across->setValue(across->value() + at.x() - view.center().x());
      if (at.y() < view.top() || at.y() > view.bottom()) down->setValue(down->value() + at.y() - view.center().y());
      Pause(60);
    }
    return area->viewport()->rect().contains(w->mapTo(area->viewport(), w->rect().center()));
  }
  // A window of the program floats over the frame at this point of the
  // screen (a toolbar).
  bool UnderAToolbar(QPoint global) {
    QWidget* frame = renderer_->WidgetOf(frame_);
    for (QWidget* top : QApplication::topLevelWidgets())
      if (top != frame && top->isVisible() && !top->isMinimized() && top->windowType() != Qt::ToolTip &&
          top->windowType() != Qt::Popup && top->frameGeometry().contains(global))
        return true;
    return false;
  }
  // Records of a data file (the named fields, as text), read as a second
  // station would.
  static std::vector<std::map<std::string, std::string>> Records(const files::Declaration& d,
                                                                 const std::vector<std::string>& fields) {
    std::vector<std::map<std::string, std::string>> out;
    rt::BatonLock lock;
    files::Open(d, files::kShared);
    if (files::ErrorCode() != 0) return out;
    files::Set(d);
    for (files::Next(d); files::ErrorCode() == 0; files::Next(d)) {
      std::map<std::string, std::string> r;
      for (const std::string& name : fields) {
        const files::FieldRef f = files::FindField(d, name);
        r[name] = d.fields[static_cast<size_t>(f.field)].type == files::FieldType::String
                      ? std::string(text::TrimRight(files::GetString(d, name)))
                      : std::to_string(files::GetInt(d, name));
      }
      out.push_back(r);
    }
    files::Close(d);
    return out;
  }
  // The text of the message box the thread shows on top (empty: none came
  // within two seconds), as its label shows it.
  std::string BoxOnTop(rt::ThreadId thread) {
    for (int i = 0; i < 100; ++i) {
      Pause(20);
      const rt::WindowId top = drv_.Top(thread);
      bool box = false;
      {
        rt::BatonLock lock;
        if (rt::Window* w = rt::FindWindow(top)) box = w->IsMessageBox();
      }
      if (!box) continue;
      WaitShown(top);
      std::string shown;
      for (QLabel* label : renderer_->WidgetOf(top)->findChildren<QLabel*>())
        if (label->isVisible()) shown += label->text().toStdString() + "\n";
      return shown;
    }
    return {};
  }
  // The computer import of the run in row `run` of its list into the
  // department row `department`, with single clicks; typeRow 0 clicks no
  // type. Gives the type row highlighted when the question tab opened (0:
  // none), or -1 when the import did not reach its end.
  long ImportWithClicks(int run, int typeRow, int department);
};

// The report designer opened from the report manager ("Изменить"), with the
// structure window open too: the frame's "Окна" lists the structure window,
// the manager and the designer, each by its title, and nothing else; the
// designer's title bar carries its own title, and the frame keeps the
// program's.
TEST_F(RealWindowsOfTheFrame, TheDesignerHasATitleOfItsOwnAndNoStrayWindowComesWithIt) {
  MakeSmallReport();
  const rt::ThreadId tree = drv_.Start("Browse:Tree");
  ASSERT_NE(WindowOf(tree), 0u);
  Pause(150);
  const rt::ThreadId manager = drv_.Start("ZRM:Report:Manager");
  const rt::WindowId list = WindowOf(manager);
  ASSERT_NE(list, 0u);
  WaitShown(list);
  Pause(150);
  const QString frameTitle = renderer_->WidgetOf(frame_)->windowTitle();
  HighlightTheReport(list);
  ClickOn(Widget(list, "?RTREPORTCHANGEBUTTON"));
  rt::WindowId design = 0;
  for (int i = 0; i < 400 && design == 0; ++i) {
    Pause(20);
    rt::BatonLock lock;
    if (designer::CurrentReport && designer::CurrentReport->WINDOW && designer::CurrentReport->WINDOW->IsOpen())
      design = designer::CurrentReport->WINDOW->id();
  }
  ASSERT_NE(design, 0u) << "\"Изменить\" opened no designer";
  WaitShown(design);
  Pause(400);
  auto* sub = qobject_cast<QMdiSubWindow*>(renderer_->WidgetOf(design));
  ASSERT_NE(sub, nullptr);
  EXPECT_EQ(sub->windowTitle().toStdString().rfind("Редактор отчетов", 0), 0u)
      << "the designer's title bar shows \"" << sub->windowTitle().toStdString() << "\"";
  EXPECT_NE(sub->windowTitle().toStdString().find("(HARD.RPT)"), std::string::npos) << sub->windowTitle().toStdString();
  EXPECT_EQ(renderer_->WidgetOf(frame_)->windowTitle().toStdString(), frameTitle.toStdString())
      << "the frame's title changed";
  std::vector<std::string> shown;
  for (QMdiSubWindow* child : Area()->subWindowList())
    if (child->isVisible()) shown.push_back(child->windowTitle().toStdString());
  EXPECT_EQ(shown.size(), 3u);
  for (const std::string& title : shown) EXPECT_FALSE(title.empty()) << "a child of the frame without a title";

  // "Окна", opened by a click on the frame's menu bar
  auto* bar = qobject_cast<QMainWindow*>(renderer_->WidgetOf(frame_))->menuBar();
  QAction* windows = nullptr;
  for (QAction* a : bar->actions())
    if (a->text().contains(QString::fromUtf8("Окна"))) windows = a;
  ASSERT_NE(windows, nullptr);
  ClickAt(bar->mapToGlobal(bar->actionGeometry(windows).center()));
  for (int i = 0; i < 50 && !QApplication::activePopupWidget(); ++i) Pause(20);
  auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
  ASSERT_NE(menu, nullptr) << "\"Окна\" did not open";
  std::vector<std::string> listed;
  for (QAction* a : menu->actions())
    if (a->property("kestWindowList").toBool() && !a->isSeparator()) listed.push_back(a->text().toStdString());
  SaveScreen("the windows menu with the designer");
  PressKey("Escape");
  ASSERT_EQ(listed.size(), 3u) << "\"Окна\" lists " << listed.size() << " windows";
  for (const std::string& entry : listed) {
    const std::size_t blank = entry.find(' ');
    EXPECT_TRUE(blank != std::string::npos && entry.find_first_not_of(' ', blank) != std::string::npos)
        << "\"" << entry << "\" names no window";
  }
  EXPECT_TRUE(std::any_of(listed.begin(), listed.end(),
                          [](const std::string& e) { return e.find("Редактор отчетов") != std::string::npos; }));
  rt::ThreadId thread = 0;
  {
    rt::BatonLock lock;
    thread = rt::FindWindow(design)->thread();
  }
  EndThread(thread);
  Pause(200);
  EndThread(manager);
  EndThread(tree);
}

// A report printed from the report manager, its preview asked for ("Да"):
// with the structure window open behind in a maximized frame, and alone in
// a frame of the size the program first opens at. The preview, the first
// of the program's run, opens in front of the manager and wholly inside the
// frame's area, the middle of its title bar and its close button where a
// click reaches them.
TEST_F(RealWindowsOfTheFrame, TheFirstPreviewOpensWhollyInsideTheFrameInFront) {
  MakeSmallReport();
  FillStructure();
  const struct {
    const char* what;
    QSize frame;
    bool structure;
  } cases[] = {{"a maximized frame", QSize(), true}, {"a frame of the first size", QSize(926, 542), false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FrameAt(c.frame);
    const rt::ThreadId tree = c.structure ? drv_.Start("Browse:Tree") : 0;
    if (tree) {
      ASSERT_NE(WindowOf(tree), 0u);
    }
    Pause(150);
    const rt::ThreadId manager = drv_.Start("ZRM:Report:Manager");
    const rt::WindowId list = WindowOf(manager);
    ASSERT_NE(list, 0u);
    WaitShown(list);
    Pause(150);
    HighlightTheReport(list);
    ClickOn(Widget(list, "?RTREPORTSELECTBUTTON"));
    // "Хотите ли Вы просмотреть отчет перед печатью?": "Да"
    rt::WindowId preview = 0;
    for (int i = 0; i < 300 && preview == 0; ++i) {
      Pause(20);
      preview = drv_.Find("P1$PREVIEW:WINDOW");
      for (rt::ThreadId t : rt::WindowThreads()) {
        bool box = false;
        {
          rt::BatonLock lock;
          if (rt::Window* w = rt::TopWindowOf(t)) box = w->IsMessageBox();
        }
        if (box) {
          WaitShown(drv_.Top(t));
          PressKey("Return");
        }
      }
    }
    ASSERT_NE(preview, 0u) << "no preview opened";
    WaitShown(preview);
    Pause(500);
    auto* sub = qobject_cast<QMdiSubWindow*>(renderer_->WidgetOf(preview));
    ASSERT_NE(sub, nullptr);
    const QRect area = GlobalArea(sub->mdiArea());
    const QRect at = GlobalRect(sub);
    SaveScreen(std::string("the first preview in ") + c.what);
    EXPECT_TRUE(area.contains(at)) << "the preview " << Text(at) << " runs past the frame's area " << Text(area);
    EXPECT_EQ(sub->mdiArea()->activeSubWindow(), sub) << "the preview is not the active child";
    // along its title bar, to its close button: nothing of the frame lies
    // over it (a toolbar floats where the user put it and is passed over)
    const QRect close = CloseButton(sub);
    int shown = 0;
    for (int x = 4; x <= close.center().x(); x += 16) {
      const QPoint global = sub->mapToGlobal(QPoint(std::min(x, close.center().x()), close.center().y()));
      if (UnderAToolbar(global)) continue;
      QWidget* hit = QApplication::widgetAt(global);
      const bool mine = hit && (hit == sub || sub->isAncestorOf(hit));
      shown += mine ? 1 : 0;
      EXPECT_TRUE(mine) << "its title bar at " << global.x() << "," << global.y() << " shows " << Describe(hit)
                        << " of \"" << (hit ? hit->window()->windowTitle().toStdString() : std::string()) << "\"";
    }
    const QPoint button = sub->mapToGlobal(close.center());
    QWidget* hit = QApplication::widgetAt(button);
    EXPECT_TRUE(hit && (hit == sub || sub->isAncestorOf(hit)))
        << "its close button at " << button.x() << "," << button.y() << " shows " << Describe(hit);
    EXPECT_GT(shown, 0) << "none of its title bar is in sight";
    rt::ThreadId report = 0;
    {
      rt::BatonLock lock;
      report = rt::FindWindow(preview)->thread();
    }
    EndThread(report);
    EndThread(manager);
    if (tree) EndThread(tree);
    Pause(200);
  }
  FrameAt(QSize());
}

// "Мозаика" over four and five windows, the structure window and the report
// manager among them, in a maximized, a smaller and a small frame: no
// window lies over another, each keeps its body whole, and every enabled
// control of each is where a click reaches it, the frame's area scrolled to
// it where the windows need more room than the frame has.
TEST_F(RealWindowsOfTheFrame, TilingLaysNoWindowOverAnotherAndLeavesEveryControlWithinReach) {
  const struct {
    const char* what;
    QSize frame;
    std::vector<const char*> procedures;
  } cases[] = {
      {"four in a maximized frame", QSize(), {"Browse:Tree", "ZRM:Report:Manager", "Browse:Vend", "Browse:Type"}},
      {"four in a smaller frame", QSize(1100, 700), {"Browse:Tree", "ZRM:Report:Manager", "Browse:Vend", "Browse:Type"}},
      {"five in a small frame", QSize(800, 560),
       {"Browse:Tree", "ZRM:Report:Manager", "Browse:Vend", "Browse:Type", "Browse:SSoft"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FrameAt(c.frame);
    std::vector<rt::ThreadId> threads;
    std::vector<std::pair<std::string, rt::WindowId>> children;
    for (const char* procedure : c.procedures) {
      threads.push_back(drv_.Start(procedure));
      children.emplace_back(procedure, WindowOf(threads.back()));
      ASSERT_NE(children.back().second, 0u) << procedure;
      Pause(100);
    }
    ASSERT_TRUE(drv_.ChooseMenu(frame_, "?TILE"));
    Pause(500);
    SaveScreen(std::string("tiled, ") + c.what);
    QMdiArea* area = Area();
    std::vector<std::pair<std::string, QRect>> places;
    for (const auto& [name, w] : children) {
      auto* sub = qobject_cast<QMdiSubWindow*>(renderer_->WidgetOf(w));
      ASSERT_NE(sub, nullptr) << name;
      places.emplace_back(name, sub->geometry());
      const QRect body(sub->widget()->mapTo(sub, QPoint(0, 0)), sub->widget()->size());
      EXPECT_TRUE(sub->rect().contains(body)) << name << ": its body " << Text(body) << " is cut by " << Text(sub->rect());
    }
    for (size_t i = 0; i < places.size(); ++i)
      for (size_t j = i + 1; j < places.size(); ++j)
        EXPECT_FALSE(places[i].second.intersects(places[j].second))
            << places[i].first << " " << Text(places[i].second) << " lies over " << places[j].first << " "
            << Text(places[j].second);
    for (const auto& [name, w] : children) {
      ExpectLaidOut(w, name + ", tiled, " + c.what);
      for (const rt::ControlState& control : Controls(w)) {
        switch (control.type) {
          case rt::ControlType::Button:
          case rt::ControlType::Check:
          case rt::ControlType::Entry:
          case rt::ControlType::List: break;
          default: continue;
        }
        QWidget* widget = renderer_->ControlWidget(w, control.number);
        if (control.disable || control.hide || !widget || !widget->isVisible()) continue;
        if (!ScrollToSight(area, widget)) {
          ADD_FAILURE() << name << " " << control.use << " cannot be scrolled into sight";
          continue;
        }
        // (the toolbars float over the frame where the user puts them)
        const QPoint middle = widget->mapToGlobal(widget->rect().center());
        if (UnderAToolbar(middle)) continue;
        QWidget* hit = QApplication::widgetAt(middle);
        EXPECT_TRUE(hit == widget || (hit && widget->isAncestorOf(hit)))
            << name << " " << control.use << ": its middle shows " << Describe(hit) << " of \""
            << (hit ? hit->window()->windowTitle().toStdString() : std::string()) << "\"";
      }
    }
    area->horizontalScrollBar()->setValue(0);
    area->verticalScrollBar()->setValue(0);
    for (rt::ThreadId t : threads) EndThread(t);
    Pause(200);
  }
  FrameAt(QSize());
}

long RealWindowsOfTheFrame::ImportWithClicks(int run, int typeRow, int department) {
  const rt::ThreadId thread = drv_.Start("Wizard:Revizovur");
  const rt::WindowId w = Wait("P48$WINDOW");
  if (w == 0) return -1;
  WaitShown(w);
  Pause(150);
  auto step = [&] { return drv_.ReadLong(w, "?SHEET", rt::Prop::Selected); };
  ClickOn(Widget(w, "?NEXT1"));
  if (step() != 2) return -1;
  ClickRow(w, "?LIST1", run);
  ClickOn(Widget(w, "?NEXT2"));
  if (step() != 3) return -1;
  Pause(150);
  // the type row the page shows highlighted
  long shown = 0;
  QTreeWidget* types = TreeOf(w, "?TEMPCOMP");
  if (!types) return -1;
  const QList<QTreeWidgetItem*> selected = types->selectedItems();
  if (!selected.isEmpty()) shown = types->indexOfTopLevelItem(selected.front()) + 1;
  if (typeRow != 0) ClickRow(w, "?TEMPCOMP", typeRow);
  ClickRow(w, "?TEMP:TR", department);
  ClickOn(Widget(w, "?NEXT3"));
  for (int i = 0; i < 100 && step() != 5; ++i) Pause(20);
  if (step() != 5) {
    SaveScreen("the computer import did not end");
    EndThread(thread);
    return -1;
  }
  ClickOn(Widget(w, "?FINISH"));
  for (int i = 0; i < 100 && rt::ThreadAlive(thread); ++i) Pause(20);
  EndThread(thread);
  return shown;
}

// Two computers imported one after the other, after the device types of an
// earlier import came into the directory ("AMD EPYC, 15 cores" comes first
// by name): the first import's type page highlights no type, and "Дальше >>>"
// without one asks for it; the second highlights the type the first gave
// its computer, and with only its department clicked the computer gets that
// type.
TEST_F(RealWindowsOfTheFrame, TheComputerImportOffersTheTypeTheLastImportGaveAndNoDeviceType) {
  collector::DataFileName_W = dir_ + "w.tps";
  collector::DataFileName_WH = dir_ + "wh.tps";
  collector::DataFileName_WS = dir_ + "ws.tps";
  Fill(core::TR, {{{"TR:ID", "0010"}, {"TR:NAME", "Бухгалтерия"}, {"TR:TREELEVEL", "1"}}});
  Fill(core::TYP, {{{"TYP:ID", "30"}, {"TYP:NAME", "AMD EPYC, 15 cores"}, {"TYP:ICON", "62"}},
                   {{"TYP:ID", "1"}, {"TYP:NAME", "Компьютер"}, {"TYP:ICON", "5"}},
                   {{"TYP:ID", "10"}, {"TYP:NAME", "Монитор"}, {"TYP:ICON", "7"}}});
  Fill(collector::W, {{{"W:ID", "5"}, {"W:COMPUTERNAME", "PC-01"}, {"W:RETURNCODE", "0"}, {"W:OS", "Linux"},
                       {"W:DATE", "80000"}, {"W:TIME", "3600001"}},
                      {{"W:ID", "6"}, {"W:COMPUTERNAME", "PC-02"}, {"W:RETURNCODE", "0"}, {"W:OS", "Linux"},
                       {"W:DATE", "80001"}, {"W:TIME", "3600001"}}});
  Fill(collector::WH, {});
  Fill(collector::WS, {});
  auto typeOf = [&](const std::string& computer) {
    for (const auto& r : Records(core::HRD, {core::HRD_COMPUTERNAME, core::HRD_TYPE_ID}))
      if (r.at(core::HRD_COMPUTERNAME) == computer) return r.at(core::HRD_TYPE_ID);
    return std::string("none");
  };
  // the first: nothing highlighted; "Дальше >>>" with the department alone
  // stays and asks for the type
  {
    const rt::ThreadId thread = drv_.Start("Wizard:Revizovur");
    const rt::WindowId w = Wait("P48$WINDOW");
    ASSERT_NE(w, 0u);
    WaitShown(w);
    Pause(150);
    ClickOn(Widget(w, "?NEXT1"));
    ClickRow(w, "?LIST1", 1);
    ClickOn(Widget(w, "?NEXT2"));
    ASSERT_EQ(drv_.ReadLong(w, "?SHEET", rt::Prop::Selected), 3);
    Pause(150);
    QTreeWidget* types = TreeOf(w, "?TEMPCOMP");
    ASSERT_NE(types, nullptr);
    SaveScreen("the type page of a first import");
    EXPECT_TRUE(types->selectedItems().isEmpty())
        << "the first import offers " << types->selectedItems().front()->text(0).toStdString();
    ClickRow(w, "?TEMP:TR", 1);
    ClickOn(Widget(w, "?NEXT3"));
    Pause(300);
    EXPECT_EQ(drv_.ReadLong(w, "?SHEET", rt::Prop::Selected), 3) << "imported with a type nobody chose";
    EXPECT_EQ(typeOf("PC-01"), "none");
    EndThread(thread);
  }
  EXPECT_EQ(ImportWithClicks(1, 2, 1), 0);  // "Компьютер", the second row by name
  EXPECT_EQ(typeOf("PC-01"), "1");
  // the second: "Компьютер" highlighted, taken with the department alone
  EXPECT_EQ(ImportWithClicks(2, 0, 1), 2) << "the type page does not highlight the last import's type";
  EXPECT_EQ(typeOf("PC-02"), "1");
  collector::DataFileName_W.clear();
  collector::DataFileName_WH.clear();
  collector::DataFileName_WS.clear();
}

// The device wizard's link step with a manufacturer the collector found
// that is no vendor of the list: "Дальше >>>" shows a box that names it and
// says to choose a vendor in the list; once one is chosen by a click the
// device is linked to it.
TEST_F(RealWindowsOfTheFrame, TheLinkStepSaysInABoxWhyItDoesNotGoOn) {
  collector::DataFileName_WH = dir_ + "wh.tps";
  Fill(core::TYP, {{{"TYP:ID", "20"}, {"TYP:NAME", "Процессор"}}});
  Fill(core::VND, {{{"VND:ID", "5"}, {"VND:NAME", "AMD"}}, {{"VND:ID", "6"}, {"VND:NAME", "Intel"}}});
  Fill(collector::WH, {{{"WH:ID", "1"}, {"WH:DEVICEDESC", "AMD EPYC, 15 cores"},
                        {"WH:MFG", "Advanced Micro Devices, Inc."}, {"WH:_CLASS", "Processor"}, {"WH:PROBLEM", "0"}}});
  const rt::ThreadId thread = drv_.Start("Wizard:Hardware");
  const rt::WindowId w = Wait("P1$WINDOW");
  ASSERT_NE(w, 0u);
  WaitShown(w);
  Pause(150);
  auto step = [&] { return drv_.ReadLong(w, "?SHEET", rt::Prop::Selected); };
  ClickOn(Widget(w, "?STOPQUESTION:RADIO2"));  // "Подтверждать обновление"
  ClickOn(Widget(w, "?NEXT1"));
  for (int i = 0; i < 100 && step() != 3; ++i) Pause(20);
  ASSERT_EQ(step(), 3);
  ClickOn(Widget(w, "?WHAT:MAKE:RADIO2"));  // "Связать с существующим"
  ClickOn(Widget(w, "?NEXT2"));
  ASSERT_EQ(step(), 4);
  Pause(150);
  EXPECT_EQ(qobject_cast<QLineEdit*>(Widget(w, "?VENDOR:2"))->text().toStdString(), "Advanced Micro Devices, Inc.");
  ClickRow(w, "?TEMPNAME", 1);  // "Процессор"
  ClickOn(Widget(w, "?SELECT"));
  const std::string box = BoxOnTop(thread);
  SaveScreen("the link step's refusal");
  ASSERT_FALSE(box.empty()) << "\"Дальше >>>\" showed nothing";
  EXPECT_NE(box.find("Advanced Micro Devices, Inc."), std::string::npos) << box;
  EXPECT_NE(box.find(core::WindowText(8151)), std::string::npos) << box;
  PressKey("Return");
  for (int i = 0; i < 50 && drv_.Top(thread) != w; ++i) Pause(20);
  ASSERT_EQ(drv_.Top(thread), w) << "the box did not close";
  EXPECT_EQ(step(), 4);
  EXPECT_TRUE(Records(core::HWIZ, {core::HWIZ_NAME}).empty());
  ClickRow(w, "?TYPEVEND", 1);  // "AMD"
  EXPECT_EQ(qobject_cast<QLineEdit*>(Widget(w, "?VENDOR:2"))->text().toStdString(), "AMD");
  ClickOn(Widget(w, "?SELECT"));
  for (int i = 0; i < 100 && step() == 4; ++i) Pause(20);
  const auto mapped = Records(core::HWIZ, {core::HWIZ_NAME, "HWIZ:TYPEID", core::HWIZ_VENDID});
  ASSERT_EQ(mapped.size(), 1u);
  EXPECT_EQ(mapped[0].at("HWIZ:TYPEID"), "20");
  EXPECT_EQ(mapped[0].at(core::HWIZ_VENDID), "5");
  EndThread(thread);
  collector::DataFileName_WH.clear();
}

// ---- Forms without the right to change, the kind list, the device
// picture, the computers report, numbers in the language, and the smaller
// mends of the windows.

class RealWindowsMends : public RealWindows {
 protected:
  // An account of the data set with one right (0: none), logged in as
  // the windows' user from now on; the fixture's own account otherwise.
  void AddAccount(long id, const char* family, int right) {
    rt::BatonLock lock;
    files::Open(core::USR_, files::kShared);
    ASSERT_EQ(files::ErrorCode(), 0) << files::ErrorText();
    files::Clear(core::USR_);
    files::SetInt(core::USR_, core::USR_ID, id);
    files::SetString(core::USR_, core::USR_FAMILY, family);
    if (right != 0) files::SetInt(core::USR_, core::USR_ACCESS, 1, right);
    files::Add(core::USR_);
    EXPECT_EQ(files::ErrorCode(), 0) << files::ErrorText();
    files::Close(core::USR_);
  }
  void LogInAs(long id, const std::string& family) {
    rt::BatonLock lock;
    core::CurrentUser = family;
    core::CurrentUserId = id;
  }
  // The title the window manager shows for the window.
  QString TitleOf(rt::WindowId w) {
    QWidget* top = renderer_->WidgetOf(w);
    return top ? top->windowTitle() : QString();
  }
  // The file the fixture's kest.INI stands in (for the places saved).
  static bool Contains(const std::vector<std::string>& all, const std::string& one) {
    return std::find(all.begin(), all.end(), one) != all.end();
  }
  // The PDF's words with their boxes (pdftotext -bbox), in points.
  struct Word {
    std::string text;
    double xMin, yMin, xMax, yMax;
  };
  static std::vector<Word> PdfWords(const std::string& pdf) {
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), QString::fromStdString(pdf), QStringLiteral("-")});
    std::vector<Word> words;
    if (!p.waitForFinished(20000)) return words;
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    static const QRegularExpression word(
        QStringLiteral("<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">([^<]*)</word>"));
    for (auto it = word.globalMatch(out); it.hasNext();) {
      const auto m = it.next();
      words.push_back({m.captured(5).toStdString(), m.captured(1).toDouble(), m.captured(2).toDouble(),
                       m.captured(3).toDouble(), m.captured(4).toDouble()});
    }
    return words;
  }
};

// Every form behind a right, called to change a stored record, for users
// who hold each right in turn: a user who may change the record types into
// it; for any other the form shows the record read-only as it opens (its
// title says so, a key typed into a field changes nothing, OK is disabled
// and says why), so nothing typed is lost at OK. The structure window's
// department data tab the same.
TEST_F(RealWindowsMends, AFormOpensReadOnlyForAUserWithoutItsRight) {
  FillStructure();
  Fill(core::TTYP, {{{core::TTYP_ID, "10"}, {core::TTYP_NAME, "Компьютеры"}}});
  Fill(core::VND, {{{core::VND_ID, "10"}, {core::VND_NAME, "Acme"}}});
  const std::string admin = core::CurrentUser;
  long adminId = 0;
  {
    rt::BatonLock lock;
    adminId = core::CurrentUserId;
  }
  AddAccount(61, "Оператор", core::right::Operator);
  AddAccount(62, "Структура", core::right::Structure);
  AddAccount(63, "Справочники", core::right::References);
  const struct {
    long id;
    std::string family;
    int right;
  } users[] = {{61, "Оператор", core::right::Operator},
               {62, "Структура", core::right::Structure},
               {63, "Справочники", core::right::References},
               {adminId, admin, core::right::Administrator}};
  const char* structure = "Недостаточно прав: Изменение структуры предприятия";
  const char* references = "Недостаточно прав: Работа со справочниками";
  const struct {
    const char* form;
    rt::Procedure open;  // empty: the structure window's data tab
    int right;
    const char* refusal;
    const char* entry;
  } forms[] = {
      {"Update:HRD", OnFirstRecord("Update:HRD", &core::FileOpen_HRD, &core::FileClose_HRD, core::HRD, core::HRD_BY_HID),
       core::right::Structure, structure, "?HRD:NAME"},
      {"Update:SOFT", OnFirstRecord("Update:SOFT", &core::FileOpen_SFT, &core::FileClose_SFT, core::SFT, core::SFT_BY_ID),
       core::right::Structure, structure, "?SFT:DATE_IN"},
      {"Update:Type", OnFirstRecord("Update:Type", &core::FileOpen_TYP, &core::FileClose_TYP, core::TYP, core::TYP_BY_ID),
       core::right::References, references, "?TYP:NAME"},
      {"Update:TTYPE",
       OnFirstRecord("Update:TTYPE", &core::FileOpen_TTYP, &core::FileClose_TTYP, core::TTYP, core::TTYP_BY_ID),
       core::right::References, references, "?TTYP:NAME"},
      {"Update:Vend", OnFirstRecord("Update:Vend", &core::FileOpen_VND, &core::FileClose_VND, core::VND, core::VND_BY_ID),
       core::right::References, references, "?VND:NAME"},
      {"Update:SSoft",
       OnFirstRecord("Update:SSoft", &core::FileOpen_SSFT, &core::FileClose_SSFT, core::SSFT, core::SSFT_BY_ID),
       core::right::References, references, "?SSFT:NAME"},
      // the first account's, the fixture's administrator: his own to him
      {"View:USR", OnFirstRecord("View:USR", &core::FileOpen_USR_, &core::FileClose_USR_, core::USR_, core::USR_BY_ID),
       core::right::Administrator, "Для этого нужны права администратора.", "?USR_:FAMILY"},
      {"the department data tab", nullptr, core::right::Structure, structure, "?TR:CAB"},
  };
  for (const auto& u : users) {
    LogInAs(u.id, u.family);
    for (const auto& f : forms) {
      const std::string what = std::string(f.form) + " for " + u.family;
      SCOPED_TRACE(what);
      const bool may = u.right == f.right || u.right == core::right::Administrator;
      rt::ThreadId thread = 0;
      rt::WindowId w = 0;
      if (f.open) {
        thread = drv_.Start(f.open);
        w = WindowOf(thread);
        ASSERT_NE(w, 0u) << "no form opened";
        WaitShown(w);
      } else {
        w = OpenStructure(thread, 4);
        ASSERT_NE(w, 0u);
      }
      Pause(150);
      auto* entry = qobject_cast<QLineEdit*>(Widget(w, f.entry));
      ASSERT_NE(entry, nullptr) << f.entry;
      const QString before = entry->text();
      ClickOn(entry);
      PressKey("End");
      TypeKeys("Z");
      Pause(100);
      EXPECT_EQ(entry->text() != before, may) << "typed: " << entry->text().toStdString();
      EXPECT_EQ(entry->isReadOnly(), !may);
      if (f.open) {
        EXPECT_EQ(TitleOf(w).contains(QString::fromUtf8("(только просмотр)")), !may) << TitleOf(w).toStdString();
        QWidget* ok = Widget(w, "?OK");
        ASSERT_NE(ok, nullptr);
        EXPECT_EQ(ok->isEnabled(), may);
        if (!may) {
          EXPECT_EQ(ok->toolTip().toStdString(), f.refusal);
          EXPECT_EQ(entry->toolTip().toStdString(), f.refusal);
        }
      } else {
        QWidget* save = Widget(w, "?BUTTON:13");
        ASSERT_NE(save, nullptr);
        PressKey("Tab");  // the field taken
        Pause(100);
        EXPECT_EQ(save->isEnabled(), may) << "the save follows what was typed";
        if (!may) {
          EXPECT_EQ(entry->toolTip().toStdString(), f.refusal);
        }
      }
      if (::testing::Test::HasFailure()) SaveScreen(what);
      EndThread(thread, rt::button::No);
      Pause(20);
    }
  }
  LogInAs(adminId, admin);
}

// A kind typed into the type form's kind list and added through the kind
// form (titled as a kind) is then the one the list shows selected, among
// the kinds there were; the type is saved with it.
TEST_F(RealWindowsMends, AKindAddedFromTheTypeFormIsSelectedInItsList) {
  Fill(core::TTYP, {{{core::TTYP_ID, "20"}, {core::TTYP_NAME, "Дисковые накопители"}},
                    {{core::TTYP_ID, "21"}, {core::TTYP_NAME, "Мониторы"}}});
  Fill(core::TYP, {});
  const rt::ThreadId thread = drv_.Start(WithRequest("Update:Type", core::request::Insert));
  const rt::WindowId form = WindowOf(thread);
  ASSERT_NE(form, 0u);
  WaitShown(form);
  Pause(150);
  ClickOn(Widget(form, "?TYP:NAME"));
  TypeKeys("Notebook");
  auto* kinds = qobject_cast<QComboBox*>(Widget(form, "?TTYPE:TEMP"));
  ASSERT_NE(kinds, nullptr);
  ClickOn(kinds->lineEdit());
  TypeKeys("Laptops");
  PressKey("Tab");  // leaving the list asks about the kind it does not know
  rt::WindowId box = OpenedOver(thread, form);
  ASSERT_NE(box, form) << "no question about the new kind";
  WaitShown(box);
  Pause(150);
  ClickOn(Widget(box, "?YES"));
  const rt::WindowId kind = OpenedOver(thread, form);
  ASSERT_NE(kind, form) << "no kind form";
  WaitShown(kind);
  Pause(150);
  EXPECT_EQ(TitleOf(kind).toStdString(), "Вид оборудования") << "the kind form is titled as a kind";
  SaveScreen("the kind form over the type form");
  ClickOn(Widget(kind, "?OK"));
  for (int i = 0; i < 100 && drv_.Top(thread) != form; ++i) Pause(20);
  ASSERT_EQ(drv_.Top(thread), form) << "the kind form did not close";
  Pause(200);
  EXPECT_EQ(kinds->currentText().toStdString(), "Laptops");
  EXPECT_EQ(kinds->count(), 3);
  EXPECT_EQ(kinds->itemText(kinds->currentIndex()).toStdString(), "Laptops")
      << "the list has " << kinds->itemText(kinds->currentIndex()).toStdString() << " selected";
  // opened, the list shows it highlighted
  ClickAt(kinds->mapToGlobal(QPoint(kinds->width() - 6, kinds->height() / 2)));
  Pause(200);
  ASSERT_NE(kinds->view(), nullptr);
  EXPECT_EQ(kinds->view()->currentIndex().data().toString().toStdString(), "Laptops");
  SaveScreen("the type form's kind list after a kind was added");
  PressKey("Escape");
  Pause(100);
  ClickOn(Widget(form, "?OK"));
  for (int i = 0; i < 100 && rt::ThreadAlive(thread); ++i) Pause(20);
  EXPECT_FALSE(rt::ThreadAlive(thread)) << "the type form stayed open";
  EndThread(thread);
  rt::BatonLock lock;
  files::Open(core::TYP, files::kShared);
  files::Set(core::TYP, core::TYP_BY_ID);
  files::Next(core::TYP);
  EXPECT_EQ(text::TrimRight(files::GetString(core::TYP, core::TYP_NAME)), "Notebook");
  const long saved = static_cast<long>(files::GetInt(core::TYP, core::TYP_TYPES));
  files::Close(core::TYP);
  files::Open(core::TTYP, files::kShared);
  files::Clear(core::TTYP);
  files::SetInt(core::TTYP, core::TTYP_ID, saved);
  files::Get(core::TTYP, core::TTYP_BY_ID);
  EXPECT_EQ(text::TrimRight(files::GetString(core::TTYP, core::TTYP_NAME)), "Laptops");
  files::Close(core::TTYP);
}

// Every type the import makes of a device gets picture 62: the structure
// window shows a processor, the memory and an adapter of an imported
// computer with it, drawn as a piece of hardware and not as any of the
// theme's printers.
TEST_F(RealWindowsMends, AnImportedDeviceIsNotDrawnAsAPrinter) {
  Fill(core::TR, {{{"TR:ID", "0010"}, {"TR:NAME", "Бухгалтерия"}, {"TR:TREELEVEL", "1"}}});
  Fill(core::TYP, {{{core::TYP_ID, "1"}, {core::TYP_NAME, "PC"}, {core::TYP_ICON, "5"}, {core::TYP_SOFTREQUIRED, "1"}},
                   {{core::TYP_ID, "2"}, {core::TYP_NAME, "AMD EPYC, 15 cores"}, {core::TYP_ICON, "62"}},
                   {{core::TYP_ID, "3"}, {core::TYP_NAME, "System memory, 24 GB"}, {core::TYP_ICON, "62"}},
                   {{core::TYP_ID, "4"}, {core::TYP_NAME, "Virtio network device"}, {core::TYP_ICON, "62"}}});
  std::vector<testing::FileRecord> items = {{{core::HRD_HID, "1"}, {core::HRD_ID, "0010"}, {core::HRD_TREE_ID, "0010"},
                                             {core::HRD_COMPUTERNAME, "vm"}, {core::HRD_TREELEVEL, "1"},
                                             {core::HRD_TYPE_ID, "1"}, {core::HRD_ICON, "-5"}}};
  for (int i = 2; i <= 4; ++i)
    items.push_back({{core::HRD_HID, std::to_string(i)}, {core::HRD_ID, "0010001" + std::to_string(i)},
                     {core::HRD_TREE_ID, "0010"}, {core::HRD_TREELEVEL, "2"}, {core::HRD_TYPE_ID, std::to_string(i)},
                     {core::HRD_ICON, "-62"}});
  Fill(core::HRD, items);
  rt::ThreadId thread = 0;
  const rt::WindowId w = OpenStructure(thread, 1);
  ASSERT_NE(w, 0u);
  QTreeWidget* tree = TreeOf(w, "?LIST2");
  ASSERT_NE(tree, nullptr);
  tree->expandAll();
  Pause(200);
  // the theme's printers, at the size the list draws its pictures
  const int side = tree->iconSize().isValid() && tree->iconSize().width() > 0 ? tree->iconSize().width() : 16;
  std::vector<QImage> printers;
  for (const QString& dir : QIcon::themeSearchPaths()) {
    const std::filesystem::path root = std::filesystem::path(dir.toStdString()) / QIcon::themeName().toStdString();
    std::error_code e;
    if (!std::filesystem::is_directory(root, e)) continue;
    std::set<std::string> seen;
    for (auto it = std::filesystem::recursive_directory_iterator(root, e);
         it != std::filesystem::recursive_directory_iterator(); it.increment(e)) {
      const std::string stem = it->path().stem().string();
      if (stem.find("print") == std::string::npos || !seen.insert(stem).second) continue;
      const QIcon icon = QIcon::fromTheme(QString::fromStdString(stem));
      if (!icon.isNull()) printers.push_back(icon.pixmap(side, side).toImage().convertToFormat(QImage::Format_ARGB32));
    }
  }
  ASSERT_GE(printers.size(), 3u) << "the theme's printers are missing";
  int parts = 0;
  for (QTreeWidgetItemIterator it(tree); *it; ++it) {
    const QString shown = (*it)->text(0).trimmed();
    if (!shown.contains(QStringLiteral("AMD")) && !shown.contains(QStringLiteral("memory")) &&
        !shown.contains(QStringLiteral("network")))
      continue;
    ++parts;
    const QImage drawn = (*it)->icon(0).pixmap(side, side).toImage().convertToFormat(QImage::Format_ARGB32);
    ASSERT_FALSE(drawn.isNull()) << shown.toStdString();
    for (const QImage& printer : printers) EXPECT_NE(drawn, printer) << shown.toStdString() << " is drawn as a printer";
  }
  EXPECT_EQ(parts, 3);
  SaveScreen("the structure window with an imported computer's parts");
  EndThread(thread);
}

// The computers report with the names an import brings, printed to a PDF
// as a user prints it (no preview, "Печать в файл"): every word of a long
// vendor, processor or note is on the page, none beyond the table's rule
// at the right margin; a part without a name is named by its type; the
// part count ends at the rule.
TEST_F(RealWindowsMends, TheComputersReportPrintsWholeNamesInsideItsTable) {
  Fill(core::TR, {{{"TR:ID", "0010"}, {"TR:NAME", "Бухгалтерия"}, {"TR:TREELEVEL", "1"}}});
  Fill(core::VND, {{{core::VND_ID, "11"}, {core::VND_NAME, "Advanced Micro Devices, Inc."}}});
  Fill(core::TYP, {{{core::TYP_ID, "1"}, {core::TYP_NAME, "PC"}, {core::TYP_SOFTREQUIRED, "1"}},
                   {{core::TYP_ID, "2"}, {core::TYP_NAME, "AMD EPYC 7B13 64-Core Processor, 15 cores"}}});
  Fill(core::HRD, {{{core::HRD_HID, "1"}, {core::HRD_ID, "0010"}, {core::HRD_TREE_ID, "0010"},
                    {core::HRD_COMPUTERNAME, "vm"}, {core::HRD_TREELEVEL, "1"}, {core::HRD_TYPE_ID, "1"}},
                   {{core::HRD_HID, "2"}, {core::HRD_ID, "00100010"}, {core::HRD_TREE_ID, "0010"},
                    {core::HRD_TREELEVEL, "2"}, {core::HRD_TYPE_ID, "2"}, {core::HRD_VEND_ID, "11"},
                    {core::HRD_REM, "AMD EPYC 7B13 64-Core Processor"}}});
  std::filesystem::create_directories(dir_ + "REPORTS");
  const reports::StandardReport* computers = nullptr;
  for (const reports::StandardReport& r : reports::StandardReports())
    if (r.file == "std-computers.rpt") computers = &r;
  ASSERT_NE(computers, nullptr);
  {
    rt::BatonLock lock;
    ASSERT_TRUE(reports::WriteStandardReport(*computers, dir_ + "REPORTS/"));
  }
  const std::string pdf = dir_ + "computers.pdf";
  // the program's sink: a job into a file goes as a PDF
  const std::shared_ptr<print::PrintSink> before = print::CurrentPrintSink();
  print::InstallPrintSink(std::make_shared<qt::PrinterSink>());
  drv_.QueueFileChoice(pdf);
  const rt::ThreadId thread = drv_.Start([] {
    reports::RunReportLauncher(reports::ReportKind::Hard, {"std-computers.rpt", ".\\REPORTS", false});
  });
  const rt::WindowId question = WindowOf(thread);
  ASSERT_NE(question, 0u);
  WaitShown(question);
  Pause(150);
  ClickOn(Widget(question, "?NO"));  // no preview
  const rt::WindowId dialog = Wait("P18$PRINTDIALOGWINDOW");
  ASSERT_NE(dialog, 0u);
  WaitShown(dialog);
  Pause(150);
  ClickOn(Widget(dialog, "?PDWPRINTTOFILE"));
  ClickOn(Widget(dialog, "?PDWOKBUTTON"));
  for (int i = 0; i < 250 && rt::ThreadAlive(thread); ++i) Pause(20);
  EndThread(thread);
  print::InstallPrintSink(before);
  ASSERT_TRUE(std::filesystem::exists(pdf)) << "no PDF printed";
  const std::vector<Word> words = PdfWords(pdf);
  ASSERT_FALSE(words.empty());
  // the rule ends at the right margin, 16 of the page's 420 layout units of
  // 1/50 inch (72/50 points) from its edge
  const double rule = (420 - 16) * 72.0 / 50 + 0.5;
  std::vector<std::string> texts;
  for (const Word& w : words) {
    texts.push_back(w.text);
    EXPECT_LE(w.xMax, rule) << "'" << w.text << "' stands beyond the table's rule";
  }
  for (const char* word : {"Advanced", "Micro", "Devices,", "Inc.", "64-Core", "Processor,", "15", "cores"})
    EXPECT_TRUE(Contains(texts, word)) << word << " is missing";
  long typeNamed = std::count(texts.begin(), texts.end(), "Processor,");
  EXPECT_GE(typeNamed, 2) << "the part without a name is not named by its type";
  for (const Word& w : words)
    if (w.text == "Комплектующих:") {
      double end = w.xMax;
      for (const Word& n : words)
        if (n.yMin == w.yMin && n.xMin > w.xMax) end = std::max(end, n.xMax);
      EXPECT_GT(end, rule - 12) << "the part count ends short of the rule";
    }
  // the page as a user sees it, for a look
  QProcess png;
  png.start(QStringLiteral("pdftoppm"),
            {QStringLiteral("-r"), QStringLiteral("80"), QStringLiteral("-png"), QStringLiteral("-singlefile"),
             QString::fromStdString(pdf), QString::fromStdString(testing::Out("real_the_computers_report"))});
  png.waitForFinished(20000);
}

// Numbers as the interface language writes them: an asset's price in the
// item form and a report file's size in the report manager, in Russian and
// in English; the print dialog before a run shows no count of pages, and
// one of prepared pages counts them in the words of the language.
TEST_F(RealWindowsMends, NumbersAndCountsFollowTheLanguage) {
  FillStructure();
  Fill(core::AST, {{{core::AST_HID, "1"}, {core::AST_INVNO, "ИН-1"}, {core::AST_PRICE, "45000"}}});
  std::filesystem::create_directories(dir_ + "REPORTS");
  {
    rt::BatonLock lock;
    ASSERT_TRUE(reports::WriteStandardReport(reports::StandardReports().front(), dir_ + "REPORTS/"));
  }
  const std::int64_t size = static_cast<std::int64_t>(
      std::filesystem::file_size(dir_ + "REPORTS/" + std::string(reports::StandardReports().front().file)));
  ASSERT_GE(size, 1000) << "a report file of a thousand bytes and more, grouped";
  const long language = core::LanguageNumber;
  for (const long lang : {1L, 2L}) {
    SCOPED_TRACE(lang);
    core::LanguageNumber = lang;
    ASSERT_TRUE(core::WriteDesignerTexts());  // the report windows' texts in that language
    // the price on the item's accounting tab
    const rt::ThreadId item =
        drv_.Start(OnFirstRecord("Update:HRD", &core::FileOpen_HRD, &core::FileClose_HRD, core::HRD, core::HRD_BY_HID));
    const rt::WindowId form = WindowOf(item);
    ASSERT_NE(form, 0u);
    ASSERT_TRUE(drv_.ChooseTab(form, "?CURRENTTAB", 3));
    WaitShown(form);
    Pause(150);
    auto* price = qobject_cast<QLineEdit*>(Widget(form, "?AST:PRICE"));
    ASSERT_NE(price, nullptr);
    EXPECT_EQ(price->text().trimmed().toStdString(), lang == 1 ? "45 000,00" : "45,000.00");
    SaveScreen(std::string("the accounting tab in language ") + std::to_string(lang));
    EndThread(item, rt::button::No);
    // a report's size in the manager
    const rt::ThreadId manager = drv_.Start("ZRM:Report:Manager");
    const rt::WindowId list = WindowOf(manager);
    ASSERT_NE(list, 0u);
    WaitShown(list);
    Pause(200);
    QTreeWidget* tree = TreeOf(list, "?TREECONTROL");
    ASSERT_NE(tree, nullptr);
    tree->expandAll();
    Pause(100);
    // the size grouped: "40 960" or "40,960"
    std::string grouped = std::to_string(size);
    for (int at = static_cast<int>(grouped.size()) - 3; at > 0; at -= 3) grouped.insert(static_cast<size_t>(at), lang == 1 ? " " : ",");
    bool sized = false;
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
      for (int c = 0; c < tree->columnCount(); ++c)
        if ((*it)->text(c).trimmed() == QString::fromStdString(grouped)) sized = true;
    EXPECT_TRUE(sized) << "no size shown as " << grouped;
    if (!sized) SaveScreen("the report manager in language " + std::to_string(lang));
    EndThread(manager);
    // the print dialog before a run and over prepared pages
    for (const int pages : {0, 1, 3, 5, 21}) {
      SCOPED_TRACE(pages);
      const rt::ThreadId printing = drv_.Start([pages] {
        designer::ReportJob job;
        designer::ReportJobInit(job);
        job.REPORTNAME = "Оборудование";
        for (int i = 0; i < pages; ++i) job.PRINTPREVIEWQUEUE.push_back(std::make_shared<print::Page>());
        designer::ReportPrintDialog(job);
        designer::ReportJobKill(job);
      });
      const rt::WindowId dialog = WindowOf(printing);
      ASSERT_NE(dialog, 0u);
      WaitShown(dialog);
      Pause(100);
      QWidget* count = Widget(dialog, "?PDWTOTALPAGES");
      QWidget* noun = Widget(dialog, "?PDWTOTALPAGESSTRING");
      ASSERT_NE(count, nullptr);
      ASSERT_NE(noun, nullptr);
      if (pages == 0) {
        EXPECT_FALSE(count->isVisible()) << "a count of no pages before the run";
        EXPECT_FALSE(noun->isVisible());
      } else {
        // what the screen shows there, left to right, reads as one text: no
        // wider gap between the count and its noun than a blank
        std::vector<QLabel*> shown;
        for (QWidget* w : {count, noun})
          if (auto* l = qobject_cast<QLabel*>(w); l && l->isVisible() && !l->text().isEmpty()) shown.push_back(l);
        std::sort(shown.begin(), shown.end(), [](QLabel* a, QLabel* b) { return a->x() < b->x(); });
        QStringList texts;
        for (QLabel* l : shown) texts << l->text();
        const char* ru[] = {"", "1 страница", "", "3 страницы", "", "5 страниц"};
        const char* en[] = {"", "1 page", "", "3 pages", "", "5 pages"};
        const std::string want = pages == 21 ? (lang == 1 ? "21 страница" : "21 pages") : (lang == 1 ? ru[pages] : en[pages]);
        EXPECT_EQ(texts.join(' ').toStdString(), want);
        for (size_t i = 1; i < shown.size(); ++i) {
          const QFontMetrics fm(shown[i - 1]->font());
          const int end = shown[i - 1]->mapToGlobal(QPoint(fm.horizontalAdvance(shown[i - 1]->text()), 0)).x();
          const int gap = shown[i]->mapToGlobal(QPoint(0, 0)).x() - end;
          EXPECT_LE(gap, 2 * fm.horizontalAdvance(' ')) << "a gap of " << gap << " pixels after the count";
        }
        // the count itself is still the dialog's to read
        EXPECT_EQ(drv_.Read(dialog, "?PDWTOTALPAGES"), std::to_string(pages));
      }
      if (pages == 0 || pages == 3) SaveScreen("the print dialog with " + std::to_string(pages) + " pages, language " + std::to_string(lang));
      EndThread(printing);
    }
  }
  core::LanguageNumber = language;
  ASSERT_TRUE(core::WriteDesignerTexts());
}

// The smaller mends, each as a user meets it.
TEST_F(RealWindowsMends, TheParameterFormNamesItsFieldsAndAFormAfterAQuestionTakesEsc) {
  // the parameter form: a tab and two fields named for what they hold
  const rt::ThreadId one =
      drv_.Start(OnFirstRecord("Update:STP:String", &core::FileOpen_STP, &core::FileClose_STP, core::STP, core::STP_BY_ID));
  const rt::WindowId form = WindowOf(one);
  ASSERT_NE(form, 0u);
  WaitShown(form);
  Pause(100);
  EXPECT_EQ(drv_.Read(form, "?STP:NAME:PROMPT", rt::Prop::Text), "Название:");
  EXPECT_EQ(drv_.Read(form, "?STP:PAR:PROMPT", rt::Prop::Text), "Значение:");
  EXPECT_EQ(drv_.Read(form, "?TAB:1", rt::Prop::Text), "Константа");
  SaveScreen("the parameter form");
  EndThread(one);
  // "Настройка констант": the owner password's row changed, the question
  // answered Yes with the mouse; its form has the keyboard, Esc closes it
  // and then the list
  const rt::ThreadId thread = drv_.Start("Browse:STP");
  const rt::WindowId list = WindowOf(thread);
  ASSERT_NE(list, 0u);
  WaitShown(list);
  Pause(150);
  const int row = RowShowing(list, "?BROWSE:1", QString::fromUtf8("Пароль владельца файлов данных"));
  ASSERT_GT(row, 0);
  ClickRow(list, "?BROWSE:1", row);
  ClickOn(Widget(list, "?CHANGE:3"));
  const rt::WindowId box = OpenedOver(thread, list);
  ASSERT_NE(box, list) << "no question before the owner password";
  WaitShown(box);
  Pause(150);
  // a question shows the question's picture, not the error's
  {
    rt::BatonLock lock;
    rt::Window* b = rt::FindWindow(box);
    ASSERT_NE(b, nullptr);
    ASSERT_TRUE(b->IsMessageBox());
    std::string picture;
    for (const rt::ControlState& c : b->controls())
      if (c.type == rt::ControlType::Image && !c.icon.empty()) picture = c.icon;
    EXPECT_EQ(picture, "Msgbox02.ico");
  }
  SaveScreen("the owner password question");
  ClickOn(Widget(box, "?YES"));
  const rt::WindowId password = OpenedOver(thread, list);
  ASSERT_NE(password, list);
  ASSERT_NE(password, box);
  WaitShown(password);
  Pause(400);  // (the window manager's moment after the box went)
  QWidget* focus = QApplication::focusWidget();
  EXPECT_TRUE(focus && renderer_->WidgetOf(password)->isAncestorOf(focus)) << "the keyboard is on " << Describe(focus);
  PressKey("Escape");
  for (int i = 0; i < 100 && drv_.IsOpen(password); ++i) Pause(20);
  EXPECT_FALSE(drv_.IsOpen(password)) << "Esc did not close the form";
  Pause(300);
  PressKey("Escape");
  for (int i = 0; i < 100 && drv_.IsOpen(list); ++i) Pause(20);
  EXPECT_FALSE(drv_.IsOpen(list)) << "Esc did not close \"Настройка констант\"";
  EndThread(thread);
}

// Return in each search text of the structure window searches, as its
// button does.
TEST_F(RealWindowsMends, ReturnInASearchTextSearches) {
  FillStructure();
  Fill(core::TR, {{{"TR:ID", "0010"}, {"TR:NAME", "Бухгалтерия"}, {"TR:TREELEVEL", "1"}},
                  {{"TR:ID", "0020"}, {"TR:NAME", "Касса"}, {"TR:TREELEVEL", "1"}}});
  rt::ThreadId thread = 0;
  const rt::WindowId w = OpenStructure(thread, 1);
  ASSERT_NE(w, 0u);
  ClickOn(Widget(w, "?FINDSTR"));
  TypeKeys(QString::fromUtf8("Касс"));
  PressKey("Return");
  Pause(300);
  // the search goes on from the highlighted department to the one named
  EXPECT_EQ(drv_.ReadLong(w, "?LIST1", rt::Prop::Selected), 2) << "the department search did not run";
  EXPECT_EQ(drv_.ReadLong(w, "?SHEET2", rt::Prop::Selected), 4) << "the department search did not run";
  {
    rt::BatonLock lock;
    for (rt::Window* o : rt::OpenWindows()) EXPECT_FALSE(o->IsMessageBox()) << "a question after the search";
  }
  SaveScreen("the structure window after Return in its search text");
  const struct {
    long tab;
    const char* entry;
    const char* window;
  } searches[] = {{1, "?FINDHARD", "P21$WINDOW"}, {2, "?FINDSOFT", "P42$WINDOW"}};
  for (const auto& c : searches) {
    SCOPED_TRACE(c.entry);
    ClickRow(w, "?LIST1", 1);
    Pause(150);
    ASSERT_TRUE(drv_.ChooseTab(w, "?SHEET2", c.tab));
    Pause(150);
    ClickOn(Widget(w, c.entry));
    TypeKeys("e");
    PressKey("Return");
    rt::WindowId search = 0;
    for (int i = 0; i < 100 && search == 0; ++i) {
      Pause(20);
      rt::BatonLock lock;
      for (rt::Window* o : rt::OpenWindows())
        if (o->desc().label == c.window) search = o->id();
    }
    ASSERT_NE(search, 0u) << "Return opened no search";
    ASSERT_TRUE(drv_.Close(search));
    Pause(100);
  }
  EndThread(thread);
}

// The journals: End goes to the last row, Home to the first, and the wheel
// scrolls the rows while the highlighted record stays highlighted.
TEST_F(RealWindowsMends, TheJournalsGoToTheirEndsAndScrollWithTheWheel) {
  FillMovements(60);
  const rt::ThreadId thread = drv_.Start("Browse:BHard");
  const rt::WindowId w = WindowOf(thread);
  ASSERT_NE(w, 0u);
  WaitShown(w);
  Pause(300);
  auto selectedItem = [&] {
    const long sel = drv_.ReadLong(w, "?LIST", rt::Prop::Selected);
    const auto shown = drv_.Rows(w, "?LIST");
    if (sel < 1 || sel > static_cast<long>(shown.size())) return std::string();
    for (const std::string& f : shown[static_cast<size_t>(sel - 1)].fields)
      if (f.rfind("Item ", 0) == 0) return f;
    return std::string();
  };
  auto firstShown = [&] {
    const auto shown = drv_.Rows(w, "?LIST");
    if (shown.empty()) return std::string("(no rows)");
    for (const std::string& f : shown.front().fields)
      if (f.rfind("Item ", 0) == 0) return f;
    return std::string();
  };
  ASSERT_EQ(firstShown(), "Item 60") << "the newest row first";
  ClickRow(w, "?LIST", 5);
  Pause(150);
  const std::string clicked = selectedItem();
  ASSERT_EQ(clicked, "Item 56");
  // the wheel over the list, a notch down
  QTreeWidget* tree = TreeOf(w, "?LIST");
  ASSERT_NE(tree, nullptr);
  const QPoint over = tree->viewport()->mapToGlobal(tree->viewport()->rect().center());
  XDo({"mousemove", QString::number(over.x()), QString::number(over.y())});
  Pause(60);
  XDo({"click", "5"});
  Pause(300);
  EXPECT_NE(firstShown(), "Item 60") << "the wheel did not scroll the rows";
  EXPECT_EQ(selectedItem(), clicked) << "the wheel moved the highlight";
  PressKey("End");
  Pause(300);
  EXPECT_EQ(selectedItem(), "Item 1") << "End did not go to the last row";
  PressKey("Home");
  Pause(300);
  EXPECT_EQ(selectedItem(), "Item 60") << "Home did not go to the first row";
  SaveScreen("the movement journal");
  EndThread(thread);
}

// The icon picker shows its title beside the title bar's buttons and its
// column of icons without a scroll bar across.
TEST_F(RealWindowsMends, TheIconPickerShowsItsTitleAndNoScrollBarAcross) {
  const rt::ThreadId thread = drv_.Start("Start:Browse:Icon");
  const rt::WindowId w = WindowOf(thread);
  ASSERT_NE(w, 0u);
  WaitShown(w);
  Pause(200);
  QWidget* top = renderer_->WidgetOf(w);
  ASSERT_NE(top, nullptr);
  // what the window manager has for the title: the frame's width less its
  // icon and three buttons (openbox's, each about a title bar high)
  const int bar = top->frameGeometry().height() - top->geometry().height();
  const int room = top->frameGeometry().width() - 4 * std::max(bar, 16) - 8;
  EXPECT_GE(room, QFontMetrics(QApplication::font()).horizontalAdvance(top->windowTitle()))
      << "the title \"" << top->windowTitle().toStdString() << "\" has " << room << " pixels";
  QTreeWidget* tree = TreeOf(w, "?LIST1");
  ASSERT_NE(tree, nullptr);
  EXPECT_FALSE(tree->horizontalScrollBar()->isVisible()) << "a scroll bar across the icons";
  SaveScreen("the icon picker");
  EndThread(thread);
}

// The frame, started with no place of its own, takes most of the screen:
// kest as a user starts it on a fresh program folder, its frame measured
// by the window manager.
TEST_F(RealWindowsMends, TheFrameOpensAtMostOfTheScreen) {
  namespace fs = std::filesystem;
  const std::string home = dir_ + "fresh/";
  fs::create_directories(home + "data");
  fs::create_directories(home + "profile");
  std::error_code e;
  fs::create_hard_link(std::string(KEST_PROGRAM_DIR) + "/kest", home + "kest", e);
  if (e) fs::copy_file(std::string(KEST_PROGRAM_DIR) + "/kest", home + "kest");
  fs::copy_file(std::string(KEST_PROGRAM_DIR) + "/resource.dat", home + "resource.dat");
  for (const auto& f : fs::directory_iterator(std::string(KEST_SOURCE_DIR) + "/resources"))
    if (f.is_regular_file()) fs::copy_file(f.path(), home + f.path().filename().string());
  {
    std::ofstream store(home + "machine.store");
    store << "[HKEY_LOCAL_MACHINE\\SOFTWARE\\KRMSystem\\Revizovur\\Paths]\n";
    for (const auto& v : core::DataPathValues())
      store << "\"" << v.value_name << "\"=\"" << home << "data/" << v.default_name << "\"\n";
  }
  // the windows on the display before the program starts: its own are new
  auto windows = [] {
    QProcess find;
    find.start(QStringLiteral("xdotool"),
               {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), QStringLiteral(".")});
    find.waitForFinished(5000);
    const QStringList ids = QString::fromUtf8(find.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    return std::set<QString>(ids.begin(), ids.end());
  };
  const std::set<QString> before = windows();
  QProcess kest;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("KEST_PROFILE_DIR"), QString::fromStdString(home + "profile/"));
  env.insert(QStringLiteral("KEST_MACHINE_STORE"), QString::fromStdString(home + "machine.store"));
  env.insert(QStringLiteral("KEST_OWNER_KEYS"), QString::fromStdString(home + "owner.keys"));
  env.insert(QStringLiteral("XDG_CONFIG_HOME"), QString::fromStdString(home + "config"));
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
  kest.setProcessEnvironment(env);
  kest.setWorkingDirectory(QString::fromStdString(home));
  kest.start(QString::fromStdString(home + "kest"), {});
  ASSERT_TRUE(kest.waitForStarted(10000));
  // its frame, the largest of its windows, once the about window stands
  // over it
  QRect frame;
  for (int i = 0; i < 150 && frame.width() < 600; ++i) {
    Pause(100);
    for (const QString& id : windows()) {
      if (before.count(id)) continue;
      QProcess geometry;
      geometry.start(QStringLiteral("xdotool"), {QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), id});
      geometry.waitForFinished(5000);
      QRect r;
      for (const QString& line : QString::fromUtf8(geometry.readAllStandardOutput()).split('\n')) {
        if (line.startsWith(QStringLiteral("X="))) r.moveLeft(line.mid(2).toInt());
        if (line.startsWith(QStringLiteral("Y="))) r.moveTop(line.mid(2).toInt());
        if (line.startsWith(QStringLiteral("WIDTH="))) r.setWidth(line.mid(6).toInt());
        if (line.startsWith(QStringLiteral("HEIGHT="))) r.setHeight(line.mid(7).toInt());
      }
      if (r.width() * r.height() > frame.width() * frame.height()) frame = r;
    }
  }
  SaveScreen("a fresh start of the program");
  kest.kill();
  kest.waitForFinished(10000);
  const QRect screen = Available();
  ASSERT_GT(frame.width(), 0) << "no window of the program";
  EXPECT_GE(frame.width(), screen.width() * 7 / 10) << "the frame is " << frame.width() << "x" << frame.height();
  EXPECT_GE(frame.height(), screen.height() * 7 / 10) << "the frame is " << frame.width() << "x" << frame.height();
  EXPECT_TRUE(screen.contains(frame)) << "off the screen: " << Text(frame);
}

// Window faults met while the mends above were made, each as a user meets
// it.
class RealWindowsFollowUps : public RealWindows {
 protected:
  // Waits (two seconds at most) until the thread's top window is this one.
  bool WaitTop(rt::ThreadId thread, rt::WindowId w) {
    for (int i = 0; i < 100 && drv_.Top(thread) != w; ++i) Pause(20);
    return drv_.Top(thread) == w;
  }
  // The frame's children from the bottom up, by their models (0: a
  // sub-window of no model).
  std::vector<rt::WindowId> ChildrenBottomUp() {
    std::vector<rt::WindowId> out;
    QMdiArea* area = renderer_->WidgetOf(frame_)->findChild<QMdiArea*>();
    if (!area) return out;
    std::vector<rt::WindowId> open;
    {
      rt::BatonLock lock;
      for (rt::Window* o : rt::OpenWindows()) open.push_back(o->id());
    }
    for (QMdiSubWindow* sub : area->subWindowList(QMdiArea::StackingOrder)) {
      rt::WindowId id = 0;
      for (rt::WindowId o : open)
        if (renderer_->WidgetOf(o) == sub) id = o;
      out.push_back(id);
    }
    return out;
  }
  static long Place(const std::vector<rt::WindowId>& order, rt::WindowId w) {
    const auto at = std::find(order.begin(), order.end(), w);
    return at == order.end() ? -1 : static_cast<long>(at - order.begin());
  }
};

// The type form over the structure window, reached as a user reaches it
// (from the type list of the menu, and from the item form's type selector
// in the structure window), asks about a kind it does not know: answered
// No, the box goes and the type form is still in front with the keyboard,
// the windows under it as they lay; answered Yes, the kind form opens
// above the type form with the keyboard, and when it closes the type form
// is in front again.
TEST_F(RealWindowsFollowUps, AQuestionOfTheTypeFormLeavesItInFrontOfTheStructureWindow) {
  FillStructure();
  Fill(core::TTYP, {{{core::TTYP_ID, "20"}, {core::TTYP_NAME, "Мониторы"}}});
  const struct {
    const char* what;
    bool fromTheItemForm;  // else from the type list of the menu
    long answer;
  } cases[] = {
      {"the type list's form, answered No", false, rt::button::No},
      {"the type list's form, answered Yes", false, rt::button::Yes},
      {"the item form's type selector's form, answered No", true, rt::button::No},
      {"the item form's type selector's form, answered Yes", true, rt::button::Yes},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    rt::ThreadId tree = 0;
    const rt::WindowId structure = OpenStructure(tree, 1);
    ASSERT_NE(structure, 0u);
    rt::ThreadId thread = tree;
    rt::WindowId list = 0;
    if (c.fromTheItemForm) {
      ClickOn(Widget(structure, "?BUTTON5"));
      const rt::WindowId item = OpenedOver(tree, structure);
      ASSERT_NE(item, structure) << "no item form";
      WaitShown(item);
      Pause(150);
      ClickOn(Widget(item, "?B4"));
      list = OpenedOver(tree, item);
      ASSERT_NE(list, item) << "no type selector";
    } else {
      thread = drv_.Start("Browse:Type");
      list = WindowOf(thread);
      ASSERT_NE(list, 0u);
    }
    WaitShown(list);
    Pause(150);
    ClickOn(Widget(list, "?INSERT:3"));
    const rt::WindowId form = OpenedOver(thread, list);
    ASSERT_NE(form, list) << "no type form";
    WaitShown(form);
    Pause(150);
    const std::vector<rt::WindowId> before = ChildrenBottomUp();
    ClickOn(Widget(form, "?TYP:NAME"));
    TypeKeys("Notebook" + QString::number(++n));
    auto* kinds = qobject_cast<QComboBox*>(Widget(form, "?TTYPE:TEMP"));
    ASSERT_NE(kinds, nullptr);
    ClickOn(kinds->lineEdit());
    TypeKeys("Laptops" + QString::number(n));
    PressKey("Tab");
    const rt::WindowId box = OpenedOver(thread, form);
    ASSERT_NE(box, form) << "no question about the new kind";
    WaitShown(box);
    Pause(150);
    ClickOn(Widget(box, c.answer == rt::button::Yes ? "?YES" : "?NO"));
    if (c.answer == rt::button::Yes) {
      const rt::WindowId kind = OpenedOver(thread, form);
      ASSERT_NE(kind, form) << "no kind form";
      ASSERT_NE(kind, box);
      Pause(400);  // (the window manager's moment after the box went)
      ExpectReachable(kind, std::string("the kind form: ") + c.what);
      ClickOn(Widget(kind, "?OK"));
    }
    ASSERT_TRUE(WaitTop(thread, form)) << "the type form is not its thread's top window";
    Pause(500);  // (the window manager's moment, and the view's after it)
    ExpectReachable(form, std::string("the type form: ") + c.what);
    // the frame's children lie as they lay before the question (a child the
    // box went over is not raised over the form's own windows)
    const std::vector<rt::WindowId> after = ChildrenBottomUp();
    if (!before.empty()) {
      EXPECT_EQ(Place(after, structure) < Place(after, list), Place(before, structure) < Place(before, list))
          << "the structure window came over the type list";
    }
    SaveScreen(std::string("the type form after its question, ") + c.what);
    EndThread(thread, rt::button::No);
    if (thread != tree) EndThread(tree, rt::button::No);
    Pause(50);
  }
}

// The wheel over a list goes to the list alone: past the list's end it
// stops there, and the frame's area of child windows, scrolled when a
// child reaches past it, stays where it is. The lists the window draws
// (the structure window's) and those the program pages (the type list, a
// journal of more rows than a page) alike.
TEST_F(RealWindowsFollowUps, TheWheelPastTheEndOfAListLeavesTheFrameWhereItIs) {
  FillStructure();
  FillMovements(40);
  const struct {
    const char* procedure;
    void (*run)();  // else the procedure by its name
    const char* list;
    int notches;  // down, past the list's end
  } cases[] = {
      {"Browse:Tree", nullptr, "?LIST1", 5},
      {"Browse:Type", nullptr, "?BROWSE:1", 5},
      {"Browse:BHard", nullptr, "?LIST", 30},
      {"the help's topics", &core::Help_Contents, "?TOPICS", 40},
      {"the help's text", &core::Help_Contents, "?TEXT", 40},
  };
  QMdiArea* area = renderer_->WidgetOf(frame_)->findChild<QMdiArea*>();
  ASSERT_NE(area, nullptr);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.procedure);
    const rt::ThreadId thread = c.run ? drv_.Start(c.run) : drv_.Start(c.procedure);
    const rt::WindowId w = WindowOf(thread);
    ASSERT_NE(w, 0u);
    WaitShown(w);
    Pause(200);
    // the window moved down until it reaches past the area's bottom, as a
    // user drags it: the area scrolls
    auto* sub = qobject_cast<QMdiSubWindow*>(renderer_->WidgetOf(w));
    ASSERT_NE(sub, nullptr);
    sub->move(sub->x(), area->viewport()->height() - sub->height() / 2);
    Pause(300);
    QScrollBar* bar = area->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0) << "the area does not scroll";
    bar->setValue(0);
    Pause(100);
    QWidget* control = Widget(w, c.list);
    ASSERT_NE(control, nullptr);
    auto* tree = qobject_cast<QAbstractScrollArea*>(control);
    if (!tree) tree = control->findChild<QAbstractScrollArea*>();
    ASSERT_NE(tree, nullptr);
    const QRect seen = QRect(tree->viewport()->mapToGlobal(QPoint(0, 0)), tree->viewport()->size())
                           .intersected(QRect(area->viewport()->mapToGlobal(QPoint(0, 0)), area->viewport()->size()));
    ASSERT_FALSE(seen.isEmpty()) << "the list is out of sight";
    XDo({"mousemove", QString::number(seen.center().x()), QString::number(seen.center().y())});
    Pause(60);
    for (int i = 0; i < c.notches; ++i) {
      XDo({"click", "5"});
      Pause(40);
    }
    Pause(300);
    EXPECT_EQ(bar->value(), 0) << "the wheel over the list scrolled the frame's area";
    SaveScreen(std::string("the wheel past the end of ") + c.procedure);
    EndThread(thread);
    Pause(50);
  }
}

// The frame as it first opens on a fresh station (no place of its own
// kept), on this display's screen (scripts/test-display: 1600x1000; the
// test is run on 1024x768 as well), and the structure window opened first
// in it: wholly inside the frame's area, every button reachable, no
// scroll bar of the area needed to reach them.
TEST_F(RealWindowsFollowUps, TheStructureWindowOpenedFirstFitsTheFirstFrame) {
  // a fresh station has no toolbars yet (their records are made by their
  // settings window): those of the fixture go
  for (const char* label : {"P7$WINDOW", "P65$WINDOW", "P1$WINDOW"}) {
    if (const rt::WindowId box = drv_.Find(label); box != 0) {
      ASSERT_TRUE(drv_.Close(box));
    }
  }
  for (int i = 0; i < 200 && (core::ToolbarThread_SETUP || core::ToolbarThread_DBASE || core::ToolbarThread_WIZARD); ++i)
    Pause(10);
  QWidget* top = renderer_->WidgetOf(frame_);
  top->showNormal();
  for (int i = 0; i < 100 && top->isMaximized(); ++i) Pause(20);
  Pause(500);  // (the window manager's moment: the frame's restored place reaches the program)
  {
    rt::BatonLock lock;
    rt::Window* frame = rt::FindWindow(frame_);
    ASSERT_NE(frame, nullptr);
    long russian = 0, other = 0, debug = 0;
    frame->SetPosition(0, core::FirstFramePlace(rt::DesktopArea(), core::MainFrameDesc(russian, other, debug)));
  }
  QRect last;
  for (int i = 0, still = 0; i < 150 && still < 5; ++i) {
    Pause(20);
    still = top->frameGeometry() == last ? still + 1 : 0;
    last = top->frameGeometry();
  }
  Pause(300);
  const std::string screen = std::to_string(Available().width()) + "x" + std::to_string(Available().height());
  SCOPED_TRACE("the screen's room " + screen + ", the frame " + Text(top->frameGeometry()));
  FillStructure();
  rt::ThreadId thread = 0;
  const rt::WindowId structure = OpenStructure(thread, 1);
  ASSERT_NE(structure, 0u);
  Pause(300);
  ExpectReachable(structure, "the structure window first in the frame on " + screen);
  QMdiArea* area = top->findChild<QMdiArea*>();
  ASSERT_NE(area, nullptr);
  QWidget* sub = renderer_->WidgetOf(structure);
  const QRect room(area->viewport()->mapToGlobal(QPoint(0, 0)), area->viewport()->size());
  EXPECT_TRUE(room.contains(GlobalRect(sub))) << Text(GlobalRect(sub)) << " reaches out of the area " << Text(room);
  EXPECT_EQ(area->verticalScrollBar()->maximum(), 0) << "the area scrolls down";
  EXPECT_EQ(area->horizontalScrollBar()->maximum(), 0) << "the area scrolls across";
  SaveScreen("the structure window first in the frame on " + screen);
  EndThread(thread);
}

// The toolbars float over the frame's child windows whatever the user does
// with them: a click into a child, a child maximized, a form of its own
// and a question over it come and gone. Each toolbar's middle shows the
// toolbar, or, while a form or a
// question (a window of its own, as a dialog is) stands over it, that
// window; never the frame's area or a child of it.
TEST_F(RealWindowsFollowUps, TheToolbarsStayOverTheFramesChildWindows) {
  FillStructure();
  std::vector<rt::WindowId> boxes;
  for (const char* label : {"P7$WINDOW", "P65$WINDOW", "P1$WINDOW"}) {
    const rt::WindowId box = Wait(label);
    ASSERT_NE(box, 0u) << label;
    boxes.push_back(box);
  }
  rt::ThreadId tree = 0;
  const rt::WindowId structure = OpenStructure(tree, 1);
  ASSERT_NE(structure, 0u);
  auto* sub = qobject_cast<QMdiSubWindow*>(renderer_->WidgetOf(structure));
  ASSERT_NE(sub, nullptr);
  // the structure window under the toolbars
  sub->move(0, 0);
  Pause(300);
  auto expectOver = [&](const std::string& what, bool windowsOver = false) {
    SCOPED_TRACE(what);
    QWidget* frame = renderer_->WidgetOf(frame_);
    Pause(400);
    bool wrong = false;
    for (rt::WindowId box : boxes) {
      QWidget* top = renderer_->WidgetOf(box);
      ASSERT_NE(top, nullptr);
      if (!top->isVisible()) continue;
      const QPoint middle = top->mapToGlobal(top->rect().center());
      QWidget* shown = QApplication::widgetAt(middle);
      const bool over = (shown && (shown == top || top->isAncestorOf(shown))) ||
                        (windowsOver && (!shown || shown->window() != frame));  // (nothing: its title bar)
      EXPECT_TRUE(over) << top->windowTitle().toStdString() << ": its middle shows " << Describe(shown) << " of "
                        << (shown ? shown->window()->windowTitle().toStdString() : std::string());
      wrong = wrong || !over;
    }
    SaveScreen("the toolbars " + what + (wrong ? ", wrong" : ""));
  };
  expectOver("over the structure window");
  ClickOn(Widget(structure, "?LIST1"));
  expectOver("after a click into the structure window");
  sub->showMaximized();
  Pause(300);
  expectOver("over the structure window maximized");
  ClickOn(Widget(structure, "?LIST1"));
  expectOver("after a click into the structure window maximized");
  // the item form and a question over it (the button may lie under a
  // toolbar here: pressed through the program)
  ASSERT_TRUE(drv_.Press(structure, "?BUTTON5"));
  const rt::WindowId item = OpenedOver(tree, structure);
  ASSERT_NE(item, structure) << "no item form";
  WaitShown(item);
  expectOver("with the item form open", true);
  PressKey("Escape");
  const rt::WindowId question = OpenedOver(tree, item);
  if (question != item && question != structure) {
    WaitShown(question);
    expectOver("with a question over the item form", true);
    if (QWidget* no = Widget(question, "?NO")) ClickOn(no);
    else PressKey("Escape");
  }
  ASSERT_TRUE(WaitTop(tree, structure)) << "the item form did not go";
  ClickOn(Widget(structure, "?LIST1"));
  expectOver("after the item form went");
  EndThread(tree, rt::button::No);
}

// The structure window made larger (maximized, or dragged wider): its
// controls keep to their panes, none over another, every button in sight.
TEST_F(RealWindowsFollowUps, TheStructureWindowMadeLargerKeepsItsControlsInTheirPanes) {
  FillStructure();
  rt::ThreadId tree = 0;
  const rt::WindowId structure = OpenStructure(tree, 1);
  ASSERT_NE(structure, 0u);
  auto* sub = qobject_cast<QMdiSubWindow*>(renderer_->WidgetOf(structure));
  ASSERT_NE(sub, nullptr);
  sub->showMaximized();
  for (int i = 0; i < 100 && !sub->isMaximized(); ++i) Pause(20);
  Pause(400);
  ExpectLaidOut(structure, "the structure window maximized");
  // the right pane's buttons lie in the right pane
  QWidget* add = Widget(structure, "?BUTTON5");
  QWidget* pane = Widget(structure, "?SHEET2");
  ASSERT_NE(add, nullptr);
  ASSERT_NE(pane, nullptr);
  const QRect paneAt(pane->mapToGlobal(QPoint(0, 0)), pane->size());
  EXPECT_TRUE(paneAt.contains(QRect(add->mapToGlobal(QPoint(0, 0)), add->size()))) << "the add button left its pane";
  SaveScreen("the structure window maximized");
  EndThread(tree, rt::button::No);
}

// A child window chosen in "Окна" comes into sight: the frame's area,
// scrolled away from it, scrolls to it (it was made the active one out of
// sight, and the user saw no change).
TEST_F(RealWindowsFollowUps, AWindowChosenInTheWindowListComesIntoSight) {
  FillStructure();
  QMdiArea* area = renderer_->WidgetOf(frame_)->findChild<QMdiArea*>();
  ASSERT_NE(area, nullptr);
  rt::ThreadId tree = 0;
  const rt::WindowId structure = OpenStructure(tree, 1);
  ASSERT_NE(structure, 0u);
  const rt::ThreadId types = drv_.Start("Browse:Type");
  const rt::WindowId list = WindowOf(types);
  ASSERT_NE(list, 0u);
  WaitShown(list);
  Pause(200);
  // the type list dragged far below the area's bottom, the area scrolled
  // back to its top
  auto* sub = qobject_cast<QMdiSubWindow*>(renderer_->WidgetOf(list));
  ASSERT_NE(sub, nullptr);
  sub->move(sub->x(), area->viewport()->height() + 400);
  Pause(200);
  ClickOn(Widget(structure, "?LIST1"));
  area->verticalScrollBar()->setValue(0);
  Pause(200);
  ASSERT_GT(sub->y(), area->viewport()->height()) << "the type list is in sight before it is chosen";
  // "Окна", then the type list's line, with the mouse
  auto* bar = qobject_cast<QMainWindow*>(renderer_->WidgetOf(frame_))->menuBar();
  QAction* windows = nullptr;
  for (QAction* a : bar->actions())
    if (a->text().remove('&') == QString::fromUtf8("Окна")) windows = a;
  ASSERT_NE(windows, nullptr);
  ClickAt(bar->mapToGlobal(bar->actionGeometry(windows).center()));
  Pause(200);
  QMenu* menu = windows->menu();
  ASSERT_TRUE(menu && menu->isVisible());
  QAction* line = nullptr;
  for (QAction* a : menu->actions())
    if (a->text().contains(sub->windowTitle())) line = a;
  ASSERT_NE(line, nullptr) << "no line for " << sub->windowTitle().toStdString();
  ClickAt(menu->mapToGlobal(menu->actionGeometry(line).center()));
  Pause(400);
  EXPECT_EQ(area->activeSubWindow(), sub);
  const QRect seen = area->viewport()->rect();
  EXPECT_TRUE(seen.contains(sub->geometry().topLeft()) && seen.contains(sub->geometry().topRight()))
      << "the chosen window's title bar is out of sight: " << Text(sub->geometry()) << " in " << Text(seen);
  SaveScreen("a window chosen in the window list");
  EndThread(types);
  EndThread(tree, rt::button::No);
}

// --- the message box as a user meets it ---------------------------------------
// A box of five lines, one naming a file by a path of 200 characters and one
// taller than the screen: each lies wholly on the screen with its whole text
// in sight or scrolled to, no button over it and every button reachable;
// the mouse wheel over the text that scrolls brings its last line into
// sight, and a click on OK through the X server answers the box.
TEST_F(RealWindows, AMessageBoxShowsItsWholeTextWithItsButtonsInReach) {
  const struct {
    const char* what;
    std::string text;
    bool scrolls;
  } cases[] = {
      {"five lines",
       "Сбор сделан раньше последнего импортированного сбора этого компьютера и не обновил его. Проверьте "
       "часы рабочей станции, на которой он сделан, и повторите сбор после того, как часы будут поставлены "
       "верно. Данные учтенного компьютера остались такими, какими были до этого импорта.",
       false},
      {"a path", "Невозможно открыть файл " + testing::LongPath(true) + ". Ошибка - [Нет доступа].", false},
      {"taller than the screen", [] {
         std::string lines = "Строка 1";
         for (int i = 2; i <= 140; ++i) lines += "|Строка " + std::to_string(i);
         return lines;
       }(), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    long answer = -1;
    const rt::ThreadId thread = drv_.Start([&answer, &c] {
      answer = rt::ShowMessage(c.text, "Внимание!", rt::icon::Exclamation, rt::button::Ok | rt::button::Cancel,
                               rt::button::Ok);
    });
    rt::WindowId box = 0;
    for (int i = 0; i < 200 && box == 0; ++i) {
      Pause(10);
      box = drv_.TopMessageBox();
    }
    ASSERT_NE(box, 0u);
    const std::string what = std::string("message box of ") + c.what;
    ExpectReachable(box, what);
    testing::ExpectMessageShownWhole(*renderer_, box, Available());
    SaveScreen(what);
    const testing::ShownText text = testing::TextOfBox(*renderer_, box, drv_.ControlOf(box, "?TARGETTEXT"));
    EXPECT_EQ(text.area != nullptr, c.scrolls) << (c.scrolls ? "the text does not scroll" : "the text scrolls");
    if (text.area) {
      QScrollBar* bar = text.area->verticalScrollBar();
      EXPECT_EQ(bar->value(), 0);
      const QPoint over = text.area->mapToGlobal(text.area->rect().center());
      XDo({"mousemove", QString::number(over.x()), QString::number(over.y())});
      XDo({"click", "--repeat", "80", "--delay", "5", "5"});  // the wheel, downwards
      for (int i = 0; i < 50 && bar->value() < bar->maximum(); ++i) Pause(20);
      EXPECT_EQ(bar->value(), bar->maximum()) << "the wheel does not bring the last line into sight";
      SaveScreen(what + " at its end");
    }
    ClickOn(Widget(box, "?OK"));
    for (int i = 0; i < 100 && rt::ThreadAlive(thread); ++i) Pause(20);
    ASSERT_FALSE(rt::ThreadAlive(thread)) << "a click on OK left the box open";
    EXPECT_EQ(answer, rt::button::Ok);
  }
}

}  // namespace
}  // namespace kest
