// What differs between the layout a table was made in and its declaration
// now, read from their signatures (compiled.cpp): the text of a refused
// open names the field, its type or the key.
#include <map>
#include <string>
#include <vector>

#include "platform/files/driver.h"

namespace kest::files::detail {

namespace {

struct Layout {
  bool ours = false;                        // a signature of this program's form
  std::vector<std::string> order;           // the fields and BLOBs in order
  std::map<std::string, std::string> items;  // "field NAME" / "blob NAME" / "key NAME" -> its form
};

std::vector<std::string> Split(const std::string& s, char at) {
  std::vector<std::string> out;
  std::size_t from = 0;
  for (;;) {
    const std::size_t to = s.find(at, from);
    out.push_back(s.substr(from, to == std::string::npos ? std::string::npos : to - from));
    if (to == std::string::npos) return out;
    from = to + 1;
  }
}

// "T40.0x0" -> "STRING(40)", "D7.2x0" -> "DECIMAL(7,2)", "L4.0x3" -> "LONG,DIM(3)".
std::string TypeText(const std::string& spec) {
  if (spec.empty()) return spec;
  const std::size_t dot = spec.find('.'), x = spec.find('x');
  if (dot == std::string::npos || x == std::string::npos || x < dot) return spec;
  const std::string size = spec.substr(1, dot - 1), places = spec.substr(dot + 1, x - dot - 1);
  const std::string dim = spec.substr(x + 1);
  std::string out;
  switch (spec[0]) {
    case 'B': out = "BYTE"; break;
    case 'S': out = "SHORT"; break;
    case 'U': out = "USHORT"; break;
    case 'L': out = "LONG"; break;
    case 'D': out = "DECIMAL(" + size + "," + places + ")"; break;
    case 'T': out = "STRING(" + size + ")"; break;
    default: return spec;
  }
  if (dim != "0") out += ",DIM(" + dim + ")";
  return out;
}

// "U" / "DO" and "A,B," -> "уникальный по A, B" / "с повторами, без пустых, по A".
std::string KeyText(const std::string& flags, const std::string& columns) {
  std::string out = flags.find('D') != std::string::npos ? "с повторами" : "уникальный";
  if (flags.find('O') != std::string::npos) out += ", без пустых,";
  out += " по ";
  std::string list;
  for (const std::string& c : Split(columns, ',')) {
    if (!c.empty()) list += (list.empty() ? "" : ", ") + c;
  }
  return out + list;
}

Layout Read(const std::string& signature) {
  Layout l;
  const std::vector<std::string> parts = Split(signature, ';');
  l.ours = !parts.empty() && parts[0] == "kest1";
  if (!l.ours) return l;
  for (std::size_t i = 1; i < parts.size(); ++i) {
    const std::string& p = parts[i];
    if (p.rfind("key:", 0) == 0) {
      const std::vector<std::string> k = Split(p.substr(4), ':');
      if (k.size() >= 3) l.items["ключ " + k[0]] = KeyText(k[1], k[2]);
    } else if (p.rfind("blob:", 0) == 0) {
      l.order.push_back("BLOB " + p.substr(5));
      l.items[l.order.back()] = "BLOB";
    } else if (const std::size_t colon = p.rfind(':'); colon != std::string::npos) {
      l.order.push_back("поле " + p.substr(0, colon));
      l.items[l.order.back()] = TypeText(p.substr(colon + 1));
    }
  }
  return l;
}

}  // namespace

std::string LayoutDifference(const std::string& recorded, const std::string& declared) {
  const Layout was = Read(recorded), now = Read(declared);
  if (!was.ours) return "таблица записана в устройстве другого вида";
  std::vector<std::string> said;
  for (const auto& [name, form] : was.items) {
    auto it = now.items.find(name);
    if (it == now.items.end()) {
      said.push_back(name + " (" + form + ") есть в таблице, но не в описании");
    } else if (it->second != form) {
      said.push_back(name + ": в таблице " + form + ", в описании " + it->second);
    }
  }
  for (const auto& [name, form] : now.items) {
    if (was.items.count(name) == 0) said.push_back(name + " (" + form + ") есть в описании, но не в таблице");
  }
  if (said.empty() && was.order != now.order) said.push_back("поля записаны в другом порядке");
  if (said.empty()) return "записано иначе";
  constexpr std::size_t kShown = 6;
  std::string out;
  for (std::size_t i = 0; i < said.size() && i < kShown; ++i) out += (i > 0 ? "; " : "") + said[i];
  if (said.size() > kShown) out += "; и ещё " + std::to_string(said.size() - kShown);
  return out;
}

}  // namespace kest::files::detail
