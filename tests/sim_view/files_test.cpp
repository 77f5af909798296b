/*
 * Tables of cases pin down the file handling around a drawing: reading a filter string into file
 * types, choosing where a file dialog starts, deciding how a save is carried out, wording the
 * question before closing, and placing a dialog beside the tool's window. The functions under test
 * get their state as arguments and hand back plain values, so no window is opened and no file
 * written. Each test stands alone and shares nothing with the others.
 */
#include "sim/view/files.h"

#include <gtest/gtest.h>

#include <set>

namespace kestrel::simview {
namespace {

// Words and patterns alternate between the bars. A pattern list splits at semicolons, is trimmed
// and loses its empty parts, so " *.dwg; *.dxf ;" gives two patterns. A last word without a
// partner is dropped, while an empty pattern after a bar becomes "*". When no pair is left, a
// single "All files" type stands in, so the dialog has a type to show even for an empty filter.
TEST(FilesTest, TheHostsFilterReadsAsPairsOfWordsAndPatterns) {
  struct Case {
    const char* filter;
    std::vector<FileType> types;
  } cases[] = {
      // Button14's own, leading quote and all.
      {"\"dwgFiles (*.dwg)|*.dwg|DWG-bmpFiles (*DWG.bmp)|*_DWG.bmp|DXF-bmpFiles "
       "(*DXF.bmp)|*_DXF.bmp",
       {{"dwgFiles (*.dwg)", {"*.dwg"}},
        {"DWG-bmpFiles (*DWG.bmp)", {"*_DWG.bmp"}},
        {"DXF-bmpFiles (*DXF.bmp)", {"*_DXF.bmp"}}}},
      {" Drawings | *.dwg; *.dxf ;", {{"Drawings", {"*.dwg", "*.dxf"}}}},
      {"Text|*.txt|odd one out", {{"Text", {"*.txt"}}}},
      {"No pattern|", {{"No pattern", {"*"}}}},
      {"*.dwg", {{"All files", {"*"}}}},
      {"", {{"All files", {"*"}}}},
      {"\"", {{"All files", {"*"}}}},
  };
  for (const Case& c : cases) EXPECT_EQ(FileTypes(c.filter), c.types) << c.filter;
}

TEST(FilesTest, TheDialogStartsInTheHostsFolderOnlyWhereThisMachineHasIt) {
  const std::set<std::string> folders = {"/home/me/drawings"};
  // Answers from the set above instead of the disk, so the outcome is the same on whatever machine
  // runs the test.
  const auto isFolder = [&](const std::string& d) { return folders.contains(d); };
  const sim::Prompt prompt{sim::PromptKind::kFileName, "Select an DWG file", std::nullopt};
  struct Case {
    const char* what;
    std::vector<sim::FileDialog> opened;
    std::string folder, name;
    std::size_t types;
  } cases[] = {
      {"a folder of the host's world",
       {{"t", "A|*.a|B|*.b", 12, "C:\\drawings\\"}},
       "/home/me/work",
       "C:\\drawings\\",
       2},
      {"a folder here", {{"t", "A|*.a", 12, "/home/me/drawings"}}, "/home/me/drawings", "", 1},
      {"no folder: the drawing was never saved", {{"t", "A|*.a", 12, ""}}, "/home/me/work", "", 1},
      {"the latest opening decides",
       {{"t", "A|*.a|B|*.b", 12, "C:\\old\\"}, {"t", "C|*.c", 12, "/home/me/drawings"}},
       "/home/me/drawings",
       "",
       1},
      {"never opened", {}, "/home/me/work", "", 1},
  };
  for (const Case& c : cases) {
    // The prompt's words win over the title "t" of the recorded dialog. A folder that isFolder
    // rejects goes into the name, where the person can still read it, and the dialog starts in the
    // fallback folder instead. The count of types shows which opening was used: in the case with
    // two openings it is 1, from the last one's filter.
    const FileDialogStart s = FileDialogFor(prompt, c.opened, "/home/me/work", isFolder);
    EXPECT_EQ(s.title, "Select an DWG file") << c.what;
    EXPECT_EQ(s.folder, c.folder) << c.what;
    EXPECT_EQ(s.name, c.name) << c.what;
    EXPECT_EQ(s.types.size(), c.types) << c.what;
  }
  // A dialog without a title of its own has the host's words.
  EXPECT_EQ(FileDialogFor({sim::PromptKind::kFileName, "", std::nullopt}, {}, "", isFolder).title,
            "Select file");
}

// The two results exclude each other: between commands there is text to type and no file, and
// while a command waits there is a file and no text, since typed words would go to that command as
// its input. The chosen path counts where the drawing has no file yet. It is quoted after "saveas"
// because "my plan.dxf" holds a space.
TEST(FilesTest, ASaveIsTypedBetweenCommandsAndWrittenAtOnceWhileOneWaits) {
  struct Case {
    const char* drawingFile;
    const char* chosen;
    bool betweenCommands;
    const char* typed;
    const char* written;
  } cases[] = {
      {"C:\\drawings\\plan.dxf", "", true, "save", ""},
      {"", "C:\\new\\my plan.dxf", true, "saveas \"C:\\new\\my plan.dxf\"", ""},
      {"C:\\drawings\\plan.dxf", "", false, "", "C:\\drawings\\plan.dxf"},
      {"", "/tmp/new.dxf", false, "", "/tmp/new.dxf"},
  };
  for (const Case& c : cases) {
    const SaveStep step = SaveFor(c.drawingFile, c.chosen, c.betweenCommands);
    EXPECT_EQ(step.typed, c.typed) << c.drawingFile << "|" << c.chosen;
    EXPECT_EQ(step.file, c.written) << c.drawingFile << "|" << c.chosen;
  }
}

// The name starts after the last slash, backslash or drive colon, whichever system the path comes
// from: "D:plan.dxf" gives "plan.dxf".
TEST(FilesTest, TheQuestionBeforeClosingNamesTheFile) {
  struct Case {
    const char* file;
    const char* question;
  } cases[] = {
      {"C:\\drawings\\plan.dxf", "Save changes to plan.dxf?"},
      {"/tmp/kestrel/closing.dxf", "Save changes to closing.dxf?"},
      {"D:plan.dxf", "Save changes to plan.dxf?"},
      {"plan.dxf", "Save changes to plan.dxf?"},
      {"", "Save changes to the drawing?"},
  };
  for (const Case& c : cases) EXPECT_EQ(CloseQuestion(c.file), c.question) << c.file;
}

// The refusal is an empty optional and not an empty string, so a caller can tell "type nothing"
// from a bare Enter.
TEST(FilesTest, UndoAndRedoKeysWorkOnlyBetweenCommands) {
  EXPECT_EQ(EditKeyInput(EditKey::kUndo, true), "u");
  EXPECT_EQ(EditKeyInput(EditKey::kRedo, true), "redo");
  EXPECT_EQ(EditKeyInput(EditKey::kUndo, false), std::nullopt);
  EXPECT_EQ(EditKeyInput(EditKey::kRedo, false), std::nullopt);
}

// With a gap of 8, a tool at 700 leaves a left band of 692, and a dialog 400 wide is centred in it
// at (692 - 400) / 2 = 146. The wider band is taken, the left one on a tie. If the least width
// exceeds that band, the dialog goes to the screen's edge on that side: 320 does not fit in 292,
// so it starts at 0 and covers part of the tool.
TEST(FilesTest, ADialogGoesBesideKestrelsWindowCoveringAsLittleOfItAsItCan) {
  const Frame screen{0, 0, 1000, 800};
  struct Case {
    const char* what;
    Frame tool;
    Size wanted, least;
    std::optional<Frame> place;
    bool covers = false;  // some of Kestrel's window
  } cases[] = {
      {"tool on the right: the left band",
       {700, 50, 300, 400},
       {400, 300},
       {},
       Frame{146, 250, 400, 300}},
      {"tool on the left: the right band",
       {0, 0, 200, 300},
       {400, 300},
       {},
       Frame{404, 250, 400, 300}},
      {"a band too small shrinks the dialog",
       {150, 0, 700, 300},
       {400, 900},
       {},
       Frame{0, 0, 142, 800}},
      {"no room either side", {0, 0, 1000, 300}, {400, 300}, {}, std::nullopt},
      {"a tool off the screen leaves it all",
       {-500, 0, 300, 300},
       {400, 300},
       {},
       Frame{300, 250, 400, 300}},
      // Kestrel's window in the middle of a small screen, a dialog that cannot be made smaller.
      {"too large for the left band: at the left edge",
       {300, 100, 400, 500},
       {600, 400},
       {600, 400},
       Frame{0, 200, 600, 400},
       true},
      {"too large for the right band: at the right edge",
       {250, 100, 400, 500},
       {600, 400},
       {500, 300},
       Frame{500, 200, 500, 400},
       true},
      {"shrunk only down to its least",
       {300, 100, 400, 500},
       {600, 400},
       {320, 200},
       Frame{0, 200, 320, 400},
       true},
  };
  for (const Case& c : cases) {
    const std::optional<Frame> p = ClearOfTool(screen, c.tool, c.wanted, c.least, 8);
    EXPECT_EQ(p, c.place) << c.what;
    // Without a place there is no frame to measure, and p must not be read.
    if (!p) continue;
    EXPECT_TRUE(p->left >= screen.left && p->right() <= screen.right() && p->top >= screen.top &&
                p->bottom() <= screen.bottom())
        << c.what;
    // Strict comparisons, so frames that merely share an edge do not count as overlapping.
    const bool overlaps = p->left < c.tool.right() && c.tool.left < p->right() &&
                          p->top < c.tool.bottom() && c.tool.top < p->bottom();
    EXPECT_EQ(overlaps, c.covers) << c.what;
  }
}

}  // namespace
}  // namespace kestrel::simview
