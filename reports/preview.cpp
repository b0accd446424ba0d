/*
 * Shows a report's page files in a window, as a grid of small pages or as one zoomed page, and
 * lets the user page, mark, export, archive and print them. One event loop changes the state
 * (current page, zoom flags, grid size, scroll offsets) and a common redraw step builds the view
 * from it. The page list belongs to the caller and may still be growing: timer events fetch more
 * pages, and commands that need the final count fetch the rest first. When the user prints, the
 * list is cut down to the chosen pages in place.
 */
#include "reports/preview.h"

#include <algorithm>
#include <memory>

#include "core/lang_text.h"
#include "core/number_texts.h"
#include "core/procedure_frame.h"
#include "platform/print/page.h"
#include "platform/print/picture.h"
#include "platform/runtime/describe.h"
#include "platform/runtime/window.h"
#include "platform/text/text.h"
#include "reports/archive.h"
#include "reports/preview_dialogs.h"

namespace kest::reports {

namespace {

namespace rt = kest::runtime;
using rt::ControlType;
using rt::EventCode;
using rt::Prop;

constexpr rt::KeyCode kPadPlus = 0x6B;
constexpr rt::KeyCode kPadMinus = 0x6D;
constexpr int kMeasurePicture = 100;
constexpr int kSinglePicture = 102;
// Frames take numbers 104 to 203 and grid pictures 204 to 303, so 10 by 10 cells just fit. Raising
// kMaxGrid without moving kFirstGridPicture would make the two ranges overlap.
constexpr int kFirstFrame = 104;
constexpr int kFirstGridPicture = 204;
constexpr long kMaxGrid = 10;
constexpr int kZoomChoices = 8;
// Indexed by the zoom choice, 1 to 8, not by the menu index. Choices 0, 1 and 2 (none, the grid,
// page width) have no fixed factor; choice 3 gives 0.5.
constexpr double kZoomFactors[kZoomChoices + 1] = {0, 0, 0, 0.5, 0.75, 1.0, 1.5, 2.0, 3.0};
constexpr const char* kZoomUse[kZoomChoices] = {"?ZOOMNOZOOM", "?ZOOMPAGEWIDTH", "?ZOOM50",  "?ZOOM75",
                                                "?ZOOM100",    "?ZOOM150",       "?ZOOM200", "?ZOOM300"};
constexpr const char* kZoomText[kZoomChoices] = {"Без масштабирования", "На ширину страницы", "&50 процентов",
                                                 "&75 процентов",       "&100 процентов",     "&150 процентов",
                                                 "&200 процентов",      "&300 процентов"};

// Builds the description only; nothing is on screen yet. `x` runs along the button strip as
// controls are added, and the place where it ends sets the smallest width, so an added button
// raises that limit by itself.
rt::WindowDesc PreviewWindow() {
  rt::WindowDesc d;
  d.label = "P1$PREVIEW:WINDOW";
  d.kind = rt::WindowKind::MdiChild;
  d.title = "Общий вид отчета(500)";
  d.titleNumber = 500;
  d.at = {0, 0, 440, 300};
  d.resizable = true;
  // as low as its button strip under a little of the page (its bars move
  // the page), as narrow as the strip (below): it opens inside a small
  // frame too
  d.minHeight = kPreviewToolbarHeight + 60;
  d.statusZones = {0, 120, 120};
  auto menu = [&](const char* use, rt::MenuItemKind kind, const char* text, int number, const char* parent,
                  int msg = 0) {
    rt::MenuItemDesc m;
    m.use = use;
    m.kind = kind;
    m.text = text;
    m.textNumber = number;
    m.parent = parent;
    if (msg != 0) m.msg = core::LangText(msg);
    d.menu.push_back(m);
  };
  using K = rt::MenuItemKind;
  menu("?FILEMENU", K::Submenu, "&Файл(501)", 501, "");
  menu("?PRINT", K::Item, "&Печать(502)", 502, "?FILEMENU", 503);
  menu("?EXPORTCSV", K::Item, "&Экспорт в CSV...(9100)", 9100, "?FILEMENU", 9101);
  menu("?EXIT", K::Item, "Вы&ход(504)", 504, "?FILEMENU", 505);
  menu("?VIEWMENU", K::Submenu, "&Просмотр(506)", 506, "");
  menu("?NEXT", K::Item, "&Следующая страница(507)", 507, "?VIEWMENU", 508);
  menu("?PREVIOUS", K::Item, "&Предыдущая страница(509)", 509, "?VIEWMENU", 510);
  menu("?LAST", K::Item, "&Последняя страница(511)", 511, "?VIEWMENU", 512);
  menu("?FIRST", K::Item, "&Первая страница(513)", 513, "?VIEWMENU", 514);
  menu("?JUMP", K::Item, "&Перейти к ...(515)", 515, "?VIEWMENU", 516);
  menu("?CHANGEDISPLAY", K::Item, "&Изменить просмотр(517)", 517, "?VIEWMENU", 518);
  menu("?ZOOMMENU", K::Submenu, "&Масштаб(519)", 519, "");
  for (int i = 0; i < kZoomChoices; ++i)
    menu(kZoomUse[i], K::Check, (std::string(kZoomText[i]) + "(" + std::to_string(520 + i) + ")").c_str(), 520 + i,
         "?ZOOMMENU");
  menu("?ARCHIVMENU", K::Submenu, "Архивация(528)", 528, "");
  menu("?ARCHIVREPORT", K::Item, "Архивация отчета(529)", 529, "?ARCHIVMENU", 530);

  // The buttons lie in the strip below the pages.
  const long y = d.at.h - kPreviewToolbarHeight + 2;
  long x = 2;
  auto button = [&](const char* use, const char* icon, int tip) -> rt::ControlDesc& {
    rt::ControlDesc& c = rt::AddControl(d, use, ControlType::Button, {x, y, 16, 14});
    c.icon = icon;
    c.tipNumber = tip;
    x += 17;
    return c;
  };
  button("?PRINTBUTTON", "print.ico", 531);
  button("?EXITBUTTON", "exit.ico", 532);
  // wide enough for its longest choice, "Без масштабирования", and the arrow
  auto& zoom = rt::AddControl(d, "?ZOOMCOMBO", ControlType::DropList, {x + 2, y + 1, 104, 12});
  zoom.from = core::LangText(533);
  x += 108;
  button("?ARCHIVREPORTT", "TDKZZIP.ICO", 534).disable = true;
  button("?CHANGEDISPLAYT", "f0022.ico", 535);
  button("?FIRSTPAGE", "FIRSTPAG.ICO", 514);
  button("?PREVPAGE", "prevpage.ico", 510);
  button("?NEXTPAGE", "nextpage.ico", 508);
  button("?LASTPAGE", "LASTPAGE.ICO", 512);
  rt::AddControl(d, "?S1", ControlType::Prompt, {x + 2, y + 2, 34, 10}, "&Страница:(536)", 536);
  x += 36;
  auto& spin = rt::AddControl(d, "?CURRENTPAGE", ControlType::Spin, {x, y + 1, 30, 12});
  spin.picture = "@n4";
  spin.rangeLow = 1;
  spin.rangeHigh = 1;
  x += 32;
  button("?SELALLPAGE", "CHECKALL.ICO", 537);
  button("?UNSELALLPAGE", "CHECKNO.ICO", 538);
  button("?SELPAGEBUTTON", "mark.ico", 539);
  button("?EXPORTCSVBUTTON", "csvexport.ico", 9101);
  d.minWidth = x + 2;
  return d;
}

// Holds one preview's state. current_ is the first page in view and counts from 1; shown_ is the
// number of grid cells and 0 while a single page is shown, which is how the paging code tells the
// two views apart.
class Preview {
 public:
  Preview(std::vector<std::string>& pages, const PreviewArguments& a) : pages_(pages), args_(a) {}

