/*
 * Keeps a tree of named keys with typed values, reads and writes it as text, and puts a
 * status-returning front over it. A call on the front forms a full path from root and subpath,
 * checks names and hands over to the source. The file-backed source holds an in-memory tree as a
 * cache: reads reload it when the file's stamp differs, while changes parse the file afresh, alter
 * that copy, write it out and then swap it in. Names are compared in upper-case form but stored as
 * spelled, and comment lines travel with the key or value that follows them, so a hand-edited file
 * keeps its notes through a rewrite.
 */
#include "platform/settings/machine_store.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

#include "platform/settings/file_io.h"
#include "platform/text/system.h"
#include "platform/text/text.h"

namespace kest::settings {

// ---------------------------------------------------------------- roots

namespace {

// The views point at string literals, so the table can be constexpr and what RootName returns
// stays valid for the whole run.
struct RootEntry {
  Root root;
  std::string_view name;
  std::string_view alias;
};
// Both spellings must be upper case, because ParseRoot compares them with an upper-cased input.
// The long name is the one that goes into paths and the text form.
constexpr RootEntry kRoots[] = {
    {Root::kClassesRoot, "HKEY_CLASSES_ROOT", "HKCR"},
    {Root::kCurrentUser, "HKEY_CURRENT_USER", "HKCU"},
    {Root::kLocalMachine, "HKEY_LOCAL_MACHINE", "HKLM"},
    {Root::kUsers, "HKEY_USERS", "HKU"},
    {Root::kCurrentConfig, "HKEY_CURRENT_CONFIG", "HKCC"},
    {Root::kDynData, "HKEY_DYN_DATA", "HKDD"},  // the enumerated hardware
};

// The form in which names are compared. Both sides of a comparison must have gone through it, or
// names that differ just in case stop matching.
std::string Fold(std::string_view name) { return text::Upper(name); }

// The result has at least one part, so parts[0] exists even for an empty path. Empty parts are
// kept for the callers to reject: "A\B" gives A and B, "A\" gives A and "". The parts are views
// into path, which must outlive them.
std::vector<std::string_view> SplitPath(std::string_view path) {
  std::vector<std::string_view> parts;
  for (;;) {
    auto slash = path.find('\\');
    parts.push_back(path.substr(0, slash));
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return parts;
}

}  // namespace

std::string_view RootName(Root root) {
  for (const auto& r : kRoots) {
    if (r.root == root) return r.name;
  }
  // A Root value with no row in the table falls back to the local machine root.
  return "HKEY_LOCAL_MACHINE";
}

// root is written on a match and keeps its old value when the result is false.
bool ParseRoot(std::string_view name, Root& root) {
  std::string fold = Fold(name);
  for (const auto& r : kRoots) {
    if (fold == r.name || fold == r.alias) {
      root = r.root;
      return true;
    }
  }
  return false;
}

// ---------------------------------------------------------------- values

StoreValue StoreValue::String(std::string_view name, std::string_view text) {
  return StoreValue{std::string(name), kTypeString, std::string(text)};
}

StoreValue StoreValue::Dword(std::string_view name, std::uint32_t number) {
  std::string bytes(4, '\0');
  // Lowest byte first, whatever the byte order of the machine: 0x0000010A becomes 0A 01 00 00.
  // AsDword puts the bytes together in the same order.
  for (int i = 0; i < 4; ++i) bytes[static_cast<std::size_t>(i)] = static_cast<char>((number >> (8 * i)) & 0xFF);
  return StoreValue{std::string(name), kTypeDword, bytes};
}

StoreValue StoreValue::Binary(std::string_view name, std::string_view bytes) {
  return StoreValue{std::string(name), kTypeBinary, std::string(bytes)};
}

bool StoreValue::IsString() const {
  return type == kTypeString || type == kTypeExpandString || type == kTypeMultiString;
}

// The text "abc" counts as 4 bytes, three characters and the NUL that data leaves out; a DWORD
// also counts as 4, its bare bytes.
std::size_t StoreValue::StoredSize() const { return data.size() + (IsString() ? 1 : 0); }

// The test is on the length and not the type, so four bytes of binary data are read as a number
// too.
std::uint32_t StoreValue::AsDword() const {
  if (data.size() != 4) return 0;
  std::uint32_t n = 0;
  // Going from the last byte down undoes the order used by Dword. The cast to unsigned char
  // matters where char is signed: a byte such as FF would otherwise be sign-extended and set all
  // the higher bits.
  for (int i = 3; i >= 0; --i) n = (n << 8) | static_cast<unsigned char>(data[static_cast<std::size_t>(i)]);
  return n;
}

// ---------------------------------------------------------------- memory store

struct MemoryStoreSource::Node {
  std::string name;
  // Upper-cased name, kept so that a search need not convert every child again. It has to be set
  // together with name.
  std::string fold;
  // Held by pointer so that a Node stays at its address when the vector grows; Find and LoadText
  // work with raw Node pointers.
  std::vector<std::unique_ptr<Node>> children;
  struct Entry {
    StoreValue value;
    std::string fold;
    std::vector<std::string> comments;  // ';' lines written before it
  };
  // Entries are stored by value, so a pointer from Value or a reference from Put holds until the
  // next insertion or removal.
  std::vector<Entry> values;
  std::vector<std::string> comments;  // ';' lines before the key's section

