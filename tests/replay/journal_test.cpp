// The call journal, the member table it names objects by, and playback of journals.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "host/journal.h"
#include "host/member_table.h"
#include "replay/playback.h"
#include "replay/session.h"
#include "tests/replay/harness.h"
#include "tests/replay/scenario_names.h"
#include "tests/support/test_names.h"

namespace kestrel::replay {
namespace {

namespace fs = std::filesystem;

// Scenarios are run against a host in the same process while a sink records each call, and the
// recorded text is then played back and compared with the session's own output. Record makes the
// journal, PlayText feeds it to playback and StepDifference reports the first step that disagrees.
// The parameterized tests do this for each scenario and check the recorded calls against the
// member table. The remaining tests change or cut a journal, pin the text of values and messages,
// run the real program and play stored journals.
class Collect final : public JournalSink {
 public:
  // Copies the entry, since the reference belongs to the caller, so the entries can be examined
  // once the session has ended.
  void Write(const JournalEntry& entry) override { entries.push_back(entry); }
  std::vector<JournalEntry> entries;
};

struct Recorded {
  Json output;
  std::string journal;  // the JSON lines
};

// The scenario run as kestrel-replay --journal runs it.
Recorded Record(const std::string& name, JournalSink* extra = nullptr) {
  // The scenario's own directory is also passed on below as the base directory, as running the
  // program on that file would need.
  const fs::path file = fs::path(KESTREL_SCENARIOS) / (name + ".json");
  std::ostringstream lines;
  JsonLinesSink sink(lines, "kestrel-replay");
  struct Both final : JournalSink {
    JournalSink* a;
    JournalSink* b;
    void Write(const JournalEntry& e) override {
      // The JSON sink comes first and is required; the second sink is optional and null in most
      // calls.
      a->Write(e);
      if (b != nullptr) b->Write(e);
    }
  } both;
  both.a = &sink;
  both.b = extra;
  Scenario s(ReadScenarioFile(file), file.parent_path());
  const std::unique_ptr<HostSide> local = LocalHost(s.host());
  Recorded r;
  // The journal holds only a pointer to the fan-out sink, so both sinks and the stream are locals
  // declared before the session and outlive it.
  r.output = RunSession(*local, s.clicks(), s.events(), s.live(), Journal::Make(&both));
  // Read only after the session has returned, so the text holds the calls of the whole run.
  r.journal = lines.str();
  return r;
}

// "J.jsonl" is only the name that messages use for the source; no such file is opened.
PlaybackResult PlayText(const std::string& lines) {
  std::istringstream in(lines);
  return Play(ReadJournal(in, "J.jsonl"));
}

// What a played session shows of each step, beside what the recorded one showed.
std::string StepDifference(const Json& recorded, const Json& played) {
  // Compared first because the loop below indexes both arrays by the recorded count.
  if (recorded["steps"].size() != played["steps"].size()) {
    return "steps: " + std::to_string(played["steps"].size()) + " where " +
           std::to_string(recorded["steps"].size()) + " were recorded";
  }
  for (std::size_t i = 0; i < recorded["steps"].size(); ++i) {
    const Json& r = recorded["steps"][i];
    const Json& p = played["steps"][i];
    for (const char* key :
         {"memo", "messageBoxes", "windowStates", "combo", "calls", "status", "failures"}) {
      // A key missing on one side reads as null, so a key absent from both sides matches. Other
      // keys of the output, such as the drawing, are not compared, since playback is judged by its
      // steps.
      if (r.value(key, Json()) != p.value(key, Json())) {
        return "steps[" + std::to_string(i) + "]." + key + ": " + p.value(key, Json()).dump() +
               " where " + r.value(key, Json()).dump() + " was recorded";
      }
    }
  }
  // An empty text means no difference, which lets callers compare with "" and get the difference
  // printed on failure.
  return {};
}

class JournalScenario : public ::testing::TestWithParam<std::string> {};

// Every host call of the scenario is in the member table, with the shape the tool used.
TEST_P(JournalScenario, EveryHostCallIsInTheMemberTableWithItsShape) {
  Collect calls;
  (void)Record(GetParam(), &calls);
  std::vector<std::string> unknown;
  for (const JournalEntry& e : calls.entries) {
    // Service calls are journalled too but have no role or member to look up, so they are passed
    // over.
    if (e.kind != JournalEntry::Kind::kHost) continue;
    const std::string call = e.role + "." + e.member + " " + e.op;
    // A query names an interface, not a member: its first argument is the interface id as text,
    // and it is enough that the id maps to a role.
    if (e.op == "query") {
      const Guid iid = Guid::Parse(e.args.at(0).ToText());
      if (RoleOfInterface(iid).empty()) unknown.push_back(call + " " + e.args[0].ToText());
      continue;
    }
    // Whatever is neither "get" nor "put" counts as a method here; queries have already left the
    // loop.
    const MemberOp op = e.op == "get"   ? MemberOp::kGet
                        : e.op == "put" ? MemberOp::kPut
                                        : MemberOp::kMethod;
    const HostMember* member = FindHostMember(e.role, e.member, op);
    if (member == nullptr) {
      unknown.push_back(call + ": not in the table");
      continue;
    }
    // A call that failed has no result to judge, so null is passed and only its arguments are
    // checked.
    const std::string shape = ShapeDifference(*member, e.args, e.error ? nullptr : &e.result);
    // The + binds tighter than +=, so the shape text is appended to a temporary, giving for
    // example "Layers.Count get: result: r8 where i4 is expected".
    if (!shape.empty()) unknown.push_back(call + ": " += shape);
  }
  // Mismatches are gathered instead of stopping at the first, so one run lists all that the table
  // lacks for this scenario.
  EXPECT_TRUE(unknown.empty()) << ::testing::PrintToString(unknown);
}

// The journal of a session, played back, shows what the session showed, call for call.
TEST_P(JournalScenario, PlaybackShowsWhatTheSessionShowed) {
  const Recorded r = Record(GetParam());
  const PlaybackResult played = PlayText(r.journal);
  EXPECT_EQ(played.difference.value_or(""), "");
  EXPECT_EQ(StepDifference(r.output, played.output), "");
}

// Test names may hold only letters, digits and underscores, hence the sanitizing of scenario
// names.
INSTANTIATE_TEST_SUITE_P(Scenarios, JournalScenario,
                         ::testing::ValuesIn(ScenarioNames(KESTREL_SCENARIOS)),
                         [](const auto& row) { return kestrel::testing::Sanitized(row.param); });
// Without this, GoogleTest reports a failure when the scenario list is empty.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(JournalScenario);

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Undoes Lines for text that ends in a newline, so an unchanged journal would come back as it was.
std::string Join(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += l + "\n";
  return out;
}

// A journal with one call changed is caught at that call, whatever was changed.
TEST(Playback, ACallChangedIsCaughtAtThatCall) {
  const std::vector<std::string> lines = Lines(Record("cut_lines_at_block").journal);
  // The first call with a text argument, and the first call that returns an object.
  std::size_t textCall = 0, objectCall = 0, serviceCall = 0;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const Json e = Json::parse(lines[i]);
    if (serviceCall == 0 && e.contains("service") && !e["args"].empty()) serviceCall = i;
    if (!e.contains("object")) continue;
    if (textCall == 0 && !e["args"].empty() && e["args"][0].is_string()) textCall = i;
    // Typed values such as {"i4":7} are JSON objects as well, so the "object" key is what marks a
    // returned host object.
    if (objectCall == 0 && e.contains("result") && e["result"].is_object() &&
        e["result"].contains("object")) {
      objectCall = i;
    }
  }
  ASSERT_NE(textCall, 0u);
  ASSERT_NE(objectCall, 0u);
  ASSERT_NE(serviceCall, 0u);