  // The order matters: the variables are bound before the window is made from the description, the
  // strip's rows are noted before anything moves them, and the page size is measured before the
  // first Show divides by it. The response is 1 when the user chose to print and 2 otherwise.
  void Run() {
    rt::WindowDesc desc = PreviewWindow();
    for (rt::ControlDesc& c : desc.controls) {
      if (c.use == "?CURRENTPAGE") c.variable = rt::Bind(current_);
      if (c.use == "?ZOOMCOMBO") c.variable = rt::Bind(zoom_text_);
    }
    for (int i = 0; i < kZoomChoices; ++i) {
      for (rt::MenuItemDesc& m : desc.menu)
        if (m.use == kZoomUse[i]) m.variable = rt::Bind(zoom_flags_[i]);
    }
    w_ = std::make_unique<rt::Window>(desc);
    rt::Window& w = *w_;
    w.Open();
    designed_h_ = desc.at.h;
    for (const rt::ControlDesc& c : desc.controls) strip_.push_back({w.Control(c.use.c_str()), c.at.y});
    KeysWithArrows();
    Measure();
    count_ = static_cast<long>(pages_.size());
    print_ = {1, count_, kAllPages, 1, 0};
    marks_.assign(pages_.size(), 1);
    // With one page there is nothing to page through or mark; with none, printing and zooming are
    // disabled as well. Counted enables the paging controls when a growing run passes one page.
    if (count_ == 1) {
      for (const char* use : {"?CHANGEDISPLAYT", "?FIRSTPAGE", "?PREVPAGE", "?NEXTPAGE", "?LASTPAGE", "?S1",
                              "?CURRENTPAGE", "?SELALLPAGE", "?UNSELALLPAGE", "?SELPAGEBUTTON"})
        Disable(use);
      DisableMenu("?VIEWMENU");
    } else if (count_ > 1) {
      w.Set(Ctl("?CURRENTPAGE"), Prop::RangeHigh, count_);
      w.Set(Ctl("?CURRENTPAGE"), Prop::Msg, core::LangText(540) + core::GroupedNumber(count_));
    } else {
      DisableMenu("?PRINT");
      Disable("?PRINTBUTTON");
      for (const char* use : {"?ZOOMCOMBO", "?ARCHIVREPORTT", "?CHANGEDISPLAYT", "?FIRSTPAGE", "?PREVPAGE",
                              "?NEXTPAGE", "?LASTPAGE", "?S1", "?CURRENTPAGE", "?SELALLPAGE", "?UNSELALLPAGE",
                              "?SELPAGEBUTTON"})
        Disable(use);
      for (const char* use : {"?VIEWMENU", "?ZOOMMENU"}) DisableMenu(use);
    }
    archiving_ = args_.archiveBar1 == 0 && args_.archiveBar2 == 0 && args_.archiveBar3 == 0 &&
                 args_.archiveMode != 0 && count_ > 0;
    w.Set(Menu("?ARCHIVMENU"), Prop::Disable, archiving_ ? 0L : 1L);
    w.Set(Ctl("?ARCHIVREPORTT"), Prop::Disable, archiving_ ? 0L : 1L);
    EnableBoth("?EXPORTCSV", "?EXPORTCSVBUTTON", static_cast<bool>(args_.exportRecords));
    // A start zoom outside 0 to 8, with no overview asked for, chooses nothing: the flags stay
    // clear and ShowSingle draws the page at the initial zoom_ of 1.0.
    if (args_.startOverview != 0 || args_.startZoom == 0) {
      Choose(1);
    } else if (args_.startZoom >= 1 && args_.startZoom <= kZoomChoices) {
      Choose(args_.startZoom);
    }
    Show();
    growing_ = static_cast<bool>(args_.morePages);
    if (growing_) w.Post(EventCode::Timer);
    Loop();
    core::CallResponse() = printed_ ? 1 : 2;
    w.Close();
  }

