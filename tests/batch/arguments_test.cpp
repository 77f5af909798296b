// Arguments and files kestrel-batch cannot use end it with exit 2 and one line, before any work
// and without a file written or changed.

#include <gmock/gmock.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/batch/batch_fixture.h"

namespace kestrel::batch::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// One row of the table of refusals. The test looks for "says" somewhere in the error text, so a
// row needs only the part that tells its reason from the others. "says" goes through the same
// "{dir}" replacement as the arguments, which lets a row expect a full path in the message.
struct RefusedCase {
  const char* name;
  // Only the first "{dir}" of each argument is replaced, so one argument must not hold it twice.
  std::vector<std::string> args;  // "{dir}" stands for the test's folder, holding plan.dxf
  const char* says;
  // Rows that leave it out get false and run for every user. A row that sets it is skipped where
  // the system would allow the write.
  bool needsPermissions = false;  // the row relies on a folder that cannot be written
};

// Each row runs as a test of its own, so the body lays out its files anew and no row sees what
// another left.
class Refused : public TempDirTest, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(Refused, EndsWithExitTwoAndOneLine) {
  const RefusedCase& c = GetParam();
  const fs::path plan = dir_ / "plan.dxf";
  // The drawing comes first because the hard link below can only be made to a file that exists.
  WritePlan(plan);
  // The stream is a temporary that closes at the end of the statement, so the text is on disk
  // before the program runs.
  std::ofstream(dir_ / "notes.dxf") << "these are not drawings\n";
  fs::create_symlink(plan, dir_ / "link.dxf");
  // A second name for the same file, with no link to follow: comparing resolved paths would not
  // show that it is the drawing, only comparing the files themselves does.
  fs::create_hard_link(plan, dir_ / "hard.dxf");
  // Nothing ever writes to this FIFO. Opening one for reading normally waits for a writer, so a
  // program that opened it before looking at its type would hang here instead of ending with exit
  // 2.
  ASSERT_EQ(::mkfifo((dir_ / "pipe").c_str(), 0600), 0);
  // Here the link itself is not the FIFO, so the refusal depends on looking at what the link leads
  // to.
  fs::create_symlink(dir_ / "pipe", dir_ / "pipe-link.dxf");
  fs::create_directory(dir_ / "locked");
  // Write permission is taken away, while the execute bit stays so that paths inside can still be
  // looked up. What then fails is creating a file, which gives the "Permission denied" its row
  // expects.
  fs::permissions(dir_ / "locked", fs::perms::owner_read | fs::perms::owner_exec);
  // Asks the system whether the write would be allowed instead of trusting the mode just set,
  // since root passes regardless of it. access returns 0 when it is allowed.
  if (c.needsPermissions && ::access((dir_ / "locked").c_str(), W_OK) == 0) {
    GTEST_SKIP() << "a folder without write permission is writable all the same here "
                    "(running as root): the refusal cannot be seen";
  }
  // Both snapshots are taken after the last set-up step and before the run, so any difference
  // later comes from the program.
  const std::string planText = ReadText(plan);
  const std::vector<std::string> files = FilesIn(dir_);

  // Takes its text by value and edits that copy, so the shared row stays as it was. The 5 is the
  // length of "{dir}": with the folder /tmp/t, "{dir}/plan.dxf" becomes "/tmp/t/plan.dxf". Text
  // without the mark, such as "/dev/null", comes back unchanged.
  const auto inDir = [&](std::string text) {
    if (const auto at = text.find("{dir}"); at != std::string::npos) {
      text.replace(at, 5, dir_.string());
    }
    return text;
  };
  std::vector<std::string> args;
  for (const std::string& a : c.args) args.push_back(inDir(a));
  const Outcome run = Batch(args);
  EXPECT_EQ(run.code, 2);
  EXPECT_EQ(run.out, "");
  EXPECT_THAT(run.err, StartsWith("kestrel-batch: "));
  EXPECT_THAT(run.err, HasSubstr(inDir(c.says)));
  // The first line break must also be the last character: for "ab\n" find gives 2 and the size
  // less one is 2. A second line or a missing line break makes them differ. Empty text would pass,
  // as both sides become npos, but the prefix check above rules it out.
  EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line: " << run.err;
  EXPECT_EQ(FilesIn(dir_), files) << "nothing written";
  // The list of files cannot show a drawing rewritten in place, which is what the rows naming it
  // as output, directly or through a link, could cause.
  EXPECT_EQ(ReadText(plan), planText);
}

