#pragma once
// Layout type "SliderChooser": a horizontal strip of options (texts or images) scrolled one option
// at a time with a finger; the option resting in the middle is the chosen one. The strip's position
// is "selectedoption": option k is centred at k + 0.5. A drag moves it with the finger (held between
// 0.25 and count - 0.25 unless "cycling"); the release snaps it to the nearest option centre, gliding
// over 250 ms, and sends "onchange". A tap in the left or right third steps one option that way, a
// tap in the middle third steps to the next option and from the last back to the first. A locked
// option is drawn dimmed under the lock icon and the strip never rests on it.
//
// Options come from the entry's "options" array: a dictionary of version number -> image (the image of
// "selectedversion" is shown), an image file, an unsigned number (shown in decimal) or a text
// (translated). "text_overlays" puts texts or images over single options, each shown only while
// "selectedversion" equals its "version". A second load replaces the options and the overlays.
// Without "cycling" a position off the list (a layout's or a binding's) draws no option as chosen.
//
// The output is "selectedoption" and "selectedindex" (the option under the centre), which a layout
// may bind to game data. A chooser without options draws nothing; a touch on it still ends with
// "onchange" and leaves it at its first place.
#include "gfx/api/CGuiSprite.h"
#include "gui/CCustomControlBase.h"
#include "qot/dtl/svector.h"
#include "qot/dtl/vector.h"
#include "qot/strings/HashString.h"

namespace qoz::game {

class CSliderChooser final : public gui::CCustomControlBase {
 public:
  enum EProperty : u32 {
    PROP_SELECTEDOPTION = 0,
    PROP_ONSELECT,
    PROP_FONT,
    PROP_BORDER,
    PROP_TOPBORDER,
    PROP_COLOR,
    PROP_BGCOLOR,
    PROP_CYCLING,
    PROP_OPTIONWIDTH,
    PROP_SELECTEDGRAPHIC,
    PROP_ARROWLEFT,
    PROP_ARROWRIGHT,
    PROP_ARROWMARGINX,
    PROP_ARROWMARGINY,
    PROP_LOCKICON,
    PROP_ONCHANGE,
    PROP_INTERACTIVE,
    PROP_PROVIDER,
    PROP_TEXTONLY,
    PROP_SELECTEDINDEX,
    PROP_SELECTEDVERSION,
    PROP_OPTION_SUBRECT_WIDTH,
    PROP_OPTION_SUBRECT_HEIGHT,
    PROP_OPTION_OFFSET_X,
    PROP_OPTION_ALPHA_OFFSET,
  };
  static constexpr s32 kSnapMs = 250;
  // A touch whose path is shorter is a tap.
  static constexpr float kTapDistance = 6.0f;
  // GUI steps without a move before a held strip is pushed off a locked option.
  static constexpr u32 kIdleSteps = 21;
  // Places drawn at most: an option width of a fraction of a pixel must not make a draw unbounded.
  static constexpr u32 kMaxPlaces = 4096;

  struct TVersionImage {
    u32 mVersion = 0;
    resFileId mImage;
  };
  struct TOption {
    qot::HashStringCS mText;
    resFileId mImage;
    dtl::vector<TVersionImage> mVersionedImages;
    gfxGuiSpriteDesc mSprite;
    bool mLocked = false;
    bool mDoubleResolution = false;
  };
  struct TOverlay {
    qot::HashStringCS mText;
    gfxGuiSpriteDesc mSprite;
    u32 mOption = 0;
    float mX = 0.0f;
    float mY = 0.0f;
    float mVersion = 0.0f;
    s32 mAlign = 0;
  };

  static gui::CCustomControlBase* Create();

  void OnLoad(const resLock& entry) override;
  void OnRegisterProperties() override;
  void Draw(const guiCanvas& canvas) override;
  void Tick() override;
  bool OnTouchDown(s32 x, s32 y, const void* touch) override;
  bool OnTouchUp(s32 x, s32 y, const void* touch) override;
  bool OnTouchMove(s32 x, s32 y, const void* touch) override;
  bool OnTouchOver(s32 x, s32 y, const void* touch) override;
  const char* GetTypeName() const override { return "CSliderChooser"; }

  const dtl::svector<TOption>& GetOptions() const { return mOptions; }
  const dtl::svector<TOverlay>& GetOverlays() const { return mOverlays; }
  // Nothing in the layout says an option is locked: the game (or a test) does.
  void SetLocked(u32 option, bool locked);
  // The option under a position: floor(p), wrapped into the list; 0 without options.
  u32 ChosenIndex(float position) const;
  // The position itself, or the nearest one of an unlocked option as the last touch decides.
  float SkipLocked(float position) const;
  bool IsDragging() const { return mDragging; }

 private:
  void LoadSprites();
  float TouchWidth() const;
  // The places and their options, as drawn: x0 and the option index of place 0.
  void DrawPlace(const guiCanvas& canvas, float x, s64 index, float W, float H, float w, float A, s64 chosen);

  dtl::svector<TOption> mOptions;
  dtl::svector<TOverlay> mOverlays;
  gfxGuiSpriteDesc mArrowRight;
  gfxGuiSpriteDesc mArrowLeft;
  gfxGuiSpriteDesc mSelectedGraphic;
  gfxGuiSpriteDesc mLock;
  float mArrowRightWidth = 0.0f;
  float mArrowLeftWidth = 0.0f;
  float mArrowHeight = 0.0f;
  float mAnchor = 0.0f;
  bool mDragging = false;
  s32 mStartX = 0;
  float mStartTarget = 0.0f;
  float mDistance = 0.0f;
  float mLastX = 0.0f;
  u32 mIdleSteps = 0;
  bool mReload = true;
  u32 mLoadedVersion = 0;
};

}  // namespace qoz::game
