#include "reports/standard_reports.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <tuple>

#include "core/lang_text.h"
#include "designer/base/units.h"
#include "designer/engine/report_file.h"
#include "designer/engine/report_job.h"
#include "designer/model/band.h"
#include "designer/model/frame.h"
#include "platform/expr/expr.h"
#include "platform/runtime/thread.h"
#include "platform/text/text.h"

namespace kest::reports {

namespace dz = kest::designer;

// A report being laid out: bands in layout order, frames placed in layout
// units (1/48 inch) from the band's corner, user variables and totals.
class StandardLayout {
 public:
  StandardLayout(const StandardReport& r, const std::string& file) {
    dz::ReportJobInit(job);
    job.FILENAME = file;
    job.REPORTTYPE = std::string(KindName(r.kind));
    job.REPORTNAME = std::string(r.title);
    // A4 portrait with half an inch at the sides
    dz::PaperSizeOf(9);
    job.PAPERSIZECHOICE = 9;
    job.PAPERWIDTH = dz::PaperSizeWidth;
    job.PAPERHEIGHT = dz::PaperSizeHeight;
    job.LEFTINDENT = 24;
    job.RIGHTINDENT = 16;
    job.TOPINDENT = 20;
    job.BOTTOMINDENT = 20;
    if (job.FONT) {
      job.FONT->NAME = "Arial";
      job.FONT->SIZE = 9;
    }
  }
  ~StandardLayout() { dz::ReportJobKill(job); }
  StandardLayout(const StandardLayout&) = delete;
  StandardLayout& operator=(const StandardLayout&) = delete;

  long Width() const { return job.PAPERWIDTH - job.LEFTINDENT - job.RIGHTINDENT; }

  dz::ReportBand& Band(dz::Byte type, long height, dz::Byte level = 0, long parent = 0, std::string expression = {}) {
    auto b = std::make_shared<dz::ReportBand>();
    dz::BandInit(*b);
    b->BANDID = static_cast<long>(job.BANDS.size()) + 1;
    b->PARENTID = parent;
    b->BANDTYPE = type;
    b->BREAKLEVEL = level;
    b->RECTANGLE->WIDTH = Width();
    b->RECTANGLE->HEIGHT = height;
    b->BANDEXPRESSION = std::move(expression);
    job.BANDS.push_back(b);
    return *b;
  }
  // A sorting band; its id is the parent of the bands of its level.
  long Break(dz::Byte level, std::string expression) {
    return Band(dz::kGroupBreak, 0, level, 0, std::move(expression)).BANDID;
  }

  struct Look {
    dz::Byte size = 0;    // points; 0: the report's
    bool bold = false;
    dz::Byte align = 1;   // 1 left, 2 center, 3 right
    bool box = false;     // a border on every side
    bool underline = false;
    std::string picture{};
    std::string name{};   // the column's name in an export
    // the text goes on in lines below when it is wider than the frame (as
    // many as the longest names need), the band growing as far as they reach
    bool wrap = false;
  };
  static constexpr long kWrapRoom = 32;   // layout units below a split frame's first line
  static constexpr long kLineHeight = 5;  // layout units the engine gives a line of the report's font
  static constexpr short kLineGap = 2;    // between the lines of a split text
  dz::ReportFrame& Frame(dz::ReportBand& band, long x, long y, long w, long h, std::string contents, const Look& look) {
    auto f = std::make_shared<dz::ReportFrame>();
    dz::FrameInit(*f);
    f->PARENTBAND = &band;
    f->XPOSITION = x;
    f->YPOSITION = y;
    f->WIDTH = w;
    f->HEIGHT = h;
    f->TOPBORDER = f->LEFTBORDER = f->RIGHTBORDER = look.box ? 1 : 0;
    f->BOTTOMBORDER = look.box || look.underline ? 1 : 0;
    if (look.box || look.underline) f->LINEWIDTH = "1";
    f->ALIGNMENTH = look.align;
    f->ALIGNMENTV = 2;
    if (look.wrap) {
      // its lines from the top, the first where a one-line frame beside it
      // shows its text
      f->SPLITENABLE = 1;
      f->ALIGNMENTV = 1;
      f->OFFSETTOP = static_cast<short>(std::max(0L, (h - kLineHeight) / 2));
      f->OFFSETBETWEEN = kLineGap;
      f->HEIGHT = f->OFFSETTOP + kWrapRoom;
    }
    f->OFFSETLEFT = f->OFFSETRIGHT = look.box ? 2 : 1;
    if (look.size != 0) f->FONT->SIZE = look.size;
    if (look.bold) f->FONT->STYLE = 700;
    f->PICTURE = look.picture;
    f->NAME = look.name;
    f->CONTENTS = std::move(contents);
    job.OBJECTS.push_back(f);
    return *f;
  }
  // A frame as wide and high as its band.
  dz::ReportFrame& Line(dz::ReportBand& band, std::string contents, const Look& look) {
    return Frame(band, 0, 0, Width(), band.RECTANGLE->HEIGHT, std::move(contents), look);
  }

