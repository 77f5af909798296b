#pragma once

#include <array>
#include <string_view>

#include "platform/guid.h"

// The class and interface identifiers the tool asks the host for.
namespace kestrel::ids {

inline const Guid kClsidApplication = Guid::Parse("{449354E9-CDD8-4A11-BD82-0D4A3C21E7D2}");
inline const Guid kIidApplication = Guid::Parse("{AFAB189D-226A-4047-B98F-CD75CE56DDE4}");
inline const Guid kIidState = Guid::Parse("{28FC575E-2B66-4754-82D9-4AC7671E443A}");
inline const Guid kIidPlot = Guid::Parse("{BB9EB067-27CF-4E44-92ED-5AE2C3A4984B}");
inline const Guid kIidBlockReference = Guid::Parse("{A40DEA37-8356-415A-B3AC-E087819C6301}");
inline const Guid kIidAttributeDefinition = Guid::Parse("{E6A50EDF-A944-4172-8B2B-737EC047AD0F}");
inline const Guid kIidLine = Guid::Parse("{34257E2A-6A0C-4DEF-A740-65455AC05B1D}");
inline const Guid kIidUnknown = Guid::Parse("{00000000-0000-0000-C000-000000000046}");
inline const Guid kIidDispatch = Guid::Parse("{00020400-0000-0000-C000-000000000046}");

// The host's own interfaces, the one list of them: the role the member table gives an object
// under each, the name the host server's type library gives it, and its identifier.
struct HostInterface {
  std::string_view role;
  std::string_view name;
  const Guid* iid;
};
inline const std::array<HostInterface, 6> kHostInterfaces = {{
    {"Application", "InanoCADApplication", &kIidApplication},
    {"State", "IHostState", &kIidState},
    {"Plot", "IHostPlot", &kIidPlot},
    {"BlockReference", "IHostBlockReference", &kIidBlockReference},
    {"AttributeDefinition", "IHostAttributeDefinition", &kIidAttributeDefinition},
    {"Line", "IHostLine", &kIidLine},
}};

}  // namespace kestrel::ids
