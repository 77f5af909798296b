#pragma once

// A TForm72 wired to a fresh simulated host, for handler tests: what a user would see (Memo1,
// the host's messages, the window's states) and the drawing afterwards.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/form72.h"
#include "host/host_objects.h"
#include "sim/sim_host.h"
#include "tests/support/host_calls.h"

namespace kestrel::testing {

class FormFixture : public ::testing::Test {
 protected:
  FormFixture() : form(host.services(), host.objects()) {
    form.onWindowStateChange = [this](TWindowState s) { windowStates.push_back(s); };
  }

  [[nodiscard]] sim::Drawing& drawing() { return host.drawing(); }
  [[nodiscard]] const std::vector<std::string>& memo() const { return form.Memo1.Lines(); }

  sim::EntityId AddLine(sim::Vec3 a, sim::Vec3 b, std::string layer = "0") {
    return drawing().Add(sim::kModelSpace, sim::LineGeom{a, b}, std::move(layer));
  }
  [[nodiscard]] sim::Handle HandleOf(sim::EntityId id) { return drawing().entity(id).handle; }
  // Host calls of one member since the start or the last ResetCalls.
  [[nodiscard]] int Calls(const std::string& member) const { return CallCount(host, member); }

  // The host's active document, reached the way the tool reaches it.
  [[nodiscard]] HostDocument Document() {
    return HostApplication(host.application()).ActiveDocument();
  }

  // Live model-space entities, in drawing order.
  [[nodiscard]] std::vector<sim::Entity> LiveEntities() {
    std::vector<sim::Entity> out;
    for (sim::EntityId id : drawing().space(sim::kModelSpace).members) {
      if (!drawing().entity(id).erased) out.push_back(drawing().entity(id));
    }
    return out;
  }
  // Live model-space entities of one geometry kind, in drawing order.
  template <class Geom>
  [[nodiscard]] std::vector<Geom> Live() {
    std::vector<Geom> out;
    for (const sim::Entity& e : LiveEntities()) {
      if (const auto* g = std::get_if<Geom>(&e.geom)) out.push_back(*g);
    }
    return out;
  }

  // The window was minimised for the user's input and is normal again.
  void ExpectMinimisedAndRestored() {
    ASSERT_GE(windowStates.size(), 2u);
    EXPECT_EQ(windowStates.front(), TWindowState::kMinimised);
    EXPECT_EQ(windowStates.back(), TWindowState::kNormal);
    EXPECT_EQ(form.WindowState(), TWindowState::kNormal);
  }

  sim::SimHost host;
  TForm72 form;
  std::vector<TWindowState> windowStates;
};

}  // namespace kestrel::testing
