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
  // A negative factor (cycling past the first option) draws nothing rather than a negative alpha.
  const auto clamp01 = [](float f) { return f < 0.0f ? 0.0f : f > 1.0f ? 1.0f : f; };
  canvas.SetMode(1);
  if (S > 0.5f || cycling) {
    const float factor = S >= 1.5f ? 1.0f : S - 0.5f;
    canvas.DrawSpriteAt(0.0f, (H - mLeft.mHeight) * 0.5f, mLeft, GColor<float>(1, 1, 1, alpha * clamp01(factor)), 0.0f);
  }
  if (!mRight.mTexture.IsEmpty() && (cycling || S < N - 0.5f)) {
    const float factor = S >= N - 1.5f ? 1.0f - (S - (N - 1.5f)) : 1.0f;
    canvas.DrawSpriteAt(W - mRight.mWidth, (H - mRight.mHeight) * 0.5f, mRight,
                        GColor<float>(1, 1, 1, alpha * clamp01(factor)), 0.0f);
  }
  canvas.SetMode(0);
}

}  // namespace qoz::gui
