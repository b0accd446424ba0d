// The data files a data folder holds, on either back end.
#include <algorithm>
#include <filesystem>

#include "platform/files/backend.h"
#include "platform/files/files.h"
#include "platform/files/pg_conn.h"

namespace kest::files {

namespace {

std::string Trimmed(const std::string& folder) {
  std::string f = folder;
  while (!f.empty() && (f.back() == '/' || f.back() == '\\')) f.pop_back();
  return f;
}

// The tables on record in the schema's _kest_tables (none when it has none).
bool ServerFiles(const std::string& folder, std::vector<std::string>* names) {
  namespace pg = detail::pg;
  pg::ServerName sn;
  if (!pg::ParseName(folder + "/_kest_tables", &sn)) return false;
  pg::Conn* c = pg::ThreadConn(sn.conninfo, 0, sn.table);
  if (c == nullptr) return false;
  pg::Params p;
  p.Text(c->schema);
  pg::Result there = pg::Run(*c, "SELECT to_regclass(quote_ident($1) || '._kest_tables') IS NOT NULL", p);
  if (!there.ok() || there.rows() != 1) return pg::FailResult(*c, there, sn.table), false;
  if (there.text(0, 0) != "t") return true;
  pg::Result r = pg::Run(*c, "SELECT name FROM " + detail::Quote(c->schema) + "._kest_tables ORDER BY name");
  if (!r.ok()) return pg::FailResult(*c, r, sn.table), false;
  for (int i = 0; i < r.rows(); ++i) names->push_back(r.text(i, 0));
  return true;
}

}  // namespace

bool DataFilesIn(const std::string& folder, std::vector<std::string>* names) {
  names->clear();
  const std::string f = Trimmed(folder);
  if (detail::IsServerName(f + "/x")) {
    if (!ServerFiles(f, names)) return false;
  } else {
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(f.empty() ? "." : f, ec)) {
      const std::string name = e.path().filename().string();
      if (name.size() > 4 && name.compare(name.size() - 4, 4, ".tps") == 0 && e.is_regular_file()) {
        names->push_back(name);
      }
    }
    if (ec) return detail::Fail(kFileNotFound, f + ": " + ec.message()), false;
    std::sort(names->begin(), names->end());
  }
  detail::Ok();
  return true;
}

}  // namespace kest::files
