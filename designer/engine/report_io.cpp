// Reading a report file into the report object and writing it back: the
// load, the save as one transaction over the four tables, and save-as.
#include <filesystem>
#include <new>
#include <tuple>

#include "core/paths.h"
#include "core/warnings.h"
#include "designer/base/layout_math.h"
#include "designer/base/texts.h"
#include "designer/engine/dictionary.h"
#include "designer/engine/report_file.h"
#include "designer/engine/report_job.h"
#include "designer/model/band.h"
#include "designer/model/frame.h"
#include "platform/expr/expr.h"
#include "platform/files/files.h"
#include "platform/runtime/dialogs.h"
#include "platform/text/text.h"

namespace kest::designer {
namespace {

constexpr long kReadFailed = 26, kWriteFailed = 34;
// This limit covers the expression, the dividing zero byte and the trailing text together, because
// StoredExpression puts them into one field.
constexpr std::size_t kBandExpressionSize = 255;
constexpr std::size_t kTrailingTextSize = 254;
constexpr std::size_t kMaxSavedBands = 255;  // a frame names its band in one byte
// The largest layout a report may have: a run keeps every frame of every
// page it composes, and a layout beyond this would need gigabytes. A file
// holding more (a damaged one, most likely) is refused at load.
constexpr std::size_t kMaxFrames = 10000;
constexpr double kSaveTimeoutSeconds = 1.0;

using files::GetInt;
using files::GetString;

// Blanks at the end of a stored text are dropped here, so a text saved with trailing blanks comes
// back without them.
std::string Str(const files::Declaration& d, const char* name) {
  return std::string(text::TrimRight(GetString(d, name)));
}
long Int(const files::Declaration& d, const char* name) { return static_cast<long>(GetInt(d, name)); }

// The prefix carries its colons: "BAN::" and "FONTNAME" make "BAN::FONTNAME", so one function
// serves the property, band and frame tables. The size is kept in one byte, so a stored value must
// be at most 255 to come back unchanged.
void ReadFont(const files::Declaration& d, const char* prefix, ReportFont& font) {
  const std::string p(prefix);
  font.NAME = Str(d, (p + "FONTNAME").c_str());
  font.SIZE = static_cast<Byte>(Int(d, (p + "FONTSIZE").c_str()));
  font.COLOR = Int(d, (p + "FONTCOLOR").c_str());
  font.STYLE = Int(d, (p + "FONTSTYLE").c_str());
}

// A null font writes the values of a freshly made ReportFont. The load makes a font object in any
// case, so a missing font comes back as a font with those default values, not as null.
void WriteFont(const files::Declaration& d, const char* prefix, const ReportFont* font) {
  const std::string p(prefix);
  const ReportFont none;
  const ReportFont& f = font != nullptr ? *font : none;
  files::SetString(d, (p + "FONTNAME").c_str(), f.NAME);
  files::SetInt(d, (p + "FONTSIZE").c_str(), f.SIZE);
  files::SetInt(d, (p + "FONTCOLOR").c_str(), f.COLOR);
  files::SetInt(d, (p + "FONTSTYLE").c_str(), f.STYLE);
}

// A band's expression and trailing text share one field: the expression,
// a byte 0, the trailing text.
std::string StoredExpression(const ReportBand& b) {
  // With blank trailing text the zero byte is left out and the expression is stored as it stands.
  // SplitExpression takes a field without a zero byte as expression alone.
  if (text::TrimRight(b.TRAILINGTEXT).empty()) return b.BANDEXPRESSION;
  return std::string(text::TrimRight(b.BANDEXPRESSION)) + '\0' + b.TRAILINGTEXT;
}

// This is the inverse of StoredExpression. The first zero byte divides the field, so an expression
// must not contain one itself: "A", zero, "B" gives the expression "A" and the trailing text "B".
// Blanks at the start of the trailing text are kept.
void SplitExpression(const std::string& stored, ReportBand& b) {
  const std::size_t zero = stored.find('\0');
  if (zero == std::string::npos) {
    b.BANDEXPRESSION = stored;
    b.TRAILINGTEXT.clear();
    return;
  }
  b.BANDEXPRESSION = stored.substr(0, zero);
  b.TRAILINGTEXT = text::Clip(text::TrimRight(stored.substr(zero + 1)), kTrailingTextSize);
}

// Name and picture share one field: "TOTAL" with the picture "@N10" is stored as "TOTAL@N10", and
// ReadVariables cuts it at the first "@". The name itself must therefore hold no "@", and a
// picture that does not begin with one is not stored.
std::string StoredVariableName(const ReportVariable& v) {
  std::string name(text::TrimRight(v.FIELDNAME));
  if (!v.FIELDPICTURE.empty() && v.FIELDPICTURE[0] == '@') name += text::TrimRight(v.FIELDPICTURE);
  return name;
}

// This tells only about the latest file operation, so it has to be asked before the next one.
// Reaching the end of a table counts as a failure too, which is why the reading loops test for
// kNoRecord first.
bool Failed() { return files::ErrorCode() != 0; }

}  // namespace

// The numbers in these texts are written out by hand and must be changed together with
// kMaxSavedBands and kMaxFrames.
std::string LayoutTooLargeText() {
  return ReportKitText("layout beyond the limit: more than 255 bands or 10000 frames",
                       "макет больше допустимого: более 255 полос или 10000 рамок", "LayoutTooLarge", "Messages");
}

namespace {

// Set by a load that met more bands or frames than a layout may have.
thread_local bool t_layout_too_large = false;

// Appends the bands of page PAGEID, each with its frames, to the report. True means that the table
// ended or another page began; false means a read error or too large a layout, with what was read
// so far left in the report. BANDS must be empty at the start, because a parent number is used as
// a position in it.
bool ReadBands(ReportJob& job) {
  files::Clear(BAN);
  files::SetInt(BAN, "BAN::PAGEID", job.PAGEID);
  // This only sets the starting point in key order. Next runs on past the wanted page, so each
  // record's page number is checked below.
  files::SetFrom(BAN, kBandsKey);
  long top = 0;
  for (;;) {
    files::Next(BAN);
    if (files::ErrorCode() == files::kNoRecord) return true;
    if (Failed()) return false;
    if (Int(BAN, "BAN::PAGEID") != job.PAGEID) return true;
    auto band = NewJobBand(job);
    band->STARTPOSITION = top;
    band->BANDID = Int(BAN, "BAN::BANDID");
    band->PARENTID = Int(BAN, "BAN::PARENTID");
    // One number holds the band type and the fixed-position flag: 131 gives type 131 % 128 = 3 and
    // flag 131 / 128 = 1. WriteReport packs them the same way.
    const long type = Int(BAN, "BAN::BANDTYPE");
    band->BANDTYPE = static_cast<Byte>(type % 128);
    band->FIXEDPOSITION = static_cast<Byte>(type / 128);
    band->BREAKLEVEL = static_cast<Byte>(Int(BAN, "BAN::BREAKLEVEL"));
    if (band->RECTANGLE) {
      band->RECTANGLE->XPOSITION = Int(BAN, "BAN::XPOSITION");
      band->RECTANGLE->WIDTH = Int(BAN, "BAN::WIDTH");
      band->RECTANGLE->HEIGHT = Int(BAN, "BAN::HEIGHT");
    }
    if (!band->FONT) band->FONT = std::make_unique<ReportFont>();
    ReadFont(BAN, "BAN::", *band->FONT);
    // The text is trimmed before the split, because a field without a zero byte goes into
    // BANDEXPRESSION exactly as it is passed.
    SplitExpression(std::string(text::TrimRight(GetString(BAN, "BAN::BANDEXPRESSION"))), *band);
    band->PAGEBEFORE = static_cast<Byte>(Int(BAN, "BAN::PAGEBEFORE"));
    band->PAGEAFTER = static_cast<Byte>(Int(BAN, "BAN::PAGEAFTER"));
    band->WITHPRIOR = static_cast<Byte>(Int(BAN, "BAN::WITHPRIOR"));
    band->WITHNEXT = static_cast<Byte>(Int(BAN, "BAN::WITHNEXT"));
    job.BANDS.push_back(band);
    // The test follows the push, so 255 bands pass and the 256th ends the load. The flag lets
    // ReportFileLoad tell this case from a read error.
    if (job.BANDS.size() > kMaxSavedBands) {
      t_layout_too_large = true;
      return false;
    }
    // The next band starts a gap of 8 below this one: heights 40 and 60 put the first three bands
    // at 0, 48 and 116.
    top = SatAdd(top, band->RECTANGLE ? band->RECTANGLE->HEIGHT : 0, 8);
    // A damaged file may name a parent that is no earlier sorting band:
    // such a link is ignored rather than followed outside the bands.
    if (band->BANDTYPE == kGroupHeader || band->BANDTYPE == kGroupFooter) {
      const long parent = band->PARENTID;
      // Parent numbers count from 1, and this band is already in BANDS, so the size equals its own
      // number. For the fifth band, parents 1 to 4 are accepted and parent 3 is BANDS[2]; a band
      // can never be its own parent.
      if (parent >= 1 && parent < static_cast<long>(job.BANDS.size()) &&
          job.BANDS[static_cast<std::size_t>(parent - 1)]->BANDTYPE == kGroupBreak) {
        ReportBand& p = *job.BANDS[static_cast<std::size_t>(parent - 1)];
        (band->BANDTYPE == kGroupHeader ? p.CHILDHEADER : p.CHILDFOOTER) = 1;
      }
    }
    // The band's frames.
    files::Clear(OBJ);
    files::SetInt(OBJ, "OBJ::PAGEID", job.PAGEID);
    // Frames store only the low byte of the band id, so the search value and the comparison in the
    // loop are masked alike. Band ids have to differ in their low byte for each frame to find its
    // own band.
    files::SetInt(OBJ, "OBJ::BANDID", band->BANDID & 0xFF);
    files::SetFrom(OBJ, kObjectsKey);
    for (;;) {
      files::Next(OBJ);
      if (files::ErrorCode() == files::kNoRecord) break;
      if (Failed()) return false;
      if (Int(OBJ, "OBJ::PAGEID") != job.PAGEID || Int(OBJ, "OBJ::BANDID") != (band->BANDID & 0xFF)) break;
      auto frame = std::make_shared<ReportFrame>();
      FrameInit(*frame);
      // This is a plain pointer, valid because BANDS shares ownership of the band. The frame must
      // not be used with it after the band is gone.
      frame->PARENTBAND = band.get();
      if (band->RECTANGLE) frame->PARENTCONTROL = &band->RECTANGLE->REGIONCONTROL;
      frame->XPOSITION = Int(OBJ, "OBJ::XPOSITION");
      frame->YPOSITION = Int(OBJ, "OBJ::YPOSITION");
      frame->WIDTH = Int(OBJ, "OBJ::WIDTH");
      frame->HEIGHT = Int(OBJ, "OBJ::HEIGHT");
      frame->FILLCOLOR = Int(OBJ, "OBJ::FILLCOLOR");
      frame->BORDERCOLOR = Int(OBJ, "OBJ::BORDERCOLOR");
      frame->TOPBORDER = static_cast<Byte>(Int(OBJ, "OBJ::TOPBORDER"));
      frame->BOTTOMBORDER = static_cast<Byte>(Int(OBJ, "OBJ::BOTTOMBORDER"));
      frame->LEFTBORDER = static_cast<Byte>(Int(OBJ, "OBJ::LEFTBORDER"));
      frame->RIGHTBORDER = static_cast<Byte>(Int(OBJ, "OBJ::RIGHTBORDER"));
      frame->LINEWIDTH = Str(OBJ, "OBJ::LINEWIDTH");
      frame->NAME = Str(OBJ, "OBJ::NAME");
      // An image frame is known by the start of its stored name alone, so "IMAGE" and "IMAGE1"
      // both count as images.
      frame->IMAGEFRAME = frame->NAME.rfind("IMAGE", 0) == 0 ? 1 : 0;
      frame->PICTURE = Str(OBJ, "OBJ::PICTURE");
      frame->CONTENTS = Str(OBJ, "OBJ::CONTENTS");
      frame->SPLITENABLE = Int(OBJ, "OBJ::SPLITENABLE");
      frame->ALIGNMENTH = static_cast<Byte>(Int(OBJ, "OBJ::ALIGNMENTH"));
      frame->ALIGNMENTV = static_cast<Byte>(Int(OBJ, "OBJ::ALIGNMENTV"));
      if (!frame->FONT) frame->FONT = std::make_unique<ReportFont>();
      ReadFont(OBJ, "OBJ::", *frame->FONT);
      frame->OFFSETLEFT = static_cast<short>(Int(OBJ, "OBJ::OFFSETLEFT"));
      frame->OFFSETRIGHT = static_cast<short>(Int(OBJ, "OBJ::OFFSETRIGHT"));
      frame->OFFSETTOP = static_cast<short>(Int(OBJ, "OBJ::OFFSETTOP"));
      frame->OFFSETBOTTOM = static_cast<short>(Int(OBJ, "OBJ::OFFSETBOTTOM"));
      frame->OFFSETBETWEEN = static_cast<short>(Int(OBJ, "OBJ::OFFSETBETWEEN"));
      job.OBJECTS.push_back(frame);
      // The limit counts the frames of all bands together, not those of the current band.
      if (job.OBJECTS.size() > kMaxFrames) {
        t_layout_too_large = true;
        return false;
      }
    }
  }
}

// Reads the whole table without a page check, since variables belong to the file and not to a
// page. Each one goes into USERVARIABLES and is bound for expressions at once; if a later record
// fails, those already read stay in the report and stay bound.
bool ReadVariables(ReportJob& job) {
  files::Set(VAR);
  for (;;) {
    files::Next(VAR);
    if (files::ErrorCode() == files::kNoRecord) return true;
    if (Failed()) return false;
    auto v = std::make_unique<ReportVariable>();
    const std::string stored = Str(VAR, "VAR::FIELDNAME");
    // Everything from the first "@" on is the picture, with the "@" kept: "TOTAL@N10" gives
    // "TOTAL" and "@N10".
    const std::size_t at = stored.find('@');
    v->FIELDNAME = at == std::string::npos ? stored : stored.substr(0, at);
    v->FIELDPICTURE = at == std::string::npos ? std::string() : stored.substr(at);
    v->FIELDTOTOTAL = Str(VAR, "VAR::FIELDTOTOTAL");
    v->TOTALTYPE = static_cast<BYTE>(Int(VAR, "VAR::TOTALTYPE"));
    v->EVALUATEON = Int(VAR, "VAR::EVALUATEON");
    v->RESETON = Int(VAR, "VAR::RESETON");
    ReportVariable& kept = AddUserVariable(job, std::move(v));
    // The binding is given the address of RESULT. That address holds when the vector moves its
    // elements, because the variable lives on the heap, but the name must be unbound before the
    // variable is destroyed, as ReportLayoutKill does.
    expr::BindString(kept.FIELDNAME, &kept.RESULT, kVariableResultSize);
  }
}

// The reset level is a separate argument because a variable placed in the dictionary is saved with
// the level of its place there, while its RESETON in memory stays unchanged.
void FillVariable(const ReportVariable& v, long reset) {
  files::Clear(VAR);
  files::SetString(VAR, "VAR::FIELDNAME", StoredVariableName(v));
  files::SetString(VAR, "VAR::FIELDTOTOTAL", v.FIELDTOTOTAL);
  files::SetInt(VAR, "VAR::TOTALTYPE", v.TOTALTYPE);
  files::SetInt(VAR, "VAR::EVALUATEON", v.EVALUATEON);
  files::SetInt(VAR, "VAR::RESETON", reset);
}

// What the tables cannot hold is refused before anything is written:
// cutting it would store another report than the one on the screen.
bool FitsTheFile(const ReportJob& job) {
  if (job.BANDS.size() > kMaxSavedBands) return false;
  for (const auto& b : job.BANDS) {
    // The joined text is measured, not its parts: an expression of 200 characters leaves 54 for
    // the trailing text, since the divider takes one.
    if (text::Length(StoredExpression(*b)) > kBandExpressionSize) return false;
  }
  // Name and picture are measured together, because they are stored in the one name field.
  const auto nameFits = [](const ReportVariable& v) { return text::Length(StoredVariableName(v)) <= kVariableNameSize; };
  for (const auto& v : job.USERVARIABLES) {
    if (v.USERVARIABLE && !nameFits(*v.USERVARIABLE)) return false;
  }
  // Variables owned by dictionary lines are written as well, so they must pass the same test.
  // Lines that own none store nothing.
  for (const auto& e : job.LEVELQUEUE) {
    if (e.owned && !nameFits(*e.owned)) return false;
  }
  return true;
}

// Must run inside the transaction that Save opens. It removes old records before adding new ones
// and stops at the first error, so a false result leaves the tables half changed until Save rolls
// them back. With replaceAll all four tables are emptied first; without it, bands and frames of
// other pages stay.
bool WriteReport(ReportJob& job, bool replaceAll) {
  // Properties.
  if (replaceAll) {
    for (const files::Declaration* t : {&PRO, &BAN, &OBJ, &VAR}) {
      files::Empty(*t);
      if (Failed()) return false;
    }
  } else if (files::Records(PRO) > 0) {
    // The load takes the first property record, so the old one is deleted before the new one is
    // added.
    files::Set(PRO);
    files::Next(PRO);
    if (Failed()) return false;
    files::Delete(PRO);
    if (Failed()) return false;
  }
  files::Clear(PRO);
  files::SetString(PRO, "PRO::REPORTTYPE", job.REPORTTYPE);
  files::SetString(PRO, "PRO::REPORTNAME", job.REPORTNAME);
  // Paper kind and orientation share one number: kind 9 in landscape is 9 * 2 + 1 = 19. The load
  // takes the lowest bit as the orientation and halves the rest.
  files::SetInt(PRO, "PRO::LANDSCAPEFLAG", job.PAPERSIZECHOICE * 2 + (job.LANDSCAPEFLAG & 1));
  files::SetInt(PRO, "PRO::PAPERWIDTH", job.PAPERWIDTH);
  files::SetInt(PRO, "PRO::PAPERHEIGHT", job.PAPERHEIGHT);
  files::SetInt(PRO, "PRO::LEFTINDENT", job.LEFTINDENT);
  files::SetInt(PRO, "PRO::RIGHTINDENT", job.RIGHTINDENT);
  files::SetInt(PRO, "PRO::TOPINDENT", job.TOPINDENT);
  files::SetInt(PRO, "PRO::BOTTOMINDENT", job.BOTTOMINDENT);
  WriteFont(PRO, "PRO::", job.FONT.get());
  files::SetString(PRO, "PRO::FILTER", job.FILTER);
  files::Add(PRO);
  if (Failed()) return false;

  // The old bands and frames of this page.
  if (!replaceAll) {
    // Both tables are handled alike: start at this page in key order, delete record by record, and
    // stop at the end of the table or at the first record of another page.
    for (const auto& [table, key, page] : {std::tuple{&BAN, kBandsKey, "BAN::PAGEID"},
                                           std::tuple{&OBJ, kObjectsKey, "OBJ::PAGEID"}}) {
      files::Clear(*table);
      files::SetInt(*table, page, job.PAGEID);
      files::SetFrom(*table, key);
      for (;;) {
        files::Next(*table);
        if (files::ErrorCode() == files::kNoRecord) break;
        if (Failed()) return false;
        if (Int(*table, page) != job.PAGEID) break;
        files::Delete(*table);
        if (Failed()) return false;
      }
    }
  }

  // Bands, each followed by its frames.
  for (const auto& b : job.BANDS) {
    // Clearing before each band matters: one without a RECTANGLE sets no position or size and
    // would otherwise be stored with those of the band before it.
    files::Clear(BAN);
    files::SetInt(BAN, "BAN::PAGEID", job.PAGEID);
    files::SetInt(BAN, "BAN::BANDID", b->BANDID);
    files::SetInt(BAN, "BAN::PARENTID", b->PARENTID);
    // The type has to stay below 128, or it would run into the flag: type 3 with a fixed position
    // is stored as 131.
    files::SetInt(BAN, "BAN::BANDTYPE", b->BANDTYPE + 128 * b->FIXEDPOSITION);
    files::SetInt(BAN, "BAN::BREAKLEVEL", b->BREAKLEVEL);
    if (b->RECTANGLE) {
      files::SetInt(BAN, "BAN::XPOSITION", b->RECTANGLE->XPOSITION);
      files::SetInt(BAN, "BAN::WIDTH", b->RECTANGLE->WIDTH);
      files::SetInt(BAN, "BAN::HEIGHT", b->RECTANGLE->HEIGHT);
    }
    WriteFont(BAN, "BAN::", b->FONT.get());
    files::SetString(BAN, "BAN::BANDEXPRESSION", StoredExpression(*b));
    files::SetInt(BAN, "BAN::PAGEBEFORE", b->PAGEBEFORE);
    files::SetInt(BAN, "BAN::PAGEAFTER", b->PAGEAFTER);
    files::SetInt(BAN, "BAN::WITHPRIOR", b->WITHPRIOR);
    files::SetInt(BAN, "BAN::WITHNEXT", b->WITHNEXT);
    files::Add(BAN);
    if (Failed()) return false;
    for (std::size_t i = 0; i < job.OBJECTS.size(); ++i) {
      const ReportFrame& f = *job.OBJECTS[i];
      // Frames are matched by band id, not by pointer, and the full list is searched for every
      // band. A frame without a parent band is not written.
      if (f.PARENTBAND == nullptr || f.PARENTBAND->BANDID != b->BANDID) continue;
      files::Clear(OBJ);
      files::SetInt(OBJ, "OBJ::PAGEID", job.PAGEID);
      files::SetInt(OBJ, "OBJ::BANDID", b->BANDID & 0xFF);
      // The number is the frame's place in OBJECTS, counted from 1 over all bands. If a band owns
      // the first and third frames, they get 1 and 3, so no number repeats between bands.
      files::SetInt(OBJ, "OBJ::OBJECTID", static_cast<std::int64_t>(i + 1));
      files::SetInt(OBJ, "OBJ::XPOSITION", f.XPOSITION);
      files::SetInt(OBJ, "OBJ::YPOSITION", f.YPOSITION);
      files::SetInt(OBJ, "OBJ::WIDTH", f.WIDTH);
      files::SetInt(OBJ, "OBJ::HEIGHT", f.HEIGHT);
      files::SetInt(OBJ, "OBJ::FILLCOLOR", f.FILLCOLOR);
      files::SetInt(OBJ, "OBJ::BORDERCOLOR", f.BORDERCOLOR);
      files::SetInt(OBJ, "OBJ::TOPBORDER", f.TOPBORDER);
      files::SetInt(OBJ, "OBJ::BOTTOMBORDER", f.BOTTOMBORDER);
      files::SetInt(OBJ, "OBJ::LEFTBORDER", f.LEFTBORDER);
      files::SetInt(OBJ, "OBJ::RIGHTBORDER", f.RIGHTBORDER);
      files::SetString(OBJ, "OBJ::LINEWIDTH", f.LINEWIDTH);
      // In the file this field only marks an image frame; ReadBands recognises the mark when it
      // loads.
      files::SetString(OBJ, "OBJ::NAME", f.IMAGEFRAME != 0 ? "IMAGE" : "");
      files::SetString(OBJ, "OBJ::PICTURE", !f.PICTURE.empty() && f.PICTURE[0] == '@' ? f.PICTURE : "");
      files::SetString(OBJ, "OBJ::CONTENTS", f.CONTENTS);
      files::SetInt(OBJ, "OBJ::SPLITENABLE", f.SPLITENABLE);
      files::SetInt(OBJ, "OBJ::ALIGNMENTH", f.ALIGNMENTH);
      files::SetInt(OBJ, "OBJ::ALIGNMENTV", f.ALIGNMENTV);
      WriteFont(OBJ, "OBJ::", f.FONT.get());
      files::SetInt(OBJ, "OBJ::OFFSETLEFT", f.OFFSETLEFT);
      files::SetInt(OBJ, "OBJ::OFFSETRIGHT", f.OFFSETRIGHT);
      files::SetInt(OBJ, "OBJ::OFFSETTOP", f.OFFSETTOP);
      files::SetInt(OBJ, "OBJ::OFFSETBOTTOM", f.OFFSETBOTTOM);
      files::SetInt(OBJ, "OBJ::OFFSETBETWEEN", f.OFFSETBETWEEN);
      files::Add(OBJ);
      if (Failed()) return false;
    }
  }

  // Variables.
  if (!replaceAll) {
    files::Set(VAR);
    // The count is taken once, before anything is deleted. An end of table inside this loop is
    // therefore an error, unlike in the loops that read until kNoRecord.
    for (std::int64_t n = files::Records(VAR); n > 0; --n) {
      files::Next(VAR);
      if (Failed()) return false;
      files::Delete(VAR);
      if (Failed()) return false;
    }
  }
  // Those the designer has placed in the dictionary take the reset level of
  // where they stand; those it has not (a save without the designer) keep
  // their own.
  const std::string calculated = CalculatedFieldsText();
  const auto& q = job.LEVELQUEUE;
  std::size_t start = q.size();
  long r = -1;
  // The search runs backwards to the calculated-fields line and counts the lines below it that own
  // no variable, starting from -1. With the lines H1, v1, H2, v2, H3 below it, r ends at 2. If the
  // line is not found, start stays at the queue's end and no dictionary variable is written.
  for (std::size_t i = q.size(); i-- > 0;) {
    if (q[i].DISPLAY == calculated) {
      start = i;
      break;
    }
    if (!q[i].owned) ++r;
  }
  if (start < q.size()) {
    // Going forward, each line without a variable lowers the level by one. In the same example H1
    // makes r 1, which v1 gets, H2 makes it 0, which v2 gets, and H3 makes it -1.
    for (std::size_t i = start + 1; i < q.size(); ++i) {
      if (q[i].owned) {
        FillVariable(*q[i].owned, r);
        files::Add(VAR);
        if (Failed()) return false;
      } else {
        --r;
      }
    }
  }
  // A variable has a single owner, so none written from the dictionary above turns up here again.
  for (const auto& v : job.USERVARIABLES) {
    if (!v.USERVARIABLE) continue;
    FillVariable(*v.USERVARIABLE, v.USERVARIABLE->RESETON);
    files::Add(VAR);
    if (Failed()) return false;
  }
  return true;
}

// Checks that the report fits, opens the transaction, writes and commits. Each failure shows the
// write warning and returns false with RESPONSE unchanged. MODIFIEDFLAG is not touched here, so
// clearing it is left to the caller.
bool Save(ReportJob& job, bool replaceAll) {
  if (!FitsTheFile(job)) {
    job.WarnHook(kWriteFailed, job.FILENAME);
    return false;
  }
  runtime::WaitCursor wait;
  files::Logout(kSaveTimeoutSeconds, {&PRO, &BAN, &OBJ, &VAR});
  // If the transaction could not be opened, WriteReport is not called at all, so nothing is
  // changed outside one.
  bool ok = !Failed() && WriteReport(job, replaceAll);
  if (ok) {
    files::Commit();
    // The commit can fail too, so success is decided only after it.
    ok = !Failed();
  }
  if (!ok) {
    // The warning names the error of the failed step, not the roll-back's.
    core::SaveFileError();
    // The failure may have been in opening the transaction, and then there is none to roll back.
    if (files::InTransaction()) files::Rollback();
    job.WarnHook(kWriteFailed, job.FILENAME);
    return false;
  }
  job.RESPONSE = 1;
  return true;
}

}  // namespace

// Expects the report's tables to be open and the report's queues to be freshly initialised,
// because bands, frames and variables are appended. Properties come first, then bands with their
// frames, then variables. An empty property table counts as a failed load.
bool ReportFileLoad(ReportJob& job) {
  runtime::WaitCursor wait;
  files::Set(PRO);
  files::Next(PRO);
  bool ok = !Failed();
  if (ok) {
    job.REPORTTYPE = Str(PRO, "PRO::REPORTTYPE");
    job.REPORTNAME = Str(PRO, "PRO::REPORTNAME");
    const long flag = Int(PRO, "PRO::LANDSCAPEFLAG");
    job.LANDSCAPEFLAG = static_cast<BYTE>(flag & 1);
    // 19 gives landscape 1 and paper kind 18 / 2 = 9.
    job.PAPERSIZECHOICE = (flag & ~1L) / 2;
    job.PAPERWIDTH = Int(PRO, "PRO::PAPERWIDTH");
    job.PAPERHEIGHT = Int(PRO, "PRO::PAPERHEIGHT");
    job.LEFTINDENT = Int(PRO, "PRO::LEFTINDENT");
    job.RIGHTINDENT = Int(PRO, "PRO::RIGHTINDENT");
    job.TOPINDENT = Int(PRO, "PRO::TOPINDENT");
    job.BOTTOMINDENT = Int(PRO, "PRO::BOTTOMINDENT");
    if (!job.FONT) job.FONT = std::make_shared<ReportFont>();
    ReadFont(PRO, "PRO::", *job.FONT);
    job.FILTER = Str(PRO, "PRO::FILTER");
    // The flag outlives a load, as it belongs to the thread, so it is cleared before reading.
    t_layout_too_large = false;
    try {
      ok = ReadBands(job) && ReadVariables(job);
    } catch (const std::bad_alloc&) {
      // Running out of memory is reported as too large a layout. Other exceptions pass on to the
      // caller.
      ok = false;
      t_layout_too_large = true;
    }
  }
  if (!ok) {
    // The caller learns that the report is incomplete: a report kind does
    // not run it and the designer does not save the part over the file.
    job.WarnHook(kReadFailed, t_layout_too_large
                                  ? job.FILENAME + " (" + LayoutTooLargeText() + ")"
                                  : job.FILENAME);
    t_layout_too_large = false;
    return false;
  }
  return true;
}

bool ReportFileSave(ReportJob& job) { return Save(job, false); }

// Settles the report folder, asks for a name, creates the file and saves the whole report into it,
// then closes it. False means a bad folder, a cancelled dialog or a failed create or save.
bool SaveReportAs(ReportJob& job) {
  std::string folder(text::TrimRight(job.SEARCHPATH));
  if (!folder.empty() && folder != ".") {
    if (folder != ".." && folder != "\\" && folder.size() > 1 && (folder.back() == '\\' || folder.back() == '/')) {
      // One separator at the end is dropped, so "reports\" becomes "reports"; ".." and a lone
      // separator stay as they are.
      folder.pop_back();
    }
    std::error_code ec;
    const std::string resolved = std::filesystem::path(core::ProgramPath(folder)).lexically_normal().string();
    // Only the last folder of the path is created, so its parent must exist. The error code is not
    // examined, because the next test shows whether the folder is there.
    if (!std::filesystem::is_directory(resolved, ec)) std::filesystem::create_directory(resolved, ec);
    if (!std::filesystem::is_directory(resolved, ec)) {
      runtime::StopBox("Invalid path " + folder);
      return false;
    }
    folder = resolved;
  }
  // The dialog starts in the report folder; the process's current
  // directory, which other threads' relative paths depend on, stays.
  runtime::FileDialogArgs args;
  args.kind = runtime::FileDialogKind::SaveName;
  // the report as its user knows it: by its own name (the kind's name is
  // an internal one), the kind only for a report that has no name
  std::string shown(text::TrimRight(job.REPORTNAME));
  if (shown.empty()) shown = text::TrimRight(job.REPORTTYPE);
  args.title = ReportKitText("Save report", "Сохранить файл отчета", "Caption:SaveReportDialog", "DeskTop") +
               " \"" + shown + "\" " +
               ReportKitText("as...", "как...", "as...", "DeskTop");
  args.patterns = ReportKitText("Report Files (*.rpt)", "Файлы отчетов (*.rpt)", "ReportFiles", "DeskTop") + "|*.rpt";
  // the name whole: a cut name would suggest another file
  const std::string current(text::TrimRight(job.FILENAME));
  const std::string base = current.substr(current.find_last_of("\\/") == std::string::npos
                                              ? 0
                                              : current.find_last_of("\\/") + 1);
  // Without a report folder the current name is offered with its own path. Otherwise only the part
  // after the last separator is used: "old\a.rpt" becomes the folder, "/" and "a.rpt".
  args.initial = folder.empty() ? current : folder + "/" + base;
  const std::optional<std::string> chosen = runtime::FileDialog(args);
  if (!chosen) return false;  // FILENAME stays as it was
  const std::string previous = job.FILENAME;
  job.FILENAME = EnsureExtension(*chosen, "rpt");
  if (!ReportFileCreate(job)) {
    ReportFileClose(job);
    return false;
  }
  // Emptied inside the save's transaction: a failed save leaves the chosen
  // file as it was.
  const bool ok = Save(job, true);
  ReportFileClose(job);
  // The report counts as unmodified only after a successful save; after a failed one the flag
  // keeps its value.
  if (ok) job.MODIFIEDFLAG = 0;
  return ok;
}

}  // namespace kest::designer
