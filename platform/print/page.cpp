/*
 * Builds page items, writes them as one-line traces and reads the same lines back, so that a page
 * can be kept in a file. Writing runs from the page through TraceItem into one buffer, where a
 * picture's bytes follow its line. Reading checks the two heading lines, then takes item lines
 * through ParseItem, which reports how many raw bytes to read after each. The formatting helpers
 * and the Tokens reader mirror each other, so a change to the form of a line has to be made on
 * both sides.
 */
#include "platform/print/page.h"

#include "platform/text/regular_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace kest::print {

namespace {

constexpr std::string_view kMagic = "KESTPAGE 1";
// Checked against the count in a file before a buffer of that size is allocated.
constexpr std::size_t kMaxPicture = 64u * 1024 * 1024;  // bytes of one picture in a page file

// A text in single quotes; a quote, a backslash and line breaks escaped so
// a trace line stays one line.
std::string Quoted(std::string_view s) {
  // The escapes are the ones Tokens::QuotedText undoes; other bytes pass unchanged. An empty text
  // becomes '' and so still counts as a token when the line is read.
  std::string out = "'";
  for (char c : s) {
    switch (c) {
      case '\'': out += "\\'"; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default: out += c;
    }
  }
  return out + "'";
}

std::string Color(long color) {
  // Has to come before the mask below, which would turn -1 into #FFFFFF, a real colour.
  if (color == kNoColor) return "none";
  char buf[16];
  // The mask keeps the result at seven characters, the only length Tokens::Colour accepts. The
  // number is written as it is stored, so red (0x0000FF) reads #0000FF.
  std::snprintf(buf, sizeof buf, "#%06lX", static_cast<unsigned long>(color) & 0xFFFFFFul);
  return buf;
}

const char* AlignName(Align a) {
  switch (a) {
    case Align::Center: return "center";
    case Align::Right: return "right";
    default: return "left";
  }
}

std::string Geometry(const Box& b) {
  return std::to_string(b.x) + "," + std::to_string(b.y) + " " + std::to_string(b.w) + "x" + std::to_string(b.h);
}

// Reads the tokens of one trace line back.
class Tokens {
 public:
  explicit Tokens(std::string_view line) : s_(line) {}
  // Takes the next token and leaves the position just behind it. A token that opens with a quote
  // may hold blanks or be empty; a plain one runs to the next blank. False means the line is used
  // up or a quote is not closed.
  bool Word(std::string& out) {
    Skip();
    if (p_ >= s_.size()) return false;
    if (s_[p_] == '\'') return QuotedText(out);
    const std::size_t start = p_;
    while (p_ < s_.size() && s_[p_] != ' ') ++p_;
    out.assign(s_.substr(start, p_ - start));
    return true;
  }
  bool Number(long& out) {
    std::string w;
    return Word(w) && ParseLong(w, out);
  }
  // "x,y wxh"
  bool Geometry(Box& b) {
    // Takes two tokens: "100,200 300x50" is split at the comma and at the x into 100, 200, 300 and
    // 50. On false the box may already be partly filled.
    std::string a, c;
    if (!Word(a) || !Word(c)) return false;
    const auto comma = a.find(',');
    const auto times = c.find('x');
    return comma != std::string::npos && times != std::string::npos && ParseLong(a.substr(0, comma), b.x) &&
           ParseLong(a.substr(comma + 1), b.y) && ParseLong(c.substr(0, times), b.w) &&
           ParseLong(c.substr(times + 1), b.h);
  }
  bool Colour(long& out) {
    std::string w;
    if (!Word(w)) return false;
    if (w == "none") {
      out = kNoColor;
      return true;
    }
    if (w.size() != 7 || w[0] != '#') return false;
    unsigned long v = 0;
    auto r = std::from_chars(w.data() + 1, w.data() + w.size(), v, 16);
    out = static_cast<long>(v);
    return r.ec == std::errc() && r.ptr == w.data() + w.size();
  }
  bool AtEnd() {
    Skip();
    return p_ >= s_.size();
  }
  static bool ParseLong(std::string_view w, long& out) {
    // The whole word must be a number that fits: "12" and "-5" pass, while "12a", "+12" and an
    // empty word fail.
    auto r = std::from_chars(w.data(), w.data() + w.size(), out);
    return r.ec == std::errc() && r.ptr == w.data() + w.size() && !w.empty();
  }

