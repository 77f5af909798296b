// The host over COM in one process: the tool's Dispatch over IDispatch over a served Dispatch.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "host/com/com_dispatch.h"
#include "host/com/com_object.h"
#include "host/com/variant_com.h"
#include "host/identifiers.h"
#include "sim/com/dispatch_server.h"
#include "tests/com/com_fixture.h"

namespace kestrel::com {
namespace {

using ::testing::ElementsAre;
using testing::Recorder;

// Forwards every call and counts the name look-ups that reach the object.
class NameLookupCounter final : public ComObject<NameLookupCounter, IDispatch, IID_IDispatch> {
 public:
  explicit NameLookupCounter(com_ptr<IDispatch> inner) : inner_(std::move(inner)) {}
  // The counter's own interfaces come first, so a query for IDispatch stays on the counter and its
  // look-ups are counted. Anything else is answered by the inner object, and calls through a
  // pointer got that way are not counted.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    const HRESULT own = ComObject::QueryInterface(iid, out);
    // Only E_NOINTERFACE passes the query on; success or another error from the base is final.
    if (own != E_NOINTERFACE) return own;
    return inner_->QueryInterface(iid, out);
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* n) override {
    return inner_->GetTypeInfoCount(n);
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT i, LCID l, ITypeInfo** t) override {
    return inner_->GetTypeInfo(i, l, t);
  }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT n, LCID l,
                                          DISPID* ids) override {
    // Counts calls, not names, and counts before forwarding, so a look-up that fails is included.
    ++lookups;
    return inner_->GetIDsOfNames(iid, names, n, l, ids);
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID iid, LCID l, WORD flags, DISPPARAMS* p,
                                   VARIANT* r, EXCEPINFO* e, UINT* a) override {
    return inner_->Invoke(id, iid, l, flags, p, r, e, a);
  }
  int lookups = 0;

 private:
  com_ptr<IDispatch> inner_;
};

// Puts both halves of the bridge in one process: recorder is served as a COM object, and client
// wraps that object again, so a call on client passes through IDispatch before recorder logs it.
class ComDispatchTest : public testing::ComFixture {
 protected:
  void SetUp() override {
    served = sim::ServeDispatch(recorder);
    client = WrapDispatch(served.get());
  }
  void TearDown() override {
    // Both references go before the base class counts live server objects; a client or served
    // still held here would be reported as a leak. Locals of the test body are already destroyed
    // by now.
    client.reset();
    served.Reset();
    ComFixture::TearDown();
  }

  // Has to be owned by a shared_ptr, because Recorder::Query calls shared_from_this. Each test
  // gets a new fixture, so calls starts empty.
  std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
  com_ptr<IDispatch> served;
  DispatchPtr client;
};

TEST_F(ComDispatchTest, ArgumentsArriveInTheCallersOrder) {
  // Four values of different kinds, so a changed order shows in the result. DISPPARAMS holds
  // arguments last to first, which means both sides of the bridge have to reverse them.
  std::vector<Variant> args = {Variant(std::int32_t{1}), Variant("two"), MakePoint3(3, 3, 3),
                               Variant::MissingParam()};
  EXPECT_EQ(client->Get("Echo", args), MakeArray(VarType::kVariant, 0, args));
  EXPECT_EQ(client->Call("Echo", args), MakeArray(VarType::kVariant, 0, args));
  EXPECT_EQ(client->Get("Echo"), MakeArray(VarType::kVariant, 0, {}));
  // Get and Call use the same name here, and the log shows that the kind of access survives the
  // crossing as well.
  EXPECT_THAT(recorder->calls, ElementsAre("get Echo", "call Echo", "get Echo"));
}

// In a COM property put the new value travels in the same argument array as the index. Recorder
// stores the value first and the index second, so 2.5 with "A1" must read back as that pair and
// not the reverse.
TEST_F(ComDispatchTest, PutTakesTheValueApartFromItsArguments) {
  std::vector<Variant> index = {Variant("A1")};
  client->Put("Value", Variant(2.5), index);
  EXPECT_EQ(client->Get("Value"), MakeArray(VarType::kVariant, 0, {Variant(2.5), Variant("A1")}));
  client->Put("Value", Variant("plain"));
  EXPECT_EQ(client->Get("Value"), Variant("plain"));
}

// Swap exchanges the elements of the span it is given and returns their count, 2. The two
// arguments differ in type, so the write-back must replace the whole value, not just its contents.
TEST_F(ComDispatchTest, WhatTheObjectWritesIntoArgumentsComesBack) {
  std::vector<Variant> args = {MakePoint3(1, 2, 3), Variant("b")};
  EXPECT_EQ(client->Call("Swap", args), Variant(std::int32_t{2}));
  EXPECT_EQ(args[0], Variant("b"));
  EXPECT_EQ(args[1], MakePoint3(1, 2, 3));

  // An object in place of the host's "Nothing", and back.
  const DispatchPtr twin = client->Get("Twin").ToDispatch();
  // Starts as Nothing, twin; the first Swap makes it twin, Nothing, and the second restores it.
  // Objects are compared by the COM object behind them, not by their Dispatch wrappers.
  std::vector<Variant> objects = {Variant(DispatchPtr()), Variant(twin)};
  (void)client->Call("Swap", objects);
  EXPECT_EQ(ComObjectOf(*objects[0].ToDispatch()), ComObjectOf(*twin));
  EXPECT_EQ(ObjectOrNothing(objects[1]), nullptr);
  (void)client->Call("Swap", objects);
  EXPECT_EQ(ObjectOrNothing(objects[0]), nullptr);
  EXPECT_EQ(ComObjectOf(*objects[1].ToDispatch()), ComObjectOf(*twin));
}

