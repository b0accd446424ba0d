/*
 * Turns a report kind into data: it describes the joined view of the kind's files, opens it with
 * the report's order and filter, and binds the names those expressions use. OpenKindView takes the
 * view from KindView and the sort items from SplitOrder, and hands the view two callbacks that
 * evaluate the expressions. It binds nothing itself, so BindKindNames has to run before it on the
 * same thread.
 */
#include "reports/report_views.h"

#include "core/data_dictionary.h"
#include "core/journals.h"
#include "platform/datetime/decimal.h"
#include "platform/expr/expr.h"
#include "platform/files/files.h"
#include "platform/text/text.h"
#include "reports/standard_reports.h"

namespace kest::reports {

namespace {

using files::ViewFile;

// Must hold each HRD field that BoundNames binds, and also the fields the joins in KindView start
// from: HRD:HID, HRD:VEND:ID and HRD:TYPE:ID.
const std::vector<std::string> kHardFields = {"HRD:HID",    "HRD:ID",      "HRD:TREE:ID", "HRD:NAME",
                                              "HRD:TREELEVEL", "HRD:TYPE:ID", "HRD:VEND:ID", "HRD:FMAN",
                                              "HRD:SNO",    "HRD:ARC",     "HRD:REM",     "HRD:COMPUTERNAME"};
const std::vector<std::string> kVendFields = {"VND:ID", "VND:NAME"};
const std::vector<std::string> kTypeFields = {"TYP:ID", "TYP:NAME", "TYP:TREELEVEL", "TYP:ICON", "TYP:SOFTREQUIRED"};

}  // namespace

// `parent` is a position in d.files, so the order of the pushes counts. Place 0 is TR, 1 is HRD
// and 2 is VND; place 3 is SFT for Soft but TYP for Hard, where AST follows at 4. A file inserted
// further up shifts these places, and the parent numbers below it must be changed too.
files::ViewDesc KindView(ReportKind kind) {
  files::ViewDesc d;
  // A journal is read alone, in the order of its time key.
  if (kind == ReportKind::BHard) {
    d.files.push_back({.file = &core::BHR, .key = "BHR:BY_DATE"});
    return d;
  }
  if (kind == ReportKind::BSoft) {
    d.files.push_back({.file = &core::BSF, .key = "BSF:BY_DATE"});
    return d;
  }
  d.files.push_back({.file = &core::TR, .key = "TR:BY_ID"});
  if (kind == ReportKind::Tree) return d;
  d.files.push_back({.file = &core::HRD, .key = "HRD:BY_TREE", .link = {"TR:ID"}, .parent = 0, .fields = kHardFields});
  d.files.push_back({.file = &core::VND, .key = "VND:BY_ID", .link = {"HRD:VEND:ID"}, .parent = 1, .fields = kVendFields});
  if (kind == ReportKind::Soft) {
    d.files.push_back({.file = &core::SFT, .key = "SFT:BY_HARD", .link = {"HRD:HID"}, .parent = 1});
  }
  d.files.push_back({.file = &core::TYP, .key = "TYP:BY_ID", .link = {"HRD:TYPE:ID"}, .parent = 1, .fields = kTypeFields});
  if (kind == ReportKind::Soft) {
    d.files.push_back({.file = &core::USR_, .key = "USR_:BY_ID", .link = {"SFT:SPC:ID"}, .parent = 3,
                       .fields = {"USR_:ID", "USR_:FAMILY"}});
    d.files.push_back({.file = &core::SSFT, .key = "SSFT:BY_ID", .link = {"SFT:SSOFT:ID"}, .parent = 3,
                       .fields = {"SSFT:ID", "SSFT:NAME"}});
  }
  if (kind == ReportKind::Hard) {
    d.files.push_back({.file = &core::AST, .key = "AST:BY_HID", .link = {"HRD:HID"}, .parent = 1,
                       .fields = {"AST:INVNO", "AST:PURCHASED", "AST:PRICE", "AST:VEND:ID", "AST:DOCUMENT",
                                  "AST:WARRANTY", "AST:USR:ID"}});
    // the asset's responsible person, by name; never the account's other fields
    d.files.push_back({.file = &core::USR_, .key = "USR_:BY_ID", .link = {"AST:USR:ID"}, .parent = 4,
                       .fields = {"USR_:ID", "USR_:FAMILY"}});
  }
  return d;
}

// The order here is not that of KindView: for Hard, TYP stands before HRD here and after VND
// there. An index into this list is thus no `parent` number.
std::vector<const files::Declaration*> KindFiles(ReportKind kind) {
  switch (kind) {
    case ReportKind::Tree: return {&core::TR};
    case ReportKind::Hard: return {&core::TR, &core::TYP, &core::HRD, &core::VND, &core::AST, &core::USR_};
    case ReportKind::Soft:
      return {&core::TR, &core::USR_, &core::TYP, &core::HRD, &core::SFT, &core::VND, &core::SSFT};
    case ReportKind::BHard: return {&core::BHR};
    case ReportKind::BSoft: return {&core::BSF};
  }
  return {};
}

// Cuts "-TR:Name, SUB(TR:Name,1,3)" into "-TR:Name" and "SUB(TR:Name,1,3)". A quote or parenthesis
// left open keeps the rest together as one item.
std::vector<std::string> SplitOrder(std::string_view order) {
  std::vector<std::string> items;
  std::string item;
  int depth = 0;
  bool quoted = false;
  auto flush = [&] {
    std::string t(text::Trim(item));
    if (!t.empty()) items.push_back(std::move(t));
    item.clear();
  };
  for (char c : order) {
    if (c == '\'') quoted = !quoted;  // '' inside a text flips twice
    if (!quoted) {
      if (c == '(') ++depth;
      // A stray ")" must not take the depth below zero, or no later comma would split.
      if (c == ')' && depth > 0) --depth;
      if (c == ',' && depth == 0) {
        flush();
        continue;
      }
    }
    item += c;
  }
  flush();
  return items;
}

void OpenKindView(files::View& view, ReportKind kind, std::string_view order, std::string_view filter) {
  struct SortExpression {
    std::string text;
    bool descending;
  };
  std::vector<SortExpression> sort;
  for (std::string& item : SplitOrder(order)) {
    // SplitOrder drops blank items, so there is a first character to look at.
    const bool descending = item.front() == '-';
    if (descending) item = std::string(text::Trim(std::string_view(item).substr(1)));
    // A lone "-" is empty by now and sorts nothing.
    if (!item.empty()) sort.push_back({item, descending});
  }
  const std::string condition(text::Trim(filter));
  files::ViewFilter keep;
  // The condition is captured by value, as the sort list is below, so neither callback depends on
  // this function's locals.
  if (!condition.empty()) keep = [condition] { return expr::IsTrue(expr::Evaluate(condition)); };
  files::ViewSortKeys keys;
  if (!sort.empty()) {
    keys = [sort] {
      std::vector<files::SortItem> out;
      for (const SortExpression& s : sort) {
        const expr::Value v = expr::Evaluate(s.text);
        files::SortItem item;
        item.descending = s.descending;
        // The type of the key follows the value: text stays text, a decimal number becomes a
        // double.
        if (v.is_text) {
          item.value.emplace<std::string>(v.text);
        } else {
          item.value.emplace<double>(datetime::ToDouble(v.number));
        }
        out.push_back(std::move(item));
      }
      return out;
    };
  }
  view.Open(KindView(kind), keep, keys);
}

void BindKindNames(ReportKind kind) {
  for (const BoundName& n : BoundNamesOf(kind)) {
    const files::Declaration* file = core::FindDeclaration(n.file);
    // A label without a declaration is passed over, and its names stay unbound.
    if (file != nullptr) expr::BindField(n.name, *file, n.field);
  }
  BindLanguageText();
}

}  // namespace kest::reports