 private:
  void Skip() {
    while (p_ < s_.size() && s_[p_] == ' ') ++p_;
  }
  bool QuotedText(std::string& out) {
    out.clear();
    // Starts on the opening quote and ends one past the closing one, where the next token search
    // continues.
    for (++p_; p_ < s_.size(); ++p_) {
      const char c = s_[p_];
      if (c == '\'') {
        ++p_;
        return true;
      }
      if (c == '\\') {
        if (++p_ >= s_.size()) return false;
        switch (s_[p_]) {
          case 'n': out += '\n'; break;
          case 'r': out += '\r'; break;
          case 't': out += '\t'; break;
          // An escaped character without a meaning of its own stands for itself, which covers the
          // quote and the backslash.
          default: out += s_[p_];
        }
        continue;
      }
      out += c;
    }
    return false;
  }
  std::string_view s_;
  std::size_t p_ = 0;
};

// Fills the item from one line without its line break. The fields a kind does not use keep their
// defaults, since the item is reset first; on false it may be half filled and must be dropped.
// Picture bytes are not part of the line: picture_bytes tells the caller how many follow it, 0 for
// none.
bool ParseItem(std::string_view line, Item& item, std::size_t& picture_bytes) {
  Tokens t(line);
  std::string kind;
  picture_bytes = 0;
  if (!t.Word(kind)) return false;
  item = Item{};
  if (kind == "text") {
    item.kind = ItemKind::Text;
    long size = 0, style = 0;
    std::string align, background;
    if (!t.Geometry(item.box) || !t.Word(item.font.face) || !t.Number(size) || !t.Number(style) ||
        !t.Colour(item.font.color) || !t.Word(align) || !t.Word(background) || !t.Word(item.text))
      return false;
    item.font.size = static_cast<int>(size);
    item.font.style = static_cast<int>(style);
    item.align = align == "center" ? Align::Center : (align == "right" ? Align::Right : Align::Left);
    item.transparent = background != "opaque";
    return t.AtEnd();
  }
  if (kind == "fill") {
    item.kind = ItemKind::Fill;
    return t.Geometry(item.box) && t.Colour(item.color) && t.AtEnd();
  }
  if (kind == "line") {
    item.kind = ItemKind::Line;
    std::string w;
    return t.Geometry(item.box) && t.Word(w) && w.size() > 1 && w[0] == 'w' &&
           Tokens::ParseLong(std::string_view(w).substr(1), item.width) && t.Colour(item.color) && t.AtEnd();
  }
  if (kind == "image") {
    item.kind = ItemKind::Image;
    if (!t.Geometry(item.box) || !t.Word(item.file)) return false;
    // An image line may end after the file name; the picture is then known by its name alone.
    if (t.AtEnd()) return true;
    std::string bytes;
    long n = 0;
    if (!t.Word(bytes) || bytes.rfind("bytes=", 0) != 0 || !Tokens::ParseLong(bytes.substr(6), n) || n < 0 ||
        static_cast<std::size_t>(n) > kMaxPicture)
      return false;
    picture_bytes = static_cast<std::size_t>(n);
    return t.AtEnd();
  }
  return false;
}

}  // namespace

Item TextItem(Box box, std::string text, Font font, Align align) {
  Item i;
  i.kind = ItemKind::Text;
  i.box = box;
  i.text = std::move(text);
  i.font = std::move(font);
  i.align = align;
  return i;
}

Item FillItem(Box box, long color) {
  Item i;
  i.kind = ItemKind::Fill;
  i.box = box;
  i.color = color;
  return i;
}

Item LineItem(long x1, long y1, long x2, long y2, long width, long color) {
  Item i;
  i.kind = ItemKind::Line;
  // The box holds the way to the end point, not a size, so it can be negative: from (100, 50) to
  // (40, 50) gives w = -60 and h = 0.
  i.box = {x1, y1, x2 - x1, y2 - y1};
  i.width = width;
  i.color = color;
  return i;
}

Item ImageItem(Box box, std::string file, std::string bytes) {
  Item i;
  i.kind = ItemKind::Image;
  i.box = box;
  i.file = std::move(file);
  i.bytes = std::move(bytes);
  return i;
}

