#pragma once
// "InformationDisplay": the game's list control. It names an information provider and shows its
// items through templates (InformationDisplayTemplates.h): one item, or every item in a grid that
// scrolls across ("horizontalgrid") or down ("verticalgrid"). It follows the provider's highlight and
// change stamp, turns taps into selections and actions, scrolls by drag with limits, inertia and
// snapping, and builds only the items it shows: displays far from the view are given back, so a list
// scrolled end to end costs what is visible, not what is long.
#include "GuiControls/InformationDisplayScroll.h"
#include "GuiControls/InformationDisplaySync.h"
#include "GuiControls/InformationDisplayTemplates.h"
#include "GuiControls/InformationDisplayValues.h"
#include "gfx/api/CGuiSprite.h"
#include "gui/CCustomControlBase.h"
#include "numeric/GVec.h"

namespace qoz::game {

class CInformationDisplay final : public gui::CCustomControlBase {
 public:
  enum EProperty : u32 {
    PROP_PROVIDER = 0,
    PROP_FONT,
    PROP_ITEM_WIDTH,
    PROP_ITEM_HEIGHT,
    PROP_MODE,
    PROP_OFFSET,
    PROP_DRAW_OFFSET,
    PROP_ONCLICK,
    PROP_RATING_ICON_ON,
    PROP_RATING_ICON_OFF,
    PROP_RATING_ICON_OVER,
    PROP_RATING_ICON_UNDER,
    PROP_SELECTION_MODE,
    PROP_SELECTED_OPTION,
    PROP_AUTO_HIGHLIGHT,
    PROP_SCROLLABLE,
    PROP_REFERENCE_PROVIDER,
    PROP_AUTO_RESET_SCROLL,
    PROP_AUTO_RAISE_ACTION,
    PROP_INTERACTIVE,
    PROP_ROWS_TO_HIDE,
    PROP_OUT_OFFSET,
    PROP_ON_RELEASE,
    PROP_MOVE_ALERT,
    PROP_SCROLLBAR,
    PROP_SCROLLBAR_WIDTH,
    PROP_SCROLLBAR_HEIGHT,
    PROP_SCROLLBAR_OFFSET,
    PROP_SLIDING_SPEED_FACTOR,
    PROP_TEMPLATE_FILE,
    PROP_TEMPLATE_FILE_OFFSET_X,
    PROP_TEMPLATE_FILE_OFFSET_Y,
    PROP_PARAMS,
    PROP_DISABLE_SNAP,
    PROP_COUNT
  };
  // Updates a pressed item waits before it shows its highlight.
  static constexpr s32 kPressHighlightUpdates = 3;

  // One shown item: the templates that apply to it with their elements made drawable.
  struct TItemDisplay {
    struct TIcon {
      s32 mX = 0, mY = 0, mWidth = 0, mHeight = 0;
      gfxGuiSpriteDesc mSprite;
      s32 mLayer = 0;
      GColor<float> mColor{1, 1, 1, 1};
    };
    struct TCoolDown : TIcon {
      float mPercentage = 0.0f;
    };
    struct TStat {
      const infodisplay::TStat* mDef = nullptr;
      gfxGuiSpriteDesc mIcon;
      gfxGuiSpriteDesc mText;
      s32 mTextBoxHeight = 0;
      s32 mBarLabelWidth = 0;
      float mBarRatio = 0.0f;
      infodisplay::TRating mRating;
    };
    struct TButton {
      s32 mX = 0, mY = 0, mWidth = 0, mHeight = 0;
      s32 mTextX = 0, mTextY = 0;
      gfxGuiSpriteDesc mImage;
      gfxGuiSpriteDesc mText;
      s32 mLayer = 0;
    };
    struct TLevelBar {
      const infodisplay::TLevelBar* mDef = nullptr;
      infodisplay::TLevelBarProgress mProgress;
      gfxGuiSpriteDesc mCurrent;
      gfxGuiSpriteDesc mFill;
    };
    struct TLiveImage {
      s32 mX = 0, mY = 0, mWidth = 0, mHeight = 0;
      gfxGuiSpriteDesc mSprite;
      s32 mLayer = 0;
    };
    dtl::vector<const infodisplay::TTemplate*> mTemplates;
    dtl::vector<infodisplay::TBox> mBoxes;
    dtl::vector<TIcon> mIcons;
    dtl::vector<TStat> mStats;
    dtl::vector<TButton> mButtons;
    dtl::vector<TCoolDown> mCoolDowns;
    dtl::vector<infodisplay::TSpinner*> mSpinners;
    dtl::vector<TLevelBar> mLevelBars;
    dtl::vector<TLiveImage> mLiveImages;
    // The layers drawn for this item, lowest first.
    dtl::vector<s32> mLayers;
  };

  static gui::CCustomControlBase* Create();

  CInformationDisplay() = default;
  ~CInformationDisplay() override;

  void OnLoad(const resLock& entry) override;
  void OnRegisterProperties() override;
  void OnPropertiesRegistered() override;
  void Draw(const guiCanvas& canvas) override;
  void Tick() override;
  bool OnTouchDown(s32 x, s32 y, const void* touch) override;
  bool OnTouchUp(s32 x, s32 y, const void* touch) override;
  bool OnTouchMove(s32 x, s32 y, const void* touch) override;
  bool OnTouchOver(s32 x, s32 y, const void* touch) override;
  // Selection comes from the control's own touch handling only.
  bool OnClick(s32, s32, const void*) override { return false; }
  // A grid walked from the keyboard or a pad while it has the focus: the arrows along the scroll axis
  // move the selection one item (the first move from none lands on the first item) and scroll it into
  // view; OK (16 or 19) picks the selected item as a tap does. Only a key that does something is taken.
  bool OnKeyDown(s32 code) override;
  const char* GetTypeName() const override { return "CInformationDisplay"; }

