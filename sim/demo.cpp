/*
 * Fills a host's drawing with a fixed scene and, separately, builds the configuration a host
 * starts with. BuildDemoDrawing adds the layers and block definitions first, then the model-space
 * entities that name them. Each block is drawn around its own origin, so an insert's point, scale
 * and angle are enough to set it on a wire. The coordinates depend on one another: moving a wire
 * or a block alone changes which pieces meet.
 */
#include "sim/demo.h"

#include <cmath>
#include <numbers>

#include "sim/sim_host.h"

namespace kestrel::sim {

namespace {

// The closed flag supplies the fourth side, so the first corner is not repeated as a fifth vertex.
PolylineGeom Rectangle(double x0, double y0, double x1, double y1) {
  return PolylineGeom{{{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}, true, 0};
}

void Line(Drawing& d, Vec3 a, Vec3 b, const char* layer = "0") {
  d.Add(kModelSpace, LineGeom{a, b}, layer);
}

void Insert(Drawing& d, const char* block, Vec3 at, double scale = 1, double rotation = 0,
            const char* layer = "0") {
  d.Add(kModelSpace, InsertGeom{block, at, scale, scale, scale, rotation}, layer);
}

}  // namespace

void BuildDemoDrawing(SimHost& host) {
  Drawing& d = host.drawing();
  d.AddLayer("0");
  d.AddLayer("TEST");
  d.AddLayer("OFF").on = false;
  d.AddLayer("ICE").frozen = true;

  // A two-way connector: a frame, two contacts, three attributes (one constant).
  const SpaceId acon = d.AddBlock("ACON2H-1");
  d.Add(acon, Rectangle(-5, -3, 5, 3));
  d.Add(acon, CircleGeom{{-2.5, 0, 0}, 1});
  d.Add(acon, CircleGeom{{2.5, 0, 0}, 1});
  d.Add(acon, AttdefGeom{{-5, 4, 0}, "NAME", "Name", "CN1", false, 2});
  d.Add(acon, AttdefGeom{{-5, -6, 0}, "TYPE", "Type", "ACON2H", true, 2});
  d.Add(acon, AttdefGeom{{6, 4, 0}, "NO", "Number", "1", false, 2});

  // A lamp: a circle with a cross; a junction box: a square with an arc on one side.
  const SpaceId lamp = d.AddBlock("LAMP");
  d.Add(lamp, CircleGeom{{0, 0, 0}, 3});
  // Puts the ends of the cross on the circle: k is about 2.12, and k * k + k * k = 9 = 3 * 3.
  const double k = 3 / std::numbers::sqrt2;
  d.Add(lamp, LineGeom{{-k, -k, 0}, {k, k, 0}});
  d.Add(lamp, LineGeom{{-k, k, 0}, {k, -k, 0}});
  const SpaceId box = d.AddBlock("JB");
  d.Add(box, Rectangle(-4, -4, 4, 4));
  d.Add(box, ArcGeom{{4, 0, 0}, 2, std::numbers::pi / 2, 3 * std::numbers::pi / 2});
  d.Add(box, TextGeom{{-3, -1, 0}, "JB", 2});

  // Wires running through blocks, to cut.
  Line(d, {0, 20, 0}, {200, 20, 0});
  Insert(d, "ACON2H-1", {50, 20, 0});
  Insert(d, "LAMP", {120, 20, 0}, 1.5);
  Line(d, {80, 0, 0}, {80, 100, 0}, "TEST");
  Insert(d, "JB", {80, 60, 0}, 1, std::numbers::pi / 6, "TEST");
  Line(d, {100, 40, 0}, {180, 100, 0});
  // The wire runs 80 across and 60 up, so this angle turns the block along it; (140, 70) is the
  // wire's midpoint.
  Insert(d, "ACON2H-1", {140, 70, 0}, 0.8, std::atan2(60.0, 80.0));

  // A wire already cut at a lamp, to join across it.
  Insert(d, "LAMP", {30, 90, 0});
  // The lamp's radius is 3 around x = 30, so the pieces end at 27 and start again at 33.
  Line(d, {0, 90, 0}, {27, 90, 0});
  Line(d, {33, 90, 0}, {60, 90, 0});

  // Collinear pieces, to join.
  Line(d, {100, 110, 0}, {120, 110, 0}, "TEST");
  Line(d, {120, 110, 0}, {145, 110, 0}, "TEST");
  // The first two pieces touch at x = 120; this one starts 5 units after the second ends.
  Line(d, {150, 110, 0}, {170, 110, 0}, "TEST");

  // Hidden by their layers.
  Line(d, {0, -10, 0}, {200, -10, 0}, "OFF");
  d.Add(kModelSpace, CircleGeom{{100, -10, 0}, 5}, "OFF");
  Line(d, {0, 130, 0}, {200, 130, 0}, "ICE");
  Insert(d, "LAMP", {150, 130, 0}, 1, 0, "ICE");

  d.Add(kModelSpace, TextGeom{{0, 140, 0}, "Kestrel demo", 5});
}

HostConfig DemoHostConfig() {
  HostConfig c;
  c.plotDevices = {
      {"pdfFactory",
       {{"A4", "A4 (210 x 297 mm)"},
        {"A3", "A3 (297 x 420 mm)"},
        {"Letter", "Letter (8.5 x 11 in)"}}},
      {"Office Laser",
       {{"A4", "A4 (210 x 297 mm)"}, {"A5", "A5 (148 x 210 mm)"}, {"B5", "B5 (182 x 257 mm)"}}},
      {"Roll Plotter 914", {{"A1", "A1 (594 x 841 mm)"}, {"A0", "A0 (841 x 1189 mm)"}}},
  };
  c.plotStyleTables = {"monochrome.ctb", "grayscale.ctb", "screening 50%.ctb"};
  c.currentDevice = "pdfFactory";
  return c;
}

}  // namespace kestrel::sim