// The order of the fields is the order ParseItem reads them in. Face, text and file name are
// quoted because they may hold blanks. An image line leaves its bytes out, and WritePageFile adds
// the count and the bytes.
std::string TraceItem(const Item& item) {
  switch (item.kind) {
    case ItemKind::Text:
      return "text " + Geometry(item.box) + " " + Quoted(item.font.face) + " " + std::to_string(item.font.size) +
             " " + std::to_string(item.font.style) + " " + Color(item.font.color) + " " + AlignName(item.align) +
             " " + (item.transparent ? "clear" : "opaque") + " " + Quoted(item.text);
    case ItemKind::Fill: return "fill " + Geometry(item.box) + " " + Color(item.color);
    case ItemKind::Line:
      return "line " + Geometry(item.box) + " w" + std::to_string(item.width) + " " + Color(item.color);
    case ItemKind::Image: return "image " + Geometry(item.box) + " " + Quoted(item.file);
  }
  return {};
}

std::string Container::Trace() const {
  std::string out;
  for (const Item& i : items) out += TraceItem(i) + "\n";
  return out;
}

void Page::Place(const Container& c, long x, long y) {
  // Each item is copied before it is moved, so the container stays as it was and can be placed
  // again elsewhere.
  for (Item i : c.items) {
    i.box.x += x;
    i.box.y += y;
    items.push_back(std::move(i));
  }
}

std::string Page::Trace() const {
  std::string out = "page " + std::to_string(width) + "x" + std::to_string(height) +
                    (landscape ? " landscape\n" : " portrait\n");
  for (const Item& i : items) out += TraceItem(i) + "\n";
  return out;
}

std::size_t Page::ReplaceText(std::string_view from, std::string_view to) {
  // An empty text is found at every position, so the loop below would not end.
  if (from.empty()) return 0;
  std::size_t n = 0;
  for (Item& i : items) {
    if (i.kind != ItemKind::Text) continue;
    // The search goes on behind the inserted text, so a replacement that contains `from` is not
    // replaced again: "a" by "aa" turns "aba" into "aabaa" and counts 2.
    for (std::size_t p = i.text.find(from); p != std::string::npos; p = i.text.find(from, p + to.size())) {
      i.text.replace(p, from.size(), to);
      ++n;
    }
  }
  return n;
}

bool WritePageFile(const Page& page, const std::string& path) {
  std::string data = std::string(kMagic) + "\n" + "page " + std::to_string(page.width) + "x" +
                     std::to_string(page.height) + (page.landscape ? " landscape\n" : " portrait\n");
  for (const Item& i : page.items) {
    data += TraceItem(i);
    if (i.kind == ItemKind::Image && !i.bytes.empty()) {
      // The count is needed because the bytes may hold line breaks themselves, so the reader
      // cannot look for the end of the picture.
      data += " bytes=" + std::to_string(i.bytes.size()) + "\n";
      data += i.bytes;
    }
    data += "\n";
  }
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0660);
  if (fd < 0) return false;
  std::size_t done = 0;
  // A write may take only part of the data or be interrupted by a signal, so it is repeated from
  // where it stopped.
  while (done < data.size()) {
    const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  // The close comes first in the condition so that it also happens after a failed write; an error
  // it reports counts as a failed file.
  return ::close(fd) == 0 && done == data.size();
}

bool ReadPageFile(const std::string& path, Page& page) {
  page = Page{};
  if (!text::IsRegularFile(path)) return false;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::string line;
  if (!std::getline(in, line) || line != kMagic) return false;
  // The page is built here and moved out only at the end, so a file that fails halfway leaves the
  // caller's page empty.
  Page read;
  if (!std::getline(in, line)) return false;
  {
    Tokens t(line);
    std::string word, size, orientation;
    if (!t.Word(word) || word != "page" || !t.Word(size) || !t.Word(orientation) || !t.AtEnd()) return false;
    const auto times = size.find('x');
    if (times == std::string::npos || !Tokens::ParseLong(size.substr(0, times), read.width) ||
        !Tokens::ParseLong(size.substr(times + 1), read.height))
      return false;
    if (orientation != "portrait" && orientation != "landscape") return false;
    read.landscape = orientation == "landscape";
  }
  while (std::getline(in, line)) {
    Item item;
    std::size_t bytes = 0;
    // One line that does not parse, a blank one included, rejects the whole file. A file with no
    // item lines is a valid empty page.
    if (!ParseItem(line, item, bytes)) return false;
    if (bytes > 0) {
      item.bytes.assign(bytes, '\0');
      // Reads exactly the counted bytes and then the line break the writer puts behind them, so
      // that the next getline starts on an item line. A file that ends early fails here.
      if (!in.read(item.bytes.data(), static_cast<std::streamsize>(bytes)) || in.get() != '\n') return false;
    }
    read.items.push_back(std::move(item));
  }
  page = std::move(read);
  return true;
}

}  // namespace kest::print