  struct Case {
    const char* name;
    std::size_t line;
    std::function<void(Json&)> change;
  };
  const std::vector<Case> cases = {
      {"member", objectCall, [](Json& e) { e["member"] = e["member"].get<std::string>() + "X"; }},
      {"argument", textCall, [](Json& e) { e["args"][0] = e["args"][0].get<std::string>() + "!"; }},
      {"argument type", textCall,
       [](Json& e) {
         // The double braces build the object {"i4":1}, the journal's form of a 32-bit integer, so
         // the kind of the argument changes and not just its text.
         e["args"][0] = Json{{"i4", 1}};
       }},
      {"an argument more", textCall, [](Json& e) { e["args"].push_back(nullptr); }},
      {"operation", objectCall, [](Json& e) { e["op"] = e["op"] == "get" ? "method" : "get"; }},
      {"service", serviceCall, [](Json& e) { e["service"] = "IsWindow"; }},
      {"service argument", serviceCall, [](Json& e) { e["args"][0] = "another window"; }},
  };
  for (const Case& c : cases) {
    // Each case starts from the untouched lines, so exactly one call differs per playback.
    std::vector<std::string> changed = lines;
    Json e = Json::parse(changed[c.line]);
    // Taken from the entry itself, as the message counts by "seq" and not by line. With seq 12 the
    // message must begin "call 12 differs: expected ".
    const int seq = e["seq"].get<int>();
    c.change(e);
    changed[c.line] = e.dump();
    const PlaybackResult played = PlayText(Join(changed));
    ASSERT_TRUE(played.difference.has_value()) << c.name;
    EXPECT_EQ(played.difference->rfind("call " + std::to_string(seq) + " differs: expected ", 0),
              0u)
        << c.name << ": " << *played.difference;
  }

