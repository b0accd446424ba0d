// The report object: the one object through which a report kind of the
// program uses the designer and engine. A kind derives its class from
// ReportJob, overrides the ten operations with its own access to its
// records and its own preview, and calls the entry points: load a report
// file, run it into pages, print them, or open the designer on it.
//
// Positions and sizes are layout units (base/units.h). Every queue that
// owns its elements holds them by pointer, so a frame or band keeps its
// address while other parts of the designer refer to it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/datetime/decimal.h"
#include "platform/print/page.h"

namespace kest::runtime {
class Window;
}
namespace kest::print {
class PageWriter;
}

namespace kest::designer {

using BYTE = std::uint8_t;

struct ReportBand;
struct ReportFrame;
struct ReportFont;
struct ToolButtonGroup;
struct ReportVariable;

// A user variable or total.
struct ReportVariable {
  std::string FIELDNAME;     // STRING(64); bound to RESULT for expressions
  std::string FIELDPICTURE;  // STRING(20); begins with "@" when given
  std::string FIELDTOTOTAL;  // STRING(512): the expression
  BYTE TOTALTYPE = 0;        // 1 sum, 2 average, 3 count, 4 minimum, 5 maximum, 6 evaluate
  long EVALUATEON = 0;       // level at which it is evaluated
  long RESETON = 0;          // level at which it is reset
  std::string RESULT;        // STRING(255): the current value as text
  unsigned long COUNTER = 0; // evaluations since the last reset
  datetime::Decimal ACCUMULATOR;  // running sum, exact
};

inline constexpr std::size_t kVariableNameSize = 64;
inline constexpr std::size_t kVariablePictureSize = 20;
inline constexpr std::size_t kVariableExpressionSize = 512;
inline constexpr std::size_t kVariableResultSize = 255;

// One line of the dictionary tree (LEVELQUEUE).
struct DictionaryEntry {
  BYTE MARKFLAG = 0;
  std::string DISPLAY;        // STRING(100)
  short ICON = 0;             // the kind 1-5, and the tree icon
  long LEVEL = 0;             // depth; negative: collapsed
  std::string FIELDNAME;      // STRING(64)
  std::string FIELDPICTURE;   // STRING(20)
  std::string COLUMNHEADING;  // STRING(30)
  ReportVariable* USERVARIABLE = nullptr;
  // The variable a user-variable line owns (MEMORYALLOCATED 1); a
  // variable has one owner, this line or USERVARIABLES, never both.
  std::unique_ptr<ReportVariable> owned;
  BYTE MEMORYALLOCATED() const { return owned ? 1 : 0; }
};

struct VariableEntry {
  long SORTFIELD = 0;
  ReportVariable* USERVARIABLE = nullptr;
};
struct OwnedVariable {
  long SORTFIELD = 0;
  std::unique_ptr<ReportVariable> USERVARIABLE;
};

// Page numbers in 32 bits: page 70,000 is not page 4,464.
struct PageRange {
  std::uint32_t LOWERRANGE = 0;
  std::uint32_t UPPERRANGE = 0;
};

inline constexpr std::string_view kTotalPagesMark = "#??#";

// The records of a run as its detail band printed them: the values of the
// band's formula frames, pictures applied, one row per printed record; a
// report whose detail band has no formula (a summary) gives the rows of
// its innermost group footer that has one. Columns are named by the
// frame's name, else by its formula.
struct RecordRows {
  std::vector<std::string> names;
  std::vector<std::vector<std::string>> rows;
};

class ReportJob {
 public:
  ReportJob();
  virtual ~ReportJob();
  ReportJob(const ReportJob&) = delete;
  ReportJob& operator=(const ReportJob&) = delete;

