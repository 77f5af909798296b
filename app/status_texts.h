#pragma once

// The status line's own words, in both languages the tool speaks, from one table. What a host or
// the system says (a failed call's message, an error code's text) is shown as they said it.

#include <initializer_list>
#include <string>
#include <string_view>

namespace kestrel {

enum class UiLanguage { kEnglish, kJapanese };

// One text of the table; "{}" stands for each argument in turn.
struct StatusText {
  std::string_view english, japanese;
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

}  // namespace status

// The text in the language, its "{}" replaced by the arguments in order.
[[nodiscard]] std::string Say(const StatusText& text, UiLanguage language,
                              std::initializer_list<std::string_view> args = {});

// The language an ini value names ("ja", "en", any case); the user's interface language for
// none or another value.
[[nodiscard]] UiLanguage ChooseLanguage(std::string_view setting, bool userInterfaceIsJapanese);

}  // namespace kestrel