  // Columns of a table: captions in one band, values in another, at the
  // same places. The widths are shares: the table spans the width between
  // the margins, so its rule ends where the totals right-aligned below it
  // end.
  struct Column {
    long width;
    long caption;         // text number
    std::string value;    // formula of the value ("=..."); blank: an empty box
    std::string picture{};
    dz::Byte align = 1;
    std::string name{};
  };
  struct Placed {
    long x, width;  // layout units from the band's left edge
  };
  std::vector<Placed> Table(dz::ReportBand& captions, long y, long h, dz::ReportBand& values,
                            const std::vector<Column>& columns, bool boxes, bool wrap = false) {
    long shares = 0;
    for (const Column& c : columns) shares += c.width;
    std::vector<Placed> placed;
    long before = 0;
    for (const Column& c : columns) {
      const long x = shares > 0 ? before * Width() / shares : 0;
      before += c.width;
      const long width = (shares > 0 ? before * Width() / shares : 0) - x;
      placed.push_back({x, width});
      Frame(captions, x, y, width, h, "=LANGTEXT(" + std::to_string(c.caption) + ")",
            {.bold = true, .align = c.align == 3 ? dz::Byte{3} : dz::Byte{1}, .box = boxes, .underline = !boxes});
      Frame(values, x, 0, width, values.RECTANGLE->HEIGHT, c.value,
            {.align = c.align, .box = boxes, .picture = c.picture, .name = c.name, .wrap = wrap && c.align != 3});
    }
    return placed;
  }

  void Total(std::string name, dz::Byte type, std::string expression, long evaluate, long reset) {
    auto v = std::make_unique<dz::ReportVariable>();
    v->FIELDNAME = std::move(name);
    v->TOTALTYPE = type;
    v->FIELDTOTOTAL = std::move(expression);
    v->EVALUATEON = evaluate;
    v->RESETON = reset;
    dz::AddUserVariable(job, std::move(v));
  }

  // A total of the detail lines per group of the first level, and one of
  // all of them.
  void GroupAndAll(std::string group, std::string all, dz::Byte type, const std::string& expression) {
    Total(std::move(group), type, expression, 3, 1);
    Total(std::move(all), type, expression, 3, 0);
  }

  // The title, and the page numbers with the day of printing at the foot.
  dz::ReportBand& Title(long number, long height) {
    dz::ReportBand& b = Band(dz::kPageHeader, height);
    Frame(b, 0, 0, Width(), 14, "=LANGTEXT(" + std::to_string(number) + ")", {.size = 12, .bold = true});
    return b;
  }
  void PageFooter() {
    dz::ReportBand& b = Band(dz::kPageFooter, 12);
    Frame(b, 0, 2, Width() / 2, 10, "=FORMAT(TODAY(),'@d17')", {.size = 8});
    Frame(b, Width() / 2, 2, Width() / 2, 10,
          "=LANGTEXT(9043) & ' ' & Page_Counter & ' ' & LANGTEXT(9044) & ' ' & Total_Of_Pages", {.size = 8, .align = 3});
  }

