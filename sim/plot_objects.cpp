// The active layout, the plot object and the running spreadsheet.

#include "host/identifiers.h"
#include "sim/core.h"
#include "sim/sim_object.h"

namespace kestrel::sim {

namespace {

// Names match without regard to ASCII case and the first match wins. The pointer leads into
// `c.plotDevices`, so it holds only until that vector is changed; nullptr means no such device.
const PlotDevice* FindDevice(const HostConfig& c, std::string_view name) {
  for (const PlotDevice& d : c.plotDevices) {
    if (EqualsIgnoreAsciiCase(d.name, name)) return &d;
  }
  return nullptr;
}

// A null device is accepted and finds no paper, so the result of `device()` can be passed straight
// in. Callers then need a single null check for both "no current device" and "no such paper".
const Paper* FindPaper(const PlotDevice* device, std::string_view name) {
  if (device == nullptr) return nullptr;
  for (const Paper& p : device->papers) {
    if (EqualsIgnoreAsciiCase(p.name, name)) return &p;
  }
  return nullptr;
}

Variant TextArray(const std::vector<std::string>& names) {
  std::vector<Variant> out(names.begin(), names.end());
  return MakeArray(VarType::kText, 0, std::move(out));
}

// A point of the plot window: two or three doubles.
Vec3 WindowCorner(const Variant& v, int argIndex) {
  // The tests run left to right, so the elements are looked at only once the value is known to be
  // an array. `argIndex` goes into the refusal to tell which corner was bad.
  if (!v.IsArray() || v.Array().elements.size() < 2 || v.Array().elements.size() > 3) {
    Refuse(HostErrorCode::kInvalidArgument, "expected a point of two or three doubles", argIndex);
  }
  // Read from the array's own lower bound: one indexed 1..2 is read at 1 and 2, one indexed 0..2
  // at 0 and 1. A third element is accepted but not used; z is always 0.
  const std::int32_t lb = v.LowerBound();
  return {v.DoubleAt(lb), v.DoubleAt(lb + 1), 0};
}

// Both ends belong to the range: with 0..3 a 3 passes and a 4 is refused as "value 4 outside
// 0..3".
std::int32_t InRange(const Variant& v, std::int32_t lo, std::int32_t hi) {
  const std::int32_t i = v.ToInt32();
  if (i < lo || i > hi) {
    Refuse(HostErrorCode::kInvalidArgument, "value " + std::to_string(i) + " outside " +
                                                std::to_string(lo) + ".." + std::to_string(hi));
  }
  return i;
}

// Holds no settings of its own: everything is read from and written to the Core, partly in
// `layout` and partly in `config`. Writers check first, then store, then call `Record`, so that a
// refused value leaves neither a change nor an entry.
class SimLayout final : public SimObject {
 public:
  explicit SimLayout(std::shared_ptr<Core> core) : SimObject(std::move(core), true) {}

  [[nodiscard]] LayoutState& state() const { return core().layout; }
  // Appends in call order, so `layoutSettings` also shows the sequence in which a caller made its
  // settings.
  void Record(std::string member, std::vector<Variant> values) const {
    core().layoutSettings.push_back(LayoutSetting{std::move(member), std::move(values)});
  }
  // Looked up by name at each call instead of being kept, so it follows a change of
  // `currentDevice` at once. Null when that name matches no configured device.
  [[nodiscard]] const PlotDevice* device() const {
    return FindDevice(core().config, core().config.currentDevice);
  }

