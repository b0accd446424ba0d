/*
 * Turns a report's records into CSV bytes in memory and, once the user has picked a file name,
 * writes them out in one go. Fields are appended to rows and rows to one string. A failed write
 * reaches the user through errno, which has to survive from the write to the message.
 */
#include "reports/csv_export.h"

#include <csv.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>

#include "core/lang_text.h"
#include "platform/runtime/dialogs.h"
#include "platform/text/text.h"
#include "reports/standard_install.h"

namespace kest::reports {

namespace {

namespace rt = kest::runtime;
namespace fs = std::filesystem;

void Field(std::string& out, const std::string& value) {
  // at worst every byte a doubled quote, and the two enclosing quotes
  const std::size_t at = out.size();
  // For a"b, 3 bytes, room for 8 is made, csv_write fills 6 and the second resize cuts off the
  // rest.
  out.resize(at + 2 * value.size() + 2);
  const std::size_t n = csv_write(out.data() + at, out.size() - at, value.data(), value.size());
  out.resize(at + n);
}

void Row(std::string& out, const std::vector<std::string>& fields) {
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i != 0) out += ',';
    Field(out, fields[i]);
  }
  out += "\r\n";
}

std::string Text(long number) { return std::string(text::TrimRight(core::LangText(number))); }

}  // namespace

std::string CsvText(const designer::RecordRows& records) {
  std::string out = "\xEF\xBB\xBF";
  std::size_t guess = 0;
  for (const std::string& n : records.names) guess += n.size() + 3;
  // Only the first data row is measured, as a sample; the 3 covers two quotes and a comma. A low
  // guess costs a reallocation, not data.
  if (!records.rows.empty()) {
    for (const std::string& f : records.rows.front()) guess += f.size() + 3;
    out.reserve(guess * (records.rows.size() + 1) + 64);
  }
  Row(out, records.names);
  for (const std::vector<std::string>& r : records.rows) Row(out, r);
  return out;
}

bool WriteCsvFile(const std::string& path, const designer::RecordRows& records) {
  return WriteFileWhole(path, CsvText(records), ".kest-csv-", 0644);
}

void ExportRecords(const designer::RecordRows& records, std::string_view suggested) {
  if (records.names.empty()) {
    rt::ShowMessage(Text(9106), Text(9105), rt::icon::Exclamation, rt::button::Ok, rt::button::Ok);
    return;
  }
  rt::FileDialogArgs args;
  args.kind = rt::FileDialogKind::SaveName;
  args.title = Text(9102);
  args.initial = std::string(suggested);
  args.patterns = Text(9103);
  const std::optional<std::string> chosen = rt::FileDialog(args);
  if (!chosen || text::Trim(*chosen).empty()) return;
  std::string path(text::Trim(*chosen));
  // A dot in the name counts: "sums.2" stays as it is, "sums" becomes "sums.csv".
  if (fs::path(path).extension().empty()) path += ".csv";
  if (!WriteCsvFile(path, records)) {
    // Taken before the message texts are loaded, since later calls may change errno.
    const std::string why = std::strerror(errno);
    rt::ShowMessage(Text(9104) + path + " (" + why + ")", Text(9105), rt::icon::Hand, rt::button::Ok, rt::button::Ok);
  }
}

}  // namespace kest::reports
