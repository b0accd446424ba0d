// Views: several data files read as one stream of rows. A primary file is
// walked in the order of one of its keys; child files are joined to it (or
// to another child) by a key whose leading components equal fields of the
// parent. Every join is an outer join: a parent without child records
// still gives one row, with the child's projected fields cleared. Children
// of one parent combine as every pairing of their records.
//
// Opening a view walks the whole join once, keeps the rows the filter
// accepts with their sort keys and the record identity of every file, and
// sorts them (stable, so rows with equal keys stay in walk order). Each
// Next then reads that row's records again into the files' buffers of the
// calling thread, setting only the projected fields.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "platform/files/declaration.h"

namespace kest::files {

struct ViewFile {
  const Declaration* file = nullptr;
  std::string key{};                 // primary: the walk order; child: the join key
  std::vector<std::string> link{};   // child: parent fields equal to the key's leading components
  int parent = -1;                   // child: index of its parent in ViewDesc::files (primary is 0)
  std::vector<std::string> fields{}; // projected fields; empty: every field
};

// files[0] is the primary file; a child comes after its parent.
struct ViewDesc {
  std::vector<ViewFile> files{};
};

// A sort key item: numbers compare as numbers, everything else as the keys
// of the file layer do (case folded, trailing blanks ignored).
struct SortItem {
  std::variant<double, std::string> value;
  bool descending = false;
};

// Called with each row in the buffers while the view is opened.
using ViewFilter = std::function<bool()>;
using ViewSortKeys = std::function<std::vector<SortItem>()>;

class View {
 public:
  View();
  ~View();
  View(const View&) = delete;
  View& operator=(const View&) = delete;

  // Walks, filters and sorts; ErrorCode() tells whether a read failed
  // (the view then holds nothing). The files must be open.
  void Open(const ViewDesc& desc, ViewFilter filter = {}, ViewSortKeys sort = {});
  // The next row into the buffers: ErrorCode() 0, or 33 after the last one.
  void Next();
  // Before the first row again.
  void Reset();
  void Close();  // closing a closed view does nothing
  bool IsOpen() const;
  std::size_t Rows() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace kest::files
