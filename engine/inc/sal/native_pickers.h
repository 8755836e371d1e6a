#pragma once
// The platform's own option pickers and sliders, laid over the game view: a one-wheel picker, a
// day/month/year picker and a slider. A platform that has such widgets installs an implementation;
// this platform (Linux) has none, so GetNativePickers answers null and the GUI draws those controls
// itself. Rectangles are in the GUI's design units; converting them to screen points is the
// implementation's. Handles are the implementation's own numbers; 0 is no widget.
#include "sal/types.h"

namespace qoz::sal {

class INativePickers {
 public:
  virtual ~INativePickers() = default;

  // ---- one-wheel picker ----
  virtual u32 CreatePicker(float x, float y, float width, float height) = 0;
  virtual void AddPickerRow(u32 picker, const char* text) = 0;
  virtual void SetPickerRow(u32 picker, s32 row) = 0;
  virtual s32 GetPickerRow(u32 picker) = 0;
  virtual void ReleasePicker(u32 picker) = 0;

  // ---- date picker ----
  virtual u32 CreateDatePicker(float x, float y, float width, float height) = 0;
  virtual void SetDate(u32 picker, s32 day, s32 month, s32 year) = 0;
  virtual void GetDate(u32 picker, s32& day, s32& month, s32& year) = 0;
  virtual void SetYearRange(u32 picker, s32 minYear, s32 maxYear) = 0;
  // Takes the picker off the screen and frees it.
  virtual void ReleaseDatePicker(u32 picker) = 0;

  // ---- slider ----
  virtual u32 CreateSlider(float x, float y, float width, float height) = 0;
  // Centres the slider on the point and turns it by the angle (radians).
  virtual void SetSliderTransform(u32 slider, float centreX, float centreY, float angle) = 0;
  virtual void SetSliderRange(u32 slider, float minValue, float maxValue) = 0;
  virtual void SetSliderValue(u32 slider, float value) = 0;
  virtual float GetSliderValue(u32 slider) = 0;
  virtual void ReleaseSlider(u32 slider) = 0;
};

// The installed implementation, or null when the platform has none. Installing one does not pass
// ownership; whoever installs it clears it before freeing it.
INativePickers* GetNativePickers();
void SetNativePickers(INativePickers* pickers);

}  // namespace qoz::sal
