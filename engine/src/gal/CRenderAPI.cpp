#include "gal/CRenderAPI.h"

#include <cstring>

#include "gal/CRenderManager.h"
#include "gal/CRenderTarget.h"
#include "gal/Stats.h"
#include "gal/gles20/gles20.h"
#include "qot/mem/CreateObjects.h"
#include "sal/gpu_device.h"

namespace qoz::gal {

void ApplyDeviceQuirks(const char* vendor, const char* renderer) {
  // Planar reflections of objects are too slow on that vendor's parts.
  if (vendor && std::strstr(vendor, "Hisilicon")) Stats().mReflectionObjects = 0;
  // Joined draws misrender on this one.
  if (renderer && std::strncmp(renderer, "Adreno (TM) 330", 15) == 0) Stats().mDrawJoining = 0;
}

CRenderAPI::CRenderAPI() {
  mRenderManager = cfg::CreateObject<CRenderManager>(0, cfg::TMemoryMonitorInfo(), this);
  if (!CreateMainTarget()) {
    // CreateMainTarget has already unloaded and cleared the caches.
    cfg::DestroyObject(0, mRenderManager);
    mRenderManager = nullptr;
  }
  Stats().mLogInvalidPrograms = 1;
  const sal::TDeviceRecord& device = sal::GetDeviceRecord();
  ApplyDeviceQuirks(device.mVendor, device.mRenderer);
}

CRenderAPI::~CRenderAPI() {
  DestroyMainTarget();
  cfg::DestroyObject(0, mRenderManager);
  mRenderManager = nullptr;
  gles20::ClearCaches();
  mBytes.free_mem();
}

void CRenderAPI::DestroyMainTarget() {
  cfg::DestroyObject(0, mMainTarget);
  mMainTarget = nullptr;
}

bool CRenderAPI::CreateMainTarget() {
  if (mMainTarget) return true;
  gles20::Init();
  mMainTarget = cfg::CreateObject<CRenderTarget>(0, cfg::TMemoryMonitorInfo(), this);
  if (mMainTarget && (!mRenderManager || mRenderManager->ReloadResources())) return true;
  if (!mRenderManager || mRenderManager->UnloadResources()) DestroyMainTarget();
  gles20::ClearCaches();
  return false;
}

bool CRenderAPI::ReleaseMainTarget() {
  if (mRenderManager && !mRenderManager->UnloadResources()) {
    gles20::ClearCaches();
    return false;
  }
  DestroyMainTarget();
  gles20::ClearCaches();
  return true;
}

}  // namespace qoz::gal
