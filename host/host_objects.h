#pragma once

// Typed wrappers over the host's automation objects. A method is one line: it names the member
// and converts the result. Each wrapper owns its reference; nothing outlives the handler.

#include <array>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/dispatch.h"
#include "host/identifiers.h"
#include "platform/services.h"

namespace kestrel {

class HostObject {
 public:
  HostObject() = default;
  explicit HostObject(DispatchPtr d) : d_(std::move(d)) {
    if (!d_) throw HostError(HostErrorCode::kFailed, "HostObject", "no object");
  }
  [[nodiscard]] const DispatchPtr& dispatch() const noexcept { return d_; }
  [[nodiscard]] Variant AsVariant() const { return Variant(d_); }

 protected:
  template <class... A>
  Variant Get(std::string_view m, A&&... a) const {
    std::array<Variant, sizeof...(A)> args{Variant(std::forward<A>(a))...};
    return d_->Get(m, args);
  }
  void Put(std::string_view m, const Variant& v) const { d_->Put(m, v); }
  template <class... A>
  Variant Call(std::string_view m, A&&... a) const {
    std::array<Variant, sizeof...(A)> args{Variant(std::forward<A>(a))...};
    return d_->Call(m, args);
  }
  DispatchPtr Cast(const Guid& iid) const { return d_->Query(iid); }

  DispatchPtr d_;
};

// Late-bound access to a dispatch object held in a Variant (EntityName, Handle, ...).
[[nodiscard]] inline Variant LateGet(const Variant& object, std::string_view member) {
  return object.ToDispatch()->Get(member);
}
template <class... A>
Variant LateCall(const Variant& object, std::string_view member, A&&... a) {
  std::array<Variant, sizeof...(A)> args{Variant(std::forward<A>(a))...};
  return object.ToDispatch()->Call(member, args);
}

class HostEntity : public HostObject {
 public:
  using HostObject::HostObject;
  [[nodiscard]] std::string ObjectName() const { return Get("ObjectName").ToText(); }
  [[nodiscard]] std::string Handle() const { return Get("Handle").ToText(); }
  [[nodiscard]] std::string Layer() const { return Get("Layer").ToText(); }
  void SetLayer(const std::string& v) const { Put("Layer", Variant(v)); }
  [[nodiscard]] std::string Linetype() const { return Get("Linetype").ToText(); }
  [[nodiscard]] std::int32_t Color() const { return Get("Color").ToInt32(); }
  void SetColor(std::int32_t v) const { Put("Color", Variant(v)); }
  [[nodiscard]] bool Visible() const { return Get("Visible").ToBool(); }
  void SetVisible(bool v) const { Put("Visible", Variant(v)); }
  void Update() const { Call("Update"); }
  void Delete() const { Call("Delete"); }
  [[nodiscard]] HostEntity Copy() const { return HostEntity(Call("Copy").ToDispatch()); }
  // The other entity goes by reference; ext 0 extends neither object.
  [[nodiscard]] Variant IntersectWith(const HostEntity& other, std::int32_t ext) const {
    std::array<Variant, 2> args{other.AsVariant(), Variant(ext)};
    return d_->Call("IntersectWith", args);
  }
  void GetBoundingBox(Variant& min, Variant& max) const {
    std::array<Variant, 2> args{Variant(), Variant()};
    d_->Call("GetBoundingBox", args);
    min = std::move(args[0]);
    max = std::move(args[1]);
  }
  [[nodiscard]] Variant Explode() const { return Call("Explode"); }
};

// The entities of a collection (a block definition's members, a selection set's) in the
// collection's order, through its enumerator: `_NewEnum` once, then one `Next` a chunk, so that a
// walk costs a round trip per kChunk items instead of one per item. A host that refuses the
// enumerator, or fails its first chunk, is walked by `Count` and `Item` as before. A failure of a
// later chunk goes to the caller at the first item that chunk was to give.
class HostItemWalk {
 public:
  static constexpr std::int32_t kChunk = 256;
  explicit HostItemWalk(const HostObject& collection) : collection_(collection.dispatch()) {}
  // The next item; none after the last.
  [[nodiscard]] std::optional<HostEntity> Next() {
    if (!started_) Start();
    if (byIndex_) {
      if (index_ >= count_) return std::nullopt;
      std::array<Variant, 1> args{Variant(index_++)};
      return HostEntity(collection_->Call("Item", args).ToDispatch());
    }
    if (at_ == chunk_.size()) {
      if (ended_) return std::nullopt;
      Fetch();
      if (chunk_.empty()) return std::nullopt;
    }
    return HostEntity(chunk_[at_++].ToDispatch());
  }

