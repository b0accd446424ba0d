#include "core/browse.h"

#include <algorithm>
#include <cmath>

#include "core/refusal.h"
#include "core/settings_file.h"
#include "core/warnings.h"
#include "core/window_place.h"
#include "core/window_texts.h"
#include "platform/runtime/dialogs.h"
#include "platform/runtime/list_format.h"
#include "platform/text/text.h"

namespace kest::core {

namespace rt = kest::runtime;
using rt::EventCode;
using rt::Prop;

namespace {

constexpr long kPopupIconProp = 31848;  // PROP:Icon's number in popup item texts
constexpr size_t kLocatorWidth = 30;    // characters the incremental locator keeps
constexpr int kStopCount = 100;
constexpr char kFormatKey[] = "?Browse:1";
constexpr char kOriginalKey[] = "?Browse:1:Original";

bool SamePosition(const files::Position& a, const files::Position& b) {
  return a.record == b.record && a.key == b.key && a.values == b.values;
}

std::string ValueText(const files::Value& v) {
  if (const auto* i = std::get_if<std::int64_t>(&v)) return std::to_string(*i);
  if (const auto* d = std::get_if<double>(&v)) {
    std::string s = std::to_string(*d);
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
    return s;
  }
  return std::string(text::TrimRight(std::get<std::string>(v)));
}

bool IsNumericField(files::FieldRef f) {
  return f.valid() && f.file->fields[static_cast<size_t>(f.field)].type != files::FieldType::String;
}

// The first character of s, upper-cased.
std::string FirstUpper(std::string_view s) {
  if (s.empty()) return {};
  size_t pos = 0;
  char32_t c = text::DecodeAt(s, pos);
  std::string out;
  text::AppendUtf8(out, text::UpperChar(c));
  return out;
}

std::string Utf8(const std::u32string& s) {
  std::string out;
  for (char32_t c : s) text::AppendUtf8(out, c);
  return out;
}

std::u32string Utf32(std::string_view s) {
  std::u32string out;
  for (size_t pos = 0; pos < s.size();) out.push_back(text::DecodeAt(s, pos));
  return out;
}

// Order of two locator values as the stops are laid out: by code of the
// stored code page, without trailing blanks.
int StopCompare(std::string_view a, std::string_view b) {
  std::string x = text::ToCp1251(text::TrimRight(a));
  std::string y = text::ToCp1251(text::TrimRight(b));
  return std::lexicographical_compare(x.begin(), x.end(), y.begin(), y.end(),
                                      [](char p, char q) {
                                        return static_cast<unsigned char>(p) < static_cast<unsigned char>(q);
                                      })
             ? -1
             : (x == y ? 0 : 1);
}

}  // namespace

// ---------------------------------------------------------------- helpers

std::string KeyCharacter(rt::KeyCode k, std::string_view typed) {
  const rt::KeyCode base = k & ~rt::key::Shift;
  if ((k & (rt::key::Ctrl | rt::key::Alt)) != 0) return {};
  // What the keyboard typed wins (a Cyrillic letter on a Latin key), as a
  // key of the locators: one letter in upper case.
  if (!typed.empty() && text::Length(typed) == 1 && typed != " " &&
      static_cast<unsigned char>(typed[0]) >= 0x20 && typed[0] != 0x7F)
    return text::Upper(typed);
  if (base == rt::key::Character) return {};
  if (base >= 'A' && base <= 'Z') return std::string(1, static_cast<char>(base));
  if (base >= '0' && base <= '9' && (k & rt::key::Shift) == 0) return std::string(1, static_cast<char>(base));
  if (k >= 0x60 && k <= 0x69) return std::string(1, static_cast<char>('0' + (k - 0x60)));
  if (k == rt::key::Space) return " ";
  return {};
}

rt::Binding BindField(const files::Declaration& file, std::string field, int index) {
  const files::Declaration* f = &file;
  rt::Binding b;
  if (const files::FieldRef ref = files::FindField(file, field); ref.valid()) {
    const files::FieldDecl& decl = file.fields[static_cast<size_t>(ref.field)];
    if (decl.type == files::FieldType::String) b.width = decl.size;
  }
  b.get = [f, field, index] {
    files::FieldRef ref = files::FindField(*f, field);
    return ValueText(files::GetValue(ref, index));
  };
  b.set = [f, field, index](const std::string& v) {
    files::FieldRef ref = files::FindField(*f, field);
    if (!ref.valid()) return;
    switch (f->fields[static_cast<size_t>(ref.field)].type) {
      case files::FieldType::String: files::SetValue(ref, v, index); break;
      case files::FieldType::Decimal: files::SetValue(ref, std::atof(v.c_str()), index); break;
      default: files::SetValue(ref, static_cast<std::int64_t>(std::atoll(v.c_str())), index); break;
    }
  };
  return b;
}

// ---------------------------------------------------------------- ScrollStops

const std::u32string& ScrollStops::Alphabet() {
  static const std::u32string alphabet = [] {
    // The capital letters of the stored code page, in code order; A3h (Ј)
    // counts with the punctuation marks.
    static const unsigned char extra[] = {0x80, 0x81, 0x8A, 0x8C, 0x8D, 0x8E, 0x8F, 0xA1,
                                          0xA5, 0xA8, 0xAA, 0xAF, 0xB2, 0xBD};
    std::string bytes;
    for (int c = 'A'; c <= 'Z'; ++c) bytes.push_back(static_cast<char>(c));
    for (unsigned char c : extra) bytes.push_back(static_cast<char>(c));
    for (int c = 0xC0; c <= 0xDF; ++c) bytes.push_back(static_cast<char>(c));
    return Utf32(text::FromCp1251(bytes));
  }();
  return alphabet;
}

void ScrollStops::Setup(std::string_view low, std::string_view high, size_t length) {
  const std::u32string& abc = Alphabet();
  const std::int64_t base = static_cast<std::int64_t>(abc.size()) + 1;
  std::u32string lo = Utf32(text::Pad(low, length));
  std::u32string hi = Utf32(text::Clip(high, length));
  std::u32string hiTrim = Utf32(text::TrimRight(text::Clip(high, length)));
  if (hiTrim.size() < length) {
    hi = hiTrim;
    while (hi.size() < length + 1) hi.push_back(abc.back());
  } else {
    hi = Utf32(text::Pad(high, length));
  }
  size_t p = 0;
  while (p < length && p < lo.size() && p < hi.size() && lo[p] == hi[p]) ++p;
  prefix_ = lo.substr(0, p);
  auto part = [&](const std::u32string& s) {
    std::u32string out = s.size() > p ? s.substr(p, 4) : std::u32string();
    out = Utf32(text::Upper(Utf8(out)));
    return out;
  };
  lowPart_ = part(lo);
  highPart_ = part(hi);
  auto number = [&](const std::u32string& digits) {
    std::u32string trimmed = Utf32(text::TrimRight(Utf8(digits)));
    std::int64_t n = 0;
    for (size_t i = 0; i < 4; ++i) {
      n *= base;
      if (i < trimmed.size()) {
        char32_t c = trimmed[i];
        if (c == U' ') {
          n += static_cast<std::int64_t>(abc.size()) + 1;
        } else {
          size_t at = abc.find(c);
          if (at != std::u32string::npos) n += static_cast<std::int64_t>(at) + 1;
        }
      }
    }
    return n;
  };
  low_ = number(lowPart_);
  high_ = number(highPart_);
  step_ = (high_ - low_) / (kStopCount - 1);
  counter_ = 0;
}

std::string ScrollStops::Next() {
  ++counter_;
  std::u32string part;
  if (counter_ <= 1) {
    part = lowPart_;
  } else if (counter_ >= kStopCount) {
    part = highPart_;
  } else {
    const std::u32string& abc = Alphabet();
    const std::int64_t base = static_cast<std::int64_t>(abc.size()) + 1;
    std::int64_t n = low_ + step_ * (counter_ - 1);
    part.assign(4, abc.front());
    for (int i = 3; i >= 0; --i) {
      std::int64_t d = ((n % base) + base) % base;
      n /= base;
      part[static_cast<size_t>(i)] = d == 0 ? abc.front() : abc[static_cast<size_t>(std::min<std::int64_t>(d, static_cast<std::int64_t>(abc.size())) - 1)];
    }
  }
  return Utf8(prefix_ + part);
}

// ---------------------------------------------------------------- Browse

Browse::Browse(const BrowseDesc& desc) : desc_(desc) {}

int Browse::control(std::string_view use) const { return window_ ? window_->Control(use) : 0; }

const BrowseOrder& Browse::currentOrder() const {
  size_t i = order_ >= 1 ? static_cast<size_t>(order_ - 1) : 0;
  if (i >= desc_.orders.size()) i = 0;
  return desc_.orders[i];
}

long Browse::items() const { return std::max(1L, window_->VisibleRows(list_)); }

Browse::Entry Browse::entryFromBuffer() {
  Entry e;
  e.values.reserve(desc_.fields.size());
  readJoins();
  for (const std::string& f : desc_.fields) e.values.push_back(files::GetValue(fieldOf(f)));
  e.position = files::GetPosition(*desc_.file, currentOrder().key);
  return e;
}

void Browse::showPage() {
  std::vector<rt::ListRow> rows;
  rows.reserve(page_.size());
  for (const Entry& e : page_) {
    std::vector<std::string> texts;
    texts.reserve(e.values.size());
    for (const files::Value& v : e.values) texts.push_back(ValueText(v));
    rt::ListRow row;
    row.fields = desc_.rowText ? desc_.rowText(texts) : std::move(texts);
    rows.push_back(std::move(row));
  }
  window_->SetRows(list_, std::move(rows));
}

void Browse::selectRow() { window_->Set(list_, Prop::Selected, current_); }

void Browse::enableRecordControls(bool on) {
  auto set = [&](const std::string& use) {
    if (int c = control(use)) window_->Set(c, Prop::Disable, on ? 0L : 1L);
  };
  for (const std::string& use : desc_.needRecord) set(use);
}

// The scroll stops and the page both read at the opening: a damaged record
// is told once.
void Browse::readFailed() {
  if (!readFailed_) ShowWarning(35, desc_.readErrorText);
  readFailed_ = true;
  window_->Post(EventCode::CloseWindow);
}

long Browse::FillPage(long count, Direction direction, bool addRows) {
  const files::Declaration& file = *desc_.file;
  const BrowseOrder& order = currentOrder();
  const bool forward = (direction == Direction::Down) != descending_;
  files::Position anchor;
  bool skipAnchor = false;
  if (!page_.empty()) {
    anchor = direction == Direction::Down ? page_.back().position : page_.front().position;
    files::Reset(file, anchor);
    skipAnchor = true;
  }
  const long limit = items();
  bool changed = false;
  while (count != 0) {
    if (forward) {
      files::Next(file);
    } else {
      files::Previous(file);
    }
    const int err = files::ErrorCode();
    if (err == files::kNoRecord) break;
    if (err != 0) {
      readFailed();
      if (changed) showPage();
      return count;
    }
    if (order.range && !order.range()) break;
    if (order.filter && !order.filter()) continue;
    files::Position pos = files::GetPosition(file, order.key);
    if (skipAnchor) {
      skipAnchor = false;
      if (SamePosition(pos, anchor)) continue;
    }
    if (addRows) {
      if (static_cast<long>(page_.size()) == limit) {
        if (direction == Direction::Down) {
          page_.erase(page_.begin());
        } else {
          page_.pop_back();
        }
      }
      Entry e;
      e.values.reserve(desc_.fields.size());
      readJoins();
      for (const std::string& f : desc_.fields) e.values.push_back(files::GetValue(fieldOf(f)));
      e.position = std::move(pos);
      if (direction == Direction::Down) {
        page_.push_back(std::move(e));
      } else {
        page_.insert(page_.begin(), std::move(e));
      }
      changed = true;
    }
    --count;
  }
  if (changed) showPage();
  return count;
}

void Browse::ResetPage(ResetMode mode) {
  rt::WaitCursor cursor;
  const files::Declaration& file = *desc_.file;
  files::Position saved;
  if (mode == ResetMode::FromBuffer) {
    saved = files::GetPosition(file, currentOrder().key);
    if (saved.valid()) files::Reset(file, saved);
  } else if (!page_.empty()) {
    size_t row = current_ >= 1 && current_ <= static_cast<long>(page_.size()) ? static_cast<size_t>(current_ - 1)
                                                                              : page_.size() - 1;
    saved = page_[row].position;
    files::Reset(file, page_.front().position);
  } else {
    ResetView();
  }
  page_.clear();
  const Direction dir = mode == ResetMode::FromEnd ? Direction::Up : Direction::Down;
  long left = FillPage(items(), dir, true);
  if (saved.valid() && left > 0) {
    if (page_.empty()) ResetView();
    FillPage(left, dir == Direction::Down ? Direction::Up : Direction::Down, true);
  }
  showPage();
  if (!page_.empty()) {
    current_ = 0;
    if (saved.valid()) {
      for (size_t i = 0; i < page_.size(); ++i)
        if (SamePosition(page_[i].position, saved)) {
          current_ = static_cast<long>(i) + 1;
          break;
        }
      if (current_ == 0) current_ = static_cast<long>(page_.size());
    } else {
      current_ = mode == ResetMode::FromEnd ? static_cast<long>(page_.size()) : 1;
    }
    selectRow();
    TakeEntry();
    enableRecordControls(true);
  } else {
    files::Clear(file);
    current_ = 0;
    selectRow();
    enableRecordControls(false);
  }
}

void Browse::LocateRecord(LocateMode mode) {
  const files::Declaration& file = *desc_.file;
  const BrowseOrder& order = currentOrder();
  bool placed = false;
  if (mode == LocateMode::ByPosition) {
    files::Position pos = files::GetPosition(file, order.key);
    if (pos.valid()) {
      files::Reset(file, pos);
      placed = files::ErrorCode() == 0;
    }
  }
  if (!placed) {  // by value, also when the buffer holds no current record
    if (order.beforeView) order.beforeView();
    files::SetFrom(file, order.key);
    if (files::ErrorCode() != 0) ShowWarning(36);
  }
  page_.clear();
  long left = FillPage(1, Direction::Down, false);
  if (left != 0) {
    ResetPage(ResetMode::FromEnd);
  } else {
    ResetPage(ResetMode::FromBuffer);
  }
  PostNewSelection();
}

void Browse::ResetView() {
  const BrowseOrder& order = currentOrder();
  if (order.beforeView) order.beforeView();
  if (order.range) {
    // Next reads the range's first record, Previous its last.
    files::SetFrom(*desc_.file, order.key);
  } else {
    files::Set(*desc_.file, order.key);
  }
  if (files::ErrorCode() != 0) ShowWarning(36);
}

void Browse::ScrollList(EventCode scroll) {
  if (page_.empty()) return;
  const long n = items();
  if ((scroll == EventCode::ScrollUp || scroll == EventCode::ScrollDown) && rt::Keycode() == rt::key::MouseWheel) {
    // The wheel moves the rows under the selection, a row a turn: the
    // selected record keeps the highlight while it is in view, and the
    // edge row takes it when it goes out of view.
    const bool down = scroll == EventCode::ScrollDown;
    const files::Position kept = page_[static_cast<size_t>(std::clamp(current_, 1L, static_cast<long>(page_.size())) - 1)].position;
    FillPage(1, down ? Direction::Down : Direction::Up, true);
    current_ = down ? 1 : static_cast<long>(page_.size());
    for (size_t i = 0; i < page_.size(); ++i)
      if (SamePosition(page_[i].position, kept)) current_ = static_cast<long>(i) + 1;
    showPage();
    selectRow();
    PostNewSelection();
    return;
  }
  switch (scroll) {
    case EventCode::ScrollUp:
      if (current_ > 1) {
        --current_;
      } else {
        FillPage(1, Direction::Up, true);
      }
      break;
    case EventCode::ScrollDown:
      if (current_ < static_cast<long>(page_.size())) {
        ++current_;
      } else {
        FillPage(1, Direction::Down, true);
        current_ = static_cast<long>(page_.size());
      }
      break;
    case EventCode::PageUp: {
      long left = FillPage(n, Direction::Up, true);
      current_ = std::max(1L, current_ - left);
      break;
    }
    case EventCode::PageDown: {
      long left = FillPage(n, Direction::Down, true);
      current_ = std::min(static_cast<long>(page_.size()), current_ + left);
      break;
    }
    case EventCode::ScrollTop:
      page_.clear();
      ResetView();
      FillPage(n, Direction::Down, true);
      current_ = page_.empty() ? 0 : 1;
      break;
    case EventCode::ScrollBottom: {
      page_.clear();
      const BrowseOrder& order = currentOrder();
      if (order.range && order.atEnd) {
        // the walk back starts at the range's other end
        order.atEnd();
        files::SetFrom(*desc_.file, order.key);
        if (files::ErrorCode() != 0) ShowWarning(36);
      } else {
        ResetView();
      }
      FillPage(n, Direction::Up, true);
      current_ = static_cast<long>(page_.size());
      break;
    }
    default:
      return;
  }
  showPage();
  selectRow();
  PostNewSelection();
}

void Browse::TakeEntry() {
  if (current_ < 1 || current_ > static_cast<long>(page_.size())) return;
  const Entry& e = page_[static_cast<size_t>(current_ - 1)];
  for (size_t i = 0; i < desc_.fields.size() && i < e.values.size(); ++i)
    files::SetValue(fieldOf(desc_.fields[i]), e.values[i]);
}

bool Browse::RegetSelected() {
  if (page_.empty()) return true;
  long sel = window_->GetLong(list_, Prop::Selected);
  if (sel >= 1 && sel <= static_cast<long>(page_.size())) current_ = sel;
  if (current_ < 1 || current_ > static_cast<long>(page_.size())) current_ = 1;
  const files::Declaration& file = *desc_.file;
  files::Watch(file);
  files::Reget(file, page_[static_cast<size_t>(current_ - 1)].position);
  if (files::ErrorCode() != 0) {
    // Deleted elsewhere: the driver left no current record; the buffer must
    // not pass for the record either, so nothing the form writes or
    // deletes can reach another record.
    files::Clear(file);
    return false;
  }
  return true;
}

void Browse::RefreshBrowse() {
  if (window_->GetLong(0, Prop::AcceptAll) != 0) return;
  if (order_ == 0) order_ = 1;
  if (desc_.currentOrder) order_ = std::clamp(desc_.currentOrder(*this), 1L, static_cast<long>(desc_.orders.size()));
  const bool restart = desc_.restartPage && desc_.restartPage(*this);
  if (order_ != previousOrder_ || refreshPending_ || restart) {
    const bool first = previousOrder_ == 0;
    if (order_ != previousOrder_ && !first) ClearLocator();
    RegetSelected();
    ResetView();
    if (restart && !first) {
      page_.clear();
      ResetPage(ResetMode::FromStart);
      PostNewSelection();
    } else if (first) {
      if (selector()) {
        LocateRecord(LocateMode::ByValue);
      } else {
        page_.clear();
        ResetPage(ResetMode::FromStart);
        PostNewSelection();
      }
    } else {
      LocateRecord(LocateMode::ByPosition);
    }
    previousOrder_ = order_;
    if (desc_.thumbStops) buildScrollStops();
  }
  if (!page_.empty()) TakeEntry();
  if (selector()) {
    if (int sel = control(desc_.selectButton)) {
      window_->Set(sel, Prop::Default, 1L);
      window_->Set(sel, Prop::Disable, page_.empty() ? 1L : 0L);
    }
  }
  const BrowseOrder& order = currentOrder();
  if (!order.locatorField.empty()) {
    files::FieldRef f = files::FindField(*desc_.file, order.locatorField);
    if (order.locator == LocatorKind::Entry) {
      files::SetValue(f, IsNumericField(f) ? files::Value(std::int64_t{0}) : files::Value(std::string()));
    } else if (order.locator == LocatorKind::Incremental) {
      files::SetValue(f, locatorText_);
    }
  }
  if (desc_.thumbStops) window_->Set(list_, Prop::VScrollPos, thumb_);
  if (desc_.afterRefresh) desc_.afterRefresh(*this);
  window_->Display();
  refreshPending_ = false;
}

void Browse::PostNewSelection() {
  if (selectionPending_) return;
  selectionPending_ = true;
  window_->Post(EventCode::NewSelection, list_);
}

void Browse::CallForm(long req) {
  CallRequest() = req;
  CallNavigation() = 0;
  if (desc_.form) desc_.form();
  frame_.response = CallResponse();
  ResetView();
  ClearLocator();
  if (desc_.afterForm) desc_.afterForm(*this);
}

void Browse::RemoveCurrentRow() {
  if (current_ < 1 || current_ > static_cast<long>(page_.size())) return;
  page_.erase(page_.begin() + (current_ - 1));
  showPage();
}

void Browse::ClearLocator() {
  locatorText_.clear();
  locatorCount_ = 0;
}

// ---------------------------------------------------------------- actions

void Browse::afterAction() {
  PostNewSelection();
  window_->Select(list_);
  frame_.request = frame_.entryRequest;
  frame_.response = response::Cancelled;
  RefreshBrowse();
}

namespace {
void PrepareInsert(const BrowseDesc& desc) {
  const files::Declaration& file = *desc.file;
  files::Reget(file, files::Position{});  // the file is left without a current record
  if (desc.prepareInsert) {
    desc.prepareInsert();
  } else {
    files::Clear(file);
    for (const files::BlobDecl& b : file.blobs) files::BlobEmpty(file, b.name);
  }
}
}  // namespace

files::FieldRef Browse::fieldOf(const std::string& name) const {
  files::FieldRef f = files::FindField(*desc_.file, name);
  if (f.valid()) return f;
  for (const BrowseJoin& j : desc_.joins)
    if (f = files::FindField(*j.file, name); f.valid()) return f;
  return f;
}

void Browse::readJoins() {
  for (const BrowseJoin& j : desc_.joins) {
    const files::Value v = files::GetValue(files::FindField(*desc_.file, j.from));
    files::Clear(*j.file);
    files::SetValue(files::FindField(*j.file, j.to), v);
    if (!j.from2.empty())
      files::SetValue(files::FindField(*j.file, j.to2), files::GetValue(files::FindField(*desc_.file, j.from2)));
    files::Get(*j.file, j.key);
    if (files::ErrorCode() != 0) files::Clear(*j.file);
  }
}

void Browse::Insert() {
  RegetSelected();
  PrepareInsert(desc_);
  CallForm(request::Insert);
  saveAndMoveLoop(request::Insert);
  afterInsertOrChange();
}

// The form asked to save and move on: the page goes where the saved record
// now stands, moves as asked and the form is called again on the row it
// reached (or, for 2000 and a next record while inserting, on a new one).
void Browse::saveAndMoveLoop(long request) {
  while (desc_.saveAndMove) {
    const long nav = CallNavigation();
    CallNavigation() = 0;
    if (nav == 0) return;
    if (frame_.response == response::Completed) {
      LocateRecord(LocateMode::ByPosition);
    } else {
      ResetPage(ResetMode::KeepPage);
    }
    if (nav == 2000 || (nav == 2008 && request == request::Insert)) {
      request = request::Insert;
      PrepareInsert(desc_);
      CallForm(request);
      continue;
    }
    EventCode move = EventCode::None;
    switch (nav) {
      case 2004: move = EventCode::ScrollBottom; break;
      case 2005: move = EventCode::ScrollTop; break;
      case 2006: move = EventCode::PageDown; break;
      case 2007: move = EventCode::PageUp; break;
      case 2008: move = EventCode::ScrollDown; break;
      case 2009: move = EventCode::ScrollUp; break;
      default: return;
    }
    ScrollList(move);
    if (page_.empty() || !RegetSelected()) return;
    request = request::Change;
    CallForm(request);
  }
}

// A completed form shows its record where it now stands; a cancelled one
// reads the page again where it stood.
void Browse::afterInsertOrChange() {
  if (frame_.response == response::Completed) {
    LocateRecord(LocateMode::ByPosition);
  } else {
    ResetPage(ResetMode::KeepPage);
  }
  if (desc_.thumbStops) buildScrollStops();
  afterAction();
}

// A row whose record another station deleted opens no change form: the form
// would show and save a cleared buffer. The page is read again, without the
// row. (A delete goes on to its form, which finds nothing to delete.)
bool Browse::staleRow() {
  if (RegetSelected()) return false;
  ResetPage(ResetMode::KeepPage);
  afterAction();
  return true;
}

void Browse::Change() {
  if (staleRow()) return;
  CallForm(request::Change);
  saveAndMoveLoop(request::Change);
  afterInsertOrChange();
}

void Browse::Delete() {
  RegetSelected();
  CallForm(request::Delete);
  if (frame_.response == response::Completed) RemoveCurrentRow();
  ResetPage(page_.empty() ? ResetMode::FromStart : ResetMode::KeepPage);
  if (desc_.thumbStops) buildScrollStops();
  afterAction();
}

void Browse::Select() {
  RegetSelected();
  frame_.response = response::Completed;
  window_->Post(EventCode::CloseWindow);
}

void Browse::CloseBrowse() {
  RegetSelected();
  frame_.response = response::Cancelled;
  window_->Post(EventCode::CloseWindow);
}

void Browse::ToggleDirection() {
  descending_ = !descending_;
  if (int b = control(desc_.directionButton))
    window_->Set(b, Prop::Text, WindowText(descending_ ? desc_.descendingText : desc_.ascendingText));
  rt::SetKeycode(0);
  refreshPending_ = true;
  RefreshBrowse();
  window_->Select(list_);
}

void Browse::pressButton(const std::string& use) {
  int c = control(use);
  if (c == 0) return;
  if (window_->GetLong(c, Prop::Disable) != 0 || window_->GetLong(c, Prop::Hide) != 0) return;
  window_->Post(EventCode::Accepted, c);
}

// ---------------------------------------------------------------- locators

void Browse::stepLocator(const std::string& ch) {
  const BrowseOrder& order = currentOrder();
  files::FieldRef f = files::FindField(*desc_.file, order.locatorField);
  auto begins = [&] { return FirstUpper(ValueText(files::GetValue(f))) == text::Upper(ch); };
  if (begins()) {
    if (current_ < static_cast<long>(page_.size())) {
      ++current_;
    } else {
      FillPage(1, Direction::Down, true);
      current_ = static_cast<long>(page_.size());
    }
    showPage();
    TakeEntry();
  }
  if (begins()) {
    selectRow();
    return;
  }
  if (IsNumericField(f)) {
    files::SetValue(f, static_cast<std::int64_t>(ch[0] >= '0' && ch[0] <= '9' ? ch[0] - '0' : 0));
  } else {
    files::SetValue(f, ch);
  }
  LocateRecord(LocateMode::ByValue);
}

void Browse::incrementalLocator(rt::KeyCode k) {
  const BrowseOrder& order = currentOrder();
  if (k == rt::key::Backspace) {
    if (locatorCount_ == 0) return;
    --locatorCount_;
    locatorText_ = text::Clip(locatorText_, static_cast<size_t>(std::min<long>(locatorCount_, kLocatorWidth)));
  } else {
    std::string ch = k == rt::key::Space ? std::string(" ") : KeyCharacter(k, rt::KeyChar());
    if (ch.empty()) return;
    std::string kept = text::Clip(locatorText_, static_cast<size_t>(std::min<long>(locatorCount_, kLocatorWidth)));
    if (text::Length(kept) < static_cast<size_t>(locatorCount_)) kept = text::Pad(kept, static_cast<size_t>(std::min<long>(locatorCount_, kLocatorWidth)));
    locatorText_ = text::Clip(kept + ch, kLocatorWidth);
    ++locatorCount_;
  }
  files::SetValue(files::FindField(*desc_.file, order.locatorField), locatorText_);
  LocateRecord(LocateMode::ByValue);
}

void Browse::entryLocatorAccepted() {
  const BrowseOrder& order = currentOrder();
  files::FieldRef f = files::FindField(*desc_.file, order.locatorField);
  // The entry's Accepted has put its text into the locator field already.
  std::string value = ValueText(files::GetValue(f));
  if (text::TrimRight(value).empty() || (IsNumericField(f) && value == "0")) return;
  LocateRecord(LocateMode::ByValue);
  if (order.locator == LocatorKind::Incremental) {
    // Typing on the list goes on from the text given in the entry.
    locatorText_ = text::Clip(value, kLocatorWidth);
    locatorCount_ = static_cast<long>(text::Length(text::TrimRight(value)));
  }
  window_->Select(list_);
  PostNewSelection();
}

void Browse::takeKeyChar(const std::string& ch) {
  const BrowseOrder& order = currentOrder();
  switch (order.locator) {
    case LocatorKind::Step:
      stepLocator(ch);
      break;
    case LocatorKind::Entry:
      if (int e = control(desc_.locatorEntry)) {
        window_->Select(e);
        window_->Set(e, Prop::ScreenText, window_->Get(e, Prop::ScreenText) + ch);
      }
      break;
    default:
      break;
  }
}

// ---------------------------------------------------------------- list events

void Browse::onAlertKey() {
  const rt::KeyCode k = rt::Keycode();
  const bool rows = !page_.empty();
  switch (k) {
    case rt::key::MouseLeftDouble:
      if (rows) {
        if (selector()) {
          pressButton(desc_.selectButton);
          return;
        }
        pressButton(desc_.changeButton);
        TakeEntry();
      }
      break;
    case rt::key::Insert:
      pressButton(desc_.insertButton);
      break;
    case rt::key::Delete:
      if (rows) pressButton(desc_.deleteButton);
      break;
    case rt::key::CtrlEnter:
      if (rows) pressButton(desc_.changeButton);
      break;
    case rt::key::MouseRight:
      if (skipRightAlert_) {  // the click's own selection event opened the popup
        skipRightAlert_ = false;
        rt::SetKeycode(0);
        return;
      }
      break;
    default:
      if (rows) {
        const BrowseOrder& order = currentOrder();
        if (order.locator == LocatorKind::Incremental) {
          incrementalLocator(k);
        } else {
          std::string ch = KeyCharacter(k, rt::KeyChar());
          if (!ch.empty() && ch != " ") takeKeyChar(ch);
        }
      }
      break;
  }
  PostNewSelection();
}

void Browse::onNewSelection() {
  selectionPending_ = false;
  if (rt::Keycode() == rt::key::MouseRight) {
    openPopup();
    return;
  }
  if (page_.empty()) return;
  long sel = window_->GetLong(list_, Prop::Selected);
  if (sel >= 1 && sel <= static_cast<long>(page_.size())) current_ = sel;
  TakeEntry();
  if (desc_.thumbStops) updateThumb();
  RefreshBrowse();
}

// ---------------------------------------------------------------- popup

namespace {
struct PopupAction {
  BrowsePopupItem::Kind kind;
  std::string button;
  size_t column = 0;
};
}  // namespace

void Browse::openPopup() {
  const bool rows = !page_.empty();
  std::vector<BrowsePopupItem> items = desc_.popup;
  if (items.empty()) {
    using K = BrowsePopupItem::Kind;
    auto item = [](K kind) {
      BrowsePopupItem it;
      it.kind = kind;
      return it;
    };
    if (!desc_.insertButton.empty()) items.push_back(item(K::Insert));
    if (!desc_.changeButton.empty()) items.push_back(item(K::Change));
    if (!desc_.deleteButton.empty()) items.push_back(item(K::Delete));
    if (!desc_.selectButton.empty()) {
      items.push_back(item(K::Separator));
      items.push_back(item(K::Select));
    }
    if (!desc_.directionButton.empty()) {
      items.push_back(item(K::Separator));
      items.push_back(item(K::Direction));
    }
    if (desc_.keptFormat) {
      items.push_back(item(K::Separator));
      items.push_back(item(K::Columns));
    }
  }
  auto disabledButton = [&](const std::string& use) {
    int c = control(use);
    return c == 0 || window_->GetLong(c, Prop::Disable) != 0;
  };
  std::string text;
  std::vector<PopupAction> actions;  // by popup number - 1
  auto add = [&](const BrowsePopupItem& it, std::string caption, bool disabled, const std::string& button) {
    if (!text.empty()) text += "|";
    if (disabled) text += "~";
    if (!it.icon.empty()) text += "[" + std::to_string(kPopupIconProp) + "(~" + it.icon + ")]";
    text += caption;
    actions.push_back({it.kind, button});
  };
  for (const BrowsePopupItem& it : items) {
    using K = BrowsePopupItem::Kind;
    switch (it.kind) {
      case K::Separator:
        if (!text.empty()) text += "|";
        text += "-";
        break;
      case K::Insert:
        add(it, WindowText(10), disabledButton(desc_.insertButton), desc_.insertButton);
        break;
      case K::Change:
        add(it, WindowText(11), disabledButton(desc_.changeButton) || !rows, desc_.changeButton);
        break;
      case K::Delete:
        add(it, WindowText(12), disabledButton(desc_.deleteButton) || !rows, desc_.deleteButton);
        break;
      case K::Select:
        add(it, WindowText(13), !selector() || disabledButton(desc_.selectButton) || !rows, desc_.selectButton);
        break;
      case K::Direction: {
        BrowsePopupItem plain = it;
        plain.icon.clear();
        add(plain, WindowText(descending_ ? desc_.descendingText : desc_.ascendingText),
            disabledButton(desc_.directionButton) || !rows, desc_.directionButton);
        break;
      }
      case K::Button: {
        int c = control(it.button);
        std::string caption = it.text != 0 ? WindowText(it.text) : (c ? window_->Get(c, Prop::Text) : std::string());
        add(it, caption, disabledButton(it.button) || (it.needsRows && !rows), it.button);
        break;
      }
      case K::Columns: {
        rt::ListFormat f = rt::ParseListFormat(window_->Get(list_, Prop::Format));
        if (!text.empty()) text += "|";
        text += WindowText(40) + "{";
        for (size_t i = 0; i < f.columns.size(); ++i) {
          if (i != 0) text += "|";
          if (f.columns[i].width > 0) text += "+";
          std::string title = f.columns[i].hasHeader && !text::TrimRight(f.columns[i].header).empty()
                                  ? f.columns[i].header
                                  : WindowText(41);
          text += title;
          actions.push_back({K::Columns, {}, i});
        }
        text += "}";
        break;
      }
    }
  }
  int chosen = rt::PopupMenu(text);
  rt::SetKeycode(0);
  skipRightAlert_ = true;
  if (chosen < 1 || chosen > static_cast<int>(actions.size())) return;
  const PopupAction& a = actions[static_cast<size_t>(chosen - 1)];
  if (a.kind == BrowsePopupItem::Kind::Columns) {
    flipColumn(a.column);
    return;
  }
  pressButton(a.button);
}

// ---------------------------------------------------------------- thumb stops

void Browse::buildScrollStops() {
  const files::Declaration& file = *desc_.file;
  const BrowseOrder& order = currentOrder();
  files::FieldRef f = files::FindField(file, order.locatorField);
  if (!f.valid()) return;
  auto bound = [&](bool last, std::string& out) {
    ResetView();
    if (last) {
      files::Previous(file);
    } else {
      files::Next(file);
    }
    int err = files::ErrorCode();
    if (err == files::kNoRecord) return false;
    if (err != 0) {
      readFailed();
      return false;
    }
    out = ValueText(files::GetValue(f));
    return true;
  };
  std::string high, low;
  bool ok = bound(true, high) && bound(false, low);
  if (ok) {
    ScrollStops stops;
    stops.Setup(low, high, file.fields[static_cast<size_t>(f.field)].size);
    scrollStops_.clear();
    for (int i = 0; i < kStopCount; ++i) scrollStops_.push_back(stops.Next());
  }
  TakeEntry();
}

void Browse::updateThumb() {
  if (static_cast<long>(page_.size()) < items()) {
    window_->Set(list_, Prop::VScroll, 0L);
    return;
  }
  window_->Set(list_, Prop::VScroll, 1L);
  if (scrollStops_.empty()) return;
  files::FieldRef f = files::FindField(*desc_.file, currentOrder().locatorField);
  std::string value = text::Upper(ValueText(files::GetValue(f)));
  thumb_ = kStopCount + 1;
  for (size_t i = 0; i < scrollStops_.size(); ++i)
    if (StopCompare(scrollStops_[i], value) >= 0) {
      thumb_ = i == 0 ? 0 : static_cast<long>(i) + 1;
      break;
    }
}

void Browse::onScrollDrag() {
  long pos = window_->GetLong(list_, Prop::VScrollPos);
  if (pos <= 1) {
    window_->Post(EventCode::ScrollTop, list_);
  } else if (pos >= kStopCount) {
    window_->Post(EventCode::ScrollBottom, list_);
  } else if (static_cast<size_t>(pos) <= scrollStops_.size()) {
    files::SetValue(files::FindField(*desc_.file, currentOrder().locatorField), scrollStops_[static_cast<size_t>(pos - 1)]);
    LocateRecord(LocateMode::ByValue);
  }
}

// ---------------------------------------------------------------- kept format

void Browse::keepFormatAtOpen() {
  const std::string designed = window_->Get(list_, Prop::Format);
  const std::string original = GETINI(desc_.procedure, kOriginalKey, designed, SettingsFile);
  WriteIni(desc_.procedure, kOriginalKey, designed, SettingsFile);
  if (text::TrimRight(original) != text::TrimRight(designed)) {
    // the design changed: the kept format goes now, not only at the close,
    // so that the two keys never pair an old format with the new design
    WriteIni(desc_.procedure, kFormatKey, designed, SettingsFile);
  } else {
    std::string kept = GETINI(desc_.procedure, kFormatKey, designed, SettingsFile);
    rt::ListFormat k = rt::ParseListFormat(kept);
    rt::ListFormat d = rt::ParseListFormat(designed);
    // A damaged or foreign value keeps the designed format.
    if (k.ok && k.columns.size() == d.columns.size()) window_->Set(list_, Prop::Format, kept);
  }
  rt::ListFormat d = rt::ParseListFormat(designed);
  rt::ListFormat now = rt::ParseListFormat(window_->Get(list_, Prop::Format));
  notedWidths_.clear();
  for (size_t i = 0; i < now.columns.size(); ++i) {
    int w = now.columns[i].width;
    notedWidths_.push_back(w > 0 ? w : (i < d.columns.size() ? d.columns[i].width : 0));
  }
}

void Browse::flipColumn(size_t column) {
  rt::ListFormat f = rt::ParseListFormat(window_->Get(list_, Prop::Format));
  if (column >= f.columns.size() || column >= notedWidths_.size()) return;
  rt::ListColumn& c = f.columns[column];
  if (c.width > 0) {
    notedWidths_[column] = c.width;
    c.width = 0;
  } else {
    c.width = notedWidths_[column];
  }
  window_->Set(list_, Prop::Format, rt::FormatListFormat(f));
}

// ---------------------------------------------------------------- the procedure

bool Browse::handleEvent(const rt::Event& e) {
  if (desc_.onEvent && desc_.onEvent(*this, e)) return true;
  switch (e.code) {
    case EventCode::OpenWindow:
      if (!opened_) {
        RefreshBrowse();
        opened_ = true;
      }
      window_->Select(list_);
      return true;
    case EventCode::GainFocus:
      refreshPending_ = true;
      RefreshBrowse();
      return true;
    case EventCode::Rejected:
      RefuseValue(*window_, e.control);
      return true;
    case EventCode::Sized:
      if (desc_.sizing == BrowseSizing::DesignMinimum) {
        rt::Rect at = window_->GetPosition(0);
        rt::Rect min = desc_.window.at;
        if (at.w < min.w || at.h < min.h) {
          at.w = std::max(at.w, min.w);
          at.h = std::max(at.h, min.h);
          window_->SetPosition(0, at);
        }
      }
      refreshPending_ = true;
      RefreshBrowse();
      return true;
    default:
      break;
  }
  if (e.control == 0) return false;
  if (e.control == list_) {
    switch (e.code) {
      case EventCode::NewSelection:
        onNewSelection();
        return true;
      case EventCode::AlertKey:
        onAlertKey();
        return true;
      case EventCode::ScrollUp:
      case EventCode::ScrollDown:
      case EventCode::PageUp:
      case EventCode::PageDown:
      case EventCode::ScrollTop:
      case EventCode::ScrollBottom:
        ClearLocator();
        ScrollList(e.code);
        return true;
      case EventCode::ScrollDrag:
        if (desc_.thumbStops) onScrollDrag();
        return true;
      default:
        return false;
    }
  }
  if (e.code != EventCode::Accepted) return false;
  auto is = [&](const std::string& use) { return !use.empty() && e.control == control(use); };
  if (is(desc_.locatorEntry)) {
    entryLocatorAccepted();
  } else if (is(desc_.insertButton)) {
    Insert();
  } else if (is(desc_.changeButton)) {
    Change();
  } else if (is(desc_.deleteButton)) {
    Delete();
  } else if (is(desc_.selectButton)) {
    Select();
  } else if (is(desc_.closeButton)) {
    CloseBrowse();
  } else if (is(desc_.directionButton)) {
    ToggleDirection();
  } else {
    return false;
  }
  return true;
}

void Browse::Run() {
  if (desc_.openFiles && desc_.openFiles() != 0) {
    frame_.Leave();
    return;
  }
  window_ = std::make_unique<rt::Window>(desc_.window);
  if (desc_.sizing != BrowseSizing::Fixed) {
    window_->Open();
    window_->Set(0, Prop::Resize, 1L);
  } else {
    window_->Open();
  }
  list_ = window_->Control(desc_.list);
  RestoreWindowPlace(SettingsFile, desc_.procedure);
  if (desc_.lineHeightFactor != 1.0) {
    long h = window_->GetLong(list_, Prop::LineHeight);
    window_->Set(list_, Prop::LineHeight, std::lround(static_cast<double>(h) * desc_.lineHeightFactor));
  }
  if (desc_.keptFormat) keepFormatAtOpen();
  if (int sel = control(desc_.selectButton)) {
    if (selector()) {
      window_->Set(sel, Prop::Default, 1L);
      window_->Set(sel, Prop::Hide, 0L);
      window_->Set(sel, Prop::Disable, 0L);
    } else {
      window_->Set(sel, Prop::Hide, 1L);
      window_->Set(sel, Prop::Disable, 1L);
    }
  }
  for (rt::KeyCode k : desc_.keys) window_->Alert(list_, k);
  bool letters = false, incremental = false;
  for (const BrowseOrder& o : desc_.orders) {
    letters = letters || o.locator != LocatorKind::None;
    incremental = incremental || o.locator == LocatorKind::Incremental;
  }
  if (letters) {
    for (rt::KeyCode k = 'A'; k <= 'Z'; ++k) {
      window_->Alert(list_, k);
      window_->Alert(list_, k | rt::key::Shift);
    }
    for (rt::KeyCode k = '0'; k <= '9'; ++k) window_->Alert(list_, k);
    for (rt::KeyCode k = 0x60; k <= 0x69; ++k) window_->Alert(list_, k);
    window_->Alert(list_, rt::key::Character);
    window_->Alert(list_, rt::key::Character | rt::key::Shift);
  }
  if (incremental) {
    window_->Alert(list_, rt::key::Backspace);
    window_->Alert(list_, rt::key::Space);
  }
  descending_ = desc_.descendingAtOpen;
  if (int b = control(desc_.directionButton))
    window_->Set(b, Prop::Text, WindowText(descending_ ? desc_.descendingText : desc_.ascendingText));
  if (desc_.afterOpen) desc_.afterOpen(*this);

  while (window_->Accept()) handleEvent(window_->event());

  if (desc_.closeFiles) desc_.closeFiles();
  if (desc_.keptFormat) WriteIni(desc_.procedure, kFormatKey, window_->Get(list_, Prop::Format), SettingsFile);
  SaveWindowPlace(SettingsFile, desc_.procedure);
  window_->Close();
  frame_.Leave();
  page_.clear();
}

}  // namespace kest::core
