// The front ends' journal, as the placement file turns it on.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/session_journal.h"
#include "tests/app/fake_services.h"

namespace kestrel {
namespace {

namespace fs = std::filesystem;

// journal and refused tell two kinds of off apart: not asked for, and asked for but impossible to
// write.
struct Case {
  const char* name;
  const char* ini;       // the placement file's text; null: no file
  const char* journal;   // the journal expected, relative to the folder; null: off
  bool refused = false;  // the status line says the file cannot be written
};

class SessionJournalCase : public ::testing::TestWithParam<Case> {};

TEST_P(SessionJournalCase, IsOnOnlyWhenThePlacementFileNamesAFile) {
  const Case& c = GetParam();
  // The process id keeps test processes running at the same time out of each other's folders.
  const fs::path dir = fs::path(::testing::TempDir()) /
                       ("kestrel_journal_" + std::string(c.name) + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  testing::ScreenOnlyServices inner;
  inner.executable = (dir / "Kestrel.exe").string();
  if (c.ini != nullptr) std::ofstream(dir / "Kestrel.ini") << c.ini;
  {
    // The inner scope destroys the form and then the journal before the file is read. The form
    // comes second because it uses the journal's services.
    SessionJournal journal(inner, inner, "Kestrel.exe");
    TForm72 form(journal.services(), journal.objects());
    journal.Attach(form);
    // When off, the journal hands back the very objects it was given; when on, it puts its own in
    // front of them.
    EXPECT_EQ(&journal.services() == &inner, c.journal == nullptr);
    EXPECT_EQ(&journal.objects() == &inner, c.journal == nullptr);
    EXPECT_EQ(form.Status.Text().find("cannot be written") != std::string::npos, c.refused)
        << form.Status.Text();
    form.Click("Button1");  // no host: the task looks for its window and ends
  }
  if (c.journal != nullptr) {
    std::ifstream in(dir / c.journal);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    // The header, the click, one service call and the end of the click. Asserted because the lines
    // are indexed below.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], R"({"journal":1,"program":"Kestrel.exe"})");
    const char* const parts[] = {
        R"("user":"click","control":"Button1")",
        R"("service":"FindTopLevelWindow","args":["nanoCAD 5"],"result":0.0)",
        R"("user":"done","control":"Button1")"};
    // Looks for fragments, so further fields in a line do not matter; i + 1 skips the header.
    for (std::size_t i = 0; i < 3; ++i) {
      EXPECT_NE(lines[i + 1].find(parts[i]), std::string::npos) << lines[i + 1];
    }
  }
  fs::remove_all(dir);
}

// A relative name is resolved against the placement file's folder. An empty name means off without
// a complaint, whereas a missing folder also sets the status line.
const Case kCases[] = {
    {"none", nullptr, nullptr},
    {"other_sections", "[Form]\nLeft=10\n", nullptr},
    {"empty_name", "[Journal]\nFile=\n", nullptr},
    {"relative", "[Journal]\nFile=j.jsonl\n", "j.jsonl"},
    {"any_case", "[journal]\nfile=session.jsonl\n", "session.jsonl"},
    {"missing_folder", "[Journal]\nFile=no/such/j.jsonl\n", nullptr, true},
};
INSTANTIATE_TEST_SUITE_P(Cases, SessionJournalCase, ::testing::ValuesIn(kCases),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace kestrel