 private:
  int Ctl(const char* use) const { return w_->Control(use); }
  int Menu(const char* use) const {
    for (const rt::MenuItemState& m : w_->menu())
      if (m.use == use) return m.id;
    return 0;
  }
  void Disable(const char* use) { w_->Set(Ctl(use), Prop::Disable, 1L); }
  void DisableMenu(const char* use) { w_->Set(Menu(use), Prop::Disable, 1L); }
  void EnableBoth(const char* menu, const char* button, bool on) {
    w_->Set(Menu(menu), Prop::Disable, on ? 0L : 1L);
    w_->Set(Ctl(button), Prop::Disable, on ? 0L : 1L);
  }

  // Nothing here withdraws arrow keys already alerted. Clearing arrows_ is what makes OnKey ignore
  // them while the zoom list or the page spin is selected.
  void KeysPlain() {
    arrows_ = false;
    for (rt::KeyCode k : {rt::key::Esc, rt::key::PgUp, rt::key::PgDn, rt::key::Ctrl | rt::key::PgUp,
                          rt::key::Ctrl | rt::key::PgDn, rt::key::Insert, kPadPlus, kPadMinus})
      w_->Alert(0, k);
  }
  void KeysWithArrows() {
    KeysPlain();
    arrows_ = true;
    for (rt::KeyCode k : {rt::key::Down, rt::key::Up, rt::key::Left, rt::key::Right}) w_->Alert(0, k);
    w_->Select(Ctl("?SELPAGEBUTTON"));
  }

  // The natural size of the first page: its size at 96 dots an inch, in
  // dialog units. With no page, or a first page that cannot be read, the
  // paper of the page model stands for it, so nothing divides by zero.
  void Measure() {
    const int probe = w_->CreateControl(ControlType::Image, 0, kMeasurePicture);
    print::Page page;
    if (!pages_.empty() && print::ReadPageFile(pages_.front(), page) && page.width > 0 && page.height > 0) {
      page_w_ = rt::PxToDuX(page.width * 96 / 1000);
      page_h_ = rt::PxToDuY(page.height * 96 / 1000);
    }
    if (page_w_ <= 0 || page_h_ <= 0) {
      // 8268 and 11693 thousandths of an inch come to 793 and 1122 pixels, fractions dropped,
      // before the change to dialog units.
      page_w_ = rt::PxToDuX(8268 * 96 / 1000);
      page_h_ = rt::PxToDuY(11693 * 96 / 1000);
      aspect_ = 1.0;
    } else {
      aspect_ = static_cast<double>(page_h_) / static_cast<double>(page_w_);
    }
    if (probe != 0) w_->DestroyControl(probe);
  }

  int ChosenZoom() const {
    for (int i = 0; i < kZoomChoices; ++i)
      if (zoom_flags_[i] != 0) return i + 1;
    return 0;
  }
  // Clears the other flags first, so at most one choice is set. A number outside 1 to 8 leaves
  // none set and the zoom text as it was. It draws nothing; the next Show acts on the flags.
  void Choose(int choice) {
    for (long& f : zoom_flags_) f = 0;
    if (choice >= 1 && choice <= kZoomChoices) {
      zoom_flags_[choice - 1] = 1;
      zoom_text_ = core::LangText(540 + choice);
    }
  }

