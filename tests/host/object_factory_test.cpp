// The forwarding factory passes both calls to the factory it wraps, with the same arguments, and
// hands back the very object that factory made; a failure there comes through as it was.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "host/object_factory.h"
#include "platform/host_error.h"
#include "sim/sim_host.h"

namespace kestrel {
namespace {

class Recording final : public ObjectFactory {
 public:
  std::string log;
  DispatchPtr made;

  DispatchPtr CreateInstance(const Guid& clsid, const Guid& iid) override {
    log += "CreateInstance " + clsid.ToString() + " " + iid.ToString() + ";";
    return made;
  }
  DispatchPtr GetActiveObject(std::string_view progId) override {
    log += "GetActiveObject " + std::string(progId) + ";";
    if (progId.empty()) throw HostError(HostErrorCode::kFailed, "GetActiveObject", "none");
    return made;
  }
};

TEST(ForwardingObjectFactory, ReachesTheSameMemberWithTheSameArgumentsAndItsObject) {
  sim::SimHost host;
  Recording inner;
  inner.made = host.application();
  ForwardingObjectFactory forwarding(inner);
  const Guid clsid = Guid::Parse("{00000000-0000-0000-0000-000000000001}");
  const Guid iid = Guid::Parse("{00000000-0000-0000-0000-000000000002}");

  EXPECT_EQ(forwarding.CreateInstance(clsid, iid), inner.made);
  EXPECT_EQ(forwarding.GetActiveObject("Excel.Application"), inner.made);
  EXPECT_THROW((void)forwarding.GetActiveObject(""), HostError);
  EXPECT_EQ(inner.log, "CreateInstance " + clsid.ToString() + " " + iid.ToString() +
                           ";GetActiveObject Excel.Application;GetActiveObject ;");
}

}  // namespace
}  // namespace kestrel
