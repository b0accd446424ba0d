#include "platform/files/view.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <unordered_map>
#include <unordered_set>

#include "platform/files/driver.h"
#include "platform/files/files.h"
#include "platform/text/text.h"

namespace kest::files {

namespace {

struct FileOfView {
  ViewFile desc;
  std::vector<FieldRef> link_from;  // parent fields
  std::vector<FieldRef> link_to;    // the child's key components they fill
  std::vector<FieldRef> projected;  // fields a row sets
  std::vector<int> elements;        // DIM elements of each field (by field index)
  std::vector<std::size_t> kept_slots;  // buffer cells of the fields a row leaves as they are
  std::vector<detail::Cell> kept_cells;  // their values while a row is read
  // The link fills every component of a unique key: the range holds one
  // record at most, found by one read instead of a walk.
  bool single = false;
  // Rows share this file's records (a parent, a looked-up name): they are
  // read again from the cache while the file is unchanged.
  bool repeats = false;
  detail::RegetCache cache;

  // The records the walk read, kept as the rows use them: the projected
  // cells, split by kind. While the file stays as it was when the view was
  // opened (its stamp), a row is delivered from them, which is what reading
  // the record again would give; once it changed, the rows read it again.
  std::vector<std::size_t> int_slots, text_slots;  // projected buffer cells
  std::unordered_map<std::int64_t, std::uint32_t> stored;  // record -> index
  std::vector<std::int64_t> stored_ints, stored_revs;
  std::vector<std::string> stored_texts;
  std::vector<std::vector<std::string>> stored_blobs;  // only for a file with BLOBs
  bool has_blobs = false;
  detail::FileStamp stamp;
  bool live = false;

  // A single record's lookups during the walk, by the link values: the
  // record as read (every cell), or none (row 0).
  struct Found {
    std::int64_t row = 0, rev = 0;
    std::vector<detail::Cell> cells;
    std::vector<std::string> blobs;
  };
  std::unordered_map<std::string, Found> found;

  // A file of many records per parent read whole once, in the order of its
  // key, instead of one range read per parent record: each parent's range
  // is a run of it, found by the link values as keys compare them.
  bool gathered = false;
  std::vector<Found> all;
  std::unordered_map<std::string, std::pair<std::size_t, std::size_t>> runs;  // [begin, end) of all
  std::size_t at = 0, end = 0;

  void Forget() {
    stored.clear();
    stored_ints = {};
    stored_revs = {};
    stored_texts = {};
    stored_blobs = {};
  }
};

struct Row {
  std::vector<std::int64_t> records;  // per file; 0: no record (cleared)
  std::vector<SortItem> keys;     // texts already folded as keys compare them
};

std::string AsText(const SortItem& item) {
  if (const auto* s = std::get_if<std::string>(&item.value)) return *s;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.15g", std::get<double>(item.value));
  return buf;
}

// Texts are folded once when the row is kept, not at every comparison.
void FoldKeys(std::vector<SortItem>& keys) {
  for (SortItem& item : keys) {
    if (auto* s = std::get_if<std::string>(&item.value)) *s = text::FoldKey(*s);
  }
}

int CompareItem(const SortItem& a, const SortItem& b) {
  const auto* da = std::get_if<double>(&a.value);
  const auto* db = std::get_if<double>(&b.value);
  if (da != nullptr && db != nullptr) return *da < *db ? -1 : (*da > *db ? 1 : 0);
  const auto* sa = std::get_if<std::string>(&a.value);
  const auto* sb = std::get_if<std::string>(&b.value);
  if (sa != nullptr && sb != nullptr) {
    const int r = sa->compare(*sb);
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
  }
  return text::KeyCompare(AsText(a), AsText(b));
}

bool EqualValues(const Value& a, const Value& b) {
  const auto* sa = std::get_if<std::string>(&a);
  const auto* sb = std::get_if<std::string>(&b);
  if (sa != nullptr && sb != nullptr) return text::KeyEqual(*sa, *sb);
  if (sa != nullptr || sb != nullptr) return false;
  return a == b;
}

Position AtRecord(std::int64_t record) {
  Position p;
  p.record = record;
  return p;
}

int Elements(const FieldDecl& f) { return f.dim == 0 ? 1 : f.dim; }

// The link values of a lookup as one text; values that differ only as keys
// fold them are two entries that find the same record.
void AppendTag(std::string& tag, const Value& v) {
  if (const auto* i = std::get_if<std::int64_t>(&v)) {
    tag += 'i';
    tag += std::to_string(*i);
  } else if (const auto* d = std::get_if<double>(&v)) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "d%.17g", *d);
    tag += buf;
  } else {
    const std::string& t = std::get<std::string>(v);
    tag += 's';
    tag += std::to_string(t.size());
    tag += ':';
    tag += t;
  }
  tag += '|';
}

