// The utility object and the prompts the user answers through it.

#include <optional>
#include <string>

#include "sim/core.h"
#include "sim/model/kernel.h"
#include "sim/objects.h"
#include "sim/sim_object.h"

namespace kestrel::sim {

namespace {

// An omitted argument becomes an empty text, so optional strings need no separate handling by the
// members.
std::string TextArg(Args args, std::size_t i) {
  const Variant& v = Arg(args, i);
  return Given(v) ? v.ToText() : std::string();
}

// ---------------------------------------------------------------------------------------------
// Prompts answered by the user.

Answer Ask(Core& core, PromptKind kind, std::string text, std::optional<Vec3> base = {}) {
  // The single way from this file to the simulated user. It returns whatever the user answers;
  // deciding whether the answer fits the prompt is left to the caller.
  return core.CurrentUser().Respond(Prompt{kind, std::move(text), base});
}

// Entities inside block definitions have handles too, but a user can only pick what lies in model
// space, so those are refused like unknown handles.
EntityId PickableByHandle(const Core& core, Handle h) {
  const auto id = core.drawing.FindByHandle(h);
  if (!id || core.drawing.entity(*id).owner != kModelSpace) {
    Refuse(HostErrorCode::kFailed, "no live model-space entity with handle " + HandleText(h));
  }
  return *id;
}

}  // namespace

// Being [[noreturn]] lets functions and lambdas that return a value end with this call.
[[noreturn]] void Unfit(std::string_view prompt) {
  Refuse(HostErrorCode::kFailed, "the user's answer does not fit a " + std::string(prompt));
}

// Reduces an answer to a point, for all three prompts of the utility object. A pick with a
// position gives that position; a pick by handle alone gives the entity's first point. Cancelling
// is refused with its own code, so callers can tell it from an answer of the wrong kind.
Vec3 PointAnswer(Core& core, const Answer& a, std::string_view prompt) {
  if (const auto* p = std::get_if<PickPoint>(&a)) return p->point;
  if (const auto* p = std::get_if<PickEntityAt>(&a)) return p->point;
  if (const auto* p = std::get_if<PickEntity>(&a)) {
    return FirstPoint(core.drawing.entity(PickableByHandle(core, p->handle)));
  }
  if (std::holds_alternative<Cancel>(a)) Refuse(HostErrorCode::kCancelled, "cancelled by the user");
  Unfit(prompt);
}

namespace {

// ---------------------------------------------------------------------------------------------
// The utility object: prompts, messages, the file dialog, program launch.

class SimUtility final : public SimObject {
 public:
  explicit SimUtility(std::shared_ptr<Core> core) : SimObject(std::move(core), true) {}

 protected:
  const MemberTable& Members() const override {
    using U = SimUtility;
    static const MemberTable table =
        TableBuilder<U>()
            .Call("GetPoint",
                  [](U& u, Args a) {
                    // The base point is optional here and is only passed on to the prompt; it is
                    // not added to the answer.
                    std::optional<Vec3> base;
                    if (Given(Arg(a, 0))) base = ToVec3(Arg(a, 0), 0);
                    const Answer answer = Ask(u.core(), PromptKind::kPoint, TextArg(a, 1), base);
                    return FromVec3(PointAnswer(u.core(), answer, "point prompt"));
                  })
            .Call("GetCorner",
                  [](U& u, Args a) {
                    // Refused before the user is asked, so a bad call uses up no answer.
                    if (!Given(Arg(a, 0)))
                      Refuse(HostErrorCode::kInvalidArgument, "a corner needs a base point", 0);
                    const Vec3 base = ToVec3(Arg(a, 0), 0);
                    const Answer answer = Ask(u.core(), PromptKind::kCorner, TextArg(a, 1), base);
                    return FromVec3(PointAnswer(u.core(), answer, "corner prompt"));
                  })
            .Call(
                "GetEntity",
                [](U& u, Args a) {
                  // The first two arguments are outputs written through the span, so they must be
                  // present even though their incoming values are not read.
                  if (a.size() < 2)
                    Refuse(HostErrorCode::kInvalidArgument, "entity and point by reference");
                  Core& core = u.core();
                  const Answer answer = Ask(core, PromptKind::kEntity, TextArg(a, 2));
                  EntityId id = 0;
                  Vec3 at;
                  // A handle names the entity directly, so no hit test is made and the reported
                  // point is the entity's first point.
                  if (const auto* pick = std::get_if<PickEntity>(&answer)) {
                    id = PickableByHandle(core, pick->handle);
                    at = FirstPoint(core.drawing.entity(id));
                  } else if (std::holds_alternative<PickEntityAt>(answer) ||
                             std::holds_alternative<PickPoint>(answer)) {
                    // A PickEntityAt answer contributes only its position here; the hit test
                    // decides which entity lies there, as it would for a plain point.
                    at = PointAnswer(core, answer, "entity prompt");
                    // The search uses x and y only, while the point handed back keeps its z.
                    const auto found = PickAtPoint(core.drawing, {at.x, at.y}, core.config.pickBox);
                    if (!found) Refuse(HostErrorCode::kFailed, "nothing found at the picked point");
                    id = *found;
                  } else if (std::holds_alternative<Cancel>(answer)) {
                    Refuse(HostErrorCode::kCancelled, "cancelled by the user");
                  } else {
                    Unfit("entity prompt");
                  }
                  // The outputs are written last, so a cancelled or refused prompt leaves the
                  // caller's variables as they were.
                  a[0] = Variant(MakeEntity(u.corePtr(), id));
                  a[1] = FromVec3(at);
                  return Variant();
                })
            .Call("Prompt",
                  [](U& u, Args a) {
                    // Only records a message; despite the name, the user is not asked anything.
                    u.core().hostMessages.push_back(Arg(a, 0).ToText());
                    return Variant();
                  })
            .Call("GetFileName",
                  [](U& u, Args a) {
                    Core& core = u.core();
                    FileDialog dialog{TextArg(a, 0), TextArg(a, 1),
                                      Given(Arg(a, 2)) ? Arg(a, 2).ToInt32() : 0, TextArg(a, 3)};
                    // Recorded before the user is asked, so the newest entry already describes
                    // this dialog while it is being answered, and a cancelled dialog stays on
                    // record.
                    core.fileDialogs.push_back(dialog);
                    const Answer answer = Ask(core, PromptKind::kFileName, dialog.title);
                    if (const auto* file = std::get_if<ChooseFile>(&answer))
                      return Variant(file->path);
                    if (std::holds_alternative<Cancel>(answer))
                      Refuse(HostErrorCode::kCancelled, "dialog cancelled");
                    Unfit("file dialog");
                  })
            .Call("ShellExecute",
                  [](U& u, Args a) {
                    // Nothing is started; the request is kept in the core for later inspection. An
                    // omitted fifth argument becomes 0.
                    u.core().launched.push_back(Launch{TextArg(a, 0), TextArg(a, 1), TextArg(a, 2),
                                                       TextArg(a, 3),
                                                       Given(Arg(a, 4)) ? Arg(a, 4).ToInt32() : 0});
                    return Variant();
                  })
            .Build();
    return table;
  }
};

}  // namespace

DispatchPtr MakeUtility(const std::shared_ptr<Core>& core) {
  return std::make_shared<SimUtility>(core);
}

}  // namespace kestrel::sim
