#pragma once
// The horizontal value sliders of the game's layouts: a bar across the control and a thumb showing
// "value" between 0 and "maxvalue" (a "maxvalue" of 0 or less makes the value itself the fraction).
// A drag or a tap sets the value; a layout binds "value" to game data, so the setting is written
// through the binding and a bound value is what the thumb shows. Neither slider sends actions.
// The slider with the focus (a touch gives it, or "focused" in the layout) is framed in white and
// answers the arrows: Left and Right step its value, Up and Down move the focus to the slider above
// or below (the one before or after it in the layout).
// - "Slider" (`CSliderBar`): any touch that starts inside it moves the thumb. A touch landing
//   within a tenth of the range from the current value grabs the thumb, which then follows the finger
//   at once; any other touch lets the thumb glide (650 ms) after the finger.
// - "Slider_v2" (`CSliderBar_v2`): also a pressed-thumb image ("thumbfileon", while grabbed), and only
//   touches starting in a strip "thumb_height" high along the bottom edge are taken. Its properties
//   after "thumbfile" sit one index further on.
//
// Geometry, with b "border", tw "thumbwidth" and W, H the control's size: the thumb's left edge is
// 2b + (W - tw - 4b) x fraction. A control exactly as wide as its thumb and borders has no track: a
// touch then leaves the value as it is.
#include "gfx/api/CGuiSprite.h"
#include "gui/CCustomControlBase.h"

namespace qoz::game {

class CSliderBar : public gui::CCustomControlBase {
 public:
  // The indices of "Slider"; "Slider_v2" adds "thumbfileon" at 2 and moves the later ones up by one.
  enum EProperty : u32 {
    PROP_VALUE = 0,
    PROP_THUMBFILE,
    PROP_BGCOLOR,
    PROP_BORDERCOLOR,
    PROP_THUMBCOLOR,
    PROP_THUMBWIDTH,
    PROP_BORDER,
    PROP_MAXVALUE,
    PROP_SLIDER_FILE,
    PROP_THUMB_OFFSET_X,
    PROP_THUMB_OFFSET_Y,
    PROP_THUMB_WIDTH,
    PROP_THUMB_HEIGHT,
    PROP_SLIDER_OFFSET_X,
    PROP_SLIDER_OFFSET_Y,
    PROP_SLIDER_WIDTH,
    PROP_SLIDER_HEIGHT,
    PROP_THIN_FILE,
    PROP_THIN_OFFSET_X,
    PROP_THIN_OFFSET_Y,
    PROP_THIN_WIDTH,
    PROP_THIN_HEIGHT,
    PROP_DOUBLE_DRAW,
    PROP_COUNT,
  };
  static constexpr s32 kValueGlideMs = 650;
  // A touch this close to the value (of the whole range) grabs the thumb.
  static constexpr float kGrabDistance = 0.1f;
  // A key's step, of the whole range.
  static constexpr float kKeyStep = 0.1f;

  static gui::CCustomControlBase* Create();
  CSliderBar() = default;

  void OnLoad(const resLock& entry) override;
  void OnRegisterProperties() override;
  void Draw(const guiCanvas& canvas) override;
  bool OnTouchDown(s32 x, s32 y, const void* touch) override;
  bool OnTouchUp(s32 x, s32 y, const void* touch) override;
  bool OnTouchMove(s32 x, s32 y, const void* touch) override;
  // With the focus: Left and Right step the value by a tenth of the range (written through its
  // binding, as a touch writes it), Up and Down hand the focus to the slider before or after this one
  // in the layout.
  bool OnKeyDown(s32 code) override;
  // Gives this slider the focus and takes it from the layout's other sliders.
  void TakeFocus();
  const char* GetTypeName() const override { return "CSliderBar"; }

  // The host-relative custom index of a property named by its "Slider" index.
  u32 Index(u32 property) const { return property >= PROP_BGCOLOR && mPressedThumb ? property + 1 : property; }
  bool IsGrabbed() const { return mGrabbed; }
  // The value a touch at x sets, or false when the control has no track to map it on.
  bool MapTouch(s32 x, float& value) const;

 protected:
  explicit CSliderBar(bool pressedThumb) : mPressedThumb(pressedThumb) {}

  bool mGrabbed = false;

 private:
  const bool mPressedThumb = false;
  bool mReload = true;
  gfxGuiSpriteDesc mThumb;
  gfxGuiSpriteDesc mThumbOn;
  gfxGuiSpriteDesc mSlider;
  gfxGuiSpriteDesc mThin;
};

class CSliderBar_v2 final : public CSliderBar {
 public:
  static constexpr u32 PROP_THUMBFILEON = 2;

  static gui::CCustomControlBase* Create();
  CSliderBar_v2() : CSliderBar(true) {}

  bool OnTouchDown(s32 x, s32 y, const void* touch) override;
  bool OnTouchUp(s32 x, s32 y, const void* touch) override;
  bool OnTouchMove(s32 x, s32 y, const void* touch) override;
  const char* GetTypeName() const override { return "CSliderBar_v2"; }

  bool IsActive() const { return mActive; }

 private:
  // Whether y lies above the touch strip along the bottom edge.
  bool AboveStrip(s32 y) const;

  bool mActive = false;
};

}  // namespace qoz::game