 private:
  void Start() {
    started_ = true;
    try {
      enumerator_ = collection_->Get("_NewEnum").ToDispatch();
      Fetch();
      return;
    } catch (const HostError&) {
    }
    byIndex_ = true;
    count_ = collection_->Get("Count").ToInt32();
  }
  void Fetch() {
    std::array<Variant, 1> args{Variant(kChunk)};
    Variant given = enumerator_->Call("Next", args);
    chunk_ = std::move(given.Array().elements);
    at_ = 0;
    ended_ = chunk_.size() < static_cast<std::size_t>(kChunk);
  }

  DispatchPtr collection_;
  DispatchPtr enumerator_;
  std::vector<Variant> chunk_;
  std::size_t at_ = 0;
  bool started_ = false, ended_ = false, byIndex_ = false;
  std::int32_t index_ = 0, count_ = 0;
};

// Every entity of a collection, walked as above.
[[nodiscard]] inline std::vector<HostEntity> AllItems(const HostObject& collection) {
  std::vector<HostEntity> items;
  HostItemWalk walk(collection);
  while (std::optional<HostEntity> item = walk.Next()) items.push_back(std::move(*item));
  return items;
}

// Deletes an entity that a task made for its own use only, asking a second time when the host
// refuses the first; a second refusal goes out to the caller, so that the task says it stayed.
inline void DeleteTemporary(const HostEntity& entity) {
  try {
    entity.Delete();
    return;
  } catch (const HostError&) {
  }
  entity.Delete();
}

class HostLine : public HostEntity {
 public:
  using HostEntity::HostEntity;
  // The entity taken as IAcadLine.
  [[nodiscard]] static HostLine From(const HostObject& o) {
    return HostLine(o.dispatch()->Query(ids::kIidLine));
  }
  [[nodiscard]] Variant StartPoint() const { return Get("StartPoint"); }
  void SetStartPoint(const Variant& p) const { Put("StartPoint", p); }
  [[nodiscard]] Variant EndPoint() const { return Get("EndPoint"); }
  void SetEndPoint(const Variant& p) const { Put("EndPoint", p); }
};

class HostPolyline : public HostEntity {
 public:
  using HostEntity::HostEntity;
  [[nodiscard]] bool Closed() const { return Get("Closed").ToBool(); }
  void SetClosed(bool v) const { Put("Closed", Variant(v)); }
};

class HostBlockReference : public HostEntity {
 public:
  using HostEntity::HostEntity;
  [[nodiscard]] static HostBlockReference From(const HostObject& o) {
    return HostBlockReference(o.dispatch()->Query(ids::kIidBlockReference));
  }
  [[nodiscard]] std::string Name() const { return Get("Name").ToText(); }
  [[nodiscard]] Variant InsertionPoint() const { return Get("InsertionPoint"); }
  [[nodiscard]] double XScaleFactor() const { return Get("XScaleFactor").ToDouble(); }
  [[nodiscard]] double YScaleFactor() const { return Get("YScaleFactor").ToDouble(); }
  [[nodiscard]] double Rotation() const { return Get("Rotation").ToDouble(); }
  // An array's (class "AcDbMInsertBlock"): cells along the reference's rotated X and Y axes.
  [[nodiscard]] std::int32_t Columns() const { return Get("Columns").ToInt32(); }
  [[nodiscard]] std::int32_t Rows() const { return Get("Rows").ToInt32(); }
  [[nodiscard]] double ColumnSpacing() const { return Get("ColumnSpacing").ToDouble(); }
  [[nodiscard]] double RowSpacing() const { return Get("RowSpacing").ToDouble(); }
};

class HostAttributeDefinition : public HostEntity {
 public:
  using HostEntity::HostEntity;
  [[nodiscard]] static HostAttributeDefinition From(const HostObject& o) {
    return HostAttributeDefinition(o.dispatch()->Query(ids::kIidAttributeDefinition));
  }
  [[nodiscard]] bool Constant() const { return Get("Constant").ToBool(); }
  [[nodiscard]] std::string TagString() const { return Get("TagString").ToText(); }
};

// Model space and block definitions.
class HostBlock : public HostObject {
 public:
  using HostObject::HostObject;
  [[nodiscard]] std::string Name() const { return Get("Name").ToText(); }
  // The base point (a Point3) that references place the definition's geometry relative to.
  [[nodiscard]] Variant Origin() const { return Get("Origin"); }
  [[nodiscard]] std::int32_t Count() const { return Get("Count").ToInt32(); }
  [[nodiscard]] HostEntity Item(std::int32_t i) const {
    return HostEntity(Call("Item", i).ToDispatch());
  }
  [[nodiscard]] HostLine AddLine(const Variant& start, const Variant& end) const {
    return HostLine(Call("AddLine", start, end).ToDispatch());
  }
  [[nodiscard]] HostEntity AddCircle(const Variant& center, double radius) const {
    return HostEntity(Call("AddCircle", center, radius).ToDispatch());
  }
  [[nodiscard]] HostPolyline AddLightWeightPolyline(const Variant& coords) const {
    return HostPolyline(Call("AddLightWeightPolyline", coords).ToDispatch());
  }
  [[nodiscard]] HostBlockReference InsertBlock(
      const Variant& at, const std::string& name, double sx, double sy, double sz, double rotation,
      const Variant& password = Variant::MissingParam()) const {
    return HostBlockReference(
        Call("InsertBlock", at, name, sx, sy, sz, rotation, password).ToDispatch());
  }
};
using HostModelSpace = HostBlock;

class HostBlocks : public HostObject {
 public:
  using HostObject::HostObject;
  [[nodiscard]] std::int32_t Count() const { return Get("Count").ToInt32(); }
  [[nodiscard]] HostBlock Item(std::int32_t i) const {
    return HostBlock(Call("Item", i).ToDispatch());
  }
  // By name, without regard to letter case; a name the drawing lacks is refused.
  [[nodiscard]] HostBlock Item(const std::string& name) const {
    return HostBlock(Call("Item", name).ToDispatch());
  }
};

class HostLayer : public HostObject {
 public:
  using HostObject::HostObject;
  [[nodiscard]] std::string Name() const { return Get("Name").ToText(); }
  [[nodiscard]] bool LayerOn() const { return Get("LayerOn").ToBool(); }
  [[nodiscard]] bool Freeze() const { return Get("Freeze").ToBool(); }
  [[nodiscard]] bool Lock() const { return Get("Lock").ToBool(); }
  void SetLock(bool v) const { Put("Lock", Variant(v)); }
};

class HostLayers : public HostObject {
 public:
  using HostObject::HostObject;
  [[nodiscard]] std::int32_t Count() const { return Get("Count").ToInt32(); }
  [[nodiscard]] HostLayer Item(std::int32_t i) const {
    return HostLayer(Call("Item", i).ToDispatch());
  }
  // By name, without regard to letter case; a name the drawing lacks is refused.
  [[nodiscard]] HostLayer Item(const std::string& name) const {
    return HostLayer(Call("Item", name).ToDispatch());
  }
};

class HostSelectionSet : public HostObject {
 public:
  using HostObject::HostObject;
  // SelectByPolygon's mode for what lies inside the polygon or crosses its edges.
  static constexpr std::int32_t kCrossingPolygon = 7;