  // `show` set to false skips the redraw, `navigation` skips it when the current page did not
  // move, and otherwise Show draws the view anew. A `break` in the branches leaves only the
  // switch, so the tests below it still run.
  void Loop() {
    rt::Window& w = *w_;
    while (w.Accept()) {
      const rt::Event& e = w.event();
      const long before = current_;
      bool show = true;
      bool navigation = false;
      switch (e.code) {
        case EventCode::Accepted:
          if (e.control == Menu("?PRINT") || e.control == Ctl("?PRINTBUTTON")) {
            show = false;
            // Printing picks from the whole list, so a run still going on is finished first. If it
            // fails here, More has already ended the loop.
            if (!AllPages()) break;
            if (PreviewPrintDialog(print_, count_, !args_.callerPrintDialog)) {
              ApplySelection();
              printed_ = true;
              w.EndLoop();
            }
          } else if (e.control == Menu("?EXPORTCSV") || e.control == Ctl("?EXPORTCSVBUTTON")) {
            show = false;
            if (args_.exportRecords && AllPages()) args_.exportRecords();
          } else if (e.control == Menu("?EXIT") || e.control == Ctl("?EXITBUTTON")) {
            show = false;
            w.EndLoop();
          } else if (e.control == Menu("?NEXT") || e.control == Ctl("?NEXTPAGE")) {
            navigation = true;
            Next();
          } else if (e.control == Menu("?PREVIOUS") || e.control == Ctl("?PREVPAGE")) {
            navigation = true;
            // In the grid the step is a whole grid, stopped at page 1: from page 3 with four
            // cells, max(1, -1) gives 1.
            current_ = shown_ > 0 ? std::max(1L, current_ - shown_) : (current_ > 1 ? current_ - 1 : current_);
          } else if (e.control == Menu("?LAST") || e.control == Ctl("?LASTPAGE")) {
            navigation = true;
            if (!AllPages()) break;
            // Fills the last grid instead of starting it at the last page: 10 pages with four
            // cells begin at 7.
            current_ = shown_ > 0 ? std::max(1L, count_ - shown_ + 1) : count_;
          } else if (e.control == Menu("?FIRST") || e.control == Ctl("?FIRSTPAGE")) {
            navigation = true;
            current_ = 1;
          } else if (e.control == Menu("?JUMP")) {
            if (!AllPages()) break;
            current_ = PreviewJumpDialog(current_, count_);
          } else if (e.control == Menu("?CHANGEDISPLAY") || e.control == Ctl("?CHANGEDISPLAYT")) {
            PreviewDisplayDialog(across_, down_);
            // Held to 1 to 10, since LayOutGrid divides by these numbers and the control numbers
            // reach no further.
            across_ = std::clamp(across_, 1L, kMaxGrid);
            down_ = std::clamp(down_, 1L, kMaxGrid);
          } else if (e.control == Menu("?ARCHIVREPORT") || e.control == Ctl("?ARCHIVREPORTT")) {
            if (archiving_ && ArchiveReport(pages_, args_.landscape, args_.archiveMode, 1, args_.reportName, "") == 1) {
              archiving_ = false;
              EnableBoth("?ARCHIVMENU", "?ARCHIVREPORTT", false);
            }
          } else if (e.control == Ctl("?ZOOMCOMBO")) {
            // Update brings the picked text into zoom_text_, and the flags are rebuilt by
            // comparing it with texts 541 to 548. A text that matches none leaves the flags clear
            // and so the scale unchanged.
            w.Update(e.control);
            for (long& f : zoom_flags_) f = 0;
            for (int i = 0; i < kZoomChoices; ++i) {
              if (text::TrimRight(zoom_text_) == text::TrimRight(core::LangText(541 + i))) {
                zoom_flags_[i] = 1;
                break;
              }
            }
            KeysWithArrows();
          } else if (e.control == Ctl("?CURRENTPAGE")) {
            w.Update(e.control);
            // The inner max matters for an empty list: std::clamp must not get an upper bound
            // below its lower one.
            current_ = std::clamp(current_, 1L, std::max(1L, count_));
            KeysWithArrows();
          } else if (e.control == Ctl("?SELALLPAGE")) {
            std::fill(marks_.begin(), marks_.end(), 1);
          } else if (e.control == Ctl("?UNSELALLPAGE")) {
            std::fill(marks_.begin(), marks_.end(), 0);
          } else if (e.control == Ctl("?SELPAGEBUTTON")) {
            ToggleMark();
          } else {
            for (int i = 0; i < kZoomChoices; ++i) {
              if (e.control == Menu(kZoomUse[i])) Choose(i + 1);
            }
          }
          break;
        case EventCode::NewSelection:
          if (e.control == Ctl("?CURRENTPAGE")) {
            w.Update(e.control);
            current_ = std::clamp(current_, 1L, std::max(1L, count_));
          }
          break;
        case EventCode::Rejected:
          if (e.control == Ctl("?CURRENTPAGE")) {
            w.Update(e.control);
            current_ = std::clamp(current_, 1L, std::max(1L, count_));
          }
          break;
        case EventCode::Selected:
          show = false;
          if (e.control == Ctl("?ZOOMCOMBO") || e.control == Ctl("?CURRENTPAGE")) KeysPlain();
          break;
        case EventCode::AlertKey:
          show = OnKey(e);
          navigation = show && before != current_;
          break;
        case EventCode::Sized:
          break;
        case EventCode::ScrollDrag:
          if (e.control != kSinglePicture || !single_) {
            show = false;
            break;
          }
          // The bar's position is a percentage of the hidden part: 1500 pixels drawn in a view of
          // 500 hide 1000, so position 50 scrolls to 500. ShowSingle does the reverse.
          hscroll_ = hbar_ ? w.GetLong(e.control, Prop::HScrollPos) * std::max(0L, drawn_w_ - view_w_) / 100 : 0;
          vscroll_ = vbar_ ? w.GetLong(e.control, Prop::VScrollPos) * std::max(0L, drawn_h_ - view_h_) / 100 : 0;
          break;
        case EventCode::Timer:
          // Each Timer event fetches one portion and posts the next, so the loop can handle the
          // user's events in between. After the last portion, or a failed one, growing_ is false
          // and the chain stops.
          show = growing_ && More();
          if (growing_) w.Post(EventCode::Timer);
          break;
        default:
          show = false;
          break;
      }
      if (!w.IsOpen() || !show) continue;
      if (navigation && before == current_) continue;
      Show();
    }
  }

