// Tasks that the host stops halfway: a join that does not complete is undone, a split keeps no
// full-length copy, a temporary is deleted at the second try, and the status line says where the
// task stopped or, when it finished, what it changed. Also what the joining and cutting cost in
// host calls as drawings grow.

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "tests/geometry/box_block.h"
#include "tests/geometry/line_scene.h"
#include "tests/support/form_fixture.h"
#include "tests/support/test_names.h"

namespace kestrel {
namespace {

using sim::Vec3;

using testing::Seg;

class Halfway : public testing::LineScene {
 protected:
  sim::EntityId InsertBox() { return testing::InsertBox(drawing()); }  // x 10..14, y 10..12
  [[nodiscard]] const std::string& Status() const { return form.Status.Text(); }

  const std::vector<Seg> kPieces = {{{0, 11, 0}, {10, 11, 0}}, {{14, 11, 0}, {20, 11, 0}}};
  const std::vector<Seg> kWhole = {{{0, 11, 0}, {20, 11, 0}}};
};

// ---- The join, as Button19, Button22 and Button24 share it ---------------------------------

struct JoinFault {
  const char* name;
  const char* member;
  int nth;  // counted from the click on
  const char* status;
};
void PrintTo(const JoinFault& c, std::ostream* os) { *os << c.name; }

class JoinUndone : public Halfway, public ::testing::WithParamInterface<JoinFault> {};

TEST_P(JoinUndone, SurvivorGetsItsOldEndsBack) {
  const sim::EntityId block = InsertBox();
  Draw(kPieces);
  host.FailCall(GetParam().member, GetParam().nth);
  Click(&TForm72::Button22Click, block);
  EXPECT_EQ(Lines(), kPieces);
  EXPECT_EQ(Status(), GetParam().status);
}

TEST_P(JoinUndone, AlsoWhenButton19Joins) {
  Draw(kPieces);
  std::vector<sim::Handle> handles;
  for (const sim::Entity& e : LiveEntities()) handles.push_back(e.handle);
  host.script().Push(sim::SelectEntities{handles});
  host.FailCall(GetParam().member, GetParam().nth);
  form.Click("Button19");
  EXPECT_EQ(Lines(), kPieces);
  std::string status = GetParam().status;
  status.replace(0, 8, "Button19");
  EXPECT_EQ(Status(), status);
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, JoinUndone,
    ::testing::Values(
        // The survivor's start write is StartPoint call 3, after both lines' reads; its end it
        // holds already, unwritten.
        JoinFault{"survivors start write", "StartPoint", 3,
                  "Button22 stopped: StartPoint failed: injected fault; one undo takes back what "
                  "it changed"},
        JoinFault{
            "refresh", "Update", 1,
            "Button22 stopped: Update failed: injected fault; one undo takes back what it changed"},
        JoinFault{"deleting the other line", "Delete", 1,
                  "Button22 stopped: Delete failed: injected fault; one undo takes back what it "
                  "changed"}),
    testing::CaseName<JoinFault>);

TEST_F(Halfway, SingleLineJoinIsUndoneToo) {
  Draw({{{0, 0, 0}, {5, 0, 0}}});
  host.At(150, [this] { host.TypeCommandInput("5,0"); });
  host.At(250, [this] { host.TypeCommandInput("9,0"); });
  host.FailCall("Delete", 1);
  form.Click("Button24");
  EXPECT_EQ(Lines(), (std::vector<Seg>{{{0, 0, 0}, {5, 0, 0}}, {{5, 0, 0}, {9, 0, 0}}}));
  EXPECT_EQ(Status(),
            "Button24 stopped: Delete failed: injected fault; one undo takes back what it changed");
}

// ---- The split ------------------------------------------------------------------------------

TEST_F(Halfway, RefusedSplitKeepsNoFullLengthCopy) {
  struct Row {
    const char* name;
    std::vector<std::pair<const char*, int>> faults;
  };
  // The line's end write is EndPoint call 2 (after the read); the copy's start write StartPoint
  // call 2; restoring the line's end EndPoint call 3.
  const Row rows[] = {
      {"the line's end write", {{"EndPoint", 2}}},
      {"the line's end write and the copy's deletion", {{"EndPoint", 2}, {"Delete", 1}}},
      {"the copy's start write, then the restore", {{"StartPoint", 2}, {"EndPoint", 3}}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const sim::EntityId block = InsertBox();
    Draw(kWhole);
    for (const auto& [member, nth] : r.faults) host.FailCall(member, nth);
    Click(&TForm72::Button21Click, block);
    EXPECT_EQ(Lines(), kWhole);
    EXPECT_TRUE(Live<sim::PolylineGeom>().empty());
    EXPECT_NE(Status().find("Button21 stopped: "), std::string::npos) << Status();
    for (const sim::Entity& e : LiveEntities()) drawing().Erase(*drawing().FindByHandle(e.handle));
  }
}

// ---- Temporaries ----------------------------------------------------------------------------

TEST_F(Halfway, TemporaryOutlineIsDeletedAtTheSecondTry) {
  const sim::EntityId block = InsertBox();
  Draw(kWhole);
  host.FailCall("Delete", 1);
  Click(&TForm72::Button21Click, block);
  EXPECT_EQ(Lines(), kPieces);
  EXPECT_TRUE(Live<sim::PolylineGeom>().empty());
  EXPECT_EQ(Status(), "1 line cut at block " + sim::HandleText(HandleOf(block)) + ", split in two");
}

TEST_F(Halfway, TemporaryThatStaysIsReported) {
  const sim::EntityId block = InsertBox();
  Draw(kWhole);
  host.FailCall("Delete", 1);
  host.FailCall("Delete", 2);
  Click(&TForm72::Button21Click, block);
  EXPECT_EQ(Lines(), kPieces);
  EXPECT_EQ(Status(),
            "Button21 stopped: Delete failed: injected fault; one undo takes back what it changed");
}

// ---- What the status line says ----------------------------------------------------------------

TEST_F(Halfway, StatusSaysWhatTheTaskChangedInTheFormsLanguage) {
  struct Case {
    UiLanguage language;
    std::string cut, nothingLeft, joined, stopped;  // "H" stands for the block's handle
  };
  for (const Case& c : {
           Case{UiLanguage::kEnglish, "2 lines cut at block H, 1 of them split",
                "no line crosses block H", "1 pair joined",
                "Button21 stopped: IntersectWith failed: injected fault; one undo takes back what "
                "it changed"},
           Case{UiLanguage::kJapanese,
                "線分 2 本をブロック H で切断し、うち 1 本を二つに分けました",
                "ブロック H に交差する線分はありません", "線分 1 組を結合しました",
                "Button21 は中断しました: IntersectWith が失敗しました: injected fault。元に戻す 1 "
                "回で変更を取り消せます"},
       }) {
    form.SetLanguage(c.language);
    const sim::EntityId block = InsertBox();
    const auto said = [h = sim::HandleText(HandleOf(block))](std::string text) {
      if (const std::size_t at = text.find('H'); at != std::string::npos) text.replace(at, 1, h);
      return text;
    };
    Draw(kWhole);
    Draw({{{12, 0, 0}, {12, 11, 0}}, {{30, 11, 0}, {40, 11, 0}}});  // an end inside; one away
    Click(&TForm72::Button21Click, block);
    EXPECT_EQ(Status(), said(c.cut));
    Click(&TForm72::Button21Click, block);  // nothing left to cut: that is said
    EXPECT_EQ(Status(), said(c.nothingLeft));
    Click(&TForm72::Button22Click, block);
    EXPECT_EQ(Status(), c.joined);

    host.FailCall("IntersectWith", 1);
    Click(&TForm72::Button21Click, block);
    EXPECT_EQ(Status(), c.stopped);
    host.script().Push(sim::Cancel{});  // a person's cancel is no failure; the line is cleared
    form.Click("Button21");
    EXPECT_EQ(Status(), "");
    for (const sim::Entity& e : LiveEntities()) drawing().Erase(*drawing().FindByHandle(e.handle));
  }
}

// A task that ends with nothing done says so, in the language the form speaks.
TEST_F(Halfway, NothingDoneIsSaidInTheFormsLanguage) {
  const sim::EntityId block = InsertBox();
  const std::string h = sim::HandleText(HandleOf(block));
  const sim::EntityId line = AddLine({30, 11, 0}, {40, 11, 0});  // crosses no block
  struct Case {
    UiLanguage language;
    void (TForm72::*handler)();
    bool pickTheLine;
    std::string status;
  };
  for (const Case& c : {
           Case{UiLanguage::kEnglish, &TForm72::Button21Click, false, "no line crosses block " + h},
           Case{UiLanguage::kJapanese, &TForm72::Button21Click, false,
                "ブロック " + h + " に交差する線分はありません"},
           Case{UiLanguage::kEnglish, &TForm72::Button21Click, true,
                "the pick was not a block reference"},
           Case{UiLanguage::kJapanese, &TForm72::Button22Click, true,
                "選択した図形はブロック参照ではありません"},
           Case{UiLanguage::kEnglish, &TForm72::Button22Click, false, "no pair of lines to join"},
           Case{UiLanguage::kJapanese, &TForm72::Button22Click, false,
                "結合できる線分の組はありません"},
       }) {
    SCOPED_TRACE(c.status);
    form.SetLanguage(c.language);
    Click(c.handler, c.pickTheLine ? line : block);
    EXPECT_EQ(Status(), c.status);
  }
}

// Button19 with fewer than two lines, or none joinable, and Button24's line that continues no
// line and crosses no block, say that nothing was done.
TEST_F(Halfway, NothingDoneIsSaidByTheJoinAndTheDrawnLine) {
  const sim::EntityId lone = AddLine({0, 0, 0}, {5, 0, 0});
  const sim::EntityId apart = AddLine({0, 3, 0}, {5, 8, 0});  // not collinear with the first
  host.script().Push(sim::SelectEntities{{HandleOf(lone)}});
  form.Click("Button19");
  EXPECT_EQ(Status(), "no pair of lines to join");
  host.script().Push(sim::SelectEntities{{HandleOf(lone), HandleOf(apart)}});
  form.Click("Button19");
  EXPECT_EQ(Status(), "no pair of lines to join");

  host.At(150, [this] { host.TypeCommandInput("20,20"); });
  host.At(250, [this] { host.TypeCommandInput("30,25"); });
  form.Click("Button24");
  EXPECT_EQ(Status(), "the line continues no line and crosses no block");
}

// ---- Collections walked through their enumerators ------------------------------------------

// A host that refuses every enumerator is walked by Count and Item: the cut and the join come
// out the same.
TEST_F(Halfway, RefusedEnumeratorsGiveTheSameCutAndJoin) {
  const sim::EntityId block = InsertBox();
  Draw(kWhole);
  for (int nth = 1; nth <= 4; ++nth) host.FailCall("_NewEnum", nth);
  host.ResetCalls();
  Click(&TForm72::Button21Click, block);
  EXPECT_EQ(Lines(), kPieces);
  Click(&TForm72::Button22Click, block);
  EXPECT_EQ(Lines(), kWhole);
  EXPECT_EQ(memo(), (std::vector<std::string>{"2"}));
  EXPECT_EQ(Calls("_NewEnum"), 4);
  EXPECT_EQ(Calls("Next"), 0);
  // Each walk counted: the definition's members and the lines, at each click.
  EXPECT_EQ(Calls("Count"), 4);
}

// A refused chunk after the first ends the cut at the line it was to give: the lines before it
// stay cut, the rest whole, and the outline is gone.
TEST_F(Halfway, RefusedLaterChunkEndsTheCutAtItsFirstLine) {
  const sim::EntityId block = InsertBox();  // x 10..14, y 10..12
  constexpr int kLines = HostItemWalk::kChunk + 40;
  for (int i = 0; i < kLines; ++i) {
    const double y = 10.25 + 1.5 * i / kLines;
    AddLine({0, y, 0}, {20, y, 0});
  }
  // Next 1: the definition's members; 2 and 3: the selection's two chunks.
  host.FailCall("Next", 3);
  Click(&TForm72::Button21Click, block);
  int whole = 0, pieces = 0;
  for (const Seg& line : Lines()) (line.start.x == 0 && line.end.x == 20 ? whole : pieces)++;
  EXPECT_EQ(pieces, 2 * HostItemWalk::kChunk);
  EXPECT_EQ(whole, kLines - HostItemWalk::kChunk);
  EXPECT_TRUE(Live<sim::PolylineGeom>().empty());
  EXPECT_EQ(Status().rfind("Button21 stopped: Next failed: injected fault", 0), 0u) << Status();
}

// ---- Host calls as the drawing grows ----------------------------------------------------------

// N lines through the block, cut by Button21, then joined again by Button22.
class CallGrowth : public Halfway {
 protected:
  std::map<std::string, int> CutAndJoin(int n) {
    const sim::EntityId block = InsertBox();
    for (int i = 0; i < n; ++i) {
      const double y = 10.25 + 1.5 * i / n;
      AddLine({0, y, 0}, {20, y, 0});
    }
    Click(&TForm72::Button21Click, block);
    host.ResetCalls();
    Click(&TForm72::Button22Click, block);
    EXPECT_EQ(Live<sim::LineGeom>().size(), static_cast<std::size_t>(n));
    return host.calls();
  }
  static int Total(const std::map<std::string, int>& calls) {
    int total = 0;
    for (const auto& [member, count] : calls) total += count;
    return total;
  }
};

TEST_F(CallGrowth, JoinAcrossReadsEachLineOncePerRound) {
  const auto small = CutAndJoin(50);
  for (const sim::Entity& e : LiveEntities()) drawing().Erase(*drawing().FindByHandle(e.handle));
  const auto large = CutAndJoin(100);
  // 2N pieces: each read once (both ends, three properties) plus the writes of N joins.
  EXPECT_LE(Total(large), 40 * 200);
  EXPECT_EQ(large.at("StartPoint"), 200 + 100);
  // The pieces come through the set's enumerator, 200 in one chunk as 100 are.
  EXPECT_EQ(large.at("Item"), small.at("Item"));
  EXPECT_EQ(large.at("Next"), small.at("Next"));
  EXPECT_LE(Total(large) - Total(small), Total(small) + 40);  // linear: twice N, twice the calls
}

TEST_F(CallGrowth, Button21ReadsThePickedBlocksHandleOnceAndHoldsIt) {
  const sim::EntityId block = InsertBox();
  Draw(kWhole);
  host.ResetCalls();
  Click(&TForm72::Button21Click, block);
  EXPECT_EQ(Calls("Handle"), 1);
  EXPECT_EQ(Calls("HandleToObject"), 0);
  EXPECT_EQ(Calls("StartPoint"), 2);  // the split line's start read once, the copy's written
}

TEST_F(CallGrowth, Button24ReadsEachDefinitionOncePerTask) {
  InsertBox();
  testing::InsertBox(drawing(), 0.0, {30, 10, 0});
  testing::InsertBox(drawing(), 0.0, {50, 10, 0});
  drawing().AddLayer("OFF").on = false;  // some layer hidden
  host.At(150, [this] { host.TypeCommandInput("0,11"); });
  host.At(250, [this] { host.TypeCommandInput("70,11"); });
  host.ResetCalls();
  form.Click("Button24");
  EXPECT_EQ(Live<sim::LineGeom>().size(), 4u);  // cut at all three blocks
  EXPECT_EQ(Calls("Origin"), 1);
  EXPECT_EQ(Calls("GetBoundingBox"), 1);  // the definition's one polyline
  // Only layer "0", which the references and the polyline are on, asked once by name.
  EXPECT_EQ(Calls("LayerOn"), 1);
  EXPECT_EQ(Calls("Layers"), 1);
  EXPECT_EQ(Calls("Blocks"), 1);
  EXPECT_EQ(Status(), "3 lines cut at 3 blocks, 3 of them split");
}

}  // namespace
}  // namespace kestrel
