// Reading entities, of ENTITIES and of the definitions in BLOCKS: the modelled ones become the
// drawing's entities, with where the file holds them; the others are kept aside as they are.

#include <fmt/format.h>

#include "sim/dxf/dxf_reader.h"

namespace kestrel::sim::dxf {

// Turns entity objects into drawing entities, or into kept-aside records when the drawing does not
// model them. EntityObject takes each object and either adds it to an open sequence, opens a new
// one, keeps it aside or passes it to Modelled, which checks it and picks the method for its type.
// Those methods build a geometry and store it through AddEntity and Record, which tie it to its
// handle and its bytes in the source. The object's handle and end must be set before the call, and
// added_ tells afterwards whether an entity was made. POLYLINEs and references with attributes are
// completed only in EndSequence, which puts the sequence's handle and byte range in place of those
// of the object in hand.
void Reader::SetProps(EntityId id, std::span<const Pair> obj) {
  sim::Entity& e = d_.props(id);
  const Pair* layer = Find(obj, 8);
  e.layer = d_.AddLayer(LayerName(layer ? layer->value : "0")).name;
  // A missing color and one outside 0 to 256 both become 256, so -3 is read as 256.
  const std::int64_t color = IntOf(obj, 62, 256);
  e.color = (color >= 0 && color <= 256) ? static_cast<std::int32_t>(color) : 256;
  const Pair* lt = Find(obj, 6);
  e.linetype = NormalizeLinetype(lt ? Decode(Trim(lt->value)) : "");
  e.visible = IntOf(obj, 60, 0) == 0;
}

// With the file's handle; one another object took first, or none, is given at the end.
EntityId Reader::AddEntity(SpaceId space, Geometry g, std::string_view layer) {
  const bool own = objHandle_ && !objHandleTaken_;
  // Each entity that gets a provisional handle also adds one element to rehandle_, so the handles
  // stay distinct: the first is 2^62, the next 2^62 + 1.
  const Handle h = own ? *objHandle_ : kProvisionalHandle + rehandle_.size();
  const EntityId id = d_.Add(space, std::move(g), std::string(layer), h);
  if (!own) rehandle_.emplace_back(id, objHandleTaken_ ? objHandle_ : std::nullopt);
  return id;
}

void Reader::Record(EntityId id, std::span<const Pair> obj, std::size_t begin, std::size_t end) {
  // Entries are indexed by distance from the first entity this reader could add: with firstEntity
  // 100, id 103 uses slot 3 and the list grows to four.
  const std::size_t at = id - source_->firstEntity;
  if (source_->entries.size() <= at) source_->entries.resize(at + 1);
  DxfSource::Entry& entry = source_->entries[at];
  entry.begin = begin;
  entry.end = end;
  entry.fileHandle = objHandle_.value_or(0);  // a file's handle is never 0
  std::vector<DxfXdata> xdata;
  // Code 1001 opens a list for one application, and the following codes from 1000 up go into it.
  // Such codes before the first 1001 have no owner and are left out.
  for (const Pair& p : obj) {
    if (p.code == 1001) {
      xdata.push_back({std::string(Trim(p.value)), {}});
    } else if (p.code >= 1000 && !xdata.empty()) {
      xdata.back().pairs.emplace_back(p.code, std::string(p.value));
    }
  }
  if (!xdata.empty()) report_.xdata[id] = std::move(xdata);
}

EntityId Reader::Add(std::span<const Pair> obj, SpaceId space, Geometry g) {
  const Pair* layer = Find(obj, 8);
  const EntityId id = AddEntity(space, std::move(g), LayerName(layer ? layer->value : "0"));
  // range_ is set only while a sequence is being ended. The entity then covers all the sequence's
  // bytes, where objEnd_ would give the end of the object in hand, which may be a later one.
  if (range_) {
    Record(id, obj, range_->first, range_->second);
  } else {
    Record(id, obj, obj.front().at, objEnd_);
  }
  Entity& e = d_.props(id);
  const std::int64_t color = IntOf(obj, 62, 256);
  e.color = (color >= 0 && color <= 256) ? static_cast<std::int32_t>(color) : 256;
  const Pair* lt = Find(obj, 6);
  // Without code 6 the entity keeps the linetype it was created with.
  if (lt) e.linetype = NormalizeLinetype(Decode(lt->value));
  e.visible = IntOf(obj, 60, 0) == 0;
  added_ = id;
  return id;
}

void Reader::Line(std::span<const Pair> obj, SpaceId space) {
  Add(obj, space, LineGeom{PointOf(obj, 10), PointOf(obj, 11)});
}

void Reader::Circle(std::span<const Pair> obj, std::string_view type, SpaceId space, Plane plane) {
  const double radius = RealOf(obj, 40, 0);
  // Written as a negation so that NaN fails too; a missing radius reads as 0 and is dropped.
  if (!(radius > 0)) return Drop(obj.front().line, type, "its radius is not positive");
  Vec3 c = PointOf(obj, 10);
  if (type == "CIRCLE") {
    if (plane == Plane::kMirrored) c = Mirror(c);
    Add(obj, space, CircleGeom{c, radius});
    return;
  }
  ArcGeom arc{c, radius, RealOf(obj, 50, 0) * kRadiansPerDegree,
              RealOf(obj, 51, 0) * kRadiansPerDegree};
  if (plane == Plane::kMirrored) {
    // Seen from below, counter-clockwise runs the other way round.
    arc.center = Mirror(arc.center);
    // Mirroring X turns an angle a into pi - a and swaps the ends: an arc from 0 to 90 degrees
    // becomes one from 90 to 180. The new start waits in a local because the next line still needs
    // the old one.
    const double start = std::numbers::pi - arc.endAngle;
    arc.endAngle = std::numbers::pi - arc.startAngle;
    arc.startAngle = start;
  }
  // Mirroring can leave an angle negative: an arc from 0 to 270 degrees gives a start of -90,
  // stored as 270, and an end of 180. The end may therefore be smaller than the start.
  arc.startAngle = NormalizeAngle0To2Pi(arc.startAngle);
  arc.endAngle = NormalizeAngle0To2Pi(arc.endAngle);
  Add(obj, space, arc);
}

void Reader::LwPolyline(std::span<const Pair> obj, SpaceId space, Plane plane) {
  PolylineGeom g;
  g.closed = (IntOf(obj, 70, 0) & 1) != 0;
  g.elevation = RealOf(obj, 38, 0);
  if (!std::isfinite(g.elevation)) g.elevation = 0;
  // The order of the pairs carries the meaning here: code 10 starts a vertex, and codes 20 and 42
  // fill in the latest one. Either of them before the first 10 is ignored.
  for (const Pair& p : obj) {
    if (p.code == 10) {
      g.vertices.push_back({Real(p), 0});
      // One bulge is added per vertex so that both lists keep the same length and a later 42 has a
      // slot to overwrite.
      g.bulges().push_back(0);
    }
    if (p.code == 20 && !g.vertices.empty()) {
      g.vertices.back().y = Real(p);
    }
    // A bulge belongs to the vertex before it: the segment that starts there.
    if (p.code == 42 && !g.bulges().empty()) g.bulges().back() = Real(p);
  }
  // Needed for flat polylines too, as it also clears the bulges when all are zero.
  MirrorPolyline(g, plane);
  if (g.vertices.size() < 2) {
    return Drop(obj.front().line, "LWPOLYLINE", "it has fewer than two vertices");
  }
  Add(obj, space, std::move(g));
}

void Reader::Polyline(std::span<const Pair> own, std::span<const Pair> all, SpaceId space,
                      Plane plane) {
  PolylineGeom g;
  g.closed = (IntOf(own, 70, 0) & 1) != 0;
  g.elevation = RealOf(own, 30, 0);
  if (!std::isfinite(g.elevation)) g.elevation = 0;
  // Vertices are looked for only after the POLYLINE's own pairs. The subspan runs on to the end of
  // the sequence, but the lookups stop at the next group 0, so each vertex reads only its own
  // values.
  for (std::size_t i = own.size(); i < all.size(); ++i) {
    if (all[i].code != 0 || Trim(all[i].value) != "VERTEX") continue;
    const std::span<const Pair> vertex = all.subspan(i);
    g.vertices.push_back({RealOf(vertex, 10, 0), RealOf(vertex, 20, 0)});
    g.bulges().push_back(RealOf(vertex, 42, 0));
  }
  MirrorPolyline(g, plane);
  if (g.vertices.size() < 2) {
    return Drop(own.front().line, "POLYLINE", "it has fewer than two vertices");
  }
  Add(own, space, std::move(g));
}

void Reader::Text(std::span<const Pair> obj, SpaceId space, Plane plane) {
  TextGeom t;
  t.position = PointOf(obj, 10);
  if (plane == Plane::kMirrored) t.position = Mirror(t.position);
  if (const Pair* p = Find(obj, 1)) t.text() = Decode(p->value);
  // A missing height becomes 2.5, while zero or a negative one leaves the default of TextGeom.
  const double h = RealOf(obj, 40, 2.5);
  if (h > 0) t.height = h;
  Add(obj, space, std::move(t));
}

void Reader::Insert(std::span<const Pair> obj, SpaceId space, Plane plane) {
  const std::uint32_t line = obj.front().line;
  InsertGeom g;
  g.block = Decode(TextOf(obj, 2));
  if (g.block.empty()) return Drop(line, "INSERT", "it names no block");
  g.sx() = RealOf(obj, 41, 1);
  g.sy() = RealOf(obj, 42, 1);
  g.sz() = RealOf(obj, 43, 1);
  // A zero Z scale is how some programs write flat references: kept, the outline uses X and Y.
  if (g.sx() == 0 || g.sy() == 0) return Drop(line, "INSERT", "a scale factor is zero");
  g.at = PointOf(obj, 10);
  double rotation = RealOf(obj, 50, 0) * kRadiansPerDegree;
  // Mirroring after a rotation equals the opposite rotation after mirroring, so the mirror moves
  // into the X and Z scales: 30 degrees with scales 2, 2, 2 becomes 330 degrees with -2, 2, -2.
  // Column offsets run along X and change sign below for the same reason.
  if (plane == Plane::kMirrored) {
    g.at = Mirror(g.at);
    g.sx() = -g.sx();
    g.sz() = -g.sz();
    rotation = -rotation;
  }
  g.rotation() = NormalizeAngle0To2Pi(rotation);
  const auto cols = IntOf(obj, 70, 1), rows = IntOf(obj, 71, 1);
  // The array fields are set only for a real array. A count below 1 is raised to 1, so 3 columns
  // and 0 rows give 3 by 1.
  if (cols > 1 || rows > 1) {
    g.columns() = static_cast<std::uint32_t>(std::clamp<std::int64_t>(cols, 1, kMaxArraySide));
    g.rows() = static_cast<std::uint32_t>(std::clamp<std::int64_t>(rows, 1, kMaxArraySide));
    g.columnSpacing() = RealOf(obj, 44, 0);
    g.rowSpacing() = RealOf(obj, 45, 0);
    if (plane == Plane::kMirrored) g.columnSpacing() = -g.columnSpacing();
  }
  if (!d_.FindBlock(g.block)) {
    // An empty definition stands in; the warning holds its place among the others and is said
    // at the end unless the file defines the block further on.
    d_.AddBlock(g.block);
    // The empty string reserves this warning's position, and its index goes into undefined_ with
    // the text. Block erases that record if the definition turns up.
    report_.warnings.emplace_back();
    undefined_[AsciiUpperCase(g.block)].emplace_back(
        report_.warnings.size() - 1,
        fmt::format("{}, line {}: block reference to '{}', which the file does not define; kept, "
                    "referring to an empty definition",
                    name_, line, g.block.str()));
  }
  references_.push_back(Add(obj, space, std::move(g)));
}

void Reader::Attdef(std::span<const Pair> obj, SpaceId space, Plane plane) {
  AttdefGeom a;
  a.position = PointOf(obj, 10);
  if (plane == Plane::kMirrored) a.position = Mirror(a.position);
  const double h = RealOf(obj, 40, 0);
  if (h > 0) a.height = h;
  if (const Pair* p = Find(obj, 1)) a.defaultText() = Decode(p->value);
  if (const Pair* p = Find(obj, 2)) a.tag = Decode(Trim(p->value));
  if (const Pair* p = Find(obj, 3)) a.prompt() = Decode(p->value);
  a.constant() = (IntOf(obj, 70, 0) & 2) != 0;
  // Layer 0 is only a start: SetProps sets the layer the object names. This path does not go
  // through Add, so it must record the source and set added_ itself.
  const EntityId id = AddEntity(space, a, "0");
  Record(id, obj, obj.front().at, objEnd_);
  SetProps(id, obj);
  added_ = id;
}

bool Reader::Usable(std::span<const Pair> obj, std::string_view kind) {
  for (const Pair& p : obj) {
    // Only codes 10 to 59 and 210 to 239 are checked. One bad value drops the whole object, and
    // for a POLYLINE the pairs include its vertices, so one bad vertex drops it all. A magnitude
    // of exactly 1e15 still passes.
    if (!((p.code >= 10 && p.code <= 59) || (p.code >= 210 && p.code <= 239))) continue;
    const double v = Real(p);
    if (!std::isfinite(v) || std::abs(v) > kMaxMagnitude) {
      Drop(p.line, kind,
           fmt::format("group code {} holds {}, not a usable number", p.code, Trim(p.value)));
      return false;
    }
  }
  return true;
}

// Returns the index in keptAside, by which Ended later finds the record to add attributes to or to
// move behind its reference.
std::size_t Reader::Keep(std::span<const Pair> obj, std::string_view kind, SpaceId space,
                         bool paper, bool attributesOf) {
  DxfKeptEntity k;
  k.kind = std::string(kind);
  k.line = static_cast<int>(obj.empty() ? 0 : obj.front().line);
  k.space = space;
  k.paperSpace = paper;
  k.attributesOf = attributesOf;
  if (!paper) {
    // Remembers the last entity in the space at this moment, which fixes the record's place among
    // the modelled ones. In an empty space, after stays unset.
    const auto& members = d_.space(space).members;
    if (!members.empty()) k.after = members.back();
  }
  bool inGroup = false;  // a 102 "{..." group: references to objects that are not written
  for (const Pair& p : obj) {
    // A 102 pair opens a group if its value starts with a brace and otherwise closes it; neither
    // marker is kept.
    if (p.code == 102) {
      inGroup = Trim(p.value).starts_with('{');
      continue;
    }
    if (inGroup || IsHandleCode(p.code) || p.code == 999) continue;
    k.pairs.emplace_back(p.code, p.code == 0 ? std::string(Trim(p.value)) : Decode(p.value));
  }
  std::map<std::string, int>& count = paper ? report_.paperSpace : report_.skipped;
  ++count[k.kind];
  report_.keptAside.push_back(std::move(k));
  return report_.keptAside.size() - 1;
}

std::optional<std::size_t> Reader::Modelled(std::span<const Pair> obj, std::string_view type,
                                            SpaceId space) {
  added_.reset();
  // An empty result means either dropped or made, so callers must look at added_, which was reset
  // above, to tell them apart.
  if (!Usable(obj, type)) return std::nullopt;
  // A LINE holds its points in world coordinates whatever its extrusion, so it is handled before
  // the plane is examined.
  if (type == "LINE") {
    Line(obj, space);
    return std::nullopt;
  }
  const Plane plane = PlaneOf(obj);
  if (plane == Plane::kTilted) {
    return Keep(obj, fmt::format("{} outside the XY plane", type), space, false);
  }
  // The limit is on the product: 256 by 256 is 65536 cells and is modelled, 300 by 300 is 90000
  // and is kept aside.
  if (type == "INSERT" && ArrayCells(obj) > kMaxArrayCells) {
    return Keep(obj, "INSERT array of more cells than the host models", space, false);
  }
  if (type == "ATTDEF") {
    Attdef(obj, space, plane);
  } else if (type == "CIRCLE" || type == "ARC") {
    Circle(obj, type, space, plane);
  } else if (type == "LWPOLYLINE") {
    LwPolyline(obj, space, plane);
  } else if (type == "TEXT") {
    Text(obj, space, plane);
  } else if (type == "INSERT") {
    Insert(obj, space, plane);
  }
  return std::nullopt;
}

void Reader::Attributes(std::span<const Pair> sequence, EntityId reference) {
  // Works on a copy and stores it once at the end, and only if it holds an attribute.
  InsertGeom g = std::get<InsertGeom>(d_.entity(reference).geom);
  for (std::size_t i = 0; i < sequence.size(); ++i) {
    if (sequence[i].code != 0 || Trim(sequence[i].value) != "ATTRIB") continue;
    const std::span<const Pair> obj = sequence.subspan(i);
    AttributeValue a;
    a.tag = Decode(Trim(TextOf(obj, 2)));
    a.value = Decode(TextOf(obj, 1));
    a.position = PointOf(obj, 10);
    if (PlaneOf(obj) == Plane::kMirrored) a.position = Mirror(a.position);
    const double h = RealOf(obj, 40, 0);
    if (h > 0) a.height = h;
    a.visible = (IntOf(obj, 70, 0) & 1) == 0 && IntOf(obj, 60, 0) == 0;
    // ATTRIBs have not been through Usable, so their numbers are checked here; a bad one loses
    // that attribute, not the reference.
    bool usable = std::isfinite(a.height) && a.height <= kMaxMagnitude;
    for (double v : {a.position.x, a.position.y, a.position.z}) {
      usable = usable && std::isfinite(v) && std::abs(v) <= kMaxMagnitude;
    }
    if (usable) g.attributes().push_back(std::move(a));
  }
  if (!g.attributes().empty()) d_.SetGeometry(reference, std::move(g));
}

void Reader::EndSequence() {
  if (!sequence_) return;
  // Moved out and cleared first, so no sequence is open while this one is turned into its result.
  Sequence s = std::move(*sequence_);
  sequence_.reset();
  // What the sequence becomes has the sequence's handle and bytes, not the object's in hand.
  const auto handle = objHandle_;
  const bool taken = objHandleTaken_;
  objHandle_ = s.handle;
  objHandleTaken_ = s.handleTaken;
  range_ = {s.begin, s.end};
  Ended(s);
  range_.reset();
  // When SEQEND was missing, EntityObject goes on with the object in hand after this call and
  // needs its own handle back.
  objHandle_ = handle;
  objHandleTaken_ = taken;
}

void Reader::Ended(Sequence& s) {
  const std::span<const Pair> all(s.pairs);
  // Attributes follow what became of their reference: stored with the entity, appended to the kept
  // record, or, if the reference was dropped, discarded with it.
  if (!s.polyline) {
    if (s.attributes == 0) return;  // a lone SEQEND closes nothing worth keeping
    std::map<std::string, int>& count = s.paper ? report_.paperSpace : report_.skipped;
    if (s.target == Target::kEntity) {
      // The values go with the reference; the groups as the file gave them are written back.
      const std::size_t k = Keep(all, "ATTRIB", s.space, s.paper, true);
      report_.keptAside[k].after = s.entity;
      // Keep has just counted these as one skipped ATTRIB, but their values are modelled, so the
      // count is taken back and a zero entry removed.
      if (--count["ATTRIB"] == 0) count.erase("ATTRIB");
      Attributes(all, s.entity);
      // Extends the reference's source range over its attributes and SEQEND, as Record stopped at
      // the end of the INSERT itself.
      source_->entries[s.entity - source_->firstEntity].end = s.end;
    } else if (s.target == Target::kKept) {
      DxfKeptEntity& owner = report_.keptAside[s.kept];
      for (const Pair& p : all) {
        if (IsHandleCode(p.code) || p.code == 102 || p.code == 999) continue;
        owner.pairs.emplace_back(p.code,
                                 p.code == 0 ? std::string(Trim(p.value)) : Decode(p.value));
      }
      count["ATTRIB"] += s.attributes;
    }
    return;
  }
  const std::span<const Pair> own = all.first(s.ownEnd);
  if (s.paper) {
    Keep(all, "POLYLINE", s.space, true);
    return;
  }
  const std::int64_t flags = IntOf(own, 70, 0);
  if ((flags & (8 | 16 | 64)) != 0) {  // 3D polylines and meshes
    Keep(all, "POLYLINE (3D or mesh)", s.space, false);
    return;
  }
  // Paper space and 3D polylines were kept before this check, so unusable numbers do not drop
  // them.
  if (!Usable(all, "POLYLINE")) return;
  const Plane plane = PlaneOf(own);
  if (plane == Plane::kTilted) {
    Keep(all, "POLYLINE outside the XY plane", s.space, false);
    return;
  }
  Polyline(own, all, s.space, plane);
}

void Reader::EntityObject(std::span<const Pair> obj, std::string_view type, SpaceId space,
                          bool paper) {
  if (sequence_) {
    // A VERTEX continues only a POLYLINE and an ATTRIB only a reference; the wrong kind ends the
    // open sequence below.
    if ((type == "VERTEX" && sequence_->polyline) || (type == "ATTRIB" && !sequence_->polyline)) {
      sequence_->pairs.insert(sequence_->pairs.end(), obj.begin(), obj.end());
      sequence_->end = objEnd_;
      sequence_->attributes += type == "ATTRIB";
      return;
    }
    if (type == "SEQEND") {
      sequence_->pairs.insert(sequence_->pairs.end(), obj.begin(), obj.end());
      sequence_->end = objEnd_;
      EndSequence();
      return;
    }
    EndSequence();  // SEQEND missing: the sequence ends where something else begins
  }
  if (type == "VERTEX" || type == "SEQEND") {
    Drop(obj.front().line, type, "it belongs to no POLYLINE or block reference");
    return;
  }
  if (type == "POLYLINE") {
    // The vertices arrive as later objects, so nothing is made yet. The handle and start are saved
    // now because the members that follow have their own.
    sequence_ = Sequence{.polyline = true,
                         .pairs = {obj.begin(), obj.end()},
                         .ownEnd = obj.size(),
                         .space = space,
                         .paper = paper,
                         .begin = obj.front().at,
                         .end = objEnd_,
                         .handle = objHandle_,
                         .handleTaken = objHandleTaken_};
    return;
  }
  static constexpr std::string_view kModelled[] = {"LINE", "CIRCLE", "ARC",   "LWPOLYLINE",
                                                   "TEXT", "INSERT", "ATTDEF"};
  const bool modelled =
      std::find(std::begin(kModelled), std::end(kModelled), type) != std::end(kModelled);
  Target target = Target::kKept;
  std::size_t kept = 0;
  // Keep does not touch added_, so without this an entity from an earlier object could be taken
  // for this one's.
  added_.reset();
  if (!modelled || paper) {
    kept = Keep(obj, type, space, paper);
  } else {
    if (const std::optional<std::size_t> k = Modelled(obj, type, space)) {
      kept = *k;
    } else {
      target = added_ ? Target::kEntity : Target::kDropped;
    }
  }
  // Code 66 set to 1 announces ATTRIBs. The sequence is opened even for a dropped or paper space
  // reference, so that its attributes are collected and not treated as objects of their own.
  if (type == "INSERT" && IntOf(obj, 66, 0) == 1) {
    sequence_ = Sequence{.polyline = false,
                         .pairs = {},
                         .ownEnd = 0,
                         .space = space,
                         .paper = paper,
                         .attributes = 0,
                         .target = target,
                         .entity = added_.value_or(0),
                         .kept = kept,
                         .begin = obj.front().at,
                         .end = objEnd_};
  }
}

}  // namespace kestrel::sim::dxf