  // More pages of a run still going on; true when a page in view came in
  // or the pages were finished (the shown ones are drawn again), false when
  // the status and controls alone changed.
  bool More() {
    const long before = count_;
    const int r = args_.morePages();
    // 1 means that more pages may follow, a negative value that the run failed, and anything else
    // that it is complete.
    if (r != 1) growing_ = false;
    if (r < 0) {
      // the run failed: no page is left to print
      failed_ = true;
      w_->EndLoop();
      return false;
    }
    Counted();
    // New pages begin at before + 1, so they touch the view when `before` is less than its end:
    // with 3 pages known and four cells from page 1, 3 < 5 asks for a redraw.
    return !growing_ || before < current_ + std::max(shown_, 1L);
  }
  // The rest of a run still going on; false when it failed (the preview
  // then ends).
  bool AllPages() {
    // More() has to stand first in the loop's `||`: the other way round, one true result would
    // stop the calls while growing_ stayed set, and the loop would not end. However many portions
    // come, they cost one redraw.
    bool redraw = false;
    while (growing_) redraw = More() || redraw;
    if (!w_->IsOpen() || failed_) return false;
    if (redraw) Show();
    return true;
  }
  // The page count grew: the controls that count pages follow it.
  void Counted() {
    rt::Window& w = *w_;
    const long was = count_;
    count_ = static_cast<long>(pages_.size());
    if (count_ == was) return;
    marks_.resize(pages_.size(), 1);
    // Resetting the options loses no choice of the user, because the print dialog opens only after
    // AllPages has ended the growth.
    print_ = {1, count_, kAllPages, 1, 0};
    if (count_ > 1) {
      if (was <= 1) {
        for (const char* use : {"?CHANGEDISPLAYT", "?FIRSTPAGE", "?PREVPAGE", "?NEXTPAGE", "?LASTPAGE", "?S1",
                                "?CURRENTPAGE", "?SELALLPAGE", "?UNSELALLPAGE", "?SELPAGEBUTTON"})
          w.Set(Ctl(use), Prop::Disable, 0L);
        w.Set(Menu("?VIEWMENU"), Prop::Disable, 0L);
      }
      w.Set(Ctl("?CURRENTPAGE"), Prop::RangeHigh, count_);
      w.Set(Ctl("?CURRENTPAGE"), Prop::Msg, core::LangText(540) + core::GroupedNumber(count_));
      const bool at_end = current_ + std::max(shown_, 1L) > count_;
      EnableBoth("?NEXT", "?NEXTPAGE", !at_end);
      EnableBoth("?LAST", "?LASTPAGE", !at_end);
    }
    PositionStatus();
    MarkedStatus();
  }

  // A grid moves on only when a page is left to begin the next one: of 10 pages by fours, 1 goes
  // to 5, then to 9, and stays there.
  void Next() {
    if (shown_ > 0) {
      if (current_ + shown_ <= count_) current_ += shown_;
    } else if (current_ < count_) {
      ++current_;
    }
  }

  // The keys of the window; false when nothing is to be shown again.
  bool OnKey(const rt::Event& e) {
    rt::Window& w = *w_;
    const rt::KeyCode k = rt::Keycode();
    if (k == rt::key::MouseLeft && e.control == kSinglePicture) {
      Choose(1);
      zoom_text_ = core::LangText(541);
      return true;
    }
    if (k == rt::key::MouseLeft && e.control >= kFirstGridPicture && e.control < kFirstGridPicture + shown_) {
      // The cell's number gives the page: with page 5 first, a click on picture 206 goes to 5 + 2
      // = 7 and opens it at page width. A click on the single page, above, goes back to the grid.
      current_ += e.control - kFirstGridPicture;
      Choose(2);
      zoom_text_ = core::LangText(542);
      return true;
    }
    // Only queues the menu command, so the page changes on a later pass of Loop, with the same
    // limits and grid steps as the menu. Returning false keeps the old page from being drawn again
    // first.
    auto post = [&](const char* menu) {
      w.Post(EventCode::Accepted, Menu(menu));
      return false;
    };
    switch (k) {
      case rt::key::Esc: w.EndLoop(); return false;
      // a page taller than the view is paged through first, then the next
      // (or previous) page begins at its top (its bottom)
      case rt::key::PgUp:
        if (single_ && vbar_ && vscroll_ > 0) {
          // Nine tenths of the view, so a tenth stays in sight: 540 pixels of 600. The offset may
          // fall below 0 here; ShowSingle clamps it.
          vscroll_ -= view_h_ * 9 / 10;
          return true;
        }
        // Deliberately too far down: the clamp in ShowSingle turns it into the bottom of the
        // previous page.
        if (single_ && vbar_ && current_ > 1) vscroll_ = drawn_h_;
        return post("?PREVIOUS");
      case rt::key::PgDn:
        if (single_ && vbar_ && vscroll_ < drawn_h_ - view_h_) {
          vscroll_ += view_h_ * 9 / 10;
          return true;
        }
        if (single_ && current_ < count_) vscroll_ = 0;
        return post("?NEXT");
      case rt::key::Ctrl | rt::key::PgUp: return post("?FIRST");
      case rt::key::Ctrl | rt::key::PgDn: return post("?LAST");
      case rt::key::Insert:
        if (w.GetLong(Ctl("?SELPAGEBUTTON"), Prop::Disable) == 0) ToggleMark();
        return true;
      case kPadPlus: Choose(std::min(kZoomChoices, ZoomOfText() + 1)); return true;
      case kPadMinus: Choose(std::max(1, ZoomOfText() - 1)); return true;
      case rt::key::Up:
      case rt::key::Down:
        if (!arrows_ || !single_ || !vbar_) return false;
        // a tenth of the view a press, at every zoom
        vscroll_ += (k == rt::key::Down ? 1 : -1) * std::max(16L, view_h_ / 10);
        return true;
      case rt::key::Left:
      case rt::key::Right:
        if (!arrows_ || !single_ || !hbar_) return false;
        hscroll_ += (k == rt::key::Right ? 1 : -1) * std::max(16L, view_w_ / 10);
        return true;
      default: return false;
    }
  }

