#pragma once

// The check that a test left no server object alive, and a small automation object to serve.

#include <gtest/gtest.h>
#include <objbase.h>

#include <memory>
#include <string>
#include <vector>

#include "host/dispatch.h"
#include "host/identifiers.h"
#include "sim/com/dispatch_server.h"

namespace kestrel::com::testing {

class ComFixture : public ::testing::Test {
 protected:
  void TearDown() override { EXPECT_EQ(sim::LiveServerObjects(), 0) << "server objects leaked"; }
};

// Echo(args...) gives its arguments back as an array, in order; Swap(&a, &b) exchanges them;
// Value is a property with an optional index argument; Fail always fails; Twin is another object
// for which Query(line) answers; Query(application) answers the object itself.
class Recorder : public Dispatch, public std::enable_shared_from_this<Recorder> {
 public:
  Variant Get(std::string_view member, std::span<Variant> args) override {
    calls.push_back("get " + std::string(member));
    if (member == "Echo") return MakeArray(VarType::kVariant, 0, {args.begin(), args.end()});
    if (member == "Value")
      return args.empty() ? value : MakeArray(VarType::kVariant, 0, {value, args[0]});
    if (member == "Twin") return Variant(DispatchPtr(std::make_shared<Recorder>()));
    return Other(member);
  }
  void Put(std::string_view member, const Variant& v, std::span<Variant> args) override {
    calls.push_back("put " + std::string(member));
    if (member != "Value") (void)Other(member);
    value = args.empty() ? v : MakeArray(VarType::kVariant, 0, {v, args[0]});
  }
  Variant Call(std::string_view member, std::span<Variant> args) override {
    calls.push_back("call " + std::string(member));
    if (member == "Swap") {
      std::swap(args[0], args[1]);
      return Variant(static_cast<std::int32_t>(args.size()));
    }
    if (member == "Fail")
      throw HostError(HostErrorCode::kObjectErased, "Fail", "the entity is gone");
    if (member == "Echo") return MakeArray(VarType::kVariant, 0, {args.begin(), args.end()});
    return Other(member);
  }
  DispatchPtr Query(const Guid& iid) override {
    calls.push_back("query " + iid.ToString());
    if (iid == ids::kIidApplication) return shared_from_this();
    if (iid == ids::kIidLine) return std::make_shared<Recorder>();
    throw HostError(HostErrorCode::kNoInterface, "QueryInterface", "not supported");
  }

  std::vector<std::string> calls;
  Variant value;

 private:
  static Variant Other(std::string_view member) {
    throw HostError(HostErrorCode::kUnknownName, std::string(member), "unknown member");
  }
};

}  // namespace kestrel::com::testing