  void Clear() const { Call("Clear"); }
  void SelectOnScreen(const Variant& types = Variant::MissingParam(),
                      const Variant& data = Variant::MissingParam()) const {
    Call("SelectOnScreen", types, data);
  }
  void SelectByPolygon(std::int32_t mode, const Variant& points,
                       const Variant& types = Variant::MissingParam(),
                       const Variant& data = Variant::MissingParam()) const {
    Call("SelectByPolygon", mode, points, types, data);
  }
  void SelectAtPoint(const Variant& point, const Variant& types = Variant::MissingParam(),
                     const Variant& data = Variant::MissingParam()) const {
    Call("SelectAtPoint", point, types, data);
  }
  [[nodiscard]] std::int32_t Count() const { return Get("Count").ToInt32(); }
  [[nodiscard]] HostEntity Item(std::int32_t i) const {
    return HostEntity(Call("Item", i).ToDispatch());
  }
};

class HostUtility : public HostObject {
 public:
  using HostObject::HostObject;
  [[nodiscard]] Variant GetPoint(const Variant& base, const std::string& prompt) const {
    return Call("GetPoint", base, prompt);
  }
  [[nodiscard]] Variant GetCorner(const Variant& base, const std::string& prompt) const {
    return Call("GetCorner", base, prompt);
  }
  // The entity and the picked point go by reference and are filled by the host.
  void GetEntity(Variant& object, Variant& point, const std::string& prompt) const {
    std::array<Variant, 3> args{std::move(object), std::move(point), Variant(prompt)};
    try {
      d_->Call("GetEntity", args);
    } catch (...) {
      object = std::move(args[0]);
      point = std::move(args[1]);
      throw;
    }
    object = std::move(args[0]);
    point = std::move(args[1]);
  }
  void Prompt(const std::string& text) const { Call("Prompt", text); }
  [[nodiscard]] std::string GetFileName(const std::string& title, const std::string& filter,
                                        std::int32_t flags, const std::string& dir) const {
    return Call("GetFileName", title, filter, flags, dir).ToText();
  }
  void ShellExecute(const std::string& verb, const std::string& program, const std::string& args,
                    const std::string& dir, std::int32_t show) const {
    Call("ShellExecute", verb, program, args, dir, show);
  }
};

class HostLayout : public HostObject {
 public:
  using HostObject::HostObject;
  void RefreshPlotDeviceInfo() const { Call("RefreshPlotDeviceInfo"); }
  [[nodiscard]] std::string ConfigName() const { return Get("ConfigName").ToText(); }
  void SetConfigName(const std::string& v) const { Put("ConfigName", Variant(v)); }
  void SetCanonicalMediaName(const std::string& v) const { Put("CanonicalMediaName", Variant(v)); }
  void SetPlotRotation(std::int32_t v) const { Put("PlotRotation", Variant(v)); }
  void SetStyleSheet(const std::string& v) const { Put("StyleSheet", Variant(v)); }
  void SetPlotWithPlotStyles(bool v) const { Put("PlotWithPlotStyles", Variant(v)); }
  void SetPlotWithLineweights(bool v) const { Put("PlotWithLineweights", Variant(v)); }
  void SetCenterPlot(bool v) const { Put("CenterPlot", Variant(v)); }
  void SetPaperUnits(std::int32_t v) const { Put("PaperUnits", Variant(v)); }
  void SetScaleLineweights(bool v) const { Put("ScaleLineweights", Variant(v)); }
  void SetPlotType(std::int32_t v) const { Put("PlotType", Variant(v)); }
  void SetWindowToPlot(const Variant& p1, const Variant& p2) const {
    Call("SetWindowToPlot", p1, p2);
  }
  void SetUseStandardScale(bool v) const { Put("UseStandardScale", Variant(v)); }
  void SetStandardScale(std::int32_t v) const { Put("StandardScale", Variant(v)); }
  void SetCustomScale(double a, double b) const { Call("SetCustomScale", a, b); }
  [[nodiscard]] Variant GetPlotDeviceNames() const { return Call("GetPlotDeviceNames"); }
  [[nodiscard]] Variant GetPlotStyleTableNames() const { return Call("GetPlotStyleTableNames"); }
  [[nodiscard]] Variant GetCanonicalMediaNames() const { return Call("GetCanonicalMediaNames"); }
  [[nodiscard]] std::string GetLocaleMediaName(const std::string& name) const {
    return Call("GetLocaleMediaName", name).ToText();
  }
};

class HostPlot : public HostObject {
 public:
  using HostObject::HostObject;
  void SetNumberOfCopies(std::int32_t v) const { Put("NumberOfCopies", Variant(v)); }
  void DisplayPlotPreview(std::int32_t mode) const { Call("DisplayPlotPreview", mode); }
};

class HostState : public HostObject {
 public:
  using HostObject::HostObject;
  [[nodiscard]] bool IsQuiescent() const { return Get("IsQuiescent").ToBool(); }
};

class HostApplication;

class HostDocument : public HostObject {
 public:
  using HostObject::HostObject;
  // The same document, whose model space, selection set and utility object are each asked for
  // once and then kept, for it and its copies: they are the document's own while it is open.
  // A task that reaches them from several routines takes its document so.
  [[nodiscard]] HostDocument KeepingItsObjects() const {
    HostDocument kept(*this);
    kept.held_ = std::make_shared<Held>();
    return kept;
  }
  [[nodiscard]] HostModelSpace ModelSpace() const { return Kept(&Held::space, "ModelSpace"); }
  [[nodiscard]] HostBlocks Blocks() const { return HostBlocks(Get("Blocks").ToDispatch()); }
  [[nodiscard]] HostLayers Layers() const { return HostLayers(Get("Layers").ToDispatch()); }
  [[nodiscard]] HostSelectionSet ActiveSelectionSet() const {
    return Kept(&Held::set, "ActiveSelectionSet");
  }
  [[nodiscard]] HostUtility Utility() const { return Kept(&Held::utility, "Utility"); }
  [[nodiscard]] HostLayout ActiveLayout() const {
    return HostLayout(Get("ActiveLayout").ToDispatch());
  }
  // The plot object, taken through its interface.
  [[nodiscard]] HostPlot Plot() const {
    return HostPlot(Get("Plot").ToDispatch()->Query(ids::kIidPlot));
  }
  [[nodiscard]] std::string FullName() const { return Get("FullName").ToText(); }
  [[nodiscard]] HostApplication Application() const;
  void SendCommand(const std::string& text) const { Call("SendCommand", text); }
  [[nodiscard]] HostEntity HandleToObject(const std::string& handle) const {
    return HostEntity(Call("HandleToObject", handle).ToDispatch());
  }
  [[nodiscard]] Variant GetVariable(const std::string& name) const {
    return Call("GetVariable", name);
  }
  // The host's undo takes back what lies between the two as one step (UndoMark pairs them).
  void StartUndoMark() const { Call("StartUndoMark"); }
  void EndUndoMark() const { Call("EndUndoMark"); }
  void Activate() const { Call("Activate"); }
  void Regen(std::int32_t which) const { Call("Regen", which); }