 protected:
  const MemberTable& Members() const override;
};

// A property of the layout kept in its state, recorded when written.
template <class T>
void Property(TableBuilder<SimLayout>& b, const std::string& name, T LayoutState::*field,
              std::function<T(const Variant&)> convert) {
  using L = SimLayout;
  // The lambdas capture by value because they live on in the static member table after this
  // function and its parameters are gone.
  b.Get(name, [field](L& l, Args) { return Variant(l.state().*field); });
  b.Put(name, [name, field, convert](L& l, const Variant& v, Args) {
    // `convert` may refuse, and it runs before the assignment: writing 4 to PlotRotation leaves
    // the old rotation in place and records nothing. What gets recorded is the caller's value, not
    // the converted one.
    l.state().*field = convert(v);
    l.Record(name, {v});
  });
}

const MemberTable& SimLayout::Members() const {
  using L = SimLayout;
  // Built on the first call and shared by all layout objects, which is why the handlers get their
  // object as `l` and must not capture one.
  static const MemberTable table = [] {
    TableBuilder<L> b;
    b.Get("Name", [](L&, Args) { return Variant("Model"); });
    // Changes no state: the other members read devices and papers from the configuration at each
    // call. Only the fact that it was called is kept.
    b.Call("RefreshPlotDeviceInfo", [](L& l, Args) {
      l.Record("RefreshPlotDeviceInfo", {});
      return Variant();
    });
    b.Get("ConfigName", [](L& l, Args) { return Variant(l.core().config.currentDevice); });
    b.Put("ConfigName", [](L& l, const Variant& v, Args) {
      const PlotDevice* d = FindDevice(l.core().config, v.ToText());
      if (d == nullptr)
        Refuse(HostErrorCode::kInvalidArgument, "no plot device \"" + v.ToText() + "\"");
      // Stores the configured spelling, not the caller's. `Refuse` must not return, since `d` is
      // dereferenced here without another check.
      l.core().config.currentDevice = d->name;
      // A paper the new device also has stays chosen. Otherwise the device's first paper takes its
      // place, or empty text if it has none: with A3 chosen, a change to a device listing Letter
      // and Legal gives Letter.
      if (FindPaper(d, l.state().media) == nullptr) {
        l.state().media = d->papers.empty() ? std::string() : d->papers.front().name;
      }
      l.Record("ConfigName", {v});
    });
    b.Get("CanonicalMediaName", [](L& l, Args) { return Variant(l.state().media); });
    // The name is checked against the current device, so a caller has to set ConfigName first;
    // setting it afterwards may replace the paper chosen here.
    b.Put("CanonicalMediaName", [](L& l, const Variant& v, Args) {
      const Paper* p = FindPaper(l.device(), v.ToText());
      if (p == nullptr)
        Refuse(HostErrorCode::kInvalidArgument, "the device has no paper \"" + v.ToText() + "\"");
      l.state().media = p->name;
      l.Record("CanonicalMediaName", {v});
    });
    b.Get("StyleSheet", [](L& l, Args) { return Variant(l.state().styleSheet); });
    b.Put("StyleSheet", [](L& l, const Variant& v, Args) {
      const std::string name = v.ToText();
      std::string found;
      // The search runs to the end of the list, so of two names that differ only in case the later
      // one is taken.
      for (const std::string& t : l.core().config.plotStyleTables) {
        if (EqualsIgnoreAsciiCase(t, name)) found = t;
      }
      // Empty text is a valid value and takes the style table away; only a name that was given and
      // not found is refused.
      if (!name.empty() && found.empty()) {
        Refuse(HostErrorCode::kInvalidArgument, "no plot style table \"" + name + "\"");
      }
      l.state().styleSheet = found;
      l.Record("StyleSheet", {v});
    });
    // `Property` is called with its type spelled out because a lambda converts to `std::function`
    // only then; the type could not be deduced from it.
    const auto toBool = [](const Variant& v) { return v.ToBool(); };
    Property<bool>(b, "PlotWithPlotStyles", &LayoutState::plotWithPlotStyles, toBool);
    Property<bool>(b, "PlotWithLineweights", &LayoutState::plotWithLineweights, toBool);
    Property<bool>(b, "CenterPlot", &LayoutState::centerPlot, toBool);
    Property<bool>(b, "ScaleLineweights", &LayoutState::scaleLineweights, toBool);
    Property<bool>(b, "UseStandardScale", &LayoutState::useStandardScale, toBool);
    Property<std::int32_t>(b, "PlotRotation", &LayoutState::rotation,
                           [](const Variant& v) { return InRange(v, 0, 3); });
    Property<std::int32_t>(b, "PaperUnits", &LayoutState::paperUnits,
                           [](const Variant& v) { return InRange(v, 0, 2); });
    Property<std::int32_t>(b, "PlotType", &LayoutState::plotType,
                           [](const Variant& v) { return InRange(v, 0, 5); });
    Property<std::int32_t>(b, "StandardScale", &LayoutState::standardScale,
                           [](const Variant& v) { return InRange(v, 0, 100); });
    b.Call("SetWindowToPlot", [](L& l, Args a) {
      // Both corners are converted before either is stored, so a bad second corner leaves the old
      // window whole.
      const Vec3 p1 = WindowCorner(Arg(a, 0), 0);
      const Vec3 p2 = WindowCorner(Arg(a, 1), 1);
      l.state().windowMin = p1;
      l.state().windowMax = p2;
      l.Record("SetWindowToPlot", {Arg(a, 0), Arg(a, 1)});
      return Variant();
    });
    b.Call("SetCustomScale", [](L& l, Args a) {
      const double num = Arg(a, 0).ToDouble();
      const double den = Arg(a, 1).ToDouble();
      // Written as a negated "greater than" so that NaN, for which every comparison is false, is
      // refused along with zero and negative numbers.
      if (!(num > 0) || !(den > 0))
        Refuse(HostErrorCode::kInvalidArgument, "a scale must be positive");
      l.state().scaleNumerator = num;
      l.state().scaleDenominator = den;
      l.Record("SetCustomScale", {Arg(a, 0), Arg(a, 1)});
      return Variant();
    });
    b.Call("GetPlotDeviceNames", [](L& l, Args) {
      std::vector<std::string> names;
      for (const PlotDevice& d : l.core().config.plotDevices) names.push_back(d.name);
      return TextArray(names);
    });
    b.Call("GetPlotStyleTableNames",
           [](L& l, Args) { return TextArray(l.core().config.plotStyleTables); });
    b.Call("GetCanonicalMediaNames", [](L& l, Args) {
      std::vector<std::string> names;
      // Without a current device the answer is an empty array, not a refusal as when a paper is
      // set.
      if (const PlotDevice* d = l.device()) {
        for (const Paper& p : d->papers) names.push_back(p.name);
      }
      return TextArray(names);
    });
    // Takes the name that CanonicalMediaName uses and gives the paper's display text. It changes
    // nothing and so is not recorded.
    b.Call("GetLocaleMediaName", [](L& l, Args a) {
      const Paper* p = FindPaper(l.device(), Arg(a, 0).ToText());
      if (p == nullptr)
        Refuse(HostErrorCode::kInvalidArgument,
               "the device has no paper \"" + Arg(a, 0).ToText() + "\"", 0);
      return Variant(p->display);
    });
    return b.Build();
  }();
  return table;
}

class SimPlot final : public SimObject {
 public:
  explicit SimPlot(std::shared_ptr<Core> core) : SimObject(std::move(core), true) {}