  // A call the journal has that the tool no longer makes, and one the journal lacks.
  std::vector<std::string> extra = lines;
  // The call now stands twice in a row, so the second copy is expected where the tool has already
  // gone on to its next call.
  extra.insert(extra.begin() + static_cast<std::ptrdiff_t>(objectCall), extra[objectCall]);
  EXPECT_TRUE(PlayText(Join(extra)).difference.has_value());
  std::vector<std::string> cut(lines.begin(),
                               lines.begin() + static_cast<std::ptrdiff_t>(textCall));
  const PlaybackResult ended = PlayText(Join(cut));
  ASSERT_TRUE(ended.difference.has_value());
  EXPECT_EQ(ended.difference->rfind("the journal ends", 0), 0u) << *ended.difference;
}

TEST(Playback, AJournalOfAnotherFormatSaysSoInOneLine) {
  struct Case {
    const char* header;
    const char* says;
  };
  // Version 1 is the only one accepted, and both neighbours are tried. The third header is valid
  // JSON without a format line, the fourth is no JSON at all, and each has its own message.
  const Case cases[] = {
      {R"({"journal":2,"program":"Kestrel.exe"})",
       "J.jsonl: a journal of a newer format (version 2); this program plays version 1"},
      {R"({"journal":0,"program":"Kestrel.exe"})",
       "J.jsonl: a journal of an older format (version 0); this program plays version 1"},
      {R"({"seq":1})", "J.jsonl: not a call journal (no format line)"},
      {"not json", "J.jsonl: line 1 is not JSON"},
  };
  for (const Case& c : cases) {
    std::istringstream in(std::string(c.header) + "\n");
    try {
      (void)ReadJournal(in, "J.jsonl");
      // Reached only when ReadJournal accepts the header, which would otherwise let the case pass
      // unnoticed.
      ADD_FAILURE() << c.header;
    } catch (const JournalFileError& e) {
      EXPECT_EQ(std::string(e.what()), c.says);
    }
  }
}

// Values as the journal writes them: each kind told apart, doubles to the bit.
TEST(Journal, ValuesKeepTheirKindAndBits) {
  // Integers carry their width as a key, while doubles stay bare and keep a ".0", so 3.0 cannot be
  // read back as an integer. Infinity has no JSON number and text that is not UTF-8 has no JSON
  // string, so they are wrapped as "r8" and as hex "bytes". A null object is {"object":0},
  // distinct from the empty value's null.
  const struct {
    Variant value;
    const char* json;
  } cases[] = {
      {Variant(), "null"},
      {Variant::MissingParam(), R"({"missing":true})"},
      {Variant(std::int16_t{-3}), R"({"i2":-3})"},
      {Variant(std::int32_t{7}), R"({"i4":7})"},
      {Variant(3.0), "3.0"},
      {Variant(-0.0), "-0.0"},
      {Variant(0.1), "0.1"},
      {Variant(1e300), "1e+300"},
      {Variant(std::numeric_limits<double>::infinity()), R"({"r8":"inf"})"},
      {Variant(true), "true"},
      {Variant("a \"b\"\r\n\x01"), R"("a \"b\"\r\n\u0001")"},
      {Variant(std::string("\xff\x41")), R"({"bytes":"ff41"})"},
      {MakeArray(VarType::kInt16, 1, {Variant(std::int16_t{0})}),
       R"({"array":"i2","lower":1,"items":[{"i2":0}]})"},
      {Variant(DispatchPtr()), R"({"object":0})"},
  };
  for (const auto& c : cases) EXPECT_EQ(JournalValueJson(c.value), c.json);
}

TEST(ReplayProgram, RecordsAJournalAndPlaysItBack) {
  const fs::path dir = fs::path(::testing::TempDir());
  // The process id keeps test processes running at the same time from writing each other's
  // journal.
  const fs::path journal = dir / ("kestrel_journal_" + std::to_string(::getpid()) + ".jsonl");
  const std::string scenario = std::string(KESTREL_SCENARIOS) + "/button24_merge_and_cut.json";
  const match::ProgramResult recorded =
      match::RunProgram("--journal \"" + journal.string() + "\" \"" + scenario + "\"");
  ASSERT_EQ(recorded.code, 0) << recorded.err;
  // Recording must not alter what the program prints.
  EXPECT_EQ(recorded.out, match::RunProgram("\"" + scenario + "\"").out);

  const match::ProgramResult played = match::RunProgram("--playback \"" + journal.string() + "\"");
  EXPECT_EQ(played.code, 0) << played.err;
  EXPECT_EQ(StepDifference(Json::parse(recorded.out), Json::parse(played.out)), "");

  const match::ProgramResult facts =
      match::RunProgram("--playback --facts \"" + journal.string() + "\"");
  EXPECT_EQ(facts.code, 0) << facts.err;
  const Json f = Json::parse(facts.out);
  // An empty table would let the loop below pass without checking a row.
  ASSERT_FALSE(f["members"].empty());
  for (const Json& row : f["members"]) EXPECT_TRUE(row["inTable"].get<bool>()) << row.dump();

  std::string text = match::ReadText(journal);
  const std::size_t at = text.find("\"member\":\"SelectByPolygon\"");
  ASSERT_NE(at, std::string::npos);
  // 26 is the length of the text found: 8 for the quoted key, 1 for the colon and 17 for the
  // quoted name. Only the first such call is changed.
  text.replace(at, 26, "\"member\":\"SelectByPolygox\"");
  // The temporary stream closes at the end of this statement, so the changed journal is fully
  // written before the program reads it.
  std::ofstream(journal, std::ios::binary) << text;
  const match::ProgramResult differs = match::RunProgram("--playback \"" + journal.string() + "\"");
  // A difference ends with code 1, unlike a playback that agrees, which ends with 0.
  EXPECT_EQ(differs.code, 1);
  EXPECT_NE(differs.err.find("expected SelectionSet#"), std::string::npos) << differs.err;
  EXPECT_NE(differs.err.find("SelectByPolygox"), std::string::npos) << differs.err;
  EXPECT_EQ(std::count(differs.err.begin(), differs.err.end(), '\n'), 1) << differs.err;
  fs::remove(journal);
}

// Journals recorded by kestrel-replay.exe against kestrel-simhost.exe under Wine, every call over
// COM, play back here with what the scenario shows when it runs here.
TEST(Playback, JournalsRecordedOverComPlayBackHereWithTheSameOutput) {
  const fs::path dir = KESTREL_REPLAY_JOURNALS;
  std::size_t played = 0;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.path().extension() != ".jsonl") continue;
    // The file's stem must be the name of a scenario, because that scenario is run below for
    // comparison.
    const std::string name = entry.path().stem().string();
    SCOPED_TRACE(name);
    const JournalFile journal = ReadJournal(entry.path());
    EXPECT_EQ(journal.program, "kestrel-replay.exe");
    const PlaybackResult result = Play(journal);
    EXPECT_EQ(result.difference.value_or(""), "");
    EXPECT_EQ(StepDifference(Record(name).output, result.output), "");
    ++played;
  }
  // A directory without journals would otherwise count as a pass.
  EXPECT_NE(played, 0u);
}