  // The item under a point of the control and the point inside it; -1 for none.
  s32 HitTest(s32 x, s32 y, s32& localX, s32& localY) const;
  // Where a released drag comes to rest, in pixels.
  float SnapOffset(float p) const;

  // ---- reading, for tests and tools ----
  const infodisplay::TTemplateList& GetTemplates() const { return mTemplates; }
  u32 GetItemCount() const { return mItems.size(); }
  const TItemDisplay* GetItemDisplay(u32 i) const { return i < mItems.size() ? mItems[i] : nullptr; }
  const GVec2<s32>* GetItemSize(u32 i) const { return i < mSizes.size() ? &mSizes[i] : nullptr; }
  gui::IInformationProvider* GetProvider() { return mProvider.Get(); }
  s32 GetSelectedIndex() const { return mSelection.mSelected; }
  s32 GetPressHighlightCountdown() const { return mCountdown; }
  float GetMinimumOffset() const { return mMinOffset; }
  float GetMaximumOffset() const { return mMaxOffset; }
  float GetTapDistance() const { return mTapDistance; }
  bool IsPressing() const { return mPressing; }
  s32 GetLowestLayer() const { return mLowestLayer; }
  s32 GetHighestLayer() const { return mHighestLayer; }
  // Displays built since load (each build of one item counts) and built now.
  u32 GetBuildCount() const { return mBuilds; }
  u32 GetBuiltCount() const { return mBuilt.size(); }

 private:
  struct TPressedButton {
    s32 mTemplate = -1;  // index in the template list
    s32 mItem = -1;
    s32 mButton = -1;
    bool IsSet() const { return mTemplate >= 0; }
  };
  struct TScales {
    float mSx = 1.0f, mSy = 1.0f, mBw = 0.0f, mBh = 0.0f;
  };

  s32 Mode() const;
  TScales Scales() const;
  infodisplay::TReadContext ReadContext() const;
  void LoadAllTemplates();
  void Bind();
  void SynchroniseStep();
  void RebuildItems();
  TItemDisplay* BuildItemDisplay(s32 index);
  void BuildStat(TItemDisplay& display, const infodisplay::TStat& stat, s32 font, s32 zeroWidth,
                 gui::IInformationProvider& provider);
  void CollectLayers(TItemDisplay& display) const;
  void Discard(s32 index);
  void DiscardAll();
  void RebuildNow(s32 index);
  // Displays more than a few views away from the drawn ones are given back.
  void GiveBackFarFrom(s32 first, s32 last);
  bool UpdateItems();
  void DrawSelection(const guiCanvas& canvas, float w, float h, float sx, float sy, float alpha);
  // A cell's size (pixels); empty for none.
  struct TSize {
    s32 mW = 0, mH = 0;
  };
  // One layer of a cell; with a selection size, the selection's rim over the layer's boxes.
  void DrawLayer(const guiCanvas& canvas, const TItemDisplay& display, s32 layer, const TScales& scales,
                 float alpha, TSize selection);
  // The line starts along the scroll axis for the items per line of this draw.
  void PlaceLines(s32 mode, s32 perLine, s32 iw, s32 ih);
  void Select(s32 index);
  void SetSelectedOption(s32 index);
  // The tap's (or OK's) selection: the click action, the provider's highlight, the item's action.
  bool PickSelected();
  void ComputeLimits();
  float Clamp(float offset) const;
  static const char* ActionOf(gui::IInformationProvider* provider);

  dtl::vector<GVec2<s32>> mSizes;
  dtl::vector<TItemDisplay*> mItems;
  dtl::vector<s32> mBuilt;  // indices holding a display: giving back costs what is built, not the list
  infodisplay::TTemplateList mTemplates;
  infodisplay::CProviderLink mProvider;
  infodisplay::CProviderLink mLinked;
  infodisplay::TSelection mSelection;
  bool mPressing = false;
  float mDragDistance = 0.0f;
  s32 mTouchStartX = 0, mTouchStartY = 0;
  s32 mLastTouchX = 0, mLastTouchY = 0;
  float mVelocityX = 0.0f, mVelocityY = 0.0f;
  float mOffsetAtPress = 0.0f;
  float mMinOffset = 0.0f, mMaxOffset = 0.0f;
  GVec2<float> mSize{0.0f, 0.0f};
  s32 mCountdown = 0;
  gfxGuiSpriteDesc mRatingIcons[4];
  float mScaleX = 1.0f, mScaleY = 1.0f;
  s32 mLowestLayer = 0, mHighestLayer = 0;
  s32 mPressY = 0;
  TPressedButton mPressed;
  gfxGuiSpriteDesc mScrollbar;
  float mSlideSpeedFactor = 0.0f;
  float mTapDistance = 0.0f;
  resLock mEntry;
  // The line starts of the last placement and what they were placed for.
  dtl::vector<double> mLineStarts;
  s32 mPlacedMode = -1, mPlacedPerLine = 0, mPlacedIw = 0, mPlacedIh = 0;
  bool mPlaced = false;
  u32 mBuilds = 0;
};

}  // namespace qoz::game