  // The argument must already be folded; a name in mixed case would find nothing.
  Node* Child(std::string_view name_fold) const {
    for (const auto& c : children) {
      if (c->fold == name_fold) return c.get();
    }
    return nullptr;
  }
  // Does not look for an existing child of that name. Callers try Child first, which keeps names
  // unique within a key.
  Node* AddChild(std::string_view child_name) {
    auto node = std::make_unique<Node>();
    node->name = std::string(child_name);
    node->fold = Fold(child_name);
    children.push_back(std::move(node));
    return children.back().get();
  }
  Entry* Value(std::string_view value_fold) {
    for (auto& e : values) {
      if (e.fold == value_fold) return &e;
    }
    return nullptr;
  }
  // Replacing keeps the entry's position and its comments as well, so a changed value stays where
  // a person put it in the file. A new name goes to the end.
  Entry& Put(const StoreValue& v) {
    std::string f = Fold(v.name);
    if (Entry* e = Value(f)) {
      std::string keep = e->value.name;  // a value keeps the spelling it has
      e->value = v;
      e->value.name = keep;
      return *e;
    }
    values.push_back(Entry{v, f, {}});
    return values.back();
  }
};

MemoryStoreSource::MemoryStoreSource() : root_(std::make_unique<Node>()) {}
MemoryStoreSource::~MemoryStoreSource() = default;

// Goes down one level per path part and stops at the first missing one. The unnamed top node is
// not reachable this way: an empty path looks for a child with an empty name. The tree still owns
// the node returned.
MemoryStoreSource::Node* MemoryStoreSource::Find(std::string_view path) const {
  Node* node = root_.get();
  for (std::string_view part : SplitPath(path)) {
    node = node->Child(Fold(part));
    if (!node) return nullptr;
  }
  return node;
}

bool MemoryStoreSource::KeyExists(std::string_view path) { return Find(path) != nullptr; }

// Levels that exist are reused with the spelling they have, so creating "A\b" over a stored "a"
// adds just b. Names are not checked here, which is why the front checks them first.
long MemoryStoreSource::CreateKey(std::string_view path) {
  Node* node = root_.get();
  for (std::string_view part : SplitPath(path)) {
    Node* child = node->Child(Fold(part));
    node = child ? child : node->AddChild(part);
  }
  return kStoreSuccess;
}

// The key is removed through its parent, whose vector owns it. Its values and comments go with it,
// while a key with subkeys is refused so that a whole branch can't vanish in one call.
long MemoryStoreSource::DeleteKey(std::string_view path) {
  auto slash = path.rfind('\\');
  if (slash == std::string_view::npos) return kStoreAccessDenied;  // a root stays
  Node* parent = Find(path.substr(0, slash));
  std::string fold = Fold(path.substr(slash + 1));
  if (!parent) return kStoreNotFound;
  for (auto it = parent->children.begin(); it != parent->children.end(); ++it) {
    if ((*it)->fold != fold) continue;
    if (!(*it)->children.empty()) return kStoreAccessDenied;
    parent->children.erase(it);
    return kStoreSuccess;
  }
  return kStoreNotFound;
}

// The index is a plain position in the vector: deleting a subkey moves the later ones down by one,
// so a loop that deletes as it goes must ask for the same index again.
long MemoryStoreSource::SubkeyAt(std::string_view path, std::size_t index, std::string& name) {
  Node* node = Find(path);
  if (!node) return kStoreNotFound;
  if (index >= node->children.size()) return kStoreNoMoreItems;
  name = node->children[index]->name;
  return kStoreSuccess;
}

long MemoryStoreSource::ValueAt(std::string_view path, std::size_t index, StoreValue& value) {
  Node* node = Find(path);
  if (!node) return kStoreNotFound;
  if (index >= node->values.size()) return kStoreNoMoreItems;
  value = node->values[index].value;
  return kStoreSuccess;
}

long MemoryStoreSource::GetValue(std::string_view path, std::string_view name, StoreValue& value) {
  Node* node = Find(path);
  if (!node) return kStoreNotFound;
  Node::Entry* e = node->Value(Fold(name));
  if (!e) return kStoreNotFound;
  value = e->value;
  return kStoreSuccess;
}

// Unlike CreateKey, this makes no missing levels; the key has to be there already.
long MemoryStoreSource::SetValue(std::string_view path, const StoreValue& value) {
  Node* node = Find(path);
  if (!node) return kStoreNotFound;
  node->Put(value);
  return kStoreSuccess;
}

long MemoryStoreSource::DeleteValue(std::string_view path, std::string_view name) {
  Node* node = Find(path);
  if (!node) return kStoreNotFound;
  std::string fold = Fold(name);
  for (auto it = node->values.begin(); it != node->values.end(); ++it) {
    if (it->fold == fold) {
      node->values.erase(it);
      return kStoreSuccess;
    }
  }
  return kStoreNotFound;
}

// ---------------------------------------------------------------- text form

namespace {

// Writes what ReadQuoted takes back: the text a\b"c becomes "a\\b\"c".
void AppendQuoted(std::string& out, std::string_view s) {
  out += '"';
  for (char c : s) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  out += '"';
}

bool HasControl(std::string_view s) {
  for (char c : s) {
    // Without the cast, bytes of 0x80 and up would be negative where char is signed, and UTF-8
    // text would be taken for control characters.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return true;
  }
  return false;
}

// Commas go between bytes and not after the last, so 01 0A gives "01,0a" and empty data gives
// nothing.
void AppendHex(std::string& out, std::string_view bytes) {
  static const char* digits = "0123456789abcdef";
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i > 0) out += ',';
    auto b = static_cast<unsigned char>(bytes[i]);
    out += digits[b >> 4];
    out += digits[b & 15];
  }
}

// Picks the most readable form that loses nothing. The text form is read line by line, so a string
// with a line break can't be quoted: "a", newline, "b" is written as hex(1):61,0a,62, which keeps
// its type. A DWORD that is not 4 bytes long goes the same way, as hex(4):.
void AppendValue(std::string& out, const StoreValue& v) {
  if (v.name.empty()) {
    out += '@';
  } else {
    AppendQuoted(out, v.name);
  }
  out += '=';
  if (v.type == kTypeString && !HasControl(v.data)) {
    AppendQuoted(out, v.data);
  } else if (v.type == kTypeDword && v.data.size() == 4) {
    // The longest result is "dword:" plus 8 digits plus the NUL, 15 bytes.
    char buf[16];
    std::snprintf(buf, sizeof buf, "dword:%08x", static_cast<unsigned>(v.AsDword()));
    out += buf;
  } else if (v.type == kTypeBinary) {
    out += "hex:";
    AppendHex(out, v.data);
  } else {
    char buf[24];
    std::snprintf(buf, sizeof buf, "hex(%x):", static_cast<unsigned>(v.type));
    out += buf;
    AppendHex(out, v.data);
  }
  out += '\n';
}

// Gathers the output over the recursion; Key also looks at whether out is empty to tell the first
// section from the rest.
struct Writer {
  std::string out;
  void Key(const MemoryStoreSource::Node& node, const std::string& path);
};

}  // namespace