// The shape check names what differs: the count, an argument's type, the result's type.
TEST(MemberTable, ShapeDifferenceNamesWhatDiffers) {
  const HostMember* insert = FindHostMember("ModelSpace", "InsertBlock", MemberOp::kMethod);
  const HostMember* entity = FindHostMember("Utility", "GetEntity", MemberOp::kMethod);
  const HostMember* count = FindHostMember("Layers", "Count", MemberOp::kGet);
  ASSERT_NE(insert, nullptr);  // model space answers a block's members
  ASSERT_NE(entity, nullptr);
  ASSERT_NE(count, nullptr);
  EXPECT_NE(FindHostMember("Line", "Handle", MemberOp::kGet), nullptr);  // a line is an entity
  EXPECT_NE(FindHostMember("Entity", "StartPoint", MemberOp::kGet), nullptr);  // late-bound
  // The operation is part of the lookup: Count can be read but has no entry for being set.
  EXPECT_EQ(FindHostMember("Layers", "Count", MemberOp::kPut), nullptr);
  EXPECT_EQ(FindHostMember("Document", "Plot", MemberOp::kGet)->resultRole, "Plot");

  const Variant p = MakePoint3(0, 0, 0);
  const Variant i4(std::int32_t{1});
  // An absent result stands for a call whose result is not judged, and an empty text for a shape
  // that fits. Argument positions in the messages count from 1. InsertBlock takes six arguments
  // and an optional seventh, hence "6 to 7"; Count takes none, so a single number is given.
  const struct {
    const char* name;
    const HostMember* member;
    std::vector<Variant> args;
    std::optional<Variant> result;
    const char* differs;
  } cases[] = {
      {"all given",
       insert,
       {p, "B", 1.0, 1.0, 1.0, 0.0, Variant::MissingParam()},
       std::nullopt,
       ""},
      {"optional left off", insert, {p, "B", 1.0, 1.0, 1.0, 0.0}, std::nullopt, ""},
      {"too few", insert, {p, "B"}, std::nullopt, "2 arguments where 6 to 7 are expected"},
      {"wrong type",
       insert,
       {p, "B", i4, 1.0, 1.0, 0.0},
       std::nullopt,
       "argument 3: i4 where r8 is expected"},
      {"array of another type",
       insert,
       {MakeArray(VarType::kInt32, 0, {i4, i4, i4}), "B", 1.0, 1.0, 1.0, 0.0},
       std::nullopt,
       "argument 1: i4[] where r8[] is expected"},
      {"by reference: any value", entity, {i4, Variant(), "pick"}, Variant(), ""},
      {"result", count, {}, Variant(1.0), "result: r8 where i4 is expected"},
      {"failed call: no result", count, {}, std::nullopt, ""},
      {"one too many", count, {i4}, i4, "1 arguments where 0 are expected"},
  };
  for (const auto& c : cases) {
    // Turns the optional into the pointer that ShapeDifference takes, null when there is no
    // result.
    EXPECT_EQ(ShapeDifference(*c.member, c.args, c.result ? &*c.result : nullptr), c.differs)
        << c.name;
  }
}

}  // namespace
}  // namespace kestrel::replay
