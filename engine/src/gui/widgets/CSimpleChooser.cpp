#include "gui/widgets/CSimpleChooser.h"

#include "gui/CAssetManager.h"
#include "gui/CCanvas.h"
#include "gui/CContext.h"
#include "qot/mem/CreateObjects.h"

namespace qoz::gui {

namespace {
using NS = qot::HashStringNS;
}

CControl* CSimpleChooser::Make() { return cfg::CreateObject<CSimpleChooser>(0); }

void CSimpleChooser::RegisterProperties() {
  RegisterChooserProperties();
  RegisterProperty(kArrowLeft, NS("arrowleft"), guiSpriteProp(), false, kCurveBezier, 1000);
  RegisterProperty(kArrowRight, NS("arrowright"), guiSpriteProp(), false, kCurveBezier, 1000);
  RegisterProperty(kTextColor, NS("textcolor"), GColor<float>(1, 1, 1, 1), false, kCurveBezier, 1000);
  RegisterProperty(kSelectedTextColor, NS("selectedtextcolor"), GColor<float>(1, 1, 0, 1), false, kCurveBezier, 1000);
}

void CSimpleChooser::Draw(CCanvas& canvas) {
  TStripStyle style;
  style.mText = GetColorProperty(kTextColor);
  style.mSelected = GetColorProperty(kSelectedTextColor);
  DrawChooserStrip(*this, canvas, style);
  const float N = float(GetOptionCount());
  if (N == 0.0f || GetBoolProperty(kVertical)) return;
  if (!mArrowsRead || IsPropertyChanged(kArrowLeft) || IsPropertyChanged(kArrowRight)) {
    CContext* context = GetContext();
    CAssetManager* assets = context ? context->mAssets : nullptr;
    const guiSpriteProp left = GetSpriteProperty(kArrowLeft), right = GetSpriteProperty(kArrowRight);
    mLeft = assets && !left.mFile.IsEmpty() ? assets->GetSprite(left) : gfxGuiSpriteDesc();
    mRight = assets && !right.mFile.IsEmpty() ? assets->GetSprite(right) : gfxGuiSpriteDesc();
    ClearPropertyChanged(kArrowLeft);
    ClearPropertyChanged(kArrowRight);
    mArrowsRead = true;
  }
  if (mLeft.mTexture.IsEmpty()) return;
  float W = 0, H = 0;
  GetCurrentSize(W, H);
  const float S = GetCurrentFloatProperty(kSelectedOption);
  const bool cycling = GetBoolProperty(kCycling);
  const float alpha = GetCurrentFloatProperty(kPropAlpha);
  float left = 0, right = 0;
  ArrowFactors(S, N, cycling, left, right);
  canvas.SetMode(1);
  if (left >= 0.0f)
    canvas.DrawSpriteAt(0.0f, (H - mLeft.mHeight) * 0.5f, mLeft, GColor<float>(1, 1, 1, alpha * left), 0.0f);
  if (right >= 0.0f && !mRight.mTexture.IsEmpty())
    canvas.DrawSpriteAt(W - mRight.mWidth, (H - mRight.mHeight) * 0.5f, mRight, GColor<float>(1, 1, 1, alpha * right),
                        0.0f);
  canvas.SetMode(0);
}

void CSimpleChooser::ArrowFactors(float S, float N, bool cycling, float& left, float& right) {
  // Cycling past the first option would make the left factor negative: it is held at 0, drawing
  // nothing, rather than handing the canvas a negative alpha.
  const auto clamp01 = [](float f) { return f < 0.0f ? 0.0f : f > 1.0f ? 1.0f : f; };
  left = right = -1.0f;
  if (S > 0.5f || cycling) left = clamp01(S >= 1.5f ? 1.0f : S - 0.5f);
  if (cycling || S < N - 0.5f) right = clamp01(S >= N - 1.5f ? 1.0f - (S - (N - 1.5f)) : 1.0f);
}

}  // namespace qoz::gui
