// The application, its state and the document: what a drawing is reached through.

#include <string>
#include <utility>

#include "host/identifiers.h"
#include "sim/core.h"
#include "sim/objects.h"
#include "sim/sim_object.h"

namespace kestrel::sim {

namespace {

constexpr double kNoExtents = 1e20;  // what an empty drawing reports as its extents

template <class T>
std::shared_ptr<T> Make(const std::shared_ptr<Core>& core) {
  // T needs a constructor that takes nothing but the core.
  return std::make_shared<T>(core);
}

// ---------------------------------------------------------------------------------------------
// Document, state, application.

Variant Extent(const Drawing& d, bool upper) {
  const auto box = d.Extents();
  if (!box) {
    // An empty drawing answers with inverted corners: the lower one is +1e20 on each axis and the
    // upper one -1e20. A caller can tell it from a real box because the minimum lies above the
    // maximum.
    const double v = upper ? -kNoExtents : kNoExtents;
    return MakePoint3(v, v, v);
  }
  const Vec2 p = upper ? box->max : box->min;
  return MakePoint3(p.x, p.y, 0);
}

// Directory part of a path: up to and including the last '\', '/' or ':'.
std::pair<std::string, std::string> SplitPath(const std::string& path) {
  // "C:\work\plan.dwg" splits into "C:\work\" and "plan.dwg". The separator stays with the
  // directory, so joining the two halves gives the path back; without a separator the whole text
  // is the name.
  const std::size_t cut = path.find_last_of("\\/:");
  if (cut == std::string::npos) return {std::string(), path};
  return {path.substr(0, cut + 1), path.substr(cut + 1)};
}

// Unsubscribes when it goes; a host already gone has no sinks left to drop.
class SimEventConnection final : public HostEventConnection {
 public:
  SimEventConnection(std::weak_ptr<Core> core, int cookie)
      : core_(std::move(core)), cookie_(cookie) {}
  ~SimEventConnection() override {
    if (const auto core = core_.lock()) {
      // Advise gives each subscription a cookie of its own, so this drops one entry even when the
      // same sink was subscribed twice.
      std::erase_if(core->sinks, [this](const auto& s) { return s.first == cookie_; });
    }
  }
  // A copy would carry the same cookie, and the first of the two to be destroyed would end the
  // subscription under the other.
  SimEventConnection(const SimEventConnection&) = delete;
  SimEventConnection& operator=(const SimEventConnection&) = delete;

 private:
  // Weak, so a subscriber that still holds its connection does not keep the host's state alive.
  std::weak_ptr<Core> core_;
  int cookie_;
};

// Holds no state of its own: each member reads or changes the shared Core, and the object getters
// wrap that Core in a new object per call. Two document references therefore show the same drawing
// and configuration.
class SimDocument final : public SimObject, public HostEventSource {
 public:
  explicit SimDocument(std::shared_ptr<Core> core) : SimObject(std::move(core), true) {}

  // Counted and refused as a call is; the connection holds the host's state, not the document.
  std::unique_ptr<HostEventConnection> Advise(std::shared_ptr<HostEventSink> sink) override {
    Core& c = core();
    if (!c.HostAlive()) {
      // With the host down the call is tallied directly. Count could throw an injected fault, and
      // the caller would then get that in place of the unavailable error.
      c.calls["Advise"]++;
      throw HostError(HostErrorCode::kServerUnavailable, "Advise", "the host is not running");
    }
    // Stands before the cookie is taken and the sink stored, so a call that ends in an injected
    // fault leaves no subscription behind.
    c.Count("Advise");
    const int cookie = c.nextSink++;
    c.sinks.emplace_back(cookie, std::move(sink));
    // The caller has to keep the result for as long as it wants events, since destroying it
    // unsubscribes.
    return std::make_unique<SimEventConnection>(corePtr(), cookie);
  }