  // A group's heading line, its closing line and the report's last line, as
  // the lists by department, computer and day have them.
  void GroupHeading(long group, std::string contents) {
    dz::ReportBand& b = Band(dz::kGroupHeader, 16, 1, group);
    Frame(b, 0, 4, Width(), 12, std::move(contents), {.size = 10, .bold = true});
  }
  // A list in groups under its title: the group's break and heading, the
  // break of the lines inside a group and their detail band.
  struct Grouped {
    dz::ReportBand& head;
    long group;
    dz::ReportBand& detail;
  };
  Grouped GroupedList(long title, std::string groupBy, std::string heading, std::string lineBy) {
    dz::ReportBand& head = Title(title, 30);
    const long group = Break(1, std::move(groupBy));
    GroupHeading(group, std::move(heading));
    const long line = Break(2, std::move(lineBy));
    return {head, group, Band(dz::kDetail, 10, 3, line)};
  }
  dz::ReportBand& GroupTotal(long group, std::string contents, long width = 0) {
    dz::ReportBand& b = Band(dz::kGroupFooter, 14, 1, group);
    Frame(b, 0, 2, width == 0 ? Width() : width, 11, std::move(contents), {.bold = true, .align = 3});
    return b;
  }
  dz::ReportBand& EndTotal(std::string contents, long width = 0) {
    dz::ReportBand& b = Band(dz::kReportFooter, 16);
    Frame(b, 0, 4, width == 0 ? Width() : width, 12, std::move(contents), {.size = 10, .bold = true, .align = 3});
    return b;
  }

  bool Save() {
    runtime::BatonLock lock;
    const bool ok = dz::ReportFileCreate(job) && dz::ReportFileSave(job);
    dz::ReportFileClose(job);
    return ok;
  }

