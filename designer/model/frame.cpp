/*
 * Lays out a frame's text and draws the frame, either on string controls of the design window or
 * as items of its band's report container. LineTarget hides which of the two is in use, so
 * FrameLayoutText breaks lines by the same rule for both, and FrameRender adds fill, contents and
 * borders around it in that order. The lines keep their control numbers and offsets between calls,
 * so a plain move can reuse them. After a render RENDERTARGET says that the numbers belong to the
 * container, and FrameDestroyControls depends on it. The end of the code loads and saves the
 * values a new frame starts with.
 */
#include "designer/model/frame.h"

#include <algorithm>
#include <cstdint>
#include <fstream>

#include "core/settings_file.h"
#include "designer/base/layout_math.h"
#include "designer/base/measuring.h"
#include "designer/base/texts.h"
#include "designer/base/units.h"
#include "platform/datetime/picture.h"
#include "platform/print/measure.h"
#include "platform/runtime/jpeg.h"
#include "platform/text/regular_file.h"
#include "platform/text/text.h"

namespace kest::designer {

namespace rt = kest::runtime;
using rt::ControlType;
using rt::Prop;

namespace {

// Counted in characters, not bytes. It cuts the text before layout and also stops justification
// from growing a line further.
constexpr long kMaxContents = 255;

// Layout units to container units. Anything added to a container goes through these two unless it
// was measured in container units already.
long cx(long v) { return ScaleToReportX(v); }
long cy(long v) { return ScaleToReportY(v); }

// One element per character, so that the layout can index and cut without splitting a UTF-8
// sequence. DecodeAt moves pos forward, which is what ends the loop.
std::u32string Chars(std::string_view s) {
  std::u32string out;
  for (std::size_t pos = 0; pos < s.size();) out.push_back(text::DecodeAt(s, pos));
  return out;
}
std::string Utf8(std::u32string_view s) {
  std::string out;
  for (char32_t c : s) text::AppendUtf8(out, c);
  return out;
}

// Where the lines of a layout go: string controls on the designer window,
// or text items of a band's report container.
class LineTarget {
 public:
  // A null container selects the design window. The window is looked up once here and may itself
  // be null, in which case the operations do nothing.
  explicit LineTarget(print::Container* container) : container_(container), window_(DesignWindow()) {}
  bool inContainer() const { return container_ != nullptr; }

  // Returns the number the other methods take: a window control, or the 1-based position of the
  // item in the container. 0 means there is no place to draw on.
  long NewLine(const std::string& initial = {}) {
    if (container_) {
      container_->Add(print::TextItem(print::Box{}, initial, print::Font{}));
      return static_cast<long>(container_->items.size());
    }
    if (!window_) return 0;
    const int c = window_->CreateControl(ControlType::String);
    window_->Set(c, Prop::Trn, 1L);
    if (!initial.empty()) window_->Set(c, Prop::Text, initial);
    window_->Set(c, Prop::Hide, 0L);
    return c;
  }
  // A container item is blanked and not removed, because removing it would shift the numbers of
  // the items after it.
  void Destroy(long control) {
    if (container_) {
      if (print::Item* i = Item(control)) i->text.clear();
      return;
    }
    if (window_ && control) window_->DestroyControl(static_cast<int>(control));
  }
  void SetFont(long control, const print::Font& font) {
    if (container_) {
      if (print::Item* i = Item(control)) i->font = font;
      return;
    }
    if (!window_ || !control) return;
    const int c = static_cast<int>(control);
    window_->Set(c, Prop::Font, font.face, 1);
    window_->Set(c, Prop::Font, static_cast<long>(font.size), 2);
    window_->Set(c, Prop::Font, font.style, 4);
    window_->Set(c, Prop::FontColor, font.color);
  }
  // The text and the size its control takes (container units).
  void SetText(long control, const std::string& shown, long width, long height) {
    if (container_) {
      if (print::Item* i = Item(control)) {
        i->text = shown;
        i->box.w = width;
        i->box.h = height;
      }
      return;
    }
    if (!window_ || !control) return;
    const int c = static_cast<int>(control);
    // A frame shows its contents as typed: an "&" of a formula is no
    // mnemonic of the string control that draws the line.
    std::string literal;
    // "A&B" is set as "A&&B", which the control shows with a single "&". Container items take the
    // text unchanged.
    literal.reserve(shown.size());
    for (char ch : shown) {
      literal += ch;
      if (ch == '&') literal += '&';
    }
    window_->Set(c, Prop::Text, literal);
    // The position is read first so that x and y survive; only the size changes here, as Place
    // changes only x and y.
    rt::Rect at = window_->GetPosition(c);
    at.w = width;
    at.h = height;
    window_->SetPosition(c, at);
  }
  void Place(long control, long x, long y) {
    if (container_) {
      if (print::Item* i = Item(control)) {
        i->box.x = x;
        i->box.y = y;
      }
      return;
    }
    if (!window_ || !control) return;
    rt::Rect at = window_->GetPosition(static_cast<int>(control));
    at.x = x;
    at.y = y;
    window_->SetPosition(static_cast<int>(control), at);
  }
  // The height is known for container items only; on the window the answer is 0. FrameRender, its
  // caller, works on a container.
  long Height(long control) const {
    if (container_) {
      const print::Item* i = Item(control);
      return i ? i->box.h : 0;
    }
    return 0;
  }