 protected:
  const MemberTable& Members() const override {
    using D = SimDocument;
    // Built on first use and shared by all document objects, which is why the lambdas capture
    // nothing and receive the object as their first argument.
    static const MemberTable table =
        TableBuilder<D>()
            .Get("ModelSpace",
                 [](D& d, Args) { return Variant(MakeBlock(d.corePtr(), kModelSpace)); })
            .Get("Blocks", [](D& d, Args) { return Variant(MakeBlocks(d.corePtr())); })
            .Get("Layers", [](D& d, Args) { return Variant(MakeLayers(d.corePtr())); })
            .Get("ActiveSelectionSet",
                 [](D& d, Args) { return Variant(MakeSelectionSet(d.corePtr())); })
            .Get("Utility", [](D& d, Args) { return Variant(MakeUtility(d.corePtr())); })
            .Get("ActiveLayout", [](D& d, Args) { return Variant(MakeLayout(d.corePtr())); })
            .Get("Plot", [](D& d, Args) { return Variant(MakePlot(d.corePtr())); })
            .Get("FullName", [](D& d, Args) { return Variant(d.core().config.fullName); })
            .Get("Name",
                 [](D& d, Args) { return Variant(SplitPath(d.core().config.fullName).second); })
            .Get("Application", [](D& d, Args) { return Variant(MakeApplication(d.corePtr())); })
            .Call("SendCommand",
                  [](D& d, Args a) {
                    const std::string text = Arg(a, 0).ToText();
                    // Recorded before it is typed, so the log has the text even if running it
                    // throws.
                    d.core().commandsSent.push_back(text);
                    d.core().commands.Type(text);
                    return Variant();
                  })
            .Call("HandleToObject",
                  [](D& d, Args a) {
                    const std::string text = Arg(a, 0).ToText();
                    const auto h = ParseHandle(text);
                    // Text that is no handle and a handle that is not found end in the same
                    // refusal. The owner is not checked, so an entity need not be in model space.
                    const auto id = h ? d.core().drawing.FindByHandle(*h) : std::nullopt;
                    // Deleted entities are no longer found by their handle.
                    if (!id) Refuse(HostErrorCode::kFailed, "no object with handle " + text, 0);
                    return Variant(MakeEntity(d.corePtr(), *id));
                  })
            .Call("GetVariable",
                  [](D& d, Args a) {
                    const std::string name = Arg(a, 0).ToText();
                    const Core& core = d.core();
                    if (EqualsIgnoreAsciiCase(name, "extmin")) return Extent(core.drawing, false);
                    if (EqualsIgnoreAsciiCase(name, "extmax")) return Extent(core.drawing, true);
                    if (EqualsIgnoreAsciiCase(name, "clayer")) return Variant("0");
                    if (EqualsIgnoreAsciiCase(name, "dwgname"))
                      return Variant(SplitPath(core.config.fullName).second);
                    if (EqualsIgnoreAsciiCase(name, "dwgprefix"))
                      return Variant(SplitPath(core.config.fullName).first);
                    // Refuse does not return, so this path needs no value. Names are compared
                    // without regard to ASCII case: "EXTMIN" and "extmin" are the same variable.
                    Refuse(HostErrorCode::kInvalidArgument, "no drawing variable " + name, 0);
                  })
            .Call("StartUndoMark",
                  [](D& d, Args) {
                    d.core().history.StartMark();
                    return Variant();
                  })
            .Call("EndUndoMark",
                  [](D& d, Args) {
                    d.core().history.EndMark();
                    return Variant();
                  })
            .Call("Activate", [](D&, Args) { return Variant(); })
            .Call("Regen",
                  [](D&, Args a) {
                    const std::int32_t which = Arg(a, 0).ToInt32();
                    // Nothing is redrawn; the call only checks that its argument is 0 or 1.
                    if (which != 0 && which != 1)
                      Refuse(HostErrorCode::kInvalidArgument, "viewport choice", 0);
                    return Variant();
                  })
            .Build();
    return table;
  }
};

// Asks the command line at each read of IsQuiescent, so one object can be polled while commands
// start and finish.
class SimState final : public SimObject {
 public:
  explicit SimState(std::shared_ptr<Core> core) : SimObject(std::move(core), true) {}

 protected:
  const MemberTable& Members() const override {
    using S = SimState;
    static const MemberTable table =
        TableBuilder<S>()
            .Get("IsQuiescent", [](S& s, Args) { return Bool16(s.core().commands.idle()); })
            .Build();
    return table;
  }
  bool Accepts(const Guid& iid) const override { return iid == ids::kIidState; }
};

class SimApplication final : public SimObject {
 public:
  explicit SimApplication(std::shared_ptr<Core> core) : SimObject(std::move(core), true) {}

 protected:
  const MemberTable& Members() const override {
    using A = SimApplication;
    static const MemberTable table =
        TableBuilder<A>()
            .Get("ActiveDocument",
                 [](A& app, Args) {
                   // The flag is tested when the document is asked for; document objects handed
                   // out earlier do not pass through here.
                   if (!app.core().config.documentOpen)
                     Refuse(HostErrorCode::kFailed, "no drawing is open");
                   return Variant(MakeDocument(app.corePtr()));
                 })
            .Get("WindowState", [](A& app, Args) { return Variant(app.core().config.windowState); })
            .Put("WindowState",
                 [](A& app, const Variant& v, Args) {
                   const std::int32_t state = v.ToInt32();
                   // Checked before the store, so a refused value leaves the previous state in
                   // place.
                   if (state < 1 || state > 3)
                     Refuse(HostErrorCode::kInvalidArgument, "window state 1..3");
                   app.core().config.windowState = state;
                 })
            .Get("HWND",
                 [](A& a, Args) {
                   // Zero in the configuration means no window was set, and the simulated main
                   // window stands in. Its handle 0x000A0010 is 655376, which fits the 32-bit
                   // integer returned.
                   const WindowHandle w = a.core().config.mainWindow;
                   return Variant(static_cast<std::int32_t>(w != 0 ? w : kMainWindow));
                 })
            .Get("FullName", [](A& app, Args) { return Variant(app.core().config.programPath); })
            .Call("GetAcadState",
                  [](A& app, Args) { return Variant(DispatchPtr(Make<SimState>(app.corePtr()))); })
            .Call("ZoomWindow",
                  [](A& app, Args a) {
                    // The corners are kept in the order given, not sorted into minimum and
                    // maximum. Both are converted before anything is stored, so a bad point
                    // records nothing.
                    app.core().zoomWindows.emplace_back(ToVec3(Arg(a, 0), 0), ToVec3(Arg(a, 1), 1));
                    return Variant();
                  })
            .Build();
    return table;
  }
  bool Accepts(const Guid& iid) const override { return iid == ids::kIidApplication; }
};

}  // namespace

DispatchPtr MakeApplication(const std::shared_ptr<Core>& core) {
  return Make<SimApplication>(core);
}
DispatchPtr MakeDocument(const std::shared_ptr<Core>& core) { return Make<SimDocument>(core); }

}  // namespace kestrel::sim
