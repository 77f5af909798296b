/*
 * Builds type libraries of dispatch interfaces, each based on IDispatch, through the
 * ICreateTypeLib2 and ICreateTypeInfo calls. One path writes a library with fixed identifiers to a
 * given path and describes the host's interfaces in it by IID alone. The other merges the host's
 * member table into a single interface with full signatures, saves it to a temporary file and
 * loads it back as an ITypeInfo. Both paths add the same document event interface before saving.
 * The order is fixed throughout: create the type, set its GUID and flags, attach the base, add
 * functions, lay out, and save the library last.
 */
#include "sim/com/type_library.h"

#include <oaidl.h>
#include <oleauto.h>
#include <windows.h>

#include <algorithm>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "host/com/com_owners.h"
#include "host/com/variant_com.h"
#include "host/host_events.h"
#include "host/identifiers.h"
#include "host/member_table.h"
#include "platform/ascii.h"
#include "platform/text_win32.h"
#include "sim/com/dispatch_server.h"
#include "sim/com/event_points.h"
#include "sim/com/host_ids.h"

namespace kestrel::sim {

namespace {

// Turns a failing HRESULT into an exception naming the step, so the creation calls can be written
// as a straight sequence. FAILED tests only for error codes, so success codes other than S_OK
// pass.
void Check(HRESULT hr, const char* step) {
  if (FAILED(hr)) throw std::runtime_error(std::string("type library: ") + step + " failed");
}

// IDispatch's own type, which every interface described here is based on.
com::com_ptr<ITypeInfo> DispatchTypeInfo() {
  // Taken from the system's stdole2 library, so a described interface refers to the real IDispatch
  // by its IID instead of to a copy described here.
  com::com_ptr<ITypeLib> stdole;
  Check(LoadTypeLib(L"stdole2.tlb", stdole.Put()), "LoadTypeLib(stdole2)");
  com::com_ptr<ITypeInfo> dispatch;
  Check(stdole->GetTypeInfoOfGuid(IID_IDispatch, dispatch.Put()), "IDispatch's type");
  return dispatch;
}

// A slot or result as a type description: VARIANT for "any", a SAFEARRAY of the element for an
// array, by reference a pointer to it. Descriptions live in the nodes of `keep`.
struct Descriptions {
  // Each node is allocated on its own because a TYPEDESC points to its inner type by raw address:
  // the vector may move its pointers as it grows, but the nodes stay where they are. The object
  // must outlive the AddFuncDesc call that reads the descriptions.
  std::vector<std::unique_ptr<TYPEDESC>> nodes;
  // Builds from the inside out. An array of doubles by reference becomes VT_PTR to VT_SAFEARRAY to
  // VT_R8: the element and the array description go into nodes, and the pointer is returned by
  // value. By value, the same array needs one node, and a plain type none.
  TYPEDESC Of(const MemberType& type, bool byRef) {
    TYPEDESC d{};
    if (type.array) {
      auto element = std::make_unique<TYPEDESC>();
      element->vt = static_cast<VARTYPE>(type.element);
      d.vt = VT_SAFEARRAY;
      d.lptdesc = element.get();
      nodes.push_back(std::move(element));
    } else {
      d.vt = static_cast<VARTYPE>(type.type);
    }
    if (!byRef) return d;
    // A copy of d, since d is a local and the returned pointer description has to refer to
    // something that outlives this call.
    auto inner = std::make_unique<TYPEDESC>(d);
    TYPEDESC pointer{};
    pointer.vt = VT_PTR;
    pointer.lptdesc = inner.get();
    nodes.push_back(std::move(inner));
    return pointer;
  }
};

// The member's slots merged over the objects that have it: a slot typed differently on two of
// them is a VARIANT one, optional where any has it optional.
struct Merged {
  std::string name;
  MemberOp op;
  std::vector<MemberArg> args;
  MemberType result;
};

// Members are the same when name, compared without ASCII case, and operation agree, so a
// property's get and put stay two entries. The first occurrence sets the spelling and the
// position; later ones only widen its slots and result.
std::vector<Merged> MergedMembers() {
  std::vector<Merged> merged;
  for (const HostMember& m : HostMembers()) {
    const auto same = std::find_if(merged.begin(), merged.end(), [&](const Merged& x) {
      return x.op == m.op && EqualsIgnoreAsciiCase(x.name, m.member);
    });
    if (same == merged.end()) {
      merged.push_back({std::string(m.member), m.op, m.args, m.result});
      continue;
    }
    // Runs to the longer of the two lists. If one object takes two arguments and another three,
    // the merged member has three, the third optional whichever object came first, because one of
    // them is called without it.
    for (std::size_t i = 0; i < std::max(same->args.size(), m.args.size()); ++i) {
      if (i >= same->args.size()) {
        same->args.push_back(m.args[i]);
        same->args.back().optional = true;
      } else if (i >= m.args.size()) {
        same->args[i].optional = true;
      } else {
        MemberArg& a = same->args[i];
        if (a.type.array != m.args[i].type.array || a.type.type != m.args[i].type.type ||
            a.type.element != m.args[i].type.element) {
          // A default MemberType stands for the VARIANT slot, which can carry either object's
          // type.
          a.type = MemberType{};
        }
        a.optional = a.optional || m.args[i].optional;
        a.byRef = a.byRef || m.args[i].byRef;
      }
    }
    if (same->result.type != m.result.type || same->result.element != m.result.element) {
      same->result = MemberType{};
    }
  }
  return merged;
}

// Get and put need different invoke kinds because they share a DISPID, and the kind is then what
// tells them apart.
INVOKEKIND KindOf(MemberOp op) {
  switch (op) {
    case MemberOp::kGet:
      return INVOKE_PROPERTYGET;
    case MemberOp::kPut:
      return INVOKE_PROPERTYPUT;
    case MemberOp::kMethod:
      return INVOKE_FUNC;
  }
  return INVOKE_FUNC;
}

// The document's event interface: each member takes its one argument (the object added or
// modified, the erased object's handle, the command's name) and returns nothing; its DISPIDs are
// those the server calls a client's sink with.
void AddDocumentEvents(ICreateTypeLib2* lib, ITypeInfo* dispatch) {
  ICreateTypeInfo* rawInfo = nullptr;
  // The creation interfaces take names as non-const LPOLESTR, hence the cast here and the writable
  // std::wstring buffers used for names further down.
  Check(lib->CreateTypeInfo(const_cast<LPOLESTR>(kDocumentEventsName), TKIND_DISPATCH, &rawInfo),
        "CreateTypeInfo");
  const auto info = com::com_ptr<ICreateTypeInfo>::Adopt(rawInfo);
  Check(info->SetGuid(com::ToGuid(ids::kIidDocumentEvents)), "SetGuid");
  Check(info->SetTypeFlags(TYPEFLAG_FDISPATCHABLE), "SetTypeFlags");
  HREFTYPE base = 0;
  // AddRefTypeInfo yields a handle to IDispatch's type that is meaningful within this type
  // description only, so it is fetched anew for every interface before AddImplType makes it the
  // base.
  Check(info->AddRefTypeInfo(dispatch, &base), "AddRefTypeInfo");
  Check(info->AddImplType(0, base), "AddImplType");
  UINT index = 0;
  for (const HostEventMember& m : kHostEventMembers) {
    const bool object =
        m.kind == HostEventKind::kObjectAdded || m.kind == HostEventKind::kObjectModified;
    ELEMDESC param{};
    param.tdesc.vt = object ? VT_DISPATCH : VT_BSTR;
    param.paramdesc.wParamFlags = PARAMFLAG_FIN;
    FUNCDESC f{};
    // The DISPID follows from the position in kHostEventMembers, so reordering that table changes
    // the ids written into the library.
    f.memid = DocumentEventId(index);
    f.funckind = FUNC_DISPATCH;
    f.invkind = INVOKE_FUNC;
    f.callconv = CC_STDCALL;
    f.cParams = 1;
    // Points at a local of this loop pass, so it has to be used by AddFuncDesc before the pass
    // ends.
    f.lprgelemdescParam = &param;
    f.elemdescFunc.tdesc.vt = VT_VOID;
    Check(info->AddFuncDesc(index, &f), "AddFuncDesc");
    std::wstring name = WideFromUtf8(m.name);
    std::wstring argument = object                                   ? L"Object"
                            : m.kind == HostEventKind::kObjectErased ? L"Handle"
                                                                     : L"CommandName";
    LPOLESTR names[] = {name.data(), argument.data()};
    Check(info->SetFuncAndParamNames(index, names, 2), "SetFuncAndParamNames");
    ++index;
  }
  // Laid out only after every function has been added and named.
  Check(info->LayOut(), "LayOut");
}

}  // namespace

// A member listed in reshaped loses its by-reference and optional marks, while its types, result
// and DISPID stay as they were merged. Names are compared without ASCII case, and a name that
// matches no member has no effect.
com::com_ptr<ITypeInfo> MemberTypeInfo(const std::vector<std::string>& reshaped) {
  using com::com_ptr;
  // Made in a file of its own, loaded back and the file removed: a loaded library is what a
  // client's type information calls are answered from.
  wchar_t folder[MAX_PATH + 1] = {};
  wchar_t file[MAX_PATH + 1] = {};
  // With 0 as the unique number, GetTempFileNameW picks an unused name and creates the file, which
  // the library is then written over.
  if (GetTempPathW(MAX_PATH, folder) == 0 || GetTempFileNameW(folder, L"ksh", 0, file) == 0) {
    throw std::runtime_error("type library: no temporary file");
  }
  {
    // The inner scope lets go of the library's writer before the file is loaded below.
    com_ptr<ICreateTypeLib2> lib;
    Check(CreateTypeLib2(SYS_WIN64, file, lib.Put()), "CreateTypeLib2");
    // Fresh GUIDs on each call, for the library and its interface: this description is reached
    // through the returned pointer, not looked up by a known identifier.
    GUID libId{};
    Check(CoCreateGuid(&libId), "CoCreateGuid");
    Check(lib->SetGuid(libId), "SetGuid");
    Check(lib->SetName(const_cast<LPOLESTR>(L"KestrelSimHostMembers")), "SetName");
    Check(lib->SetLcid(LOCALE_NEUTRAL), "SetLcid");
    com_ptr<ICreateTypeInfo> info;
    Check(lib->CreateTypeInfo(const_cast<LPOLESTR>(L"IHostMembers"), TKIND_DISPATCH, info.Put()),
          "CreateTypeInfo");
    GUID infoId{};
    Check(CoCreateGuid(&infoId), "CoCreateGuid");
    Check(info->SetGuid(infoId), "SetGuid");
    Check(info->SetTypeFlags(TYPEFLAG_FDISPATCHABLE), "SetTypeFlags");
    const auto dispatch = DispatchTypeInfo();
    HREFTYPE base = 0;
    Check(info->AddRefTypeInfo(dispatch.get(), &base), "AddRefTypeInfo");
    Check(info->AddImplType(0, base), "AddImplType");

    UINT index = 0;
    // Functions are added in merged order, and index must rise by one per member because
    // AddFuncDesc and SetFuncAndParamNames both address the function by it.
    for (Merged& m : MergedMembers()) {
      const bool reshape = std::any_of(reshaped.begin(), reshaped.end(), [&](const std::string& r) {
        return EqualsIgnoreAsciiCase(r, m.name);
      });
      // One store per member, living to the end of the pass and so past AddFuncDesc.
      Descriptions keep;
      std::vector<ELEMDESC> params(m.args.size());
      for (std::size_t i = 0; i < m.args.size(); ++i) {
        const MemberArg& a = m.args[i];
        params[i].tdesc = keep.Of(a.type, a.byRef && !reshape);
        // A by-reference slot is marked both in and out, as the caller passes a value and may get
        // one back.
        params[i].paramdesc.wParamFlags =
            static_cast<USHORT>(PARAMFLAG_FIN | (a.optional && !reshape ? PARAMFLAG_FOPT : 0) |
                                (a.byRef && !reshape ? PARAMFLAG_FOUT : 0));
      }
      FUNCDESC f{};
      // The id depends on the name alone, so a property's get and put receive the same DISPID.
      f.memid = ServedMemberId(m.name);
      f.funckind = FUNC_DISPATCH;
      f.invkind = KindOf(m.op);
      f.callconv = CC_STDCALL;
      f.cParams = static_cast<SHORT>(params.size());
      f.lprgelemdescParam = params.empty() ? nullptr : params.data();
      f.elemdescFunc.tdesc =
          m.op == MemberOp::kPut ? TYPEDESC{{}, VT_VOID} : keep.Of(m.result, false);
      Check(info->AddFuncDesc(index, &f), "AddFuncDesc");
      std::wstring name = WideFromUtf8(m.name);
      // A put's value has no name of its own.
      std::vector<std::wstring> names{name};
      // Relies on a put having at least one slot, the value, which comes last. A put with an index
      // and a value has two parameters but passes two names in all: the member's and "a1".
      const std::size_t named = m.op == MemberOp::kPut ? params.size() - 1 : params.size();
      for (std::size_t i = 0; i < named; ++i) names.push_back(L"a" + std::to_wstring(i + 1));
      std::vector<LPOLESTR> pointers;
      for (std::wstring& n : names) pointers.push_back(n.data());
      Check(info->SetFuncAndParamNames(index, pointers.data(), static_cast<UINT>(pointers.size())),
            "SetFuncAndParamNames");
      ++index;
    }
    Check(info->LayOut(), "LayOut");
    // Beside the members, in the library a client finds through an object's type information.
    AddDocumentEvents(lib.get(), dispatch.get());
    Check(lib->SaveAllChanges(), "SaveAllChanges");
  }
  com_ptr<ITypeLib> library;
  // REGKIND_NONE loads the library without registering it. The result is checked only after the
  // file's deletion, so a failed load does not skip the removal.
  const HRESULT loaded = LoadTypeLibEx(file, REGKIND_NONE, library.Put());
  DeleteFileW(file);
  Check(loaded, "LoadTypeLibEx");
  com_ptr<ITypeInfo> members;
  Check(library->GetTypeInfo(0, members.Put()), "GetTypeInfo");
  return members;
}

// Uses the fixed library GUID and version 1.0, so that what refers to the library by identifier
// still matches after it is written again.
void WriteTypeLibrary(const std::wstring& path) {
  using com::com_ptr;
  com_ptr<ICreateTypeLib2> lib;
  Check(CreateTypeLib2(SYS_WIN64, path.c_str(), lib.Put()), "CreateTypeLib2");
  Check(lib->SetGuid(com::ToGuid(ids::kTypeLibrary)), "SetGuid");
  Check(lib->SetName(const_cast<LPOLESTR>(L"KestrelSimHost")), "SetName");
  Check(lib->SetVersion(1, 0), "SetVersion");
  Check(lib->SetLcid(LOCALE_NEUTRAL), "SetLcid");

  const auto dispatch = DispatchTypeInfo();

  // These interfaces get a name, an IID and the IDispatch base but no functions: calls go through
  // IDispatch, and the members are described by MemberTypeInfo instead.
  for (const kestrel::ids::HostInterface& host : kestrel::ids::kHostInterfaces) {
    std::wstring name = WideFromUtf8(host.name);
    com_ptr<ICreateTypeInfo> info;
    Check(lib->CreateTypeInfo(name.data(), TKIND_DISPATCH, info.Put()), "CreateTypeInfo");
    Check(info->SetGuid(com::ToGuid(*host.iid)), "SetGuid");
    Check(info->SetTypeFlags(TYPEFLAG_FDISPATCHABLE), "SetTypeFlags");
    HREFTYPE base = 0;
    Check(info->AddRefTypeInfo(dispatch.get(), &base), "AddRefTypeInfo");
    Check(info->AddImplType(0, base), "AddImplType");
  }
  AddDocumentEvents(lib.get(), dispatch.get());
  Check(lib->SaveAllChanges(), "SaveAllChanges");
}

}  // namespace kestrel::sim
