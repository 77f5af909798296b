#include "sim/com/type_library.h"

#include <oaidl.h>
#include <oleauto.h>
#include <windows.h>

#include <stdexcept>
#include <utility>

#include "host/com/com_owners.h"
#include "host/com/variant_com.h"
#include "host/identifiers.h"
#include "sim/com/host_ids.h"

namespace kestrel::sim {

namespace {

void Check(HRESULT hr, const char* step) {
  if (FAILED(hr)) throw std::runtime_error(std::string("type library: ") + step + " failed");
}

}  // namespace

void WriteTypeLibrary(const std::wstring& path) {
  using com::com_ptr;
  ICreateTypeLib2* rawLib = nullptr;
  Check(CreateTypeLib2(SYS_WIN64, path.c_str(), &rawLib), "CreateTypeLib2");
  const auto lib = com_ptr<ICreateTypeLib2>::Adopt(rawLib);
  Check(lib->SetGuid(com::ToGuid(ids::kTypeLibrary)), "SetGuid");
  Check(lib->SetName(const_cast<LPOLESTR>(L"KestrelSimHost")), "SetName");
  Check(lib->SetVersion(1, 0), "SetVersion");
  Check(lib->SetLcid(LOCALE_NEUTRAL), "SetLcid");

  ITypeLib* rawStd = nullptr;
  Check(LoadTypeLib(L"stdole2.tlb", &rawStd), "LoadTypeLib(stdole2)");
  const auto stdole = com_ptr<ITypeLib>::Adopt(rawStd);
  ITypeInfo* rawDispatch = nullptr;
  Check(stdole->GetTypeInfoOfGuid(IID_IDispatch, &rawDispatch), "IDispatch's type");
  const auto dispatch = com_ptr<ITypeInfo>::Adopt(rawDispatch);

  const std::pair<const wchar_t*, const Guid*> interfaces[] = {
      {L"InanoCADApplication", &kestrel::ids::kIidApplication},
      {L"IHostState", &kestrel::ids::kIidState},
      {L"IHostPlot", &kestrel::ids::kIidPlot},
      {L"IHostBlockReference", &kestrel::ids::kIidBlockReference},
      {L"IHostAttributeDefinition", &kestrel::ids::kIidAttributeDefinition},
      {L"IHostLine", &kestrel::ids::kIidLine},
  };
  for (const auto& [name, iid] : interfaces) {
    ICreateTypeInfo* rawInfo = nullptr;
    Check(lib->CreateTypeInfo(const_cast<LPOLESTR>(name), TKIND_DISPATCH, &rawInfo),
          "CreateTypeInfo");
    const auto info = com_ptr<ICreateTypeInfo>::Adopt(rawInfo);
    Check(info->SetGuid(com::ToGuid(*iid)), "SetGuid");
    Check(info->SetTypeFlags(TYPEFLAG_FDISPATCHABLE), "SetTypeFlags");
    HREFTYPE base = 0;
    Check(info->AddRefTypeInfo(dispatch.get(), &base), "AddRefTypeInfo");
    Check(info->AddImplType(0, base), "AddImplType");
  }
  Check(lib->SaveAllChanges(), "SaveAllChanges");
}

}  // namespace kestrel::sim
