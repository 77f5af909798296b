#pragma once

#include <string_view>

#include "platform/guid.h"
#include "platform/variant.h"

namespace kestrel {

// Making the host's objects and finding running ones: COM's object factory on Windows, the
// simulated host's own elsewhere. Apart from the services, so that the operating system's
// services know nothing of the host.
class ObjectFactory {
 public:
  virtual ~ObjectFactory() = default;

  // The class with in-process and local-server contexts, queried for iid; throws HostError when
  // the class is not registered or the cast is refused.
  virtual DispatchPtr CreateInstance(const Guid& clsid, const Guid& iid) = 0;
  // The running object registered under a program identifier; throws HostError when none is.
  virtual DispatchPtr GetActiveObject(std::string_view progId) = 0;
};

// A factory that passes both calls on: the base of one that changes what they hand out.
class ForwardingObjectFactory : public ObjectFactory {
 public:
  explicit ForwardingObjectFactory(ObjectFactory& inner) : inner_(inner) {}

  DispatchPtr CreateInstance(const Guid& clsid, const Guid& iid) override {
    return inner_.CreateInstance(clsid, iid);
  }
  DispatchPtr GetActiveObject(std::string_view progId) override {
    return inner_.GetActiveObject(progId);
  }

 private:
  ObjectFactory& inner_;
};

}  // namespace kestrel