  dz::ReportJob job;
};

namespace {

constexpr dz::Byte kCount = 3;
constexpr dz::Byte kSum = 1;

// An item's name; an item without one by its computer name (a computer as
// the import makes it), and one without either by its type, as the
// structure window shows it.
const std::string kItemName =
    "CHOOSE(CLIP(HRD:Name) = '',CHOOSE(CLIP(HRD:ComputerName) = '',TYP:Name,HRD:ComputerName),HRD:Name)";

// The name moved to the right by its level below the first.
std::string Indented(const std::string& level, const std::string& name) {
  return "=CHOOSE(" + level + ",'','   ','      ','         ','            ','               ') & " + name;
}

// Departments in tree order with their rooms, telephones and persons in
// charge; departments handed over to the archive are left out.
void Structure(StandardLayout& l) {
  l.job.FILTER = "TR:Arc = 0";
  dz::ReportBand& head = l.Title(9001, 30);
  dz::ReportBand& detail = l.Band(dz::kDetail, 10, 1);
  l.Table(head, 18, 11, detail,
          {{173, 9020, Indented("TR:TreeLevel", "TR:Name"), {}, 1, "TR:Name"},
           {40, 9021, "=TR:Cab"},
           // the telephone as the structure window shows it: up to ten digits
           {54, 9022, "=TR:Telephone", "@p<<<<<<-##-##pb"},
           {90, 9023, "=TR:FMan"}},
          false);
  dz::ReportBand& foot = l.Band(dz::kReportFooter, 16);
  l.Frame(foot, 0, 4, l.Width(), 12, "=LANGTEXT(9041) & ' ' & Departments", {.bold = true});
  l.Total("Departments", kCount, "TR:ID", 1, 0);
  l.PageFooter();
}

const std::vector<StandardLayout::Column> kItemColumns = {
    {70, 9024, "=TYP:Name"},
    {105, 9025, Indented("HRD:TreeLevel", kItemName), {}, 1, "HRD:Name"},
    {57, 9026, "=Vnd:Name"},
    {60, 9027, "=HRD:SNO"},
    {65, 9023, "=HRD:FMan"}};

// Items in use, department by department in tree order, each with its
// parts below it; a count per department and one for the whole.
void Equipment(StandardLayout& l) {
  l.job.FILTER = "HRD:HID > 0 AND HRD:Arc = 0";
  auto [head, department, detail] = l.GroupedList(9002, "TR:ID", "=TR:Name", "HRD:ID");
  l.Table(head, 18, 11, detail, kItemColumns, false, true);
  l.GroupTotal(department, "=LANGTEXT(9040) & ' ' & DepartmentItems");
  l.EndTotal("=LANGTEXT(9041) & ' ' & AllItems");
  l.GroupAndAll("DepartmentItems", "AllItems", kCount, "HRD:HID");
  l.PageFooter();
}

// Computers (items of a type that carries software) with their parts: the
// computer's line first, its parts indented below it.
void Computers(StandardLayout& l) {
  l.job.FILTER = "HRD:HID > 0 AND HRD:Arc = 0 AND (TYP:SoftRequired <> 0 OR HRD:TreeLevel > 1)";
  auto [head, computer, detail] =
      l.GroupedList(9003, "TR:ID & SUB(HRD:ID,1,4)",
                    "=LANGTEXT(9035) & ': ' & CLIP(" + kItemName + ") & '   (' & CLIP(TR:Name) & ')'", "HRD:ID");
  l.Table(head, 18, 11, detail,
          {{80, 9024, "=TYP:Name"},
           {100, 9025, Indented("HRD:TreeLevel", kItemName), {}, 1, "HRD:Name"},
           {62, 9026, "=Vnd:Name"},
           {60, 9027, "=HRD:SNO"},
           {55, 9028, "=HRD:Rem"}},
          false, true);
  dz::ReportBand& footer = l.Band(dz::kGroupFooter, 12, 1, computer);
  l.Frame(footer, 0, 1, l.Width(), 10, "=LANGTEXT(9053) & ' ' & Parts", {.align = 3});
  l.EndTotal("=LANGTEXT(9054) & ' ' & AllComputers");
  l.Total("Parts", kSum, "HRD:TreeLevel > 1", 3, 1);
  l.Total("AllComputers", kCount, "HRD:HID", 1, 0);
  l.PageFooter();
}

// The programs installed (and not removed) on each computer, by name.
void SoftwareByComputer(StandardLayout& l) {
  l.job.FILTER = "SFT:ID > 0 AND SFT:Date_Out = 0";
  auto [head, computer, detail] = l.GroupedList(9004, "TR:ID & HRD:ID", "=CLIP(" + kItemName + ") & '   (' & CLIP(TR:Name) & ')'",
                                                "UPPER(SSft:Name) & ' #' & SFT:ID");
  l.Table(head, 18, 11, detail,
          {{110, 9035, "=" + kItemName, {}, 1, "HRD:Name"}, {190, 9029, "=SSft:Name"}, {57, 9030, "=SFT:Date_In", "@d17", 3}}, false);
  l.GroupTotal(computer, "=LANGTEXT(9042) & ' ' & Programs");
  l.EndTotal("=LANGTEXT(9046) & ' ' & Installations");
  l.GroupAndAll("Programs", "Installations", kCount, "SFT:ID");
  l.PageFooter();
}

// Per catalogue entry, the number of computers that have it installed: a
// summary, one line per entry, from the entry's group footer. A computer
// that holds an entry twice counts once (the computer's own group).
void Licences(StandardLayout& l) {
  l.job.FILTER = "SFT:ID > 0 AND SFT:Date_Out = 0 AND SFT:SSoft:ID > 0";
  dz::ReportBand& head = l.Title(9005, 30);
  const long entry = l.Break(1, "UPPER(SSft:Name) & ' #' & SFT:SSoft:ID");
  const long computer = l.Break(2, "HRD:HID");
  // every installation is read and counted, none printed
  dz::ReportBand& detail = l.Band(dz::kDetail, 0, 3, computer);
  detail.BANDEXPRESSION = "0";
  dz::ReportBand& footer = l.Band(dz::kGroupFooter, 10, 1, entry);
  l.Table(head, 18, 11, footer, {{297, 9029, "=SSft:Name"}, {60, 9031, "=Computers", {}, 3}}, false);
  dz::ReportBand& end = l.Band(dz::kReportFooter, 28);
  l.Frame(end, 0, 4, l.Width(), 11, "=LANGTEXT(9045) & ' ' & Entries", {.bold = true, .align = 3});
  l.Frame(end, 0, 16, l.Width(), 11, "=LANGTEXT(9046) & ' ' & Installations", {.bold = true, .align = 3});
  l.Total("Computers", kCount, "HRD:HID", 2, 1);
  l.Total("Entries", kCount, "SFT:SSoft:ID", 1, 0);
  l.Total("Installations", kCount, "SFT:ID", 3, 0);
  l.PageFooter();
}

// Items with a write-off date, by that date.
void WrittenOff(StandardLayout& l) {
  l.job.FILTER = "HRD:HID > 0 AND HRD:Arc > 0";
  auto [head, day, detail] =
      l.GroupedList(9006, "HRD:Arc", "=LANGTEXT(9032) & ': ' & FORMAT(HRD:Arc,'@d17')", "TR:ID & HRD:ID");
  l.Table(head, 18, 11, detail,
          {{52, 9032, "=HRD:Arc", "@d17"},
           {80, 9020, "=TR:Name"},
           {70, 9024, "=TYP:Name"},
           {95, 9025, "=" + kItemName, {}, 1, "HRD:Name"},
           {60, 9027, "=HRD:SNO"}},
          false);
  l.GroupTotal(day, "=LANGTEXT(9041) & ' ' & DayItems");
  l.EndTotal("=LANGTEXT(9041) & ' ' & AllItems");
  l.GroupAndAll("DayItems", "AllItems", kCount, "HRD:HID");
  l.PageFooter();
}

// The stock-taking list: a page (or pages) per department, every item in
// use numbered in a ruled table with a column for the check mark, and
// room for the signatures of the commission and the person in charge.
void StockTaking(StandardLayout& l) {
  l.job.FILTER = "HRD:HID > 0 AND HRD:Arc = 0";
  dz::ReportBand& page = l.Band(dz::kPageHeader, 12);
  l.Frame(page, 0, 0, l.Width(), 10, "=LANGTEXT(9007)", {.size = 8});
  const long department = l.Break(1, "TR:ID");
  dz::ReportBand& group = l.Band(dz::kGroupHeader, 66, 1, department);
  l.Frame(group, 0, 2, l.Width(), 16, "=LANGTEXT(9007)", {.size = 13, .bold = true, .align = 2});
  l.Frame(group, 0, 20, l.Width(), 13, "=TR:Name", {.size = 11, .bold = true, .align = 2});
  l.Frame(group, 0, 34, l.Width(), 11,
          "=LANGTEXT(9021) & ': ' & CLIP(TR:Cab) & '     ' & LANGTEXT(9023) & ': ' & CLIP(TR:FMan)", {.align = 2});
  const long item = l.Break(2, "HRD:ID");
  dz::ReportBand& detail = l.Band(dz::kDetail, 11, 3, item);
  l.Table(group, 52, 14, detail,
          {{22, 9033, "=Number", {}, 3},
           {70, 9024, "=TYP:Name"},
           {110, 9025, Indented("HRD:TreeLevel", kItemName), {}, 1, "HRD:Name"},
           {65, 9027, "=HRD:SNO"},
           {55, 9023, "=HRD:FMan"},
           {35, 9034, ""}},
          true);
  dz::ReportBand& footer = l.Band(dz::kGroupFooter, 110, 1, department);
  footer.PAGEAFTER = 1;
  l.Frame(footer, 0, 4, l.Width(), 12, "=LANGTEXT(9047) & ' ' & Number", {.bold = true});
  const std::string rule = "'______________________________'";
  const long signs = l.Width() - 150;  // the signatures' room
  l.Frame(footer, 0, 24, 150, 12, "=LANGTEXT(9049)", {});
  l.Frame(footer, 150, 24, signs, 12, "=" + rule, {});
  l.Frame(footer, 0, 40, 150, 12, "=LANGTEXT(9050)", {});
  l.Frame(footer, 150, 40, signs, 12, "=" + rule, {});
  l.Frame(footer, 150, 56, signs, 12, "=" + rule, {});
  l.Frame(footer, 0, 74, 150, 12, "=LANGTEXT(9048)", {});
  l.Frame(footer, 150, 74, signs, 12, "=" + rule + " & '  / ' & CLIP(TR:FMan) & ' /'", {});
  l.Frame(footer, 0, 94, 150, 12, "=LANGTEXT(9051) & '  \"____\" ______________ 20____'", {});
  l.Total("Number", kCount, "HRD:HID", 3, 1);
  l.PageFooter();
}

// The journals, day by day in the order the rows were written, with the
// count of each day's rows and of all.
void JournalByDay(StandardLayout& l, long title, const std::string& file,
                  const std::vector<StandardLayout::Column>& columns) {
  auto [head, day, detail] = l.GroupedList(title, file + ":Date", "=FORMAT(" + file + ":Date,'@d17')", file + ":ID");
  l.Table(head, 18, 11, detail, columns, false);
  l.GroupTotal(day, "=LANGTEXT(9055) & ' ' & DayRows");
  l.EndTotal("=LANGTEXT(9056) & ' ' & AllRows");
  l.GroupAndAll("DayRows", "AllRows", kCount, file + ":ID");
  l.PageFooter();
}

// The operation of a journal row by its name; a number the program does not
// know is shown as it is.
std::string OperationName(const std::string& field, std::initializer_list<long> names) {
  std::string e = "=CHOOSE(" + field;
  for (long n : names) e += ",LANGTEXT(" + std::to_string(n) + ")";
  return e + "," + field + ")";
}

// Every movement of an item between departments or parent items: its
// time, how it moved, the item, where from and where to, and the account.
void MovementJournal(StandardLayout& l) {
  const std::string from = "CLIP(BHR:Old:Tree:Name) & CHOOSE(CLIP(BHR:Old:Parent:Name) = '','',' / ' & BHR:Old:Parent:Name)";
  const std::string to = "CLIP(BHR:New:Tree:Name) & CHOOSE(CLIP(BHR:New:Parent:Name) = '','',' / ' & BHR:New:Parent:Name)";
  JournalByDay(l, 9008, "BHR",
               {{30, 8703, "=BHR:Time", "@t1"},
                {80, 8707, OperationName("BHR:Operation", {8712, 8713, 8714, 8715}), {}, 1, "BHR:Operation"},
                {67, 8704, "=BHR:Hard:Name"},
                {60, 8705, "=" + from, {}, 1, "BHR:Old:Tree:Name"},
                {60, 8706, "=" + to, {}, 1, "BHR:New:Tree:Name"},
                {60, 8728, "=BHR:User"}});
}

// Every install, removal, change and deletion of an installed program: its
// time, the operation, the computer and its department, the program, the
// account.
void SoftwareJournal(StandardLayout& l) {
  JournalByDay(l, 9009, "BSF",
               {{30, 8703, "=BSF:Time", "@t1"},
                {50, 8707, OperationName("BSF:Operation", {8716, 8717, 8718, 8715}), {}, 1, "BSF:Operation"},
                {70, 9035, "=BSF:Hard:Name"},
                {60, 9020, "=BSF:Tree:Name"},
                {92, 9029, "=BSF:SSoft:Name"},
                {55, 8728, "=BSF:User"}});
}

// The items in use that are assets (an inventory number, a price or a
// purchase date), department by department, with the number and value of
// each department's and of all.
void AssetRegister(StandardLayout& l) {
  l.job.FILTER = "HRD:HID > 0 AND HRD:Arc = 0 AND (CLIP(AST:InvNo) <> '' OR AST:Price <> 0 OR AST:Purchased <> 0)";
  auto [head, department, detail] = l.GroupedList(9010, "TR:ID", "=TR:Name", "HRD:ID");
  // money as the language writes it ("45 000,00", "45,000.00"): the picture
  // is the language's, text 9405, so the figures follow the language the
  // report is printed in, as its captions do
  auto money = [](const std::string& value) { return "=FORMAT(" + value + ",LANGTEXT(9405))"; };
  const auto placed = l.Table(head, 18, 11, detail,
                              {{55, 9218, "=AST:InvNo"},
                               {110, 9025, Indented("HRD:TreeLevel", kItemName), {}, 1, "HRD:Name"},
                               {75, 9057, "=USR_:FAMILY"},
                               {52, 9225, "=AST:Purchased", "@d17", 3},
                               {65, 9058, money("AST:Price"), {}, 3, "AST:Price"}},
                              false);
  // the sums under the prices
  const long sums = placed.back().x, sumsWidth = placed.back().width;
  dz::ReportBand& footer = l.GroupTotal(department, "=LANGTEXT(9040) & ' ' & DepartmentItems", sums);
  l.Frame(footer, sums, 2, sumsWidth, 11, money("DepartmentValue"), {.bold = true, .align = 3});
  dz::ReportBand& end = l.EndTotal("=LANGTEXT(9041) & ' ' & AllItems", sums);
  l.Frame(end, sums, 4, sumsWidth, 12, money("AllValue"), {.size = 10, .bold = true, .align = 3});
  l.GroupAndAll("DepartmentItems", "AllItems", kCount, "HRD:HID");
  l.GroupAndAll("DepartmentValue", "AllValue", kSum, "AST:Price");
  l.PageFooter();
}

// The items in use with a warranty, by the day it ends: the days left, or
// that it has ended.
void Warranties(StandardLayout& l) {
  l.job.FILTER = "HRD:HID > 0 AND HRD:Arc = 0 AND AST:Warranty > 0";
  dz::ReportBand& head = l.Title(9011, 30);
  l.Break(1, "AST:Warranty");
  const long item = l.Break(2, "TR:ID & HRD:ID");
  dz::ReportBand& detail = l.Band(dz::kDetail, 10, 3, item);
  l.Table(head, 18, 11, detail,
          {{52, 9219, "=AST:Warranty", "@d17"},
           {54, 9061, "=CHOOSE(AST:Warranty < TODAY(),LANGTEXT(9062),AST:Warranty - TODAY())", {}, 3, "DaysLeft"},
           {48, 9218, "=AST:InvNo"},
           {77, 9025, "=" + kItemName, {}, 1, "HRD:Name"},
           {56, 9020, "=TR:Name"},
           {70, 9057, "=USR_:FAMILY"}},
          false);
  l.EndTotal("=LANGTEXT(9041) & ' ' & AllItems");
  l.Total("AllItems", kCount, "HRD:HID", 3, 0);
  l.PageFooter();
}

}  // namespace

const std::vector<StandardReport>& StandardReports() {
  static const std::vector<StandardReport> reports = {
      {"std-structure.rpt", ReportKind::Tree, 2, 9001, "Подразделения, кабинеты и ответственные", &Structure},
      {"std-equipment.rpt", ReportKind::Hard, 2, 9002, "Оборудование по подразделениям", &Equipment},
      {"std-computers.rpt", ReportKind::Hard, 2, 9003, "Компьютеры и комплектующие", &Computers},
      {"std-software.rpt", ReportKind::Soft, 2, 9004, "Программы по компьютерам", &SoftwareByComputer},
      {"std-licences.rpt", ReportKind::Soft, 2, 9005, "Установки программ (число лицензий)", &Licences},
      {"std-written-off.rpt", ReportKind::Hard, 2, 9006, "Списанное оборудование", &WrittenOff},
      {"std-stocktaking.rpt", ReportKind::Hard, 2, 9007, "Инвентаризационная опись подразделения", &StockTaking},
      {"std-movements.rpt", ReportKind::BHard, 2, 9008, "Журнал перемещений оборудования", &MovementJournal},
      {"std-software-journal.rpt", ReportKind::BSoft, 2, 9009, "Журнал операций с программами", &SoftwareJournal},
      {"std-assets.rpt", ReportKind::Hard, 2, 9010, "Реестр основных средств", &AssetRegister},
      {"std-warranties.rpt", ReportKind::Hard, 2, 9011, "Окончание гарантий", &Warranties},
  };
  return reports;
}

// Every property of the layout that a file stores, one line each, in a fixed
// order: the same layout gives the same text, any change another.
std::string LayoutText(const dz::ReportJob& j) {
  std::string t = j.REPORTTYPE + "|" + j.REPORTNAME + "|" + j.FILTER + "|" + j.ORDER + "|" +
                  std::to_string(j.PAPERSIZECHOICE) + "|" + std::to_string(j.PAPERWIDTH) + "x" +
                  std::to_string(j.PAPERHEIGHT) + "|" + std::to_string(j.LEFTINDENT) + "," +
                  std::to_string(j.RIGHTINDENT) + "," + std::to_string(j.TOPINDENT) + "," +
                  std::to_string(j.BOTTOMINDENT) + "\n";
  auto font = [](const dz::ReportFont* f) {
    return f == nullptr ? std::string("-")
                        : f->NAME + "/" + std::to_string(f->SIZE) + "/" + std::to_string(f->STYLE) + "/" +
                              std::to_string(f->COLOR);
  };
  t += "font " + font(j.FONT.get()) + "\n";
  for (const auto& b : j.BANDS) {
    t += "band " + std::to_string(b->BANDID) + " " + std::to_string(b->PARENTID) + " " + std::to_string(b->BANDTYPE) +
         " " + std::to_string(b->BREAKLEVEL) + " " + std::to_string(b->RECTANGLE->WIDTH) + "x" +
         std::to_string(b->RECTANGLE->HEIGHT) + " " + std::to_string(b->PAGEBEFORE) + std::to_string(b->PAGEAFTER) +
         std::to_string(b->WITHPRIOR) + std::to_string(b->WITHNEXT) + " " + font(b->FONT.get()) + " " +
         b->BANDEXPRESSION + "|" + b->TRAILINGTEXT + "\n";
  }
  for (const auto& f : j.OBJECTS) {
    long band = 0;
    for (const auto& b : j.BANDS)
      if (b.get() == f->PARENTBAND) band = b->BANDID;
    t += "frame " + std::to_string(band) + " " + std::to_string(f->XPOSITION) + "," + std::to_string(f->YPOSITION) +
         " " + std::to_string(f->WIDTH) + "x" + std::to_string(f->HEIGHT) + " " + std::to_string(f->TOPBORDER) +
         std::to_string(f->BOTTOMBORDER) + std::to_string(f->LEFTBORDER) + std::to_string(f->RIGHTBORDER) +
         f->LINEWIDTH + " " + std::to_string(f->ALIGNMENTH) + std::to_string(f->ALIGNMENTV) + " " +
         std::to_string(f->OFFSETLEFT) + "," + std::to_string(f->OFFSETRIGHT) + " " + font(f->FONT.get()) + " " +
         f->NAME + "|" + f->PICTURE + "|" + f->CONTENTS + "\n";
  }
  for (const auto& v : j.USERVARIABLES) {
    const dz::ReportVariable& u = *v.USERVARIABLE;
    t += "variable " + u.FIELDNAME + " " + std::to_string(u.TOTALTYPE) + " " + std::to_string(u.EVALUATEON) + " " +
         std::to_string(u.RESETON) + " " + u.FIELDPICTURE + "|" + u.FIELDTOTOTAL + "\n";
  }
  return t;
}

std::string ReleaseOf(const StandardReport& report) {
  StandardLayout layout(report, std::string(report.file));
  report.layout(layout);
  std::uint32_t h = 2166136261u;
  for (unsigned char c : LayoutText(layout.job)) {
    h ^= c;
    h *= 16777619u;
  }
  char fingerprint[9];
  std::snprintf(fingerprint, sizeof fingerprint, "%08x", static_cast<unsigned>(h));
  return std::to_string(report.version) + "-" + fingerprint;
}

std::string ManifestText() {
  std::string out = "# kest standard reports: file|kind|release|title number|title\n";
  for (const StandardReport& r : StandardReports()) {
    out += std::string(r.file) + "|" + std::string(KindName(r.kind)) + "|" + ReleaseOf(r) + "|" +
           std::to_string(r.titleNumber) + "|" + std::string(r.title) + "\n";
  }
  return out;
}

bool WriteStandardReport(const StandardReport& report, const std::string& folder) {
  StandardLayout layout(report, folder + std::string(report.file));
  report.layout(layout);
  return layout.Save();
}

bool WriteStandardReports(const std::string& folder) {
  bool ok = true;
  for (const StandardReport& r : StandardReports()) ok = WriteStandardReport(r, folder) && ok;
  std::ofstream manifest(folder + std::string(kManifestName), std::ios::binary | std::ios::trunc);
  manifest << ManifestText();
  manifest.close();
  return ok && !manifest.fail();
}

void BindLanguageText() {
  // A caption is evaluated on every page and every group; the language
  // table is read once per text and binding (a run's), not at each use.
  auto texts = std::make_shared<std::map<std::tuple<long, long, long>, std::string>>();
  expr::BindFunction(
      "LANGTEXT",
      [texts](std::span<const expr::Value> args) -> std::optional<expr::Value> {
        if (args.empty() || args[0].is_text) return std::nullopt;
        const long n = static_cast<long>(datetime::ToDouble(args[0].number));
        auto [at, added] = texts->try_emplace({core::LanguageNumber, core::DebugTexts, n});
        if (added) at->second = std::string(text::TrimRight(core::LangText(n)));
        return expr::Value(at->second);
      },
      1, 1);
}

}  // namespace kest::reports
