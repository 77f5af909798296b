#include "sim/com/host_view.h"

#include <gtest/gtest.h>

#include <cmath>
#include <variant>

#include "platform/text_win32.h"
#include "sim/model/kernel.h"

namespace kestrel::sim {
namespace {

// A plain top-level window for the view to live in, never shown.
class Parent {
 public:
  Parent() {
    hwnd_ = CreateWindowExW(0, L"STATIC", L"host", WS_OVERLAPPEDWINDOW, 0, 0, 640, 480, nullptr,
                            nullptr, GetModuleHandleW(nullptr), nullptr);
  }
  ~Parent() { DestroyWindow(hwnd_); }
  Parent(const Parent&) = delete;
  Parent& operator=(const Parent&) = delete;
  [[nodiscard]] HWND get() const { return hwnd_; }

 private:
  HWND hwnd_;
};

COLORREF Ref(simview::Rgb c) { return RGB(c.r, c.g, c.b); }

// One pixel of the drawing as the window paints it.
class Picture {
 public:
  Picture(const Drawing& d, const simview::View& v) {
    const HDC screen = GetDC(nullptr);
    dc_ = CreateCompatibleDC(screen);
    bitmap_ = CreateCompatibleBitmap(screen, static_cast<int>(v.width), static_cast<int>(v.height));
    ReleaseDC(nullptr, screen);
    old_ = SelectObject(dc_, bitmap_);
    PaintDrawing(dc_, d, v);
  }
  ~Picture() {
    SelectObject(dc_, old_);
    DeleteObject(bitmap_);
    DeleteDC(dc_);
  }
  Picture(const Picture&) = delete;
  Picture& operator=(const Picture&) = delete;
  [[nodiscard]] COLORREF At(Vec2 p) const {
    return GetPixel(dc_, static_cast<int>(std::lround(p.x)), static_cast<int>(std::lround(p.y)));
  }

