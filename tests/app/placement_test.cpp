/*
 * Checks where the form opens, what closing it writes and which file is used. The fixture gives
 * each test an empty folder and points the executable path into it, so the form's placement file
 * lands there. FormCreate reads that file and the screen size, and FormDestroy writes the place
 * back. Tests therefore set the file, the screen and the path before calling either.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "app/form72.h"
#include "tests/app/fake_services.h"

namespace kestrel {
namespace {

namespace fs = std::filesystem;

// Opened in binary so that the line endings reach the comparison unchanged. A file that cannot be
// opened yields an empty string.
std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// A fresh folder per test holding the executable's would-be placement file.
class PlacementTest : public ::testing::Test {
 protected:
  // The form is built before the executable path is set. That works because the path is asked for
  // when the form opens or closes, not when it is constructed.
  PlacementTest() : form(services, services) {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name =
        std::string("kestrel_placement_") + info->test_suite_name() + "_" + info->name();
    // Parameterised tests have slashes in their suite and test names, which would otherwise be
    // taken as nested folders.
    for (char& c : name) {
      if (c == '/') c = '_';
    }
    dir = fs::path(::testing::TempDir()) / name;
    // Clears what an interrupted earlier run may have left, since the folder name is the same each
    // time.
    fs::remove_all(dir);
    fs::create_directories(dir);
    services.executable = (dir / "kestrel").string();
  }
  ~PlacementTest() override { fs::remove_all(dir); }

  // The temporary stream is closed at the end of the statement, so the text is on disk before the
  // form reads it.
  void WriteIni(const std::string& text) { std::ofstream(dir / "kestrel.ini") << text; }

  fs::path dir;
  // Must stay above form, which is constructed from it.
  testing::ScreenOnlyServices services;
  TForm72 form;
};

struct StartCase {
  const char* name;
  const char* ini;  // null: no file
  int screenWidth, screenHeight;
  // The default is half the free space, rounded down: (1920 - 554) / 2 = 683 and (1080 - 447) / 2
  // = 316. A place beyond screen minus window is pulled back to it, 1366 and 633 here; a negative
  // one is kept. The limit also applies to the default: on a 500 x 400 screen the centre would be
  // -27, but 500 - 554 gives -54.
  int left, top;
};
void PrintTo(const StartCase& c, std::ostream* os) { *os << c.name; }

// Window 554 x 447 (the form's default outer size).
const StartCase kStartCases[] = {
    {"NoFileCentres", nullptr, 1920, 1080, 683, 316},
    {"OddRemainderDropped", nullptr, 1921, 1081, 683, 317},
    {"StoredPlaceUsed", "[Form]\nLeft=100\nTop=50\n", 1920, 1080, 100, 50},
    {"LeftBeyondRightEdgeIsPulledBack", "[Form]\nLeft=5000\nTop=50\n", 1920, 1080, 1366, 50},
    {"TopBeyondBottomEdgeIsPulledBack", "[Form]\nLeft=10\nTop=900\n", 1920, 1080, 10, 633},
    {"NegativeLeftKept", "[Form]\nLeft=-300\nTop=-20\n", 1920, 1080, -300, -20},
    {"TextTopUsesDefaultLeftHonoured", "[Form]\nLeft=100\nTop=abc\n", 1920, 1080, 100, 316},
    {"TrailingTextIsNotAnInteger", "[Form]\nLeft=12abc\nTop=50\n", 1920, 1080, 683, 50},
    {"TooLargeForInt32UsesDefault", "[Form]\nLeft=2147483648\nTop=50\n", 1920, 1080, 683, 50},
    {"LargestInt32IsPulledBackWithoutOverflow", "[Form]\nLeft=2147483647\nTop=2147483647\n", 1920,
     1080, 1366, 633},
    {"SmallestInt32Kept", "[Form]\nLeft=-2147483648\nTop=0\n", 1920, 1080, -2147483647 - 1, 0},
    {"EmptyValueUsesDefault", "[Form]\nLeft=\nTop=50\n", 1920, 1080, 683, 50},
    {"BlanksAroundValueAllowed", "[Form]\nLeft = 100 \nTop=\t50\n", 1920, 1080, 100, 50},
    {"NamesIgnoreCase", "[form]\nLEFT=100\ntop=50\n", 1920, 1080, 100, 50},
    {"OtherSectionIgnored", "[Other]\nLeft=100\nTop=50\n", 1920, 1080, 683, 316},
    {"WindowsLineEndings", "[Form]\r\nLeft=100\r\nTop=50\r\n", 1920, 1080, 100, 50},
    {"GarbageFileUsesDefault", "\x01\x02 not an ini\n=\n[", 1920, 1080, 683, 316},
    {"ScreenSmallerThanWindow", nullptr, 500, 400, -54, -47},
};

// Joins the folder fixture with the row parameter, which lets TEST_P use the same set-up as the
// TEST_F tests.
class FormCreateTest : public PlacementTest, public ::testing::WithParamInterface<StartCase> {};

TEST_P(FormCreateTest, PlacesTheWindow) {
  const StartCase& c = GetParam();
  if (c.ini != nullptr) WriteIni(c.ini);
  services.screen = {c.screenWidth, c.screenHeight};
  form.FormCreate();
  EXPECT_EQ(form.Left, c.left);
  EXPECT_EQ(form.Top, c.top);
}

INSTANTIATE_TEST_SUITE_P(Cases, FormCreateTest, ::testing::ValuesIn(kStartCases),
                         [](const auto& row) { return std::string(row.param.name); });

TEST_F(PlacementTest, CloseWritesThePlaceAndTheNextStartOpensThere) {
  form.FormCreate();
  form.Left = 123;
  form.Top = -45;
  form.FormDestroy();
  EXPECT_EQ(ReadAll(dir / "kestrel.ini"), "[Form]\r\nLeft=123\r\nTop=-45\r\n");

  // A second form on the same services computes the same file path, as the next start of the
  // program would.
  TForm72 next(services, services);
  next.FormCreate();
  EXPECT_EQ(next.Left, 123);
  EXPECT_EQ(next.Top, -45);
}

// Closing updates keys where they stand, so Top stays ahead of Left. Unknown keys and sections
// survive, and the line endings become CRLF throughout. FormCreate was not called, so the close
// itself has to read the existing content.
TEST_F(PlacementTest, CloseKeepsOtherContentOfTheFile) {
  WriteIni("[Form]\nTop=7\nExtra=x\nLeft=1\n[Other]\nKey=value\n");
  form.Left = 10;
  form.Top = 20;
  form.FormDestroy();
  EXPECT_EQ(ReadAll(dir / "kestrel.ini"),
            "[Form]\r\nTop=20\r\nExtra=x\r\nLeft=10\r\n[Other]\r\nKey=value\r\n");
}

// CheckBox1 is off at the first start, and as it was left at the next; a file of a tool that
// never turned it on gets no key for it.
TEST_F(PlacementTest, CheckBox1IsKeptBesideThePlace) {
  struct Case {
    const char* name;
    const char* file;  // before the start; null: none
    bool startsOn;
    bool leftOn;
    const char* written;
  };
  // The key is written when the box is on or when the file already has it. In a new file it
  // follows Left and Top; in an existing one it keeps its position. A value such as "yes" reads as
  // off and is replaced by 0.
  const Case cases[] = {
      {"first start, left off", nullptr, false, false, "[Form]\r\nLeft=1\r\nTop=2\r\n"},
      {"first start, left on", nullptr, false, true, "[Form]\r\nLeft=1\r\nTop=2\r\nLive=1\r\n"},
      {"on before, left off", "[Form]\nLive=1\n", true, false,
       "[Form]\r\nLive=0\r\nLeft=1\r\nTop=2\r\n"},
      {"not a one is off", "[Form]\nLive=yes\n", false, false,
       "[Form]\r\nLive=0\r\nLeft=1\r\nTop=2\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one folder, so the file written by the previous case has to go first.
    fs::remove(dir / "kestrel.ini");
    if (c.file != nullptr) WriteIni(c.file);
    TForm72 f(services, services);
    f.FormCreate();
    EXPECT_EQ(f.CheckBox1.Checked(), c.startsOn);
    f.CheckBox1.SetChecked(c.leftOn);
    f.Left = 1;
    f.Top = 2;
    f.FormDestroy();
    EXPECT_EQ(ReadAll(dir / "kestrel.ini"), c.written);
  }
}

// The folder is never created, so the file cannot be opened for writing. The message must contain
// the full path.
TEST_F(PlacementTest, UnwritableFileIsAnErrorNamingTheFile) {
  services.executable = (dir / "missing-folder" / "kestrel").string();
  const std::string file = (dir / "missing-folder" / "kestrel.ini").string();
  try {
    form.FormDestroy();
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find(file), std::string::npos) << e.what();
  }
}

struct PathCase {
  const char* name;
  const char* executable;
  const char* placement;
};
void PrintTo(const PathCase& c, std::ostream* os) { *os << c.name; }

// A dot counts as the start of an extension only after the last separator, and both slash and
// backslash are separators whatever the platform. Of two extensions just the last is replaced.
const PathCase kPathCases[] = {
    {"NoExtension", "/opt/kestrel/kestrel", "/opt/kestrel/kestrel.ini"},
    {"WindowsExecutable", "C:\\Tools\\Kestrel.exe", "C:\\Tools\\Kestrel.ini"},
    {"DotInFolderOnly", "/opt/k.d/kestrel", "/opt/k.d/kestrel.ini"},
    {"DotInWindowsFolderOnly", "C:\\k.d\\kestrel", "C:\\k.d\\kestrel.ini"},
    {"LastExtensionReplaced", "/opt/kestrel.bin.exe", "/opt/kestrel.bin.ini"},
};

class PlacementFileTest : public ::testing::TestWithParam<PathCase> {};

// Compares the computed path alone; the folders in the table need not exist.
TEST_P(PlacementFileTest, ReplacesTheExtension) {
  testing::ScreenOnlyServices services;
  services.executable = GetParam().executable;
  TForm72 form(services, services);
  EXPECT_EQ(form.PlacementFile(), GetParam().placement);
}

INSTANTIATE_TEST_SUITE_P(Cases, PlacementFileTest, ::testing::ValuesIn(kPathCases),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace kestrel
