#pragma once

// What a person's window onto the simulated host decides, whatever draws it (Qt on Linux, GDI in
// the host server): the view from drawing units to pixels, what each entity looks like on screen,
// and what a click or a typed line means while the host waits for its user.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "sim/model/drawing.h"
#include "sim/model/snap.h"
#include "sim/sim_host.h"

namespace kestrel::simview {

struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

inline constexpr Rgb kBackground{33, 40, 48};

// The colour of an AutoCAD Color Index against the background: 1 red, 2 yellow, 3 green, 4 cyan,
// 5 blue, 6 magenta, 7 white on a dark background and black on a light one, 8 and 9 greys,
// 10..249 the hue wheel, 250..255 greys. Anything else draws as 7.
[[nodiscard]] Rgb AciColor(int aci, bool darkBackground);
[[nodiscard]] bool IsDark(Rgb c);

// Drawing units to pixels: the world point at the centre of a width x height pixel area, and the
// pixels per unit. Pixel y grows downwards, the drawing's upwards.
struct View {
  Vec2 centre{0, 0};
  double scale = 1;
  double width = 0, height = 0;

  [[nodiscard]] Vec2 ToScreen(Vec2 world) const noexcept;
  [[nodiscard]] Vec2 ToWorld(Vec2 pixel) const noexcept;
  [[nodiscard]] sim::Box VisibleWorld() const noexcept;
  // Half the side of the pick box in drawing units (a fixed size on screen).
  [[nodiscard]] double PickBoxWorld() const noexcept;
  // A view that has no finite centre or scale keeps this one; the scale is kept within bounds.
  [[nodiscard]] View With(Vec2 newCentre, double newScale) const noexcept;
  // The rectangle (any two opposite corners) fitted into the area with a small margin.
  [[nodiscard]] View Fitted(Vec2 a, Vec2 b) const noexcept;
  // Zoomed by factor keeping the world point under the pixel where it is.
  [[nodiscard]] View ZoomedAt(Vec2 pixel, double factor) const noexcept;
  [[nodiscard]] View PannedBy(Vec2 pixels) const noexcept;
};

inline constexpr double kPickBoxPixels = 5;  // half the pick box's side on screen

// Whether a person sees the entity: not erased, visible, on a layer that is on and thawed.
[[nodiscard]] bool Shown(const sim::Drawing& d, const sim::Entity& e);
// The bounds of everything shown in model space; none for an empty drawing.
[[nodiscard]] std::optional<sim::Box> ShownExtents(const sim::Drawing& d);

// What the screen shows of the drawing, in pixels of a view: strokes (lines, circles, arcs and the
// bulged segments of polylines as chords close enough to be seen as curves) and texts on their
// baseline. Every window paints these and only these.
struct Stroke {
  std::vector<Vec2> points;
  bool closed = false;
  Rgb color;
};
struct Label {
  Vec2 at;            // the baseline's start, pixels
  double height = 0;  // of capital letters, pixels
  double angle = 0;   // radians, counter-clockwise on screen
  std::string text;   // UTF-8
  Rgb color;
};
struct Sink {
  std::function<void(const Stroke&)> stroke;
  std::function<void(const Label&)> label;
};

// Visits the live model-space entities that meet `visible` (or only those of `only`) through the
// view: block references through their definitions (nested ones followed, a definition inside
// itself drawn once), arrays of references cell by cell; attribute definitions as their tag on
// their own, in a reference the reference's values. Inside a block an entity on layer "0" takes
// the reference's layer and colour "by block" (0) the reference's colour. Texts too small to read
// are left out. The background tells which colour 7 is.
void Draw(const sim::Drawing& drawing, const View& view, const Sink& sink,
          const std::unordered_set<sim::EntityId>* only = nullptr, Rgb background = kBackground);

// The words of a prompt: its own text, or the host's usual words for its kind.
[[nodiscard]] std::string PromptText(const sim::Prompt& prompt);
// A coordinate as the status line shows it, and as a clicked place is typed for the command.
[[nodiscard]] std::string Coordinate(double v);
// "x,y" or "x,y,z" typed by the person; none for anything else.
[[nodiscard]] std::optional<Vec3> ParsePoint(std::string_view text);

// What a left click at a drawing point does.
struct ClickResult {
  std::optional<sim::Answer> answer;        // ends the waiting prompt
  std::optional<std::string> commandInput;  // typed into the running command instead
  std::vector<sim::EntityId> add;           // taken into the selection being built
  std::string message;                      // for the status line
};
// waiting: the prompt that waits for the person, or null when none does (the command line's own
// prompt, command, then decides).
[[nodiscard]] ClickResult Click(const sim::Drawing& drawing, const sim::CommandPrompt& command,
                                const sim::Prompt* waiting, Vec2 world, double pickBox);

// Object snaps on the person's picks: how far from the cursor a snap reaches on screen, whether
// the prompt asks for a place a snap may give (a waiting point or corner; the command line's
// point or distance), the snap's name as its marker shows it, and what a snapped click types
// into the running command (the entity's own point to the last bit, so that it is exactly there;
// for a distance the length from the base), none where the command asks for no place.
inline constexpr double kSnapPixels = 8;
[[nodiscard]] bool SnapWanted(const sim::CommandPrompt& command, const sim::Prompt* waiting);
[[nodiscard]] std::string_view SnapName(sim::SnapKind kind);
[[nodiscard]] std::optional<std::string> SnappedInput(const sim::CommandPrompt& command, Vec2 at);
[[nodiscard]] std::string_view SnappingMessage(bool on);
// The snap's marker around its pixel, as strokes of pixels (a closed shape ends where it began):
// a square at an end, a triangle at a middle, the perpendicular's sign, an hourglass at the
// nearest point; `half` its half size.
[[nodiscard]] std::vector<std::vector<Vec2>> SnapMarker(sim::SnapKind kind, Vec2 at, double half);

// What a line typed into the command line while a prompt waits does: an answer, or a message
// that says why it is none. An empty line is Enter, which the caller answers.
struct TypedResult {
  std::optional<sim::Answer> answer;
  std::string message;
};
[[nodiscard]] TypedResult Typed(const sim::Prompt& waiting, std::string_view text);

// The answer Enter gives a waiting prompt: the selection built so far, or no answer.
[[nodiscard]] sim::Answer EnterAnswer(const sim::Drawing& drawing, const sim::Prompt& waiting,
                                      const std::vector<sim::EntityId>& chosen);

}  // namespace kestrel::simview