// A row should have one thing wrong, or another refusal may come first; many therefore carry
// --dry-run, which makes -o unnecessary. Repeats count across spellings and the message names the
// later one: "-o" then "--output" reports --output. Of "DOOR,box,Window" only the two names the
// drawing lacks are listed, in the order given.
INSTANTIATE_TEST_SUITE_P(
    Arguments, Refused,
    ::testing::Values(
        RefusedCase{"nothing", {}, "missing the task"},
        RefusedCase{"an unknown task",
                    {"trim", "{dir}/plan.dxf", "-o", "{dir}/out.dxf"},
                    "unknown task \"trim\""},
        RefusedCase{"no input", {"cut", "-o", "{dir}/out.dxf"}, "missing the input drawing"},
        RefusedCase{"two inputs",
                    {"cut", "{dir}/plan.dxf", "{dir}/link.dxf", "-o", "{dir}/out.dxf"},
                    "one input drawing only"},
        RefusedCase{"no output", {"join", "{dir}/plan.dxf"}, "missing -o"},
        RefusedCase{"a join option for the cut",
                    {"cut", "{dir}/plan.dxf", "-o", "{dir}/out.dxf", "--join-any"},
                    "--join-any is an option of the join"},
        RefusedCase{"a cut option for the join",
                    {"join", "{dir}/plan.dxf", "-o", "{dir}/out.dxf", "--no-marks"},
                    "--no-marks is an option of the cut"},
        RefusedCase{"an output option without its file",
                    {"cut", "{dir}/plan.dxf", "-o"},
                    "-o needs a value"},
        RefusedCase{"an empty output name",
                    {"cut", "{dir}/plan.dxf", "--output="},
                    "--output needs a file name"},
        RefusedCase{"two outputs",
                    {"cut", "{dir}/plan.dxf", "-o", "{dir}/a.dxf", "-o", "{dir}/b.dxf"},
                    "-o is given twice"},
        RefusedCase{"an output under both spellings",
                    {"cut", "{dir}/plan.dxf", "-o", "{dir}/a.dxf", "--output", "{dir}/b.dxf"},
                    "--output is given twice"},
        RefusedCase{"an empty output name after a space",
                    {"cut", "{dir}/plan.dxf", "-o", ""},
                    "-o needs a file name"},
        RefusedCase{"a switch twice",
                    {"cut", "{dir}/plan.dxf", "--dry-run", "--dry-run"},
                    "--dry-run is given twice"},
        RefusedCase{"the help under both spellings", {"-h", "--help"}, "--help is given twice"},
        RefusedCase{"an empty value for a switch",
                    {"cut", "{dir}/plan.dxf", "--dry-run", "--json="},
                    "--json takes no value"},
        RefusedCase{"an empty block list",
                    {"cut", "{dir}/plan.dxf", "--dry-run", "--blocks="},
                    "--blocks: a name is empty"},
        RefusedCase{"an unknown option with a value",
                    {"cut", "{dir}/plan.dxf", "--dry-run", "--fast=yes"},
                    "unknown option --fast (see --help)"},
        RefusedCase{"an unknown option",
                    {"cut", "{dir}/plan.dxf", "-o", "{dir}/o.dxf", "--fast"},
                    "unknown option --fast"},
        RefusedCase{"a value for a switch",
                    {"cut", "{dir}/plan.dxf", "--dry-run=yes"},
                    "--dry-run takes no value"},
        RefusedCase{"an empty block name",
                    {"cut", "{dir}/plan.dxf", "--dry-run", "--blocks", "A,,B"},
                    "--blocks: a name is empty"},
        RefusedCase{"a layer filter twice",
                    {"cut", "{dir}/plan.dxf", "--dry-run", "--layers", "A", "--layers=B"},
                    "--layers is given twice"},
        RefusedCase{"an input that is not there",
                    {"cut", "{dir}/gone.dxf", "-o", "{dir}/out.dxf"},
                    "gone.dxf"},
        RefusedCase{"an input that is a folder", {"cut", "{dir}", "-o", "{dir}/out.dxf"}, "{dir}"},
        RefusedCase{"an input that is not DXF",
                    {"cut", "{dir}/notes.dxf", "-o", "{dir}/out.dxf"},
                    "notes.dxf"},
        RefusedCase{"the input as output",
                    {"cut", "{dir}/plan.dxf", "-o", "{dir}/plan.dxf"},
                    "is the input drawing"},
        RefusedCase{"the input as output by a longer way",
                    {"join", "{dir}/plan.dxf", "-o", "{dir}/no/../plan.dxf"},
                    "is the input drawing"},
        RefusedCase{"the input as output through a link",
                    {"cut", "{dir}/plan.dxf", "-o", "{dir}/link.dxf"},
                    "is the input drawing"},
        RefusedCase{"the input as output under a second name",
                    {"cut", "{dir}/hard.dxf", "-o", "{dir}/plan.dxf", "--dry-run"},
                    "is the input drawing"},
        RefusedCase{"an output in no folder",
                    {"cut", "{dir}/plan.dxf", "-o", "{dir}/none/out.dxf"},
                    "the folder {dir}/none does not exist"},
        RefusedCase{
            "an output that is a folder", {"cut", "{dir}/plan.dxf", "-o", "{dir}"}, "is a folder"},
        RefusedCase{"an output that is a FIFO",
                    {"cut", "{dir}/plan.dxf", "-o", "{dir}/pipe"},
                    "{dir}/pipe: cannot be written: is a FIFO"},
        RefusedCase{"an output that links to a FIFO",
                    {"cut", "{dir}/plan.dxf", "-o", "{dir}/pipe-link.dxf"},
                    "pipe-link.dxf: cannot be written: is a FIFO"},
        RefusedCase{"an output that is a device",
                    {"join", "{dir}/plan.dxf", "-o", "/dev/null"},
                    "/dev/null: cannot be written: is a device"},
        RefusedCase{"an output folder that cannot be written",
                    {"cut", "{dir}/plan.dxf", "-o", "{dir}/locked/out.dxf"},
                    "locked/out.dxf: cannot be written: Permission denied",
                    true},
        RefusedCase{"an input that is a FIFO with no writer",
                    {"cut", "{dir}/pipe", "-o", "{dir}/out.dxf"},
                    "{dir}/pipe: is a FIFO, not a file"},
        RefusedCase{"an input that is a device",
                    {"cut", "/dev/zero", "-o", "{dir}/out.dxf"},
                    "/dev/zero: is a device, not a file"},
        RefusedCase{"a block the drawing lacks",
                    {"cut", "{dir}/plan.dxf", "-o", "{dir}/out.dxf", "--blocks", "DOOR"},
                    "--blocks: the drawing has no block \"DOOR\""},
        RefusedCase{"blocks the drawing lacks among those it has",
                    {"join", "{dir}/plan.dxf", "--dry-run", "--blocks", "DOOR,box,Window"},
                    "--blocks: the drawing has no blocks \"DOOR\", \"Window\""}),
    kestrel::testing::CaseName<RefusedCase>);

