#include "qot/modules/Services.h"

namespace qoz::qot {
namespace {
res::CResManager* gResManager = nullptr;
gal::CRenderAPI* gRenderAPI = nullptr;
CApplication* gApplication = nullptr;
}  // namespace

res::CResManager* GetResManager() { return gResManager; }
void SetResManager(res::CResManager* manager) { gResManager = manager; }
gal::CRenderAPI* GetRenderAPI() { return gRenderAPI; }
void SetRenderAPI(gal::CRenderAPI* api) { gRenderAPI = api; }
CApplication* GetApplication() { return gApplication; }
void SetApplication(CApplication* application) { gApplication = application; }

}  // namespace qoz::qot
