// Merging directory entries: Connect:Vend, Connect:SSoft and Connect:Type
// fold the entry in the directory file's buffer (the source) into one the
// user picks (the target). Every record that refers to the source is made
// to refer to the target and the source is deleted, in one transaction.
// The three differ only in the data of a MergeDesc, as the integrity
// routines are driven by their relation table.
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "core/data_dictionary.h"
#include "core/file_access.h"
#include "core/procedure_frame.h"
#include "core/refusal.h"
#include "core/settings_file.h"
#include "core/warnings.h"
#include "core/window_place.h"
#include "core/window_texts.h"
#include "inventory/directories.h"
#include "inventory/directory_common.h"
#include "platform/runtime/dialogs.h"
#include "platform/text/text.h"

namespace kest::inventory {

std::string MergeErrorText;

namespace {

namespace rt = kest::runtime;
using rt::ControlType;
using rt::EventCode;
using rt::Prop;

constexpr double kMergeTimeout = 10;  // seconds

struct FileRoutines {
  int (*open)();
  int (*close)();
};

// One walk: the rows of a file that refer to the source through a key.
struct Walk {
  const files::Declaration* file;
  const char* key;
  const char* reference;
};

struct MergeDesc {
  const char* procedure;  // also the section of the window place
  const files::Declaration* file;
  const char* id;
  const char* byId;
  const char* name;
  const files::Declaration* second;  // the list and the re-reads go through it
  const char* secondId;
  const char* secondName;
  const char* secondById;
  const char* secondByName;
  const char* secondMessageName;  // text of warning 35
  std::vector<FileRoutines> opens;  // in order; closed in the same order
  std::vector<const files::Declaration*> transaction;
  Walk first;
  Walk second_walk;
  long title;
  long entryTip;  // tip and message of the name entry, header of the list column
  const char* entry;
  const char* picture;
  const char* format;  // before and after the header
  const char* formatEnd;
  bool textNotFound;  // "not found" as text 13 with caption 9, else fixed texts
  // Further references re-pointed in the same transaction, not counted in
  // the messages (a vendor named as an item's supplier).
  std::vector<Walk> alsoWalks{};
};

const MergeDesc& VendorMerge() {
  static const MergeDesc d{
      .procedure = "Connect:Vend",
      .file = &core::VND,
      .id = core::VND_ID,
      .byId = core::VND_BY_ID,
      .name = core::VND_NAME,
      .second = &core::AVND,
      .secondId = core::AVND_ID,
      .secondName = core::AVND_NAME,
      .secondById = core::AVND_BY_ID,
      .secondByName = core::AVND_BY_NAME,
      .secondMessageName = "AVend",
      .opens = {{&core::FileOpen_AVND, &core::FileClose_AVND},
                {&core::FileOpen_HWIZ, &core::FileClose_HWIZ},
                {&core::FileOpen_HRD, &core::FileClose_HRD},
                {&core::FileOpen_VND, &core::FileClose_VND},
                {&core::FileOpen_AST, &core::FileClose_AST}},
      .transaction = {&core::HRD, &core::VND, &core::HWIZ, &core::AST},
      .first = {&core::HRD, core::HRD_BY_VEND, core::HRD_VEND_ID},
      .second_walk = {&core::HWIZ, core::HWIZ_BY_VENDID, core::HWIZ_VENDID},
      .title = 2015,
      .entryTip = 2016,
      .entry = "?VND:NAME",
      .picture = "@s40",
      .format = "160L(2)|M~",
      .formatEnd = "~@s40@@",
      .textNotFound = false,
      .alsoWalks = {{&core::AST, core::AST_BY_VEND, core::AST_VEND_ID}}};
  return d;
}

const MergeDesc& CatalogueMerge() {
  static const MergeDesc d{
      .procedure = "Connect:SSoft",
      .file = &core::SSFT,
      .id = core::SSFT_ID,
      .byId = core::SSFT_BY_ID,
      .name = core::SSFT_NAME,
      .second = &core::ASFT,
      .secondId = core::ASFT_ID,
      .secondName = core::ASFT_NAME,
      .secondById = core::ASFT_BY_ID,
      .secondByName = core::ASFT_BY_NAME,
      .secondMessageName = "ASSoft",
      .opens = {{&core::FileOpen_ASFT, &core::FileClose_ASFT},
                {&core::FileOpen_HWIZ, &core::FileClose_HWIZ},
                {&core::FileOpen_SSFT, &core::FileClose_SSFT},
                {&core::FileOpen_SFT, &core::FileClose_SFT}},
      .transaction = {&core::SSFT, &core::SFT, &core::HWIZ},
      .first = {&core::SFT, core::SFT_BY_SSOFT, core::SFT_SSOFT_ID},
      .second_walk = {&core::HWIZ, core::HWIZ_BY_SOFTID, core::HWIZ_SOFTID},
      .title = 2010,
      .entryTip = 1916,
      .entry = "?SSFT:NAME",
      .picture = "@s80",
      .format = "320L(2)|M~",
      .formatEnd = "~@s80@",
      .textNotFound = true};
  return d;
}

const MergeDesc& TypeMerge() {
  static const MergeDesc d{
      .procedure = "Connect:Type",
      .file = &core::TYP,
      .id = core::TYP_ID,
      .byId = core::TYP_BY_ID,
      .name = core::TYP_NAME,
      .second = &core::ATYP,
      .secondId = core::ATYP_ID,
      .secondName = core::ATYP_NAME,
      .secondById = core::ATYP_BY_ID,
      .secondByName = core::ATYP_BY_NAME,
      .secondMessageName = "AType",
      .opens = {{&core::FileOpen_ATYP, &core::FileClose_ATYP},
                {&core::FileOpen_HWIZ, &core::FileClose_HWIZ},
                {&core::FileOpen_HRD, &core::FileClose_HRD},
                {&core::FileOpen_TYP, &core::FileClose_TYP}},
      .transaction = {&core::HRD, &core::TYP, &core::HWIZ},
      .first = {&core::HRD, core::HRD_BY_TYPE, core::HRD_TYPE_ID},
      .second_walk = {&core::HWIZ, core::HWIZ_BY_TYPEID, core::HWIZ_TYPEID},
      .title = 2013,
      .entryTip = 2014,
      .entry = "?TYP:NAME",
      .picture = "@s80",
      .format = "320L(2)|M~",
      .formatEnd = "~@s80@",
      .textNotFound = true};
  return d;
}

using Id = files::Value;

Id BlankLike(const Id& v) {
  if (std::holds_alternative<std::string>(v)) return std::string();
  return std::int64_t{0};
}

bool Blank(const Id& v) {
  if (const auto* s = std::get_if<std::string>(&v)) return text::TrimRight(*s).empty();
  if (const auto* i = std::get_if<std::int64_t>(&v)) return *i == 0;
  return false;
}

// Identifiers as their keys compare them: texts without trailing blanks
// and without regard to case.
bool Same(const Id& a, const Id& b) {
  const auto* sa = std::get_if<std::string>(&a);
  const auto* sb = std::get_if<std::string>(&b);
  if (sa != nullptr && sb != nullptr) return text::KeyEqual(*sa, *sb);
  return a == b;
}

Id GetId(const files::Declaration& d, const char* field) { return files::GetValue(files::FindField(d, field)); }
void SetId(const files::Declaration& d, const char* field, const Id& v) { files::SetValue(files::FindField(d, field), v); }

struct Row {
  std::string name;
  Id id;
};

rt::WindowDesc MergeWindow(const MergeDesc& m) {
  rt::WindowDesc d;
  d.label = "P1$WINDOW";
  d.kind = rt::WindowKind::MdiChild;
  d.titleNumber = static_cast<int>(m.title);
  d.at = {0, 0, 219, 75};
  rt::AddControl(d, "?STRING1", ControlType::String, {6, 8, 50, 10}, "Объединить:(2011)", 2011);
  rt::ControlDesc& entry = rt::AddControl(d, m.entry, ControlType::Entry, {58, 7, 155, 11});
  entry.picture = m.picture;
  entry.variable = core::BindField(*m.file, m.name);
  entry.readOnly = true;
  entry.tipNumber = static_cast<int>(m.entryTip);
  entry.msgNumber = static_cast<int>(m.entryTip);
  rt::AddControl(d, "?STRING2", ControlType::String, {6, 24, 50, 10}, "С записью:(2012)", 2012);
  rt::ControlDesc& list = rt::AddControl(d, "?TEMP", ControlType::DropList, {58, 23, 155, 11});
  core::SetListFormat(list, {{m.format}, {"", m.entryTip}, {m.formatEnd}});
  d.controls.push_back(rt::Button("?BUTTON1", {58, 42, 50, 14}, "Выполнить(1)", 1, "Ok.gif"));
  d.controls.push_back(rt::Button("?BUTTON2", {112, 42, 50, 14}, "Выход(2)", 2, "Cancel.gif"));
  rt::ControlDesc& progress = rt::AddControl(d, "?PROGRESS1", ControlType::Progress, {6, 62, 207, 8});
  progress.hide = true;
  return d;
}

class Merge {
 public:
  explicit Merge(const MergeDesc& m) : m_(m) {}