  runtime::Window* WINDOW = nullptr;
  long DESKTOPCONTROL = 0;
  long SIZERCONTROL[8] = {};
  BYTE SELECTEDTYPE = 0;
  BYTE DRAGGINGMODE = 0;
  std::vector<std::shared_ptr<ReportBand>> BANDS;     // owned, layout order
  // The current record of BANDS, the current band (from 1; 0: none). The
  // designer's band commands act on it while SELECTEDTYPE is 2.
  std::size_t CURRENTBAND = 0;
  std::vector<std::shared_ptr<ReportFrame>> OBJECTS;  // owned, every frame of every band
  std::vector<ReportFrame*> SELOBJECTS;               // the selected frames
  BYTE LANDSCAPEFLAG = 0;
  long PAPERWIDTH = 0, PAPERHEIGHT = 0;
  long LEFTINDENT = 0, RIGHTINDENT = 0, TOPINDENT = 0, BOTTOMINDENT = 0;
  // The paper kind (1-41, 0 custom) of this report: a run of another report
  // on another thread leaves it alone.
  long PAPERSIZECHOICE = 0;
  long HRULELENGTH = 0;
  long HOTLINE[6] = {};
  std::shared_ptr<ReportFont> FONT;
  std::shared_ptr<ToolButtonGroup> TOOLALIGNH, TOOLALIGNV, TOOLBORDERS;
  std::shared_ptr<ReportFrame> BUFFEROBJECT, SAVEOBJECT, DEFAULTOBJECT;
  long BUFFEREMPTY = 0;
  BYTE NEWBANDENABLE[8] = {};
  BYTE FINDTARGETMODE = 0;
  std::uint16_t PAGEID = 0;
  std::string FILENAME;    // STRING(144)
  std::string OPENEDFILE;  // STRING(144): blank when no report file is open
  std::string SEARCHPATH;  // CSTRING(128): the report folder
  std::string REPORTTYPE;  // STRING(32)
  std::string REPORTNAME;  // STRING(64)
  std::string FILTER;      // STRING(1024)
  std::string ORDER;       // STRING(1024)
  long MODIFIEDFLAG = 0;
  std::vector<OwnedVariable> USERVARIABLES;  // descending SORTFIELD (= RESETON)
  std::vector<DictionaryEntry> LEVELQUEUE;
  long SAVECHOICE = 0;
  std::shared_ptr<print::PageWriter> REPORT;
  // The pages of the last run, shared so a preview may cut and repeat them.
  print::PageList PRINTPREVIEWQUEUE;
  // The records of the last run that produced pages (for an export).
  std::shared_ptr<RecordRows> RECORDROWS;
  long RESPONSE = 0;          // 1 done, 2 not done
  long PRINTPREVIEWFLAG = 0;  // 1: a finished run goes to PresentPages
  unsigned long RECORDCOUNTER = 0;
  // 32 bits, so page 65,536 does not show as 0 and a long run's page
  // check stays sound.
  std::uint32_t PAGECOUNTER = 0;
  unsigned long MAXPROCESSEDRECORDS = 0;
  std::vector<VariableEntry> USERVARIABLES2;  // descending SORTFIELD (= EVALUATEON); not owned
  std::uint16_t COPIES = 0;
  std::string PAGESOPTION;  // STRING(30)
  std::string PAGESSTRING;  // STRING(51)
  BYTE COLLATECOPIES = 0;
  BYTE PARITYOPTION = 0;    // 1 all, 2 odd, 3 even pages
  BYTE PRINTTOFILE = 0;
  std::string PRINTTOFILENAME;  // STRING(128)
  std::vector<PageRange> PAGERANGES;
  std::string LEVELSTRING;  // the processed-files text of the report kind
  long FETCHERRORCODE = 0;  // 0 read, 33 no more records, other: a read error
  std::string TOTALOFPAGES; // "#??#" while pages are produced, then the count
  BYTE ARCHIVEREPORT = 0;   // the printed pages are archived (the print dialog's check box)
  // Set while PresentPages shows the first pages of a run that still goes
  // on (a kind whose PresentsEarly is true): lays out more records, adding
  // the pages they end to PRINTPREVIEWQUEUE (their total of pages shown as
  // "…"); 1 while more is to come, 0 once the run has ended (then
  // PRINTPREVIEWQUEUE holds every page as a finished run's, RESPONSE is 1),
  // -1 when it failed. Empty for a run that ended before its preview.
  std::function<int()> LAYMOREPAGES;

  // The operations a report kind overrides, in slot order.
  virtual void PresentPages() {}
  // Whether PresentPages takes a run's first page before the run ended,
  // with LAYMOREPAGES for the rest; false: it is called once all are there.
  virtual bool PresentsEarly() const { return false; }
  // Shows the program's standard warning; the answer decides the next step
  // for 2 and 30 (nonzero: yes). The default shows it and never stops.
  virtual long WarnHook(long number, std::string_view text);
  virtual void OpenSource() {}
  virtual void FetchNext() { FETCHERRORCODE = 33; }
  virtual void CloseSource() {}
  virtual void TakeSnapshot() {}
  virtual void RestoreCurrent() {}
  virtual void RestorePrevious() {}
  virtual void ExtraHookA() {}
  virtual void ExtraHookB() {}
  // Whether the print dialog offers archiving, and the archiving of the
  // pages just printed (in print order, without the copies).
  virtual bool CanArchive() const { return false; }
  virtual void ArchivePrinted(const print::PageList&) {}
};

// The number of live report objects. (The paper kind belongs to each
// report object, PAPERSIZECHOICE, so a report read on another thread never
// changes the one being designed.)
extern BYTE ReportObjectCount;

// Page defaults by measuring system, the queues, RESPONSE 2 ... (the state
// a report object starts from), then the print options.
void ReportJobInit(ReportJob& job);
void ReportLayoutInit(ReportJob& job);
void ReportLayoutKill(ReportJob& job);
void ReportJobKill(ReportJob& job);

// The model parts of a report object (its font, spare frames, bands and
// frames), made and disposed by the layout's init and kill.
void NewLayoutModel(ReportJob& job);
void DisposeLayoutModel(ReportJob& job);

// A new band of this report, not yet in BANDS: initialised and tied to the
// report's desktop, paper width and font (a loaded or inserted band).
std::shared_ptr<ReportBand> NewJobBand(ReportJob& job);

// The current band (BANDS at CURRENTBAND), nullptr when there is none.
ReportBand* CurrentBand(ReportJob& job);

// Adds a variable to USERVARIABLES at its place by RESETON (descending).
ReportVariable& AddUserVariable(ReportJob& job, std::unique_ptr<ReportVariable> variable);

}  // namespace kest::designer
