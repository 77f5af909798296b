// The status line's table: every text in both languages, and the tasks' summaries worded from it.

#include <gtest/gtest.h>

#include <exception>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <string_view>

#include "app/status_texts.h"
#include "app/task_summaries.h"
#include "platform/host_error.h"

namespace kestrel {
namespace {

// Counts the "{}" placeholders, moving past both characters after each hit: "{} of {}" gives 2.
std::size_t Arguments(std::string_view text) {
  std::size_t n = 0;
  for (std::size_t at = text.find("{}"); at != std::string_view::npos;
       at = text.find("{}", at + 2)) {
    ++n;
  }
  return n;
}

// Compares the number of placeholders, because the same arguments are filled into whichever
// language is chosen. The second half guards the table itself, so that a new text cannot be left
// out of the first half.
TEST(StatusTexts, EveryTextHasBothLanguagesWithTheSameArguments) {
  for (const StatusText* text : status::kTable) {
    EXPECT_FALSE(text->english.empty());
    EXPECT_FALSE(text->japanese.empty()) << text->english;
    EXPECT_EQ(Arguments(text->english), Arguments(text->japanese)) << text->english;
  }
  // The check above sees every text the header defines: a counted text is two of the table.
  std::ifstream header("../../app/status_texts.h");
  // The path is relative to the working folder, so the header opens only when the test is run from
  // the folder named in the message.
  ASSERT_TRUE(header) << "run from the test's source folder";
  std::size_t defined = 0;
  // Counts definitions by how the line begins. A text that is indented or declared with other
  // words is not counted, and the totals then differ. One plain and one counted text make 1 + 2 =
  // 3 table entries.
  for (std::string line; std::getline(header, line);) {
    if (line.starts_with("inline constexpr StatusText k")) defined += 1;
    if (line.starts_with("inline constexpr CountedText k")) defined += 2;
  }
  EXPECT_EQ(defined, std::size(status::kTable));
}

// Builds the outcome of a live run that went through: failure stays empty. The handle lists are
// separate from the tallies and supply the block name when there is just one.
LiveOutcome Live(int mended, std::vector<std::string> mendedAt, CutTally cut,
                 std::vector<std::string> cutAt) {
  LiveOutcome live;
  live.mended = mended;
  live.mendedAt = std::move(mendedAt);
  live.cut = cut;
  live.cutAt = std::move(cutAt);
  return live;
}

// Builds the outcome of a live run that stopped. edited decides whether the message adds the hint
// about undoing.
LiveOutcome LiveFailed(std::exception_ptr failure, bool edited) {
  LiveOutcome live;
  live.failure = std::move(failure);
  live.edited = edited;
  return live;
}

// Each summary as the tasks build it, in English (as the scenarios pin it) and in Japanese.
TEST(StatusTexts, SummariesAreSaidInEitherLanguage) {
  using Words = std::function<std::string(UiLanguage)>;
  // Each helper returns a function that still lacks the language, so a row states its input once
  // and is worded twice. The inner lambda copies its captures, because the helper's parameters are
  // gone by the time it is called. Here the block phrase is made in the same language as the
  // sentence around it.
  const auto cutAt = [](CutTally t, std::string handle) -> Words {
    return [=](UiLanguage l) { return SayCut(t, SayAtBlock(handle, l), l); };
  };
  const auto joined = [](int pairs, int locked) -> Words {
    return [=](UiLanguage l) { return SayJoined(pairs, locked, l); };
  };
  // Takes the joined pairs and the cut tally together, since both parts can appear in one
  // sentence.
  const auto along = [](AlongResult a) -> Words {
    return [=](UiLanguage l) { return SayAlong(a, l); };
  };
  // The captured outcome may hold an exception pointer; copying it shares the exception, so both
  // languages describe the same failure.
  const auto live = [](LiveOutcome o) -> Words {
    return [=](UiLanguage l) { return SayLive(o, l); };
  };
  // A default HostUnreached means that no window was found, as the "no host window" row shows with
  // empty braces.
  const auto unreached = [](HostUnreached why) -> Words {
    return [=](UiLanguage l) { return SayUnreached(why, l); };
  };
  using Kind = HostUnreached::Kind;
  // Member name and detail are separate arguments, and the text joins them with a translated
  // "failed". The detail itself stays in English in both languages.
  const HostError modelSpace(HostErrorCode::kServerUnavailable, "ModelSpace",
                             "RPC server unavailable (0x800706BA)");
  struct Case {
    const char* name;
    Words words;
    // Empty in both languages when nothing was changed and nothing was left locked.
    std::string english, japanese;
  };
  // One line cut and split is "split in two"; with several, the split ones are counted, even if
  // that is all of them. A tally's cells never show in the words: seven cells without a cut say
  // nothing. Live runs name a single block by its handle and count several, so {"3F"} gives "block
  // 3F" and {"3F", "40"} gives "2 blocks". The undo hint needs an edit before the failure. Window
  // titles are listed with "there is" for one and "there are" for two. The busy detail is passed
  // through untranslated.
  const Case cases[] = {
      {"one line cut", cutAt({.cut = 1, .blocks = 1, .cells = 1}, "2D"), "1 line cut at block 2D",
       "線分 1 本をブロック 2D で切断しました"},
      {"one line cut and split", cutAt({.cut = 1, .split = 1, .blocks = 1}, "2D"),
       "1 line cut at block 2D, split in two", "線分 1 本をブロック 2D で切断して二つに分けました"},
      {"some of several split", cutAt({.cut = 3, .split = 1, .blocks = 1}, "2E"),
       "3 lines cut at block 2E, 1 of them split",
       "線分 3 本をブロック 2E で切断し、うち 1 本を二つに分けました"},
      {"all of several split", cutAt({.cut = 2, .split = 2, .blocks = 1}, "2E"),
       "2 lines cut at block 2E, 2 of them split",
       "線分 2 本をブロック 2E で切断し、うち 2 本を二つに分けました"},
      {"cut with one locked", cutAt({.cut = 2, .blocks = 1, .locked = 1}, "A0"),
       "2 lines cut at block A0; 1 line on a locked layer left as it is",
       "線分 2 本をブロック A0 で切断しました。ロックされた画層の線分 1 本はそのままにしました"},
      {"only locked", cutAt({.locked = 3}, "A0"), "3 lines on locked layers left as they are",
       "ロックされた画層の線分 3 本はそのままにしました"},
      {"nothing cut", cutAt({.cells = 7}, "A0"), "", ""},
      {"one pair", joined(1, 0), "1 pair joined", "線分 1 組を結合しました"},
      {"pairs and locked", joined(2, 2),
       "2 pairs joined; 2 lines on locked layers left as they are",
       "線分 2 組を結合しました。ロックされた画層の線分 2 本はそのままにしました"},
      {"nothing joined", joined(0, 0), "", ""},
      {"joined and cut along at one block",
       along({1, {.cut = 1, .split = 1, .blocks = 1, .cells = 1}}),
       "1 pair joined; 1 line cut at 1 block, split in two",
       "線分 1 組を結合しました。線分 1 本を 1 個のブロックで切断して二つに分けました"},
      {"cut along at blocks", along({0, {.cut = 2, .blocks = 2, .cells = 2}}),
       "2 lines cut at 2 blocks", "線分 2 本を 2 個のブロックで切断しました"},
      {"along, locked only", along({0, {.locked = 1}}), "1 line on a locked layer left as it is",
       "ロックされた画層の線分 1 本はそのままにしました"},
      {"nothing along", along({}), "", ""},
      {"live cut", live(Live(0, {}, {.cut = 1, .split = 1, .blocks = 1}, {"3F"})),
       "live: 1 line cut at block 3F, split in two",
       "自動カット・結合: 線分 1 本をブロック 3F で切断して二つに分けました"},
      {"live mended and cut", live(Live(1, {"3F"}, {.cut = 1, .split = 1, .blocks = 1}, {"3F"})),
       "live: 1 line mended where block 3F was; 1 line cut at block 3F, split in two",
       "自動カット・結合: 線分 1 本をブロック 3F があった所でつなぎ直しました。"
       "線分 1 本をブロック 3F で切断して二つに分けました"},
      {"live at several", live(Live(3, {"3F", "40"}, {.cut = 2, .blocks = 2}, {"41", "42"})),
       "live: 3 lines mended where 2 blocks were; 2 lines cut at 2 blocks",
       "自動カット・結合: 線分 3 本を 2 個のブロックがあった所でつなぎ直しました。"
       "線分 2 本を 2 個のブロックで切断しました"},
      {"live, nothing changed", live(Live(0, {}, {}, {})), "", ""},
      {"live stopped at a host call", live(LiveFailed(std::make_exception_ptr(modelSpace), true)),
       "live stopped: ModelSpace failed: RPC server unavailable (0x800706BA); one undo takes back "
       "what it changed",
       "自動カット・結合は中断しました: ModelSpace が失敗しました: RPC server unavailable "
       "(0x800706BA)"
       "。元に戻す 1 回で変更を取り消せます"},
      {"live stopped before an edit",
       live(LiveFailed(std::make_exception_ptr(std::runtime_error("no outline")), false)),
       "live stopped: no outline", "自動カット・結合は中断しました: no outline"},
      {"no host window", unreached({}), "no window titled \"nanoCAD 5\"; is nanoCAD 5 running?",
       "「nanoCAD 5」というウィンドウがありません。nanoCAD 5 は起動していますか?"},
      {"another version's window", unreached({.others = {"nanoCAD 23.1"}}),
       "no window titled \"nanoCAD 5\"; there is \"nanoCAD 23.1\"",
       "「nanoCAD 5」というウィンドウがありません。あるのは「nanoCAD 23.1」です"},
      {"other versions' windows", unreached({.others = {"nanoCAD 23.1", "nanoCAD 24"}}),
       "no window titled \"nanoCAD 5\"; there are \"nanoCAD 23.1\", \"nanoCAD 24\"",
       "「nanoCAD 5」というウィンドウがありません。あるのは「nanoCAD 23.1」、「nanoCAD 24」です"},
      {"a dialog open", unreached({.kind = Kind::kTakesNoInput}),
       "the \"nanoCAD 5\" window takes no input; is a dialog open in it?",
       "「nanoCAD 5」ウィンドウが入力を受け付けません。ダイアログが開いていませんか?"},
      {"not registered", unreached({.kind = Kind::kNotRegistered}),
       "nanoCAD 5 is not registered for automation: class not registered (0x80040154)",
       "nanoCAD 5 はオートメーション用に登録されていません: クラスが登録されていません "
       "(0x80040154)"},
      {"not made", unreached({.kind = Kind::kCannotBeReached, .detail = "gone (0x800706BA)"}),
       "nanoCAD 5 cannot be reached: gone (0x800706BA)",
       "nanoCAD 5 に接続できません: gone (0x800706BA)"},
      {"made, then a member failed",
       unreached({.kind = Kind::kDidNotAnswer, .member = "HWND", .detail = "gone (0x800706BA)"}),
       "nanoCAD 5 did not answer: HWND failed: gone (0x800706BA)",
       "nanoCAD 5 が応答しませんでした: HWND が失敗しました: gone (0x800706BA)"},
      {"busy", unreached({.kind = Kind::kBusy, .detail = "nanoCAD 5 stayed busy for 30 s"}),
       "nanoCAD 5 stayed busy for 30 s", "nanoCAD 5 stayed busy for 30 s"},
  };
  // Both languages come from the same stored function, one call after the other, so wording a
  // summary must not use up or change its input. The row name is added to the message because the
  // loop runs within a single test.
  for (const Case& c : cases) {
    EXPECT_EQ(c.words(UiLanguage::kEnglish), c.english) << c.name;
    EXPECT_EQ(c.words(UiLanguage::kJapanese), c.japanese) << c.name;
  }
}

}  // namespace
}  // namespace kestrel
