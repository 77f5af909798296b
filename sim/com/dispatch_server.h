#pragma once

// Any of the simulated host's automation objects as a COM object: IDispatch by member name
// over its Dispatch, so a client in another process calls it as it calls the real host.

#include <oaidl.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "host/com/com_owners.h"
#include "host/dispatch.h"

namespace kestrel::sim {

// A new COM object over object (one reference, the caller's).
[[nodiscard]] com::com_ptr<IDispatch> ServeDispatch(DispatchPtr object);
// The Dispatch under a COM object of this process made by ServeDispatch; null for any other.
[[nodiscard]] DispatchPtr ServedDispatchOf(IDispatch* object);
// Run before every call of a served object with the member's name (a test server's stall).
void OnIncomingCall(std::function<void(std::string_view member)> hook);
// How many objects made by ServeDispatch are alive in this process.
[[nodiscard]] long LiveServerObjects() noexcept;
// For tests of the probe: GetIDsOfNames of every served object no longer knows these member
// names (the server does not tell its objects' roles apart). Set before the server takes calls.
void HideMembers(std::vector<std::string> names);
// The type information every served object gives (null: none), and the DISPID it must use for a
// member, the one GetIDsOfNames answers.
void DescribeMembers(com::com_ptr<ITypeInfo> info);
[[nodiscard]] DISPID ServedMemberId(const std::string& name);

}  // namespace kestrel::sim
