// kest as a user meets it, drawn by the Qt view under the offscreen
// platform: the start routine runs on a station of its own, the about
// window and the main frame are saved as PNG files into the test output
// folder, and the time from start to the main frame is measured.
#include <gtest/gtest.h>

#include "apps/kest/tests/screen_fixture.h"
#include <stdlib.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QKeyEvent>
#include <QMenuBar>
#include <QMouseEvent>
#include <QScreen>
#include <QStatusBar>
#include <QThread>
#include <QStyleFactory>
#include <QFontMetrics>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>

#include "core/data_dictionary.h"
#include "core/lang_text.h"
#include "core/main_frame.h"
#include "core/login.h"
#include "core/passwords.h"
#include "core/paths.h"
#include "core/registry_paths.h"
#include "core/settings_file.h"
#include "core/startup.h"
#include "platform/files/files.h"
#include "platform/qt/qt.h"
#include "platform/runtime/headless.h"
#include "platform/runtime/runtime.h"
#include "platform/settings/machine_store.h"

namespace kest {
namespace {

namespace fs = std::filesystem;
namespace rt = kest::runtime;

// Every text a menu shows, submenus included.
void MenuTexts(const QList<QAction*>& actions, QStringList& into) {
  for (QAction* a : actions) {
    if (a->isSeparator()) continue;
    into << a->text();
    if (a->menu()) MenuTexts(a->menu()->actions(), into);
  }
}

using testing::Out;

class KestScreens : public testing::ScreenFixture {};

TEST_F(KestScreens, AboutWindowThenTheMainFrameWithItsRussianMenu) {
  const auto start = std::chrono::steady_clock::now();
  drv_.Start(&core::StartProgram);
  QWidget* frameWidget = nullptr;
  rt::WindowId frame = 0;
  while (!frameWidget && std::chrono::steady_clock::now() - start < std::chrono::seconds(20)) {
    Show();
    frame = drv_.Find("P7$APPFRAME");
    if (frame) frameWidget = renderer_->WidgetOf(frame);
  }
  const double startMs =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  ASSERT_NE(frameWidget, nullptr);
  std::printf("start to main frame: %.0f ms\n", startMs);
  std::ofstream(Out("kest_start_time.txt")) << "start to main frame: " << static_cast<long>(startMs) << " ms\n";
  RecordProperty("start_to_main_frame_ms", static_cast<int>(startMs));

  // the about window stands over the frame until it is clicked
  Show();
  const rt::WindowId about = drv_.Find("About");
  ASSERT_NE(about, 0u);
  QWidget* aboutWidget = renderer_->WidgetOf(about);
  ASSERT_NE(aboutWidget, nullptr);
  EXPECT_TRUE(aboutWidget->isVisible());
  EXPECT_TRUE(aboutWidget->grab().toImage().save(QString::fromStdString(Out("kest_about.png"))));
  QStringList aboutTexts;
  for (QLabel* l : aboutWidget->findChildren<QLabel*>()) aboutTexts << l->text();
  for (const char* shown : {"1.2.1001", "Beta-2", "1001", "02.05.2001", "kest"})
    EXPECT_TRUE(aboutTexts.contains(QString::fromUtf8(shown))) << shown << " in " << aboutTexts.join("|").toStdString();

  // a key does not close it; a click on it, as the mouse gives it, does
  QWidget* target = renderer_->ControlWidget(about, drv_.ControlOf(about, "?STRING9"));
  ASSERT_NE(target, nullptr);
  QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
  QApplication::sendEvent(target, &key);
  Show();
  EXPECT_TRUE(drv_.IsOpen(about));
  const QPointF at(4, 4);
  QMouseEvent press(QEvent::MouseButtonPress, at, target->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QApplication::sendEvent(target, &press);
  for (int i = 0; i < 50 && drv_.IsOpen(about); ++i) Show();
  EXPECT_FALSE(drv_.IsOpen(about));
  Show();

  // a fresh data directory: the login first makes the administrator's account
  const rt::WindowId first = drv_.Find("FIRST$ACCOUNT");
  ASSERT_NE(first, 0u);
  QWidget* firstWidget = renderer_->WidgetOf(first);
  ASSERT_NE(firstWidget, nullptr);
  EXPECT_TRUE(firstWidget->grab().toImage().save(QString::fromStdString(Out("kest_first_account.png"))));
  ASSERT_TRUE(drv_.Type(first, "?FAMILY", "Администратор"));
  ASSERT_TRUE(drv_.Press(first, "?OK"));
  Show();

  auto* main = qobject_cast<QMainWindow*>(frameWidget);
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(main->windowTitle().toStdString(), "kest - учет оборудования");
  QStringList texts;
  MenuTexts(main->menuBar()->actions(), texts);
  QStringList bar;
  for (QAction* a : main->menuBar()->actions()) bar << a->text();
  EXPECT_EQ(bar.join("|").toStdString(), "&Файл|&Правка|База данных|&Окна|&?");
  EXPECT_TRUE(texts.contains(QString::fromUtf8("Структура предприятия")));
  for (const QString& t : texts) EXPECT_FALSE(t.contains("INTERNAL ERROR")) << t.toStdString();
  EXPECT_FALSE(main->windowTitle().contains("INTERNAL ERROR"));
  EXPECT_TRUE(main->grab().toImage().save(QString::fromStdString(Out("kest_main_frame.png"))));
  // one submenu opened, as a person reading the menu would see it
  for (QAction* a : main->menuBar()->actions()) {
    if (a->text() != QString::fromUtf8("База данных") || !a->menu()) continue;
    a->menu()->popup(main->mapToGlobal(QPoint(60, 20)));
    QApplication::processEvents();
    EXPECT_TRUE(a->menu()->grab().toImage().save(QString::fromStdString(Out("kest_menu_database.png"))));
    a->menu()->hide();
  }

  ASSERT_TRUE(drv_.Close(frame));
  ASSERT_TRUE(drv_.WaitAllEnded());
  EXPECT_TRUE(drv_.halts().empty());
}

// The login window as a person meets it at a start with accounts: the list
// of surnames in the order they were made, the first one chosen, and the
// masked password entry.
TEST_F(KestScreens, LoginWindow) {
  fs::create_directories(dir_ + "data");
  core::DataFileName_USR = dir_ + "data/usr.tps";
  core::DataOwner = core::DefaultOwnerPassword;  // accounts of a data set from before
  files::Create(core::USR_);
  ASSERT_EQ(files::ErrorCode(), 0) << files::ErrorText();
  files::Open(core::USR_, files::kShared);
  long id = 10;
  for (const char* family : {"Петров", "иванов", "Сидорова А.В."}) {
    files::Clear(core::USR_);
    files::SetInt(core::USR_, core::USR_ID, id++);
    files::SetString(core::USR_, core::USR_FAMILY, family);
    files::SetString(core::USR_, core::USR_PASSWORD, core::HashPassword("Abc").value());
    files::Add(core::USR_);
    ASSERT_EQ(files::ErrorCode(), 0) << files::ErrorText();
  }
  files::Close(core::USR_);

  drv_.Start(&core::StartProgram);
  rt::WindowId about = 0;
  for (int i = 0; i < 200 && about == 0; ++i) {
    Show();
    about = drv_.Find("About");
  }
  ASSERT_NE(about, 0u);
  ASSERT_TRUE(drv_.Key(about, "", rt::key::MouseLeft));
  Show();
  const rt::WindowId login = drv_.Find("P21$WINDOW");
  ASSERT_NE(login, 0u);
  ASSERT_TRUE(drv_.Type(login, "?PASS_STR", "Abc"));
  Show();
  QWidget* widget = renderer_->WidgetOf(login);
  ASSERT_NE(widget, nullptr);
  EXPECT_TRUE(widget->isVisible());
  EXPECT_EQ(widget->windowTitle().toStdString(), "Вход в систему");
  QStringList labels;
  for (QLabel* l : widget->findChildren<QLabel*>()) labels << l->text();
  EXPECT_TRUE(labels.contains(QString::fromUtf8("Пароль:"))) << labels.join("|").toStdString();
  for (const QString& t : labels) EXPECT_FALSE(t.contains("Abc"));
  EXPECT_TRUE(widget->grab().toImage().save(QString::fromStdString(Out("login.png"))));

  ASSERT_TRUE(drv_.Press(login, "?BUTTON1"));
  Show();
  EXPECT_EQ(core::CurrentUser, "Петров");
  const rt::WindowId frame = drv_.Find("P7$APPFRAME");
  ASSERT_TRUE(drv_.Close(frame));
  ASSERT_TRUE(drv_.WaitAllEnded());
  EXPECT_TRUE(drv_.halts().empty());
  core::CurrentUser.clear();
}

// The frame as the user left it comes back at the next start: maximized
// on the desktop, it is maximized again. Its status bar stands whole below
// the child windows' area.
TEST_F(KestScreens, TheFrameComesBackMaximizedWithItsStatusBarWhole) {
  auto toFrame = [this](bool firstStart) -> rt::WindowId {
    drv_.Start(&core::StartProgram);
    rt::WindowId about = 0;
    for (int i = 0; i < 200 && about == 0; ++i) {
      Show();
      about = drv_.Find("About");
    }
    if (about == 0 || !drv_.Key(about, "", rt::key::MouseLeft)) return 0;
    Show();
    if (firstStart) {
      const rt::WindowId first = drv_.Find("FIRST$ACCOUNT");
      if (first == 0 || !drv_.Type(first, "?FAMILY", "Администратор") || !drv_.Press(first, "?OK")) return 0;
    } else {
      const rt::WindowId login = drv_.Find("P21$WINDOW");
      if (login == 0 || !drv_.Press(login, "?BUTTON1")) return 0;
    }
    Show();
    return drv_.Find("P7$APPFRAME");
  };
  rt::WindowId frame = toFrame(true);
  ASSERT_NE(frame, 0u);
  auto* main = qobject_cast<QMainWindow*>(renderer_->WidgetOf(frame));
  ASSERT_NE(main, nullptr);
  // the status bar: as high as its text needs, inside the frame
  ASSERT_NE(main->findChild<QStatusBar*>(), nullptr);
  QStatusBar* bar = main->statusBar();
  EXPECT_TRUE(bar->isVisible());
  EXPECT_GE(bar->height(), QFontMetrics(bar->font()).height() + 2);
  EXPECT_LE(bar->geometry().bottom(), main->rect().bottom());
  // a child window's control the user goes to tells what it is for there
  const rt::ThreadId accounts = drv_.Start("Browse:USR");
  rt::WindowId list = 0;
  for (int i = 0; i < 200 && list == 0; ++i) {
    Show();
    list = drv_.Top(accounts);
  }
  ASSERT_NE(list, 0u);
  QWidget* insert = renderer_->ControlWidget(list, drv_.ControlOf(list, "?INSERT"));
  ASSERT_NE(insert, nullptr);
  insert->setFocus(Qt::TabFocusReason);
  Show();
  Show();
  const std::string message = drv_.Read(list, "?INSERT", rt::Prop::Msg);
  EXPECT_FALSE(message.empty());
  EXPECT_EQ(bar->currentMessage().toStdString(), message);
  EXPECT_TRUE(main->grab().toImage().save(QString::fromStdString(Out("kest_main_frame_status.png"))));
  ASSERT_TRUE(drv_.Close(list));
  Show();
  main->showMaximized();
  Show();
  EXPECT_TRUE(drv_.ReadLong(frame, "", rt::Prop::Maximize) != 0);
  ASSERT_TRUE(drv_.Close(frame));
  ASSERT_TRUE(drv_.WaitAllEnded());
  EXPECT_EQ(core::GETINI("Main", "Maximize", "", core::SettingsFile), "Yes");
  core::CurrentUser.clear();
  files::Close(core::STR);
  files::Close(core::ID);

  frame = toFrame(false);
  ASSERT_NE(frame, 0u);
  Show();
  EXPECT_TRUE(drv_.ReadLong(frame, "", rt::Prop::Maximize) != 0);
  main = qobject_cast<QMainWindow*>(renderer_->WidgetOf(frame));
  ASSERT_NE(main, nullptr);
  EXPECT_TRUE(main->isMaximized());
  // over the screen's free area, by the window system or else by the view
  const QRect area = main->screen()->availableGeometry();
  for (int i = 0; i < 100 && main->frameGeometry() != area; ++i) {
    QThread::msleep(10);
    Show();
  }
  EXPECT_EQ(main->frameGeometry(), area);
  ASSERT_TRUE(drv_.Close(frame));
  ASSERT_TRUE(drv_.WaitAllEnded());
  EXPECT_TRUE(drv_.halts().empty());
}

}  // namespace
}  // namespace kest
