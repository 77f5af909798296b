#include "host/com/type_info.h"

#include <oleauto.h>

#include <memory>
#include <string>

#include "host/com/com_dispatch.h"

#include "host/com/com_owners.h"
#include "platform/text_win32.h"

namespace kestrel::com {

namespace {

constexpr int kMaxDepth = 8;  // interfaces a type derives from, followed this far

// An interface type of the library (a pointer to one is an object, not a by-reference slot).
bool IsInterface(ITypeInfo* info, HREFTYPE ref) {
  ITypeInfo* raw = nullptr;
  if (FAILED(info->GetRefTypeInfo(ref, &raw))) return false;
  const auto referred = com_ptr<ITypeInfo>::Adopt(raw);
  TYPEATTR* attr = nullptr;
  if (FAILED(referred->GetTypeAttr(&attr))) return false;
  const bool result = attr->typekind == TKIND_DISPATCH || attr->typekind == TKIND_INTERFACE ||
                      attr->typekind == TKIND_COCLASS;
  referred->ReleaseTypeAttr(attr);
  return result;
}

// The type of a slot; byRef set when it is a pointer to a value (not to an interface).
MemberType TypeOf(ITypeInfo* info, const TYPEDESC& desc, bool& byRef) {
  MemberType t;
  const TYPEDESC* d = &desc;
  if (d->vt == VT_PTR) {
    const TYPEDESC* inner = d->lptdesc;
    if (inner->vt == VT_USERDEFINED && IsInterface(info, inner->hreftype)) {
      t.type = VarType::kDispatch;
      return t;
    }
    byRef = true;
    d = inner;
  }
  if (d->vt == VT_SAFEARRAY) {
    t.array = true;
    t.type = VarType::kArray;
    t.element = static_cast<VarType>(d->lptdesc->vt);
    return t;
  }
  if (d->vt == VT_USERDEFINED) {
    t.type = IsInterface(info, d->hreftype) ? VarType::kDispatch : VarType::kInt32;  // an enum
    return t;
  }
  if (d->vt == VT_UNKNOWN) {
    t.type = VarType::kDispatch;
    return t;
  }
  t.type = static_cast<VarType>(d->vt);
  return t;
}

MemberOp OpOf(INVOKEKIND kind) {
  if (kind == INVOKE_PROPERTYGET) return MemberOp::kGet;
  if (kind == INVOKE_FUNC) return MemberOp::kMethod;
  return MemberOp::kPut;
}

FoundForm FormOf(ITypeInfo* info, const FUNCDESC& f) {
  FoundForm form;
  form.op = OpOf(f.invkind);
  bool ignored = false;
  form.result = TypeOf(info, f.elemdescFunc.tdesc, ignored);
  const auto count = static_cast<std::size_t>(f.cParams);
  // cParamsOpt: how many of the last are optional (-1: the last takes the rest).
  const std::size_t optionalFrom =
      f.cParamsOpt < 0 ? count - 1 : count - static_cast<std::size_t>(f.cParamsOpt);
  for (std::size_t i = 0; i < count; ++i) {
    const ELEMDESC& e = f.lprgelemdescParam[i];
    const USHORT flags = e.paramdesc.wParamFlags;
    if ((flags & PARAMFLAG_FLCID) != 0) continue;
    FoundArg a;
    a.type = TypeOf(info, e.tdesc, a.byRef);
    if ((flags & PARAMFLAG_FRETVAL) != 0) {  // a vtable form: the result as its last slot
      form.result = a.type;
      continue;
    }
    a.optional = (flags & PARAMFLAG_FOPT) != 0 || i >= optionalFrom;
    if ((flags & PARAMFLAG_FOUT) != 0) a.byRef = true;
    form.args.push_back(a);
  }
  return form;
}

void Collect(ITypeInfo* info, DISPID id, FoundMember& found, int depth) {
  TYPEATTR* attr = nullptr;
  if (depth > kMaxDepth || FAILED(info->GetTypeAttr(&attr))) return;
  const GUID guid = attr->guid;
  const WORD funcs = attr->cFuncs, vars = attr->cVars, bases = attr->cImplTypes;
  info->ReleaseTypeAttr(attr);
  if (guid == IID_IDispatch || guid == IID_IUnknown) return;
  // A looked-up index where the type can give one: over a process boundary each question is a
  // call, and a type has a hundred members.
  com_ptr<ITypeInfo2> indexed;
  if (FAILED(info->QueryInterface(IID_ITypeInfo2, reinterpret_cast<void**>(indexed.Put())))) {
    indexed = {};
  }
  const auto addFunc = [&](UINT i) {
    FUNCDESC* f = nullptr;
    if (FAILED(info->GetFuncDesc(i, &f))) return;
    if (f->memid == id) found.forms.push_back(FormOf(info, *f));
    info->ReleaseFuncDesc(f);
  };
  const auto addVar = [&](UINT i) {
    VARDESC* v = nullptr;
    if (FAILED(info->GetVarDesc(i, &v))) return;
    if (v->memid == id) {
      bool ignored = false;
      const MemberType type = TypeOf(info, v->elemdescVar.tdesc, ignored);
      found.forms.push_back({MemberOp::kGet, {}, type});
      if ((v->wVarFlags & VARFLAG_FREADONLY) == 0) {
        found.forms.push_back({MemberOp::kPut, {{type}}, MemberType{VarType::kEmpty}});
      }
    }
    info->ReleaseVarDesc(v);
  };
  if (indexed) {
    for (const INVOKEKIND kind :
         {INVOKE_FUNC, INVOKE_PROPERTYGET, INVOKE_PROPERTYPUT, INVOKE_PROPERTYPUTREF}) {
      UINT i = 0;
      if (funcs != 0 && SUCCEEDED(indexed->GetFuncIndexOfMemId(id, kind, &i))) addFunc(i);
    }
    UINT i = 0;
    if (vars != 0 && SUCCEEDED(indexed->GetVarIndexOfMemId(id, &i))) addVar(i);
  } else {
    for (UINT i = 0; i < funcs; ++i) addFunc(i);
    for (UINT i = 0; i < vars; ++i) addVar(i);
  }
  // Found here: a base would be another proxy to make, and describes it no better.
  if (!found.forms.empty()) return;
  for (UINT i = 0; i < bases; ++i) {
    HREFTYPE ref = 0;
    ITypeInfo* raw = nullptr;
    if (FAILED(info->GetRefTypeOfImplType(i, &ref)) || FAILED(info->GetRefTypeInfo(ref, &raw))) {
      continue;
    }
    const auto base = com_ptr<ITypeInfo>::Adopt(raw);
    Collect(base.get(), id, found, depth + 1);
  }
}

}  // namespace

namespace {

// The object's type information, null when it gives none.
com_ptr<ITypeInfo> TypeInfoOf(IDispatch* object) {
  UINT count = 0;
  if (FAILED(object->GetTypeInfoCount(&count)) || count == 0) return {};
  ITypeInfo* raw = nullptr;
  if (FAILED(object->GetTypeInfo(0, LOCALE_USER_DEFAULT, &raw)) || raw == nullptr) return {};
  return com_ptr<ITypeInfo>::Adopt(raw);
}

FoundMember Describe(IDispatch* object, ITypeInfo* info, std::string_view name) {
  FoundMember found;
  if (object == nullptr) return found;
  std::wstring wide = WideFromUtf8(name);
  LPOLESTR names[] = {wide.data()};
  DISPID id = DISPID_UNKNOWN;
  if (FAILED(object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id))) return found;
  found.dispid = static_cast<std::int32_t>(id);
  if (info == nullptr) return found;
  found.described = true;
  Collect(info, id, found, 0);
  return found;
}

}  // namespace

FoundMember DescribeComMember(IDispatch* object, std::string_view name) {
  if (object == nullptr) return {};
  const com_ptr<ITypeInfo> info = TypeInfoOf(object);
  return Describe(object, info.get(), name);
}

DescribeMember MakeComDescriber() {
  struct Last {
    com_ptr<IDispatch> object;  // held, so that its address names no other object meanwhile
    com_ptr<ITypeInfo> info;
  };
  auto last = std::make_shared<Last>();
  return [last](Dispatch& dispatch, const HostMember& member) {
    IDispatch* object = ComObjectOf(dispatch);
    if (object == nullptr) return FoundMember{};
    if (last->object.get() != object) {
      object->AddRef();
      last->object = com_ptr<IDispatch>::Adopt(object);
      last->info = TypeInfoOf(object);
    }
    return Describe(object, last->info.get(), member.member);
  };
}

}  // namespace kestrel::com
