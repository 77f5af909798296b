// The call-by-name layer every simulated object shares: errors, faults, counting, casts.

#include <functional>

#include "sim_fixture.h"

namespace kestrel::sim::testing {
namespace {

using ::testing::Pair;
using ::testing::UnorderedElementsAre;

// Runs a table in which every row provokes one failure through the wrappers or the raw dispatch
// and checks the code that comes back. A new failure needs a row, not a test.
TEST(SimDispatch, FailuresCarryTheHostsCodes) {
  struct Case {
    const char* name;
    std::function<void(Session&)> setup;  // may be empty
    std::function<void(Session&)> call;
    HostErrorCode code;
  };
  // Adds a line straight to the drawing and wraps it. Rows that need an entity of the wrong type,
  // or one to delete, capture this lambda by value.
  const auto line = [](Session& s) { return s.EntityOf(s.AddLine({0, 0, 0}, {1, 0, 0})); };
  const Case cases[] = {
      {"unknown member",
       {},
       [](Session& s) { (void)s.App().dispatch()->Get("NoSuchMember"); },
       HostErrorCode::kUnknownName},
      {"write to a read-only member",
       {},
       [](Session& s) { s.Doc().ModelSpace().dispatch()->Put("Count", Variant(3)); },
       HostErrorCode::kFailed},
      {"line cast refused by a circle",
       {},
       [](Session& s) {
         (void)HostLine::From(s.Doc().ModelSpace().AddCircle(MakePoint3(0, 0, 0), 1));
       },
       HostErrorCode::kNoInterface},
      {"block reference cast refused by a line",
       {},
       [line](Session& s) { (void)HostBlockReference::From(line(s)); },
       HostErrorCode::kNoInterface},
      {"attribute definition cast refused by a line",
       {},
       [line](Session& s) { (void)HostAttributeDefinition::From(line(s)); },
       HostErrorCode::kNoInterface},
      {"state interface refused by the document",
       {},
       [](Session& s) { (void)s.Doc().dispatch()->Query(ids::kIidState); },
       HostErrorCode::kNoInterface},
      {"call on a deleted entity",
       {},
       [line](Session& s) {
         // The wrapper is still held after the deletion, so the Layer read reaches an object whose
         // entity is gone and gets kObjectErased.
         const HostEntity e = line(s);
         e.Delete();
         (void)e.Layer();
       },
       HostErrorCode::kObjectErased},
      {"index past the end",
       {},
       [](Session& s) { (void)s.Doc().ModelSpace().Item(0); },
       HostErrorCode::kInvalidArgument},
      {"negative index",
       {},
       [](Session& s) { (void)s.Doc().Layers().Item(-1); },
       HostErrorCode::kInvalidArgument},
      {"unknown handle",
       {},
       [](Session& s) { (void)s.Doc().HandleToObject("FFFF"); },
       HostErrorCode::kFailed},
      {"handle of a deleted entity",
       {},
       [](Session& s) {
         // Here no wrapper is kept. The object has to be fetched anew after the deletion, and the
         // fetch itself fails with kFailed, not with the kObjectErased of a wrapper held from
         // before.
         const EntityId id = s.AddLine({0, 0, 0}, {1, 0, 0});
         s.host.DeleteEntity(s.HandleOf(id));
         (void)s.EntityOf(id);
       },
       HostErrorCode::kFailed},
      {"no open drawing", [](Session& s) { s.host.config().documentOpen = false; },
       [](Session& s) { (void)s.Doc(); }, HostErrorCode::kFailed},
      {"unknown block",
       {},
       [](Session& s) {
         (void)s.Doc().ModelSpace().InsertBlock(MakePoint3(0, 0, 0), "NONE", 1, 1, 1, 0);
       },
       HostErrorCode::kInvalidArgument},
      {"unknown drawing variable",
       {},
       [](Session& s) { (void)s.Doc().GetVariable("nosuchvar"); },
       HostErrorCode::kInvalidArgument},
      {"point of two doubles",
       {},
       [](Session& s) {
         (void)s.Doc().ModelSpace().AddLine(MakeCoordList({0, 0}), MakePoint3(1, 1, 0));
       },
       HostErrorCode::kInvalidArgument},
      {"call after the host closed", [](Session& s) { s.host.CloseHost(); },
       [](Session& s) { (void)HostApplication(s.host.application()).FullName(); },
       HostErrorCode::kServerUnavailable},
      {"unregistered class", [](Session& s) { s.host.config().registered = false; },
       [](Session& s) { (void)s.App(); }, HostErrorCode::kClassNotRegistered},
      {"another class",
       {},
       [](Session& s) { (void)s.objects().CreateInstance(ids::kIidLine, ids::kIidApplication); },
       HostErrorCode::kClassNotRegistered},
      {"creation for an interface it lacks",
       {},
       [](Session& s) { (void)s.objects().CreateInstance(ids::kClsidApplication, ids::kIidPlot); },
       HostErrorCode::kNoInterface},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A session per row, because some rows close the host, unregister the class or shut the
    // drawing, which would spoil the rows after them.
    Session s;
    // Calling an empty std::function throws std::bad_function_call, hence the test. Setup stays
    // outside ErrorOf so that a failure in it cannot pass for the expected one.
    if (c.setup) c.setup(s);
    EXPECT_EQ(ErrorOf([&] { c.call(s); }), c.code);
  }
}

TEST_F(SimFixture, ErrorsNameTheMemberAndArgument) {
  // Caught by hand because ErrorOf gives only the code, while this test reads the member and the
  // argument index from the exception.
  try {
    (void)Doc().ModelSpace().AddLine(MakePoint3(0, 0, 0), MakeCoordList({1}));
    FAIL() << "a bad point was accepted";
  } catch (const HostError& e) {
    EXPECT_EQ(e.member(), "AddLine");
    // Arguments count from zero: the start point is 0 and the one-number end point is 1.
    EXPECT_EQ(e.argIndex(), 1);
  }
}

TEST_F(SimFixture, FaultHitsTheNthCallOfAMemberCountingReadsWritesAndCalls) {
  const HostEntity e = EntityOf(AddLine({0, 0, 0}, {1, 0, 0}));
  // The count runs over the member name, so the read below is call 1 and the write after it is
  // call 2, the one that fails.
  host.FailCall("Color", 2);
  EXPECT_EQ(e.Color(), 256);  // 1st: a read
  try {
    e.SetColor(4);  // 2nd: a write
    FAIL() << "the injected fault did not fire";
  } catch (const HostError& e2) {
    EXPECT_EQ(e2.code(), HostErrorCode::kFailed);
    EXPECT_EQ(e2.member(), "Color");
  }
  // This read also counts as a Color call. That it succeeds shows the fault fires once and is then
  // spent, and the old value shows the refused write stored nothing.
  EXPECT_EQ(e.Color(), 256) << "the failed write changed the entity";
  e.SetColor(4);  // 3rd succeeds
  EXPECT_EQ(e.Color(), 4);
}

TEST_F(SimFixture, FaultCountsFromWhenItIsGiven) {
  const HostBlock space = Doc().ModelSpace();
  (void)space.Count();
  (void)space.Count();
  // The two reads above do not count towards the fault. Were calls numbered from the start of the
  // session, call 1 would already be past and the next read would succeed.
  host.FailCall("Count", 1);
  EXPECT_EQ(ErrorOf([&] { (void)space.Count(); }), HostErrorCode::kFailed);
  EXPECT_EQ(space.Count(), 0);
}

TEST_F(SimFixture, CallsAreCountedByMemberAcrossObjectsAndReset) {
  const HostDocument doc = Doc();
  (void)doc.ModelSpace().Count();
  (void)doc.ActiveSelectionSet().Count();
  (void)App().GetAcadState();
  // One Count was read from a block and one from a selection set; the tally is kept by member
  // name, whatever object answers.
  EXPECT_EQ(Calls("Count"), 2);
  EXPECT_EQ(Calls("ModelSpace"), 1);
  EXPECT_EQ(Calls("QueryInterface"), 1);  // the state object taken through its interface
  host.ResetCalls();
  (void)doc.FullName();
  // The matcher wants exactly this one entry, so a reset has to drop the old names; entries left
  // at zero would fail it. The document was fetched before the reset and adds nothing.
  EXPECT_THAT(host.calls(), UnorderedElementsAre(Pair("FullName", 1)));
}

TEST_F(SimFixture, MemberNamesIgnoreLetterCaseAndCountUnderTheirOwnSpelling) {
  const HostEntity e = EntityOf(AddLine({0, 0, 0}, {1, 0, 0}));
  EXPECT_EQ(e.dispatch()->Get("entityname").ToText(), "AcDbLine");
  // The lower-case request is counted under the member's declared spelling, so a test can ask for
  // a tally without knowing how the caller spelled the name.
  EXPECT_EQ(Calls("EntityName"), 1);
}

TEST_F(SimFixture, ObjectsAnswerUnknownAndDispatchWithThemselves) {
  const HostEntity e = EntityOf(AddLine({0, 0, 0}, {1, 0, 0}));
  // Pointer equality is the point: one object keeps one identity whichever of these interfaces is
  // asked for, and a cast wrapper shares the pointer of the wrapper it came from.
  EXPECT_EQ(e.dispatch()->Query(ids::kIidDispatch), e.dispatch());
  EXPECT_EQ(e.dispatch()->Query(ids::kIidUnknown), e.dispatch());
  EXPECT_EQ(HostLine::From(e).dispatch(), e.dispatch());
}

TEST_F(SimFixture, NoObjectOutlivesTheWrappersThatHoldIt) {
  {
    const HostDocument doc = Doc();
    const HostLine l = doc.ModelSpace().AddLine(MakePoint3(0, 0, 0), MakePoint3(1, 0, 0));
    (void)l.StartPoint();
    // Shows that the counter does rise while wrappers are held; without it the zero after the
    // scope would prove nothing.
    EXPECT_GT(host.liveObjects(), 0);
  }
  EXPECT_EQ(host.liveObjects(), 0);
}

TEST(SimDispatchLifetime, ObjectKeptAfterTheHostIsGoneFailsCleanly) {
  DispatchPtr app;
  {
    SimHost host;
    // The pointer outlives the host destroyed at the closing brace. A later call has to report the
    // server as unavailable without reaching into the destroyed host.
    app = host.application();
  }
  EXPECT_EQ(ErrorOf([&] { (void)app->Get("FullName"); }), HostErrorCode::kServerUnavailable);
}

}  // namespace
}  // namespace kestrel::sim::testing