 private:
  // Number 0 and numbers past the end give nullptr, which the callers skip silently. The pointer
  // is for immediate use, since a later Add may move the items.
  print::Item* Item(long control) const {
    if (!container_ || control < 1 || control > static_cast<long>(container_->items.size())) return nullptr;
    return &container_->items[static_cast<std::size_t>(control - 1)];
  }
  print::Container* container_;
  rt::Window* window_;
};

// An empty line counts as blank too. Only the space character is looked for, so a tab makes a line
// filled.
bool IsBlank(std::u32string_view s) { return s.find_first_not_of(U' ') == std::u32string_view::npos; }

}  // namespace

// ---- life ---------------------------------------------------------------------

void FrameInit(ReportFrame& f) {
  ElementInit(f);
  f.NAME.clear();
  f.PICTURE.clear();
  f.CONTENTS.clear();
  f.SPLITENABLE = 0;
  // Across: 1 left, 2 centred, 3 right, 4 justified. Down: 1 top, 2 centred, 3 bottom, 4 spread
  // over the height.
  f.ALIGNMENTH = 1;
  f.ALIGNMENTV = 1;
  f.FONT = std::make_unique<ReportFont>();
  f.OFFSETLEFT = f.OFFSETRIGHT = f.OFFSETTOP = f.OFFSETBOTTOM = f.OFFSETBETWEEN = 0;
  // One line exists from the start, because FrameCreateControls writes to the first entry without
  // checking the size.
  f.TEXTLINES = std::make_unique<std::vector<TextLine>>(1);
  f.IMAGEFRAME = 0;
  f.IMAGECONTROL = 0;
  f.CONTROLSCREATED = 0;
}

void FrameDispose(ReportFrame& f) {
  // The control numbers go with the lines, so window controls have to be destroyed before this.
  // Layout and font lookup both accept the null pointers left here.
  f.TEXTLINES.reset();
  f.FONT.reset();
}

void FrameCreateControls(ReportFrame& f) {
  // Makes the control of the first line only; FrameLayoutText adds the others when the text is
  // laid out. The first line's old number is overwritten, so earlier controls must be gone by now.
  ElementCreateControls(f);
  if (!f.TEXTLINES) f.TEXTLINES = std::make_unique<std::vector<TextLine>>(1);
  LineTarget target(nullptr);
  f.TEXTLINES->front().STRINGCONTROL = target.NewLine();
  ElementPlace(f, f.XPOSITION, f.YPOSITION);
  f.CONTROLSCREATED = 1;
}

void FrameDestroyControls(ReportFrame& f) {
  // Both FrameCreateControls and FrameRender set this to 1, so either kind of control numbers gets
  // cleared below.
  if (f.CONTROLSCREATED != 1) return;
  // controls made by a render live in a report container, not on the window
  const bool rendered = f.RENDERTARGET != nullptr;
  // RENDERTARGET is still set during this call, because the box and border fields may number
  // container items. It is cleared last.
  ElementDestroyControls(f);
  if (f.TEXTLINES) {
    LineTarget target(rendered ? f.RENDERTARGET : nullptr);
    for (TextLine& l : *f.TEXTLINES) {
      // After a render the lines just forget their numbers; the items stay in the container as
      // part of the report.
      if (!rendered) target.Destroy(l.STRINGCONTROL);
      l.STRINGCONTROL = 0;
    }
    if (f.TEXTLINES->size() > 1) f.TEXTLINES->resize(1);
  }
  f.IMAGECONTROL = 0;
  f.RENDERTARGET = nullptr;
}

void FrameRefresh(ReportFrame& f) {
  ElementRefresh(f);
  FrameLayoutText(f, nullptr);
}

void ReportFrame::MoveTo(long x, long y) {
  // A changed size needs new line breaks, so the text is laid out again and the new size
  // remembered. With the size unchanged, the stored offsets inside the frame are still right and
  // each line is only shifted to the new absolute position.
  ElementPlace(*this, x, y);
  if (WIDTH != OLDWIDTH || HEIGHT != OLDHEIGHT) {
    OLDWIDTH = WIDTH;
    OLDHEIGHT = HEIGHT;
    FrameLayoutText(*this, nullptr);
    return;
  }
  if (!TEXTLINES) return;
  LineTarget target(nullptr);
  for (const TextLine& l : *TEXTLINES)
    target.Place(l.STRINGCONTROL, ABSXPOSITION + l.STRINGXPOSITION, ABSYPOSITION + l.STRINGYPOSITION);
}

// ---- font -----------------------------------------------------------------------

print::Font FrameResolveFont(const ReportFrame& f) {
  // Strongest first: the frame's own font, then the band's, then the report's. Each property is
  // settled separately: a frame that sets only size 12 in a band with face "Arial" and size 8 gets
  // Arial in size 12.
  const ReportFont* fonts[3] = {f.FONT.get(), f.PARENTBAND ? f.PARENTBAND->FONT.get() : nullptr,
                                f.PARENTBAND ? f.PARENTBAND->REPORTFONT : nullptr};
  print::Font out;
  out.face.clear();
  out.size = 0;
  out.style = 0;
  out.color = 0;
  bool face = false, size = false, color = false, style = false;
  for (const ReportFont* r : fonts) {
    if (!r) continue;
    if (!face && !text::Trim(r->NAME).empty()) out.face = std::string(text::TrimRight(r->NAME)), face = true;
    if (!size && r->SIZE != 0) out.size = r->SIZE, size = true;
    // 0 counts as not set, so a colour of 0 in the frame gives way to a nonzero one of the band or
    // report. Size and style work the same way.
    if (!color && r->COLOR != 0) out.color = r->COLOR, color = true;
    if (!style && r->STYLE != 0) out.style = static_cast<int>(r->STYLE), style = true;
  }
  if (!face) out.face = LanguageIs("Russian") ? "Arial Cyr" : "Arial";
  if (!size) out.size = 10;
  if (!color) out.color = 0;
  if (!style) out.style = 400;
  return out;
}

// ---- text layout ----------------------------------------------------------------

void FrameLayoutText(ReportFrame& f, print::Container* container) {
  // Breaks the text into lines, shows each one and stores its offset inside the frame. A null
  // container means the design window. Line breaks are worked out in layout units in both cases;
  // only the shown sizes and positions switch to container units.
  if (!f.TEXTLINES) f.TEXTLINES = std::make_unique<std::vector<TextLine>>(1);
  std::vector<TextLine>& lines = *f.TEXTLINES;
  LineTarget target(container);

  // 1. the text
  std::string shown = f.CONTENTS;
  // With ShowMask on, a formula that has a picture is shown as a sample of that picture. CONTENTS
  // itself stays as it is.
  if (ShowMask != 0 && !text::Trim(f.PICTURE).empty() && !f.CONTENTS.empty() && f.CONTENTS.front() == '=')
    shown = datetime::FormulaFrameSample(text::TrimRight(f.PICTURE));
  std::u32string t = Chars(shown);
  if (t.size() > kMaxContents) t.resize(kMaxContents);
  long len = static_cast<long>(t.size());
  while (len > 0 && t[static_cast<std::size_t>(len - 1)] == U' ') --len;

  // 2. the measuring string takes the frame's font
  const print::Font font = FrameResolveFont(f);
  MeasuringString& m = MeasuringText();
  // The font has to be set before any measuring, since the widths and the line height below are
  // taken with m.font().
  m.SetFont(font);
  // every width of this layout comes from one measurer in one font, into
  // one buffer: the measuring string's extent without its copies
  const std::shared_ptr<const print::TextMeasurer> measurer = print::CurrentMeasurer();
  std::string buffer;
  auto width8 = [&](std::string_view s) { return measurer->Measure(m.font(), s).width / kMeasureFactor; };
  auto width = [&](std::u32string_view s) {
    buffer.clear();
    for (char32_t c : s) text::AppendUtf8(buffer, c);
    return width8(buffer);
  };
  // the text once more in UTF-8 with each character's offset, so that its
  // parts are measured without being copied
  std::string t8;
  // Holds one entry more than there are characters, the last being the end. For "aéb" the offsets
  // are 0, 1, 3, 4, so character 2 is bytes 1 up to 3.
  std::vector<std::size_t> offsets;
  offsets.reserve(static_cast<std::size_t>(len) + 1);
  for (long i = 0; i < len; ++i) {
    offsets.push_back(t8.size());
    text::AppendUtf8(t8, t[static_cast<std::size_t>(i)]);
  }
  offsets.push_back(t8.size());
  auto sub8 = [&](long from, long to) {  // characters from..to, 1-based, inclusive
    if (to < from) return std::string_view();
    const std::size_t b = offsets[static_cast<std::size_t>(from - 1)], e = offsets[static_cast<std::size_t>(to)];
    return std::string_view(t8).substr(b, e - b);
  };
  // 3, 4
  long space = 0;
  // The width a blank adds between two characters, taken as a difference. Only justification needs
  // it.
  if (f.ALIGNMENTH == 4) space = width(U"0 0") - width(U"00");
  // The distance from line to line, at least 1 because the frame height is divided by it. A
  // measured height of 10 gives 8, while the control gets the 2 back and is 10 high.
  const long lineHeight = std::max(1L, measurer->Measure(m.font(), "").height / kMeasureFactor - 2);
  // The 2 is one unit of margin on each side, matching the + 1 and - 1 in the positions below. The
  // result can be negative in a narrow frame; a line then still takes one character.
  const long avail = SatSub(f.WIDTH, f.OFFSETLEFT, f.OFFSETRIGHT, 2);  // A - 2

  // 5. as many lines as the height holds, at least one
  std::size_t wanted = 1;
  // A frame 40 high without offsets and with a line height of 8 gets 5 lines. Text that does not
  // fit into them is not shown.
  if (f.SPLITENABLE == 1)
    wanted = static_cast<std::size_t>(std::max(1L, SatSub(f.HEIGHT, f.OFFSETTOP, f.OFFSETBOTTOM) / lineHeight));
  // Existing lines and their controls are reused; only the difference is created or destroyed.
  while (lines.size() < wanted) {
    TextLine l;
    l.STRINGCONTROL = target.NewLine();
    lines.push_back(l);
  }
  while (lines.size() > wanted) {
    target.Destroy(lines.back().STRINGCONTROL);
    lines.pop_back();
  }

  // 6. every line
  auto sub = [&t](long from, long to) {  // characters from..to, 1-based, inclusive
    if (to < from) return std::u32string_view();
    return std::u32string_view(t).substr(static_cast<std::size_t>(from - 1), static_cast<std::size_t>(to - from + 1));
  };
  auto at = [&t](long i) { return t[static_cast<std::size_t>(i - 1)]; };
  // pos is the next character to lay out, 1-based, and is used only when splitting. filled counts
  // the lines that are not blank and drives the vertical placing.
  long pos = 1;
  long filled = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    TextLine& line = lines[i];
    target.SetFont(line.STRINGCONTROL, font);
    // This empty range stays when the text is used up, so a leftover line has its old text
    // cleared.
    long from = 1, to = 0;  // the line is characters from..to of the text
    bool lastOfSplit = true;
    if (f.SPLITENABLE == 1) {
      if (pos <= len) {
        // First guess, which also caps the line: with 46 units available, 46 / 3 = 15 gives 16
        // characters. They are then taken off one by one until the line fits, but at least one
        // stays, so that pos moves on.
        long end = std::min(len, pos + std::max(0L, avail / 3));
        long w = width8(sub8(pos, end));
        while (w > avail && end > pos) w = width8(sub8(pos, --end));
        // The cut fell inside a word, so it goes back to the last blank. "report title" cut after
        // 8 characters ends at 7, and "title" starts the next line. A word without a blank before
        // it on the line stays cut.
        if (end < len && at(end + 1) != U' ') {
          for (long b = end; b >= pos; --b)
            if (at(b) == U' ') {
              end = b;
              break;
            }
        }
        from = pos;
        to = end;
        // a line break in the text: CR LF (also one whose LF follows the
        // measured part) or a lone LF ends the line, both characters skipped
        for (long l = 1; l <= end - pos + 1; ++l) {
          const char32_t c = at(pos + l - 1);
          const long next = pos + l;  // index of the character after this one
          // For "ab", CR, LF, "cd" the CR is found at l = 3: to becomes 2, end becomes 4, and the
          // next line starts at 5. A break at the start of a line leaves that line empty.
          if (c == U'\r' && next <= len && at(next) == U'\n') {
            to = pos + l - 2;
            end = pos + l;
            break;
          }
          if (c == U'\n') {
            to = pos + l - 2;
            end = pos + l - 1;
            break;
          }
        }
        // The line that reaches the end of the text is not stretched to both margins.
        lastOfSplit = !(end < len);
        pos = end + 1;
      }
    } else if (f.ALIGNMENTH == 3) {
      // Right-aligned text that is too wide loses characters at its start, so its end stays
      // visible. The branch below cuts at the end instead.
      long first = 1;
      while (width8(sub8(first, len)) > avail && first < len) ++first;
      from = first;
      to = len;
      lastOfSplit = false;
    } else {
      long last = len;
      while (width8(sub8(1, last)) > avail && last > 1) --last;
      to = last;
      lastOfSplit = false;
    }
    // Measured again, because a line break may have shortened the range since the last
    // measurement.
    long w = width8(sub8(from, to));
    std::u32string s;  // the line once justification changed it
    bool justified = false;
    // d. justification to both margins: blanks go one at a time into the gaps
    if (f.ALIGNMENTH == 4 && w < SatSub(avail, space) && !lastOfSplit) {
      // Works on a copy: the later lines still index the original text.
      s = std::u32string(sub(from, to));
      justified = true;
      const std::size_t firstChar = s.find_first_not_of(U' ');
      const std::size_t lastChar = s.find_last_not_of(U' ');
      // Without a blank between two words the loop below would find no gap and never end.
      if (firstChar != std::u32string::npos &&
          s.substr(firstChar, lastChar - firstChar + 1).find(U' ') != std::u32string::npos) {
        const std::size_t start = firstChar;
        std::size_t d = start;
        std::size_t extra = 1;
        for (;;) {
          // Full once less than one blank of room is left. With 46 available and a blank of 2, a
          // line of 44 gets one more and ends at 46.
          if (w > SatSub(avail, space)) break;
          const std::size_t inner = s.find_last_not_of(U' ');
          const std::size_t fpos = s.find(U' ', d);
          // No gap is left before the last word, so the next round starts at the first word. extra
          // is the number of the round, and blanks after the last word are not gaps.
          if (fpos == std::u32string::npos || fpos >= inner) {
            ++extra;
            d = start;
            continue;
          }
          s.insert(fpos, 1, U' ');
          // Skips the whole gap just widened. In "a b c" round 1 inserts at 1 and goes on at 3,
          // the "b"; in round 2 that gap holds three blanks, so the search goes on at 4.
          d = fpos + extra + 1;
          const long grown = width(s);
          // an added blank that adds no width, or a full line, ends it
          if (grown <= w || s.size() >= static_cast<std::size_t>(kMaxContents)) {
            w = grown;
            break;
          }
          w = grown;
        }
      }
    }
    // e. the line shows the text; its width in the units of its place
    const std::string shownLine = justified ? Utf8(s) : std::string(sub8(from, to));
    long lineWidth = w, lineHigh = lineHeight + 2;
    // Here the size is measured once more in container units, without the division by
    // kMeasureFactor, so the positions below must scale the frame's values before subtracting it.
    if (target.inContainer()) {
      const print::TextExtent e = print::MeasureText(font, shownLine);
      lineWidth = e.width;
      lineHigh = e.height;
    }
    target.SetText(line.STRINGCONTROL, shownLine, lineWidth, lineHigh);
    // f. across
    switch (f.ALIGNMENTH) {
      case 1:
      case 4: line.STRINGXPOSITION = target.inContainer() ? cx(f.OFFSETLEFT + 1) : f.OFFSETLEFT + 1; break;
      case 2:
        // A frame 50 wide with a line of 20 puts it at 15. The left and right offsets play no part
        // in centring.
        line.STRINGXPOSITION = target.inContainer() ? SatSub(cx(f.WIDTH), lineWidth) / 2 : SatSub(f.WIDTH, lineWidth) / 2;
        break;
      case 3:
        // With width 50, right offset 2 and a line of 20 the position is 50 - 2 - 20 - 1 = 27.
        line.STRINGXPOSITION = target.inContainer() ? SatSub(cx(SatSub(f.WIDTH, f.OFFSETRIGHT)), lineWidth, cx(1))
                                                    : SatSub(f.WIDTH, f.OFFSETRIGHT, lineWidth, 1);
        break;
      default: break;
    }
    // g.
    if (justified ? !IsBlank(s) : !IsBlank(sub(from, to))) ++filled;
  }

