// The object factory over COM: what it says when there is nothing to make or find.

#include <gtest/gtest.h>

#include "host/com/com_objects.h"
#include "platform/host_error.h"

namespace kestrel::com {
namespace {

TEST(ComObjectFactory, RefusesAnUnregisteredClassAndAnUnknownProgramId) {
  const std::unique_ptr<ObjectFactory> objects = MakeComObjectFactory();
  const Guid nowhere = Guid::Parse("{0B9A7D7E-8E55-4C1E-9B0A-3F1D5C2A7E10}");
  try {
    (void)objects->CreateInstance(nowhere, Guid::Parse("{00020400-0000-0000-C000-000000000046}"));
    ADD_FAILURE() << "created an unregistered class";
  } catch (const HostError& e) {
    EXPECT_EQ(e.code(), HostErrorCode::kClassNotRegistered);
  }
  EXPECT_THROW((void)objects->GetActiveObject("Kestrel.NoSuchProgram"), HostError);
}

}  // namespace
}  // namespace kestrel::com
