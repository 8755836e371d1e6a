#pragma once
// Sliders: a value between 0 and "maxvalue" set by touch. CSliderBase holds the value, its mapping
// from touch points and the touch handling; CSimpleSlider ("sliderbar") draws a framed track and a
// thumb (rectangles or a thumb sprite), or, with "native", hands itself to the platform's slider.
// Where the platform has no slider (sal/native_pickers.h) a native slider is drawn like any other,
// except while native views are hidden: then it is neither drawn nor touched.
#include "gui/CControl.h"
#include "gui/widgets/NativeStandIn.h"

namespace qoz::gui {

class CSliderBase : public CControl {
 public:
  enum : u32 {
    kValue = 10, kMaxValue, kOnChange, kInteractive, kVertical, kOnlyThumb, kRestrictMin, kRestrictMax, kNative
  };
  const char* GetClassName() const override { return "CSliderBase"; }
  void Init(const resLock& entry, CContext* context, CGameDataManager* data) override;
  bool OnTouchDown(s32 x, s32 y, const void* touch) override;
  bool OnTouchUp(s32 x, s32 y, const void* touch) override;
  bool OnTouchMove(s32 x, s32 y, const void* touch) override;
  bool OnTouchOver(s32 x, s32 y, const void* touch) override;
  void CollectActions(dtl::vector<qot::HashStringNS>& names) override;
  void CollectActionProperties(dtl::vector<s32>& indices) override;
  // Stores the value (at once while the thumb is held, else animated) and sends "onchange".
  virtual void SetValue(float value);

  // The value a touch at the local point sets.
  float ValueAt(s32 x, s32 y) const;
  bool IsGrabbed() const { return mGrabbed; }

 protected:
  void RegisterSliderProperties();

 private:
  bool mGrabbed = false;
};

class CSimpleSlider : public CSliderBase {
 public:
  enum : u32 { kThumbFile = 19, kBgColor, kBorderColor, kThumbColor, kThumbWidth, kBorder };
  ~CSimpleSlider() override;
  const char* GetClassName() const override { return "CSimpleSlider"; }
  void RegisterProperties() override;
  void Draw(CCanvas& canvas) override;
  void Tick() override;
  bool OnTouchDown(s32 x, s32 y, const void* touch) override;
  bool OnTouchMove(s32 x, s32 y, const void* touch) override;
  u32 GetNativeHandle() const { return mNative; }
  static CControl* Make();

 private:
  void CreateNative();
  // A "native" slider drawn by the GUI (the platform has none).
  bool IsStandIn() const;
  gfxGuiSpriteDesc mThumb;
  bool mThumbRead = false;
  u32 mNative = 0;
  bool mNativeInUse = false;
  CNativeStandIn mStandIn;
};

}  // namespace qoz::gui
