#pragma once
// The graphics layer's root: the render manager and the main render target that draws to the screen.
// The "gal" module makes one when the device starts and installs it with qot::SetRenderAPI.
#include "qot/dtl/svector.h"

namespace qoz::gal {

class CRenderManager;
class CRenderTarget;

// Device quirks from the GPU's vendor and renderer texts (either may be null): a "Hisilicon" vendor
// turns off drawing objects into planar reflections, a renderer beginning "Adreno (TM) 330" turns off
// draw joining. The render API applies them when it is made.
void ApplyDeviceQuirks(const char* vendor, const char* renderer);

class CRenderAPI {
 public:
  // Makes the manager and the main target; when the target cannot be made the API is left without a
  // manager (GetRenderManager() null).
  CRenderAPI();
  ~CRenderAPI();
  CRenderAPI(const CRenderAPI&) = delete;
  CRenderAPI& operator=(const CRenderAPI&) = delete;

  // Starts the back end, makes the main target and reloads every resource; true at once when a main
  // target exists.
  bool CreateMainTarget();
  // Gives every GPU object back and destroys the main target, when every resource can be rebuilt by
  // its loader; otherwise everything stays and the answer is false.
  bool ReleaseMainTarget();

  CRenderManager* GetRenderManager() const { return mRenderManager; }
  CRenderTarget* GetMainTarget() const { return mMainTarget; }

 private:
  void DestroyMainTarget();

  CRenderManager* mRenderManager = nullptr;
  CRenderTarget* mMainTarget = nullptr;
  dtl::svector<char> mBytes;
};

}  // namespace qoz::gal
