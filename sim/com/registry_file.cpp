/*
 * Writes a text file for regedit that registers the server's path, the type library and the
 * marshalling of its dispatch interfaces. The interface identifiers are read from the library
 * itself, so it must already exist on disk. The whole text is assembled before the output is
 * opened, so a library that cannot be loaded leaves an earlier file untouched.
 */
#include "sim/com/registry_file.h"

#include <oaidl.h>
#include <oleauto.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/com/com_owners.h"
#include "host/com/variant_com.h"
#include "host/identifiers.h"
#include "platform/text_win32.h"
#include "sim/com/host_ids.h"

namespace kestrel::sim {

namespace {

// The standard marshaller of dispatch interfaces.
constexpr char kDispatchProxy[] = "{00020420-0000-0000-C000-000000000046}";

// A text as a value of the file: in quotes, its backslashes and quotes escaped.
std::string Quoted(const std::wstring& text) {
  std::string out = "\"";
  for (const char c : Utf8FromWide(text)) {
    // C:\a comes out as "C:\\a", quotes included.
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  return out + "\"";
}

// The dispatch interfaces the library describes, by their identifiers.
std::vector<Guid> DispatchInterfaces(const std::wstring& typeLibraryPath) {
  ITypeLib* rawLib = nullptr;
  // REGKIND_NONE loads the library without registering it on this machine.
  if (FAILED(LoadTypeLibEx(typeLibraryPath.c_str(), REGKIND_NONE, &rawLib))) {
    throw std::runtime_error(Utf8FromWide(typeLibraryPath) + ": no type library to register");
  }
  const auto lib = com::com_ptr<ITypeLib>::Adopt(rawLib);
  std::vector<Guid> out;
  for (UINT i = 0; i < lib->GetTypeInfoCount(); ++i) {
    TYPEKIND kind{};
    // Other kinds of type are skipped, and so is an entry whose kind cannot be read; later
    // failures throw.
    if (FAILED(lib->GetTypeInfoType(i, &kind)) || kind != TKIND_DISPATCH) continue;
    ITypeInfo* rawInfo = nullptr;
    if (FAILED(lib->GetTypeInfo(i, &rawInfo))) throw std::runtime_error("GetTypeInfo failed");
    const auto info = com::com_ptr<ITypeInfo>::Adopt(rawInfo);
    TYPEATTR* attr = nullptr;
    if (FAILED(info->GetTypeAttr(&attr))) throw std::runtime_error("GetTypeAttr failed");
    // Taken before the release, because attr's memory belongs to the type info.
    out.push_back(com::FromGuid(attr->guid));
    info->ReleaseTypeAttr(attr);
  }
  return out;
}

}  // namespace

void WriteRegistryFile(const std::wstring& path, const std::wstring& serverPath,
                       const std::wstring& typeLibraryPath) {
  const std::string lib = ids::kTypeLibrary.ToString();
  std::string text = "REGEDIT4\n\n";
  text += "[HKEY_CLASSES_ROOT\\CLSID\\" + kestrel::ids::kClsidApplication.ToString() +
          "\\LocalServer32]\n@=" + Quoted(serverPath) + "\n\n";
  // Version 1.0, neutral locale 0, 64-bit; the Version value written for each interface below must
  // match.
  text += "[HKEY_CLASSES_ROOT\\TypeLib\\" + lib + "\\1.0\\0\\win64]\n@=" + Quoted(typeLibraryPath) +
          "\n\n";
  text += "[HKEY_CLASSES_ROOT\\Excel.Application\\CLSID]\n@=\"" +
          ids::kClsidSpreadsheet.ToString() + "\"\n\n";
  for (const Guid& iid : DispatchInterfaces(typeLibraryPath)) {
    // The bracket stays open here; each of the two uses adds its subkey and closes it.
    const std::string key = "[HKEY_CLASSES_ROOT\\Interface\\" + iid.ToString();
    text += key + "\\ProxyStubClsid32]\n@=\"" + kDispatchProxy + "\"\n\n";
    text += key + "\\TypeLib]\n@=\"" + lib + "\"\n\"Version\"=\"1.0\"\n\n";
  }
  std::ofstream out(std::filesystem::path(path), std::ios::binary | std::ios::trunc);
  out << text;
  // A failed open also shows up here, since the stream keeps its error state through the write.
  if (!out.flush()) throw std::runtime_error(Utf8FromWide(path) + ": cannot be written");
}

}  // namespace kestrel::sim
