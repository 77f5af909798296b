#pragma once

// The host over COM: a Dispatch whose calls are IDispatch::Invoke on the host's object.

#include <oaidl.h>

#include <string>

#include "host/com/com_owners.h"
#include "host/dispatch.h"

namespace kestrel::com {

// A Dispatch over the object (null: a null DispatchPtr). The IDispatch* overload adds a reference.
[[nodiscard]] DispatchPtr WrapDispatch(com_ptr<IDispatch> object);
[[nodiscard]] DispatchPtr WrapDispatch(IDispatch* object);
// A Dispatch over an object known by its basic interface (a running object's): asks it for
// IDispatch, again while a busy host rejects the question; a refusal is a HostError.
[[nodiscard]] DispatchPtr WrapRunning(IUnknown* object);
// The COM object under a Dispatch made by WrapDispatch; null for any other Dispatch.
[[nodiscard]] IDispatch* ComObjectOf(const Dispatch& object) noexcept;

// The HostError for a failed call of member: the exception's text and code when the object
// raised one, "unknown member" for a name it lacks, "the host stayed busy" when it kept
// rejecting the call, else the system's text for the code.
[[nodiscard]] HostError HostErrorFromHresult(HRESULT hr, std::string member,
                                             const EXCEPINFO* info = nullptr, int argIndex = -1);

}  // namespace kestrel::com