  // The zoom choice whose text the zoom text is; 1 when none.
  int ZoomOfText() const {
    for (int i = 0; i < kZoomChoices; ++i)
      if (text::TrimRight(zoom_text_) == text::TrimRight(core::LangText(541 + i))) return i + 1;
    return 1;
  }

  void ToggleMark() {
    if (current_ >= 1 && current_ <= count_) {
      auto& m = marks_[static_cast<std::size_t>(current_ - 1)];
      m = m != 0 ? 0 : 1;
    }
  }

  // The button strip stays below the pages whatever the window's height.
  void PlaceStrip() {
    rt::Window& w = *w_;
    // Rows are reckoned from the designed ones, so repeated calls do not add up: with a designed
    // height of 300 and 420 now, a control designed at row 280 goes to 400.
    const long shift = w.position().h - designed_h_;
    for (const auto& [control, y] : strip_) {
      if (control == 0) continue;
      rt::Rect at = w.GetPosition(control);
      if (at.y != y + shift) {
        at.y = y + shift;
        w.SetPosition(control, at);
      }
    }
  }

  // Brings the window into line with the state. The two views exclude each other: the controls of
  // one are destroyed before those of the other are made, and RemoveGrid sets shown_ to 0 for the
  // paging code.
  void Show() {
    rt::Window& w = *w_;
    PlaceStrip();
    const int choice = ChosenZoom();
    if (choice == 1) {
      RemoveSingle();
      // The cells are made anew when the grid's size changed or a single page was shown before, as
      // RemoveGrid then left the built sizes at 0. Otherwise the existing ones are just filled
      // again.
      if (across_ != built_across_ || down_ != built_down_) {
        RemoveGrid();
        for (long k = 0; k < across_ * down_; ++k) {
          w.CreateControl(ControlType::Box, 0, kFirstFrame + static_cast<int>(k));
          w.CreateControl(ControlType::Image, 0, kFirstGridPicture + static_cast<int>(k));
        }
        shown_ = across_ * down_;
        built_across_ = across_;
        built_down_ = down_;
      }
      LayOutGrid();
      FillGrid();
    } else {
      RemoveGrid();
      if (!single_) {
        w.CreateControl(ControlType::Image, 0, kSinglePicture);
        w.Alert(kSinglePicture, rt::key::MouseLeft);
        single_ = true;
      }
      ShowSingle(choice);
    }
    if (count_ > 1) {
      const bool at_start = current_ == 1;
      // shown_ is 0 in the single view, hence the max: the view ends before current_ + 1 there,
      // and page 10 of 10 gives 11 > 10.
      const bool at_end = current_ + std::max(shown_, 1L) > count_;
      EnableBoth("?FIRST", "?FIRSTPAGE", !at_start);
      EnableBoth("?PREVIOUS", "?PREVPAGE", !at_start);
      EnableBoth("?NEXT", "?NEXTPAGE", !at_end);
      EnableBoth("?LAST", "?LASTPAGE", !at_end);
    }
    w.Display();
    const int mark = Ctl("?SELPAGEBUTTON");
    // The button marks the current page alone, so it is disabled while several cells are in view;
    // a grid of 1 by 1 still allows it.
    if (shown_ > 1 || count_ < 2) {
      w.Set(mark, Prop::Disable, 1L);
    } else {
      const bool marked = marks_[static_cast<std::size_t>(current_ - 1)] != 0;
      w.Set(mark, Prop::Icon, marked ? "mark.ico" : "nomark.ico");
      w.Set(mark, Prop::Tip, core::LangText(marked ? 539 : 549));
      w.Set(mark, Prop::Disable, 0L);
    }
    MarkedStatus();
  }
  void MarkedStatus() {
    const long marked = std::count(marks_.begin(), marks_.end(), 1);
    w_->Set(0, Prop::Status, core::LangText(550) + core::GroupedNumber(marked) + " " + core::LangText(551) + " " +
                                 core::GroupedNumber(count_),
            3);
  }
  // Zone 2: the page or pages in view, of how many.
  void PositionStatus() {
    const std::string of = " " + core::LangText(551) + " " + core::GroupedNumber(count_);
    // On the last page the plain form is used rather than "10-10"; from page 9 of 10 with four
    // cells the text reads 9-10.
    if (!single_ && shown_ > 1 && current_ != count_) {
      const long last = std::min(current_ + shown_ - 1, count_);
      w_->Set(0, Prop::Status, core::LangText(552) + " " + core::GroupedNumber(current_) + "-" + core::GroupedNumber(last) + of,
              2);
    } else {
      w_->Set(0, Prop::Status, core::LangText(552) + " " + core::GroupedNumber(current_) + of, 2);
    }
  }

