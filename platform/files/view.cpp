#include "platform/files/view.h"

#include <algorithm>
#include <cstdio>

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
  std::vector<FieldRef> kept;       // fields a row leaves as they are
  std::vector<int> elements;        // DIM elements of each field (by field index)
};

struct Row {
  std::vector<Position> records;  // per file; invalid: no record (cleared)
  std::vector<SortItem> keys;
};

std::string AsText(const SortItem& item) {
  if (const auto* s = std::get_if<std::string>(&item.value)) return *s;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.15g", std::get<double>(item.value));
  return buf;
}

int CompareItem(const SortItem& a, const SortItem& b) {
  const auto* da = std::get_if<double>(&a.value);
  const auto* db = std::get_if<double>(&b.value);
  if (da != nullptr && db != nullptr) return *da < *db ? -1 : (*da > *db ? 1 : 0);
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
      }
      for (std::size_t i = 0; i < d.fields.size(); ++i) {
        const FieldRef ref{&d, static_cast<int>(i)};
        bool projected = vf.fields.empty();
        for (const std::string& name : vf.fields) {
          if (text::KeyEqual(name, d.fields[i].name)) projected = true;
        }
        (projected ? f.projected : f.kept).push_back(ref);
        f.elements.push_back(Elements(d.fields[i]));
      }
      files.push_back(std::move(f));
    }
  }

  // Sets the child's key to the link values and reads the first record of
  // the range; false at its end (ErrorCode 33) or on a failed read.
  bool First(FileOfView& f) {
    const Declaration& d = *f.desc.file;
    files::Clear(d, -1);
    for (std::size_t i = 0; i < f.link_to.size(); ++i) SetValue(f.link_to[i], GetValue(f.link_from[i]));
    SetFrom(d, f.desc.key);
    files::Next(d);
    return InRange(f);
  }
  bool Following(FileOfView& f) {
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
      if (sort) row.keys = sort();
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

  std::vector<Value> SaveKept(const FileOfView& f) const {
    std::vector<Value> saved;
    for (const FieldRef& ref : f.kept) {
      for (int e = 1; e <= f.elements[static_cast<std::size_t>(ref.field)]; ++e) saved.push_back(GetValue(ref, e));
    }
    return saved;
  }
  void RestoreKept(const FileOfView& f, const std::vector<Value>& saved) const {
    std::size_t k = 0;
    for (const FieldRef& ref : f.kept) {
      for (int e = 1; e <= f.elements[static_cast<std::size_t>(ref.field)]; ++e) SetValue(ref, saved[k++], e);
    }
  }

  // Reads a record of a row, changing only the projected fields.
  bool Load(const FileOfView& f, const Position& p) {
    const std::vector<Value> saved = SaveKept(f);
    Reget(*f.desc.file, p);
    const bool ok = ErrorCode() == 0;
    RestoreKept(f, saved);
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
  std::vector<std::vector<Value>> kept;
  for (const FileOfView& f : s.files) kept.push_back(s.SaveKept(f));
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
  for (std::size_t i = 0; i < s.files.size(); ++i) s.RestoreKept(s.files[i], kept[i]);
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