// What is read from arguments that can be used, whatever their order and spelling.
TEST(Arguments, OptionsAreReadInEveryPlaceAndSpelling) {
  // The last two fields have defaults, so a row can stop after its output. An empty output stands
  // for none given.
  struct Case {
    const char* name;
    std::vector<std::string> args;
    Task task;
    std::string input, output;
    std::vector<std::string> blocks = {};
    bool dryRun = false;
  };
  // Only the first equals sign splits an option from its value, so "--output=x=y.dxf" gives
  // "x=y.dxf". After -o the next argument is taken as it stands, even "-b.dxf", and a dash alone
  // counts as a drawing, not an option.
  const Case cases[] = {
      {"options after the drawing", {"cut", "a.dxf", "-o", "b.dxf"}, Task::kCut, "a.dxf", "b.dxf"},
      {"options first", {"--output", "b.dxf", "join", "a.dxf"}, Task::kJoin, "a.dxf", "b.dxf"},
      {"a value after the sign", {"cut", "--output=b.dxf", "a.dxf"}, Task::kCut, "a.dxf", "b.dxf"},
      {"a value that holds the sign",
       {"cut", "a.dxf", "--output=x=y.dxf"},
       Task::kCut,
       "a.dxf",
       "x=y.dxf"},
      {"a value that begins with a dash",
       {"cut", "a.dxf", "-o", "-b.dxf"},
       Task::kCut,
       "a.dxf",
       "-b.dxf"},
      {"a lone dash is a drawing", {"cut", "-", "-o", "b.dxf"}, Task::kCut, "-", "b.dxf"},
      {"names and switches between",
       {"cut", "--blocks", "A,b", "a.dxf", "--dry-run"},
       Task::kCut,
       "a.dxf",
       "",
       {"A", "b"},
       true},
  };
  for (const Case& c : cases) {
    // All rows share one test, so this puts the row's name into any failure message.
    SCOPED_TRACE(c.name);
    // The first entry takes the place of the program's name, as in main. The pointers borrow from
    // the row's strings, which outlive the call. No null pointer closes the list, so the count is
    // its only bound.
    std::vector<const char*> argv{"kestrel-batch"};
    for (const std::string& a : c.args) argv.push_back(a.c_str());
    // None of the named drawings is created here, so reading the arguments must not depend on
    // their being there.
    const Options o = ParseArguments(static_cast<int>(argv.size()), argv.data());
    EXPECT_EQ(o.task, c.task);
    EXPECT_EQ(o.input, c.input);
    // No output and an empty one look alike here, which loses nothing because an empty name is
    // refused in the table above.
    EXPECT_EQ(o.output.value_or(""), c.output);
    EXPECT_EQ(o.blocks, c.blocks);
    EXPECT_EQ(o.dryRun, c.dryRun);
    EXPECT_FALSE(o.help);
  }
}