  // 7. down: the filled lines by the vertical alignment
  if (filled == 0) return;
  // The room left over, worked out next, is negative when the text is taller than the frame.
  long gap = f.OFFSETBETWEEN;
  // the room left is a 16-bit number: a frame taller than that leaves the most it can say
  const auto free = static_cast<std::int16_t>(
      std::clamp(SatSub(f.HEIGHT, f.OFFSETTOP, f.OFFSETBOTTOM, SatMul(filled, lineHeight),
                        SatMul(filled - 1, f.OFFSETBETWEEN)),
                 long{INT16_MIN}, long{INT16_MAX}));
  long top = 0;
  // Example: height 40, no offsets, two lines of 8 with 1 between leave free = 40 - 16 - 1 = 23.
  // Centred starts at 11 and bottom at 23. Spread takes 23 / 2 = 11 as the gap, starts at 5 and
  // puts the second line at 5 + 19 = 24.
  switch (f.ALIGNMENTV) {
    case 1: top = f.OFFSETTOP; break;
    case 2: top = free / 2 + f.OFFSETTOP; break;
    case 3: top = f.OFFSETTOP + free; break;
    case 4:
      gap = free / filled;
      top = gap / 2 + f.OFFSETTOP;
      break;
    default: top = 0; break;
  }
  for (long k = 1; k <= filled && k <= static_cast<long>(lines.size()); ++k) {
    TextLine& line = lines[static_cast<std::size_t>(k - 1)];
    line.STRINGYPOSITION = top + (k - 1) * (lineHeight + gap);
    // In a container STRINGXPOSITION is already in container units and is added after scaling,
    // while STRINGYPOSITION is still in layout units and is scaled with the frame's position.
    if (target.inContainer())
      target.Place(line.STRINGCONTROL, SatAdd(cx(f.XPOSITION), line.STRINGXPOSITION),
                   cy(SatAdd(f.YPOSITION, line.STRINGYPOSITION)));
    else
      target.Place(line.STRINGCONTROL, SatAdd(f.ABSXPOSITION, line.STRINGXPOSITION),
                   SatAdd(f.ABSYPOSITION, line.STRINGYPOSITION));
  }
}