// Only keys with values, comments or no subkeys get a section: the keys on
// the way to them are implied, and reading the text back creates them in the
// same order.
void Writer::Key(const MemoryStoreSource::Node& node, const std::string& path) {
  // A leaf without values needs its section because no deeper path would imply it, and it would be
  // lost on the next load.
  if (!node.values.empty() || !node.comments.empty() || node.children.empty()) {
    if (!out.empty()) out += '\n';
    for (const auto& c : node.comments) out += c + '\n';
    out += '[' + path + "]\n";
    for (const auto& e : node.values) {
      for (const auto& c : e.comments) out += c + '\n';
      AppendValue(out, e.value);
    }
  }
  // A key comes before its subkeys, and each branch is finished before the next begins. The path
  // is built from stored names, so the spelling survives.
  for (const auto& child : node.children) Key(*child, path + '\\' + child->name);
}

std::string MemoryStoreSource::ToText() const {
  Writer w;
  // The top node has no name and gets no section; its children are the root keys, and their names
  // start the paths.
  for (const auto& top : root_->children) w.Key(*top, top->name);
  for (const auto& c : root_->comments) w.out += c + '\n';  // comments after the last entry
  return w.out;
}

namespace {

// The reading position shared by LoadText and the value parsers, so that hex data can pull in
// further lines. text shrinks from the front as lines are taken, and line_no is the number of the
// last line taken.
struct Parser {
  std::string_view text;
  int line_no = 0;
  std::string error;

