// The data files of a server folder (DataFilesIn, listing.cpp).
#include "platform/files/backend.h"
#include "platform/files/pg_conn.h"

namespace kest::files::detail {

// The tables on record in the schema's _kest_tables (none when it has none).
bool ServerDataFiles(const std::string& folder, std::vector<std::string>* names) {
  pg::ServerName sn;
  if (!pg::ParseName(folder + "/_kest_tables", &sn)) return false;
  pg::Conn* c = pg::ThreadConn(sn.conninfo, 0, sn.table);
  if (c == nullptr) return false;
  pg::Params p;
  p.Text(c->schema);
  pg::Result there = pg::Run(*c, "SELECT to_regclass(quote_ident($1) || '._kest_tables') IS NOT NULL", p);
  if (!there.ok() || there.rows() != 1) return pg::FailResult(*c, there, sn.table), false;
  if (there.text(0, 0) != "t") return true;
  pg::Result r = pg::Run(*c, "SELECT name FROM " + Quote(c->schema) + "._kest_tables ORDER BY name");
  if (!r.ok()) return pg::FailResult(*c, r, sn.table), false;
  for (int i = 0; i < r.rows(); ++i) names->push_back(r.text(i, 0));
  return true;
}

}  // namespace kest::files::detail
