// Keeping the drawing: save, qsave and saveas on the host's command line, the changed flag, and a
// drawing read from a file written back with what the host does not model.

#include <filesystem>
#include <fstream>
#include <iterator>

#include "sim/dxf/dxf_io.h"
#include "sim_fixture.h"

namespace kestrel::sim::testing {
namespace {

namespace fs = std::filesystem;

// A folder of its own for one test, removed afterwards.
struct Folder {
  Folder() {
    // The name joins the run's seed and the running test's name, so tests with different names get
    // different folders. GoogleTest has no current test outside a running one, so a Folder must be
    // made inside a test body.
    path = fs::temp_directory_path() /
           ("kestrel-save-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
            "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what an interrupted run may have left under the same name; a test below checks that
    // its folder is still empty.
    fs::remove_all(path);
    fs::create_directories(path);
  }
  ~Folder() {
    // The error_code form reports a failure without throwing; an exception leaving a destructor
    // would end the whole test program.
    std::error_code ec;
    fs::remove_all(path, ec);
  }
  // The destructor deletes the folder, so a copy would delete it while the other object still used
  // it.
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;
  [[nodiscard]] std::string operator/(const std::string& name) const {
    return (path / name).string();
  }
  fs::path path;
};

// "a\r\nb" gives "b"; a text with no newline comes back whole, and one that ends in a newline
// gives an empty string.
std::string LastLine(const std::string& history) {
  const std::size_t cut = history.rfind('\n');
  return cut == std::string::npos ? history : history.substr(cut + 1);
}

std::size_t LiveLines(const Drawing& d) {
  std::size_t n = 0;
  for (EntityId id : d.space(kModelSpace).members) {
    if (!d.entity(id).erased && std::holds_alternative<LineGeom>(d.entity(id).geom)) ++n;
  }
  return n;
}

TEST(SimSave, CommandsWriteTheDrawingOrSayWhyNot) {
  struct Case {
    const char* name;
    const char* ownFile;  // the drawing's file before the command, in the test's folder; "" none
    const char* typed;    // "%" stands for the test's folder
    const char* written;  // the file that must exist afterwards; "" none
    const char* said;     // the history's last line; "%" the folder
  };
  const Case cases[] = {
      {"save without a file says so", "", "save", "",
       "The drawing has no file yet: SAVEAS FILE.dxf"},
      {"qsave is save", "", "qsave", "", "The drawing has no file yet: SAVEAS FILE.dxf"},
      {"saveas needs a name", "", "saveas", "", "Requires a file name: SAVEAS FILE.dxf"},
      {"saveas writes the named file", "", "saveas %/a.dxf", "a.dxf", "Saved %/a.dxf"},
      {"saveas in quotes", "", "saveas \"%/with space.dxf\"", "with space.dxf",
       "Saved %/with space.dxf"},
      {"saveas adds the extension", "", "_saveas %/b", "b.dxf", "Saved %/b.dxf"},
      {"save writes the own file", "own.dxf", "save", "own.dxf", "Saved %/own.dxf"},
      {"qsave writes the own file", "own.dxf", "QSAVE", "own.dxf", "Saved %/own.dxf"},
  };
  for (const Case& c : cases) {
    Folder folder;
    // The search restarts at the front after each replacement, so the folder's path must hold no
    // "%" of its own.
    const auto expand = [&](std::string s) {
      for (std::size_t at; (at = s.find('%')) != std::string::npos;) {
        s.replace(at, 1, folder.path.string());
      }
      return s;
    };
    Session s;
    // Must come before the line is drawn: setting the file marks the drawing as unchanged, and the
    // assertion below needs it changed.
    if (*c.ownFile != '\0') s.host.SetDrawingFile(folder / c.ownFile);
    s.host.TypeCommandInput("line");
    s.host.TypeCommandInput("0,0");
    s.host.TypeCommandInput("10,5");
    // An empty input is Enter. It ends the line command after one segment, the single live line
    // counted below.
    s.host.TypeCommandInput("");
    ASSERT_TRUE(s.host.modified()) << c.name;
    const std::size_t steps = s.host.undoSteps();

    s.host.TypeCommandInput(expand(c.typed));
    EXPECT_EQ(LastLine(s.host.commandHistory()), expand(c.said)) << c.name;
    EXPECT_TRUE(s.host.idle()) << c.name;
    // Saving is no step of the undo, and changes nothing in the drawing.
    EXPECT_EQ(s.host.undoSteps(), steps) << c.name;
    EXPECT_EQ(LiveLines(s.host.drawing()), 1u) << c.name;
    if (*c.written == '\0') {
      EXPECT_TRUE(s.host.modified()) << c.name;
      EXPECT_TRUE(fs::is_empty(folder.path)) << c.name;
      continue;
    }
    const std::string file = folder / c.written;
    EXPECT_FALSE(s.host.modified()) << c.name;
    EXPECT_EQ(s.host.drawingFile(), file) << c.name;
    EXPECT_EQ(s.host.config().fullName, file) << c.name;  // the document's name follows
    // Reading into an empty drawing shows that the line reached the file, not merely that a file
    // was created.
    Drawing back;
    ReadDxf(file, back);
    EXPECT_EQ(LiveLines(back), 1u) << c.name;
  }
}

TEST(SimSave, ARelativeNameIsTheWorkingFolders) {
  Folder folder;
  const fs::path was = fs::current_path();
  // The working folder belongs to the whole process, so it is put back right after the command,
  // before Folder removes the directory.
  fs::current_path(folder.path);
  Session s;
  s.host.TypeCommandInput("saveas plan.dxf");
  fs::current_path(was);
  EXPECT_TRUE(fs::exists(folder.path / "plan.dxf"));
  EXPECT_EQ(s.host.drawingFile(), folder / "plan.dxf");
}

TEST(SimSave, AFailedSaveKeepsTheFileTheNameAndTheChangedFlag) {
  Folder folder;
  Session s;
  s.host.SetDrawingFile(folder / "own.dxf");
  const std::string name = s.host.config().fullName;
  s.host.TypeCommandInput("circle");
  s.host.TypeCommandInput("1,1");
  s.host.TypeCommandInput("2");
  s.host.TypeCommandInput("saveas " + (folder / "no such folder/x.dxf"));
  // Searching backwards from position 0 can match only at the start, so this tests the prefix and
  // leaves the reason after it open.
  EXPECT_EQ(LastLine(s.host.commandHistory()).rfind("Not saved: ", 0), 0u)
      << s.host.commandHistory();
  EXPECT_TRUE(s.host.modified());
  EXPECT_EQ(s.host.drawingFile(), folder / "own.dxf");
  EXPECT_EQ(s.host.config().fullName, name);
}

TEST(SimSave, ChangedFlagFollowsEveryKindOfChangeAndEverySave) {
  Folder folder;
  Session s;
  s.AddLine({0, 0, 0}, {1, 0, 0});  // building the drawing before it is opened
  // Setting the file clears the flag, so the line built above does not count as a change.
  s.host.SetDrawingFile(folder / "d.dxf");
  EXPECT_FALSE(s.host.modified());
  (void)s.Doc().ModelSpace().AddLine(MakePoint3(0, 0, 0), MakePoint3(5, 5, 0));  // the tool's
  EXPECT_TRUE(s.host.modified());
  s.host.TypeCommandInput("save");
  EXPECT_FALSE(s.host.modified());
  s.host.TypeCommandInput("u");  // taking a change back changes the drawing again
  EXPECT_TRUE(s.host.modified());
  s.host.SaveDrawing(folder / "d.dxf");
  EXPECT_FALSE(s.host.modified());
  // Member 0 is the line built before the file was set; the undo above took back only the second
  // one.
  s.host.DeleteEntity(s.HandleOf(s.host.drawing().space(kModelSpace).members[0]));
  EXPECT_TRUE(s.host.modified());
}

TEST(SimSave, ADrawingReadFromAFileKeepsWhatTheHostDoesNotModel) {
  Folder folder;
  const std::string file = folder / "door.dxf";
  // The save below overwrites its file, so the test works on a copy and leaves the sample as it
  // is.
  fs::copy_file(std::string(KESTREL_DXF_SAMPLES) + "/wipeout_door.dxf", file);
  Session s;
  const DxfReport read = ReadDxf(file, s.host.drawing());
  // With nothing skipped, the comparison of the two reports at the end would prove nothing.
  ASSERT_FALSE(read.skipped.empty());  // MTEXT and WIPEOUT
  // Passing the report along gives the host what the reader skipped, so that the save can write it
  // back.
  s.host.SetDrawingFile(file, read);
  const std::size_t lines = LiveLines(s.host.drawing());
  s.host.TypeCommandInput("line");
  s.host.TypeCommandInput("0,0");
  s.host.TypeCommandInput("100,100");
  s.host.TypeCommandInput("");
  s.host.TypeCommandInput("save");
  EXPECT_EQ(LastLine(s.host.commandHistory()), "Saved " + file);

  Drawing back;
  const DxfReport again = ReadDxf(file, back);
  EXPECT_EQ(again.skipped, read.skipped);
  EXPECT_EQ(again.paperSpace, read.paperSpace);
  EXPECT_EQ(LiveLines(back), lines + 1);
}

}  // namespace
}  // namespace kestrel::sim::testing
