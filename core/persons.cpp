/*
 * Runs two windows over USR_: a list ordered by surname and the form of one person with surname
 * and photo. Both are described as data and handed to Browse and Form, which call back into the
 * lambdas here; the list names View_USR as its form. What the form's callbacks must remember
 * between calls sits in a PersonView of the thread context. A new photo goes from the file dialog
 * through LoadPicture and PictureReadable into the record's blob, and ShowPhoto checks the blob
 * once more before display. The right to change is tested when a photo is chosen and again on OK.
 */
#include "core/persons.h"

#include <algorithm>
#include <fstream>
#include <memory>
#include <variant>

#include "core/about.h"
#include "core/accounts.h"
#include "core/browse.h"
#include "core/data_dictionary.h"
#include "core/file_access.h"
#include "core/form.h"
#include "core/integrity.h"
#include "core/login.h"
#include "core/window_scaler.h"
#include "core/window_texts.h"
#include "platform/files/files.h"
#include "platform/runtime/describe.h"
#include "platform/runtime/dialogs.h"
#include "platform/runtime/jpeg.h"
#include "platform/runtime/thread.h"
#include "platform/runtime/window.h"
#include "platform/text/text.h"

namespace kest::core {

namespace {

namespace rt = kest::runtime;
using rt::ControlType;
using rt::EventCode;

constexpr long kPhotoWidth = 111;   // dialog units
constexpr long kPhotoHeight = 106;
constexpr int kPhotoChanges = 8;    // USR_:ACCESS [8] counts the photos loaded
constexpr long kAdministratorsOnly = 1528;  // "Для этого нужны права администратора."

using rt::Button;
using rt::Control;

// ---- View:USR ------------------------------------------------------------------

struct PersonView {
  // Taken by the form's snapshot callback and handed to IntegrityUpdate_USR_ by its update
  // callback, so the two must run in that order.
  KeySnapshot snapshot;
  std::unique_ptr<WindowScaler> scaler;
  // Set once ChangePhoto has stored a picture. checkOk reads it, so that a changed photo needs the
  // right even when the surname stayed the same.
  bool photoLoaded = false;
};
// The form description is static and its lambdas capture nothing, so they reach their state
// through the thread context instead.
PersonView& View() { return rt::ThreadContext::current().local<PersonView>(); }

// Anyone may correct his own surname and photo; another person's need the
// administrator right. Rights follow the account, not the surname, so a
// surname taken over from someone else gives none of his rights, and this
// keeps anyone from giving his surname to another's account.
bool MayChangePerson() {
  // The test for 0 keeps a record whose USR_ID is 0 from passing as the user's own while
  // CurrentUserId is 0.
  if (CurrentUserId != 0 && files::GetInt(USR_, USR_ID) == CurrentUserId) return true;
  return RequireRight(right::Administrator);
}

rt::WindowDesc PersonWindow() {
  rt::WindowDesc d;
  d.label = "P25$QUICKWINDOW";
  d.kind = rt::WindowKind::MdiChild;
  d.title = "Уполномоченное лицо(2219)";
  d.titleNumber = 2219;
  d.icon = "user.ico";
  d.at = {0, 0, 250, 170};
  d.resizable = true;
  d.controls.push_back(Control("?CURRENTTAB", ControlType::Sheet, {4, 4, 242, 142}));
  rt::ControlDesc tab = Control("?TAB:1", ControlType::Tab, {4, 4, 242, 142}, "Общие данные(2168)", 2168);
  tab.parent = "?CURRENTTAB";
  d.controls.push_back(tab);
  // Takes the control by value and returns the copy with its parent set, so the control lands on
  // the tab and not directly on the window.
  auto onTab = [](rt::ControlDesc c) {
    c.parent = "?TAB:1";
    return c;
  };
  d.controls.push_back(onTab(Control("?USR_:FAMILY:PROMPT", ControlType::Prompt, {10, 22, 60, 10}, "Фамилия, И.О.:(2220)", 2220)));
  rt::ControlDesc family = Control("?USR_:FAMILY", ControlType::Entry, {72, 21, 110, 11});
  family.picture = "@s20";
  family.variable = BindField(USR_, USR_FAMILY);
  family.tipNumber = 2221;
  family.msgNumber = 2221;
  d.controls.push_back(onTab(family));
  d.controls.push_back(onTab(Control("?PHOTO", ControlType::Image, {72, 36, kPhotoWidth, kPhotoHeight})));
  d.controls.push_back(onTab(Control("?STRING1", ControlType::String, {10, 38, 60, 10}, "Фотография:(2222)", 2222)));
  d.controls.push_back(onTab(Control("?STRING2", ControlType::String, {10, 130, 60, 10}, "Примечание:(2223)", 2223)));
  rt::ControlDesc change = Button("?BUTTON4", {184, 36, 58, 14}, "Сменить фото(2224)", 2224, "Mail18.ico");
  change.tipNumber = 2225;
  d.controls.push_back(onTab(change));
  d.controls.push_back(Button("?OK", {92, 150, 48, 14}, "OK(1)", 1, "ok.gif"));
  d.controls.back().defaultButton = true;  // Return in an entry takes the form
  d.controls.push_back(Button("?CANCEL", {144, 150, 48, 14}, "Отменить(2)", 2, "cancel.gif"));
  d.controls.push_back(Button("?HELP", {196, 150, 48, 14}, "&Справка(8)", 8, "help.gif"));
  return d;
}

// Called when the form opens and after each new photo. The size is set again together with the
// image, so the control stays at kPhotoWidth by kPhotoHeight whatever the picture's own dimensions
// are.
void ShowPhoto(rt::Window& w) {
  const int photo = w.Control("?PHOTO");
  // Checked again: the stored bytes may have come from anywhere that can
  // write the data file, and what is not a photo is not shown at all.
  const std::string stored = files::BlobGet(USR_, USR_PHOTO);
  w.Set(photo, rt::Prop::ImageBlob, PictureReadable(stored) ? stored : std::string());
  w.Set(photo, rt::Prop::Width, kPhotoWidth);
  w.Set(photo, rt::Prop::Height, kPhotoHeight);
  w.Display(photo);
}

// Works on the current USR_ record: checks the right, asks for a file, then stores and shows the
// picture. A refused right, a cancelled dialog or an unreadable picture returns before the blob,
// photoLoaded and the counter are touched.
void ChangePhoto(Form& form) {
  rt::Window& w = *form.window();
  w.Update();
  if (!MayChangePerson()) return;
  rt::FileDialogArgs args;
  args.kind = rt::FileDialogKind::OpenExisting;
  args.title = WindowText(2226) + " " + std::string(text::TrimRight(files::GetString(USR_, USR_FAMILY)));
  args.patterns = WindowText(2227);
  const std::optional<std::string> chosen = rt::FileDialog(args);
  if (!chosen || text::TrimRight(*chosen).empty()) return;
  const std::optional<std::string> picture = LoadPicture(*chosen);
  if (!picture) {
    // The person keeps the photo he had.
    rt::ShowMessage(WindowText(1529) + " " + *chosen, WindowText(17), rt::icon::Hand, rt::button::Ok);
    return;
  }
  files::BlobSet(USR_, USR_PHOTO, *picture);
  View().photoLoaded = true;
  ShowPhoto(w);
  const std::int64_t changes = files::GetInt(USR_, USR_ACCESS, kPhotoChanges);
  // The counter stays within 0 to 255: 7 becomes 8, and 255 becomes (255 + 1) % 256 = 0. It
  // therefore tells that the photo changed, not how often in total.
  files::SetInt(USR_, USR_ACCESS, (changes + 1) % 256, kPhotoChanges);
}

// Returns true for events dealt with here and false for those left to the form. CloseDown drops
// the scaler yet returns false, so the form still does its own closing.
bool PersonEvent(Form& form, const rt::Event& e) {
  rt::Window& w = *form.window();
  switch (e.code) {
    case EventCode::Sized: {
      // never smaller than its design size
      rt::Rect at = w.GetPosition(0);
      const rt::Rect& min = form.desc().window.at;
      // Each side is raised on its own: with the design size 250 by 170, a window dragged to 200
      // by 180 becomes 250 by 180. The position is set only when a side was too small, so a window
      // of sufficient size isn't moved again from within its own Sized event.
      if (at.w < min.w || at.h < min.h) {
        at.w = std::max(at.w, min.w);
        at.h = std::max(at.h, min.h);
        w.SetPosition(0, at);
      }
      // There is no scaler before afterOpen has made one or after CloseDown has dropped it, and a
      // Sized event at such a time must not reach through the null pointer.
      if (View().scaler) View().scaler->Rescale();
      w.Display();
      return true;
    }
    case EventCode::CloseDown:
      View().scaler.reset();
      return false;
    case EventCode::Accepted:
    case EventCode::NewSelection:
    case EventCode::TabChanging:
    case EventCode::Selected:
      if (e.control != 0 && e.control == w.Control("?CURRENTTAB")) {
        w.Display();
        return true;
      }
      if (e.code == EventCode::Accepted && e.control != 0 && e.control == w.Control("?BUTTON4")) {
        ChangePhoto(form);
        return true;
      }
      if (e.code == EventCode::Accepted && e.control != 0 && e.control == w.Control("?HELP")) return true;
      return false;
    default: return false;
  }
}

// Builds the description that View_USR keeps for all its runs. Nothing that belongs to a single
// run may be stored in it; that goes into PersonView, which afterOpen sets up and beforeExit
// partly clears.
FormDesc MakePersonForm() {
  FormDesc d;
  d.procedure = "View:USR";
  d.file = &USR_;
  d.openFiles = [] { return FileOpen_USR_(); };
  d.closeFiles = [] { FileClose_USR_(); };
  d.window = PersonWindow();
  d.variant = FormVariant::C;
  d.snapshot = [] { View().snapshot = KeySnapshot_USR_(); };
  d.update = [](int fromForm) { return IntegrityUpdate_USR_(fromForm, View().snapshot); };
  d.recallFields = {{"?USR_:FAMILY", USR_FAMILY}};
  d.firstControl = "?USR_:FAMILY";
  d.onEvent = PersonEvent;
  // another person's record is shown read-only to whoever is no administrator
  d.changeRefusal = [](Form&) {
    // An empty string means no refusal. The condition is that of MayChangePerson, but it asks
    // CurrentUserHasRight and hands back the text; the two must be kept in step.
    if ((CurrentUserId != 0 && files::GetInt(USR_, USR_ID) == CurrentUserId) ||
        CurrentUserHasRight(right::Administrator))
      return std::string();
    return WindowText(kAdministratorsOnly);
  };
  // Update comes first because the comparison reads the record's field. Trailing blanks don't
  // count, so "ABC" against "ABC  " is no renaming, and a saved value that is not a string counts
  // as "". With neither a new surname nor a new photo OK passes without asking for the right; on
  // refusal the surname is selected and the form is not accepted.
  d.checkOk = [](Form& form) {
    form.window()->Update();
    const files::Value saved = ImageValue(USR_, form.saved(), USR_FAMILY);
    const std::string before = std::holds_alternative<std::string>(saved) ? std::get<std::string>(saved) : "";
    const bool renamed = text::TrimRight(before) != text::TrimRight(files::GetString(USR_, USR_FAMILY));
    if (!renamed && !View().photoLoaded) return true;
    if (MayChangePerson()) return true;
    form.window()->Select(form.window()->Control("?USR_:FAMILY"));
    return false;
  };
  d.afterOpen = [](Form& form) {
    // PersonView can outlast a form, so a flag left from an earlier run would make checkOk ask for
    // the right although no photo was loaded this time.
    View().photoLoaded = false;
    rt::Window& w = *form.window();
    // The scaler learns the design size, then follows the restored place.
    const rt::Rect placed = w.GetPosition(0);
    const rt::Rect design = form.desc().window.at;
    // If the window was restored at 500 by 340, Setup still sees 250 by 170, and Rescale then
    // works at 500 by 340. Calling Setup at the restored size would make that size the base of the
    // scaling.
    w.SetPosition(0, {placed.x, placed.y, design.w, design.h});
    View().scaler = std::make_unique<WindowScaler>();
    View().scaler->Setup(w, 2);
    w.SetPosition(0, placed);
    View().scaler->Rescale();
    ShowPhoto(w);
  };
  // Also covers exits that didn't pass through CloseDown; resetting an already empty pointer does
  // nothing.
  d.beforeExit = [](Form&) { View().scaler.reset(); };
  return d;
}

// ---- Browse:SPC ----------------------------------------------------------------

rt::WindowDesc PersonListWindow() {
  rt::WindowDesc d;
  d.label = "P1$QUICKWINDOW";
  d.kind = rt::WindowKind::MdiChild;
  d.title = "Уполномоченные лица(1920)";
  d.titleNumber = 1920;
  d.icon = "user.ico";
  d.at = {0, 0, 200, 190};
  d.resizable = true;
  rt::ControlDesc list = Control("?BROWSE:1", ControlType::List, {8, 36, 184, 128});
  SetListFormat(list, {{"80L(2)|M~"}, {"", 1502}, {"~@s20@"}});
  list.msgNumber = 21;
  list.imm = true;
  list.vscroll = true;
  d.controls.push_back(list);
  rt::ControlDesc select = Button("?SELECT:2", {60, 170, 42, 14}, "", 0, "view.gif");
  select.tipNumber = 13;
  d.controls.push_back(select);
  rt::ControlDesc view = Button("?CHANGE:3", {8, 170, 48, 14}, "&Изменить(11)", 11, "change.gif");
  view.tipNumber = 16;
  d.controls.push_back(view);
  d.controls.push_back(Control("?CURRENTTAB", ControlType::Sheet, {4, 4, 192, 164}));
  rt::ControlDesc tab = Control("?TAB:2", ControlType::Tab, {4, 4, 192, 164}, "По алфавиту(15)", 15);
  tab.parent = "?CURRENTTAB";
  d.controls.push_back(tab);
  rt::ControlDesc caption = Control("?STRING1", ControlType::String, {8, 22, 30, 10}, "Поиск:(14)", 14);
  caption.parent = "?TAB:2";
  d.controls.push_back(caption);
  rt::ControlDesc locator = Control("?USR_:FAMILY", ControlType::Entry, {40, 21, 110, 11});
  locator.picture = "@s20";
  locator.parent = "?TAB:2";
  // The locator entry is bound to the same field that the list shows and that its only order sorts
  // by.
  locator.variable = BindField(USR_, USR_FAMILY);
  d.controls.push_back(locator);
  d.controls.push_back(Button("?CLOSE", {106, 170, 42, 14}, "&Закрыть(20)", 20));
  d.controls.push_back(Button("?HELP", {152, 170, 42, 14}, "&Справка(8)", 8));
  return d;
}

BrowseDesc MakePersonList() {
  BrowseDesc d;
  d.procedure = "Browse:SPC";
  d.file = &USR_;
  d.openFiles = [] { return FileOpen_USR_(); };
  d.closeFiles = [] { FileClose_USR_(); };
  d.readErrorText = "USR_";
  d.window = PersonListWindow();
  d.list = "?BROWSE:1";
  d.fields = {USR_FAMILY, USR_ID};
  d.orders = {{.key = USR_BY_FAMILY, .locator = LocatorKind::Entry, .locatorField = USR_FAMILY}};
  d.changeButton = "?CHANGE:3";
  d.selectButton = "?SELECT:2";
  d.closeButton = "?CLOSE";
  d.locatorEntry = "?USR_:FAMILY";
  // Controls that make sense only with a record in the list: changing one and searching among
  // them.
  d.needRecord = {"?CHANGE:3", "?USR_:FAMILY"};
  d.keys = {rt::key::MouseRight, rt::key::MouseLeftDouble, rt::key::CtrlEnter};
  d.popup = {{.kind = BrowsePopupItem::Kind::Change, .icon = "Edit.Ico"}};
  d.thumbStops = true;
  d.sizing = BrowseSizing::DesignMinimum;
  d.lineHeightFactor = 2.0;
  d.form = &View_USR;
  // Events without a control go straight back to the browse. Those of the sheet refresh the list,
  // while the help button only gets the selected record again.
  d.onEvent = [](Browse& b, const rt::Event& e) {
    rt::Window& w = b.window();
    if (e.control == 0) return false;
    if (e.control == w.Control("?CURRENTTAB") &&
        (e.code == EventCode::Accepted || e.code == EventCode::NewSelection || e.code == EventCode::TabChanging ||
         e.code == EventCode::Selected)) {
      b.RefreshBrowse();
      return true;
    }
    if (e.code == EventCode::Accepted && e.control == w.Control("?HELP")) {
      b.RegetSelected();
      return true;
    }
    return false;
  };
  return d;
}

}  // namespace

// Both ways to a photo pass here: LoadPicture before storing and ShowPhoto before display. Size is
// tested first, so empty or oversized data never reaches CheckPicture.
bool PictureReadable(std::string_view bytes) {
  if (bytes.empty() || bytes.size() > kMaxPictureBytes) return false;
  const rt::JpegLimits limits{.maxSide = kMaxPictureSide,
                              .maxPixels = std::size_t{kMaxPictureSide} * kMaxPictureSide,
                              .maxFileBytes = kMaxPictureBytes};
  switch (rt::CheckPicture(bytes, limits)) {
    case rt::PictureKind::Jpeg:
    case rt::PictureKind::Bmp:
    case rt::PictureKind::Gif: return true;
    default: return false;  // a photo is a picture file, never the decoder's own output
  }
}

std::optional<std::string> LoadPicture(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  // A failed tellg gives -1 and is caught here together with an empty file, before the cast to an
  // unsigned type could turn it into a huge size. The upper limit is tested before the buffer is
  // allocated.
  if (size <= 0 || static_cast<unsigned long long>(size) > kMaxPictureBytes) return std::nullopt;
  in.seekg(0);
  std::string bytes(static_cast<std::size_t>(size), '\0');
  // Reading fewer bytes than were measured, as when the file shrank in between, fails as a whole,
  // so no partly filled buffer is returned.
  if (!in.read(bytes.data(), size)) return std::nullopt;
  if (!PictureReadable(bytes)) return std::nullopt;
  return bytes;
}

void Browse_SPC() {
  // Built on the first call and reused by later ones, while each call runs a Browse of its own.
  static const BrowseDesc desc = MakePersonList();
  Browse(desc).Run();
}

void View_USR() {
  static const FormDesc desc = MakePersonForm();
  Form(desc).Run();
}

}  // namespace kest::core
