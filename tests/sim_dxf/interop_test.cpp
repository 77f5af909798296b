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

// A drawing read and written back without a change lists as the file did; one with a line
// added lists as the file did with that line.
TEST_F(InteropTest, EzdxfFindsWhatWasKeptAsideInItsPlace) {
  for (const char* sample : {"wipeout_door.dxf", "multi_insert_with_attribs.dxf",
                             "viewport_frozen_layers.dxf", "ASCII_R12.dxf"}) {
    SCOPED_TRACE(sample);
    const std::string input = (testing::SamplesDir() / sample).string();
    Drawing d;
    const DxfReport r = ReadDxf(input, d);
    const std::vector<std::string> theirs = TheirListing(input);
    WriteDxf(d, Path("out.dxf"), r);
    EXPECT_EQ(Difference(TheirListing(Path("out.dxf")), theirs), "");
    d.Add(kModelSpace, LineGeom{{1, 2, 0}, {3, 4, 0}}, "0");
    WriteDxf(d, Path("added.dxf"), r);
    std::vector<std::string> added = TheirListing(Path("added.dxf"));
    std::erase_if(added, [](const std::string& row) {
      return row.starts_with(
          "*Model_Space LINE layer=0 color=256 linetype=ByLayer visible=1 1 2 0 3 4 0");
    });
    EXPECT_EQ(Difference(added, theirs), "");
  }
}

}  // namespace
}  // namespace kestrel::sim