// A bound on the lookups the walk remembers per file; past it, it starts again.
constexpr std::size_t kMaxFound = 16384;
// A file of more records than this is read range by range instead.
constexpr std::size_t kMaxGathered = 250000;

// The values of a range as keys compare them.
std::string RangeTag(const std::vector<FieldRef>& fields) {
  std::string tag;
  for (const FieldRef& ref : fields) {
    Value v = GetValue(ref);
    if (auto* t = std::get_if<std::string>(&v)) *t = text::FoldKey(*t);
    AppendTag(tag, v);
  }
  return tag;
}

}  // namespace

struct View::State {
  std::vector<FileOfView> files;
  std::vector<Row> rows;
  // The order the walk visits the files in: a file that holds one record
  // per parent at most comes right after its parent, so that it is looked
  // up once per parent record, not once per row of the files after it.
  // Rows come out in the same order, since such a file never multiplies
  // them.
  std::vector<std::size_t> walk_order;
  std::size_t next = 0;
  std::int64_t checked = 0;  // when the stamps were last looked at
  std::int64_t recheck = detail::kRecheckMicros;  // how long a look holds
  bool open = false;
  bool failed = false;
  int failed_error = 0;  // the code of the read that failed
  std::string failed_detail;  // and what it said (the column, the file)

  void Failed() {
    if (!failed) {
      failed_error = ErrorCode();
      failed_detail = FileErrorText();
    }
    failed = true;
  }

  void Compile(const ViewDesc& desc) {
    files.clear();
    for (const ViewFile& vf : desc.files) {
      FileOfView f;
      f.desc = vf;
      const Declaration& d = *vf.file;
      if (vf.parent >= 0) {
        const Declaration& parent = *desc.files[static_cast<std::size_t>(vf.parent)].file;
        const KeyDecl* key = nullptr;
        for (const KeyDecl& k : d.keys) {
          if (text::KeyEqual(k.name, vf.key)) key = &k;
        }
        for (std::size_t i = 0; i < vf.link.size() && key != nullptr && i < key->components.size(); ++i) {
          f.link_from.push_back(FindField(parent, vf.link[i]));
          f.link_to.push_back(FindField(d, key->components[i]));
        }
        f.single = key != nullptr && (key->flags & (kDup | kIndex)) == 0 && !key->components.empty() &&
                   f.link_to.size() == key->components.size();
      }
      for (std::size_t i = 0; i < d.fields.size(); ++i) {
        const FieldRef ref{&d, static_cast<int>(i)};
        bool projected = vf.fields.empty();
        for (const std::string& name : vf.fields) {
          if (text::KeyEqual(name, d.fields[i].name)) projected = true;
        }
        f.elements.push_back(Elements(d.fields[i]));
        if (projected) {
          f.projected.push_back(ref);
        } else {
          const auto first = static_cast<std::size_t>(detail::Compile(d).first_slot[i]);
          for (int e = 0; e < f.elements.back(); ++e) f.kept_slots.push_back(first + static_cast<std::size_t>(e));
        }
      }
      f.kept_cells.resize(f.kept_slots.size());
      const detail::Compiled& c = detail::Compile(d);
      for (const FieldRef& ref : f.projected) {
        const auto first = static_cast<std::size_t>(c.first_slot[static_cast<std::size_t>(ref.field)]);
        const bool is_string = d.fields[static_cast<std::size_t>(ref.field)].type == FieldType::String;
        for (int e = 0; e < f.elements[static_cast<std::size_t>(ref.field)]; ++e) {
          (is_string ? f.text_slots : f.int_slots).push_back(first + static_cast<std::size_t>(e));
        }
      }
      f.has_blobs = !c.blob_columns.empty();
      files.push_back(std::move(f));
    }
    walk_order.clear();
    if (files.empty()) return;
    PlaceWithSingles(0);
    for (std::size_t i = 1; i < files.size(); ++i) {
      if (!files[i].single) PlaceWithSingles(i);
    }
  }
  void PlaceWithSingles(std::size_t index) {
    walk_order.push_back(index);
    for (std::size_t j = index + 1; j < files.size(); ++j) {
      if (files[j].single && files[j].desc.parent == static_cast<int>(index)) PlaceWithSingles(j);
    }
  }