TEST_F(ComDispatchTest, EachMemberIsLookedUpOncePerObject) {
  // The raw pointer is kept only to read the count; counted holds the reference that keeps the
  // counter alive.
  auto* counter = new NameLookupCounter(served);
  const DispatchPtr counted = WrapDispatch(com_ptr<IDispatch>::Adopt(counter));
  for (int i = 0; i < 3; ++i) {
    (void)counted->Get("Echo");
    (void)counted->Call("Echo");
    counted->Put("Value", Variant(i));
  }
  // Nine calls use two names, Echo and Value. Get and Call share the look-up of Echo, so the count
  // is 2.
  EXPECT_EQ(counter->lookups, 2);
  // Another object of the same member names looks them up for itself.
  (void)client->Get("Echo");
  EXPECT_EQ(counter->lookups, 2);
}

struct Failure {
  const char* name;
  // A plain function pointer, so the lambdas in the table cannot capture; they get the client as
  // their argument.
  void (*call)(Dispatch&);
  HostErrorCode code;
  // Null where only the code is checked and the wording is left open.
  const char* message;
};
// GoogleTest finds this by argument-dependent look-up and prints the row's name instead of its
// bytes.
void PrintTo(const Failure& row, std::ostream* os) { *os << row.name; }

const Failure kFailures[] = {
    {"UnknownMember", [](Dispatch& d) { (void)d.Get("Nope"); }, HostErrorCode::kUnknownName,
     "Nope: unknown member"},
    {"UnknownMethod", [](Dispatch& d) { (void)d.Call("Nope"); }, HostErrorCode::kUnknownName,
     "Nope: unknown member"},
    {"FailingCall", [](Dispatch& d) { (void)d.Call("Fail"); }, HostErrorCode::kObjectErased,
     "Fail: the entity is gone"},
    {"RefusedCast", [](Dispatch& d) { (void)d.Query(ids::kIidPlot); }, HostErrorCode::kNoInterface,
     nullptr},
    {"CastToAnInterfaceOfNoHost",
     [](Dispatch& d) { (void)d.Query(Guid::Parse("{11111111-2222-3333-4444-555555555555}")); },
     HostErrorCode::kNoInterface, nullptr},
    {"LocalObjectAsArgument",
     [](Dispatch& d) {
       // This Recorder was never served, so no COM object stands behind it to be passed on.
       std::vector<Variant> args = {Variant(DispatchPtr(std::make_shared<Recorder>()))};
       (void)d.Call("Echo", args);
     },
     HostErrorCode::kTypeMismatch, nullptr},
};

class ComDispatchFailure : public ComDispatchTest, public ::testing::WithParamInterface<Failure> {};

// The client must turn a failed HRESULT back into the HostError the object threw: "Fail" and "the
// entity is gone" come out as "Fail: the entity is gone".
TEST_P(ComDispatchFailure, IsAHostErrorNamingTheMember) {
  try {
    GetParam().call(*client);
    FAIL() << "no HostError";
  } catch (const HostError& e) {
    EXPECT_EQ(e.code(), GetParam().code) << e.what();
    if (GetParam().message != nullptr) {
      EXPECT_STREQ(e.what(), GetParam().message);
    }
    // Holds for the rows without a message too: each error has to name some member.
    EXPECT_FALSE(e.member().empty());
  }
}

// The row name becomes part of the test name, so names must be unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(Cases, ComDispatchFailure, ::testing::ValuesIn(kFailures),
                         [](const auto& row) { return std::string(row.param.name); });

TEST_F(ComDispatchTest, ACastGivesTheSameObjectOrTheOneTheObjectNames) {
  const DispatchPtr same = client->Query(ids::kIidApplication);
  // Recorder answers this query with itself, and the bridge must then give the COM object already
  // serving it, not a second one.
  EXPECT_EQ(ComObjectOf(*same), served.get());
  const DispatchPtr other = client->Query(ids::kIidLine);
  EXPECT_NE(ComObjectOf(*other), served.get());
  EXPECT_EQ(other->Get("Echo"), MakeArray(VarType::kVariant, 0, {}));
  // The basic interfaces are the COM object's own business: the object is not asked.
  (void)client->Query(ids::kIidDispatch);
  (void)client->Query(ids::kIidUnknown);
  // The Echo above went to the other Recorder, so it is missing from this log.
  EXPECT_THAT(recorder->calls, ElementsAre("query " + ids::kIidApplication.ToString(),
                                           "query " + ids::kIidLine.ToString()));
}

TEST_F(ComDispatchTest, ObjectsGoBackAsTheObjectsTheyAre) {
  const DispatchPtr twin = client->Get("Twin").ToDispatch();
  std::vector<Variant> args = {Variant(twin), Variant(client)};
  const Variant echoed = client->Call("Echo", args);
  // The served objects reach the object as its own, and come back as the same COM objects.
  EXPECT_EQ(ComObjectOf(*echoed.At(0).ToDispatch()), ComObjectOf(*twin));
  EXPECT_EQ(ComObjectOf(*echoed.At(1).ToDispatch()), served.get());
  // Compares the Dispatch pointers themselves: Echo writes nothing, so copying the arguments back
  // must not put a new wrapper in place of twin.
  EXPECT_EQ(args[0].ToDispatch(), twin);  // unchanged arguments keep their Dispatch
  // At least served and twin are alive here, which shows that the count checked in TearDown does
  // rise.
  EXPECT_GT(sim::LiveServerObjects(), 1);
}

}  // namespace
}  // namespace kestrel::com
