#include "gfx/GfxModule.h"

#include "gfx/api/CAPI.h"
#include "qot/modules/Services.h"

namespace qoz::gfx {

int CGfxModule::Init() {
  CAPI::Create(qot::GetRenderAPI(), qot::GetResManager());
  return 0;
}

int CGfxModule::Shutdown() {
  CAPI::Destroy();
  return 0;
}

CGfxModule* GetModule() {
  static CGfxModule module;
  return &module;
}

}  // namespace qoz::gfx
