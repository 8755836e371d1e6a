#pragma once
// The runtime's global service pointers, each installed by the module that owns the service and
// null until then.
namespace qoz::res {
class CResManager;
}
namespace qoz::gal {
class CRenderAPI;
}

namespace qoz::qot {

class CApplication;

// Installed by the "res" module.
res::CResManager* GetResManager();
void SetResManager(res::CResManager* manager);
// Installed by the "gal" module.
gal::CRenderAPI* GetRenderAPI();
void SetRenderAPI(gal::CRenderAPI* api);
// Installed by the "app" module.
CApplication* GetApplication();
void SetApplication(CApplication* application);

}  // namespace qoz::qot
