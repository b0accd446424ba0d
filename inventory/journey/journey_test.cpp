// Two stations on one data directory, as two users meet the inventory:
// each station is a process of this program with its own settings and
// profile, logs in through the login window and drives its own windows;
// they take turns through marker files in the shared directory. The
// parent only starts them and at the end reads the files itself.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <QApplication>
#include <QImage>
#include <QStyleFactory>
#include <QWidget>

#include "core/login.h"
#include "core/procedure_frame.h"
#include "core/tests/access_fixture.h"
#include "inventory/directories.h"
#include "inventory/item_forms.h"
#include "inventory/tests/inventory_fixture.h"
#include "inventory/tree.h"
#include "platform/datetime/datetime.h"
#include "platform/files/tests/server_schema.h"
#include "platform/qt/qt.h"

namespace kest::inventory::testing {
namespace {

using rt::Prop;
using core::testing::Touch;
using core::testing::WaitForFile;

constexpr char kSharedDirVariable[] = "KEST_JOURNEY_DIR";
// The data folder of both stations when it is not the shared directory
// (a server's "postgresql:..."); the turn marks stay in the directory.
constexpr char kDataFolderVariable[] = "KEST_JOURNEY_DATA";

// A station of the journey: the fixture's own directory holds its settings
// and profile, the data files live in the shared directory.
constexpr char kSharedOwner[] = "Общий ключ 7";

class JourneyStation : public InventoryStation {
 protected:
  void SetUp() override {
    const char* shared = std::getenv(kSharedDirVariable);
    if (shared == nullptr) GTEST_SKIP() << "a station of the two-station journey";
    InventoryStation::SetUp();
    shared_ = std::string(shared) + "/";
    {
      // the fixture leaves some files open on its own directory
      rt::BatonLock lock;
      for (const files::Declaration* d : AllDeclarations()) files::Close(*d);
    }
    const char* data = std::getenv(kDataFolderVariable);
    const std::string folder = data != nullptr ? std::string(data) + "/" : shared_;
    for (const auto& v : DataPathValues()) *v.variable = folder + std::string(v.default_name);
    // the owner password the administrator entered at both stations: the
    // shared files are enciphered under it
    DataOwner = kSharedOwner;
  }
  void TearDown() override {
    if (shared_.empty()) return;
    RegisterInventoryProcedures();  // the real selectors again
    InventoryStation::TearDown();
  }

  // Marks a turn done, and waits for the other station's.
  void Done(const std::string& mark) { Touch(shared_ + mark); }
  void Await(const std::string& mark) { ASSERT_TRUE(WaitForFile(shared_ + mark, std::chrono::seconds(30))) << mark; }

  void LoginAs(long row, const std::string& family) {
    {
      // as the main frame does at start: the counters stay open
      rt::BatonLock lock;
      ASSERT_EQ(FileOpen_ID(), 0);
    }
    bool returned = false;
    drv().Start([&returned] {
      core::Login();
      returned = true;
    });
    ASSERT_TRUE(drv().Settle());
    const rt::WindowId w = drv().Find("P21$WINDOW");
    ASSERT_NE(w, 0u);
    ASSERT_TRUE(drv().ChooseRow(w, "?USR", row));
    ASSERT_TRUE(drv().Close(w));
    ASSERT_TRUE(drv().WaitAllEnded());
    ASSERT_TRUE(returned);
    ASSERT_EQ(CurrentUser, family);
  }
  // A directory's selector answering with one stored record, on the form's
  // thread, as the directory window does when a row is chosen.
  void Stand(const char* name, std::function<void()> body) {
    rt::RegisterProcedure(name, [body] {
      ProcedureFrame frame;
      body();
      frame.response = response::Completed;
    });
  }
  void Create(std::initializer_list<const files::Declaration*> declarations) {
    rt::BatonLock lock;
    for (const files::Declaration* d : declarations) {
      files::Create(*d);
      ASSERT_EQ(files::ErrorCode(), 0) << d->label << ": " << files::ErrorText();
    }
  }
  // A right click on a list whose popup is dismissed: a key that changes
  // nothing by itself.
  void KeyOn(rt::WindowId w, const char* list) {
    drv().QueuePopupChoice(0);
    ASSERT_TRUE(drv().Key(w, list, rt::key::MouseRight));
  }
  // One text field of a stored item, by its number.
  long ItemNumberField(long hid, const char* field) {
    rt::BatonLock lock;
    files::Open(HRD, files::kShared);
    files::Clear(HRD);
    files::SetInt(HRD, HRD_HID, hid);
    files::Get(HRD, HRD_BY_HID);
    const long value = files::ErrorCode() == 0 ? static_cast<long>(files::GetInt(HRD, field)) : -1;
    files::Close(HRD);
    return value;
  }
  std::string ItemText(long hid, const char* field) {
    rt::BatonLock lock;
    files::Open(HRD, files::kShared);
    files::Clear(HRD);
    files::SetInt(HRD, HRD_HID, hid);
    files::Get(HRD, HRD_BY_HID);
    std::string value = files::ErrorCode() == 0 ? std::string(text::TrimRight(files::GetString(HRD, field))) : "";
    files::Close(HRD);
    return value;
  }
  rt::WindowId OpenVendors() {
    drv().Start("Browse:Vend");
    EXPECT_TRUE(drv().Settle());
    return drv().Find("P8$QUICKWINDOW");
  }
  void AddVendor(rt::WindowId list, const char* name) {
    ASSERT_TRUE(drv().Press(list, "?INSERT:3"));
    const rt::WindowId form = drv().Find("P37$FORMWINDOW");
    ASSERT_NE(form, 0u);
    ASSERT_TRUE(drv().Type(form, "?VND:NAME", name));
    ASSERT_TRUE(drv().Press(form, "?OK"));
    EXPECT_FALSE(drv().IsOpen(form));
  }
  // The vendor file, "number name" per record in number order.
  std::vector<std::string> VendorsStored() {
    std::vector<std::string> out;
    rt::BatonLock lock;
    files::Open(VND, files::kShared);
    files::Clear(VND);
    files::Set(VND, VND_BY_ID);
    for (files::Next(VND); files::ErrorCode() == 0; files::Next(VND))
      out.push_back(std::to_string(files::GetInt(VND, VND_ID)) + " " +
                    std::string(text::TrimRight(files::GetString(VND, VND_NAME))));
    files::Close(VND);
    return out;
  }
  // The window as the Qt view draws it, into the test output folder. The
  // view mirrors the models only while the picture is taken.
  void Screenshot(rt::WindowId w, const char* file) {
    static int argc = 1;
    static char name[] = "inventory_journey_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
      auto* a = new QApplication(argc, argv);
      if (QStyleFactory::keys().contains(QStringLiteral("Fusion"))) QApplication::setStyle(QStringLiteral("Fusion"));
      QApplication::setQuitOnLastWindowClosed(false);
      return a;
    }();
    (void)app;
    qt::Renderer view(/*take_dialogs=*/false);
    ASSERT_TRUE(drv().Settle());
    view.Sync();
    QApplication::processEvents();
    QWidget* widget = view.WidgetOf(w);
    ASSERT_NE(widget, nullptr) << file;
    EXPECT_TRUE(widget->grab().toImage().save(QString::fromStdString(std::string(KEST_TEST_OUTPUT_DIR) + "/" + file))) << file;
  }
  void NoStopBox() {
    EXPECT_TRUE(drv().halts().empty());
  }

