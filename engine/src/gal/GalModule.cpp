#include "gal/GalModule.h"

#include "gal/CRenderAPI.h"
#include "gal/CRenderManager.h"
#include "gal/ObjectPools.h"
#include "gal/gles20/gles20.h"
#include "qot/mem/CreateObjects.h"
#include "qot/modules/Services.h"
#include "sal/gpu_device.h"

namespace qoz::gal {

namespace {
CGalModule gModule;
}  // namespace

CGalModule& GetModule() { return gModule; }

int CGalModule::Init() {
  if (mRenderAPI) return 0;
  if (!gles20::CreateDevice()) {
    sal::GpuLog("gal: no OpenGL ES device could be started; nothing will be drawn");
    qot::SetRenderAPI(nullptr);
    return 0;
  }
  mRenderAPI = cfg::CreateObject<CRenderAPI>(0, cfg::TMemoryMonitorInfo());
  qot::SetRenderAPI(mRenderAPI);
  if (mRenderAPI && mRenderAPI->GetRenderManager()) mRenderAPI->GetRenderManager()->CreateDefaults();
  return 0;
}

int CGalModule::Shutdown() {
  cfg::DestroyObject(0, mRenderAPI);
  mRenderAPI = nullptr;
  qot::SetRenderAPI(nullptr);
  gles20::RestoreBackBuffer();
  DestroyObjectPools();
  // The offscreen context made at Init goes too, so a later Init starts from nothing.
  gles20::DestroyDevice();
  return 0;
}

int CGalModule::OnEnterBackground() {
  if (sal::GetDeviceRecord().mGLDevice && mRenderAPI) mRenderAPI->ReleaseMainTarget();
  return 0;
}

int CGalModule::OnEnterForeground() {
  if (sal::GetDeviceRecord().mGLDevice && mRenderAPI) mRenderAPI->CreateMainTarget();
  return 0;
}

}  // namespace qoz::gal
