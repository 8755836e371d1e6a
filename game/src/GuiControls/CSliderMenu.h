#pragma once
// Layout type "SliderMenu": an endless horizontal carousel of text options. The options stand side
// by side, each as wide as its text (at least "min_option_width") plus "border" on both sides,
// repeating without end to both sides; "offset" is the strip coordinate under the selection point
// ("selection_position" "left", "center" or "right", plus "selection_offset"; any other name counts
// as "center"). A drag moves the strip with the finger; a tap on an option glides it there, a tap on
// the selected one sends "onclick"; a tap on no option steps to the previous (left half) or next
// (right third) option. The option resting under the selection point is "selectedoption", and its
// text goes out as an action once it is confirmed; "onpressed" goes out every step a finger is held.
//
// Options come from the entry's "options" or from the GUI game-data provider named "provider", asked
// for "count", then "options" and "new" with the option's index (the query's mData). New options
// carry the "new_image" badge. "button", "button_selected" and "button_hightlighted" are cut into three
// slices of a third each: the ends at their own width, the middle repeated across the option.
// With "pulse" the selected option's text pulses ("highlight" 0.04 a step up to 1 and back).
//
// Text sprites are rendered once per rebuild (a load, a provider, translation or image change) and
// kept; a draw only places them.
#include "gfx/api/CGuiSprite.h"
#include "gui/CCustomControlBase.h"
#include "qot/dtl/svector.h"
#include "qot/dtl/vector.h"
#include "qot/strings/HashString.h"

namespace qoz::gui {
class IGameDataProvider;
}

namespace qoz::game {

class CSliderMenu final : public gui::CCustomControlBase {
 public:
  enum EProperty : u32 {
    PROP_SELECTEDOPTION = 0,
    PROP_OFFSET,
    PROP_ONSELECT,
    PROP_FONT,
    PROP_BORDER,
    PROP_TEXTCOLOR,
    PROP_SELECTEDCOLOR,
    PROP_ONCLICK,
    PROP_ONPRESSED,
    PROP_PROVIDER,
    PROP_PULSE,
    PROP_HIGHLIGHT,
    PROP_TRANSLATE,
    PROP_EFFECT,
    PROP_SELECTEDEFFECT,
    PROP_BGCOLOR,
    PROP_SIDEGRADIENT,
    PROP_BULLETTEXT,
    PROP_EFFECTCOLOR,
    PROP_SELECTEDEFFECTCOLOR,
    PROP_SELECTION_POSITION,
    PROP_SELECTION_OFFSET,
    PROP_BG_IMAGE,
    PROP_BUTTON,
    PROP_BUTTON_SELECTED,
    PROP_BUTTON_HIGHLIGHTED,
    PROP_HIGHLIGHTED_INDEX,
    PROP_NEW_IMAGE,
    PROP_NEW_IMAGE_OFFSET_X,
    PROP_NEW_IMAGE_OFFSET_Y,
    PROP_MIN_OPTION_WIDTH,
  };
  static constexpr s32 kOffsetGlideMs = 500;
  static constexpr float kTapDistance = 6.0f;
  static constexpr s32 kPulseSteps = 25;
  // Each option renders up to three text textures: a provider listing more gives the first ones.
  static constexpr u32 kMaxOptions = 256;
  // Places drawn at most in one draw, whatever the widths.
  static constexpr u32 kMaxPlaces = 4096;
  // The step operation's codes.
  static constexpr s32 kStepNext = 15;
  static constexpr s32 kStepPrevious = 14;

  struct TDrawnOption {
    float mLeft = 0.0f;
    float mRight = 0.0f;
    s32 mIndex = 0;
    float mCentre = 0.0f;
    bool mNew = false;
  };
  enum ESlice : u32 { kLeftSlice = 0, kMiddleSlice, kRightSlice };
  enum EButton : u32 { kNormalButton = 0, kSelectedButton, kHighlightedButton };

  static gui::CCustomControlBase* Create();

  void OnLoad(const resLock& entry) override;
  void OnRegisterProperties() override;
  void Draw(const guiCanvas& canvas) override;
  void Tick() override;
  bool OnTouchDown(s32 x, s32 y, const void* touch) override;
  bool OnTouchUp(s32 x, s32 y, const void* touch) override;
  bool OnTouchMove(s32 x, s32 y, const void* touch) override;
  const char* GetTypeName() const override { return "CSliderMenu"; }
  // 15 glides to the next option, 14 to the previous one (true for both, also without options).
  bool Step(s32 code);

  u32 GetOptionCount() const { return mTexts.size(); }
  const char* GetOptionText(u32 i) const { return i < mTexts.size() ? mTexts[i].c_str() : ""; }
  bool IsNew(u32 i) const { return i < mNew.size() && mNew[i] != 0; }
  const dtl::vector<u32>& GetOptionWidths() const { return mWidths; }
  const dtl::vector<u32>& GetTextWidths() const { return mTextWidths; }
  const dtl::vector<TDrawnOption>& GetDrawnOptions() const { return mDrawn; }
  s32 GetUnderIndex() const { return mUnderIndex; }
  float GetUnderCentre() const { return mUnderCentre; }
  bool IsDragging() const { return mDragging; }
  // Strip coordinate of option i's centre in the first copy of the strip.
  float StripCentre(u32 i) const;
  // How many whole middle slices of a button fill that width.
  static u32 MiddleRepeats(float fill, float middleWidth);
  // Where the selection point lies across a control that wide.
  float SelectionPoint(float width) const;

 private:
  gui::IGameDataProvider* Provider() const;
  void ReadProvider(gui::IGameDataProvider& provider);
  void Rebuild();
  void DrawButton(const guiCanvas& canvas, EButton which, float x, float width) const;
  void Confirm(u32 index);
  // "hightlighted_index" as a whole number, -1 for none.
  s32 HighlightedIndex() const;
  void GlideToStep(bool next);

  dtl::svector<qot::HashStringCS> mTexts;
  dtl::vector<u8> mNew;
  dtl::vector<gfxGuiSpriteDesc> mNormal;
  dtl::vector<gfxGuiSpriteDesc> mSelected;
  dtl::vector<gfxGuiSpriteDesc> mPulse;
  dtl::vector<u32> mWidths;
  dtl::vector<u32> mTextWidths;
  dtl::vector<TDrawnOption> mDrawn;
  gfxGuiSpriteDesc mBackground;
  gfxGuiSpriteDesc mBadge;
  gfxGuiSpriteDesc mSlices[3][3];
  float mBadgeOffsetX = 0.0f;
  float mBadgeOffsetY = 0.0f;
  float mMinWidth = 0.0f;
  float mWidest = 0.0f;
  float mTextOffset = 0.0f;
  s32 mUnderIndex = -1;
  float mUnderCentre = 0.0f;
  s64 mPending = -1;
  s32 mTapped = -1;
  s32 mHighlighted = -1;
  // The provider is looked up by name whenever it is read: one that goes away leaves the options.
  qot::HashStringNS mProviderName;
  u32 mProviderStamp = 0;
  u32 mTranslateStamp = 0;
  s32 mPulseCounter = 0;
  s32 mPulseStep = 1;
  bool mRebuild = true;
  bool mDragging = false;
  bool mReleased = false;
  float mStartOffset = 0.0f;
  s32 mStartX = 0;
  float mLastX = 0.0f;
  float mDistance = 0.0f;
  s32 mStartOption = 0;
  bool mMoved = false;
};

}  // namespace qoz::game
