#include "gfx/GfxModule.h"

#include "gfx/api/CAPI.h"
#include "gfx/desc/NodeDesc.h"
#include "qot/modules/Services.h"

namespace qoz::gfx {

int CGfxModule::Init() {
  CAPI::Create(qot::GetRenderAPI(), qot::GetResManager());
  return 0;
}

int CGfxModule::Shutdown() {
  // Visual loads whose queue never ran them hold their objects: they go before the world.
  ForgetAllVisualLoads();
  CAPI::Destroy();
  return 0;
}

CGfxModule* GetModule() {
  static CGfxModule module;
  return &module;
}

}  // namespace qoz::gfx
