#pragma once

// Where the host's windows go on a screen they share with Kestrel's window: the tool sits where
// it sits (it keeps its own place); the host takes the largest room the tool leaves; a smaller
// window of the host (the spreadsheet) goes beside the host, where neither covers it.

#include <QRect>
#include <QSize>

namespace kestrel::simqt {

// The largest of the four bands of `screen` beside, above and below `tool` (a `gap` away from it)
// that holds `minimum`; the whole screen when none does, or when the tool is not on it. Frames,
// in screen pixels.
[[nodiscard]] QRect HostRoom(const QRect& screen, const QRect& tool, QSize minimum, int gap);

// A frame of the `wanted` size that covers neither `tool` nor `host` (a `gap` away from both), as
// near the host as the free room allows; smaller when no free room holds the whole size but one
// holds `least`; otherwise over the host's lower right corner, inside the screen. An empty `tool`
// or `host` is in nobody's way.
[[nodiscard]] QRect SideRoom(const QRect& screen, const QRect& tool, const QRect& host,
                             QSize wanted, QSize least, int gap);

}  // namespace kestrel::simqt
