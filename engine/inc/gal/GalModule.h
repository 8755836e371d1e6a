#pragma once
// The engine module "gal": starts the OpenGL ES device and the render API, gives the GPU objects back
// when the application goes to the background and rebuilds them on its return.
#include "qot/modules/IModule.h"

namespace qoz::gal {

class CRenderAPI;

class CGalModule : public qot::IModule {
 public:
  const char* GetName() override { return "gal"; }
  // Creates the device and, when it starts, the render API (installed with qot::SetRenderAPI) and the
  // defaults; without a device no render API is installed. Always 0.
  int Init() override;
  int Shutdown() override;
  int OnEnterBackground() override;
  int OnEnterForeground() override;
  const char* GetDependencies() override { return "qot"; }

  CRenderAPI* GetRenderAPI() const { return mRenderAPI; }

 private:
  CRenderAPI* mRenderAPI = nullptr;
};

// The process's module object.
CGalModule& GetModule();

}  // namespace qoz::gal