// ---- pictures -------------------------------------------------------------------

bool PictureNaturalSize(const std::string& path, long& width, long& height) {
  // width and height are written only on success; the callers' values stay untouched on every
  // false.
  long w = 0, h = 0;
  if (!text::IsRegularFile(path)) return false;
  // Opened at its end so that tellg gives the size. The beginning is then read to tell the kind of
  // picture.
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return false;
  const std::streamoff size = in.tellg();
  if (size <= 0) return false;
  std::string head(static_cast<std::size_t>(std::min<std::streamoff>(size, 16)), '\0');
  in.seekg(0);
  in.read(head.data(), static_cast<std::streamsize>(head.size()));
  if (rt::SniffPicture(head) == rt::PictureKind::Jpeg) {
    // A JPEG is read whole into memory to find its size, hence the limit of 32 MiB. Other kinds
    // are measured from the path.
    if (size > (32 << 20)) return false;
    std::string bytes(static_cast<std::size_t>(size), '\0');
    in.seekg(0);
    if (!in.read(bytes.data(), size)) return false;
    unsigned uw = 0, uh = 0;
    if (!rt::JpegSize(bytes, uw, uh)) return false;
    w = uw;
    h = uh;
  } else if (!print::CurrentMeasurer()->PicturePixels(path, w, h)) {
    return false;
  }
  // The sides are checked before the product, which keeps the product small enough for a 32-bit
  // long. 5000 by 4000 passes the side limits but is refused for its 20 million pixels.
  if (w <= 0 || h <= 0 || w > 8192 || h > 8192 || w * h > 16'000'000L) return false;
  // 96 pixels make 1000 units, so a picture 640 pixels wide becomes 6666.
  width = w * 1000 / 96;
  height = h * 1000 / 96;
  return true;
}

