#pragma once
// The drawn chooser ("chooser"): the options lie on a strip with the selected one in the middle, the
// strip slides while "selectedoption" animates, options fade towards the ends and two arrows hint
// at further options. Selection, swiping and the reporting of choices are the chooser base's.
#include "gui/widgets/CChooserBase.h"

namespace qoz::gui {

class CSimpleChooser : public CChooserBase {
 public:
  enum : u32 { kArrowLeft = 21, kArrowRight, kTextColor, kSelectedTextColor };
  const char* GetClassName() const override { return "CSimpleChooser"; }
  void RegisterProperties() override;
  void Draw(CCanvas& canvas) override;
  static CControl* Make();
  // The alpha factors of the two arrows at the displayed selection; below 0 when not drawn.
  static void ArrowFactors(float selection, float count, bool cycling, float& left, float& right);

  const gfxGuiSpriteDesc& GetLeftArrow() const { return mLeft; }
  const gfxGuiSpriteDesc& GetRightArrow() const { return mRight; }

 private:
  gfxGuiSpriteDesc mLeft, mRight;
  bool mArrowsRead = false;
};

}  // namespace qoz::gui