  void Run() {
    core::ProcedureFrame frame;  // takes the request (not used) and clears the call values
    if (!detail::DirectoryRight()) return;
    for (const FileRoutines& f : m_.opens) {
      if (f.open() != 0) {
        closeFiles();
        return;
      }
      ++opened_;
    }
    openWindow();
    if (findSource()) {
      while (w_->Accept()) handle(w_->event());
    }
    closeFiles();
    core::SaveWindowPlace(core::SettingsFile, m_.procedure);
    w_->Close();
    frame.response = response_;
  }

 private:
  void closeFiles() {
    for (size_t i = 0; i < opened_; ++i) m_.opens[i].close();
    opened_ = 0;
  }

  void openWindow() {
    w_ = std::make_unique<rt::Window>(MergeWindow(m_));
    w_->Open();
    core::RestoreWindowPlace(core::SettingsFile, m_.procedure);
    list_ = w_->Control("?TEMP");
    w_->Set(list_, Prop::ScreenText, std::string(text::TrimRight(files::GetString(*m_.file, m_.name))));
    source_ = GetId(*m_.file, m_.id);
    // No target until the user picks one: starting on the source itself
    // would only ever offer a merge into itself.
    target_ = BlankLike(source_);
  }

  // The source read again by its identifier through the second declaration.
  bool present(const Id& id) {
    files::Clear(*m_.second);
    SetId(*m_.second, m_.secondId, id);
    files::Get(*m_.second, m_.secondById);
    return files::ErrorCode() == 0 && !Blank(id);
  }

