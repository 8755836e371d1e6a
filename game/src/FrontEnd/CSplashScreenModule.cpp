#include "FrontEnd/CSplashScreenModule.h"

#include "gfx/api/CAPI.h"
#include "gui/guiAPI.h"
#include "gut/CGameApp.h"

namespace qoz::game {
namespace {

// Thresholds in time units (100 a second); they are compared before the frame's time is added, so
// each phase lasts one frame past them.
constexpr float kVisibleUnits = 40.0f;
constexpr float kHiddenUnits = 20.0f;
constexpr float kUnitsPerSecond = 100.0f;

guiControl FindLabel() {
  if (!guiAPI::IsAvailable()) return guiControl();
  return guiAPI::Get().FindControl(qot::HashStringNS(CSplashScreenModule::kLabel));
}

// Moves the layer "7" one place at a time: earlier (down) or later (up) in the draw order.
void MoveTransitionLayer(bool earlier) {
  CGameApp* app = CGameApp::GetInstance();
  if (!app || !app->GetEngine()) return;
  const gfxGuiLayer layer = gfx::CAPI::GetGui().FindLayer(qot::HashStringNS(CTransitionModule::kLayer));
  if (layer.IsEmpty()) return;
  for (int i = 0; i < 2; ++i) {
    if (earlier) layer.MoveDown();
    else layer.MoveUp();
  }
}

}  // namespace

// ---- the splash ----

int CSplashScreenModule::Init() {
  mVisibleTime = mHiddenTime = 0.0f;
  return 1;
}

void CSplashScreenModule::End() {
  const guiControl label = FindLabel();
  if (label.IsValid()) label.SetAlpha(0.0f);
}

float CSplashScreenModule::Step(float alpha, float dt) {
  if (alpha > 0.0f && (alpha != 1.0f || mVisibleTime > kVisibleUnits)) {
    mVisibleTime = mHiddenTime = 0.0f;
    const float faded = alpha - dt;
    return faded > 0.0f ? faded : 0.0f;
  }
  if (alpha > 0.0f) {
    mVisibleTime += kUnitsPerSecond * dt;
    mHiddenTime = 0.0f;
    return 1.0f;
  }
  if (mHiddenTime > kHiddenUnits) {
    mVisibleTime += kUnitsPerSecond * dt;
    mHiddenTime = 0.0f;
    return 1.0f;
  }
  mHiddenTime += kUnitsPerSecond * dt;
  return 0.0f;
}

void CSplashScreenModule::Update(u32 ms) {
  const guiControl label = FindLabel();
  if (!label.IsValid()) return;
  label.SetAlpha(Step(label.GetAlpha(), float(ms) / 1000.0f));
}

// ---- the transition ----

int CTransitionModule::Init() {
  MoveTransitionLayer(true);
  return 1;
}

void CTransitionModule::End() { MoveTransitionLayer(false); }

}  // namespace qoz::game
