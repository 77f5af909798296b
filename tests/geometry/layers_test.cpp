// The layer lists that decide which of a block's entities are visible.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "geometry/layers.h"
#include "host/host_objects.h"
#include "sim/sim_host.h"

namespace kestrel {
namespace {

using Entries = std::vector<std::string>;

struct LayerSetup {
  std::string name;
  bool on = true;
  bool frozen = false;
};

class LayersTest : public ::testing::Test {
 protected:
  void AddLayers(const std::vector<LayerSetup>& setups) {
    for (const LayerSetup& s : setups) {
      sim::Layer& layer = host.drawing().AddLayer(s.name);
      layer.on = s.on;
      layer.frozen = s.frozen;
    }
  }
  HostDocument Document() { return HostApplication(host.application()).ActiveDocument(); }

  sim::SimHost host;
};

// Layer "0" comes first in every drawing and is visible.
const std::vector<LayerSetup> kMixedLayers = {
    {"Off", false, false},  {"Frozen", true, true}, {"Both", false, true},
    {"walls", true, false}, {"Ärger", true, false}, {"ärger-off", false, false},
};

TEST_F(LayersTest, HiddenListHoldsOffOrFrozenLayersAsNamedWithATab) {
  AddLayers(kMixedLayers);
  LayerList list(host.services());
  list.Add("stale\t");

  const int count = ListHiddenLayers(Document(), list);

  EXPECT_EQ(list.entries(), (Entries{"Off\t", "Frozen\t", "Both\t", "ärger-off\t"}));
  EXPECT_EQ(count, 4);
}

TEST_F(LayersTest, HiddenListKeepsWhatItListedBeforeAFailure) {
  AddLayers(kMixedLayers);
  // The third layer's name read is the one of "Both"; "Off" and "Frozen" are already listed.
  host.FailCall("Name", 3);
  LayerList list(host.services());

  const int count = ListHiddenLayers(Document(), list);

  EXPECT_EQ(list.entries(), (Entries{"Off\t", "Frozen\t"}));
  EXPECT_EQ(count, 2);
}

TEST_F(LayersTest, VisibleListUpperCasesAsciiLettersOnly) {
  AddLayers(kMixedLayers);
  LayerList list(host.services());
  list.Add("stale\t");

  ListVisibleLayers(Document(), list);

  EXPECT_EQ(list.entries(), (Entries{"0\t", "WALLS\t", "ÄRGER\t"}));
}

TEST_F(LayersTest, VisibleListLetsFailuresThrough) {
  AddLayers(kMixedLayers);
  host.FailCall("Freeze", 2);
  LayerList list(host.services());

  EXPECT_THROW(ListVisibleLayers(Document(), list), HostError);
}

TEST_F(LayersTest, IndexOfIgnoresLetterCaseUnderTheLocale) {
  struct Case {
    const char* name;
    std::string key;
    int expected;
  };
  LayerList list(host.services());
  for (const char* e : {"Hidden\t", "Ärger\t", "hidden\t"}) list.Add(e);
  const Case cases[] = {
      {"exact", "Hidden\t", 0},         {"ascii case only, first of duplicates", "HIDDEN\t", 0},
      {"non-ascii case", "äRGER\t", 1}, {"key without its tab", "Hidden", -1},
      {"other name", "Hidde\t", -1},    {"empty", "", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(list.IndexOf(c.key), c.expected);
  }
}

// Contains takes the layer's name as the drawing gives it: a name that is only the start of a
// listed one, or one that carries its own tab, is not listed.
TEST_F(LayersTest, ContainsTakesTheNameWithoutItsTab) {
  struct Case {
    const char* name;
    std::string layer;
    bool expected;
  };
  LayerList list(host.services());
  for (const char* e : {"Hidden\t", "Ärger\t"}) list.Add(e);
  const Case cases[] = {
      {"exact", "Hidden", true},
      {"other letter case", "HIDDEN", true},
      {"non-ascii case", "äRGER", true},
      {"start of a listed name", "Hidd", false},
      {"longer than a listed name", "Hidden2", false},
      {"name with its own tab", "Hidden\t", false},
      {"empty", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(list.Contains(c.layer), c.expected);
  }
  EXPECT_FALSE(LayerList(host.services()).Contains("Hidden"));
}

// The states answer as the lists do, each layer asked once by name, in any letter case; a name
// the drawing lacks is answered from one walk over the collection: not hidden, and not shown.
TEST_F(LayersTest, StatesAskEachLayerOnceByNameAsTheListsWouldAnswer) {
  AddLayers(kMixedLayers);
  LayerStates states(host.services());
  const HostDocument doc = Document();
  host.ResetCalls();
  struct Row {
    const char* name;
    bool hidden, shown;
  };
  const Row rows[] = {
      {"Off", true, false},   {"OFF", true, false},   {"Frozen", true, false},
      {"walls", false, true}, {"WALLS", false, true}, {"0", false, true},
      {"Both", true, false},  {"Walls", false, true}, {"Frozen", true, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(states.Hidden(doc, r.name), r.hidden);
    EXPECT_EQ(states.Shown(doc, r.name), r.shown);
  }
  EXPECT_EQ(host.calls().at("Layers"), 1);
  EXPECT_EQ(host.calls().at("Item"), 5);  // Off, Frozen, walls, 0, Both
  EXPECT_EQ(host.calls().at("LayerOn"), 5);
  EXPECT_EQ(host.calls().count("Count"), 0u);

  EXPECT_FALSE(states.Hidden(doc, "nowhere"));
  EXPECT_FALSE(states.Shown(doc, "nowhere"));
  EXPECT_EQ(host.calls().at("Count"), 1);  // the one walk, after the refused look-up
  EXPECT_TRUE(states.Hidden(doc, "ärger-off"));
  EXPECT_EQ(host.calls().at("Count"), 1);
}

}  // namespace
}  // namespace kestrel