  void notFound() {
    if (m_.textNotFound) {
      rt::ShowMessage(core::WindowText(13), core::WindowText(9), rt::icon::Hand, rt::button::Ok);
    } else {
      rt::ShowMessage("Не могу найти запись", "Error", rt::icon::Hand, rt::button::Ok);
    }
  }

  bool findSource() {
    if (present(source_)) return true;
    notFound();
    return false;
  }

  void loadList() {
    rows_.clear();
    files::Set(*m_.second, m_.secondByName);
    if (files::ErrorCode() != 0) {
      core::ShowWarning(36);
    } else {
      for (;;) {
        files::Next(*m_.second);
        const int err = files::ErrorCode();
        if (err == files::kNoRecord) break;
        if (err != 0) {
          core::ShowWarning(35, m_.secondMessageName);
          w_->Post(EventCode::CloseWindow);
          break;
        }
        Row row{std::string(text::TrimRight(files::GetString(*m_.second, m_.secondName))),
                GetId(*m_.second, m_.secondId)};
        if (!Same(row.id, source_)) rows_.push_back(std::move(row));
      }
    }
    std::string from;
    for (const Row& r : rows_) {
      if (!from.empty()) from += "|";
      from += r.name;
    }
    w_->Set(list_, Prop::From, from);
    w_->Set(list_, Prop::ScreenText, std::string());
  }

  void choose() {
    const std::string value = w_->Get(list_, Prop::ScreenText);
    for (const Row& r : rows_)
      if (r.name == value) {
        target_ = r.id;
        return;
      }
    // The source's own name typed in: it is no longer offered.
    if (text::KeyEqual(value, text::TrimRight(files::GetString(*m_.file, m_.name)))) target_ = source_;
  }

  // The rows of a walk that refer to the source, counted by the walk's key
  // without reading them into the walk's buffer: what the confirmation
  // tells.
  long countRefs(const Walk& walk) {
    files::Clear(*walk.file);
    SetId(*walk.file, walk.reference, source_);
    const std::int64_t n = files::Count(*walk.file, walk.key);
    return files::ErrorCode() != 0 ? -1 : static_cast<long>(n);
  }

  // "Items: 3, import mapping rows: 2" in the words of each walk's file.
  std::string refLines(long first, long second, long items, long programs) const {
    const long firstText = m_.first.file == &core::SFT ? programs : items;
    return core::WindowText(firstText) + " " + std::to_string(first) + "|" + core::WindowText(items + 2) + " " +
           std::to_string(second);
  }

  std::string title() const { return core::WindowText(m_.title); }

  bool confirm(long first, long second) {
    const std::string text = "\u00AB" + std::string(text::TrimRight(files::GetString(*m_.file, m_.name))) +
                             "\u00BB " + core::WindowText(8010) + " \u00AB" + targetName() + "\u00BB " +
                             core::WindowText(8011) + "|" + refLines(first, second, 8012, 8013) + "|" +
                             core::WindowText(8015);
    return rt::ShowMessage(text, title(), rt::icon::Question, rt::button::Yes + rt::button::No,
                           rt::button::Yes) == rt::button::Yes;
  }

  std::string targetName() const {
    for (const Row& r : rows_)
      if (Same(r.id, target_)) return r.name;
    return {};
  }

  // The files could not be taken: said, the window closed.
  void held() {
    rt::ShowMessage(core::WindowText(8), core::WindowText(9), rt::icon::Hand, rt::button::Ok);
    w_->Post(EventCode::CloseWindow);
  }