  // The last line may lack its newline, and a newline at the very end adds no extra empty line. A
  // '\r' before the newline is dropped, so files with either line ending read alike.
  bool NextLine(std::string_view& line) {
    if (text.empty()) return false;
    auto nl = text.find('\n');
    line = text.substr(0, nl);
    text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    ++line_no;
    return true;
  }
  // Returns false so that a caller can record the message and give up in one statement.
  bool Fail(std::string message) {
    error = std::move(message);
    return false;
  }
};

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// A quoted text at the start of s; s moves past it.
bool ReadQuoted(std::string_view& s, std::string& out) {
  if (s.empty() || s.front() != '"') return false;
  out.clear();
  for (std::size_t i = 1; i < s.size(); ++i) {
    char c = s[i];
    if (c == '\\' && i + 1 < s.size() && (s[i + 1] == '\\' || s[i + 1] == '"')) {
      out += s[++i];
    } else if (c == '"') {
      s.remove_prefix(i + 1);
      return true;
    } else {
      out += c;  // any other '\' stands for itself, as a person may write it
    }
  }
  return false;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The limit of 8 digits is what keeps the shifts within 32 bits. On a bad digit n holds the part
// read so far, so it counts only when the result is true.
bool ParseHexNumber(std::string_view s, std::uint32_t& n) {
  if (s.empty() || s.size() > 8) return false;
  n = 0;
  for (char c : s) {
    int d = HexDigit(c);
    if (d < 0) return false;
    n = (n << 4) | static_cast<std::uint32_t>(d);
  }
  return true;
}

// Reads comma-separated pairs of digits, over several lines if needed. Empty data is valid and
// gives zero bytes, and blanks around a pair are ignored.
bool ParseHexBytes(Parser& p, std::string_view s, std::string& bytes) {
  bytes.clear();
  for (;;) {
    s = Trim(s);
    bool more = !s.empty() && s.back() == '\\';  // continued on the next line
    if (more) s = Trim(s.substr(0, s.size() - 1));
    // Takes one pair per pass. In "01,02," nothing is left after the last comma, so the loop ends
    // without seeing an empty item, while the gap in "01,,02" is an error.
    while (!s.empty()) {
      auto comma = s.find(',');
      std::string_view item = Trim(s.substr(0, comma));
      s = comma == std::string_view::npos ? std::string_view() : s.substr(comma + 1);
      if (item.empty() && s.empty() && more) break;  // "01,02,\"
      if (item.size() != 2 || HexDigit(item[0]) < 0 || HexDigit(item[1]) < 0) {
        return p.Fail("bad hex byte \"" + std::string(item) + "\"");
      }
      bytes += static_cast<char>(HexDigit(item[0]) * 16 + HexDigit(item[1]));
    }
    if (!more) return true;
    // The new line is taken as hex data whatever it starts with, so a ';' line can't stand between
    // continued lines. Going through NextLine keeps line_no right for an error found there.
    if (!p.NextLine(s)) return p.Fail("hex data continued past the end of the file");
  }
}

// Expects a trimmed line that is not empty and starts with '"' or '@', as LoadText ensures;
// front() needs that. The name is read first, then '=', then either quoted text or a form with a
// colon.
bool ParseValueLine(Parser& p, std::string_view line, StoreValue& v) {
  if (line.front() == '@') {
    v.name.clear();
    line.remove_prefix(1);
  } else if (!ReadQuoted(line, v.name)) {
    return p.Fail("value name without its closing quote");
  }
  line = Trim(line);
  if (line.empty() || line.front() != '=') return p.Fail("'=' expected after the value name");
  line = Trim(line.substr(1));
  if (!line.empty() && line.front() == '"') {
    v.type = kTypeString;
    if (!ReadQuoted(line, v.data)) return p.Fail("text without its closing quote");
    if (!Trim(line).empty()) return p.Fail("unexpected text after the value");
    return true;
  }
  auto colon = line.find(':');
  if (colon == std::string_view::npos) return p.Fail("value expected: \"text\", dword: or hex:");
  // Upper-cased so that the form is accepted in any case. That also changes the digits inside
  // hex(...), which HexDigit reads either way.
  std::string form = Fold(Trim(line.substr(0, colon)));
  std::string_view rest = line.substr(colon + 1);
  if (form == "DWORD") {
    std::uint32_t n = 0;
    if (!ParseHexNumber(Trim(rest), n)) return p.Fail("dword: needs 1 to 8 hex digits");
    // The new value is complete before it is assigned, so passing a view of v's own name is fine.
    v = StoreValue::Dword(v.name, n);
    return true;
  }
  if (form == "HEX") {
    v.type = kTypeBinary;
  } else if (form.size() > 5 && form.compare(0, 4, "HEX(") == 0 && form.back() == ')') {
    if (!ParseHexNumber(std::string_view(form).substr(4, form.size() - 5), v.type)) {
      return p.Fail("hex(type): needs a hex type number");
    }
  } else {
    return p.Fail("unknown value form \"" + std::string(line.substr(0, colon)) + ":\"");
  }
  return ParseHexBytes(p, rest, v.data);
}

}  // namespace

long MemoryStoreSource::LoadText(std::string_view text, int* error_line, std::string* error_text) {
  // Everything is built in this separate store and swapped in at the end, so an error halfway
  // leaves the current content as it was.
  MemoryStoreSource loaded;
  Parser p;
  p.text = text;
  Node* current = nullptr;
  // ';' lines still waiting for an owner. The next key or value takes them; what remains at the
  // end goes to the top node.
  std::vector<std::string> comments;
  std::string_view line;
  bool ok = true;
  // A UTF-8 byte order mark would otherwise become part of the first line and make it unreadable.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") p.text.remove_prefix(3);
  while (ok && p.NextLine(line)) {
    std::string_view t = Trim(line);
    // Blank lines are not kept; ToText puts its own between sections.
    if (t.empty()) continue;
    if (t.front() == ';') {
      comments.emplace_back(t);
      continue;
    }
    if (t.front() == '[') {
      if (t.back() != ']') {
        ok = p.Fail("a key line must end with ']'");
        break;
      }
      // Since t starts with '[' and ends with ']', it has at least two characters and size - 2
      // can't wrap around.
      std::string_view path = Trim(t.substr(1, t.size() - 2));
      std::vector<std::string_view> parts = SplitPath(path);
      Root root{};
      if (!ParseRoot(parts[0], root)) {
        ok = p.Fail("unknown root \"" + std::string(parts[0]) + "\"");
        break;
      }
      Node* node = loaded.root_.get();
      for (std::size_t i = 0; i < parts.size() && ok; ++i) {
        // The long root name replaces whatever the file used, so [HKLM\Kest] and
        // [HKEY_LOCAL_MACHINE\Kest] lead to the same key.
        std::string_view part = i == 0 ? RootName(root) : parts[i];
        if (part.empty()) {
          ok = p.Fail("empty key name in \"" + std::string(path) + "\"");
        } else if (text::Length(part) > kMaxStoreKeyName) {
          ok = p.Fail("key name longer than 255 characters");
        } else {
          Node* child = node->Child(Fold(part));
          node = child ? child : node->AddChild(part);
        }
      }
      if (!ok) break;
      // A section that appears twice continues the same key. Its comments are therefore added to
      // those already there and do not replace them.
      current = node;
      for (auto& c : comments) current->comments.push_back(std::move(c));
      comments.clear();
      continue;
    }
    if (t.front() == '"' || t.front() == '@') {
      if (!current) {
        ok = p.Fail("a value before the first key");
        break;
      }
      StoreValue v;
      if (!ParseValueLine(p, t, v)) {
        ok = false;
        break;
      }
      // For a name given twice in one key the later data wins, in the place and spelling of the
      // first, and the comments of both are kept.
      Node::Entry& e = current->Put(v);
      for (auto& c : comments) e.comments.push_back(std::move(c));
      comments.clear();
      continue;
    }
    ok = p.Fail("line not understood (a key is \"[ROOT\\path]\", a value \"\\\"name\\\"=...\")");
  }
  if (!ok) {
    // This is the last line taken, so for continued hex data it is the line that failed and not
    // the one with the name.
    if (error_line) *error_line = p.line_no;
    if (error_text) *error_text = p.error;
    return kStoreBadStore;
  }
  loaded.root_->comments = std::move(comments);
  // The former content moves into loaded and is freed on return.
  Swap(loaded);
  if (error_line) *error_line = 0;
  if (error_text) error_text->clear();
  return kStoreSuccess;
}

// ---------------------------------------------------------------- file store

FileStoreSource::FileStoreSource(std::string path, bool read_only)
    : path_(std::move(path)), read_only_(read_only) {}

// Brings data_ and the load status in line with the file. Callers hold mutex_.
void FileStoreSource::Refresh() {
  // Taken before the content is read: if the file changes in between, the older stamp is the one
  // remembered and the next call reads again.
  std::string stamp = detail::FileStamp(path_);
  // An empty stamp does not count as a match, so clearing stamp_ forces a read.
  if (stamp == stamp_ && !stamp_.empty()) return;
  stamp_ = stamp;
  std::string content;
  MemoryStoreSource empty;
  switch (detail::ReadWholeFile(path_, content)) {
    case detail::ReadStatus::kMissing:
      // A missing file is a valid empty store, whereas one that can't be read sets an error; both
      // drop the old content.
      data_.Swap(empty);
      load_status_ = kStoreSuccess;
      error_line_ = 0;
      error_.clear();
      return;
    case detail::ReadStatus::kFailed:
      data_.Swap(empty);
      load_status_ = kStoreAccessDenied;
      error_line_ = 0;
      error_ = path_ + ": cannot be read";
      return;
    case detail::ReadStatus::kOk:
      break;
  }
  std::string message;
  load_status_ = data_.LoadText(content, &error_line_, &message);
  if (load_status_ != kStoreSuccess) {
    // LoadText leaves data_ alone on an error, so the content of the earlier, valid file has to be
    // cleared here.
    data_.Swap(empty);
    error_ = path_ + ":" + std::to_string(error_line_) + ": " + message;
  } else {
    error_.clear();
  }
}

// Loads first if needed, so the answer is about the file as it is now, even when nothing has been
// read before.
long FileStoreSource::load_status() {
  std::lock_guard lock(mutex_);
  Refresh();
  return load_status_;
}

const std::string& FileStoreSource::load_error() {
  std::lock_guard lock(mutex_);
  Refresh();
  return error_;
}

int FileStoreSource::load_error_line() {
  std::lock_guard lock(mutex_);
  Refresh();
  return error_line_;
}

// For a file that does not exist yet this creates the directories leading to it, so the first
// change can succeed on a fresh system. Modify calls it before it takes the file lock.
bool FileStoreSource::Writable() {
  if (read_only_) return false;
  if (detail::PathExists(path_)) return detail::WritableFile(path_);
  std::string dir = detail::DirectoryOf(path_);
  return detail::MakeDirectories(dir) && detail::WritableDirectory(dir);
}

// Runs change on a fresh parse of the file and writes the result back. Cached data is not used as
// the base, since that would undo what another process wrote. Until the write succeeds data_ stays
// as it is, so a failed change shows neither in memory nor on disk.
template <typename Change>
long FileStoreSource::Modify(Change change) {
  std::lock_guard lock(mutex_);
  if (!Writable()) return kStoreAccessDenied;
  // mutex_ keeps out other threads using this object, the file lock other processes. It is held to
  // the end of the function, so reading, changing and replacing are one step for those who take
  // the same lock.
  detail::FileLock file_lock(path_);
  if (!file_lock.locked()) return kStoreAccessDenied;
  // Another process may have changed the file since it was last read.
  std::string before;
  detail::ReadStatus read = detail::ReadWholeFile(path_, before);
  if (read == detail::ReadStatus::kFailed) return kStoreAccessDenied;
  MemoryStoreSource work;
  std::string message;
  int line = 0;
  if (work.LoadText(before, &line, &message) != kStoreSuccess) {
    stamp_.clear();  // let the next read report the error
    return kStoreBadStore;
  }
  long status = change(work);
  // A change that fails, such as deleting a missing value, ends here without writing.
  if (status != kStoreSuccess) return status;
  std::string after = work.ToText();
  if (read == detail::ReadStatus::kMissing) {
    after = "; Machine store of kest: keys in [ROOT\\path], values as \"name\"=\"text\",\n"
            "; \"name\"=dword:0000000a or \"name\"=hex:01,02 (see docs/settings.md).\n" +
            after;
    // Parsing the text again puts the header into the tree as comments. Without this, the next
    // ToText of this tree would not match the file.
    work.LoadText(after);  // the header belongs to the first key from now on
  }
  // Equal text is not written. A hand-edited file in another layout, say with HKLM for the root,
  // differs from the generated text and is rewritten even if the change itself altered nothing.
  if (after != before && !detail::ReplaceFile(path_, after)) return kStoreCantWrite;
  data_.Swap(work);
  // Taken while the file lock is still held, so it belongs to the text just written and the next
  // read can use data_ without loading.
  stamp_ = detail::FileStamp(path_);
  load_status_ = kStoreSuccess;
  error_line_ = 0;
  error_.clear();
  return kStoreSuccess;
}

// The reload and the lookup share one lock, so no other thread can swap the data between them. The
// other reading calls follow the same pattern.
bool FileStoreSource::KeyExists(std::string_view path) {
  std::lock_guard lock(mutex_);
  Refresh();
  return data_.KeyExists(path);
}

// Each call may reload, so an index can mean another subkey if the file changed since the previous
// call.
long FileStoreSource::SubkeyAt(std::string_view path, std::size_t index, std::string& name) {
  std::lock_guard lock(mutex_);
  Refresh();
  return data_.SubkeyAt(path, index, name);
}

long FileStoreSource::ValueAt(std::string_view path, std::size_t index, StoreValue& value) {
  std::lock_guard lock(mutex_);
  Refresh();
  return data_.ValueAt(path, index, value);
}

long FileStoreSource::GetValue(std::string_view path, std::string_view name, StoreValue& value) {
  std::lock_guard lock(mutex_);
  Refresh();
  return data_.GetValue(path, name, value);
}

long FileStoreSource::CreateKey(std::string_view path) {
  {
    // The block ends the lock before Modify takes mutex_ again; std::mutex can't be locked twice
    // by one thread. If the key appears in between, creating it again simply succeeds.
    std::lock_guard lock(mutex_);
    Refresh();
    if (data_.KeyExists(path)) return kStoreSuccess;  // opening needs no write
  }
  return Modify([&](MemoryStoreSource& s) { return s.CreateKey(path); });
}

// Whether the store can be written is tested before the key is looked up, so on a read-only store
// even a missing key gives kStoreAccessDenied.
long FileStoreSource::DeleteKey(std::string_view path) {
  return Modify([&](MemoryStoreSource& s) { return s.DeleteKey(path); });
}

long FileStoreSource::SetValue(std::string_view path, const StoreValue& value) {
  return Modify([&](MemoryStoreSource& s) { return s.SetValue(path, value); });
}

long FileStoreSource::DeleteValue(std::string_view path, std::string_view name) {
  return Modify([&](MemoryStoreSource& s) { return s.DeleteValue(path, name); });
}

// ---------------------------------------------------------------- front

MachineStore::MachineStore(std::shared_ptr<StoreSource> source) : source_(std::move(source)) {}

namespace {

// The source path of root and subpath; false for an empty or too long name.
bool FormPath(Root root, std::string_view subpath, std::string& path) {
  // Trailing '\' are dropped, so "Kest\" means the same as "Kest". A leading or doubled one leaves
  // an empty part and is refused. After a false result path is only partly built and must not be
  // used.
  path = std::string(RootName(root));
  while (!subpath.empty() && subpath.back() == '\\') subpath.remove_suffix(1);
  if (subpath.empty()) return true;
  for (std::string_view part : SplitPath(subpath)) {
    if (part.empty() || text::Length(part) > kMaxStoreKeyName) return false;
    path += '\\';
    path += part;
  }
  return true;
}

// An empty name passes, as it stands for the key's default value.
bool ValidValueName(std::string_view name) { return text::Length(name) <= kMaxStoreValueName; }

}  // namespace

long MachineStore::OpenKey(Root root, std::string_view subpath, StoreKey& key) {
  // Cleared first, so after any failure the key counts as not open, even if it was open before.
  key.path.clear();
  std::string path;
  if (!FormPath(root, subpath, path)) return kStoreInvalidParameter;
  if (path == RootName(root)) {  // a root is always there
    key.path = path;
    return kStoreSuccess;
  }
  if (!source_->KeyExists(path)) return kStoreNotFound;
  key.path = path;
  return kStoreSuccess;
}

long MachineStore::CreateKey(Root root, std::string_view subpath, StoreKey& key) {
  key.path.clear();
  std::string path;
  if (!FormPath(root, subpath, path)) return kStoreInvalidParameter;
  long status = source_->CreateKey(path);
  // The path keeps the caller's spelling, which may differ in case from the stored one; lookups
  // fold both.
  if (status == kStoreSuccess) key.path = path;
  return status;
}

long MachineStore::DeleteKey(Root root, std::string_view subpath) {
  std::string path;
  // A bare root name comes from an empty subpath, so a root is turned down here before the source
  // is asked.
  if (!FormPath(root, subpath, path) || path == RootName(root)) return kStoreInvalidParameter;
  return source_->DeleteKey(path);
}

long MachineStore::QueryValue(const StoreKey& key, std::string_view name, StoreValue& value,
                              std::size_t capacity, std::size_t* needed) {
  if (!key.is_open()) return kStoreInvalidHandle;
  if (!ValidValueName(name)) return kStoreInvalidParameter;
  long status = source_->GetValue(key.path, name, value);
  if (status != kStoreSuccess) return status;
  // Set before the size test, so the caller learns the size both when the data fits and when it
  // does not. "abc" as a string needs 4: a capacity of 3 gives kStoreMoreData with 4 in *needed.
  if (needed) *needed = value.StoredSize();
  if (value.StoredSize() > capacity) {
    value.data.clear();
    return kStoreMoreData;
  }
  return kStoreSuccess;
}

// The typed setters come through here, so the handle and the name length are checked in one place.
long MachineStore::SetValue(const StoreKey& key, const StoreValue& value) {
  if (!key.is_open()) return kStoreInvalidHandle;
  if (!ValidValueName(value.name)) return kStoreInvalidParameter;
  return source_->SetValue(key.path, value);
}

long MachineStore::SetString(const StoreKey& key, std::string_view name, std::string_view text) {
  return SetValue(key, StoreValue::String(name, text));
}

long MachineStore::SetDword(const StoreKey& key, std::string_view name, std::uint32_t number) {
  return SetValue(key, StoreValue::Dword(name, number));
}

long MachineStore::SetBinary(const StoreKey& key, std::string_view name, std::string_view bytes) {
  return SetValue(key, StoreValue::Binary(name, bytes));
}

long MachineStore::DeleteValue(const StoreKey& key, std::string_view name) {
  if (!key.is_open()) return kStoreInvalidHandle;
  return source_->DeleteValue(key.path, name);
}

long MachineStore::EnumKey(const StoreKey& key, std::size_t index, std::string& name,
                           std::size_t capacity) {
  if (!key.is_open()) return kStoreInvalidHandle;
  long status = source_->SubkeyAt(key.path, index, name);
  // At equality there is no room for the NUL: the name "Kest" has 4 characters and needs a
  // capacity of 5.
  if (status == kStoreSuccess && text::Length(name) >= capacity) {
    name.clear();
    return kStoreMoreData;
  }
  return status;
}

long MachineStore::EnumValue(const StoreKey& key, std::size_t index, StoreValue& value,
                             std::size_t name_capacity, std::size_t data_capacity) {
  if (!key.is_open()) return kStoreInvalidHandle;
  long status = source_->ValueAt(key.path, index, value);
  if (status != kStoreSuccess) return status;
  // The name is measured in characters and must leave room for its NUL, hence >=. StoredSize
  // already includes the NUL of a string, hence >. When either is too small the data is emptied
  // but name and type stay set.
  if (text::Length(value.name) >= name_capacity || value.StoredSize() > data_capacity) {
    value.data.clear();
    return kStoreMoreData;
  }
  return kStoreSuccess;
}

// ---------------------------------------------------------------- process-wide

std::string MachineStorePath() {
  // A variable that is set but empty counts as not set.
  const std::string v = text::GetEnv(kMachineStoreVariable).value_or(std::string());
  if (!v.empty()) return v;
  return kDefaultMachineStorePath;
}

namespace {
std::mutex g_machine_mutex;
// Null means that the next call of Machine creates the file source. Guarded by g_machine_mutex.
std::shared_ptr<StoreSource> g_machine_source;
}  // namespace

// Creates the source at first use, so the environment is read then and not at program start. The
// returned front shares ownership of the source, which means all callers see one cache and one
// mutex.
MachineStore Machine() {
  std::lock_guard lock(g_machine_mutex);
  if (!g_machine_source) g_machine_source = std::make_shared<FileStoreSource>(MachineStorePath());
  return MachineStore(g_machine_source);
}

// Takes effect for later calls of Machine; a front handed out earlier keeps the source it has, and
// keeps it alive.
void SetMachineSource(std::shared_ptr<StoreSource> source) {
  std::lock_guard lock(g_machine_mutex);
  g_machine_source = std::move(source);
}

}  // namespace kest::settings
