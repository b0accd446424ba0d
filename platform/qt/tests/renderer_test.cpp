// The Qt view of window models, under the offscreen platform: a sample
// window with every control kind is drawn into a PNG a person can look at,
// and what the user does to the widgets reaches the program's thread.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QHeaderView>
#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QStatusBar>
#include <QStyle>
#include <QTabBar>
#include <QTextCursor>
#include <QTreeWidget>

#include <QKeyEvent>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "platform/qt/qt.h"
#include "platform/runtime/jpeg.h"
#include "platform/runtime/headless.h"
#include "platform/runtime/runtime.h"

namespace kest::qt {
namespace {

namespace rt = kest::runtime;
using rt::ControlDesc;
using rt::ControlType;
using rt::EventCode;
using rt::Rect;

QApplication& App() {
  static int argc = 1;
  static char name[] = "platform_qt_tests";
  static char* argv[] = {name, nullptr};
  static QApplication* app = [] {
    auto* a = new QApplication(argc, argv);
    QApplication::setStyle(QStringLiteral("Fusion"));
    QApplication::setQuitOnLastWindowClosed(false);
    return a;
  }();
  return *app;
}

std::string Resources() {
  static const std::string dir = [] {
    const QString d = QDir::tempPath() + "/kest_qt_resources_" + QString::number(QCoreApplication::applicationPid());
    QDir().mkpath(d);
    // the pictures go with the test process
    static const struct Remove {
      QString dir;
      ~Remove() { QDir(dir).removeRecursively(); }
    } remove{d};
    // a few pictures of the program's own kind: icons and a logo
    QStyle* st = QApplication::style();
    st->standardIcon(QStyle::SP_DialogSaveButton).pixmap(16, 16).save(d + "/Save.png");
    st->standardIcon(QStyle::SP_DialogCancelButton).pixmap(16, 16).save(d + "/cancel.png");
    st->standardIcon(QStyle::SP_ComputerIcon).pixmap(16, 16).save(d + "/computer.png");
    st->standardIcon(QStyle::SP_DirIcon).pixmap(16, 16).save(d + "/folder.png");
    st->standardIcon(QStyle::SP_DriveHDIcon).pixmap(16, 16).save(d + "/disk.png");
    QImage logo(120, 60, QImage::Format_RGB32);
    logo.fill(QColor(40, 90, 160));
    QPainter p(&logo);
    p.setPen(Qt::white);
    p.setFont(QFont(QStringLiteral("DejaVu Sans"), 14, QFont::Bold));
    p.drawText(logo.rect(), Qt::AlignCenter, QString::fromUtf8("Кест"));
    p.end();
    logo.save(d + "/logo.png");
    return d.toStdString();
  }();
  return dir;
}

// A picture as Qt writes it in the given format ("BMP", "PNG", "JPEG").
std::string PictureBytes(const char* format = "BMP") {
  QImage img(40, 40, QImage::Format_RGB32);
  img.fill(QColor(200, 60, 60));
  QPainter p(&img);
  p.setBrush(QColor(250, 220, 80));
  p.drawEllipse(QRect(6, 6, 28, 28));
  p.end();
  QByteArray bytes;
  QBuffer buf(&bytes);
  buf.open(QIODevice::WriteOnly);
  img.save(&buf, format);
  return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

ControlDesc C(const char* use, ControlType t, Rect at, const char* text = "", const char* parent = "") {
  ControlDesc d;
  d.use = use;
  d.type = t;
  d.at = at;
  d.text = text;
  d.parent = parent;
  return d;
}

// The sample: every control kind, Cyrillic texts.
rt::WindowDesc SampleDesc(rt::WindowKind kind) {
  rt::WindowDesc d;
  d.label = "SAMPLE";
  d.kind = kind;
  d.title = "Образец окна: все элементы";
  d.at = Rect{10, 10, 420, 230};
  d.resizable = true;
  auto& c = d.controls;
  c.push_back(C("?SHEET1", ControlType::Sheet, Rect{4, 4, 200, 196}));
  c.push_back(C("?TAB1", ControlType::Tab, Rect{}, "Общие", "?SHEET1"));
  c.push_back(C("?PROMPT1", ControlType::Prompt, Rect{10, 22, 40, 10}, "&Имя:", "?TAB1"));
  c.push_back(C("?NAME", ControlType::Entry, Rect{52, 21, 145, 11}, "", "?TAB1"));
  c.push_back(C("?PROMPT2", ControlType::Prompt, Rect{10, 36, 40, 10}, "Пароль:", "?TAB1"));
  c.push_back(C("?PASS", ControlType::Entry, Rect{52, 35, 145, 11}, "", "?TAB1"));
  c.back().password = true;
  c.push_back(C("?NOTE", ControlType::Text, Rect{10, 50, 187, 26}, "", "?TAB1"));
  c.push_back(C("?SHOWICON", ControlType::Check, Rect{10, 80, 120, 10}, "Показывать иконки", "?TAB1"));
  c.push_back(C("?LANG", ControlType::Option, Rect{10, 92, 90, 34}, "Язык", "?TAB1"));
  c.push_back(C("?LANG:1", ControlType::Radio, Rect{16, 102, 70, 10}, "Русский", "?LANG"));
  c.push_back(C("?LANG:2", ControlType::Radio, Rect{16, 113, 70, 10}, "Другой", "?LANG"));
  c.push_back(C("?GROUP1", ControlType::Group, Rect{104, 92, 93, 34}, "Количество", "?TAB1"));
  c.push_back(C("?COUNT", ControlType::Spin, Rect{110, 104, 50, 12}, "", "?GROUP1"));
  c.back().rangeLow = 1;
  c.back().rangeHigh = 10;
  c.push_back(C("?KIND", ControlType::Combo, Rect{10, 132, 90, 12}, "", "?TAB1"));
  c.back().from = "Компьютер|Принтер|Монитор";
  c.push_back(C("?YESNO", ControlType::DropList, Rect{104, 132, 93, 12}, "", "?TAB1"));
  c.back().from = "Да|Нет";
  c.push_back(C("?PANEL1", ControlType::Panel, Rect{10, 150, 187, 44}, "", "?TAB1"));
  c.push_back(C("?LOGO", ControlType::Image, Rect{14, 153, 60, 38}, "", "?TAB1"));
  c.back().icon = "logo.png";
  c.push_back(C("?BLOB", ControlType::Image, Rect{80, 156, 30, 30}, "", "?TAB1"));
  c.push_back(C("?PROGRESS", ControlType::Progress, Rect{116, 166, 76, 10}, "", "?TAB1"));
  c.push_back(C("?TAB2", ControlType::Tab, Rect{}, "Сеть", "?SHEET1"));
  c.push_back(C("?ONTAB2", ControlType::Prompt, Rect{10, 22, 150, 10}, "Вторая вкладка", "?TAB2"));
  c.push_back(C("?TREE", ControlType::List, Rect{210, 4, 206, 90}));
  c.back().format = "200L(2)IT~Структура предприятия~@s60@";
  c.back().vscroll = true;
  c.push_back(C("?LIST", ControlType::List, Rect{210, 98, 206, 102}));
  c.back().format = "140L(2)|MI~Наименование~@s40@40R(2)~Кабинет~@s6@";
  c.back().imm = true;
  c.back().vscroll = true;
  c.push_back(C("?STRING1", ControlType::String, Rect{4, 206, 200, 10}, "Выбрано: ничего"));
  c.push_back(C("?SAVE", ControlType::Button, Rect{262, 206, 74, 16}, "&Сохранить"));
  c.back().icon = "Save.png";
  c.back().defaultButton = true;
  c.push_back(C("?CANCEL", ControlType::Button, Rect{342, 206, 74, 16}, "Отменить"));
  c.back().icon = "cancel.png";
  rt::MenuItemDesc file;
  file.use = "?FILEMENU";
  file.kind = rt::MenuItemKind::Submenu;
  file.text = "&Файл";
  rt::MenuItemDesc open;
  open.use = "?OPEN";
  open.text = "Открыть";
  open.parent = "?FILEMENU";
  rt::MenuItemDesc sep;
  sep.kind = rt::MenuItemKind::Separator;
  sep.parent = "?FILEMENU";
  rt::MenuItemDesc exitItem;
  exitItem.use = "?EXIT";
  exitItem.text = "В&ыход";
  exitItem.parent = "?FILEMENU";
  rt::MenuItemDesc edit;
  edit.use = "?EDITMENU";
  edit.kind = rt::MenuItemKind::Submenu;
  edit.text = "&Правка";
  rt::MenuItemDesc check;
  check.use = "?ICONS";
  check.kind = rt::MenuItemKind::Check;
  check.text = "Показывать иконки";
  check.parent = "?EDITMENU";
  rt::MenuItemDesc hidden;
  hidden.use = "?HIDDEN";
  hidden.text = "Скрытый пункт";
  hidden.parent = "?EDITMENU";
  hidden.hide = true;
  if (kind != rt::WindowKind::MdiChild) d.menu = {file, open, sep, exitItem, edit, check, hidden};
  return d;
}

rt::WindowDesc FrameDesc() {
  rt::WindowDesc d;
  d.label = "P7$APPFRAME";
  d.kind = rt::WindowKind::Frame;
  d.title = "Учёт оборудования";
  d.at = Rect{0, 0, 480, 300};
  d.resizable = true;
  d.statusZones = {160, 0};
  rt::MenuItemDesc file;
  file.use = "?FILEMENU";
  file.kind = rt::MenuItemKind::Submenu;
  file.text = "&Файл";
  rt::MenuItemDesc exitItem;
  exitItem.use = "?EXIT";
  exitItem.text = "В&ыход";
  exitItem.parent = "?FILEMENU";
  rt::MenuItemDesc windows;
  windows.use = "?WINDOWS";
  windows.kind = rt::MenuItemKind::Submenu;
  windows.text = "&Окна";
  windows.windowList = true;
  rt::MenuItemDesc tile;
  tile.use = "?TILE";
  tile.text = "&Мозаика";
  tile.parent = "?WINDOWS";
  d.menu = {file, exitItem, windows, tile};
  return d;
}

// What the sample's procedure saw, for the test thread to look at.
struct Journal {
  std::mutex m;
  std::vector<rt::Event> events;
  std::vector<std::pair<rt::KeyCode, std::string>> keys;  // alerted keys and what they typed
  void Add(const rt::Event& e) {
    std::lock_guard lk(m);
    events.push_back(e);
  }
  bool Saw(EventCode code, int control) {
    std::lock_guard lk(m);
    for (const auto& e : events)
      if (e.code == code && e.control == control) return true;
    return false;
  }
};

void FillSample(rt::Window& w) {
  w.Set(w.Control("?NAME"), rt::Prop::Text, "Иван Петров");
  w.Set(w.Control("?PASS"), rt::Prop::Text, "секрет");
  w.Set(w.Control("?NOTE"), rt::Prop::Text, "Примечание: первая строка\r\nвторая строка ёЁ");
  w.Set(w.Control("?SHOWICON"), rt::Prop::Checked, 1L);
  w.Set(w.Control("?LANG"), rt::Prop::ScreenText, "Русский");
  w.Set(w.Control("?COUNT"), rt::Prop::Text, "5");
  w.Set(w.Control("?KIND"), rt::Prop::Text, "Принтер");
  w.Set(w.Control("?YESNO"), rt::Prop::Text, "Нет");
  w.Set(w.Control("?BLOB"), rt::Prop::ImageBlob, PictureBytes());
  w.Set(w.Control("?PROGRESS"), rt::Prop::Progress, 60L);
  const int tree = w.Control("?TREE");
  w.Set(tree, rt::Prop::IconList, "folder.png", 1);
  w.Set(tree, rt::Prop::IconList, "computer.png", 2);
  w.Set(tree, rt::Prop::IconList, "disk.png", 3);
  w.SetRows(tree, {{{"Предприятие", "1", "1"}},
                   {{"Бухгалтерия", "1", "2"}},
                   {{"Компьютер бухгалтера", "2", "3"}},
                   {{"Жёсткий диск 500 ГБ", "3", "4"}},
                   {{"Отдел кадров", "1", "2"}},
                   {{"Склад (свёрнут)", "1", "-2"}}});
  w.Set(tree, rt::Prop::Selected, 3L);
  const int list = w.Control("?LIST");
  w.Set(list, rt::Prop::IconList, "computer.png", 2);
  w.SetRows(list, {{{"Компьютер", "2", "101"}},
                   {{"Принтер лазерный", "2", "102"}},
                   {{"Монитор 24\"", "0", "215"}},
                   {{"Сканер", "2", "3"}}});
  w.Set(list, rt::Prop::Selected, 2L);
  w.Set(list, rt::Prop::VScrollPos, 30L);
}

void SampleProcedure(rt::WindowKind kind, Journal* journal) {
  rt::Window w(SampleDesc(kind));
  w.Open();
  FillSample(w);
  w.Alert(w.Control("?LIST"), rt::key::Character);
  while (w.Accept()) {
    const rt::Event& e = w.event();
    journal->Add(e);
    if (e.code == EventCode::AlertKey) {
      std::lock_guard lk(journal->m);
      journal->keys.emplace_back(rt::Keycode(), rt::KeyChar());
    }
    if (e.code == EventCode::Accepted && e.control == w.Control("?SAVE"))
      w.Set(w.Control("?STRING1"), rt::Prop::Text, "Нажата кнопка «Сохранить»");
    if (e.code == EventCode::NewSelection && e.control == w.Control("?LIST"))
      w.Set(w.Control("?STRING1"), rt::Prop::Text, "Выбрана строка " + w.Get(w.Control("?LIST"), rt::Prop::Selected));
  }
  w.Close();
}

class QtRendererTest : public ::testing::Test {
 protected:
  void SetUp() override {
    App();
    rt::SetResourceDir(Resources());
    renderer_ = std::make_unique<Renderer>(/*take_dialogs=*/false);
  }
  void TearDown() override {
    // close what still runs while the renderer still watches
    for (rt::WindowId w = drv_.Top(); w != 0 && drv_.IsOpen(w); w = drv_.Top()) {
      if (!drv_.Close(w)) break;
    }
    drv_.WaitAllEnded();
    renderer_.reset();
  }
  void Settle() {
    ASSERT_TRUE(drv_.Settle());
    renderer_->Sync();
    QApplication::processEvents();
  }
  template <class T>
  T* Widget(rt::WindowId w, const char* use) {
    QWidget* x = renderer_->ControlWidget(w, drv_.ControlOf(w, use));
    if (!x) return nullptr;
    if (auto* t = qobject_cast<T*>(x)) return t;
    return x->findChild<T*>();
  }
  static std::string Out(const char* name) { return std::string(KEST_TEST_OUTPUT_DIR) + "/" + name; }
  // The surface a window drawn to scale paints its page on: the widget
  // without children that follows the mouse, at least this large (but not
  // the one widget left out).
  static QWidget* SurfaceOf(QWidget* top, QSize least, const QWidget* other = nullptr) {
    QWidget* surface = nullptr;
    for (QWidget* c : top->findChildren<QWidget*>())
      if (c->width() >= least.width() && c->height() >= least.height() && !qobject_cast<QMainWindow*>(c) &&
          c != other && c->hasMouseTracking() && c->children().isEmpty())
        surface = c;
    return surface;
  }

  rt::HeadlessDriver drv_;
  std::unique_ptr<Renderer> renderer_;
  Journal journal_;
};

TEST_F(QtRendererTest, SampleWindowShowsEveryControlKindAndIsSavedAsPng) {
  drv_.Start([this] { SampleProcedure(rt::WindowKind::Plain, &journal_); });
  Settle();
  const rt::WindowId w = drv_.Find("SAMPLE");
  ASSERT_NE(w, 0u);
  QWidget* top = renderer_->WidgetOf(w);
  ASSERT_NE(top, nullptr);
  EXPECT_EQ(top->windowTitle(), QString::fromUtf8("Образец окна: все элементы"));

  auto* name = Widget<QLineEdit>(w, "?NAME");
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(name->text(), QString::fromUtf8("Иван Петров"));
  EXPECT_EQ(name->echoMode(), QLineEdit::Normal);
  auto* pass = Widget<QLineEdit>(w, "?PASS");
  ASSERT_NE(pass, nullptr);
  EXPECT_EQ(pass->echoMode(), QLineEdit::Password);
  auto* note = Widget<QPlainTextEdit>(w, "?NOTE");
  ASSERT_NE(note, nullptr);
  EXPECT_EQ(note->document()->blockCount(), 2);
  EXPECT_TRUE(Widget<QCheckBox>(w, "?SHOWICON")->isChecked());
  EXPECT_TRUE(Widget<QRadioButton>(w, "?LANG:1")->isChecked());
  EXPECT_FALSE(Widget<QRadioButton>(w, "?LANG:2")->isChecked());
  EXPECT_EQ(Widget<QSpinBox>(w, "?COUNT")->value(), 5);
  EXPECT_EQ(Widget<QComboBox>(w, "?KIND")->currentText(), QString::fromUtf8("Принтер"));
  EXPECT_EQ(Widget<QComboBox>(w, "?YESNO")->currentText(), QString::fromUtf8("Нет"));
  EXPECT_EQ(Widget<QProgressBar>(w, "?PROGRESS")->value(), 60);
  auto* bar = Widget<QTabBar>(w, "?SHEET1");
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->count(), 2);
  EXPECT_EQ(bar->tabText(1), QString::fromUtf8("Сеть"));
  // controls of the tab not chosen are not shown
  EXPECT_TRUE(renderer_->ControlWidget(w, drv_.ControlOf(w, "?NAME"))->isVisible());
  EXPECT_FALSE(renderer_->ControlWidget(w, drv_.ControlOf(w, "?ONTAB2"))->isVisible());
  // the tree list: levels as parents and children, icons from the icon list
  auto* tree = Widget<QTreeWidget>(w, "?TREE");
  ASSERT_NE(tree, nullptr);
  ASSERT_EQ(tree->topLevelItemCount(), 1);
  QTreeWidgetItem* root = tree->topLevelItem(0);
  EXPECT_EQ(root->text(0), QString::fromUtf8("Предприятие"));
  ASSERT_EQ(root->childCount(), 3);
  EXPECT_EQ(root->child(0)->child(0)->text(0), QString::fromUtf8("Компьютер бухгалтера"));
  EXPECT_FALSE(root->child(0)->child(0)->icon(0).isNull());
  EXPECT_EQ(tree->currentItem(), root->child(0)->child(0));
  EXPECT_FALSE(root->child(2)->isExpanded());
  // the columns list: header texts, widths in dialog units, a right-justified column
  auto* list = Widget<QTreeWidget>(w, "?LIST");
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->topLevelItemCount(), 4);
  EXPECT_EQ(list->headerItem()->text(0), QString::fromUtf8("Наименование"));
  EXPECT_EQ(list->columnWidth(0), rt::DuToPxX(140));
  EXPECT_EQ(list->topLevelItem(1)->text(1), QString::fromUtf8("102"));
  EXPECT_TRUE(list->topLevelItem(1)->textAlignment(1) & Qt::AlignRight);
  EXPECT_FALSE(list->topLevelItem(1)->icon(0).isNull());
  EXPECT_TRUE(list->topLevelItem(2)->icon(0).isNull());
  EXPECT_EQ(list->currentItem(), list->topLevelItem(1));

