#include "app/form72.h"

namespace kestrel {

// Positions are client pixels at 96 dpi; the front end scales them with the screen. The comment
// above each row names the file under app/ that defines its handler and what the control does.
const std::vector<ControlSpec>& TForm72::Controls() {
  using K = ControlKind;
  using F = TForm72;
  static const std::vector<ControlSpec> kControls{
      // tasks/host_tasks.cpp: which host program and drawing the tool is attached to
      {"Button1", K::kButton, 9, 8, 169, 25, "nanoCAD を取得", 0, &F::Button1Click},
      // tasks/command_tasks.cpp: a frame and a line typed into the host's command line
      {"Button2", K::kButton, 9, 39, 169, 25, "コマンドを送信", 1, &F::Button2Click},
      // tasks/pick_tasks.cpp: two points picked, their coordinates shown, a line and a circle drawn
      {"Button3", K::kButton, 9, 102, 169, 25, "座標の取得", 2, &F::Button3Click},
      // tasks/pick_tasks.cpp: the classes of what the user selects
      {"Button4", K::kButton, 8, 164, 169, 25, "複数図形の選択", 3, &F::Button4Click},
      // the output the tasks write; no handler
      {"Memo1", K::kMemo, 184, 8, 346, 178, "Memo1", 4, nullptr},
      // tasks/pick_tasks.cpp: the class of one picked entity
      {"Button5", K::kButton, 9, 133, 169, 25, "１図形の選択", 5, &F::Button5Click},
      // tasks/pick_tasks.cpp: the classes of what the user selects, through a layer and type filter
      {"Button6", K::kButton, 8, 195, 170, 25, "複数図形の選択（フィルター）", 6, &F::Button6Click},
      // tasks/create_tasks.cpp: two closed polylines created
      {"Button7", K::kButton, 8, 226, 170, 25, "ポリラインの作成", 7, &F::Button7Click},
      // tasks/plot_tasks.cpp: a picked window plotted after the preview
      {"Button8", K::kButton, 9, 317, 169, 25, "印刷プレビューと印刷", 8, &F::Button8Click},
      // tasks/outline_tasks.cpp: a picked block's visible extents, measured on its exploded pieces
      {"Button9", K::kButton, 184, 285, 169, 25, "ブロックの見えている矩形範囲", 9,
       &F::Button9Click},
      // tasks/plot_tasks.cpp: the plot devices (into ComboBox1) and plot style tables
      {"Button10", K::kButton, 8, 257, 170, 25, "プリンターと印刷スタイル", 10, &F::Button10Click},
      // tasks/plot_tasks.cpp: the chosen plot device set and its paper sizes shown
      {"ComboBox1", K::kComboBox, 8, 288, 170, 23, "ComboBox1", 11, &F::ComboBox1Change},
      // tasks/outline_tasks.cpp: a picked block's visible outline, turned with the block
      {"Button11", K::kButton, 184, 254, 170, 25, "ブロックの見えている矩形範囲", 12,
       &F::Button11Click},
      // tasks/create_tasks.cpp: a block inserted without attribute prompts, for pasting
      {"Button12", K::kButton, 184, 223, 170, 25, "ブロック挿入（属性無視）", 13,
       &F::Button12Click},
      // tasks/outline_tasks.cpp: a picked block's bounding box
      {"Button13", K::kButton, 184, 192, 170, 25, "ブロックの矩形範囲", 14, &F::Button13Click},
      // tasks/desktop_tasks.cpp: the host's file dialog
      {"Button14", K::kButton, 360, 192, 170, 25, "ファイルダイアログ", 15, &F::Button14Click},
      // tasks/desktop_tasks.cpp: the running spreadsheet program
      {"Button15", K::kButton, 360, 223, 170, 25, "起動中のExcel を取得", 16, &F::Button15Click},
      // tasks/desktop_tasks.cpp: the host's settings file opened in a text editor
      {"Button16", K::kButton, 360, 254, 171, 25, "メモ帳を起動", 17, &F::Button16Click},
      // tasks/desktop_tasks.cpp: a spreadsheet program started
      {"Button17", K::kButton, 360, 285, 170, 25, "Excel を起動", 18, &F::Button17Click},
      // tasks/command_tasks.cpp: the host's command history
      {"Button18", K::kButton, 8, 70, 170, 25, "コマンド履歴を取得", 19, &F::Button18Click},
      // tasks/join_tasks.cpp: the collinear lines of a selection joined
      {"Button19", K::kButton, 184, 316, 170, 25, "複数の線分を結合", 20, &F::Button19Click},
      // tasks/outline_tasks.cpp: where a picked line meets a picked block
      {"Button20", K::kButton, 360, 316, 170, 25, "線分とブロックの交点", 21, &F::Button20Click},
      // tasks/cut_tasks.cpp: the lines crossing a picked block cut back to its outline
      {"Button21", K::kButton, 8, 348, 193, 25, "ブロックに交差する複数線分をカット", 22,
       &F::Button21Click},
      // tasks/join_tasks.cpp: the lines crossing a picked block joined again
      {"Button22", K::kButton, 207, 347, 178, 25, "ブロックに交差する線分を結合", 23,
       &F::Button22Click},
      // tasks/command_tasks.cpp: one line the user draws with the host's line command
      {"Button23", K::kButton, 391, 347, 139, 25, "単独線分を作成", 24, &F::Button23Click},
      // tasks/cut_tasks.cpp: one line drawn, then cut at the blocks it crosses
      {"Button24", K::kButton, 8, 375, 193, 25, "単独直線作成＋ブロックカット", 25,
       &F::Button24Click},
      // tasks/pick_tasks.cpp: how many entities lie at the point a block was picked at
      {"Button25", K::kButton, 208, 375, 65, 25, "。。。", 26, &F::Button25Click},
      // tasks/live_tasks.cpp: live cutting and joining as blocks are placed, moved or erased
      {"CheckBox1", K::kCheckBox, 279, 379, 110, 17, "自動カット・結合", 27, &F::CheckBox1Click,
       "ブロックを線分の上に置くと線分をカットし、ブロックを移動・削除すると線分を結合し直します\n"
       "Cuts the lines a block is placed on, and mends them when the block is moved or erased"},
  };
  return kControls;
}

// Here, beside the table that names every handler.
TForm72::TForm72(Services& services, ObjectFactory& objects)
    : services_(services), objects_(objects) {
  ComboBox1.onChange = [this] { RunHandler("ComboBox1"); };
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
  const UserInputDone done{onUserInput, controlName};
  return RunHandler(controlName);
}

bool TForm72::RunHandler(std::string_view controlName) {
  for (const ControlSpec& c : Controls()) {
    if (c.name != controlName) continue;
    if (c.handler == nullptr) return false;
    // A click on a check box turns it over before its handler runs.
    if (c.kind == ControlKind::kCheckBox) CheckBox1.SetChecked(!CheckBox1.Checked());
    (this->*c.handler)();
    return true;
  }
  return false;
}

}  // namespace kestrel