  // A failed step: everything rolled back, the error shown, the window closed.
  void fail() {
    MergeErrorText = files::ErrorText();
    if (files::ErrorCode() == files::kDriverError && !files::FileErrorText().empty())
      MergeErrorText += " (" + files::FileErrorText() + ")";
    MergeErrorText = text::Clip(MergeErrorText, 200);
    files::Rollback();
    rt::ShowMessage(MergeErrorText);
    w_->Post(EventCode::CloseWindow);
  }

  // Re-points every row of the walk from the source to the target, in one
  // write of the walk's file. False after a failed write (the caller rolls
  // back).
  bool walk(const Walk& walk, long* changed) {
    files::Clear(*walk.file);
    SetId(*walk.file, walk.reference, source_);
    const std::int64_t n = files::PutAll(*walk.file, walk.key, walk.reference, target_);
    if (files::ErrorCode() != 0) return false;
    *changed += static_cast<long>(n);
    const int bar = w_->Control("?PROGRESS1");
    w_->Set(bar, Prop::Progress, w_->GetLong(bar, Prop::Progress) + 1);
    w_->Display(bar);
    return true;
  }

  void execute() {
    if (Same(target_, source_)) {
      rt::ShowMessage(core::WindowText(8021), title(), rt::icon::Hand, rt::button::Ok);
      w_->Select(list_);
      return;
    }
    if (Blank(target_)) {
      rt::ShowMessage(core::WindowText(8022), title(), rt::icon::Exclamation, rt::button::Ok);
      w_->Select(list_);
      return;
    }
    const long firstRefs = countRefs(m_.first);
    const long secondRefs = firstRefs < 0 ? -1 : countRefs(m_.second_walk);
    // a file another station holds is told as when the transaction
    // cannot begin
    if (secondRefs < 0) return files::ErrorCode() == files::kAccessDenied ? held() : fail();
    if (!confirm(firstRefs, secondRefs)) {
      w_->Select(list_);
      return;
    }
    files::Logout(kMergeTimeout, m_.transaction);
    if (files::ErrorCode() != 0) return held();
    // Another station may have deleted either entry since the window
    // opened: every reference would then point at nothing.
    if (!present(target_) || !present(source_)) {
      files::Rollback();
      notFound();
      w_->Post(EventCode::CloseWindow);
      return;
    }
    // the bar moves on by the files re-pointed
    const int bar = w_->Control("?PROGRESS1");
    w_->Set(bar, Prop::RangeHigh, static_cast<long>(2 + m_.alsoWalks.size()));
    w_->Set(bar, Prop::Progress, 0L);
    w_->Set(bar, Prop::Hide, 0L);
    long firstChanged = 0, secondChanged = 0;
    if (!walk(m_.first, &firstChanged) || !walk(m_.second_walk, &secondChanged)) return fail();
    for (const Walk& more : m_.alsoWalks) {
      long changed = 0;
      if (!walk(more, &changed)) return fail();
    }
    files::Delete(*m_.file);
    if (files::ErrorCode() != 0) return fail();
    files::Commit();
    if (files::ErrorCode() != 0) return fail();
    rt::ShowMessage(core::WindowText(8016) + "|" + refLines(firstChanged, secondChanged, 8017, 8018), title(),
                    rt::icon::Asterisk, rt::button::Ok);
    files::Clear(*m_.file);
    SetId(*m_.file, m_.id, target_);
    files::Get(*m_.file, m_.byId);
    response_ = core::response::Completed;
    w_->Post(EventCode::CloseWindow);
  }

  void handle(const rt::Event& e) {
    switch (e.code) {
      case EventCode::OpenWindow:
        if (!shown_) {
          shown_ = true;
          loadList();
          w_->Display();
          w_->Select(1);
        }
        return;
      case EventCode::GainFocus:
        w_->Display();
        return;
      case EventCode::Rejected:
        core::RefuseValue(*w_, e.control);
        return;
      case EventCode::Accepted:
        if (e.control == list_) {
          choose();
        } else if (e.control == w_->Control("?BUTTON1")) {
          execute();
        } else if (e.control == w_->Control("?BUTTON2")) {
          w_->Post(EventCode::CloseWindow);
        }
        return;
      default:
        return;
    }
  }

  const MergeDesc& m_;
  std::unique_ptr<rt::Window> w_;
  size_t opened_ = 0;
  int list_ = 0;
  std::vector<Row> rows_;
  Id source_;
  Id target_;
  long response_ = core::response::Cancelled;
  bool shown_ = false;
};

}  // namespace

void Connect_Vend() { Merge(VendorMerge()).Run(); }
void Connect_SSoft() { Merge(CatalogueMerge()).Run(); }
void Connect_Type() { Merge(TypeMerge()).Run(); }

}  // namespace kest::inventory
