#pragma once

// What the tasks changed, worded for the status line from the routines' own tallies, in either
// language of the status line's table.

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

#include "app/status_texts.h"
#include "geometry/cut_lines.h"
#include "geometry/live_wiring.h"
#include "geometry/single_line_cut.h"
#include "host/get_host_app.h"
#include "platform/host_error.h"

namespace kestrel {

// Where lines were cut: at one block by its handle ("block 2E"), or at a number of them.
[[nodiscard]] std::string SayAtBlock(std::string_view handle, UiLanguage language);
[[nodiscard]] std::string SayAtBlocks(std::int64_t blocks, UiLanguage language);

// "3 lines cut at block 2E, 1 of them split", and "; 1 line on a locked layer left as it is" when
// some was; empty when nothing was cut or left.
[[nodiscard]] std::string SayCut(const CutTally& tally, std::string_view where,
                                 UiLanguage language);
// "2 pairs joined", and the lines left on locked layers; empty when none was joined or left.
[[nodiscard]] std::string SayJoined(std::int64_t joined, std::int64_t locked, UiLanguage language);
// What the merge and the cuts along a drawn line changed; empty when nothing.
[[nodiscard]] std::string SayAlong(const AlongResult& along, UiLanguage language);
// A live reaction: what it changed ("live: 2 lines cut at block 3F"), where a failure stopped
// it, or empty when nothing changed.
[[nodiscard]] std::string SayLive(const LiveOutcome& live, UiLanguage language);

// Why no host could be used: "no window titled "nanoCAD 5"; is nanoCAD 5 running?".
[[nodiscard]] std::string SayUnreached(const HostUnreached& why, UiLanguage language);

// A host member's failure as "ModelSpace failed: " and the host's words.
[[nodiscard]] std::string SayMemberFailed(const HostError& error, UiLanguage language);

}  // namespace kestrel
