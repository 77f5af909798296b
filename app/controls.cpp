/*
 * Lays out the window as a table and runs a control's handler by its name. A front end builds its
 * widgets from the rows and hands a row's name back to Click, which reports the input and has
 * RunHandler find the row and call the form's member function. ComboBox1 comes in by another way:
 * its Choose and Type report the input themselves, then its change event goes straight to
 * RunHandler.
 */
#include "app/form72.h"

namespace kestrel {

// Positions are client pixels at 96 dpi; the front end scales them with the screen. The comment
// above each row names the file under app/ that defines its handler.
const std::vector<ControlSpec>& TForm72::Controls() {
  using K = ControlKind;
  using F = TForm72;
  // Built at the first call and kept until the program ends, so callers may hold pointers to rows
  // and views of names, as MainWindow does. Places must leave room for kStatusLine: CheckBox1 ends
  // at 279 + 110 = 389, just before the status line's left edge at 392.
  static const std::vector<ControlSpec> kControls{
      // tasks/host_tasks.cpp
      {"Button1", K::kButton, 9, 8, 169, 25, "nanoCAD を取得", 0, &F::Button1Click},
      // tasks/command_tasks.cpp
      {"Button2", K::kButton, 9, 39, 169, 25, "コマンドを送信", 1, &F::Button2Click},
      // tasks/pick_tasks.cpp
      {"Button3", K::kButton, 9, 102, 169, 25, "座標の取得", 2, &F::Button3Click},
      // tasks/pick_tasks.cpp
      {"Button4", K::kButton, 8, 164, 169, 25, "複数図形の選択", 3, &F::Button4Click},
      {"Memo1", K::kMemo, 184, 8, 346, 178, "Memo1", 4, nullptr},
      // tasks/pick_tasks.cpp
      {"Button5", K::kButton, 9, 133, 169, 25, "１図形の選択", 5, &F::Button5Click},
      // tasks/pick_tasks.cpp
      {"Button6", K::kButton, 8, 195, 170, 25, "複数図形の選択（フィルター）", 6, &F::Button6Click},
      // tasks/create_tasks.cpp
      {"Button7", K::kButton, 8, 226, 170, 25, "ポリラインの作成", 7, &F::Button7Click},
      // tasks/plot_tasks.cpp
      {"Button8", K::kButton, 9, 317, 169, 25, "印刷プレビューと印刷", 8, &F::Button8Click},
      // tasks/outline_tasks.cpp
      {"Button9", K::kButton, 184, 285, 169, 25, "ブロックの見えている矩形範囲", 9,
       &F::Button9Click},
      // tasks/plot_tasks.cpp
      {"Button10", K::kButton, 8, 257, 170, 25, "プリンターと印刷スタイル", 10, &F::Button10Click},
      // tasks/plot_tasks.cpp
      {"ComboBox1", K::kComboBox, 8, 288, 170, 23, "ComboBox1", 11, &F::ComboBox1Change},
      // tasks/outline_tasks.cpp
      {"Button11", K::kButton, 184, 254, 170, 25, "ブロックの見えている矩形範囲", 12,
       &F::Button11Click},
      // tasks/create_tasks.cpp
      {"Button12", K::kButton, 184, 223, 170, 25, "ブロック挿入（属性無視）", 13,
       &F::Button12Click},
      // tasks/outline_tasks.cpp
      {"Button13", K::kButton, 184, 192, 170, 25, "ブロックの矩形範囲", 14, &F::Button13Click},
      // tasks/desktop_tasks.cpp
      {"Button14", K::kButton, 360, 192, 170, 25, "ファイルダイアログ", 15, &F::Button14Click},
      // tasks/desktop_tasks.cpp
      {"Button15", K::kButton, 360, 223, 170, 25, "起動中のExcel を取得", 16, &F::Button15Click},
      // tasks/desktop_tasks.cpp
      {"Button16", K::kButton, 360, 254, 171, 25, "メモ帳を起動", 17, &F::Button16Click},
      // tasks/desktop_tasks.cpp
      {"Button17", K::kButton, 360, 285, 170, 25, "Excel を起動", 18, &F::Button17Click},
      // tasks/command_tasks.cpp
      {"Button18", K::kButton, 8, 70, 170, 25, "コマンド履歴を取得", 19, &F::Button18Click},
      // tasks/join_tasks.cpp
      {"Button19", K::kButton, 184, 316, 170, 25, "複数の線分を結合", 20, &F::Button19Click},
      // tasks/outline_tasks.cpp
      {"Button20", K::kButton, 360, 316, 170, 25, "線分とブロックの交点", 21, &F::Button20Click},
      // tasks/cut_tasks.cpp
      {"Button21", K::kButton, 8, 348, 193, 25, "ブロックに交差する複数線分をカット", 22,
       &F::Button21Click},
      // tasks/join_tasks.cpp
      {"Button22", K::kButton, 207, 347, 178, 25, "ブロックに交差する線分を結合", 23,
       &F::Button22Click},
      // tasks/command_tasks.cpp
      {"Button23", K::kButton, 391, 347, 139, 25, "単独線分を作成", 24, &F::Button23Click},
      // tasks/cut_tasks.cpp
      {"Button24", K::kButton, 8, 375, 193, 25, "単独直線作成＋ブロックカット", 25,
       &F::Button24Click},
      // tasks/pick_tasks.cpp
      {"Button25", K::kButton, 208, 375, 65, 25, "。。。", 26, &F::Button25Click},
      // tasks/live_tasks.cpp
      {"CheckBox1", K::kCheckBox, 279, 379, 110, 17, "自動カット・結合", 27, &F::CheckBox1Click,
       "ブロックを線分の上に置くと線分をカットし、ブロックを移動・削除すると線分を結合し直します\n"
       "Cuts the lines a block is placed on, and mends them when the block is moved or erased"},
  };
  return kControls;
}

// Here, beside the table that names every handler.
TForm72::TForm72(Services& services, ObjectFactory& objects)
    : services_(services), objects_(objects) {
  // RunHandler and not Click, since Choose and Type have already reported the input and Click
  // would report it a second time. Both callbacks hold this, so the form must stay where it was
  // built.
  ComboBox1.onChange = [this] { RunHandler("ComboBox1"); };
  // Adds the control's name, which ComboBox1 does not know. The form's onUserInput is looked up at
  // each call, so a listener set after construction is still served.
  ComboBox1.onUserInput = [this](std::string_view op, const Variant& value) {
    if (onUserInput) onUserInput(op, "ComboBox1", value);
  };
}

namespace {

// Says "done" when the input's handler is over, however it ends.
struct UserInputDone {
  const std::function<void(std::string_view, std::string_view, const Variant&)>& note;
  std::string_view control;
  ~UserInputDone() {
    if (note) note("done", control, Variant());
  }
};

}  // namespace

bool TForm72::Click(std::string_view controlName) {
  if (!onUserInput) return RunHandler(controlName);
  onUserInput("click", controlName, Variant());
  // Needs a name: an unnamed temporary would end with its own statement and say "done" before the
  // handler had begun.
  const UserInputDone done{onUserInput, controlName};
  return RunHandler(controlName);
}

// True means that a handler ran, not that its task succeeded: handlers return nothing, so a task
// that found no host still gives true.
bool TForm72::RunHandler(std::string_view controlName) {
  for (const ControlSpec& c : Controls()) {
    if (c.name != controlName) continue;
    // Memo1's row has no handler, so its name gives false just as an unknown one does; calling
    // through a null member pointer would be undefined.
    if (c.handler == nullptr) return false;
    // A click on a check box turns it over before its handler runs.
    if (c.kind == ControlKind::kCheckBox) CheckBox1.SetChecked(!CheckBox1.Checked());
    (this->*c.handler)();
    return true;
  }
  return false;
}

}  // namespace kestrel