// ---- rendering into a report container ----------------------------------------------

void FrameRender(ReportFrame& f) {
  print::Container* c = f.PARENTBAND ? f.PARENTBAND->CONTAINER : nullptr;
  if (!c) return;
  // Set before anything is added: from here on the control fields number items of this container.
  f.RENDERTARGET = c;
  const long a = SatSub(f.WIDTH, f.OFFSETLEFT, f.OFFSETRIGHT);
  // 1. fill
  if (f.FILLCOLOR != -1) {
    c->Add(print::FillItem(print::Box{cx(f.XPOSITION), cy(f.YPOSITION), cx(f.WIDTH), cy(f.HEIGHT)}, f.FILLCOLOR));
    f.BOXCONTROL = static_cast<long>(c->items.size());
  }
  // Blank contents skip picture and text, but the fill above and the borders below are still
  // drawn.
  if (!text::Trim(f.CONTENTS).empty()) {
    if (f.IMAGEFRAME == 1) {
      // 3. a picture: its natural size, aligned; squeezed where it does not fit
      const std::string file(text::TrimRight(f.CONTENTS));
      long iw = 0, ih = 0;
      if (PictureNaturalSize(file, iw, ih)) {
        long x, y, w = iw, h = ih;
        if (f.ALIGNMENTH == 2)
          x = SatSub(cx(SatAdd(a / 2, f.XPOSITION, f.OFFSETLEFT)), iw / 2);
        else if (f.ALIGNMENTH == 3)
          x = SatSub(cx(SatSub(SatAdd(f.XPOSITION, f.WIDTH), f.OFFSETRIGHT)), iw);
        else
          x = cx(SatAdd(f.XPOSITION, f.OFFSETLEFT));
        const long innerH = SatSub(f.HEIGHT, f.OFFSETTOP, f.OFFSETBOTTOM);
        if (f.ALIGNMENTV == 2)
          y = SatSub(cy(SatAdd(innerH / 2, f.YPOSITION, f.OFFSETTOP)), ih / 2);
        else if (f.ALIGNMENTV == 3)
          y = SatSub(cy(SatSub(SatAdd(f.YPOSITION, f.HEIGHT), f.OFFSETBOTTOM)), ih);
        else
          y = cy(SatAdd(f.YPOSITION, f.OFFSETTOP));
        // Each direction is squeezed on its own, so the proportions can change: a picture too wide
        // but low enough keeps its natural height. The position goes back to the offset because
        // the aligned one was worked out from the natural size.
        if (f.ALIGNMENTH == 4 || iw > cx(a)) {
          x = cx(SatAdd(f.XPOSITION, f.OFFSETLEFT));
          w = cx(a);
        }
        if (f.ALIGNMENTV == 4 || ih > cy(innerH)) {
          y = cy(SatAdd(f.YPOSITION, f.OFFSETTOP));
          h = cy(innerH);
        }
        c->Add(print::ImageItem(print::Box{x, y, w, h}, file));
        f.IMAGECONTROL = static_cast<long>(c->items.size());
      }
      // a picture that cannot be read shows nothing and stops nothing
    } else {
      // 4. text: its lines, laid out in the container
      if (!f.TEXTLINES) f.TEXTLINES = std::make_unique<std::vector<TextLine>>();
      // The old entries are dropped without destroying their controls, so the frame must not hold
      // window controls here.
      f.TEXTLINES->clear();
      LineTarget target(c);
      TextLine first;
      first.STRINGCONTROL = target.NewLine("xxxxxxxxxxxxxxxxxxxxxxx");
      f.TEXTLINES->push_back(first);
      FrameLayoutText(f, c);
      const long bandHeight = f.PARENTBAND->RECTANGLE ? cy(f.PARENTBAND->RECTANGLE->HEIGHT) : 0;
      const print::Font font = FrameResolveFont(f);
      for (const TextLine& l : *f.TEXTLINES) {
        const long lineTop = cy(SatAdd(f.YPOSITION, l.STRINGYPOSITION));
        // Places all lines once more, including those the layout left unplaced because they are
        // blank.
        target.Place(l.STRINGCONTROL, SatAdd(cx(f.XPOSITION), l.STRINGXPOSITION), lineTop);
        // The item height less a tolerance. With height 170 and font size 10 the depth is 129.5;
        // at a top of 900 in a band 1000 high, 29.5 is missing. EXTRAHEIGHT keeps the largest such
        // value among the band's frames.
        const double depth = static_cast<double>(target.Height(l.STRINGCONTROL)) - 40.0 - 0.05 * font.size;
        if (bandHeight < lineTop + depth)
          f.PARENTBAND->EXTRAHEIGHT = std::max(f.PARENTBAND->EXTRAHEIGHT, lineTop + depth - static_cast<double>(bandHeight));
      }
    }
  }
  // 5. borders
  const long digit = f.LINEWIDTH.size() == 1 && f.LINEWIDTH[0] >= '0' && f.LINEWIDTH[0] <= '9' ? f.LINEWIDTH[0] - '0' : 0;
  // "3" gives a width of 18; a blank or anything but one digit gives 0.
  const long lw = 6 * digit;
  const long x0 = cx(f.XPOSITION), y0 = cy(f.YPOSITION), x1 = cx(SatAdd(f.XPOSITION, f.WIDTH)),
             y1 = cy(SatAdd(f.YPOSITION, f.HEIGHT));
  // Only a flag of exactly 1 draws a border. The new item's number goes into the field passed by
  // reference.
  auto line = [&](Byte flag, long& control, long ax, long ay, long bx, long by) {
    if (flag != 1) return;
    c->Add(print::LineItem(ax, ay, bx, by, lw, f.BORDERCOLOR));
    control = static_cast<long>(c->items.size());
  };
  line(f.LEFTBORDER, f.LEFTLINECONTROL, x0, y0, x0, SatAdd(y0, cy(f.HEIGHT)));
  line(f.RIGHTBORDER, f.RIGHTLINECONTROL, x1, y0, x1, SatAdd(y0, cy(f.HEIGHT)));
  line(f.TOPBORDER, f.TOPLINECONTROL, x0, y0, SatAdd(x0, cx(f.WIDTH)), y0);
  line(f.BOTTOMBORDER, f.BOTTOMLINECONTROL, x0, y1, SatAdd(x0, cx(f.WIDTH)), y1);
  // Lets FrameDestroyControls run for a rendered frame and reset its numbers.
  f.CONTROLSCREATED = 1;
}