 protected:
  const MemberTable& Members() const override {
    using P = SimPlot;
    static const MemberTable table =
        TableBuilder<P>()
            .Get("NumberOfCopies", [](P& p, Args) { return Variant(p.core().numberOfCopies); })
            .Put("NumberOfCopies",
                 [](P& p, const Variant& v, Args) { p.core().numberOfCopies = InRange(v, 1, 999); })
            .Call("DisplayPlotPreview",
                  [](P& p, Args a) {
                    (void)InRange(Arg(a, 0), 0, 1);
                    // A preview only raises a counter in the Core; the argument is checked to be 0
                    // or 1 and then dropped.
                    ++p.core().previews;
                    return Variant();
                  })
            .Build();
    return table;
  }
  bool Accepts(const Guid& iid) const override { return iid == ids::kIidPlot; }
};

// Another program: it keeps running when the host closes.
class SimSpreadsheet final : public SimObject {
 public:
  explicit SimSpreadsheet(std::shared_ptr<Core> core) : SimObject(std::move(core), false) {}

 protected:
  const MemberTable& Members() const override {
    using S = SimSpreadsheet;
    static const MemberTable table =
        TableBuilder<S>()
            .Get("Caption", [](S& s, Args) { return Variant(s.core().spreadsheetCaption); })
            .Put("Caption",
                 [](S& s, const Variant& v, Args) { s.core().spreadsheetCaption = v.ToText(); })
            .Get("Range",
                 [](S& s, Args a) {
                   // Reading needs at least one argument and ignores further ones, while writing
                   // insists on exactly one.
                   if (a.empty()) Refuse(HostErrorCode::kInvalidArgument, "a cell name");
                   const auto it = s.core().cells.find(Arg(a, 0).ToText());
                   // A cell never written gives a default Variant, not empty text. `find` is used
                   // because `[]` would add the cell just by reading it.
                   return it == s.core().cells.end() ? Variant() : Variant(it->second);
                 })
            .Put("Range",
                 [](S& s, const Variant& v, Args a) {
                   if (a.size() != 1) Refuse(HostErrorCode::kInvalidArgument, "one cell name");
                   // Creates the cell or overwrites it. Values are kept as text, so a number
                   // written here is read back as text.
                   s.core().cells[Arg(a, 0).ToText()] = v.ToText();
                 })
            .Build();
    return table;
  }
  // Availability hangs on the spreadsheet's own flag in the Core.
  void CheckAlive() const override {
    if (!core().spreadsheetRunning)
      Refuse(HostErrorCode::kServerUnavailable, "the spreadsheet is not running");
  }
};

}  // namespace

// Each call makes a new object over the same Core, so what is written through one layout object is
// read back through another.
DispatchPtr MakeLayout(const std::shared_ptr<Core>& core) {
  return std::make_shared<SimLayout>(core);
}
DispatchPtr MakePlot(const std::shared_ptr<Core>& core) { return std::make_shared<SimPlot>(core); }
DispatchPtr MakeSpreadsheet(const std::shared_ptr<Core>& core) {
  return std::make_shared<SimSpreadsheet>(core);
}

}  // namespace kestrel::sim
