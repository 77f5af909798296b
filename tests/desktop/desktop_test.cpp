// Desktop: the host's file dialog, a running spreadsheet and programs started through the host.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/form_fixture.h"
#include "tests/support/test_names.h"

namespace kestrel::testing {
namespace {

using Lines = std::vector<std::string>;

class DesktopTest : public FormFixture {};

// Compared character for character, the leading quotation mark included.
const std::string kFilter =
    "\"dwgFiles (*.dwg)|*.dwg|DWG-bmpFiles (*DWG.bmp)|*_DWG.bmp|DXF-bmpFiles (*DXF.bmp)|*_DXF.bmp";

// ---------------------------------------------------------------------------------------------
// Button14: the dialog opens in the drawing's folder.

struct DirCase {
  const char* name;
  std::string fullName;
  // Everything up to and including the last backslash or colon, so the separator stays:
  // "C:\a:b\c.dwg" gives "C:\a:b\". A forward slash does not count, which leaves "C:" of
  // "C:/drawings/plan.dwg", and a name with neither gives an empty folder.
  std::string dir;
};

class Button14Dir : public DesktopTest, public ::testing::WithParamInterface<DirCase> {};

TEST_P(Button14Dir, OpensInTheDirectoryPartOfTheDrawing) {
  host.config().fullName = GetParam().fullName;
  // The answer has to be queued before the click, as the handler opens the dialog within it. The
  // chosen path is the same in every case, so the memo cannot depend on the folder.
  host.script().Push(sim::ChooseFile{"C:\\drawings\\other.dwg"});

  form.Button14Click();

  // An assertion that stops the test, because the next line takes the first element.
  ASSERT_EQ(host.fileDialogs().size(), 1u);
  const sim::FileDialog& d = host.fileDialogs()[0];
  EXPECT_EQ(d.dir, GetParam().dir);
  EXPECT_EQ(d.title, "Select an DWG file");
  EXPECT_EQ(d.filter, kFilter);
  // Pins the constant itself: a change made to it and to the handler alike would still be caught
  // when the length differs from 91.
  EXPECT_EQ(d.filter.size(), 91u);
  EXPECT_EQ(d.flags, 12);
  EXPECT_EQ(memo(), (Lines{"C:\\drawings\\other.dwg"}));
  // The form is neither minimised nor restored around this dialog.
  EXPECT_TRUE(windowStates.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Paths, Button14Dir,
    ::testing::Values(DirCase{"Folder", "C:\\drawings\\plan.dwg", "C:\\drawings\\"},
                      DirCase{"NeverSaved", "Drawing1.dwg", ""},
                      DirCase{"DriveOnly", "C:plan.dwg", "C:"},
                      DirCase{"LastSeparatorWins", "C:\\a:b\\c.dwg", "C:\\a:b\\"},
                      DirCase{"SlashIsNoSeparator", "C:/drawings/plan.dwg", "C:"},
                      DirCase{"Empty", "", ""}),
    CaseName<DirCase>);

struct FileAnswerCase {
  const char* name;
  sim::Answer answer;
  // An empty path is still an answer and writes one empty line; a cancelled dialog writes no line
  // at all.
  Lines memo;
};

class Button14Answer : public DesktopTest, public ::testing::WithParamInterface<FileAnswerCase> {};

TEST_P(Button14Answer, WritesWhatTheHostReturns) {
  host.script().Push(GetParam().answer);
  form.Button14Click();
  EXPECT_EQ(memo(), GetParam().memo);
}

INSTANTIATE_TEST_SUITE_P(Dialog, Button14Answer,
                         ::testing::Values(FileAnswerCase{"EmptyPath", sim::ChooseFile{""}, {""}},
                                           FileAnswerCase{"Cancelled", sim::Cancel{}, {}}),
                         CaseName<FileAnswerCase>);

// ---------------------------------------------------------------------------------------------
// Button15: a running spreadsheet, with or without the host.

TEST_F(DesktopTest, Button15WithoutSpreadsheetLeavesMemoEmpty) {
  form.Button15Click();
  EXPECT_TRUE(memo().empty());
  EXPECT_TRUE(host.spreadsheetCells().empty());
}

struct SheetCase {
  const char* name;
  bool hostRunning;
};

class Button15Sheet : public DesktopTest, public ::testing::WithParamInterface<SheetCase> {};

TEST_P(Button15Sheet, WritesCaptionAndFillsA1ThenReleases) {
  // Set for both values to show that the handler reaches the spreadsheet without going through a
  // running host.
  host.config().running = GetParam().hostRunning;
  host.StartSpreadsheet("Book1 - Spreadsheet");

  form.Button15Click();

  EXPECT_EQ(memo(), (Lines{"Book1 - Spreadsheet"}));
  // The whole map is compared, so a second cell written by the handler would fail here too.
  EXPECT_EQ(host.spreadsheetCells(), (std::map<std::string, std::string>{{"A1", "TEST"}}));
  // Whatever the handler obtained must be given back by the time the click returns.
  EXPECT_EQ(host.liveObjects(), 0);
  EXPECT_EQ(Calls("ActiveDocument"), 0);  // the host is not asked
  EXPECT_TRUE(windowStates.empty());
}

INSTANTIATE_TEST_SUITE_P(Host, Button15Sheet,
                         ::testing::Values(SheetCase{"Running", true},
                                           SheetCase{"NotRunning", false}),
                         CaseName<SheetCase>);

TEST_F(DesktopTest, Button15RefusedCellKeepsCaptionAndReleases) {
  host.StartSpreadsheet("Book1");
  // Refuses the first request for a cell range. The caption is expected in the memo all the same,
  // so it has to be written before the cell is touched.
  host.FailCall("Range", 1);

  form.Button15Click();

  EXPECT_EQ(memo(), (Lines{"Book1"}));
  EXPECT_TRUE(host.spreadsheetCells().empty());
  EXPECT_EQ(host.liveObjects(), 0);
}

// ---------------------------------------------------------------------------------------------
// Button16 and Button17: programs started through the host.

TEST_F(DesktopTest, Button16OpensTheConfigurationBesideTheHostProgram) {
  // Program and drawing lie in different folders, so a path taken from the drawing would show. The
  // expected argument is the program's path with .exe replaced by .cfg, and the blank in "Host 5"
  // is passed on without quotation marks.
  host.config().programPath = "D:\\Host 5\\bin\\nCad.exe";
  host.config().fullName = "E:\\elsewhere\\plan.dwg";

  form.Button16Click();

  ASSERT_EQ(host.launched().size(), 1u);
  const sim::Launch& l = host.launched()[0];
  EXPECT_EQ(l.verb, "open");
  EXPECT_EQ(l.program, "NotePad");
  EXPECT_EQ(l.args, "D:\\Host 5\\bin\\nCad.cfg");
  EXPECT_EQ(l.dir, "");
  EXPECT_EQ(l.show, 1);
  EXPECT_TRUE(memo().empty());
  EXPECT_TRUE(windowStates.empty());
}

TEST_F(DesktopTest, Button17StartsTheSpreadsheetProgram) {
  form.Button17Click();

  // Exactly one start, and it guards the element access below.
  ASSERT_EQ(host.launched().size(), 1u);
  const sim::Launch& l = host.launched()[0];
  EXPECT_EQ(l.verb, "open");
  EXPECT_EQ(l.program, "EXCEL");
  EXPECT_EQ(l.args, "");
  EXPECT_EQ(l.dir, "");
  EXPECT_EQ(l.show, 1);
  EXPECT_TRUE(windowStates.empty());
}

TEST_F(DesktopTest, WithoutHostOnlyMemoIsCleared) {
  host.config().running = false;
  // Walks the handlers by member pointer. The old line is added again in each round, so each
  // handler has to clear the memo itself and cannot profit from the one before.
  for (auto click : {&TForm72::Button14Click, &TForm72::Button16Click, &TForm72::Button17Click}) {
    form.Memo1.Add("old");
    (form.*click)();
    EXPECT_TRUE(memo().empty());
  }
  EXPECT_TRUE(host.fileDialogs().empty());
  EXPECT_TRUE(host.launched().empty());
  // No host member may have been called by the three clicks together, not merely no dialog opened
  // or program started.
  EXPECT_TRUE(host.calls().empty());
}

}  // namespace
}  // namespace kestrel::testing