  void RemoveSingle() {
    if (!single_) return;
    w_->DestroyControl(kSinglePicture);
    single_ = false;
    hscroll_ = vscroll_ = 0;
  }
  void RemoveGrid() {
    if (built_across_ == 0 && built_down_ == 0) return;
    // Walks through frames and pictures in one pass, 104 to 303, whatever size was built; numbers
    // with no control are passed over.
    for (int n = kFirstFrame; n < kFirstGridPicture + static_cast<int>(kMaxGrid * kMaxGrid); ++n) {
      if (w_->control(n) != nullptr && w_->control(n)->type != ControlType::None) w_->DestroyControl(n);
    }
    built_across_ = built_down_ = 0;
    shown_ = 0;
  }

  long AreaWidth() const { return w_->position().w; }
  long AreaHeight() const { return w_->position().h - kPreviewToolbarHeight; }

  void LayOutGrid() {
    rt::Window& w = *w_;
    // One unit at either edge and 3 between cells: three across take 3 * 2 + 2 = 8, which leaves
    // 432 of 440, or 144 for each.
    const long gx = 3 * (across_ - 1) + 2;
    const long gy = 3 * (down_ - 1) + 2;
    long cw = (AreaWidth() - gx) / across_;
    long ch = (AreaHeight() - gy) / down_;
    // When the page is taller in proportion than the cell, the height sets the size and the width
    // follows, else the reverse, so the page keeps its shape. Testing cw first avoids a division
    // by zero in a very narrow window.
    if (cw > 0 && aspect_ > static_cast<double>(ch) / static_cast<double>(cw)) {
      cw = static_cast<long>(static_cast<double>(ch) / aspect_);
    } else {
      ch = static_cast<long>(static_cast<double>(cw) * aspect_);
    }
    cw_ = std::max(1L, cw);
    ch_ = std::max(1L, ch);
    for (long r = 0; r < down_; ++r) {
      for (long c = 0; c < across_; ++c) {
        const long k = r * across_ + c;
        const rt::Rect at{1 + c * (cw_ + 3), 1 + r * (ch_ + 3), cw_, ch_};
        const int frame = kFirstFrame + static_cast<int>(k);
        const int picture = kFirstGridPicture + static_cast<int>(k);
        w.SetPosition(frame, at);
        w.Set(frame, Prop::Color, 0L);
        w.Set(frame, Prop::Fill, 0xFFFFFFL);
        w.SetPosition(picture, at);
        w.Alert(picture, rt::key::MouseLeft);
      }
    }
  }

  void FillGrid() {
    rt::Window& w = *w_;
    for (long k = 0; k < shown_; ++k) {
      const long page = current_ + k;
      const int frame = kFirstFrame + static_cast<int>(k);
      const int picture = kFirstGridPicture + static_cast<int>(k);
      // Cells past the last page are hidden, frame and picture both; the calls below show them
      // again once a page falls to them.
      if (page > count_) {
        w.Set(frame, Prop::Hide, 1L);
        w.Set(picture, Prop::Hide, 1L);
        continue;
      }
      ShowPage(picture, page, rt::DuToPxX(cw_), rt::DuToPxY(ch_), 0, 0);
      w.Set(frame, Prop::Hide, 0L);
      w.Set(picture, Prop::Hide, 0L);
    }
    PositionStatus();
  }

  void ShowSingle(int choice) {
    rt::Window& w = *w_;
    if (choice == 2) {
      zoom_ = static_cast<double>(AreaWidth()) / static_cast<double>(page_w_);
    } else if (choice >= 3) {
      zoom_ = kZoomFactors[choice];
    }
    // choice 0 (a zoom text that names no choice): the factor stays.
    const rt::Rect area{0, 0, AreaWidth(), AreaHeight()};
    w.SetPosition(kSinglePicture, area);
    const long drawn_w = rt::DuToPxX(static_cast<long>(static_cast<double>(page_w_) * zoom_));
    const long drawn_h = rt::DuToPxY(static_cast<long>(static_cast<double>(page_h_) * zoom_));
    const long view_w = rt::DuToPxX(area.w);
    const long view_h = rt::DuToPxY(area.h);
    // The page width choice gets no horizontal bar, even if rounding leaves the picture a pixel
    // wider than the view.
    hbar_ = choice != 2 && drawn_w > view_w;
    vbar_ = drawn_h > view_h;
    // Offsets that the keys moved too far are brought into range here, and one whose bar has gone
    // returns to 0. OnKey relies on this and does not check them itself.
    hscroll_ = hbar_ ? std::clamp(hscroll_, 0L, drawn_w - view_w) : 0;
    vscroll_ = vbar_ ? std::clamp(vscroll_, 0L, drawn_h - view_h) : 0;
    drawn_w_ = drawn_w;
    drawn_h_ = drawn_h;
    view_w_ = view_w;
    view_h_ = view_h;
    // the scroll bars show where the view lies on the page
    w.Set(kSinglePicture, Prop::HScroll, hbar_ ? 1L : 0L);
    w.Set(kSinglePicture, Prop::VScroll, vbar_ ? 1L : 0L);
    w.Set(kSinglePicture, Prop::HScrollPos, hbar_ ? hscroll_ * 100 / std::max(1L, drawn_w - view_w) : 0L);
    w.Set(kSinglePicture, Prop::VScrollPos, vbar_ ? vscroll_ * 100 / std::max(1L, drawn_h - view_h) : 0L);
    ShowPage(kSinglePicture, current_, drawn_w, drawn_h, hscroll_, vscroll_, view_w, view_h);
    w.Set(kSinglePicture, Prop::Hide, 0L);
    PositionStatus();
  }

