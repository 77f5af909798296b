#pragma once

// Lines as the cutting and joining tests draw and read them back, and a form that picks a block
// and clicks a task at it.

#include <cstdio>
#include <ostream>
#include <vector>

#include "app/form72.h"
#include "sim/model/drawing.h"
#include "tests/support/form_fixture.h"

namespace kestrel::testing {

struct Seg {
  sim::Vec3 start, end;
  friend bool operator==(const Seg&, const Seg&) = default;
};
inline void PrintTo(const Seg& s, std::ostream* os) {
  char buf[200];
  std::snprintf(buf, sizeof buf, "(%.17g, %.17g, %.17g)-(%.17g, %.17g, %.17g)", s.start.x,
                s.start.y, s.start.z, s.end.x, s.end.y, s.end.z);
  *os << buf;
}

class LineScene : public FormFixture {
 protected:
  void Draw(const std::vector<Seg>& lines) {
    for (const Seg& s : lines) AddLine(s.start, s.end);
  }
  // The live lines of model space, in drawing order.
  [[nodiscard]] std::vector<Seg> Lines() {
    std::vector<Seg> out;
    for (const sim::LineGeom& g : Live<sim::LineGeom>()) out.push_back({g.start, g.end});
    return out;
  }
  // The person clicks the handler's button and picks the block when the task asks for one.
  void Click(void (TForm72::*handler)(), sim::EntityId block) {
    host.script().Push(sim::PickEntity{HandleOf(block)});
    for (const ControlSpec& c : TForm72::Controls()) {
      if (c.handler == handler) {
        EXPECT_TRUE(form.Click(c.name));
        return;
      }
    }
    ADD_FAILURE() << "no button runs that handler";
  }
};

}  // namespace kestrel::testing
