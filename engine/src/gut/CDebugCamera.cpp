#include "gut/CDebugCamera.h"

#include "gfx/api/CScnCam.h"
#include "gfx/api/CWorld.h"
#include "gut/CEngine.h"

namespace qoz {

bool CDebugCamera::Take(CEngine* engine, const char* name) {
  GiveBack();
  if (!engine) return false;
  const qot::HashStringNS id(name);
  const gfxScnCam made(gfx::CWorld::CreateNamedCamera(id, id));
  if (!made) return false;
  const gfxScnCam shown = engine->GetCamera();
  if (shown) {
    const u8 kind = shown.Get()->GetFovKind();
    made.SetProjection(shown.GetFov(kind), shown.GetAspect(), shown.GetNear(), shown.GetFar(), kind);
    GMat3x4<float> place;
    shown.GetFrame().GetWorldMatrix(place);
    made.GetFrame().SetWorldMatrix(place);
  }
  mEngine = engine;
  mTaken = shown;
  mCamera = made;
  engine->SetCamera(mCamera);
  return true;
}

void CDebugCamera::GiveBack() {
  if (IsShown()) mEngine->SetCamera(mTaken);
  mEngine = nullptr;
  mTaken = gfxScnCam();
  mCamera = gfxScnCam();
}

void CDebugCamera::Show() const {
  if (mEngine && mCamera) mEngine->SetCamera(mCamera);
}

bool CDebugCamera::IsShown() const { return mEngine && mCamera && mEngine->GetCamera() == mCamera; }

}  // namespace qoz