 private:
  struct Held {
    std::optional<HostModelSpace> space;
    std::optional<HostSelectionSet> set;
    std::optional<HostUtility> utility;
  };
  template <class T>
  T Kept(std::optional<T> Held::*slot, std::string_view member) const {
    if (!held_) return T(Get(member).ToDispatch());
    std::optional<T>& kept = (*held_).*slot;
    if (!kept) kept.emplace(Get(member).ToDispatch());
    return *kept;
  }
  std::shared_ptr<Held> held_;
};

class HostApplication : public HostObject {
 public:
  using HostObject::HostObject;
  [[nodiscard]] HostDocument ActiveDocument() const {
    return HostDocument(Get("ActiveDocument").ToDispatch());
  }
  [[nodiscard]] std::int32_t WindowState() const { return Get("WindowState").ToInt32(); }
  void SetWindowState(std::int32_t v) const { Put("WindowState", Variant(v)); }
  [[nodiscard]] WindowHandle HWND() const {
    return static_cast<WindowHandle>(Get("HWND").ToDouble());
  }
  [[nodiscard]] std::string FullName() const { return Get("FullName").ToText(); }
  // The state object, taken through its interface.
  [[nodiscard]] HostState GetAcadState() const {
    return HostState(Call("GetAcadState").ToDispatch()->Query(ids::kIidState));
  }
  void ZoomWindow(const Variant& p1, const Variant& p2) const { Call("ZoomWindow", p1, p2); }
};

inline HostApplication HostDocument::Application() const {
  return HostApplication(Get("Application").ToDispatch());
}

// A type filter for the host's selections: group codes as 16-bit integers, patterns as Variants,
// two arrays of equal bounds 0..n-1.
struct TypeFilter {
  Variant types;
  Variant data;
};
[[nodiscard]] inline TypeFilter MakeTypeFilter(
    std::initializer_list<std::pair<std::int16_t, std::string_view>> pairs) {
  std::vector<Variant> types, data;
  for (const auto& [code, pattern] : pairs) {
    types.emplace_back(code);
    data.emplace_back(std::string(pattern));
  }
  return {MakeArray(VarType::kInt16, 0, std::move(types)),
          MakeArray(VarType::kVariant, 0, std::move(data))};
}

}  // namespace kestrel
