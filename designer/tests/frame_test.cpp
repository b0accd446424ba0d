/*
 * Checks how a report frame turns its contents into placed text lines, pictures, fill and borders,
 * both in the design window and in a print container. The layout tests set a frame's fields
 * directly, then call FrameCreateControls before FrameRefresh and read the result back from the
 * window's controls. The render tests give the band a container, call FrameRender and compare the
 * container's trace. Expected numbers rest on a fixed text measurer and on 20 report units to one
 * layout unit. ShowMask, Metrics and ReportKitLanguage are globals that change the outcome, so
 * they are set before the call they affect.
 */
#include "designer/model/frame.h"

#include <optional>
#include <vector>

#include "core/settings_file.h"
#include "designer/base/startup.h"
#include "designer/tests/model_fixture.h"

namespace kest::designer {
namespace {

namespace rt = kest::runtime;

// Keeps one detail band, 80 high and with its controls created, as the parent for the frames of
// most tests.
class Frames : public testing::ModelFixture {
 protected:
  void SetUp() override {
    testing::ModelFixture::SetUp();
    ReportKitModuleInit(false);
    band_ = MakeBand(kDetail, 0, 80);
    BandCreateControls(*band_);
  }
  void TearDown() override {
    // Teardown runs in the reverse order of SetUp: the band's controls go first, while the base
    // fixture and its window still exist.
    BandDestroyControls(*band_);
    ReportKitModuleInit(true);
    testing::ModelFixture::TearDown();
  }
  // Reads the strings from the window's controls rather than from the TextLine records, so the
  // tests see what is really displayed. The frame's controls must exist when it is called.
  std::vector<std::string> LineTexts(const ReportFrame& f) {
    std::vector<std::string> out;
    for (const TextLine& l : *f.TEXTLINES) out.push_back(window_->Get(static_cast<int>(l.STRINGCONTROL), rt::Prop::Text));
    return out;
  }
  // A picture file of that size in pixels: a PNG header is all a size needs.
  std::string Picture(const char* name, unsigned w, unsigned h) {
    std::string bytes = "\x89PNG\r\n\x1a\n";
    // The length is given explicitly because the literal starts with zero bytes, which would
    // otherwise end the string at once. It holds the chunk length, 13, and the chunk name.
    bytes += std::string("\0\0\0\x0dIHDR", 8);
    // PNG stores width and height as four bytes each, highest byte first, so 240 becomes 00 00 00
    // F0.
    for (unsigned v : {w, h})
      for (int shift = 24; shift >= 0; shift -= 8) bytes += static_cast<char>((v >> shift) & 0xFF);
    bytes += std::string(8, '\0');
    WriteFile(dir_ + name, bytes);
    return dir_ + name;
  }
  std::unique_ptr<ReportBand> band_;
};

// Each font attribute is resolved on its own, from frame to band to report to the fixed default.
// In the second half the face comes from the report, size 9 and style 700 from the band in spite
// of the report's 12, and the colour from the frame.
TEST_F(Frames, FontComesFromFrameBandReportOrTheFixedOne) {
  auto f = MakeFrame(*band_, 0, 0, 100, 10);
  print::Font font = FrameResolveFont(*f);
  EXPECT_EQ(font.face, "Arial");
  EXPECT_EQ(font.size, 10);
  EXPECT_EQ(font.style, 400);
  EXPECT_EQ(font.color, 0);
  ReportKitLanguage = "Russian";
  EXPECT_EQ(FrameResolveFont(*f).face, "Arial Cyr");
  reportFont_.NAME = "Times New Roman";
  reportFont_.SIZE = 12;
  band_->FONT->SIZE = 9;
  band_->FONT->STYLE = 700;
  f->FONT->COLOR = 255;
  font = FrameResolveFont(*f);
  EXPECT_EQ(font.face, "Times New Roman");
  EXPECT_EQ(font.size, 9);
  EXPECT_EQ(font.style, 700);
  EXPECT_EQ(font.color, 255);
  FrameDispose(*f);
}

// With the fixed measurer a 10-point character is 4 layout units wide and
// a line 10 high (12 less 2).
TEST_F(Frames, TextLayout) {
  const std::string az = "abcdefghijklmnopqrstuvwxyz";
  // A width of 100 takes 24 characters, 96 units; a 25th would fill it exactly and is left out,
  // since text starts 1 unit in. A split frame gets one line entry per 10 units of height, and
  // unused entries hold an empty string, so a height of 30 with two lines of text gives three.
  const struct Case {
    const char* what;
    std::string contents;
    long width, height;
    long split;
    // Across, 1 is left, 2 centred, 3 right and 4 justified. Down, 1 is top, 2 middle, 3 bottom
    // and 4 spread. Spread shares the height out evenly: three lines in 60 get 20 each and stand
    // centred in it, at 5, 25 and 45.
    Byte h, v;
    // Margins in layout units. Four characters are 16 wide, so right-aligned with a margin of 30
    // they start at 100 - 30 - 16 - 1 = 53, while centred text ignores the margins: (100 - 16) / 2
    // = 42. With a top margin of 4, the middle of 30 is 4 + (30 - 4 - 10) / 2 = 12.
    short left, right, top;
    std::vector<std::string> lines;
    std::vector<long> ys;  // positions of the lines; empty: not checked
    long x;                // position of the first line; -1: not checked
    const char* picture;
  } cases[] = {
      {"longest prefix", az + "0123", 100, 10, 0, 1, 1, 0, 0, 0, {az.substr(0, 24)}, {0}, 1, ""},
      {"longest suffix", az + "0123", 100, 10, 0, 3, 1, 0, 0, 0, {"ghijklmnopqrstuvwxyz0123"}, {0}, 3, ""},
      {"two of three lines, bottom", "aaaa bbbb cccc dddd eeee ffff gggg", 100, 30, 1, 1, 3, 0, 0, 0,
       {"aaaa bbbb cccc dddd eeee", " ffff gggg", ""}, {10, 20}, 1, ""},
      {"word broken", az, 100, 30, 1, 1, 1, 0, 0, 0, {az.substr(0, 24), "yz", ""}, {0, 10}, 1, ""},
      {"blank ends a line", "aaaaaaaaaa bbbbbbbbbbbbbbbbbbbb", 100, 20, 1, 1, 1, 0, 0, 0,
       {"aaaaaaaaaa ", "bbbbbbbbbbbbbbbbbbbb"}, {0, 10}, 1, ""},
      {"CR LF starts a line", "ab\r\ncd", 100, 20, 1, 1, 1, 0, 0, 0, {"ab", "cd"}, {0, 10}, 1, ""},
      {"lone LF starts a line", "ab\ncd", 100, 20, 1, 1, 1, 0, 0, 0, {"ab", "cd"}, {}, -1, ""},
      {"one-line frame justified", "ab cd", 100, 10, 0, 4, 1, 0, 0, 0, {"ab" + std::string(20, ' ') + "cd"}, {0}, 1, ""},
      {"one word not justified", "abc", 100, 10, 0, 4, 1, 0, 0, 0, {"abc"}, {0}, 1, ""},
      {"last split line not justified", "aa bb cc ddd eee", 60, 20, 1, 4, 1, 0, 0, 0, {"aa  bb cc ddd ", "eee"}, {0, 10}, 1, ""},
      {"spread", std::string(72, 'a'), 100, 60, 1, 1, 4, 0, 0, 0,
       {std::string(24, 'a'), std::string(24, 'a'), std::string(24, 'a'), "", "", ""}, {5, 25, 45}, 1, ""},
      {"centred ignores margins", "abcd", 100, 10, 0, 2, 1, 10, 30, 0, {"abcd"}, {0}, 42, ""},
      {"right keeps its margin", "abcd", 100, 10, 0, 3, 1, 10, 30, 0, {"abcd"}, {0}, 53, ""},
      {"middle", "abcd", 100, 30, 0, 1, 2, 0, 0, 4, {"abcd"}, {12}, 1, ""},
      {"narrower than its margins", "abcd", 10, 10, 1, 1, 1, 6, 6, 0, {"a"}, {0}, 7, ""},
      {"picture sample", "=HRD:HID", 100, 10, 0, 1, 1, 0, 0, 0, {"-<<,<<<,<<#.##"}, {0}, 1, "@N-14.2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // With ShowMask on, a formula that has a picture is shown as a sample of that picture, so it
    // is on for that case alone. It is global and is set back after the loop.
    ShowMask = c.picture[0] ? 1 : 0;
    auto f = MakeFrame(*band_, 0, 0, c.width, c.height);
    f->CONTENTS = c.contents;
    f->SPLITENABLE = c.split;
    f->ALIGNMENTH = c.h;
    f->ALIGNMENTV = c.v;
    f->OFFSETLEFT = c.left;
    f->OFFSETRIGHT = c.right;
    f->OFFSETTOP = c.top;
    f->PICTURE = c.picture;
    FrameCreateControls(*f);
    FrameRefresh(*f);
    EXPECT_EQ(LineTexts(*f), c.lines);
    // The comparison of texts above does not stop the test on a mismatch, so the loop is also
    // bounded by the lines that really exist.
    for (size_t i = 0; i < c.ys.size() && i < f->TEXTLINES->size(); ++i) {
      EXPECT_EQ((*f->TEXTLINES)[i].STRINGYPOSITION, c.ys[i]) << "line " << i + 1;
    }
    if (c.x >= 0) {
      EXPECT_EQ(f->TEXTLINES->front().STRINGXPOSITION, c.x);
    }
    // the first line's control stands where the frame puts it
    const rt::Rect at = window_->GetPosition(static_cast<int>(f->TEXTLINES->front().STRINGCONTROL));
    // A line's position is relative to its frame, the control's to the window.
    EXPECT_EQ(at.x, f->ABSXPOSITION + f->TEXTLINES->front().STRINGXPOSITION);
    FrameDestroyControls(*f);
    // Taking the controls away shrinks the list to a single line entry, not to none.
    EXPECT_EQ(f->TEXTLINES->size(), 1u);
    FrameDispose(*f);
  }
  ShowMask = 0;
}

TEST_F(Frames, FormulaWithoutPictureShowsTheFormula) {
  // ShowMask is on, but without a picture there is no sample to show, so the formula text stays.
  ShowMask = 1;
  auto f = MakeFrame(*band_, 0, 0, 100, 10);
  f->CONTENTS = "=HRD:HID";
  FrameCreateControls(*f);
  FrameRefresh(*f);
  EXPECT_EQ(LineTexts(*f), std::vector<std::string>{"=HRD:HID"});
  FrameDestroyControls(*f);
}

// The view takes a single "&" of a string for a mnemonic: a formula's
// ampersands reach it doubled, so it draws them as typed.
TEST_F(Frames, AFormulasAmpersandsAreShownAsTyped) {
  ShowMask = 1;
  // The formula has 30 characters, 120 units, so a width of 100 would cut it. Each "&" is doubled
  // one by one, which turns the quoted "&&" into four.
  auto f = MakeFrame(*band_, 0, 0, 300, 10);
  f->CONTENTS = "='Page ' & Page_Counter & '&&'";
  FrameCreateControls(*f);
  FrameRefresh(*f);
  EXPECT_EQ(LineTexts(*f), std::vector<std::string>{"='Page ' && Page_Counter && '&&&&'"});
  FrameDestroyControls(*f);
}

TEST_F(Frames, JustifyingStopsWhenABlankAddsNoWidth) {
  // a measurer whose blank has no width: the loop must still end
  struct NoBlank : print::TextMeasurer {
    print::TextExtent Measure(const print::Font& font, std::string_view text) const override {
      long n = 0;
      // Blanks are not counted, so widening the gap in "ab cd" never brings the text closer to the
      // frame's width. A loop that waited for the width alone would not end; the line must stop at
      // 255 characters or fewer.
      for (char c : text) n += c != ' ';
      return {n * font.size * 8, font.size * 24};
    }
  };
  print::InstallMeasurer(std::make_shared<NoBlank>());
  auto f = MakeFrame(*band_, 0, 0, 100, 10);
  f->CONTENTS = "ab cd";
  f->ALIGNMENTH = 4;
  FrameCreateControls(*f);
  FrameRefresh(*f);
  EXPECT_LE(LineTexts(*f).front().size(), 255u);
  FrameDestroyControls(*f);
}

TEST_F(Frames, MovingKeepsTheLinesWithTheFrame) {
  auto f = MakeFrame(*band_, 0, 0, 100, 20);
  f->CONTENTS = "abcd";
  FrameCreateControls(*f);
  FrameRefresh(*f);
  // With the old size equal to the current one, MoveTo sees a plain move and shifts the existing
  // lines. Raising HEIGHT to 40 below makes the two differ, and the new layout has 40 / 10 = 4
  // lines.
  f->OLDWIDTH = f->WIDTH;
  f->OLDHEIGHT = f->HEIGHT;
  f->MoveTo(30, 5);
  const rt::Rect at = window_->GetPosition(static_cast<int>(f->TEXTLINES->front().STRINGCONTROL));
  // The window offset of the desktop area is 50, the move adds 30, and text starts 1 unit inside
  // the frame.
  EXPECT_EQ(at.x, 50 + 30 + 1);
  EXPECT_EQ(at.y, band_->RECTANGLE->ABSYPOSITION + 5);
  // a new size lays the text out again
  f->HEIGHT = 40;
  f->SPLITENABLE = 1;
  f->MoveTo(30, 5);
  EXPECT_EQ(f->TEXTLINES->size(), 4u);
  FrameDestroyControls(*f);
}

TEST_F(Frames, RenderIntoTheBandsContainer) {
  print::Container container;
  // While the band has a container, its frames are rendered into that instead of the window.
  band_->CONTAINER = &container;
  const std::string small = Picture("small.png", 48, 24);  // 500 x 250 report units
  const std::string wide = Picture("wide.png", 240, 24);   // 2500 wide
  const struct {
    const char* what;
    std::string contents;
    Byte image;
    Byte h, v;
    const char* trace;
  } cases[] = {
      {"small picture centred", small, 1, 2, 2,
       "image 950,475 500x250 '{small}'\nline 200,100 0x1000 w0 #000000\nline 2200,100 0x1000 w0 #000000\n"
       "line 200,100 2000x0 w0 #000000\nline 200,1100 2000x0 w0 #000000\n"},
      {"stretched between the margins", small, 1, 4, 1,
       "image 200,100 2000x250 '{small}'\nline 200,100 0x1000 w0 #000000\nline 2200,100 0x1000 w0 #000000\n"
       "line 200,100 2000x0 w0 #000000\nline 200,1100 2000x0 w0 #000000\n"},
      {"too wide: squeezed in width only", wide, 1, 1, 1,
       "image 200,100 2000x250 '{wide}'\nline 200,100 0x1000 w0 #000000\nline 2200,100 0x1000 w0 #000000\n"
       "line 200,100 2000x0 w0 #000000\nline 200,1100 2000x0 w0 #000000\n"},
      {"missing picture shows nothing", dir_ + "none.png", 1, 1, 1,
       "line 200,100 0x1000 w0 #000000\nline 2200,100 0x1000 w0 #000000\nline 200,100 2000x0 w0 #000000\n"
       "line 200,1100 2000x0 w0 #000000\n"},
      {"text at its place", "Total", 0, 1, 1,
       "text 220,100 400x240 'Arial' 10 400 #000000 left clear 'Total'\nline 200,100 0x1000 w0 #000000\n"
       "line 2200,100 0x1000 w0 #000000\nline 200,100 2000x0 w0 #000000\nline 200,1100 2000x0 w0 #000000\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The container is shared by the cases, so what the previous one drew has to go before the
    // trace is compared.
    container.items.clear();
    auto f = MakeFrame(*band_, 10, 5, 100, 50);
    f->CONTENTS = c.contents;
    f->IMAGEFRAME = c.image;
    f->ALIGNMENTH = c.h;
    f->ALIGNMENTV = c.v;
    f->TEXTLINES->clear();
    // Called without FrameCreateControls: rendering makes the controls itself, as CONTROLSCREATED
    // shows afterwards.
    FrameRender(*f);
    std::string expected = c.trace;
    // The real paths depend on the test's directory, so the expected traces carry marks that are
    // filled in here.
    for (const auto& [mark, path] : {std::pair<std::string, std::string>{"{small}", small}, {"{wide}", wide}})
      for (size_t at = expected.find(mark); at != std::string::npos; at = expected.find(mark))
        expected.replace(at, mark.size(), path);
    EXPECT_EQ(container.Trace(), expected);
    EXPECT_EQ(f->CONTROLSCREATED, 1);
    // its controls are the container's: taking them away leaves the window alone
    const size_t controls = window_->controls().size();
    FrameDestroyControls(*f);
    EXPECT_EQ(window_->controls().size(), controls);
  }
  // The band lives on until TearDown but the container ends with this test, so the band must not
  // keep pointing to it.
  band_->CONTAINER = nullptr;
}

TEST_F(Frames, RenderedBordersFillAndDepth) {
  print::Container container;
  // A band of its own, only 8 high or 160 report units, so that a 12-point line of 288 runs past
  // its bottom.
  auto band = MakeBand(kDetail, 0, 8);
  band->CONTAINER = &container;
  auto f = MakeFrame(*band, 0, 0, 50, 8);
  f->CONTENTS = "Sum";
  f->FONT->SIZE = 12;
  f->LINEWIDTH = "2";
  f->FILLCOLOR = 0xC0C0C0;
  // With these two off only the left and right lines are drawn. The fill comes first in the trace,
  // so it lies behind the text and the lines.
  f->TOPBORDER = f->BOTTOMBORDER = 0;
  f->TEXTLINES->clear();
  FrameRender(*f);
  EXPECT_EQ(container.Trace(),
            "fill 0,0 1000x160 #C0C0C0\n"
            "text 20,0 288x288 'Arial' 12 400 #000000 left clear 'Sum'\n"
            "line 0,0 0x160 w12 #000000\n"
            "line 1000,0 0x160 w12 #000000\n");
  // the 12-point line reaches 288 - 40 - 0.6 below its top, past the band's 160
  EXPECT_DOUBLE_EQ(band->EXTRAHEIGHT, 288 - 40 - 0.6 - 160);
}

TEST_F(Frames, DefaultsFromTheProfile) {
  ReportFrame f;
  FrameInit(f);
  // Nothing has been saved yet, so loading gives the built-in template, whose size depends on
  // Metrics: 50 x 10 when it is 1, 48 x 9 when it is 0.
  Metrics = 1;
  FrameDefaultsLoad(f);
  EXPECT_EQ(f.WIDTH, 50);
  EXPECT_EQ(f.HEIGHT, 10);
  Metrics = 0;
  FrameDefaultsLoad(f);
  EXPECT_EQ(f.WIDTH, 48);
  EXPECT_EQ(f.HEIGHT, 9);
  EXPECT_EQ(f.LEFTBORDER + f.RIGHTBORDER + f.TOPBORDER + f.BOTTOMBORDER, 4);
  EXPECT_EQ(f.FILLCOLOR, -1);
  EXPECT_EQ(f.ALIGNMENTH, 1);
  EXPECT_EQ(f.ALIGNMENTV, 1);
  // a template saved comes back
  f.WIDTH = 70;
  f.CONTENTS = "=PAGE()";
  f.LINEWIDTH = "3";
  f.ALIGNMENTH = 3;
  f.FONT->NAME = "Courier New";
  f.OFFSETBETWEEN = 2;
  FrameDefaultsSave(f);
  // A fresh frame is loaded, so matching values can only have come through the profile and not
  // from f.
  ReportFrame g;
  FrameInit(g);
  FrameDefaultsLoad(g);
  EXPECT_EQ(g.WIDTH, 70);
  EXPECT_EQ(g.CONTENTS, "=PAGE()");
  EXPECT_EQ(g.LINEWIDTH, "3");
  EXPECT_EQ(g.ALIGNMENTH, 3);
  EXPECT_EQ(g.FONT->NAME, "Courier New");
  EXPECT_EQ(g.OFFSETBETWEEN, 2);
  // hand-edited values the designer could not have written
  core::WriteIni("ZRMdefaults", "AlignmentH", "7", "");
  core::WriteIni("ZRMdefaults", "AlignmentV", "0", "");
  core::WriteIni("ZRMdefaults", "Width", "3", "");
  core::WriteIni("ZRMdefaults", "Height", "abc", "");
  core::WriteIni("ZRMdefaults", "LineWidth", "x", "");
  // g still holds 70, "3" and alignment 3 from the earlier load, so the results show that a bad
  // value is replaced by the default rather than skipped. An alignment of 7 or 0 becomes 1, a
  // width of 3 becomes 48, "abc" as height becomes 9, and a line width of "x" becomes empty.
  FrameDefaultsLoad(g);
  EXPECT_EQ(g.ALIGNMENTH, 1);
  EXPECT_EQ(g.ALIGNMENTV, 1);
  EXPECT_EQ(g.WIDTH, 48);
  EXPECT_EQ(g.HEIGHT, 9);
  EXPECT_EQ(g.LINEWIDTH, "");
}

}  // namespace
}  // namespace kest::designer