  // Sets the child's key to the link values and reads the first record of
  // the range; false at its end (ErrorCode 33) or on a failed read.
  bool First(FileOfView& f) {
    const Declaration& d = *f.desc.file;
    files::Clear(d, -1);
    for (std::size_t i = 0; i < f.link_to.size(); ++i) SetValue(f.link_to[i], GetValue(f.link_from[i]));
    if (f.single) {
      std::string tag;
      for (const FieldRef& to : f.link_to) AppendTag(tag, GetValue(to));
      detail::Instance& in = detail::Inst(d);
      if (auto it = f.found.find(tag); it != f.found.end()) {
        if (it->second.row == 0) return false;
        in.buf = it->second.cells;
        in.blobs = it->second.blobs;
        in.cur = it->second.row;
        in.cur_rev = it->second.rev;
        detail::BufferUnknown(in);
        detail::Ok();
        return true;
      }
      files::Get(d, f.desc.key);
      if (ErrorCode() != 0 && ErrorCode() != kNotFound) {
        Failed();
        return false;
      }
      const bool here = ErrorCode() == 0 && InRange(f);
      if (failed) return false;
      if (f.found.size() >= kMaxFound) f.found.clear();
      FileOfView::Found& kept = f.found[tag];
      if (here) kept = {in.cur, in.cur_rev, in.buf, in.blobs};
      return here;
    }
    if (f.gathered) {
      for (std::size_t i = 0; i < f.link_to.size(); ++i) {
        if (!EqualValues(GetValue(f.link_to[i]), GetValue(f.link_from[i]))) return false;
      }
      const auto run = f.runs.find(RangeTag(f.link_to));
      if (run == f.runs.end()) return false;
      f.at = run->second.first;
      f.end = run->second.second;
      Serve(f);
      return true;
    }
    SetFrom(d, f.desc.key);
    files::Next(d);
    return InRange(f);
  }
  bool Following(FileOfView& f) {
    if (f.single) return false;
    if (f.gathered) {
      if (++f.at >= f.end) return false;
      Serve(f);
      return true;
    }
    files::Next(*f.desc.file);
    return InRange(f);
  }
  static void Serve(FileOfView& f) {
    detail::Instance& in = detail::Inst(*f.desc.file);
    const FileOfView::Found& r = f.all[f.at];
    in.buf = r.cells;
    in.blobs = r.blobs;
    in.cur = r.row;
    in.cur_rev = r.rev;
    detail::BufferUnknown(in);
    detail::Ok();
  }

  // Reads the whole file for the walk when it is not too large; false on a
  // failed read.
  bool Gather(FileOfView& f) {
    const Declaration& d = *f.desc.file;
    detail::Instance& in = detail::Inst(d);
    std::string last;
    Set(d, f.desc.key);
    for (files::Next(d); ErrorCode() == 0; files::Next(d)) {
      if (f.all.size() >= kMaxGathered) break;
      std::string tag = RangeTag(f.link_to);
      if (f.all.empty() || tag != last) {
        // a range that comes twice would be a key out of order: read by ranges
        if (!f.runs.try_emplace(tag, f.all.size(), f.all.size()).second) break;
        last = tag;
      }
      f.runs[last].second = f.all.size() + 1;
      f.all.push_back({in.cur, in.cur_rev, in.buf, in.blobs});
    }
    if (ErrorCode() == kNoRecord) {
      f.gathered = true;
      return true;
    }
    const bool read_failed = ErrorCode() != 0;
    f.all = {};
    f.runs.clear();
    return !read_failed;
  }
  bool InRange(FileOfView& f) {
    if (ErrorCode() != 0) {
      if (ErrorCode() != kNoRecord) Failed();
      return false;
    }
    for (std::size_t i = 0; i < f.link_to.size(); ++i) {
      if (!EqualValues(GetValue(f.link_to[i]), GetValue(f.link_from[i]))) return false;
    }
    return true;
  }