// ---- the new-frame template ---------------------------------------------------------

namespace {
constexpr std::string_view kDefaults = "ZRMdefaults";
long Number(std::string_view key, long fallback) { return core::GetIniNumber(kDefaults, key, fallback, kSystemProfile); }
std::string Text(std::string_view key, std::size_t n) { return text::Clip(core::GETINI(kDefaults, key, "", kSystemProfile), n); }
// The range is checked before narrowing: 260 would otherwise turn into 4 as a byte.
Byte Alignment(long v) { return static_cast<Byte>(v >= 1 && v <= 4 ? v : 1); }
}  // namespace

void FrameDefaultsLoad(ReportFrame& f) {
  // The sizes used when the profile has none, or one below 6, depend on the Metrics setting.
  const long defaultWidth = Metrics != 0 ? 50 : 48, defaultHeight = Metrics != 0 ? 10 : 9;
  // a hand-edited size below the smallest a drag leaves counts as missing
  const long width = Number("Width", defaultWidth), height = Number("Height", defaultHeight);
  f.WIDTH = width < 6 ? defaultWidth : width;
  f.HEIGHT = height < 6 ? defaultHeight : height;
  f.FILLCOLOR = Number("FillColor", -1);
  f.BORDERCOLOR = Number("BorderColor", 0);
  f.LEFTBORDER = static_cast<Byte>(Number("LeftBorder", 1));
  f.RIGHTBORDER = static_cast<Byte>(Number("RightBorder", 1));
  f.TOPBORDER = static_cast<Byte>(Number("TopBorder", 1));
  f.BOTTOMBORDER = static_cast<Byte>(Number("BottomBorder", 1));
  f.LINEWIDTH = std::string(text::TrimRight(Text("LineWidth", 1)));
  // Anything but a digit becomes blank, which FrameRender draws with width 0.
  if (!(f.LINEWIDTH.size() == 1 && f.LINEWIDTH[0] >= '0' && f.LINEWIDTH[0] <= '9')) f.LINEWIDTH.clear();
  f.PICTURE = std::string(text::TrimRight(Text("Picture", 20)));
  f.CONTENTS = std::string(text::TrimRight(Text("Contents", 255)));
  f.SPLITENABLE = Number("SplitEnable", 0);
  f.ALIGNMENTH = Alignment(Number("AlignmentH", 1));
  f.ALIGNMENTV = Alignment(Number("AlignmentV", 1));
  // A disposed frame has no font object. Blank or 0 values read into it later fall back to the
  // band's or report's font.
  if (!f.FONT) f.FONT = std::make_unique<ReportFont>();
  f.FONT->NAME = std::string(text::TrimRight(Text("FontName", 32)));
  f.FONT->SIZE = static_cast<Byte>(Number("FontSize", 0));
  f.FONT->COLOR = Number("FontColor", 0);
  f.FONT->STYLE = Number("FontStyle", 0);
  f.OFFSETLEFT = static_cast<short>(Number("OffsetLeft", 0));
  f.OFFSETRIGHT = static_cast<short>(Number("OffsetRight", 0));
  f.OFFSETTOP = static_cast<short>(Number("OffsetTop", 0));
  f.OFFSETBOTTOM = static_cast<short>(Number("OffsetBottom", 0));
  f.OFFSETBETWEEN = static_cast<short>(Number("OffsetBetween", 0));
  f.IMAGEFRAME = static_cast<Byte>(Number("ImageFrame", 0));
}

