#pragma once
// The plain building blocks of layouts: the text label ("label"), the text button ("button": a label
// over a background image with a pressed variant and an optional smaller hit rectangle), the styled
// rectangle ("staticrect") and the picture ("picture": one image centred, scaled, tinted, rotated).
// Each sends its "onclick" action when tapped and is focusable only when it has one.
#include "gui/CControl.h"
#include "gui/CText.h"

namespace qoz::gui {

class CControlFactory;

// Gives the factory's "label", "button", "staticrect" and "picture" their creators.
void RegisterTextWidgets(CControlFactory* factory);

class CTextLabel : public CControl {
 public:
  // "key": the key code that sends "onclick" too while the label is focused (-1: none), so a button
  // of a screen can be pressed from the keyboard.
  enum : u32 { kText = 10, kAlign, kEffect, kTextColor, kFont, kVAlign, kUppercase, kStrokeColor, kOnClick, kKey };
  static constexpr s32 kMaxWidth = CTextRenderer::kMaxSide;

  const char* GetClassName() const override { return "CTextLabel"; }
  void RegisterProperties() override;
  void Init(const resLock& entry, CContext* context, CGameDataManager* data) override;
  void Draw(CCanvas& canvas) override;
  bool OnTap(s32 x, s32 y, const void* touch) override;
  bool OnKeyDown(s32 code) override;
  void CollectActions(dtl::vector<qot::HashStringNS>& names) override;
  void CollectActionProperties(dtl::vector<s32>& indices) override;
  static CControl* Make();

  // What the last rebuild made (for tests and the button).
  const gfxGuiSpriteDesc& GetTextImage() const { return mImage; }
  s32 GetAnchorY() const { return mAnchorY; }
  u32 GetRebuildCount() const { return mRebuilds; }

 protected:
  void RegisterLabelProperties();
  void DrawLabel(CCanvas& canvas);

 private:
  void RebuildStyle();
  void Rebuild();
  bool NeedsRebuild() const;

  s32 mSlot = 0;
  GColor<float> mTextColour, mStrokeColour;
  CTextRenderer mRenderer;
  gfxGuiSpriteDesc mImage;
  s32 mAnchorY = 0;
  s32 mWidth = 0, mHeight = 0;
  qot::HashStringCS mLaidOut;
  u32 mRebuilds = 0;
  bool mBuilt = false;
};

// A button with "arrows" true is one of a column that the keyboard walks: the focused one ("focused"
// in the layout, or the last one touched or reached) is framed in white, OK presses it, and Up and
// Down hand the focus to the "arrows" button before or after it in the layout.
class CTextButton : public CTextLabel {
 public:
  enum : u32 { kFile = 20, kFilePressed, kSubX, kSubY, kSubWidth, kSubHeight, kArrows };
  const char* GetClassName() const override { return "CTextButton"; }
  void RegisterProperties() override;
  void OnPropertiesRegistered() override;
  void Draw(CCanvas& canvas) override;
  bool OnTouchDown(s32 x, s32 y, const void* touch) override;
  bool OnKeyDown(s32 code) override;
  // Gives this button the focus and takes it from the layout's other "arrows" buttons.
  void TakeFocus();
  static CControl* Make();

 private:
  gfxGuiSpriteDesc mBackground, mPressed;
};

class CStaticRect : public CControl {
 public:
  enum : u32 { kBgColor = 10, kBorder, kBorderColor, kHighlight, kHighlightColor, kShadowColor, kOnClick, kMode };
  const char* GetClassName() const override { return "CStaticRect"; }
  void RegisterProperties() override;
  void Init(const resLock& entry, CContext* context, CGameDataManager* data) override;
  void Draw(CCanvas& canvas) override;
  bool OnTap(s32 x, s32 y, const void* touch) override;
  static CControl* Make();
};

class CPicture : public CControl {
 public:
  enum : u32 {
    kFile = 10, kFileX2, kColor, kScale, kAngle, kKeepAspect, kOnClick, kAlphaBlend,
    kColorR, kColorG, kColorB, kSubX, kSubY, kSubWidth, kSubHeight
  };
  const char* GetClassName() const override { return "CPicture"; }
  void RegisterProperties() override;
  void Init(const resLock& entry, CContext* context, CGameDataManager* data) override;
  void Draw(CCanvas& canvas) override;
  bool OnTap(s32 x, s32 y, const void* touch) override;
  void CollectActions(dtl::vector<qot::HashStringNS>& names) override;
  void CollectActionProperties(dtl::vector<s32>& indices) override;
  static CControl* Make();
  const gfxGuiSpriteDesc& GetImage() const { return mImage; }

 private:
  void SelectImage();
  gfxGuiSpriteDesc mImage;
  bool mDouble = false;
};

}  // namespace qoz::gui
