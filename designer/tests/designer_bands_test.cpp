// Inserting and deleting bands (with the pointing mode for sorting bands,
// group headers and footers), and making, cutting, copying, pasting and
// deleting frames, on the designer frame as the designer runs them.
#include <gtest/gtest.h>

#include <map>

#include "designer/tests/designer_commands_fixture.h"
#include "core/tests/refusal_check.h"

namespace kest::designer {
namespace {

namespace rt = kest::runtime;

// Inserting or deleting a band renumbers the others, so the helpers compare bands by address and
// not by id. The tests change the job inside Do, which runs the work on the designer's side, and
// read the results afterwards.
class BandCommands : public testing::DesignerCommands {
 protected:
  // Which band each band's PARENTID names, by identity.
  std::map<const ReportBand*, const ReportBand*> Parents() {
    std::map<const ReportBand*, const ReportBand*> out;
    for (const auto& b : job_.BANDS) {
      // PARENTID is a place in BANDS counted from 1. Zero, or a number past the end, gives a null
      // parent instead of a read outside the list.
      out[b.get()] = b->PARENTID >= 1 && b->PARENTID <= static_cast<long>(job_.BANDS.size())
                         ? job_.BANDS[static_cast<std::size_t>(b->PARENTID - 1)].get()
                         : nullptr;
    }
    return out;
  }
  // Every band that was there keeps naming the band it named, but for the
  // target of a new sorting band, which now belongs to it.
  void ExpectParentsKept(const std::map<const ReportBand*, const ReportBand*>& before,
                         const ReportBand* target = nullptr) {
    // Ids may change while the parent stays the same. When a group header goes in at place 3, the
    // inner sorting band moves from 3 to 4 and its detail band's PARENTID must follow, yet both
    // addresses stay as they were. Bands added since the snapshot are not in it and are not
    // compared.
    const auto now = Parents();
    for (const auto& [band, parent] : before) {
      ASSERT_TRUE(now.count(band));
      // The target changes its parent on purpose; the test checks the new one itself.
      if (band == target) continue;
      EXPECT_EQ(now.at(band), parent) << "band " << band->BANDID;
    }
    // Parents turns ids into places, so it holds only while every id equals the band's place.
    for (std::size_t i = 0; i < job_.BANDS.size(); ++i) EXPECT_EQ(job_.BANDS[i]->BANDID, static_cast<long>(i) + 1);
  }
  std::string Levels() {
    std::string out;
    for (const auto& b : job_.BANDS) out += (out.empty() ? "" : " ") + std::to_string(b->BREAKLEVEL);
    return out;
  }
  // Creates controls, so the tests call it inside Do. The reference stays good while OBJECTS
  // grows, because the list holds shared pointers, but not after the frame is deleted.
  ReportFrame& AddFrame(ReportBand& band, long x, long y) {
    auto f = std::make_shared<ReportFrame>();
    FrameInit(*f);
    f->PARENTBAND = &band;
    f->PARENTCONTROL = &band.RECTANGLE->REGIONCONTROL;
    f->XPOSITION = x;
    f->YPOSITION = y;
    f->WIDTH = 40;
    f->HEIGHT = 10;
    FrameCreateControls(*f);
    FrameRefresh(*f);
    job_.OBJECTS.push_back(f);
    return *f;
  }
};

TEST_F(BandCommands, ANewReportTakesItsDetailAtThreeAndOffersOnlyWhatMayFollow) {
  // Sorting bands, group headers and group footers (3, 4, 6) are absent: the report has no band
  // yet that they could be pointed at.
  EXPECT_EQ(Offered(), "1 2 5 7 8");
  Insert(kPageHeader);
  Insert(kReportHeader);
  EXPECT_EQ(Types(), "1 2");
  Insert(kDetail);
  EXPECT_EQ(Types(), "1 2 5");
  EXPECT_EQ(job_.CURRENTBAND, 3u);
  EXPECT_EQ(job_.SELECTEDTYPE, 2);
  EXPECT_EQ(job_.MODIFIEDFLAG, 1);
  EXPECT_EQ(Band(3).BANDID, 3);
  EXPECT_EQ(Band(3).RECTANGLE->HEIGHT, 48);
  EXPECT_EQ(Band(3).RECTANGLE->WIDTH, job_.PAPERWIDTH - job_.LEFTINDENT - job_.RIGHTINDENT);
  // The two headers are there already and drop out. The detail band makes a sorting band possible,
  // and further detail bands may still follow.
  EXPECT_EQ(Offered(), "3 5 7 8");
  // a report header goes below the page header, footers to the bottom
  Insert(kPageFooter);
  // Added after the page footer, yet it lands above it: 7 comes before 8.
  Insert(kReportFooter);
  EXPECT_EQ(Types(), "1 2 5 7 8");
  EXPECT_EQ(Band(4).WITHPRIOR, 1);
  EXPECT_EQ(Offered(), "3 5");
  // A second detail band goes below the first and stays above both footers.
  Insert(kDetail);
  EXPECT_EQ(Types(), "1 2 5 5 7 8");
}

TEST_F(BandCommands, ASortingBandPointedInsideARunGoesAboveItsFirstDetail) {
  Insert(kDetail);
  InsertAt(kGroupBreak, 1);
  Insert(kDetail);
  Insert(kDetail);
  ASSERT_EQ(Types(), "3 5 5 5");
  // Addresses are kept because the next insert moves these bands to other places.
  const ReportBand *d1 = &Band(2), *d2 = &Band(3), *d3 = &Band(4), *s1 = &Band(1);
  EXPECT_EQ(d1->PARENTID, 1);
  const auto before = Parents();
  InsertAt(kGroupBreak, 3);  // pointed at D2
  // Pointing at the second detail band puts the new sorting band at place 2, above the first one,
  // which moves from 2 to 3.
  ASSERT_EQ(Types(), "3 3 5 5 5");
  EXPECT_EQ(&Band(1), s1);
  EXPECT_EQ(&Band(3), d1);
  EXPECT_EQ(d1->PARENTID, 2);  // the new sorting band
  EXPECT_EQ(Band(2).PARENTID, 1);
  // The parent's id is read after the insert, so it is already the renumbered one; 0 stands for no
  // parent.
  EXPECT_EQ(d2->PARENTID, before.at(d2) ? before.at(d2)->BANDID : 0);
  EXPECT_EQ(d3->PARENTID, before.at(d3) ? before.at(d3)->BANDID : 0);
  // The new band is one level below the outer sorting band, and all three detail bands one below
  // that.
  EXPECT_EQ(Levels(), "1 2 3 3 3");
  EXPECT_EQ(job_.FINDTARGETMODE, 0);
  // The timer runs at 1 while a band is being pointed at, so 0 shows that the mode was left
  // completely.
  EXPECT_EQ(drv_.ReadLong(w_, "", rt::Prop::Timer), 0);
}

TEST_F(BandCommands, PointingAtABandThatMayNotTakeItBeepsTellsAndGoesOn) {
  Insert(kPageHeader);
  Insert(kDetail);
  InsertAt(kGroupBreak, 2);
  ASSERT_EQ(Types(), "1 3 5");
  // For this type the call only starts the pointing mode; the band is inserted at a click on a
  // fitting band.
  Do([this] { InsertBand(job_, kGroupHeader); });
  EXPECT_EQ(job_.FINDTARGETMODE, kGroupHeader);
  EXPECT_EQ(drv_.ReadLong(w_, "", rt::Prop::Timer), 1);
  // The driver's count keeps growing, so the test compares with the value before the click.
  const long beeps = drv_.beeps();
  PointAt(1, rt::key::MouseLeft);  // the page header
  EXPECT_EQ(drv_.beeps(), beeps + 1);
  ASSERT_FALSE(drv_.messages().empty());
  const rt::MessageArgs m = drv_.messages().back();
  EXPECT_EQ(m.text, "\"Group Header\" band can be added only to \"Sorting Band\"");
  EXPECT_EQ(m.caption, "Select appropriate band");
  EXPECT_EQ(m.icon, rt::icon::Hand);
  ASSERT_TRUE(drv_.AnswerMessage(rt::button::Ok));
  // A refusal keeps the mode on, so the user can point again without choosing the command anew.
  EXPECT_EQ(job_.FINDTARGETMODE, kGroupHeader);
  EXPECT_EQ(Types(), "1 3 5");
  PointAt(2, rt::key::MouseLeft);
  EXPECT_EQ(Types(), "1 3 4 5");
  // Place 2 is the sorting band, which now records that it has a header. That is why the command
  // is disabled further down: no other sorting band is left to take one.
  EXPECT_EQ(Band(2).CHILDHEADER, 1);
  EXPECT_EQ(Band(3).PARENTID, 2);
  EXPECT_EQ(Band(3).WITHNEXT, 1);
  EXPECT_EQ(Band(3).BREAKLEVEL, 1);
  EXPECT_EQ(job_.FINDTARGETMODE, 0);
  // the header's sorting band no longer takes one; a second sorting band
  // may only go onto a sorting band or a detail band
  EXPECT_TRUE(Disabled(InsertBandItem(kGroupHeader)));
  Do([this] { InsertBand(job_, kGroupBreak); });
  // Place 3 is now the group header, which can't take a sorting band.
  PointAt(3, rt::key::MouseLeft);
  ASSERT_FALSE(drv_.messages().empty());
  EXPECT_EQ(drv_.messages().back().text, "\"Sorting Band\" band can be added only to \"Sorting Band\" or \"Detail\"");
  ASSERT_TRUE(drv_.AnswerMessage(rt::button::Ok));
  EXPECT_EQ(job_.FINDTARGETMODE, kGroupBreak);
}

class RussianBandCommands : public BandCommands {
 protected:
  // The base fixture asks for the language through this override, so the same commands run with
  // Russian texts.
  std::string Language() const override { return "Russian"; }
};

TEST_F(RussianBandCommands, TheMessageKeepsItsBlanks) {
  Insert(kDetail);
  // The report has just a detail band, so pointing a group footer at it must bring the refusal.
  Do([this] { InsertBand(job_, kGroupFooter); });
  PointAt(1, rt::key::MouseLeft);
  ASSERT_FALSE(drv_.messages().empty());
  EXPECT_EQ(drv_.messages().back().text,
            "\"Итоги группы\" группу можно привязать только к группе типа \"Группа сортировки\"");
  EXPECT_EQ(drv_.messages().back().caption, "Укажите подходящую группу");
  ASSERT_TRUE(drv_.AnswerMessage(rt::button::Ok));
}

TEST_F(BandCommands, NestedGroupsStackTheirFootersInnermostFirstAndKeepEveryParent) {
  Insert(kPageHeader);
  Insert(kDetail);
  Insert(kReportFooter);
  Insert(kPageFooter);
  ASSERT_EQ(Types(), "1 5 7 8");
  const ReportBand* detail = &Band(2);
  auto before = Parents();
  InsertAt(kGroupBreak, 2);  // outer group above the detail band
  ExpectParentsKept(before, detail);
  EXPECT_EQ(detail->PARENTID, 2);
  // The snapshot is renewed before each insert, so the band added last is watched too.
  before = Parents();
  InsertAt(kGroupBreak, 3);  // inner group, pointed at the detail band
  ExpectParentsKept(before, detail);
  ASSERT_EQ(Types(), "1 3 3 5 7 8");
  const ReportBand *outer = &Band(2), *inner = &Band(3);
  EXPECT_EQ(detail->PARENTID, 3);
  before = Parents();
  InsertAt(kGroupFooter, 2);  // the outer footer first
  ExpectParentsKept(before);
  before = Parents();
  // The inner footer is added second but goes nearer the detail band: place 6 belongs to the inner
  // group and place 7 to the outer.
  InsertAt(kGroupFooter, 3);  // then the inner one, which goes above it
  ExpectParentsKept(before);
  before = Parents();
  InsertAt(kGroupHeader, 2);
  ExpectParentsKept(before);
  ASSERT_EQ(Types(), "1 3 4 3 5 6 6 7 8");
  EXPECT_EQ(Band(6).PARENTID, inner->BANDID);
  EXPECT_EQ(Band(7).PARENTID, outer->BANDID);
  EXPECT_EQ(Band(3).PARENTID, outer->BANDID);
  EXPECT_EQ(Band(4).PARENTID, outer->BANDID);  // the inner sorting band
  EXPECT_EQ(Band(5).PARENTID, inner->BANDID);  // the first detail band
  // Headers and footers have the level of their sorting band, 1 for the outer group and 2 for the
  // inner. The detail band is one deeper at 3, and page and report bands are at 0.
  EXPECT_EQ(Levels(), "0 1 1 2 3 2 1 0 0");
  EXPECT_EQ(Band(6).WITHPRIOR, 1);
  // 6 is missing because both groups have a footer, and 2 is there because no report header was
  // added.
  EXPECT_EQ(Offered(), "2 3 4 5");  // the inner group still lacks a header
}

TEST_F(BandCommands, ASortingBandWithChildBandsIsNotDeleted) {
  Insert(kDetail);
  InsertAt(kGroupBreak, 1);
  InsertAt(kGroupHeader, 1);
  InsertAt(kGroupFooter, 1);
  ASSERT_EQ(Types(), "3 4 5 6");
  // Cleared after the inserts, so that a flag still at 0 proves the refused delete changed
  // nothing.
  Do([this] { job_.MODIFIEDFLAG = 0; });
  // with its header and footer, then with its footer alone
  for (const char* types : {"3 4 5 6", "3 5 6"}) {
    SelectBand(1);
    Do([this] { DeleteBand(job_); });
    ASSERT_FALSE(drv_.messages().empty());
    EXPECT_EQ(drv_.messages().back().text,
              "\"Sorting Band\" can't be deleted until it have some child bands: \"Group Header\" and/or "
              "\"Group Footer\".");
    EXPECT_EQ(drv_.messages().back().caption, "Stop");
    EXPECT_EQ(drv_.messages().back().icon, rt::icon::Hand);
    ASSERT_TRUE(drv_.AnswerMessage(rt::button::Ok));
    EXPECT_EQ(Types(), types);
    EXPECT_EQ(job_.MODIFIEDFLAG, 0);
    SelectBand(2);  // the header, then the footer
    // Only the first pass deletes what it selected, the header, and that leaves 3 5 6 for the
    // second pass.
    if (std::string(types) == "3 4 5 6") {
      Do([this] { DeleteBand(job_); });
      EXPECT_EQ(Band(1).CHILDHEADER, 0);
      EXPECT_EQ(job_.MODIFIEDFLAG, 1);
      // Reset, so the second pass can test the flag in the same way.
      Do([this] { job_.MODIFIEDFLAG = 0; });
    }
  }
  // without its footer it goes, and the detail band takes its parent
  SelectBand(3);
  // Place 3 of 3 5 6 is the footer, the last child that kept the sorting band from being deleted.
  Do([this] { DeleteBand(job_); });
  EXPECT_EQ(Band(1).CHILDFOOTER, 0);
  SelectBand(1);
  Do([this] { DeleteBand(job_); });
  EXPECT_EQ(Types(), "5");
  // The deleted sorting band had no parent, so the detail band ends with none, and its level falls
  // to 1.
  EXPECT_EQ(Band(1).PARENTID, 0);
  EXPECT_EQ(Band(1).BREAKLEVEL, 1);
  EXPECT_EQ(job_.SELECTEDTYPE, 0);
  EXPECT_EQ(job_.MODIFIEDFLAG, 1);
}

TEST_F(BandCommands, DeletingABandTakesItsFramesAndNoOthers) {
  Insert(kDetail);
  Insert(kDetail);
  // Tells the surviving frame by its address, since the bands are renumbered by the delete.
  ReportFrame* kept = nullptr;
  Do([this, &kept] {
    AddFrame(Band(1), 2, 2);
    AddFrame(Band(1), 50, 2);
    kept = &AddFrame(Band(2), 2, 2);
  });
  SelectBand(1);
  // Allowed because a second detail band remains.
  Do([this] { EXPECT_TRUE(BandDeleteAllowed(job_)); });
  Do([this] { DeleteBand(job_); });
  ASSERT_EQ(Types(), "5");
  ASSERT_EQ(job_.OBJECTS.size(), 1u);
  EXPECT_EQ(job_.OBJECTS.front().get(), kept);
  SelectBand(1);
  Do([this] { EXPECT_FALSE(BandDeleteAllowed(job_)); });  // the last detail band stays
}

TEST_F(BandCommands, PasteComesOnlyAfterACopyKeepsTheLookNotThePlaceAndNeverGoesIntoASortingBand) {
  Insert(kDetail);
  InsertAt(kGroupBreak, 1);
  ASSERT_EQ(Types(), "3 5");
  SelectBand(2);
  // Nothing has been cut or copied yet, so the buffer is empty even though the detail band could
  // take a frame.
  Do([this] { EXPECT_FALSE(PasteAllowed(job_)); });
  Do([this] {
    // NewFrame takes the new frame's look from DEFAULTOBJECT, so distinct values here show up in
    // the frame it makes.
    job_.DEFAULTOBJECT->WIDTH = 70;
    job_.DEFAULTOBJECT->CONTENTS = "Default";
    NewFrame(job_, 0, 0, true);
  });
  ASSERT_EQ(job_.OBJECTS.size(), 1u);
  ReportFrame* made = job_.OBJECTS.front().get();
  EXPECT_EQ(made->XPOSITION, 0);
  EXPECT_EQ(made->YPOSITION, 0);
  EXPECT_EQ(made->WIDTH, 70);
  EXPECT_EQ(made->CONTENTS, "Default");
  EXPECT_EQ(made->PARENTBAND, &Band(2));
  ASSERT_EQ(job_.SELOBJECTS.size(), 1u);
  EXPECT_EQ(job_.SELOBJECTS.front(), made);
  EXPECT_EQ(made->HIGHLIGHTED, 1);
  EXPECT_EQ(job_.SELECTEDTYPE, 1);
  // The look is changed before the cut, so the pasted frame can only have it from the buffer.
  // XPOSITION 30 must not come back: the paste sets its own place.
  Do([this, made] {
    made->HEIGHT = 22;
    made->FILLCOLOR = 0xFF;
    made->LEFTBORDER = 0;
    made->CONTENTS = "=HRD:NAME";
    made->FONT->NAME = "Arial";
    made->FONT->SIZE = 12;
    made->FONT->STYLE = 700;
    made->XPOSITION = 30;
    CutFrame(job_);
  });
  EXPECT_TRUE(job_.OBJECTS.empty());
  EXPECT_TRUE(job_.SELOBJECTS.empty());
  EXPECT_EQ(job_.SELECTEDTYPE, 0);
  EXPECT_EQ(job_.BUFFEREMPTY, 0);
  // The cut left nothing selected, so the band has to be picked again before a paste has somewhere
  // to go.
  SelectBand(2);
  Do([this] { EXPECT_TRUE(PasteAllowed(job_)); });
  long rx = 0, ry = 0;
  Do([this, &rx, &ry] {
    // Brings the absolute position up to date before it is read. The paste gets window coordinates
    // and takes the band's origin off again, so (rx + 100, ry + 12) becomes (100, 12) in the band.
    ElementToAbsolute(*Band(2).RECTANGLE);
    rx = Band(2).RECTANGLE->ABSXPOSITION;
    ry = Band(2).RECTANGLE->ABSYPOSITION;
    PasteFrame(job_, rx + 100, ry + 12, false);
  });
  ASSERT_EQ(job_.OBJECTS.size(), 1u);
  const ReportFrame& pasted = *job_.OBJECTS.front();
  EXPECT_EQ(pasted.XPOSITION, 100);
  EXPECT_EQ(pasted.YPOSITION, 12);
  EXPECT_EQ(pasted.WIDTH, 70);
  EXPECT_EQ(pasted.HEIGHT, 22);
  EXPECT_EQ(pasted.FILLCOLOR, 0xFF);
  EXPECT_EQ(pasted.LEFTBORDER, 0);
  EXPECT_EQ(pasted.CONTENTS, "=HRD:NAME");
  EXPECT_EQ(pasted.FONT->NAME, "Arial");
  EXPECT_EQ(pasted.FONT->SIZE, 12);
  EXPECT_EQ(pasted.FONT->STYLE, 700);
  // The pasted frame has a font of its own; with a shared one, changing the frame's font would
  // change the buffer and later pastes as well.
  EXPECT_NE(pasted.FONT.get(), job_.BUFFEROBJECT->FONT.get());
  EXPECT_EQ(pasted.PARENTCONTROL, &Band(2).RECTANGLE->REGIONCONTROL);
  // a sorting band has no area to show a frame
  SelectBand(1);
  Do([this] { EXPECT_FALSE(PasteAllowed(job_)); });
  const long beeps = drv_.beeps();
  // Made before the paste, so that it is in place when the refusal comes.
  const core::testing::RefusalBox box(drv_);
  // Called although PasteAllowed said no: PasteFrame makes the check itself, beeps, tells the
  // reason and adds no frame.
  Do([this] { PasteFrame(job_, 0, 0, true); });
  EXPECT_EQ(drv_.beeps(), beeps + 1);
  EXPECT_TRUE(box.Said(RefusalText(8031)));
  EXPECT_EQ(job_.OBJECTS.size(), 1u);
}

TEST_F(BandCommands, DeleteWithThreeSelectedRemovesTheReferenceFrameAndLeavesNoneMarked) {
  Insert(kDetail);
  ReportFrame *a = nullptr, *b = nullptr, *c = nullptr;
  Do([&] {
    a = &AddFrame(Band(1), 2, 2);
    b = &AddFrame(Band(1), 50, 2);
    c = &AddFrame(Band(1), 100, 2);
    // The first in the selection is the reference frame. b is first here but second in OBJECTS, so
    // its removal shows that the order of selection decides.
    job_.SELOBJECTS = {b, a, c};
    // All three get their handles first, so the zeros checked below show that the delete unmarked
    // the frames it kept.
    for (ReportFrame* f : job_.SELOBJECTS) ElementShowHandles(*f);
    job_.SELECTEDTYPE = 1;
    job_.MODIFIEDFLAG = 0;
    DeleteFrame(job_);
  });
  ASSERT_EQ(job_.OBJECTS.size(), 2u);
  EXPECT_EQ(job_.OBJECTS[0].get(), a);
  EXPECT_EQ(job_.OBJECTS[1].get(), c);
  EXPECT_TRUE(job_.SELOBJECTS.empty());
  EXPECT_EQ(a->HIGHLIGHTED, 0);
  EXPECT_EQ(c->HIGHLIGHTED, 0);
  EXPECT_EQ(job_.SELECTEDTYPE, 0);
  EXPECT_EQ(job_.MODIFIEDFLAG, 1);
}

TEST_F(BandCommands, AnUnknownBandTypeStopsTheProgram) {
  // Runs as a program of its own with a local job, so the halt does not touch the fixture's job_.
  // The driver records the halt, and Settle lets it happen before the test looks.
  drv_.Start([] {
    ReportJob job;
    InsertBand(job, 9);
  });
  ASSERT_TRUE(drv_.Settle());
  ASSERT_FALSE(drv_.halts().empty());
  EXPECT_EQ(drv_.halts().back().message, "Unknown Band Type: 9");
}

}  // namespace
}  // namespace kest::designer