  void Walk(std::size_t step, std::vector<std::int64_t>& records, std::vector<bool>& absent,
            const ViewFilter& filter, const ViewSortKeys& sort) {
    if (failed) return;
    if (step == walk_order.size()) {
      if (filter && !filter()) return;
      Row row{records, {}};
      if (sort) {
        row.keys = sort();
        FoldKeys(row.keys);
      }
      for (std::size_t i = 0; i < files.size(); ++i) {
        if (records[i] != 0) KeepRecord(files[i], records[i]);
      }
      rows.push_back(std::move(row));
      return;
    }
    const std::size_t index = walk_order[step];
    FileOfView& f = files[index];
    const Declaration& d = *f.desc.file;
    const bool parent_absent = absent[static_cast<std::size_t>(f.desc.parent)];
    bool any = false;
    if (!parent_absent) {
      for (bool ok = First(f); ok && !failed; ok = Following(f)) {
        any = true;
        records[index] = GetPosition(d).record;
        absent[index] = false;
        Walk(step + 1, records, absent, filter, sort);
      }
    }
    if (failed || any) return;
    ClearProjected(f);
    records[index] = 0;
    absent[index] = true;
    Walk(step + 1, records, absent, filter, sort);
  }

  // The record in the file's buffer, kept once for the rows that use it.
  static void KeepRecord(FileOfView& f, std::int64_t record) {
    const auto [it, added] = f.stored.try_emplace(record, static_cast<std::uint32_t>(f.stored_revs.size()));
    if (!added) return;
    const detail::Instance& in = detail::Inst(*f.desc.file);
    for (std::size_t slot : f.int_slots) f.stored_ints.push_back(in.buf[slot].i);
    for (std::size_t slot : f.text_slots) f.stored_texts.push_back(in.buf[slot].s);
    f.stored_revs.push_back(in.cur_rev);
    if (f.has_blobs) f.stored_blobs.push_back(in.blobs);
  }

  // Delivers a kept record into the buffer, as a read of it would; false
  // when it was not kept.
  static bool Deliver(FileOfView& f, std::int64_t record) {
    const auto it = f.stored.find(record);
    if (it == f.stored.end()) return false;
    const std::size_t at = it->second;
    detail::Instance& in = detail::Inst(*f.desc.file);
    const std::int64_t* ints = f.stored_ints.data() + at * f.int_slots.size();
    for (std::size_t k = 0; k < f.int_slots.size(); ++k) {
      detail::Cell& cell = in.buf[f.int_slots[k]];
      cell.i = ints[k];
      cell.s.clear();
    }
    const std::string* texts = f.stored_texts.data() + at * f.text_slots.size();
    for (std::size_t k = 0; k < f.text_slots.size(); ++k) {
      detail::Cell& cell = in.buf[f.text_slots[k]];
      cell.i = 0;
      cell.s = texts[k];
    }
    if (f.has_blobs) in.blobs = f.stored_blobs[at];
    in.cur = record;
    in.cur_rev = f.stored_revs[at];
    detail::BufferUnknown(in);
    in.watched = in.watch_armed;
    in.watch_armed = false;
    in.c->records_read.fetch_add(1, std::memory_order_relaxed);
    return true;
  }

  // Whether each file is still as the view found it; a file that changed
  // is read again from then on.
  void LookAgain() {
    // Rows delivered from the records the walk kept are never older than
    // the recheck interval: a look costs a system call per file (a round
    // trip to a server), too much for every row.
    const std::int64_t now = detail::SteadyMicros();
    if (checked != 0 && now - checked < recheck) return;
    for (FileOfView& f : files) {
      if (f.live) continue;
      if (!detail::Stamp(*f.desc.file).Same(f.stamp)) {
        f.live = true;
        f.Forget();
      }
    }
    checked = detail::SteadyMicros();
  }

  void ClearProjected(const FileOfView& f) {
    for (const FieldRef& ref : f.projected) {
      const bool is_string = ref.file->fields[static_cast<std::size_t>(ref.field)].type == FieldType::String;
      for (int e = 1; e <= f.elements[static_cast<std::size_t>(ref.field)]; ++e) {
        SetValue(ref, is_string ? Value{std::string()} : Value{std::int64_t{0}}, e);
      }
    }
  }

  // Reads of whole records leave the fields a view does not project as they
  // were: their cells are copied aside before and moved back after.
  static void SetAsideKept(FileOfView& f) {
    const std::vector<detail::Cell>& buf = detail::Inst(*f.desc.file).buf;
    for (std::size_t k = 0; k < f.kept_slots.size(); ++k) f.kept_cells[k] = buf[f.kept_slots[k]];
  }
  static void PutBackKept(FileOfView& f) {
    detail::Instance& in = detail::Inst(*f.desc.file);
    for (std::size_t k = 0; k < f.kept_slots.size(); ++k) in.buf[f.kept_slots[k]] = std::move(f.kept_cells[k]);
    detail::BufferUnknown(in);
  }

