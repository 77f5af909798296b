/*
 * Words the outcome of tasks, live updates and failed host calls for the status line. Sentences
 * are built from the inside out: a place or a list is worded first, then passed as an argument to
 * the text around it. In the summaries an empty string means nothing to report, and Both leaves
 * such parts out.
 */
#include "app/task_summaries.h"

#include <initializer_list>

namespace kestrel {

namespace {

// The parts that say something, one after the other.
std::string Both(std::initializer_list<std::string> parts, UiLanguage language) {
  std::string out;
  for (const std::string& part : parts) {
    if (part.empty()) continue;
    // Added only once something is in the output, so an empty first part leaves no separator at
    // the front.
    if (!out.empty()) out += Say(status::kAnd, language);
    out += part;
  }
  return out;
}

std::string SayLocked(std::int64_t left, UiLanguage language) {
  return left == 0 ? std::string() : Say(status::kLinesLocked, language, left);
}

}  // namespace

std::string SayAtBlock(std::string_view handle, UiLanguage language) {
  return Say(status::kAtBlock, language, {handle});
}

std::string SayAtBlocks(std::int64_t blocks, UiLanguage language) {
  return Say(status::kAtBlocks, language, blocks);
}

// The tally picks the wording. At block 2F, 3 cut and 0 split gives "3 lines cut at block 2F"; 1
// cut and 1 split gives "1 line cut at block 2F, split in two"; 3 cut and 2 split gives "3 lines
// cut at block 2F, 2 of them split". With none cut, only locked lines are told, if there are some.
std::string SayCut(const CutTally& tally, std::string_view where, UiLanguage language) {
  std::string cut;
  if (tally.cut > 0 && tally.split == 0) {
    cut = Say(status::kLinesCut, language, tally.cut, {where});
  } else if (tally.cut == 1) {
    cut = Say(status::kLineCutAndSplit, language, {where});
  } else if (tally.cut > 1) {
    const std::string count = std::to_string(tally.cut), split = std::to_string(tally.split);
    cut = Say(status::kLinesCutSomeSplit, language, {count, where, split});
  }
  return Both({cut, SayLocked(tally.locked, language)}, language);
}

std::string SayJoined(std::int64_t joined, std::int64_t locked, UiLanguage language) {
  const std::string pairs =
      joined == 0 ? std::string() : Say(status::kPairsJoined, language, joined);
  return Both({pairs, SayLocked(locked, language)}, language);
}

std::string SayAlong(const AlongResult& along, UiLanguage language) {
  // Passes 0 for locked lines, since SayCut tells them from along.cut.
  return Both({SayJoined(along.joined, 0, language),
               SayCut(along.cut, SayAtBlocks(along.cut.blocks, language), language)},
              language);
}

std::string SayLive(const LiveOutcome& live, UiLanguage language) {
  // A failure replaces the whole summary: the mended and cut counts are not told, only the reason
  // and, after an edit, the undo note. The stored exception must be of one of the two types caught
  // here, as another would leave this function.
  if (live.failure) {
    std::string why;
    try {
      std::rethrow_exception(live.failure);
    } catch (const HostError& e) {
      why = SayMemberFailed(e, language);
    } catch (const std::exception& e) {
      why = e.what();
    }
    std::string stopped = Say(status::kLiveStopped, language, {why});
    if (live.edited) stopped += Say(status::kUndoNote, language);
    return stopped;
  }
  std::string mended;
  if (live.mended > 0) {
    // One handle is named, otherwise the handles are counted: 3 lines at 2 handles gives "3 lines
    // mended where 2 blocks were".
    const std::string where =
        live.mendedAt.size() == 1
            ? Say(status::kWhereBlockWas, language, {live.mendedAt.front()})
            : Say(status::kWhereBlocksWere, language, {std::to_string(live.mendedAt.size())});
    mended = Say(status::kLinesMended, language, live.mended, {where});
  }
  const std::string where =
      live.cutAt.size() == 1 ? SayAtBlock(live.cutAt.front(), language)
                             : SayAtBlocks(static_cast<std::int64_t>(live.cutAt.size()), language);
  const std::string text = Both({mended, SayCut(live.cut, where, language)}, language);
  // Empty text is returned without the prefix, so an update that changed nothing doesn't show a
  // bare "live: ".
  return text.empty() ? text : Say(status::kLive, language, {text});
}

std::string SayUnreached(const HostUnreached& why, UiLanguage language) {
  using Kind = HostUnreached::Kind;
  const std::string title(kHostWindowTitle), quoted = Say(status::kQuoted, language, {title});
  switch (why.kind) {
    case Kind::kNoWindow: {
      if (why.others.empty()) return Say(status::kNoHostWindow, language, {quoted, title});
      std::string others;
      // Titles A and B become "A", "B", each in the language's own quotes and with its own list
      // separator.
      for (const std::string& other : why.others) {
        if (!others.empty()) others += Say(status::kListed, language);
        others += Say(status::kQuoted, language, {other});
      }
      return Say(
          why.others.size() == 1 ? status::kNoHostWindowButOne : status::kNoHostWindowButSome,
          language, {quoted, others});
    }
    case Kind::kTakesNoInput:
      return Say(status::kHostTakesNoInput, language, {quoted});
    case Kind::kNotRegistered:
      return Say(status::kHostNotRegistered, language, {title});
    case Kind::kCannotBeReached:
      return Say(status::kHostCannotBeReached, language, {title, why.detail});
    case Kind::kDidNotAnswer:
      // With a member known, its failure is worded first and nested, as in "X did not answer: Open
      // failed: reason".
      return Say(status::kHostDidNotAnswer, language,
                 {title, why.member.empty()
                             ? why.detail
                             : Say(status::kMemberFailed, language, {why.member, why.detail})});
    // Busy has no sentence here; the detail is returned as it stands.
    case Kind::kBusy:
      break;
  }
  return why.detail;
}

std::string SayMemberFailed(const HostError& error, UiLanguage language) {
  std::string_view message = error.what();
  // The pattern already begins with the member, so a leading "Open: " is cut from the message:
  // "Open: no file" gives "Open failed: no file". The view points into the error's own text, not
  // into prefix, which ends with this block.
  if (const std::string prefix = error.member() + ": "; message.starts_with(prefix)) {
    message.remove_prefix(prefix.size());
  }
  return Say(status::kMemberFailed, language, {error.member(), message});
}

}  // namespace kestrel