class Program : public TempDirTest {};

TEST_F(Program, SummaryOnStandardOutputAndNothingElseWhenErrorIsNoTerminal) {
  WritePlan(dir_ / "plan.dxf");
  // The arguments travel as one string, so the quotes keep each path a single argument even if the
  // folder's name holds a space.
  const auto ok = kestrel::testing::RunProgram(
      KESTREL_BATCH_EXE, "cut '" + Path("plan.dxf") + "' -o '" + Path("out.dxf") + "'");
  EXPECT_EQ(ok.code, 0) << ok.err;
  // The counts belong to the drawing WritePlan makes and must change along with it. Only the start
  // is compared, leaving the rest of the summary free.
  EXPECT_THAT(ok.out, StartsWith(Path("plan.dxf") + ": cut at 3 of 5 block references"));
  EXPECT_EQ(ok.err, "");
  EXPECT_TRUE(fs::is_regular_file(Path("out.dxf")));

  // This also lacks a drawing and an output, so it shows that the unknown option is reported ahead
  // of them. Unlike the table, it compares the whole line, with its ending.
  const auto refused = kestrel::testing::RunProgram(KESTREL_BATCH_EXE, "cut --now");
  EXPECT_EQ(refused.code, 2);
  EXPECT_EQ(refused.out, "");
  EXPECT_EQ(refused.err, "kestrel-batch: unknown option --now (see --help)\n");

  // Help needs no task and is a success: it goes to standard output with exit 0, where a refusal
  // goes to standard error.
  const auto help = kestrel::testing::RunProgram(KESTREL_BATCH_EXE, "--help");
  EXPECT_EQ(help.code, 0);
  EXPECT_EQ(help.out, HelpText());
  EXPECT_EQ(help.err, "");
}

}  // namespace
}  // namespace kestrel::batch::testing