  // geometry: the one conversion of dialog units to pixels
  QWidget* save = renderer_->ControlWidget(w, drv_.ControlOf(w, "?SAVE"));
  EXPECT_EQ(save->geometry(), QRect(static_cast<int>(rt::DuToPxX(262)), static_cast<int>(rt::DuToPxY(206)),
                                    static_cast<int>(rt::DuToPxX(74)), static_cast<int>(rt::DuToPxY(16))));
  EXPECT_EQ(save->parentWidget()->size(), QSize(static_cast<int>(rt::DuToPxX(420)), static_cast<int>(rt::DuToPxY(230))));

  const QImage shot = top->grab().toImage();
  ASSERT_FALSE(shot.isNull());
  EXPECT_TRUE(shot.save(QString::fromStdString(Out("sample_window.png"))));
}

TEST_F(QtRendererTest, FrameWithMdiChildMenuAndStatusBarIsSavedAsPng) {
  drv_.Start([this] {
    rt::Window frame(FrameDesc());
    frame.Open();
    frame.Set(0, rt::Prop::Status, "Пользователь: Иванов", 1);
    frame.Set(0, rt::Prop::Status, "Готово", 2);
    rt::StartThread([this] { SampleProcedure(rt::WindowKind::MdiChild, &journal_); });
    while (frame.Accept()) {
    }
    frame.Close();
  });
  Settle();
  Settle();  // the child opens on its own thread
  const rt::WindowId f = drv_.Find("P7$APPFRAME");
  const rt::WindowId child = drv_.Find("SAMPLE");
  ASSERT_NE(f, 0u);
  ASSERT_NE(child, 0u);
  auto* main = qobject_cast<QMainWindow*>(renderer_->WidgetOf(f));
  ASSERT_NE(main, nullptr);
  auto* mdi = main->findChild<QMdiArea*>();
  ASSERT_NE(mdi, nullptr);
  auto* sub = qobject_cast<QMdiSubWindow*>(renderer_->WidgetOf(child));
  ASSERT_NE(sub, nullptr);
  EXPECT_EQ(sub->mdiArea(), mdi);
  EXPECT_EQ(main->menuBar()->actions().size(), 2);
  const auto labels = main->statusBar()->findChildren<QLabel*>();
  bool ready = false;
  for (QLabel* l : labels) ready = ready || l->text() == QString::fromUtf8("Готово");
  EXPECT_TRUE(ready);
  const QImage shot = main->grab().toImage();
  EXPECT_TRUE(shot.save(QString::fromStdString(Out("sample_frame.png"))));
  // "Окна" lists the open child window under its own item, the active one
  // checked, and choosing it brings it up
  QMenu* windows = main->menuBar()->actions().at(1)->menu();
  ASSERT_NE(windows, nullptr);
  emit windows->aboutToShow();
  QStringList listed;
  QAction* entry = nullptr;
  for (QAction* a : windows->actions())
    if (!a->isSeparator()) {
      listed << a->text();
      if (a->text().endsWith(sub->windowTitle())) entry = a;
    }
  EXPECT_EQ(listed, (QStringList{QString::fromUtf8("&Мозаика"), QStringLiteral("&1 ") + sub->windowTitle()}));
  ASSERT_NE(entry, nullptr);
  mdi->setActiveSubWindow(nullptr);
  entry->trigger();
  EXPECT_EQ(mdi->activeSubWindow(), sub);
  emit windows->aboutToShow();  // made anew, not added twice
  EXPECT_EQ(windows->actions().size(), 3);
  // closing the frame closes down the child's thread too
  ASSERT_TRUE(drv_.Close(f));
  ASSERT_TRUE(drv_.WaitAllEnded());
  renderer_->Sync();
  EXPECT_EQ(renderer_->WidgetOf(f), nullptr);
  EXPECT_EQ(renderer_->WidgetOf(child), nullptr);
}

// A child of the frame whose description asks for scroll bars, sized by
// its program far taller and wider than the frame's area: it opens inside
// the area, no larger than it, its tool strip whole, and its client area
// keeps the program's size, scrolling inside it; a drag of its border
// changes what is in sight, not the program's size, and a new size from
// the program reaches the client area while the window stays inside.
TEST_F(QtRendererTest, AChildThatScrollsOpensInsideTheFrameWithItsPageAtItsSize) {
  drv_.Start([] {
    rt::Window frame(FrameDesc());
    frame.Open();
    rt::StartThread([] {
      rt::WindowDesc d;
      d.label = "PAGE";
      d.kind = rt::WindowKind::MdiChild;
      d.resizable = true;
      d.hscroll = d.vscroll = true;
      d.at = Rect{4, 4, 900, 1400};
      ControlDesc tool = C("?TOOL", ControlType::Button, Rect{200, 1, 16, 16});
      tool.toolbar = true;
      d.controls.push_back(tool);
      d.controls.push_back(C("?LOW", ControlType::Button, Rect{20, 1350, 60, 14}, "Низ"));
      rt::Window w(d);
      w.Open();
      while (w.Accept()) {
      }
      w.Close();
    });
    while (frame.Accept()) {
    }
    frame.Close();
  });
  Settle();
  Settle();
  const rt::WindowId f = drv_.Find("P7$APPFRAME");
  const rt::WindowId child = drv_.Find("PAGE");
  ASSERT_NE(child, 0u);
  auto* main = qobject_cast<QMainWindow*>(renderer_->WidgetOf(f));
  ASSERT_NE(main, nullptr);
  main->resize(700, 500);
  QApplication::processEvents();
  Settle();
  auto* sub = qobject_cast<QMdiSubWindow*>(renderer_->WidgetOf(child));
  ASSERT_NE(sub, nullptr);
  // (the program's size again, now that the frame is smaller)
  {
    rt::BatonLock lock;
    rt::FindWindow(child)->SetPosition(0, Rect{4, 4, 900, 1401});
  }
  Settle();
  const QRect area(QPoint(0, 0), sub->mdiArea()->viewport()->size());
  EXPECT_TRUE(area.contains(sub->geometry())) << sub->geometry().width() << "x" << sub->geometry().height();
  auto* scroll = sub->findChild<QScrollArea*>();
  ASSERT_NE(scroll, nullptr);
  ASSERT_NE(scroll->widget(), nullptr);
  EXPECT_EQ(scroll->widget()->size(), QSize(static_cast<int>(rt::DuToPxX(900)), static_cast<int>(rt::DuToPxY(1401))));
  EXPECT_TRUE(scroll->verticalScrollBar()->maximum() > 0);
  QWidget* tool = renderer_->ControlWidget(child, drv_.ControlOf(child, "?TOOL"));
  ASSERT_NE(tool, nullptr);
  EXPECT_TRUE(sub->rect().contains(QRect(tool->mapTo(sub, QPoint(0, 0)), tool->size()))) << "the tool strip is cut";
  // the lowest control is on the page, brought into sight by the scroll bar
  QWidget* low = renderer_->ControlWidget(child, drv_.ControlOf(child, "?LOW"));
  ASSERT_NE(low, nullptr);
  scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
  QApplication::processEvents();
  EXPECT_TRUE(scroll->viewport()->rect().contains(QRect(low->mapTo(scroll->viewport(), QPoint(0, 0)), low->size())));
  // the user makes it smaller: the program's size stays the page's
  sub->resize(sub->width() - 60, sub->height() - 60);
  QApplication::processEvents();
  Settle();
  EXPECT_EQ(drv_.ReadLong(child, "", rt::Prop::Width), 900);
  EXPECT_EQ(drv_.ReadLong(child, "", rt::Prop::Height), 1401);
  // the program makes the page smaller than the area: the window fits it
  {
    rt::BatonLock lock;
    rt::FindWindow(child)->SetPosition(0, Rect{4, 4, 120, 80});
  }
  Settle();
  EXPECT_EQ(scroll->widget()->size(), QSize(static_cast<int>(rt::DuToPxX(120)), static_cast<int>(rt::DuToPxY(80))));
  EXPECT_TRUE(area.contains(sub->geometry()));
  EXPECT_FALSE(scroll->verticalScrollBar()->isVisible());
  ASSERT_TRUE(drv_.Close(f));
  ASSERT_TRUE(drv_.WaitAllEnded());
}

TEST_F(QtRendererTest, WhatTheUserDoesReachesTheProgram) {
  drv_.Start([this] { SampleProcedure(rt::WindowKind::Plain, &journal_); });
  Settle();
  const rt::WindowId w = drv_.Find("SAMPLE");
  ASSERT_NE(w, 0u);

  // a button
  Widget<QPushButton>(w, "?SAVE")->click();
  Settle();
  EXPECT_TRUE(journal_.Saw(EventCode::Accepted, drv_.ControlOf(w, "?SAVE")));
  EXPECT_EQ(Widget<QLabel>(w, "?STRING1")->text(), QString::fromUtf8("Нажата кнопка «Сохранить»"));

  // typing into an entry and leaving it
  auto* name = Widget<QLineEdit>(w, "?NAME");
  name->setText(QString::fromUtf8("Пётр Сидоров"));
  name->setModified(true);
  emit name->editingFinished();
  Settle();
  EXPECT_EQ(drv_.Read(w, "?NAME"), "Пётр Сидоров");
  EXPECT_TRUE(journal_.Saw(EventCode::Accepted, drv_.ControlOf(w, "?NAME")));

  // a check box: the model flips it, the widget follows the model
  Widget<QCheckBox>(w, "?SHOWICON")->click();
  Settle();
  EXPECT_EQ(drv_.ReadLong(w, "?SHOWICON", rt::Prop::Checked), 0);
  EXPECT_FALSE(Widget<QCheckBox>(w, "?SHOWICON")->isChecked());

  // a radio button sets its option
  Widget<QRadioButton>(w, "?LANG:2")->click();
  Settle();
  EXPECT_EQ(drv_.Read(w, "?LANG"), "Другой");
  EXPECT_TRUE(Widget<QRadioButton>(w, "?LANG:2")->isChecked());
  EXPECT_FALSE(Widget<QRadioButton>(w, "?LANG:1")->isChecked());

  // a drop list choice
  auto* yesno = Widget<QComboBox>(w, "?YESNO");
  emit yesno->activated(0);
  Settle();
  EXPECT_EQ(drv_.Read(w, "?YESNO"), "Да");

  // a click on a list row: the model's selection, then the program's answer
  auto* list = Widget<QTreeWidget>(w, "?LIST");
  const QRect row = list->visualItemRect(list->topLevelItem(3));
  QMouseEvent press(QEvent::MouseButtonPress, row.center(), list->viewport()->mapToGlobal(row.center()), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(list->viewport(), &press);
  Settle();
  EXPECT_EQ(drv_.ReadLong(w, "?LIST", rt::Prop::Selected), 4);
  EXPECT_EQ(list->currentItem(), list->topLevelItem(3));
  EXPECT_EQ(Widget<QLabel>(w, "?STRING1")->text(), QString::fromUtf8("Выбрана строка 4"));

  // a click on a column header is kept as the list's mouse-down place
  emit list->header()->sectionClicked(1);
  Settle();
  EXPECT_EQ(drv_.ReadLong(w, "?LIST", rt::Prop::MouseDownZone), rt::kZoneHeader);
  EXPECT_EQ(drv_.ReadLong(w, "?LIST", rt::Prop::MouseDownField), 2);
  EXPECT_EQ(drv_.ReadLong(w, "?LIST", rt::Prop::MouseDownRow), static_cast<long>(drv_.Rows(w, "?LIST").size()) + 1);

  // a Cyrillic letter typed on a list reaches the program with the letter
  QKeyEvent typed(QEvent::KeyPress, 0x0416, Qt::NoModifier, QString::fromUtf8("ж"));
  QApplication::sendEvent(list, &typed);
  Settle();
  {
    std::lock_guard lk(journal_.m);
    ASSERT_FALSE(journal_.keys.empty());
    EXPECT_EQ(journal_.keys.back().first, rt::key::Character);
    EXPECT_EQ(journal_.keys.back().second, "ж");
  }

  // a list that pages its own data: its scroll bar gives scroll events
  auto* scroll = Widget<QScrollBar>(w, "?LIST");
  ASSERT_NE(scroll, nullptr);
  EXPECT_TRUE(scroll->isVisible());
  EXPECT_EQ(scroll->value(), 30);
  scroll->triggerAction(QAbstractSlider::SliderPageStepAdd);
  Settle();
  EXPECT_TRUE(journal_.Saw(EventCode::PageDown, drv_.ControlOf(w, "?LIST")));

  // another tab: its controls show, the first tab's go
  Widget<QTabBar>(w, "?SHEET1")->setCurrentIndex(1);
  Settle();
  EXPECT_EQ(drv_.ReadLong(w, "?SHEET1", rt::Prop::Selected), 2);
  EXPECT_TRUE(renderer_->ControlWidget(w, drv_.ControlOf(w, "?ONTAB2"))->isVisible());
  EXPECT_FALSE(renderer_->ControlWidget(w, drv_.ControlOf(w, "?NAME"))->isVisible());

  // a menu item
  auto* main = qobject_cast<QMainWindow*>(renderer_->WidgetOf(w));
  ASSERT_NE(main, nullptr);
  QAction* fileMenu = main->menuBar()->actions().value(0);
  ASSERT_NE(fileMenu, nullptr);
  ASSERT_NE(fileMenu->menu(), nullptr);
  QAction* open = fileMenu->menu()->actions().value(0);
  ASSERT_NE(open, nullptr);
  EXPECT_EQ(open->text(), QString::fromUtf8("Открыть"));
  open->trigger();
  Settle();
  bool sawMenu = false;
  {
    std::lock_guard lk(journal_.m);
    for (const auto& e : journal_.events) sawMenu = sawMenu || (e.code == EventCode::Accepted && e.control < 0);
  }
  EXPECT_TRUE(sawMenu);
  // the hidden item is in the menu but not shown
  QAction* editMenu = main->menuBar()->actions().value(1);
  ASSERT_NE(editMenu, nullptr);
  ASSERT_EQ(editMenu->menu()->actions().size(), 2);
  EXPECT_FALSE(editMenu->menu()->actions().value(1)->isVisible());

  // the close box asks the program, whose loop then ends
  main->close();
  Settle();
  EXPECT_TRUE(journal_.Saw(EventCode::CloseWindow, 0));
  ASSERT_TRUE(drv_.WaitAllEnded());
  renderer_->Sync();
  EXPECT_EQ(renderer_->WidgetOf(w), nullptr);
}

TEST_F(QtRendererTest, UserResizeReachesTheModelInDialogUnits) {
  drv_.Start([this] { SampleProcedure(rt::WindowKind::Plain, &journal_); });
  Settle();
  const rt::WindowId w = drv_.Find("SAMPLE");
  auto* main = qobject_cast<QMainWindow*>(renderer_->WidgetOf(w));
  ASSERT_NE(main, nullptr);
  QWidget* client = main->centralWidget();
  const QSize bars = main->size() - client->size();
  main->resize(QSize(static_cast<int>(rt::DuToPxX(500)), static_cast<int>(rt::DuToPxY(260))) + bars);
  QApplication::processEvents();
  Settle();
  EXPECT_EQ(drv_.ReadLong(w, "", rt::Prop::Width), 500);
  EXPECT_EQ(drv_.ReadLong(w, "", rt::Prop::Height), 260);
  EXPECT_TRUE(journal_.Saw(EventCode::Sized, 0));
  // and the program's own SetPosition reaches the widgets
  {
    rt::BatonLock lock;
    rt::Window* win = rt::FindWindow(w);
    ASSERT_NE(win, nullptr);
    win->SetPosition(win->Control("?CANCEL"), Rect{300, 180, 60, 20});
  }
  Settle();
  EXPECT_EQ(renderer_->ControlWidget(w, drv_.ControlOf(w, "?CANCEL"))->geometry(),
            QRect(static_cast<int>(rt::DuToPxX(300)), static_cast<int>(rt::DuToPxY(180)),
                  static_cast<int>(rt::DuToPxX(60)), static_cast<int>(rt::DuToPxY(20))));
}

// A window with a least size is not sized below it by the user.
TEST_F(QtRendererTest, AWindowIsNotSizedBelowItsLeastSize) {
  drv_.Start([] {
    rt::WindowDesc d;
    d.label = "LEAST";
    d.resizable = true;
    d.at = {20, 20, 200, 100};
    d.minWidth = 150;
    d.minHeight = 80;
    rt::Window w(d);
    w.Open();
    while (w.Accept()) {
    }
  });
  Settle();
  const rt::WindowId w = drv_.Find("LEAST");
  auto* main = qobject_cast<QMainWindow*>(renderer_->WidgetOf(w));
  ASSERT_NE(main, nullptr);
  main->resize(40, 30);
  QApplication::processEvents();
  Settle();
  EXPECT_GE(main->centralWidget()->width(), static_cast<int>(rt::DuToPxX(150)));
  EXPECT_GE(main->centralWidget()->height(), static_cast<int>(rt::DuToPxY(80)));
  EXPECT_GE(drv_.ReadLong(w, "", rt::Prop::Width), 149);
  EXPECT_TRUE(drv_.Close(w));
}

// Moves and releases over a window reach the model: a press on a drag
// source, a move with the button held and the release over a control that
// takes the drop give the program its drag events and the mouse position;
// a raised control lies above the others on the screen too.
TEST_F(QtRendererTest, MovesAndReleasesReachTheModelAndDragsLand) {
  std::mutex m;
  std::vector<std::string> seen;
  drv_.Start([&] {
    rt::WindowDesc d;
    d.label = "DRAGS";
    d.title = "Перетаскивание";
    d.at = Rect{0, 0, 300, 160};
    d.controls = {C("?SOURCE", ControlType::Region, Rect{10, 10, 30, 20}),
                  C("?TARGET", ControlType::Region, Rect{100, 10, 80, 60}),
                  C("?COVER", ControlType::Box, Rect{100, 10, 20, 20})};
    rt::Window w(d);
    w.Set(1, rt::Prop::DragID, "DropName", 1);
    w.Set(2, rt::Prop::DropID, "DropName", 1);
    w.Open();
    w.RaiseControl(1);
    while (w.Accept()) {
      const rt::Event& e = w.event();
      if (e.code != EventCode::Dragging && e.code != EventCode::Drag && e.code != EventCode::Drop) continue;
      std::lock_guard lk(m);
      seen.push_back(std::string(rt::EventName(e.code)) + " " + w.Get(e.control, rt::Prop::Use) + " " +
                     std::to_string(rt::MouseX()) + "," + std::to_string(rt::MouseY()) + " [" + rt::DropID() + "]");
    }
    w.Close();
  });
  Settle();
  const rt::WindowId w = drv_.Find("DRAGS");
  QWidget* source = renderer_->ControlWidget(w, drv_.ControlOf(w, "?SOURCE"));
  QWidget* target = renderer_->ControlWidget(w, drv_.ControlOf(w, "?TARGET"));
  QWidget* cover = renderer_->ControlWidget(w, drv_.ControlOf(w, "?COVER"));
  ASSERT_TRUE(source && target && cover);
  QWidget* client = source->parentWidget();
  // the raised source lies above the box made after it
  const auto kids = client->children();
  EXPECT_GT(kids.indexOf(source), kids.indexOf(cover));

  ASSERT_TRUE(drv_.Mouse(w, "?SOURCE", EventCode::Accepted, 15, 15));
  auto send = [](QWidget* to, QEvent::Type type, QPoint at, Qt::MouseButtons held) {
    QMouseEvent e(type, at, to->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, held,
                  Qt::NoModifier);
    QApplication::sendEvent(to, &e);
  };
  const QPoint inTarget(static_cast<int>(rt::DuToPxX(140)), static_cast<int>(rt::DuToPxY(50)));
  send(source, QEvent::MouseMove, QPoint(30, 10), Qt::LeftButton);
  send(target, QEvent::MouseMove, target->mapFrom(client, inTarget), Qt::LeftButton);
  send(target, QEvent::MouseButtonRelease, target->mapFrom(client, inTarget), Qt::NoButton);
  Settle();
  // a move with no button over a region moves the program's mouse too
  QMouseEvent hover(QEvent::MouseMove, QPointF(4, 4), source->mapToGlobal(QPointF(4, 4)), Qt::NoButton,
                    Qt::NoButton, Qt::NoModifier);
  ASSERT_TRUE(source->hasMouseTracking());
  QApplication::sendEvent(source, &hover);
  ASSERT_TRUE(drv_.Post(w, EventCode::Drop, "?TARGET"));  // the program looks at the mouse then
  Settle();
  const QPoint hovered = source->mapTo(client, QPoint(4, 4));
  const std::string at = std::to_string(rt::PxToDuX(inTarget.x())) + "," + std::to_string(rt::PxToDuY(inTarget.y()));
  std::lock_guard lk(m);
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[3], "EVENT:Drop ?TARGET " + std::to_string(rt::PxToDuX(hovered.x())) + "," +
                         std::to_string(rt::PxToDuY(hovered.y())) + " [DropName]");
  EXPECT_EQ(seen[0].rfind("EVENT:Dragging ?SOURCE ", 0), 0u) << seen[0];
  EXPECT_EQ(seen[1], "EVENT:Drag ?SOURCE " + at + " [DropName]");
  EXPECT_EQ(seen[2], "EVENT:Drop ?TARGET " + at + " [DropName]");
}

// A window drawn to scale: its primitives have no widgets, one surface
// paints them and the drawing layer, and a press on it reaches the model at
// its point in layout units, with the modifiers held.
TEST_F(QtRendererTest, AWindowDrawnToScalePaintsItsPrimitivesAndTakesPressesAtAPoint) {
  std::mutex m;
  std::vector<std::string> seen;
  drv_.Start([&] {
    rt::WindowDesc d;
    d.label = "PAGE";
    d.title = "Страница";
    d.unit = rt::WindowUnit::Layout;
    d.at = Rect{0, 0, 200, 120};
    d.controls = {C("?DESK", ControlType::Region, Rect{20, 10, 160, 100}),
                  C("?CAPTION", ControlType::String, Rect{30, 20, 60, 10}, "Шапка"),
                  C("?BAR", ControlType::Box, Rect{20, 40, 160, 8}),
                  C("?OK", ControlType::Button, Rect{2, 2, 30, 12}, "OK")};
    d.controls.back().toolbar = true;
    rt::Window w(d);
    w.Set(3, rt::Prop::Fill, 0xC0C0C0L);
    w.Alert(0, rt::key::MouseRight);
    w.Open();
    w.DrawLine(0, 0, 200, 0, 0);
    while (w.Accept()) {
      const rt::Event& e = w.event();
      if (e.code != EventCode::Accepted && e.code != EventCode::AlertKey) continue;
      std::lock_guard lk(m);
      seen.push_back(std::string(rt::EventName(e.code)) + " " + w.Get(e.control, rt::Prop::Use) + " " +
                     std::to_string(rt::Keycode()) + " " + std::to_string(rt::MouseX()) + "," +
                     std::to_string(rt::MouseY()));
    }
    w.Close();
  });
  Settle();
  const rt::WindowId w = drv_.Find("PAGE");
  for (const char* use : {"?DESK", "?CAPTION", "?BAR"}) EXPECT_EQ(renderer_->ControlWidget(w, drv_.ControlOf(w, use)), nullptr) << use;
  QWidget* ok = renderer_->ControlWidget(w, drv_.ControlOf(w, "?OK"));
  ASSERT_NE(ok, nullptr);
  QWidget* top = renderer_->WidgetOf(w);
  ASSERT_NE(top, nullptr);
  QWidget* surface = SurfaceOf(top, QSize(400, 240), ok);
  ASSERT_NE(surface, nullptr);
  // the tool-bar button lies above the page, not on it
  EXPECT_LT(ok->mapTo(top, QPoint(0, 0)).y(), surface->mapTo(top, QPoint(0, 0)).y());
  auto press = [&](QPoint at, Qt::MouseButton b, Qt::KeyboardModifiers mods) {
    QMouseEvent e(QEvent::MouseButtonPress, at, surface->mapToGlobal(at), b, b, mods);
    QApplication::sendEvent(surface, &e);
    QMouseEvent r(QEvent::MouseButtonRelease, at, surface->mapToGlobal(at), b, Qt::NoButton, mods);
    QApplication::sendEvent(surface, &r);
  };
  press(QPoint(70, 50), Qt::LeftButton, Qt::NoModifier);       // the caption lets it through to the region
  press(QPoint(101, 61), Qt::LeftButton, Qt::ControlModifier);  // 50, 30 in layout units
  press(QPoint(100, 170), Qt::RightButton, Qt::NoModifier);
  Settle();
  const QImage shot = top->grab().toImage();
  EXPECT_TRUE(shot.save(QString::fromStdString(Out("qt_scaled_page.png"))));
  // the bar is painted grey where the model has it
  const QPoint bar = surface->mapTo(top, QPoint(100, 88));
  EXPECT_EQ(shot.pixelColor(bar), QColor(0xC0, 0xC0, 0xC0));
  std::lock_guard lk(m);
  EXPECT_EQ(seen, (std::vector<std::string>{"EVENT:Accepted ?DESK 1 35,25", "EVENT:Accepted ?DESK 513 50,30",
                                            "EVENT:AlertKey ?DESK 2 50,85"}));
}

// A sizing handle (a small filled region) is drawn and taken at least six
// pixels wide, so a mouse finds it: a press beside its own box of two
// layout units, on its drawn square, is a press on the handle.
TEST_F(QtRendererTest, ASizingHandleIsDrawnAndTakenAtLeastSixPixelsWide) {
  std::mutex m;
  std::vector<std::string> seen;
  drv_.Start([&] {
    rt::WindowDesc d;
    d.label = "HANDLES";
    d.unit = rt::WindowUnit::Layout;
    d.at = Rect{0, 0, 120, 100};
    d.controls = {C("?DESK", ControlType::Region, Rect{10, 10, 100, 80}),
                  C("?HANDLE", ControlType::Region, Rect{50, 50, 2, 2})};
    rt::Window w(d);
    w.Set(2, rt::Prop::Fill, 255L);
    w.Set(2, rt::Prop::Color, 255L);
    w.Open();
    while (w.Accept()) {
      const rt::Event& e = w.event();
      if (e.code != EventCode::Accepted) continue;
      std::lock_guard lk(m);
      seen.push_back(w.Get(e.control, rt::Prop::Use));
    }
    w.Close();
  });
  Settle();
  const rt::WindowId w = drv_.Find("HANDLES");
  QWidget* top = renderer_->WidgetOf(w);
  ASSERT_NE(top, nullptr);
  QWidget* surface = SurfaceOf(top, QSize(240, 200));
  ASSERT_NE(surface, nullptr);
  const QRect own(static_cast<int>(rt::UnitToPxX(rt::WindowUnit::Layout, 50)),
                  static_cast<int>(rt::UnitToPxY(rt::WindowUnit::Layout, 50)),
                  static_cast<int>(rt::UnitToPxX(rt::WindowUnit::Layout, 2)),
                  static_cast<int>(rt::UnitToPxY(rt::WindowUnit::Layout, 2)));
  ASSERT_LT(own.width(), 6);
  QRect drawn(0, 0, 6, 6);
  drawn.moveCenter(own.center());
  const QImage shot = surface->grab().toImage();
  EXPECT_EQ(shot.pixelColor(drawn.topLeft() + QPoint(1, 1)), QColor(255, 0, 0)) << "drawn filled, six pixels wide";
  const QPoint beside = drawn.topLeft();
  ASSERT_FALSE(own.contains(beside));
  auto press = [&](QPoint at) {
    QMouseEvent e(QEvent::MouseButtonPress, at, surface->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(surface, &e);
    QMouseEvent r(QEvent::MouseButtonRelease, at, surface->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(surface, &r);
  };
  press(beside);
  press(QPoint(40, 40));  // the desk itself
  Settle();
  std::lock_guard lk(m);
  EXPECT_EQ(seen, (std::vector<std::string>{"?HANDLE", "?DESK"}));
}

// A line of a page is drawn whole inside its box: where the box the layout
// measured is lower than the screen font of the nominal size, the font
// steps down rather than lose its descent, so an underscore's ink lies in
// the box and is not cut away.
TEST_F(QtRendererTest, ALineOfAPageKeepsItsDescentInsideItsBox) {
  struct Case {
    long size, height;  // points; layout units
    const char* text;
    long style;
  };
  const Case cases[] = {{10, 7, "____", 400}, {10, 12, "____", 400}, {8, 5, "__", 400},
                        {12, 8, "___", 700},  {10, 7, "gjpqy", 400}, {10, 7, "Page_Counter", 0x2000 | 400}};
  const int n = static_cast<int>(std::size(cases));
  drv_.Start([&] {
    rt::WindowDesc d;
    d.label = "LINES";
    d.title = "Строки";
    d.unit = rt::WindowUnit::Layout;
    d.at = Rect{0, 0, 200, 20 * n + 10};
    d.controls.push_back(C("?PAPER", ControlType::Box, Rect{0, 0, 200, 20 * n + 10}));
    for (int i = 0; i < n; ++i)
      d.controls.push_back(C(("?LINE" + std::to_string(i)).c_str(), ControlType::String,
                             Rect{10, 10 + 20 * i, 150, cases[i].height}, cases[i].text));
    rt::Window w(d);
    w.Set(1, rt::Prop::Fill, 0xFFFFFFL);
    w.Set(1, rt::Prop::Color, 0xFFFFFFL);
    for (int i = 0; i < n; ++i) {
      w.Set(2 + i, rt::Prop::Font, "Arial", 1);
      w.Set(2 + i, rt::Prop::Font, cases[i].size, 2);
      w.Set(2 + i, rt::Prop::Font, cases[i].style, 4);
      w.Set(2 + i, rt::Prop::FontColor, 0L);
    }
    w.Open();
    while (w.Accept()) {
    }
    w.Close();
  });
  Settle();
  const rt::WindowId w = drv_.Find("LINES");
  QWidget* top = renderer_->WidgetOf(w);
  ASSERT_NE(top, nullptr);
  QWidget* surface = SurfaceOf(top, QSize(400, 0));
  ASSERT_NE(surface, nullptr);
  const QImage shot = surface->grab().toImage();
  EXPECT_TRUE(top->grab().save(QString::fromStdString(Out("qt_page_lines.png"))));
  for (int i = 0; i < n; ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(std::string(c.text) + " " + std::to_string(c.size) + "pt in " + std::to_string(c.height) + " units");
    // the box and a band of the same height below it, in the surface's pixels
    const int left = 20, right = 320, boxTop = (10 + 20 * i) * 2, boxBottom = boxTop + static_cast<int>(c.height) * 2;
    int lowest = -1, inked = 0;
    for (int y = boxTop - 4; y < boxBottom + 2 * static_cast<int>(c.height); ++y)
      for (int x = left; x < right; ++x)
        if (qGray(shot.pixel(x, y)) < 128) {
          lowest = std::max(lowest, y);
          ++inked;
          EXPECT_GE(y, boxTop) << x << "," << y;
        }
    EXPECT_GT(inked, 0) << "nothing drawn";
    EXPECT_LT(lowest, boxBottom);
    // the ink reaches the lower part of the box: the descent is drawn, not
    // left out
    EXPECT_GE(lowest, boxTop + (boxBottom - boxTop) / 2);
  }
}

// Where the user leaves the cursor of an entry or a text, or what he
// selects there, is the model's PROP:SelStart and PROP:SelEnd, and the
// program's own cursor reaches the widget.
TEST_F(QtRendererTest, TheCursorOfAnEntryOrATextReachesTheModelAndBack) {
  drv_.Start([this] { SampleProcedure(rt::WindowKind::Plain, &journal_); });
  Settle();
  const rt::WindowId w = drv_.Find("SAMPLE");
  QWidget* top = renderer_->WidgetOf(w);
  ASSERT_NE(top, nullptr);
  top->activateWindow();
  auto* name = Widget<QLineEdit>(w, "?NAME");
  name->setFocus();
  QApplication::processEvents();
  ASSERT_TRUE(name->hasFocus());
  name->setText("abcdef");
  name->setCursorPosition(3);
  Settle();
  EXPECT_EQ(drv_.ReadLong(w, "?NAME", rt::Prop::SelStart), 4);
  EXPECT_EQ(drv_.ReadLong(w, "?NAME", rt::Prop::SelEnd), 3);
  name->setSelection(1, 2);
  Settle();
  EXPECT_EQ(drv_.ReadLong(w, "?NAME", rt::Prop::SelStart), 2);
  EXPECT_EQ(drv_.ReadLong(w, "?NAME", rt::Prop::SelEnd), 3);
  {
    rt::BatonLock lock;
    rt::Window* win = rt::FindWindow(w);
    win->Set(win->Control("?NAME"), rt::Prop::SelStart, 6L);
    win->Set(win->Control("?NAME"), rt::Prop::SelEnd, 5L);
  }
  Settle();
  EXPECT_FALSE(name->hasSelectedText());
  EXPECT_EQ(name->cursorPosition(), 5);

  // a text counts each line end as the two characters the program keeps
  auto* note = Widget<QPlainTextEdit>(w, "?NOTE");
  Widget<QTabBar>(w, "?SHEET1")->setCurrentIndex(0);
  note->setFocus();
  QApplication::processEvents();
  ASSERT_TRUE(note->hasFocus());
  note->setPlainText("ab\ncd");
  QTextCursor c = note->textCursor();
  c.setPosition(4);  // after the "c"
  note->setTextCursor(c);
  Settle();
  EXPECT_EQ(drv_.ReadLong(w, "?NOTE", rt::Prop::SelStart), 6);
  EXPECT_EQ(drv_.ReadLong(w, "?NOTE", rt::Prop::SelEnd), 5);
  {
    rt::BatonLock lock;
    rt::Window* win = rt::FindWindow(w);
    win->Set(win->Control("?NOTE"), rt::Prop::SelStart, 2L);
    win->Set(win->Control("?NOTE"), rt::Prop::SelEnd, 5L);  // "b", the line end, "c"
  }
  Settle();
  EXPECT_EQ(note->textCursor().selectedText(), QString("b") + QChar(QChar::ParagraphSeparator) + "c");
}

// Popups and file dialogs asked for on a logical thread are shown by the
// GUI thread; the asking thread waits with the baton given away.
TEST_F(QtRendererTest, APopupIsShownByTheGuiAndAnswersTheChosenNumber) {
  auto dialogs = std::make_unique<Renderer>(/*take_dialogs=*/true);
  std::atomic<int> chosen{-1};
  drv_.Start([&chosen] { chosen = rt::PopupMenu("Вставить|-|~Изменить|Удалить|Ещё{Один|Два}"); });
  // keys for the menu once it is up: down to the first item, down past the
  // disabled one, Enter
  int pressed = 0;
  QTimer poke;
  QObject::connect(&poke, &QTimer::timeout, [&] {
    QWidget* menu = QApplication::activePopupWidget();
    if (!menu) return;
    const int keys[] = {Qt::Key_Down, Qt::Key_Down, Qt::Key_Return};
    if (pressed >= 3) return;
    QKeyEvent press(QEvent::KeyPress, keys[pressed], Qt::NoModifier);
    QApplication::sendEvent(menu, &press);
    ++pressed;
  });
  poke.start(20);
  for (int i = 0; i < 500 && chosen.load() < 0; ++i) {
    QApplication::processEvents();
    dialogs->Sync();
    QThread::msleep(5);
  }
  EXPECT_EQ(chosen.load(), 3);
  ASSERT_TRUE(drv_.WaitAllEnded());
}

// The standard dialogs speak the language of the platform's texts: the
// toolkit's own file dialog and the font dialog's words in Russian when
// the platform's texts are Russian, the toolkit's English otherwise.
TEST_F(QtRendererTest, StandardDialogsSpeakThePlatformLanguage) {
  auto dialogs = std::make_unique<Renderer>(/*take_dialogs=*/true);
  struct Case {
    const char* language;
    bool font;  // the font dialog, else the file dialog
    QString expected;  // a button or check box that must be there
  };
  const Case cases[] = {
      {"ru", false, QString::fromUtf8("Отмена")},
      {"ru", false, QString::fromUtf8("&Открыть")},
      {"ru", true, QString::fromUtf8("Полужирный")},
      {"en", false, QStringLiteral("Cancel")},
      {"", true, QStringLiteral("Bold")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.language) + (c.font ? " font" : " file") + " " + c.expected.toStdString());
    rt::SetPlatformLanguage(c.language);
    std::atomic<bool> answered{false};
    drv_.Start([&] {
      if (c.font) {
        rt::FontChoice f;
        rt::FontDialog("", f);
      } else {
        rt::FileDialog(rt::FileDialogArgs{});
      }
      answered = true;
    });
    // the dialog runs its own event loop: a timer reads and closes it
    QStringList texts;
    QTimer poke;
    QObject::connect(&poke, &QTimer::timeout, [&] {
      auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      if (!modal || !modal->isVisible()) return;
      for (auto* b : modal->findChildren<QAbstractButton*>()) texts << b->text();
      modal->reject();
    });
    poke.start(20);
    for (int i = 0; i < 500 && !answered.load(); ++i) {
      QApplication::processEvents();
      dialogs->Sync();
      QThread::msleep(2);
    }
    EXPECT_TRUE(answered.load());
    EXPECT_TRUE(texts.contains(c.expected)) << texts.join(", ").toStdString();
    ASSERT_TRUE(drv_.WaitAllEnded());
  }
  rt::SetPlatformLanguage("");
}

// Picture bytes reach the screen only as the runtime's decoder names them:
// a JPEG, the decoder's PPM, a BMP; never through the toolkit's loader of
// whatever it can read (SVG, PNG).
TEST_F(QtRendererTest, AnImageShowsOnlyPicturesTheRuntimeTakes) {
  struct Case {
    const char* what;
    std::string bytes;
    bool shown;
  };
  const std::string svg =
      "<?xml version=\"1.0\"?><svg xmlns=\"http://www.w3.org/2000/svg\" width=\"40\" height=\"40\">"
      "<rect width=\"40\" height=\"40\" fill=\"rgb(200,60,60)\"/></svg>";
  const std::string jpeg = PictureBytes("JPEG");
  const Case cases[] = {
      {"a BMP", PictureBytes("BMP"), true},
      {"a JPEG", jpeg, true},
      {"the decoder's PPM", rt::ToPpm(*rt::DecodeJpeg(jpeg)), true},
      {"an SVG", svg, false},
      {"a PNG", PictureBytes("PNG"), false},
      {"a JPEG cut short", jpeg.substr(0, jpeg.size() / 2), false},
  };
  std::atomic<int> step{-1};
  drv_.Start([&] {
    rt::WindowDesc d;
    d.label = "PICTURE";
    d.kind = rt::WindowKind::Plain;
    d.at = Rect{10, 10, 60, 60};
    d.controls.push_back(C("?IMAGE", ControlType::Image, Rect{4, 4, 50, 50}));
    rt::Window w(d);
    w.Open();
    while (w.Accept()) {
      if (w.event().code == EventCode::User) w.Set(w.Control("?IMAGE"), rt::Prop::ImageBlob, cases[step].bytes);
    }
    w.Close();
  });
  Settle();
  const rt::WindowId w = drv_.Find("PICTURE");
  ASSERT_NE(w, 0u);
  for (step = 0; step < static_cast<int>(std::size(cases)); ++step) {
    const Case& c = cases[step];
    ASSERT_TRUE(drv_.Post(w, EventCode::User));
    Settle();
    QWidget* image = renderer_->ControlWidget(w, drv_.ControlOf(w, "?IMAGE"));
    ASSERT_NE(image, nullptr);
    const QImage shot = image->grab().toImage();
    const QColor centre = shot.pixelColor(shot.width() / 2, shot.height() / 2);
    const bool drawn = std::abs(centre.red() - 250) < 40 && std::abs(centre.green() - 220) < 40 && centre.blue() < 140;
    EXPECT_EQ(drawn, c.shown) << c.what << ": " << centre.name().toStdString();
  }
  ASSERT_TRUE(drv_.Close(w));
  ASSERT_TRUE(drv_.WaitAllEnded());
}

}  // namespace
}  // namespace kest::qt
