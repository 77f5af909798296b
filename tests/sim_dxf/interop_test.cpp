// A file written here opens in another DXF reader (ezdxf) with the same layers, blocks and
// entities as our own listing of the drawing, and with what was kept aside back in place.

#include <string>
#include <string_view>
#include <vector>

#include <gmock/gmock.h>

#include "tests/sim_dxf/dxf_fixture.h"
#include "tests/sim_dxf/round_trip.h"
#include "tests/support/dxf_listing.h"

namespace kestrel::sim {
namespace {

std::vector<std::string> TheirListing(const std::string& file) {
  return testing::TheirListing(KESTREL_EZDXF_PYTHON, KESTREL_LIST_ENTITIES, file);
}
using testing::Difference;
using testing::OurListing;

class InteropTest : public testing::TempDirTest {
 protected:
  void SetUp() override {
    if (std::string_view(KESTREL_EZDXF_PYTHON).empty()) {
      GTEST_SKIP() << "no Python with ezdxf to read our files";
    }
    TempDirTest::SetUp();
  }
};

TEST_F(InteropTest, EzdxfReadsTheDrawingWeWrote) {
  Drawing d;
  testing::BuildEverything(d);
  WriteDxf(d, Path("everything.dxf"));
  EXPECT_EQ(Difference(TheirListing(Path("everything.dxf")), OurListing(d, {})), "");
}

TEST_F(InteropTest, EzdxfFindsWhatWasKeptAsideInItsPlace) {
  for (const char* sample : {"wipeout_door.dxf", "multi_insert_with_attribs.dxf",
                             "viewport_frozen_layers.dxf", "ASCII_R12.dxf"}) {
    SCOPED_TRACE(sample);
    Drawing d;
    const DxfReport r = ReadDxf((testing::SamplesDir() / sample).string(), d);
    WriteDxf(d, Path("out.dxf"), r);
    EXPECT_EQ(Difference(TheirListing(Path("out.dxf")), OurListing(d, r)), "");
  }
}

}  // namespace
}  // namespace kestrel::sim