  std::string shared_;
};

// ---- station A: the administrator who builds the structure -----------------------------------------------

TEST_F(JourneyStation, A) {
  if (std::getenv("KEST_JOURNEY_A") == nullptr) GTEST_SKIP() << "station B of the journey";
  Create({&TR, &HRD, &SFT, &SSFT, &TYP, &TTYP, &VND, &HWIZ, &ID});
  Accounts({{.id = 1, .family = "Админ", .password = "", .rights = {1, 2, 3, 4, 5}},
            {.id = 2, .family = "Оператор", .password = "", .rights = {right::Operator}}});
  Done("accounts");
  LoginAs(1, "Админ");
  Await("b.tree");

  // 1: the enterprise and two departments under it
  const rt::WindowId w = OpenTree();
  ASSERT_NE(w, 0u);
  const long refreshBefore = Counter(kRefreshCounter);
  ASSERT_TRUE(drv().Press(w, "?BUTTON1"));
  ASSERT_TRUE(drv().Type(w, "?TR:NAME", "Предприятие"));
  ASSERT_TRUE(drv().Press(w, "?BUTTON:13"));
  ASSERT_TRUE(drv().Press(w, "?BUTTON1"));
  ASSERT_TRUE(drv().Type(w, "?TR:NAME", "Бухгалтерия"));
  ASSERT_TRUE(drv().Press(w, "?BUTTON:13"));
  ASSERT_TRUE(drv().ChooseRow(w, "?LIST1", 1));
  ASSERT_TRUE(drv().Press(w, "?BUTTON1"));
  ASSERT_TRUE(drv().Type(w, "?TR:NAME", "Склад"));
  ASSERT_TRUE(drv().Press(w, "?BUTTON:13"));
  EXPECT_EQ(ListTexts(w, "?LIST1"), (std::vector<std::string>{"Предприятие", "Бухгалтерия", "Склад"}));
  EXPECT_EQ(ReadDepartment("00100010").name, "Бухгалтерия");
  EXPECT_EQ(ReadDepartment("00100011").name, "Склад");
  EXPECT_EQ(Counter(kRefreshCounter), refreshBefore) << "department changes raise no refresh";
  Done("a.1");
  Await("b.1");

  // 2: the directories (written as their windows store them)
  Write(TTYP, [] {
    files::SetInt(TTYP, TTYP_ID, 10);
    files::SetString(TTYP, TTYP_NAME, "Компьютеры");
  });
  Write(TYP, [] {
    files::SetString(TYP, TYP_ID, "10");
    files::SetString(TYP, TYP_NAME, "Системный блок");
    files::SetInt(TYP, TYP_TYPES, 10);
    files::SetInt(TYP, TYP_SOFTREQUIRED, 1);
    files::SetInt(TYP, TYP_ICON, 5);
  });
  AddCatalogue(10, "LibreOffice");
  // the vendor through its directory, which draws its number
  rt::WindowId vendors = OpenVendors();
  ASSERT_NE(vendors, 0u);
  AddVendor(vendors, "Dell");
  ASSERT_TRUE(drv().Close(vendors));
  ASSERT_TRUE(drv().Settle());
  EXPECT_EQ(VendorsStored(), (std::vector<std::string>{"10 Dell"}));

  // 3: the workstation with its computer name, then its software
  Stand(kTypeSelector, [] {
    files::Clear(TYP);
    files::SetString(TYP, TYP_ID, "10");
    files::Get(TYP, TYP_BY_ID);
  });
  Stand(kVendorSelector, [] {
    files::Clear(VND);
    files::SetInt(VND, VND_ID, 10);
    files::Get(VND, VND_BY_ID);
  });
  Stand(kCatalogueSelector, [] {
    files::Clear(SSFT);
    files::SetInt(SSFT, SSFT_ID, 10);
    files::Get(SSFT, SSFT_BY_ID);
  });
  ASSERT_TRUE(drv().ChooseRow(w, "?LIST1", 2));
  ASSERT_TRUE(drv().ChooseRow(w, "?LIST2", 1));
  ASSERT_TRUE(drv().Press(w, "?BUTTON5"));
  rt::WindowId form = drv().Find("HRD$FORM");
  ASSERT_NE(form, 0u);
  ASSERT_TRUE(drv().Type(form, "?HRD:NAME", "Рабочее место 1"));
  ASSERT_TRUE(drv().Press(form, "?B4"));
  EXPECT_EQ(drv().Read(form, "?TYP:NAME"), "Системный блок");
  ASSERT_TRUE(drv().Press(form, "?B5"));
  EXPECT_EQ(drv().Read(form, "?VND:NAME"), "Dell");
  ASSERT_TRUE(drv().Press(form, "?CN2"));
  const rt::WindowId name = drv().Find("NAME$WINDOW");
  ASSERT_NE(name, 0u);
  ASSERT_TRUE(drv().Type(name, "?COMPUTERNAME", "BUH-01"));
  ASSERT_TRUE(drv().Press(name, "?BUTTON1"));
  EXPECT_FALSE(drv().IsOpen(name));
  EXPECT_EQ(drv().Read(form, "?HRD:COMPUTERNAME"), "BUH-01");
  const long refreshForm = Counter(kRefreshCounter);
  ASSERT_TRUE(drv().Press(form, "?OK"));
  EXPECT_FALSE(drv().IsOpen(form));
  EXPECT_GT(Counter(kRefreshCounter), refreshForm);
  const StoredItem item = ReadItem(10);
  ASSERT_TRUE(item.found);
  EXPECT_EQ(item.id, "0010");
  EXPECT_EQ(item.department, "00100010");
  EXPECT_EQ(item.level, 1);
  EXPECT_EQ(item.type, "10");
  EXPECT_EQ(item.icon, -5);
  EXPECT_EQ(item.computer, "BUH-01");

  ASSERT_TRUE(drv().ChooseTab(w, "?SHEET2", 2));
  ASSERT_TRUE(drv().ChooseRow(w, "?LIST3", 1));
  ASSERT_TRUE(drv().Press(w, "?BUTTON8"));
  form = drv().Find("SFT$FORM");
  ASSERT_NE(form, 0u);
  ASSERT_TRUE(drv().Press(form, "?BUTTON4"));
  EXPECT_EQ(drv().Read(form, "?SSFT:NAME"), "LibreOffice");
  const long refreshSoftware = Counter(kRefreshCounter);
  ASSERT_TRUE(drv().Press(form, "?OK"));
  EXPECT_FALSE(drv().IsOpen(form));
  EXPECT_GT(Counter(kRefreshCounter), refreshSoftware);
  EXPECT_EQ(SoftwareOf(10), (std::vector<long>{10}));
  {
    rt::BatonLock lock;
    files::Open(SFT, files::kShared);
    files::Clear(SFT);
    files::SetInt(SFT, SFT_ID, 10);
    files::Get(SFT, SFT_BY_ID);
    EXPECT_EQ(files::GetInt(SFT, SFT_DATE_IN), datetime::Today());
    EXPECT_EQ(files::GetInt(SFT, SFT_DATE_REV), datetime::Today());
    files::Close(SFT);
  }
  Done("a.3");
  Screenshot(w, "inventory_journey_station_a.png");
  Await("b.4");

  // 5: B's note saved while A types a serial: A is told, and sees B's note
  ASSERT_TRUE(drv().ChooseTab(w, "?SHEET2", 1));
  ASSERT_TRUE(drv().ChooseRow(w, "?LIST2", 2));
  ASSERT_TRUE(drv().Press(w, "?BUTTON6"));
  form = drv().Find("HRD$FORM");
  ASSERT_NE(form, 0u);
  ASSERT_TRUE(drv().Type(form, "?HRD:SNO", "SN-1"));
  Done("a.5");
  Await("b.5");
  const long refreshRefused = Counter(kRefreshCounter);
  ASSERT_TRUE(drv().Press(form, "?OK"));
  ASSERT_TRUE(drv().Settle());
  ASSERT_NE(drv().TopMessageBox(), 0u) << "warning 38";
  EXPECT_GT(Counter(kRefreshCounter), refreshRefused) << "whatever the save's outcome";
  EXPECT_EQ(LastMessage().text, "Запись была изменена на другой станции. Вы можете их увидеть. Используйте ту же "
                                "кнопку или Ctrl+' (Ctrl+Э) для обновления измененных данных.");
  ASSERT_TRUE(drv().AnswerMessage(rt::button::Ok));
  ASSERT_TRUE(drv().IsOpen(form));
  EXPECT_EQ(drv().Read(form, "?HRD:REM"), "кабинет 12");
  EXPECT_EQ(drv().Read(form, "?HRD:SNO"), "");
  ASSERT_TRUE(drv().Type(form, "?HRD:SNO", "SN-1"));
  const long refreshSerial = Counter(kRefreshCounter);
  ASSERT_TRUE(drv().Press(form, "?OK"));
  EXPECT_FALSE(drv().IsOpen(form));
  EXPECT_GT(Counter(kRefreshCounter), refreshSerial);
  EXPECT_EQ(ItemText(10, HRD_SNO), "SN-1");
  EXPECT_EQ(ItemText(10, HRD_REM), "кабинет 12");

  // 6: both show the department's data; A saves the room first
  ASSERT_TRUE(drv().ChooseTab(w, "?SHEET2", 4));
  EXPECT_EQ(drv().Read(w, "?TR:NAME"), "Бухгалтерия");
  Done("a.6tab");
  Await("b.6tab");
  ASSERT_TRUE(drv().Type(w, "?TR:CAB", "101"));
  ASSERT_TRUE(drv().Press(w, "?BUTTON:13"));
  EXPECT_TRUE(drv().messages().size() == 1u) << "only warning 38 so far";
  EXPECT_EQ(ReadDepartment("00100010").cab, "101");
  Done("a.6");
  Await("b.6");

  // 7: a cut pasted while B holds the item file is refused and kept
  ASSERT_TRUE(drv().ChooseTab(w, "?SHEET2", 1));
  drv().QueuePopupChoice(4);
  ASSERT_TRUE(drv().ChooseRow(w, "?LIST2", 2, rt::key::MouseRight));
  ASSERT_EQ(ClipboardQueue.size(), 1u);
  Done("a.7cut");
  Await("b.7hold");
  ASSERT_TRUE(drv().ChooseRow(w, "?LIST1", 3));
  const std::size_t shown = drv().messages().size();
  drv().QueuePopupChoice(5);
  ASSERT_TRUE(drv().ChooseRow(w, "?LIST2", 1, rt::key::MouseRight));
  for (int tick = 0; tick < 30 && drv().TopMessageBox() == 0; ++tick) ASSERT_TRUE(drv().Advance(100));
  ASSERT_NE(drv().TopMessageBox(), 0u) << "the paste gave up";
  EXPECT_EQ(LastMessage().text, "Невозможно записать журнал транзакции");
  ASSERT_TRUE(drv().AnswerMessage(rt::button::Ok));
  EXPECT_EQ(ReadItem(10).department, "00100010");
  EXPECT_EQ(ClipboardQueue.size(), 1u) << "the cut is kept";
  Done("a.7refused");
  Await("b.7free");
  drv().QueuePopupChoice(5);
  ASSERT_TRUE(drv().ChooseRow(w, "?LIST2", 1, rt::key::MouseRight));
  ASSERT_TRUE(drv().Settle());
  EXPECT_EQ(drv().messages().size(), shown + 1) << LastMessage().text;
  const StoredItem moved = ReadItem(10);
  EXPECT_EQ(moved.id, "0011");
  EXPECT_EQ(moved.department, "00100011");
  EXPECT_EQ(SoftwareOf(10), (std::vector<long>{10}));
  EXPECT_TRUE(ClipboardQueue.empty());
  Done("a.7");
  Await("b.8");

  // 9: the type's new icon re-stamps the item
  RegisterInventoryProcedures();  // the real directories again
  SetIconPicker([] { return 7L; });
  drv().Start("Browse:Type");
  ASSERT_TRUE(drv().Settle());
  const rt::WindowId types = drv().Find("P47$QUICKWINDOW");
  ASSERT_NE(types, 0u);
  ASSERT_TRUE(drv().ChooseRow(types, "?BROWSE:1", 1));
  ASSERT_TRUE(drv().Press(types, "?CHANGE:3"));
  const rt::WindowId typeForm = drv().Find("P35$QUICKWINDOW");
  ASSERT_NE(typeForm, 0u);
  ASSERT_TRUE(drv().Press(typeForm, "?BUTTON4"));
  ASSERT_TRUE(drv().Press(typeForm, "?OK"));
  EXPECT_FALSE(drv().IsOpen(typeForm));
  ASSERT_TRUE(drv().Close(types));
  ASSERT_TRUE(drv().Settle());
  SetIconPicker(nullptr);
  EXPECT_EQ(ReadItem(10).icon, -7);
  Done("a.9");
  Await("b.9");

  // 10: the vendor twice over, merged while B's vendor list shows the old one
  vendors = OpenVendors();
  ASSERT_NE(vendors, 0u);
  AddVendor(vendors, "DELL Inc.");
  EXPECT_EQ(VendorsStored(), (std::vector<std::string>{"10 Dell", "11 DELL Inc."}));
  Done("a.10vendor");
  Await("b.10list");
  ASSERT_TRUE(drv().ChooseRow(vendors, "?BROWSE:1", 1));
  ASSERT_TRUE(drv().Press(vendors, "?SELECT:3"));
  const rt::WindowId merge = drv().Find("P1$WINDOW");
  ASSERT_NE(merge, 0u);
  EXPECT_EQ(drv().Read(merge, "?VND:NAME"), "Dell");
  ASSERT_TRUE(drv().Type(merge, "?TEMP", "DELL Inc."));
  ASSERT_TRUE(drv().Press(merge, "?BUTTON1"));
  for (const long answer : {rt::button::Yes, rt::button::Ok}) {  // the question, then the summary
    ASSERT_TRUE(drv().Settle());
    ASSERT_TRUE(drv().AnswerMessage(answer));
  }
  EXPECT_FALSE(drv().IsOpen(merge));
  EXPECT_EQ(ListTexts(vendors, "?BROWSE:1"), (std::vector<std::string>{"DELL Inc."}));
  EXPECT_EQ(VendorsStored(), (std::vector<std::string>{"11 DELL Inc."}));
  EXPECT_EQ(ItemNumberField(10, HRD_VEND_ID), 11);
  ASSERT_TRUE(drv().Close(vendors));
  ASSERT_TRUE(drv().Settle());
  Done("a.10");

  ASSERT_TRUE(drv().Close(w));
  EXPECT_TRUE(drv().WaitAllEnded());
  NoStopBox();
}

// ---- station B: the second user, who sees A's changes --------------------------------------------------------

TEST_F(JourneyStation, B) {
  if (std::getenv("KEST_JOURNEY_B") == nullptr) GTEST_SKIP() << "station A of the journey";
  Await("accounts");
  LoginAs(1, "Админ");

  // 1: the empty files, and A's departments raise no refresh
  const rt::WindowId w = OpenTree();
  ASSERT_NE(w, 0u);
  EXPECT_TRUE(drv().Rows(w, "?LIST1").empty());
  Done("b.tree");
  Await("a.1");
  KeyOn(w, "?LIST1");
  EXPECT_TRUE(drv().Rows(w, "?LIST1").empty()) << "department changes raise no refresh";
  Done("b.1");

  // 4: A's item makes the next key rebuild
  Await("a.3");
  KeyOn(w, "?LIST1");
  EXPECT_EQ(ListTexts(w, "?LIST1"), (std::vector<std::string>{"Предприятие", "Бухгалтерия", "Склад"}));
  ASSERT_TRUE(drv().ChooseRow(w, "?LIST1", 2));
  EXPECT_EQ(ListTexts(w, "?LIST2"),
            (std::vector<std::string>{"Список оборудования", "Системный блок Рабочее место 1 BUH-01"}));
  Screenshot(w, "inventory_journey_station_b.png");
  ASSERT_TRUE(drv().ChooseTab(w, "?SHEET2", 2));
  EXPECT_EQ(ListTexts(w, "?LIST3"), (std::vector<std::string>{"Системный блок Рабочее место 1 BUH-01", "LibreOffice"}));
  Done("b.4");

  // 5: B saves a note on the item A has open
  Await("a.5");
  ASSERT_TRUE(drv().ChooseTab(w, "?SHEET2", 1));
  ASSERT_TRUE(drv().ChooseRow(w, "?LIST2", 2));
  ASSERT_TRUE(drv().Press(w, "?BUTTON6"));
  const rt::WindowId form = drv().Find("HRD$FORM");
  ASSERT_NE(form, 0u);
  ASSERT_TRUE(drv().Type(form, "?HRD:REM", "кабинет 12"));
  const long refreshNote = Counter(kRefreshCounter);
  ASSERT_TRUE(drv().Press(form, "?OK"));
  EXPECT_FALSE(drv().IsOpen(form));
  EXPECT_GT(Counter(kRefreshCounter), refreshNote);
  Done("b.5");

  // 6: B's telephone over A's room: warning 15, then both kept
  Await("a.6tab");
  ASSERT_TRUE(drv().ChooseTab(w, "?SHEET2", 4));
  EXPECT_EQ(drv().Read(w, "?TR:NAME"), "Бухгалтерия");
  Done("b.6tab");
  Await("a.6");
  ASSERT_TRUE(drv().Type(w, "?TR:TELEPHONE", "2305512"));
  ASSERT_TRUE(drv().Press(w, "?BUTTON:13"));
  ASSERT_TRUE(drv().Settle());
  ASSERT_NE(drv().TopMessageBox(), 0u) << "warning 15";
  EXPECT_NE(LastMessage().text.find("Запись изменена/удалена с другой станции"), std::string::npos)
      << LastMessage().text;
  ASSERT_TRUE(drv().AnswerMessage(rt::button::Ok));
  EXPECT_EQ(drv().Read(w, "?TR:CAB"), "101");
  ASSERT_TRUE(drv().Type(w, "?TR:TELEPHONE", "2305512"));
  ASSERT_TRUE(drv().Press(w, "?BUTTON:13"));
  EXPECT_EQ(ReadDepartment("00100010").cab, "101");
  EXPECT_EQ(ReadDepartment("00100010").telephone, 2305512);
  Done("b.6");

  // 7: B holds the item file while A pastes; A's clipboard is not B's;
  // B's stale row still takes a sub-item, into the item's new department
  Await("a.7cut");
  ASSERT_TRUE(drv().ChooseTab(w, "?SHEET2", 1));
  KeyOn(w, "?LIST2");  // the refresh of A's form saves
  {
    rt::BatonLock lock;
    files::Open(HRD, files::kShared);
    files::Logout(10, {&HRD});
    ASSERT_EQ(files::ErrorCode(), 0) << files::ErrorText();
  }
  Done("b.7hold");
  Await("a.7refused");
  {
    rt::BatonLock lock;
    files::Rollback();
    files::Close(HRD);
  }
  Done("b.7free");
  Await("a.7");
  drv().Start("View:ClipBoard");
  ASSERT_TRUE(drv().Settle());
  const rt::WindowId viewer = drv().Find("CLIP$WINDOW");
  ASSERT_NE(viewer, 0u);
  EXPECT_TRUE(drv().Rows(viewer, "?LIST1").empty());
  ASSERT_TRUE(drv().Close(viewer));
  ASSERT_TRUE(drv().Settle());
  KeyOn(w, "?LIST2");
  EXPECT_EQ(ListTexts(w, "?LIST2"),
            (std::vector<std::string>{"Список оборудования", "Системный блок Рабочее место 1 BUH-01"}))
      << "a paste raises no refresh";
  ASSERT_TRUE(drv().ChooseRow(w, "?LIST2", 2));
  ASSERT_TRUE(drv().Press(w, "?BUTTON5"));
  const rt::WindowId sub = drv().Find("HRD$FORM");
  ASSERT_NE(sub, 0u);
  ASSERT_TRUE(drv().Type(sub, "?HRD:NAME", "Монитор"));
  const long refreshSub = Counter(kRefreshCounter);
  ASSERT_TRUE(drv().Press(sub, "?OK"));
  EXPECT_FALSE(drv().IsOpen(sub));
  EXPECT_GT(Counter(kRefreshCounter), refreshSub);
  const StoredItem monitor = ReadItem(11);
  EXPECT_EQ(monitor.id, "00110010");
  EXPECT_EQ(monitor.department, "00100011");
  EXPECT_EQ(monitor.level, 2);
  Done("b.7");

  // 8: the equipment search finds the item where it is now
  ASSERT_TRUE(drv().Type(w, "?FINDHARD", "место"));
  ASSERT_TRUE(drv().Press(w, "?BUTTON11"));
  const rt::WindowId find = drv().Find("P21$WINDOW");
  ASSERT_NE(find, 0u);
  for (int tick = 0; tick < 1000 && drv().ReadLong(find, "?STOP", Prop::Hide) == 0; ++tick) ASSERT_TRUE(drv().Advance(10));
  const auto found = drv().Rows(find, "?LIST1");
  ASSERT_EQ(found.size(), 1u);
  bool inStore = false;
  for (const std::string& f : found[0].fields) inStore = inStore || text::TrimRight(f) == "Склад";
  EXPECT_TRUE(inStore) << "the location column";
  ASSERT_TRUE(drv().ChooseRow(find, "?LIST1", 1));
  ASSERT_TRUE(drv().Press(find, "?BUTTON1"));
  EXPECT_FALSE(drv().IsOpen(find));
  EXPECT_EQ(drv().ReadLong(w, "?LIST1", Prop::Selected), 3);
  Done("b.8");

  // 9: a re-stamp raises no refresh: the old icon until the department is read again
  Await("a.9");
  KeyOn(w, "?LIST2");
  EXPECT_EQ(ListRows(w, "?LIST2").at(1).icon, 5);
  ASSERT_TRUE(drv().ChooseRow(w, "?LIST1", 2));
  ASSERT_TRUE(drv().ChooseRow(w, "?LIST1", 3));
  EXPECT_EQ(ListRows(w, "?LIST2").at(1).icon, 7);
  Done("b.9");

  // 10: the vendor list still shows the vendor A merges away; its change
  // finds the record gone, opens no form, and the list drops the row
  Await("a.10vendor");
  const rt::WindowId vendors = OpenVendors();
  ASSERT_NE(vendors, 0u);
  EXPECT_EQ(ListTexts(vendors, "?BROWSE:1"), (std::vector<std::string>{"Dell", "DELL Inc."}));
  ASSERT_TRUE(drv().ChooseRow(vendors, "?BROWSE:1", 1));
  Done("b.10list");
  Await("a.10");
  EXPECT_EQ(ListTexts(vendors, "?BROWSE:1"), (std::vector<std::string>{"Dell", "DELL Inc."})) << "no timer";
  ASSERT_TRUE(drv().Press(vendors, "?CHANGE:3"));
  EXPECT_EQ(drv().Find("P37$FORMWINDOW"), 0u);
  EXPECT_EQ(ListTexts(vendors, "?BROWSE:1"), (std::vector<std::string>{"DELL Inc."}));
  ASSERT_TRUE(drv().Close(vendors));
  ASSERT_TRUE(drv().Settle());
  ASSERT_TRUE(drv().Close(w));
  ASSERT_TRUE(drv().WaitAllEnded());

  // 11: the operator sees and searches everything and changes nothing
  const std::size_t shown = drv().messages().size();
  LoginAs(2, "Оператор");
  const rt::WindowId tree = OpenTree();
  ASSERT_NE(tree, 0u);
  EXPECT_EQ(ListTexts(tree, "?LIST1"), (std::vector<std::string>{"Предприятие", "Бухгалтерия", "Склад"}));
  ASSERT_TRUE(drv().ChooseRow(tree, "?LIST1", 3));
  EXPECT_EQ(ListTexts(tree, "?LIST2").size(), 3u) << "the root line, the item and its sub-item";
  ASSERT_TRUE(drv().ChooseTab(tree, "?SHEET2", 2));
  EXPECT_EQ(ListTexts(tree, "?LIST3"), (std::vector<std::string>{"Системный блок Рабочее место 1 BUH-01", "LibreOffice"}));
  ASSERT_TRUE(drv().ChooseTab(tree, "?SHEET2", 1));
  ASSERT_TRUE(drv().Type(tree, "?FINDSTR", "Бух"));
  ASSERT_TRUE(drv().Press(tree, "?BUTTON4"));
  ASSERT_TRUE(drv().Settle());
  // from the last row it finds nothing below, and starts again when asked
  ASSERT_NE(drv().TopMessageBox(), 0u) << "message 1957";
  EXPECT_EQ(LastMessage().text, "Ничего не найдено. Искать с начала?");
  EXPECT_EQ(LastMessage().caption, "Поиск: Бух");
  ASSERT_TRUE(drv().AnswerMessage(rt::button::Yes));
  EXPECT_EQ(drv().ReadLong(tree, "?LIST1", Prop::Selected), 2);
  EXPECT_EQ(drv().Read(tree, "?TR:NAME"), "Бухгалтерия");
  ASSERT_TRUE(drv().Type(tree, "?FINDHARD", "место"));
  ASSERT_TRUE(drv().Press(tree, "?BUTTON11"));
  const rt::WindowId search = drv().Find("P21$WINDOW");
  ASSERT_NE(search, 0u);
  for (int tick = 0; tick < 1000 && drv().ReadLong(search, "?STOP", Prop::Hide) == 0; ++tick)
    ASSERT_TRUE(drv().Advance(10));
  ASSERT_EQ(drv().Rows(search, "?LIST1").size(), 1u);
  ASSERT_TRUE(drv().ChooseRow(search, "?LIST1", 1));
  ASSERT_TRUE(drv().Press(search, "?BUTTON1"));
  EXPECT_FALSE(drv().IsOpen(search));
  EXPECT_EQ(drv().ReadLong(tree, "?LIST1", Prop::Selected), 3);
  ASSERT_TRUE(drv().ChooseRow(tree, "?LIST1", 1));
  ASSERT_TRUE(drv().ChooseTab(tree, "?SHEET2", 2));
  ASSERT_TRUE(drv().Type(tree, "?FINDSOFT", "Libre"));
  ASSERT_TRUE(drv().Press(tree, "?BUTTON15"));
  const rt::WindowId software = drv().Find("P42$WINDOW");
  ASSERT_NE(software, 0u);
  for (int tick = 0; tick < 1000 && drv().ReadLong(software, "?STOP", Prop::Hide) == 0; ++tick)
    ASSERT_TRUE(drv().Advance(10));
  const auto installed = drv().Rows(software, "?LIST1");
  ASSERT_EQ(installed.size(), 1u);
  EXPECT_EQ(text::TrimRight(installed[0].fields.at(0)), "LibreOffice");
  ASSERT_TRUE(drv().ChooseRow(software, "?LIST1", 1));
  ASSERT_TRUE(drv().Press(software, "?BUTTON1"));
  EXPECT_FALSE(drv().IsOpen(software));
  EXPECT_EQ(drv().ReadLong(tree, "?LIST1", Prop::Selected), 3);
  EXPECT_EQ(drv().messages().size(), shown + 1) << LastMessage().text;

  // the data tab is read-only, naming the right, and a type insert is
  // refused, naming its right
  ASSERT_TRUE(drv().ChooseRow(tree, "?LIST1", 2));
  ASSERT_TRUE(drv().ChooseTab(tree, "?SHEET2", 4));
  EXPECT_FALSE(drv().Type(tree, "?TR:CAB", "999"));
  EXPECT_FALSE(drv().Press(tree, "?BUTTON:13"));
  EXPECT_EQ(drv().Read(tree, "?TR:CAB", Prop::Tip), "Недостаточно прав: Изменение структуры предприятия");
  EXPECT_EQ(ReadDepartment("00100010").cab, "101");
  drv().Start("Browse:Type");
  ASSERT_TRUE(drv().Settle());
  const rt::WindowId types = drv().Find("P47$QUICKWINDOW");
  ASSERT_NE(types, 0u);
  ASSERT_TRUE(drv().Press(types, "?INSERT:3"));
  ASSERT_TRUE(drv().Settle());
  ASSERT_NE(drv().TopMessageBox(), 0u) << "message 1919";
  EXPECT_EQ(LastMessage().text, "Недостаточно прав: Работа со справочниками");
  ASSERT_TRUE(drv().AnswerMessage(rt::button::Ok));
  EXPECT_EQ(drv().Find("P35$QUICKWINDOW"), 0u);
  ASSERT_TRUE(drv().Close(types));
  ASSERT_TRUE(drv().Settle());
  EXPECT_EQ(Count(TYP), 1);
  // the search's question and the insert's refusal: the read-only tab says
  // why in its tips, in no box
  EXPECT_EQ(drv().messages().size(), shown + 2);
  Done("b.11");

  ASSERT_TRUE(drv().Close(tree));
  EXPECT_TRUE(drv().WaitAllEnded());
  NoStopBox();
}

// ---- the journey: both stations, then the files as they were left -------------------------------------------

// On the shared folder, and on a server schema of the journey's own.
class JourneyTest : public InventoryStation, public ::testing::WithParamInterface<bool> {
 protected:
  files::testing::ServerSchema schema_;
};

TEST_P(JourneyTest, TwoStationsShareOneDataDirectory) {
  const std::string shared = dir_ + "shared";
  ASSERT_TRUE(std::filesystem::create_directory(shared));
  std::string data = shared;
  if (GetParam()) {
    data = schema_.Make();
    if (data.empty()) {
      files::testing::SkipWithoutServer();
      GTEST_SKIP();
    }
  }
  const std::string variable = std::string(kSharedDirVariable) + "=" + shared;
  const std::string folder = std::string(kDataFolderVariable) + "=" + data;
  core::testing::ChildProcess a("JourneyStation.A", {variable, folder, "KEST_JOURNEY_A=1"});
  core::testing::ChildProcess b("JourneyStation.B", {variable, folder, "KEST_JOURNEY_B=1"});
  ASSERT_TRUE(a.started());
  ASSERT_TRUE(b.started());
  EXPECT_EQ(a.Wait(), 0);
  EXPECT_EQ(b.Wait(), 0);

  // the files as another connection reads them
  {
    rt::BatonLock lock;
    for (const files::Declaration* d : AllDeclarations()) files::Close(*d);
  }
  for (const auto& v : DataPathValues()) *v.variable = data + "/" + std::string(v.default_name);
  DataOwner = kSharedOwner;
  // every file the stations wrote that is declared ENCRYPT is enciphered
  int enciphered = 0;
  for (const files::Declaration* d : AllDeclarations()) {
    const std::string path(text::TrimRight(*d->path));
    if ((d->attributes & files::kEncrypt) == 0 || !std::filesystem::exists(path)) continue;
    std::ifstream in(path, std::ios::binary);
    std::string head(16, '\0');
    in.read(head.data(), 16);
    EXPECT_NE(head, std::string("SQLite format 3\0", 16)) << path;
    ++enciphered;
  }
  // tables on a server are the server's to protect: no files to look at
  if (!GetParam()) {
    EXPECT_GE(enciphered, 2) << "the departments and the items at least";
  }
  EXPECT_EQ(Count(TR), 3);
  const StoredDepartment enterprise = ReadDepartment("0010");
  EXPECT_EQ(enterprise.name, "Предприятие");
  EXPECT_EQ(enterprise.level, 1);
  const StoredDepartment accounting = ReadDepartment("00100010");
  EXPECT_EQ(accounting.name, "Бухгалтерия");
  EXPECT_EQ(accounting.level, 2);
  EXPECT_EQ(accounting.cab, "101");
  EXPECT_EQ(accounting.telephone, 2305512);
  const StoredDepartment store = ReadDepartment("00100011");
  EXPECT_EQ(store.name, "Склад");
  EXPECT_EQ(store.level, 2);
  EXPECT_EQ(store.cab, "");
  EXPECT_EQ(store.telephone, 0);
  EXPECT_EQ(Count(HRD), 2);
  const StoredItem item = ReadItem(10);
  EXPECT_EQ(item.id, "0011");
  EXPECT_EQ(item.department, "00100011");
  EXPECT_EQ(item.level, 1);
  EXPECT_EQ(item.name, "Рабочее место 1");
  EXPECT_EQ(item.computer, "BUH-01");
  EXPECT_EQ(item.icon, -7);
  EXPECT_EQ(item.type, "10");
  {
    rt::BatonLock lock;
    files::Open(HRD, files::kShared);
    files::Clear(HRD);
    files::SetInt(HRD, HRD_HID, 10);
    files::Get(HRD, HRD_BY_HID);
    EXPECT_EQ(text::TrimRight(files::GetString(HRD, HRD_SNO)), "SN-1");
    EXPECT_EQ(text::TrimRight(files::GetString(HRD, HRD_REM)), "кабинет 12");
    EXPECT_EQ(files::GetInt(HRD, HRD_VEND_ID), 11);
    files::Clear(HRD);
    files::SetInt(HRD, HRD_HID, 11);
    files::Get(HRD, HRD_BY_HID);
    EXPECT_EQ(text::TrimRight(files::GetString(HRD, HRD_REM)), "кабинет 12") << "taken from its parent";
    EXPECT_EQ(files::GetInt(HRD, HRD_VEND_ID), 0);
    files::Close(HRD);
  }
  const StoredItem monitor = ReadItem(11);
  EXPECT_EQ(monitor.id, "00110010");
  EXPECT_EQ(monitor.department, "00100011");
  EXPECT_EQ(monitor.name, "Монитор");
  EXPECT_EQ(monitor.level, 2);
  EXPECT_EQ(monitor.type, "0");
  EXPECT_EQ(SoftwareOf(10), (std::vector<long>{10}));
  EXPECT_TRUE(SoftwareOf(11).empty());
  EXPECT_EQ(Count(SFT), 1);
  EXPECT_EQ(Count(VND), 1);
  EXPECT_EQ(Count(TYP), 1);
  {
    rt::BatonLock lock;
    files::Open(VND, files::kShared);
    files::Clear(VND);
    files::SetInt(VND, VND_ID, 11);
    files::Get(VND, VND_BY_ID);
    EXPECT_EQ(files::ErrorCode(), 0);
    EXPECT_EQ(text::TrimRight(files::GetString(VND, VND_NAME)), "DELL Inc.");
    files::Close(VND);
  }
  // every OK of an equipment or software form: A's item, its software, the
  // refused and the repeated serial; B's note and the sub-item
  {
    rt::BatonLock lock;
    ASSERT_EQ(FileOpen_ID(), 0);
    EXPECT_GE(ReadCounter(kRefreshCounter), 6);
    FileClose_ID();
  }
}

INSTANTIATE_TEST_SUITE_P(Stores, JourneyTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& p) { return p.param ? "Server" : "Folder"; });

}  // namespace
}  // namespace kest::inventory::testing
