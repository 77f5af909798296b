#pragma once

// The status line's own words, in both languages the tool speaks, from one table. What a host or
// the system says (a failed call's message, an error code's text) is shown as they said it.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace kestrel {

enum class UiLanguage { kEnglish, kJapanese };

// One text of the table; "{}" stands for each argument in turn.
struct StatusText {
  std::string_view english, japanese;
};
// A text with a count, in the form for one and the form for any other number.
struct CountedText {
  StatusText one, other;
};

namespace status {

// The task's name, then why it stopped.
inline constexpr StatusText kStopped{"{} stopped: {}", "{} は中断しました: {}"};
// Added to the stopped text of a task that changed the drawing before it stopped.
inline constexpr StatusText kUndoNote{"; one undo takes back what it changed",
                                      "。元に戻す 1 回で変更を取り消せます"};
// The task's status once the host's undo has taken its step back: the task's name and what it
// changed, or the whole text of a task that stopped (the task's name for one that said nothing).
// The word comes first, so that the strip's two lines always show it.
inline constexpr StatusText kUndone{"{} undone: {}", "{} は元に戻されました: {}"};
inline constexpr StatusText kUndoneWhole{"undone: {}", "元に戻されました: {}"};
// The host is retried or a call is out (the Windows build).
inline constexpr StatusText kBusy{"nanoCAD 5 is busy; retrying. Esc stops",
                                  "nanoCAD 5 が応答できません。再試行中 (Esc で中止)"};
inline constexpr StatusText kCallOut{"waiting for nanoCAD 5", "nanoCAD 5 の応答を待っています"};
// A task ended with nothing done.
inline constexpr StatusText kNoLineCrosses{"no line crosses block {}",
                                           "ブロック {} に交差する線分はありません"};
inline constexpr StatusText kNotABlockReference{"the pick was not a block reference",
                                                "選択した図形はブロック参照ではありません"};
inline constexpr StatusText kNothingToJoin{"no pair of lines to join",
                                           "結合できる線分の組はありません"};
inline constexpr StatusText kNothingAlongTheLine{
    "the line continues no line and crosses no block",
    "線分はどの線分にも続かず、ブロックとも交差しません"};
inline constexpr StatusText kCommandEnded{"the line command ended with no line drawn",
                                          "線分を描かずにコマンドが終わりました"};

// What a task changed. A counted text's first "{}" is the count.
inline constexpr CountedText kLinesCut{{"{} line cut at {}", "線分 {} 本を{}で切断しました"},
                                       {"{} lines cut at {}", "線分 {} 本を{}で切断しました"}};
inline constexpr StatusText kLineCutAndSplit{"1 line cut at {}, split in two",
                                             "線分 1 本を{}で切断して二つに分けました"};
// The count cut, where, and how many of them were split.
inline constexpr StatusText kLinesCutSomeSplit{
    "{} lines cut at {}, {} of them split", "線分 {} 本を{}で切断し、うち {} 本を二つに分けました"};
// Where lines were cut: at one block by its handle, or at a number of blocks. The Japanese
// carries the space that stands between its words and the handle or the number.
inline constexpr StatusText kAtBlock{"block {}", "ブロック {} "};
inline constexpr CountedText kAtBlocks{{"{} block", " {} 個のブロック"},
                                       {"{} blocks", " {} 個のブロック"}};
inline constexpr CountedText kLinesLocked{
    {"{} line on a locked layer left as it is", "ロックされた画層の線分 {} 本はそのままにしました"},
    {"{} lines on locked layers left as they are",
     "ロックされた画層の線分 {} 本はそのままにしました"}};
inline constexpr CountedText kPairsJoined{{"{} pair joined", "線分 {} 組を結合しました"},
                                          {"{} pairs joined", "線分 {} 組を結合しました"}};
// Lines joined again where moved or erased references were.
inline constexpr CountedText kLinesMended{
    {"{} line mended where {}", "線分 {} 本を{}でつなぎ直しました"},
    {"{} lines mended where {}", "線分 {} 本を{}でつなぎ直しました"}};
inline constexpr StatusText kWhereBlockWas{"block {} was", "ブロック {} があった所"};
inline constexpr StatusText kWhereBlocksWere{"{} blocks were", " {} 個のブロックがあった所"};
// Between two parts of one summary.
inline constexpr StatusText kAnd{"; ", "。"};

// Why no host could be used; the host's title is quoted where it names the window.
inline constexpr StatusText kQuoted{"\"{}\"", "「{}」"};
inline constexpr StatusText kListed{", ", "、"};
inline constexpr StatusText kNoHostWindow{"no window titled {}; is {} running?",
                                          "{}というウィンドウがありません。{} は起動していますか?"};
// The title looked for, then the windows of other versions: one, or a list of them.
inline constexpr StatusText kNoHostWindowButOne{"no window titled {}; there is {}",
                                                "{}というウィンドウがありません。あるのは{}です"};
inline constexpr StatusText kNoHostWindowButSome{"no window titled {}; there are {}",
                                                 "{}というウィンドウがありません。あるのは{}です"};
inline constexpr StatusText kHostTakesNoInput{
    "the {} window takes no input; is a dialog open in it?",
    "{}ウィンドウが入力を受け付けません。ダイアログが開いていませんか?"};
inline constexpr StatusText kHostNotRegistered{
    "{} is not registered for automation: class not registered (0x80040154)",
    "{} はオートメーション用に登録されていません: クラスが登録されていません (0x80040154)"};
inline constexpr StatusText kHostCannotBeReached{"{} cannot be reached: {}",
                                                 "{} に接続できません: {}"};
inline constexpr StatusText kHostDidNotAnswer{"{} did not answer: {}",
                                              "{} が応答しませんでした: {}"};

// A host member's failure: the member, then the host's words.
inline constexpr StatusText kMemberFailed{"{} failed: {}", "{} が失敗しました: {}"};

// CheckBox1's live cut and mend, in Japanese by the box's caption.
inline constexpr StatusText kLive{"live: {}", "自動カット・結合: {}"};
inline constexpr StatusText kLiveOn{"live: on", "自動カット・結合: オン"};
inline constexpr StatusText kLiveWaiting{"live: waiting for the host",
                                         "自動カット・結合: nanoCAD 5 の起動を待っています"};
inline constexpr StatusText kLiveOff{"live: off: {}", "自動カット・結合: オフ: {}"};
inline constexpr StatusText kLiveStopped{"live stopped: {}", "自動カット・結合は中断しました: {}"};

// The session journal asked for on the command line.
inline constexpr StatusText kJournalNotWritten{"The journal {} cannot be written",
                                               "ジャーナル {} に書き込めません"};

// Every text above, for the checks that each has both languages alike in its arguments.
inline constexpr const StatusText* kTable[] = {&kStopped,
                                               &kUndoNote,
                                               &kUndone,
                                               &kUndoneWhole,
                                               &kBusy,
                                               &kCallOut,
                                               &kNoLineCrosses,
                                               &kNotABlockReference,
                                               &kNothingToJoin,
                                               &kNothingAlongTheLine,
                                               &kCommandEnded,
                                               &kLinesCut.one,
                                               &kLinesCut.other,
                                               &kLineCutAndSplit,
                                               &kLinesCutSomeSplit,
                                               &kAtBlock,
                                               &kAtBlocks.one,
                                               &kAtBlocks.other,
                                               &kLinesLocked.one,
                                               &kLinesLocked.other,
                                               &kPairsJoined.one,
                                               &kPairsJoined.other,
                                               &kLinesMended.one,
                                               &kLinesMended.other,
                                               &kWhereBlockWas,
                                               &kWhereBlocksWere,
                                               &kAnd,
                                               &kQuoted,
                                               &kListed,
                                               &kNoHostWindow,
                                               &kNoHostWindowButOne,
                                               &kNoHostWindowButSome,
                                               &kHostTakesNoInput,
                                               &kHostNotRegistered,
                                               &kHostCannotBeReached,
                                               &kHostDidNotAnswer,
                                               &kMemberFailed,
                                               &kLive,
                                               &kLiveOn,
                                               &kLiveWaiting,
                                               &kLiveOff,
                                               &kLiveStopped,
                                               &kJournalNotWritten};

}  // namespace status

// The text in the language, its "{}" replaced by the arguments in order.
[[nodiscard]] std::string Say(const StatusText& text, UiLanguage language,
                              std::initializer_list<std::string_view> args = {});

// The counted text's form for `count`, the count standing for its first "{}".
[[nodiscard]] std::string Say(const CountedText& text, UiLanguage language, std::int64_t count,
                              std::initializer_list<std::string_view> args = {});

// The language an ini value names ("ja", "en", any case); the user's interface language for
// none or another value.
[[nodiscard]] UiLanguage ChooseLanguage(std::string_view setting, bool userInterfaceIsJapanese);

}  // namespace kestrel