  // Reads a record of a row, changing only the projected fields.
  bool Load(FileOfView& f, const Position& p) {
    SetAsideKept(f);
    if (f.repeats) {
      detail::RegetCached(*f.desc.file, p, f.cache);
    } else {
      Reget(*f.desc.file, p);
    }
    const bool ok = ErrorCode() == 0;
    PutBackKept(f);
    return ok;
  }
};

View::View() : state_(std::make_unique<State>()) {}
View::~View() = default;

void View::Open(const ViewDesc& desc, ViewFilter filter, ViewSortKeys sort) {
  Close();
  State& s = *state_;
  s.Compile(desc);
  if (s.files.empty()) return;
  const Declaration& primary = *s.files[0].desc.file;
  std::vector<std::int64_t> records(s.files.size());
  std::vector<bool> absent(s.files.size(), false);
  // Stamped before the walk reads anything: a change while it runs makes
  // the rows read their records again.
  s.recheck = detail::kRecheckMicros;
  for (FileOfView& f : s.files) {
    f.stamp = detail::Stamp(*f.desc.file);
    if (detail::OnServer(*f.desc.file)) s.recheck = detail::kServerRecheckMicros;
  }
  // The walk reads whole records; what the view does not project is put
  // back afterwards, as if only the projected fields had been read.
  for (FileOfView& f : s.files) State::SetAsideKept(f);
  s.failed = false;
  s.failed_error = 0;
  s.failed_detail.clear();
  for (std::size_t i = 1; i < s.files.size() && !s.failed; ++i) {
    FileOfView& f = s.files[i];
    if (!f.single && !f.link_to.empty() && !s.Gather(f)) s.Failed();
  }
  if (!s.failed) {
    if (s.files[0].desc.key.empty()) {
      Set(primary);
    } else {
      Set(primary, s.files[0].desc.key);
    }
    for (files::Next(primary); ErrorCode() == 0 && !s.failed; files::Next(primary)) {
      records[0] = GetPosition(primary).record;
      s.Walk(1, records, absent, filter, sort);
    }
  }
  const int walk_error = s.failed ? s.failed_error : ErrorCode();
  const std::string walk_detail = s.failed ? s.failed_detail : FileErrorText();
  for (FileOfView& f : s.files) {
    State::PutBackKept(f);
    f.found.clear();
    f.all = {};
    f.runs.clear();
    f.gathered = false;
  }
  if (s.failed || walk_error != kNoRecord) {
    const int error = walk_error;
    s.rows.clear();
    detail::Fail(error != 0 ? error : kNoRecord, walk_detail);
    return;
  }
  if (sort) {
    std::stable_sort(s.rows.begin(), s.rows.end(), [](const Row& a, const Row& b) {
      const std::size_t n = std::min(a.keys.size(), b.keys.size());
      for (std::size_t i = 0; i < n; ++i) {
        int c = CompareItem(a.keys[i], b.keys[i]);
        if (a.keys[i].descending) c = -c;
        if (c != 0) return c < 0;
      }
      return false;
    });
  }
  for (std::size_t i = 0; i < s.files.size(); ++i) {
    std::unordered_set<std::int64_t> distinct;
    for (const Row& row : s.rows) distinct.insert(row.records[i]);
    s.files[i].repeats = distinct.size() * 2 <= s.rows.size();
  }
  s.next = 0;
  s.checked = 0;
  s.open = true;
  detail::Ok();
}

void View::Next() {
  State& s = *state_;
  if (!s.open) {
    detail::Fail(kNotOpen);
    return;
  }
  while (s.next < s.rows.size()) {
    const Row& row = s.rows[s.next++];
    s.LookAgain();
    bool ok = true;
    for (std::size_t i = 0; i < s.files.size() && ok; ++i) {
      if (row.records[i] != 0) {
        FileOfView& f = s.files[i];
        ok = (!f.live && State::Deliver(f, row.records[i])) || s.Load(f, AtRecord(row.records[i]));
      } else {
        s.ClearProjected(s.files[i]);
      }
    }
    // A record another station deleted since the view was opened is passed
    // over with its row, as a live read would not find it either.
    if (ok) {
      detail::Ok();
      return;
    }
  }
  detail::Fail(kNoRecord);
}

void View::Reset() { state_->next = 0; }

void View::Close() {
  state_->rows.clear();
  state_->rows.shrink_to_fit();
  state_->files.clear();
  state_->open = false;
  state_->next = 0;
}

bool View::IsOpen() const { return state_->open; }
std::size_t View::Rows() const { return state_->rows.size(); }

}  // namespace kest::files
