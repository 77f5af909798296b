#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>

namespace kestrel {

// The codes a failed host call carries, as the automation run time reports them.
enum class HostErrorCode : std::uint32_t {
  kFailed = 0x80004005,        // the host refused the call
  kNoInterface = 0x80004002,   // a cast the object refuses
  kUnknownName = 0x80020006,   // a member the object lacks
  kTypeMismatch = 0x80020005,  // a value that cannot be converted
  kBadIndex = 0x8002000B,      // a variant-array index outside its bounds
  kClassNotRegistered = 0x80040154,
  kServerUnavailable = 0x800706BA,
  kHostBusy = 0x80010001,       // the host rejected the call as busy for longer than the tool waits
  kCancelled = 0x80004004,      // the user cancelled a prompt
  kCallCancelled = 0x8001011F,  // the tool cancelled a call the host did not answer
  kObjectErased = 0x80210000,   // a call on an entity that was deleted
  kInvalidArgument = 0x80070057,
};

// Why a host did not take a call, where the tool knows it: the tool words these itself.
enum class HostUnanswered : std::uint8_t {
  kNo,              // the host took the call (and may have refused it)
  kStayedBusy,      // rejected as busy until the retries' bound ran out: seconds() says how long
  kBusyRefused,     // rejected as busy where the tool does not retry
  kRetriesStopped,  // rejected as busy until the person stopped the retries
  kCallCancelled,   // not answered: the tool cancelled the call
};

// One exception type for host failures: which member failed, which argument where it matters,
// and the host's code, so that a failure always says which call it was.
class HostError : public std::runtime_error {
 public:
  HostError(HostErrorCode code, std::string member, const std::string& detail = {},
            int argIndex = -1);

  [[nodiscard]] HostErrorCode code() const noexcept { return code_; }
  [[nodiscard]] const std::string& member() const noexcept { return member_; }
  [[nodiscard]] const std::string& detail() const noexcept { return detail_; }
  [[nodiscard]] int argIndex() const noexcept { return argIndex_; }
  [[nodiscard]] HostUnanswered unanswered() const noexcept { return unanswered_; }
  [[nodiscard]] int seconds() const noexcept { return seconds_; }

  // The same failure, marked with why the host did not take the call.
  [[nodiscard]] HostError Unanswered(HostUnanswered why, int seconds = 0) && {
    unanswered_ = why;
    seconds_ = seconds;
    return std::move(*this);
  }

 private:
  HostErrorCode code_;
  std::string member_;
  std::string detail_;
  int argIndex_;
  HostUnanswered unanswered_ = HostUnanswered::kNo;
  int seconds_ = 0;
};

}  // namespace kestrel
