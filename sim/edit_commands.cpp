// The command line's editing commands on picked entities: insert a block, move, copy, rotate.
// Each is one step of the host's undo, and the document's sinks hear of every entity it touched.

#include <charconv>
#include <cmath>
#include <numbers>
#include <variant>

#include "platform/text.h"
#include "sim/command_line.h"
#include "sim/core.h"

namespace kestrel::sim {

namespace {

// Typed angles are in degrees, while Transform and the angles stored in geometry are in radians:
// 90 becomes about 1.5708.
constexpr double kDegree = std::numbers::pi / 180.0;

// Reads the whole text as one finite number, with spaces at either end ignored. Empty text,
// left-over characters ("12x") and a value out of double's range give nullopt, and so do "inf" and
// "nan", which from_chars itself accepts.
std::optional<double> Number(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  // from_chars takes a minus sign but no plus, so "+5" would be refused without this.
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  double v = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (s.empty() || ec != std::errc() || end != s.data() + s.size() || !std::isfinite(v)) {
    return std::nullopt;
  }
  return v;
}

// The point moved by `d`, or turned by `angle` radians counter-clockwise about `base` (XY only).
struct Transform {
  Vec3 d;
  Vec3 base;
  // Chooses the branch: at 0 the point is moved by `d` and `base` is not read, at any other value
  // it is turned and `d` is not read. A turn by 0 comes with a zero `d`, so it leaves points where
  // they are.
  double angle = 0;
  [[nodiscard]] Vec3 operator()(Vec3 p) const {
    if (angle == 0) return {p.x + d.x, p.y + d.y, p.z + d.z};
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    const double x = p.x - base.x;
    const double y = p.y - base.y;
    // With base (1, 1) and a quarter turn, the point (3, 1) has x = 2 and y = 0 and lands on (1,
    // 3). Height is kept.
    return {base.x + x * c - y * s, base.y + x * s + y * c, p.z};
  }
};

// Works on its own copy of the geometry, so the entity in the drawing stays as it was until the
// caller passes the result to SetGeometry. The visitor needs an overload for each Geometry
// alternative, or std::visit does not compile.
Geometry Transformed(Geometry g, const Transform& t) {
  struct Visitor {
    const Transform& t;
    void operator()(LineGeom& g) const {
      g.start = t(g.start);
      g.end = t(g.end);
    }
    void operator()(CircleGeom& g) const { g.center = t(g.center); }
    void operator()(ArcGeom& g) const {
      g.center = t(g.center);
      // Turning the centre alone would leave the arc opening the old way. Both ends shift by the
      // same amount, which keeps the sweep, and in a move the amount is 0.
      g.startAngle += t.angle;
      g.endAngle += t.angle;
    }
    void operator()(PolylineGeom& g) const {
      for (Vec2& v : g.vertices) {
        // Vertices are flat and share one elevation, so each is lifted to that height for the
        // transform and its z is dropped again.
        const Vec3 p = t({v.x, v.y, g.elevation});
        v = {p.x, p.y};
      }
      // Shifted once, after the loop, since it belongs to the whole polyline. A turn leaves it
      // alone.
      g.elevation += t.angle == 0 ? t.d.z : 0;
    }
    void operator()(TextGeom& g) const { g.position = t(g.position); }
    void operator()(InsertGeom& g) const {
      g.at = t(g.at);
      g.rotation() += t.angle;
      // Attribute values carry positions of their own, which would stay behind if only the
      // reference's point moved.
      for (AttributeValue& a : g.attributes()) a.position = t(a.position);
    }
    void operator()(AttdefGeom& g) const { g.position = t(g.position); }
  };
  std::visit(Visitor{t}, g);
  return g;
}

}  // namespace

// An empty result means the state is none of the editing commands'. AnswerEdit relies on that to
// turn such states away, so a new editing state needs its prompt here.
std::string_view CommandLine::EditPromptOf(State s) {
  switch (s) {
    case State::kInsertPoint:
      return "Specify insertion point:";
    case State::kMoveSelect:
    case State::kCopyObjectsSelect:
    case State::kRotateSelect:
      return "Select objects:";
    case State::kMoveBase:
    case State::kCopyObjectsBase:
    case State::kRotateBase:
      return "Specify base point:";
    case State::kMoveTo:
    case State::kCopyObjectsTo:
      return "Specify second point:";
    case State::kRotateAngle:
      return "Specify rotation angle:";
    default:
      return {};
  }
}

// Covers the same states as EditPromptOf, and the two have to stay in step.
std::optional<CommandPrompt::Kind> CommandLine::EditPromptKind() const {
  using K = CommandPrompt::Kind;
  switch (state_) {
    case State::kMoveSelect:
    case State::kCopyObjectsSelect:
    case State::kRotateSelect:
      return K::kObjects;
    case State::kRotateAngle:
      return K::kNumber;
    case State::kInsertPoint:
    case State::kMoveBase:
    case State::kCopyObjectsBase:
    case State::kRotateBase:
    case State::kMoveTo:
    case State::kCopyObjectsTo:
      return K::kPoint;
    default:
      return std::nullopt;
  }
}

// Returns whether the name is one of these commands, not whether it started: an insert with bad
// arguments logs the reason, leaves the state alone and still returns true.
bool CommandLine::StartEditCommand(std::string_view name, std::string_view rest) {
  if (EqualsIgnoreAsciiCase(name, "insert")) {
    // insert NAME [scale [rotation in degrees]]
    std::vector<std::string_view> words;
    while (!rest.empty()) {
      const std::size_t space = rest.find(' ');
      // A space at the front comes from doubled spaces and adds no word: "DOOR  2" gives "DOOR"
      // and "2".
      if (space != 0) words.push_back(rest.substr(0, space));
      if (space == std::string_view::npos) break;
      rest.remove_prefix(space + 1);
    }
    if (words.empty() || words.size() > 3) {
      Log("Requires a block name, then scale and rotation if wanted.");
      return true;
    }
    const auto block = core_.drawing.FindBlock(words[0]);
    // The model space is in the block index too, so its name is found and has to be refused by id.
    if (!block || *block == kModelSpace) {
      Log("Block \"" + std::string(words[0]) + "\" not found.");
      return true;
    }
    // A word left out takes the default, but one that is there and does not parse stays empty and
    // is refused below.
    const auto scale = words.size() > 1 ? Number(words[1]) : std::optional<double>(1.0);
    const auto rotation = words.size() > 2 ? Number(words[2]) : std::optional<double>(0.0);
    if (!scale || *scale == 0 || !rotation) {
      Log("Requires a non-zero scale and a rotation in degrees.");
      return true;
    }
    // The name is kept rather than the id, because AnswerEdit looks the block up again when the
    // point arrives.
    insertBlock_ = core_.drawing.space(*block).name;
    insertScale_ = *scale;
    insertRotation_ = *rotation * kDegree;
    Wait(State::kInsertPoint);
    return true;
  }
  const auto select = [&](State s) {
    picked_.clear();
    Wait(s);
    return true;
  };
  if (EqualsIgnoreAsciiCase(name, "move")) return select(State::kMoveSelect);
  if (EqualsIgnoreAsciiCase(name, "copy")) return select(State::kCopyObjectsSelect);
  if (EqualsIgnoreAsciiCase(name, "rotate")) return select(State::kRotateSelect);
  return false;
}

// The shared path of move, copy and rotate: runs `edit` on each picked entity that is neither
// erased nor on a locked layer. The locked ones are reported in one line, and the core hears of
// the change once, after the last edit and only if there was one.
void CommandLine::EditPicked(const std::function<void(EntityId)>& edit) {
  Drawing& d = core_.drawing;
  int locked = 0;
  bool changed = false;
  for (EntityId id : picked_) {
    // Not to be used after edit(id): a copy appends an entity, which can move the others in
    // memory.
    const Entity& e = d.entity(id);
    if (e.erased) continue;  // deleted meanwhile
    if (const Layer* layer = d.FindLayer(e.layer); layer != nullptr && layer->locked) {
      ++locked;
      continue;
    }
    edit(id);
    changed = true;
  }
  if (locked > 0)
    Log(std::to_string(locked) + (locked == 1 ? " was" : " were") + " on a locked layer.");
  if (changed) core_.Changed();
}

// True means the text was dealt with, even when it was invalid: the reason is logged and the state
// kept, so the same question stands. Empty text ends the command, except after a selection that
// holds something, where it leads on to the base point.
bool CommandLine::AnswerEdit(const std::string& text) {
  if (EditPromptOf(state_).empty()) return false;
  const auto point = [&]() -> std::optional<Vec3> {
    auto p = ParsePoint(text);
    if (!p) Log("Invalid point.");
    return p;
  };
  Drawing& d = core_.drawing;
  switch (state_) {
    case State::kInsertPoint: {
      if (text.empty()) {
        Finish();
        return true;
      }
      const auto p = point();
      if (!p) return true;
      // The definition may have been renamed or taken away while the command waited.
      if (!d.FindBlock(insertBlock_)) {
        Log("Block \"" + insertBlock_ + "\" not found.");
        Finish(/*cancelled=*/true);
        return true;
      }
      InsertGeom g;
      g.block = insertBlock_;
      g.at = *p;
      g.sx() = g.sy() = g.sz() = insertScale_;
      g.rotation() = insertRotation_;
      AddEntity(std::move(g));
      last_ = *p;
      haveLast_ = true;
      Finish();
      return true;
    }
    case State::kMoveSelect:
    case State::kCopyObjectsSelect:
    case State::kRotateSelect: {
      if (!text.empty()) {
        Select(text);
        return true;
      }
      if (picked_.empty()) {
        Finish();
        return true;
      }
      Wait(state_ == State::kMoveSelect          ? State::kMoveBase
           : state_ == State::kCopyObjectsSelect ? State::kCopyObjectsBase
                                                 : State::kRotateBase);
      return true;
    }
    case State::kMoveBase:
    case State::kCopyObjectsBase:
    case State::kRotateBase: {
      if (text.empty()) {
        Finish(/*cancelled=*/true);
        return true;
      }
      const auto p = point();
      if (!p) return true;
      // Kept for the next answer, where it is the start of the displacement or the centre of the
      // turn.
      editBase_ = *p;
      last_ = *p;
      haveLast_ = true;
      Wait(state_ == State::kMoveBase          ? State::kMoveTo
           : state_ == State::kCopyObjectsBase ? State::kCopyObjectsTo
                                               : State::kRotateAngle);
      return true;
    }
    case State::kMoveTo:
    case State::kCopyObjectsTo: {
      if (text.empty()) {
        Finish(/*cancelled=*/true);
        return true;
      }
      const auto p = point();
      if (!p) return true;
      // From base (1, 2, 0) to (4, 6, 0) the displacement is (3, 4, 0). The angle of 0 selects the
      // move branch.
      const Transform t{{p->x - editBase_.x, p->y - editBase_.y, p->z - editBase_.z}, {}, 0};
      if (state_ == State::kMoveTo) {
        EditPicked([&](EntityId id) {
          // Told before the write, while the entity still has its old geometry.
          core_.history.Changing(id);
          d.SetGeometry(id, Transformed(d.entity(id).geom, t));
        });
      } else {
        EditPicked([&](EntityId id) {
          // The original is only read. The history is told of an addition, which needs the new id
          // and so comes after the copy.
          const EntityId copy = d.Copy(id);
          d.SetGeometry(copy, Transformed(d.entity(copy).geom, t));
          core_.history.Added(copy);
        });
      }
      Finish();
      return true;
    }
    case State::kRotateAngle: {
      if (text.empty()) {
        Finish(/*cancelled=*/true);
        return true;
      }
      const auto degrees = Number(text);
      if (!degrees) {
        Log("Requires a number.");
        return true;
      }
      const Transform t{{}, editBase_, *degrees * kDegree};
      EditPicked([&](EntityId id) {
        core_.history.Changing(id);
        d.SetGeometry(id, Transformed(d.entity(id).geom, t));
      });
      Finish();
      return true;
    }
    default:
      return false;
  }
}

}  // namespace kestrel::sim
