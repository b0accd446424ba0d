// The page model: what a report run prints, free of any toolkit. A page is
// its paper (size in report units of 1/1000 inch, orientation) and a list
// of items placed from the paper's top-left corner: texts with their box,
// font and colour; filled boxes; lines; pictures. A container is one
// band's section of a page: the same items relative to its own corner,
// placed onto a page as a whole.
//
// Pages and containers have a text trace, one line per item, which golden
// tests compare; a page file is that trace with the pictures' bytes, the
// form in which pages are kept on disk (the preview's page list, the
// report archive).
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kest::print {

// Colours keep red in the low byte (0x0000FF is red); -1 is "none".
inline constexpr long kNoColor = -1;

// Font style: the weight (400 normal, 700 bold) plus these flags.
inline constexpr int kItalic = 0x1000;
inline constexpr int kUnderline = 0x2000;
inline constexpr int kStrikeOut = 0x4000;
inline constexpr int kWeightMask = 0x0FFF;

struct Font {
  std::string face;  // typeface name
  int size = 10;     // points
  int style = 400;
  long color = 0;
  friend bool operator==(const Font&, const Font&) = default;
};

struct Box {
  long x = 0, y = 0, w = 0, h = 0;
  friend bool operator==(const Box&, const Box&) = default;
};

enum class Align { Left, Center, Right };

enum class ItemKind { Text, Fill, Line, Image };

struct Item {
  ItemKind kind = ItemKind::Text;
  Box box;            // text and image: their box; fill: the box; line: from (x, y) by (w, h)
  std::string text;   // text
  Font font;          // text
  Align align = Align::Left;  // text within its box
  bool transparent = true;    // text: no background
  long color = 0;     // fill and line colour
  long width = 0;     // line width in report units (0: the thinnest line)
  std::string file;   // image: the picture's file name
  std::string bytes;  // image: the picture itself (kept in page files)
  friend bool operator==(const Item&, const Item&) = default;
};

Item TextItem(Box box, std::string text, Font font, Align align = Align::Left);
Item FillItem(Box box, long color);
Item LineItem(long x1, long y1, long x2, long y2, long width, long color);
Item ImageItem(Box box, std::string file, std::string bytes = {});

// One line of the trace: "text 100,200 300x50 'Arial' 10 400 #000000 left 'Total'".
std::string TraceItem(const Item& item);

// One band's section of a page; items relative to its top-left corner.
struct Container {
  long width = 0, height = 0;
  std::vector<Item> items;
  void Add(Item item) { items.push_back(std::move(item)); }
  std::string Trace() const;  // one line per item
};

struct Page {
  long width = 0, height = 0;  // the paper as printed (landscape already swapped)
  bool landscape = false;
  std::vector<Item> items;
  // Puts the container's items at (x, y) from the paper's corner.
  void Place(const Container& c, long x, long y);
  // "page 8268x11693 portrait", then one line per item.
  std::string Trace() const;
  // Replaces `from` by `to` in every text item; the number of changes.
  std::size_t ReplaceText(std::string_view from, std::string_view to);
};

// Pages of a run, shared: a preview may cut the list and repeat pages
// without copying them.
using PageList = std::vector<std::shared_ptr<const Page>>;

// Page files: the trace of the page with the bytes of its pictures. Write
// returns false when the file could not be written completely; Read false
// (and an empty page) for a file that is missing, damaged or not a page
// file, so a preview shows nothing for it instead of stopping.
bool WritePageFile(const Page& page, const std::string& path);
bool ReadPageFile(const std::string& path, Page& page);

}  // namespace kest::print