 private:
  HDC dc_;
  HBITMAP bitmap_;
  HGDIOBJ old_;
};

TEST(HostViewTest, PaintsEachKindOfEntityInItsColour) {
  Drawing d;
  d.AddLayer("red").color = 1;
  d.Add(kModelSpace, LineGeom{{0, 0, 0}, {100, 0, 0}}, "red");
  const EntityId circle = d.Add(kModelSpace, CircleGeom{{50, 40, 0}, 10});
  d.props(circle).color = 3;
  const EntityId arc = d.Add(kModelSpace, ArcGeom{{-30, 40, 0}, 10, 0, 3.14159265358979 / 2});
  d.props(arc).color = 4;
  d.Add(kModelSpace, PolylineGeom{{{0, 60}, {100, 60}}, false, 0}, "red");
  // A reference through its definition: the definition's line on layer "0" in colour "by
  // block" takes the reference's colour.
  const SpaceId block = d.AddBlock("tick");
  const EntityId inner = d.Add(block, LineGeom{{0, 0, 0}, {0, 20, 0}});
  d.props(inner).color = 0;
  const EntityId ref = d.Add(kModelSpace, InsertGeom{"tick", {120, 0, 0}});
  d.props(ref).color = 6;
  d.AddLayer("off").on = false;
  d.Add(kModelSpace, LineGeom{{0, 20, 0}, {100, 20, 0}}, "off");

  const simview::View v = simview::View{{0, 0}, 1, 400, 300}.Fitted({-40, -5}, {130, 70});
  const Picture picture(d, v);
  struct Case {
    const char* what;
    Vec2 world;
    simview::Rgb color;
  } cases[] = {
      {"line", {50, 0}, {255, 0, 0}},
      {"circle", {60, 40}, {0, 255, 0}},
      {"arc", {-30 + 10 * std::cos(0.7), 40 + 10 * std::sin(0.7)}, {0, 255, 255}},
      {"polyline", {30, 60}, {255, 0, 0}},
      {"reference", {120, 10}, {255, 0, 255}},
      {"a layer that is off", {50, 20}, simview::kBackground},
      {"nothing", {20, 30}, simview::kBackground},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(picture.At(v.ToScreen(c.world)), Ref(c.color)) << c.what;
  }
}

struct Picked {
  Answer answer;
  Vec2 pixel;  // the click
};

TEST(HostViewTest, ClicksAnswerThePromptThatWaits) {
  SimHost host{HostConfig{}};
  host.drawing().Add(kModelSpace, LineGeom{{0, 0, 0}, {100, 0, 0}});
  host.drawing().Add(kModelSpace, LineGeom{{0, 50, 0}, {100, 50, 0}});
  const Parent parent;
  HostView view(host, parent.get(), true);
  const simview::View& frame = view.frame();
  ASSERT_GT(frame.width, 0);
  const auto click = [&](Vec2 world) {
    const Vec2 p = frame.ToScreen(world);
    PostMessageW(
        view.drawing(), WM_LBUTTONUP, 0,
        MAKELPARAM(static_cast<int>(std::lround(p.x)), static_cast<int>(std::lround(p.y))));
  };
  const auto key = [&](UINT message, WPARAM k) { PostMessageW(view.drawing(), message, k, 0); };

  // A point: where the click was, as the view maps it.
  click({30, 20});
  const Answer point = view.Respond({PromptKind::kPoint, "", Vec3{0, 0, 0}});
  ASSERT_TRUE(std::holds_alternative<PickPoint>(point));
  const Vec3 at = std::get<PickPoint>(point).point;
  const double pixel = 1 / frame.scale;
  EXPECT_NEAR(at.x, 30, pixel);
  EXPECT_NEAR(at.y, 20, pixel);

  // An entity: a click on nothing asks again; the next one on the line answers.
  click({50, 25});
  click({50, 50});
  const Answer entity = view.Respond({PromptKind::kEntity, "", std::nullopt});
  ASSERT_TRUE(std::holds_alternative<PickEntityAt>(entity));
  EXPECT_NEAR(std::get<PickEntityAt>(entity).point.y, 50, pixel);

  // A selection: clicks add, Enter ends it with what they found.
  click({10, 0});
  click({10, 50});
  key(WM_KEYDOWN, VK_RETURN);
  const Answer selection = view.Respond({PromptKind::kSelection, "", std::nullopt});
  ASSERT_TRUE(std::holds_alternative<SelectEntities>(selection));
  EXPECT_EQ(std::get<SelectEntities>(selection).handles.size(), 2U);

  // Escape cancels, and the host sees the key down while it is.
  key(WM_KEYDOWN, VK_ESCAPE);
  EXPECT_TRUE(std::holds_alternative<Cancel>(view.Respond({PromptKind::kCorner, "", Vec3{}})));
  EXPECT_TRUE(host.escapeDown());
  key(WM_KEYUP, VK_ESCAPE);
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  EXPECT_FALSE(host.escapeDown());

  // What the scenario answers, it answers alone.
  host.script().Push(PickPoint{{7, 8, 0}});
  const Answer scripted = view.Respond({PromptKind::kPoint, "", std::nullopt});
  ASSERT_TRUE(std::holds_alternative<PickPoint>(scripted));
  EXPECT_EQ(std::get<PickPoint>(scripted).point.x, 7);
}

TEST(HostViewTest, APickThatWaitsEndsWithTheWindow) {
  SimHost host{HostConfig{}};
  const Parent parent;
  HostView view(host, parent.get(), true);
  PostMessageW(parent.get(), WM_CLOSE, 0, 0);
  EXPECT_TRUE(std::holds_alternative<Cancel>(view.Respond({PromptKind::kPoint, "", std::nullopt})));
  // Nothing waits for a window that is gone.
  EXPECT_TRUE(std::holds_alternative<Cancel>(view.Respond({PromptKind::kPoint, "", std::nullopt})));
}

TEST(HostViewTest, WithoutAPersonTheScriptAnswers) {
  SimHost host{HostConfig{}};
  const Parent parent;
  HostView view(host, parent.get(), false);
  const double pickBox = host.config().pickBox;
  EXPECT_TRUE(std::holds_alternative<Cancel>(view.Respond({PromptKind::kPoint, "", std::nullopt})));
  EXPECT_EQ(host.config().pickBox, pickBox);  // the scenario's own
  // The scenario's key presses are the host's, not whatever reaches its window.
  SendMessageW(view.drawing(), WM_KEYDOWN, VK_ESCAPE, 0);
  EXPECT_FALSE(host.escapeDown());
}

TEST(HostViewTest, TypedLinesAndClicksGoToTheCommandLine) {
  SimHost host{HostConfig{}};
  const Parent parent;
  HostView view(host, parent.get(), true);
  const auto type = [&](const wchar_t* text) {
    SetWindowTextW(view.commandInput(), text);
    SendMessageW(view.commandInput(), WM_KEYDOWN, VK_RETURN, 0);
  };
  type(L"line");
  EXPECT_FALSE(host.idle());
  EXPECT_EQ(view.promptText(), kestrel::WideFromUtf8(host.commandPrompt().text));
  type(L"0,0");
  // A click while the command asks for a point types the point.
  const Vec2 p = view.frame().ToScreen({10, 0});
  SendMessageW(view.drawing(), WM_LBUTTONUP, 0,
               MAKELPARAM(static_cast<int>(std::lround(p.x)), static_cast<int>(std::lround(p.y))));
  type(L"");
  EXPECT_TRUE(host.idle());
  ASSERT_EQ(host.drawing().entityCount(), 1U);
  const auto& line = std::get<LineGeom>(host.drawing().entity(0).geom);
  EXPECT_EQ(line.start.x, 0);
  EXPECT_NEAR(line.end.x, 10, 1 / view.frame().scale);
  EXPECT_NE(host.commandHistory().find("line"), std::string::npos);
}

// Ctrl+Z and Ctrl+Y, in the drawing or in the command line, are the host's undo and redo.
TEST(HostViewTest, CtrlZAndCtrlYAreTheHostsUndoAndRedo) {
  SimHost host{HostConfig{}};
  const Parent parent;
  HostView view(host, parent.get(), true);
  for (const wchar_t* text : {L"line", L"0,0", L"10,0", L""}) {
    SetWindowTextW(view.commandInput(), text);
    SendMessageW(view.commandInput(), WM_KEYDOWN, VK_RETURN, 0);
  }
  ASSERT_EQ(host.undoSteps(), 1U);
  BYTE keys[256] = {};
  ASSERT_TRUE(GetKeyboardState(keys));
  keys[VK_CONTROL] = 0x80;
  ASSERT_TRUE(SetKeyboardState(keys));
  for (const HWND w : {view.drawing(), view.commandInput()}) {
    SendMessageW(w, WM_KEYDOWN, 'Z', 0);
    EXPECT_EQ(host.undoSteps(), 0U);
    EXPECT_EQ(host.redoSteps(), 1U);
    SendMessageW(w, WM_KEYDOWN, 'Y', 0);
    EXPECT_EQ(host.undoSteps(), 1U);
  }
  keys[VK_CONTROL] = 0;
  SetKeyboardState(keys);
  // Without Ctrl the letters are the command line's.
  SendMessageW(view.drawing(), WM_KEYDOWN, 'Z', 0);
  EXPECT_EQ(host.undoSteps(), 1U);
}

}  // namespace
}  // namespace kestrel::sim
