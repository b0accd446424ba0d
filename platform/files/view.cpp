#include "platform/files/view.h"

#include <algorithm>
#include <cstdio>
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
};

struct Row {
  std::vector<Position> records;  // per file; invalid: no record (cleared)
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

int Elements(const FieldDecl& f) { return f.dim == 0 ? 1 : f.dim; }

}  // namespace

struct View::State {
  std::vector<FileOfView> files;
  std::vector<Row> rows;
  std::size_t next = 0;
  bool open = false;
  bool failed = false;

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
      files.push_back(std::move(f));
    }
  }

  // Sets the child's key to the link values and reads the first record of
  // the range; false at its end (ErrorCode 33) or on a failed read.
  bool First(FileOfView& f) {
    const Declaration& d = *f.desc.file;
    files::Clear(d, -1);
    for (std::size_t i = 0; i < f.link_to.size(); ++i) SetValue(f.link_to[i], GetValue(f.link_from[i]));
    if (f.single) {
      detail::GetCached(d, f.desc.key, f.cache);
      if (ErrorCode() == kNotFound) return false;
      return InRange(f);
    }
    SetFrom(d, f.desc.key);
    files::Next(d);
    return InRange(f);
  }
  bool Following(FileOfView& f) {
    if (f.single) return false;
    files::Next(*f.desc.file);
    return InRange(f);
  }
  bool InRange(FileOfView& f) {
    if (ErrorCode() != 0) {
      if (ErrorCode() != kNoRecord) failed = true;
      return false;
    }
    for (std::size_t i = 0; i < f.link_to.size(); ++i) {
      if (!EqualValues(GetValue(f.link_to[i]), GetValue(f.link_from[i]))) return false;
    }
    return true;
  }

  void Walk(std::size_t index, std::vector<Position>& records, std::vector<bool>& absent,
            const ViewFilter& filter, const ViewSortKeys& sort) {
    if (failed) return;
    if (index == files.size()) {
      if (filter && !filter()) return;
      Row row{records, {}};
      if (sort) {
        row.keys = sort();
        FoldKeys(row.keys);
      }
      rows.push_back(std::move(row));
      return;
    }
    FileOfView& f = files[index];
    const Declaration& d = *f.desc.file;
    const bool parent_absent = absent[static_cast<std::size_t>(f.desc.parent)];
    bool any = false;
    if (!parent_absent) {
      for (bool ok = First(f); ok && !failed; ok = Following(f)) {
        any = true;
        const Position here = GetPosition(d);
        records[index] = here;
        absent[index] = false;
        Walk(index + 1, records, absent, filter, sort);
      }
    }
    if (failed || any) return;
    ClearProjected(f);
    records[index] = Position{};
    absent[index] = true;
    Walk(index + 1, records, absent, filter, sort);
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
    std::vector<detail::Cell>& buf = detail::Inst(*f.desc.file).buf;
    for (std::size_t k = 0; k < f.kept_slots.size(); ++k) buf[f.kept_slots[k]] = std::move(f.kept_cells[k]);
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
  std::vector<Position> records(s.files.size());
  std::vector<bool> absent(s.files.size(), false);
  // The walk reads whole records; what the view does not project is put
  // back afterwards, as if only the projected fields had been read.
  for (FileOfView& f : s.files) State::SetAsideKept(f);
  s.failed = false;
  if (s.files[0].desc.key.empty()) {
    Set(primary);
  } else {
    Set(primary, s.files[0].desc.key);
  }
  for (files::Next(primary); ErrorCode() == 0 && !s.failed; files::Next(primary)) {
    records[0] = GetPosition(primary);
    s.Walk(1, records, absent, filter, sort);
  }
  const int walk_error = ErrorCode();
  for (FileOfView& f : s.files) State::PutBackKept(f);
  if (s.failed || walk_error != kNoRecord) {
    const int error = walk_error;
    s.rows.clear();
    detail::Fail(error != 0 ? error : kNoRecord);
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
    for (const Row& row : s.rows) distinct.insert(row.records[i].record);
    s.files[i].repeats = distinct.size() * 2 <= s.rows.size();
  }
  s.next = 0;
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
    bool ok = true;
    for (std::size_t i = 0; i < s.files.size() && ok; ++i) {
      if (row.records[i].valid()) {
        ok = s.Load(s.files[i], row.records[i]);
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