void FrameDefaultsSave(const ReportFrame& f) {
  // Keys and text lengths have to match those in FrameDefaultsLoad; a key spelled differently
  // would silently load as its fallback.
  auto num = [](std::string_view key, long v) { core::WriteIni(kDefaults, key, v, kSystemProfile); };
  auto txt = [](std::string_view key, const std::string& v) { core::WriteIni(kDefaults, key, v, kSystemProfile); };
  num("Width", f.WIDTH);
  num("Height", f.HEIGHT);
  num("FillColor", f.FILLCOLOR);
  num("BorderColor", f.BORDERCOLOR);
  num("LeftBorder", f.LEFTBORDER);
  num("RightBorder", f.RIGHTBORDER);
  num("TopBorder", f.TOPBORDER);
  num("BottomBorder", f.BOTTOMBORDER);
  txt("LineWidth", text::Clip(f.LINEWIDTH, 1));
  txt("Picture", text::Clip(f.PICTURE, 20));
  txt("Contents", text::Clip(f.CONTENTS, 255));
  num("SplitEnable", f.SPLITENABLE);
  num("AlignmentH", f.ALIGNMENTH);
  num("AlignmentV", f.ALIGNMENTV);
  // Without a font object the values of a default one are written, so that the font saved earlier
  // does not remain in the profile.
  const ReportFont empty;
  const ReportFont& font = f.FONT ? *f.FONT : empty;
  txt("FontName", text::Clip(font.NAME, 32));
  num("FontSize", font.SIZE);
  num("FontColor", font.COLOR);
  num("FontStyle", font.STYLE);
  num("OffsetLeft", f.OFFSETLEFT);
  num("OffsetRight", f.OFFSETRIGHT);
  num("OffsetTop", f.OFFSETTOP);
  num("OffsetBottom", f.OFFSETBOTTOM);
  num("OffsetBetween", f.OFFSETBETWEEN);
  num("ImageFrame", f.IMAGEFRAME);
}

}  // namespace kest::designer
