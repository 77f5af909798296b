#pragma once

// Kestrel's window and the host's window side by side over the demo drawing, in the host as the run
// command starts it, driven by events as a person drives them. A pick blocks in a nested event
// loop, so a test schedules the person's gestures with QTimer::singleShot before it clicks the
// button that asks for them.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "app/form72.h"
#include "app/qt/main_window.h"
#include "app/qt/qt_services.h"
#include "sim/demo.h"
#include "sim/qt/drawing_view.h"
#include "sim/qt/host_window.h"
#include "sim/sim_host.h"

// Failures show texts, not bytes.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace kestrel::simqt::testing {

inline QString Q(std::string_view s) {
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

class SessionFixture : public ::testing::Test {
 protected:
  // The view shows x 0..200, y -10..130 at 4 pixels a unit, so that world points with quarter
  // coordinates fall on whole pixels and a click gives exactly that point back.
  static constexpr int kViewWidth = 800, kViewHeight = 560;

  SessionFixture()
      : host(sim::DemoHostConfig()),
        hostWindow(host),
        services(host.services(), [this](std::uint32_t ms) { host.Advance(ms); }),
        form(services, host.objects()),
        kestrel(form) {
    sim::BuildDemoDrawing(host);
    hostWindow.view().setFixedSize(kViewWidth, kViewHeight);
    hostWindow.adjustSize();
    hostWindow.show();
    kestrel.show();
    QCoreApplication::processEvents();
    hostWindow.view().SetView({100, 60}, 4);
  }

  [[nodiscard]] DrawingView& view() { return hostWindow.view(); }

  // The widget position of a world point; it must be a whole pixel.
  QPoint At(sim::Vec2 world) {
    const QPointF p = view().ToWidget(world);
    const QPoint whole = p.toPoint();
    EXPECT_EQ(QPointF(whole), p) << "(" << world.x << ", " << world.y << ") is not on a pixel";
    return whole;
  }

  void ClickAt(sim::Vec2 world, Qt::MouseButton button = Qt::LeftButton) {
    QTest::mouseClick(&view(), button, Qt::NoModifier, At(world));
  }
  void MoveTo(sim::Vec2 world) { QTest::mouseMove(&view(), At(world)); }
  void DragFrom(sim::Vec2 from, sim::Vec2 to) {
    QTest::mousePress(&view(), Qt::LeftButton, Qt::NoModifier, At(from));
    QTest::mouseMove(&view(), At(to));
    QTest::mouseRelease(&view(), Qt::LeftButton, Qt::NoModifier, At(to));
  }

  // What the person does at the host's next prompts, one gesture for each, in order.
  void WhenAsked(std::vector<std::function<void()>> gestures) {
    gestures_ = std::move(gestures);
    hostWindow.onPrompt = [this](const sim::Prompt&) {
      if (gestures_.empty()) return;
      auto next = std::move(gestures_.front());
      gestures_.erase(gestures_.begin());
      QTimer::singleShot(0, &hostWindow, std::move(next));
    };
  }
  // What the person does once the tool processes its messages (a command waits for input).
  void Soon(std::function<void()> gesture) {
    QTimer::singleShot(0, &hostWindow, std::move(gesture));
  }

  void Click(std::string_view button) {
    auto* b = qobject_cast<QPushButton*>(kestrel.Control(button));
    ASSERT_NE(b, nullptr) << button;
    QTest::mouseClick(b, Qt::LeftButton);
    QCoreApplication::processEvents();
    hostWindow.Sync();
  }

  [[nodiscard]] const std::vector<std::string>& memo() const { return form.Memo1.Lines(); }

  // Live model-space entities of one kind, in drawing order.
  template <class Geom>
  [[nodiscard]] std::vector<Geom> Live() {
    std::vector<Geom> out;
    for (const sim::EntityId id : host.drawing().space(sim::kModelSpace).members) {
      const sim::Entity& e = host.drawing().entity(id);
      if (e.erased) continue;
      if (const auto* g = std::get_if<Geom>(&e.geom)) out.push_back(*g);
    }
    return out;
  }

  // The cursor leaves the drawing, so that a screenshot shows no cross-hair.
  void LeaveDrawing() {
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&view(), &leave);
  }

  static void Save(QWidget& window, const char* name) {
    const QString dir = QStringLiteral(KESTREL_SCREENSHOTS);
    QDir().mkpath(dir);
    EXPECT_TRUE(window.grab().save(dir + QLatin1Char('/') + QLatin1String(name), "PNG")) << name;
  }

  sim::SimHost host;
  HostWindow hostWindow;
  qtfront::QtServices services;
  TForm72 form;
  qtfront::MainWindow kestrel;

 private:
  std::vector<std::function<void()>> gestures_;
};

}  // namespace kestrel::simqt::testing