  // Draws page `page` (1-based) scaled to drawn_w x drawn_h pixels into the
  // picture; a file that cannot be read leaves the picture empty.
  void ShowPage(int picture, long page, long drawn_w, long drawn_h, long x, long y, long view_w = 0,
                long view_h = 0) {
    rt::Window& w = *w_;
    const std::string& file = pages_[static_cast<std::size_t>(page - 1)];
    if (args_.ensurePage) args_.ensurePage(file);
    print::Page p;
    std::string bytes;
    if (print::ReadPageFile(file, p) && p.width > 0) {
      print::PictureRequest r;
      r.scale = static_cast<double>(drawn_w) / static_cast<double>(p.width);
      r.x = x;
      r.y = y;
      // A view size of 0, as the grid passes it, asks for the whole page; otherwise the picture
      // covers the visible part, and no more than the page itself.
      r.width = view_w > 0 ? std::min(view_w, drawn_w) : drawn_w;
      r.height = view_h > 0 ? std::min(view_h, drawn_h) : drawn_h;
      (void)drawn_h;
      bytes = print::PagePicture(p, r);
    }
    // Set on failure too: the empty bytes replace the picture of the page shown before.
    w.Set(picture, Prop::ImageBlob, bytes);
  }

  // Cuts the page list down to the chosen pages and repeats it for the
  // copies: as whole sets when collated, each page in turn otherwise.
  void ApplySelection() {
    std::vector<std::string> kept;
    for (long i = 1; i <= count_; ++i) {
      const bool marked = marks_[static_cast<std::size_t>(i - 1)] != 0;
      bool drop = false;
      switch (print_.option) {
        case kCurrentPage: drop = i != current_; break;
        case kMarkedPages: drop = !marked; break;
        case kUnmarkedPages: drop = marked; break;
        case kPageRange: drop = i < print_.from || i > print_.to; break;
        case kEvenPages: drop = i % 2 != 0; break;
        case kOddPages: drop = i % 2 == 0; break;
        default: break;
      }
      if (!drop) kept.push_back(pages_[static_cast<std::size_t>(i - 1)]);
    }
    pages_.clear();
    // With pages A and B kept and two copies, collating gives A B A B, otherwise A A B B; a copy
    // count below 1 counts as one.
    const long copies = std::max(1L, print_.copies);
    if (print_.collate != 0) {
      for (long c = 0; c < copies; ++c) pages_.insert(pages_.end(), kept.begin(), kept.end());
    } else {
      for (const std::string& p : kept)
        for (long c = 0; c < copies; ++c) pages_.push_back(p);
    }
  }

  // The caller's list, held by reference: it must outlive the preview, may grow while pages are
  // fetched and is rewritten for printing.
  std::vector<std::string>& pages_;
  const PreviewArguments args_;
  std::unique_ptr<rt::Window> w_;
  long count_ = 0;
  bool growing_ = false;  // the run still lays out pages
  bool failed_ = false;
  long current_ = 1;
  // One entry for each page, 1 for marked and 0 for not; Counted lengthens it along with pages_.
  std::vector<int> marks_;
  long zoom_flags_[kZoomChoices] = {};
  std::string zoom_text_;
  double zoom_ = 1.0;  // the single page's scale until a choice sets it
  long page_w_ = 0, page_h_ = 0;
  double aspect_ = 1.0;
  long across_ = 1, down_ = 1;
  // The size the grid's controls were made for, 0 by 0 when there are none.
  long built_across_ = 0, built_down_ = 0;
  long shown_ = 0;
  long cw_ = 1, ch_ = 1;
  bool single_ = false;
  bool hbar_ = false, vbar_ = false;
  long hscroll_ = 0, vscroll_ = 0;
  long drawn_w_ = 0, drawn_h_ = 0, view_w_ = 0, view_h_ = 0;  // the single page as last shown, in pixels
  long designed_h_ = 0;
  std::vector<std::pair<int, long>> strip_;  // the strip's controls and their designed rows
  bool arrows_ = true;
  bool archiving_ = false;
  bool printed_ = false;
  PreviewPrintOptions print_;
};

}  // namespace

// Returns only when the window's loop has ended. If the user chose to print, `pages` then holds
// the selected pages with their copies; otherwise the preview itself has taken nothing out of it.
void PreviewReport(std::vector<std::string>& pages, const PreviewArguments& arguments) {
  Preview preview(pages, arguments);
  preview.Run();
}

}  // namespace kest::reports
