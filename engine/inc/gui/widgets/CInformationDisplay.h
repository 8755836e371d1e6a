#pragma once
// "informationdisplay": the items of a named information provider shown as one item, or as a grid of
// equal cells scrolling along one axis. What a cell shows is described by templates in the layout
// entry ("template", "templates"): boxes, icons, stat lines and buttons, each template guarded by
// conditions on the item's fields. Each visible item gets a display built from the templates that
// match it (texts rendered and sprites loaded once per build), drawn layer by layer.
//
// Template keys: "if" { field: value | [op value] } with op eq, not, gt, gteq, lt, lteq (a text value
// compares texts ignoring case); "boxes", "icons" (or "images"), "buttons" and "stats" arrays.
#include "gfx/api/CGuiSprite.h"
#include "gui/CControl.h"
#include "numeric/GColor.h"
#include "qot/dtl/vector.h"
#include "res/resFileId.h"

namespace qoz::gui {

class CControlFactory;
class CFontManager;
class IInformationProvider;

// Gives the factory its "informationdisplay" and "tableview".
void RegisterDataWidgets(CControlFactory* factory);

class CInformationDisplay : public CControl {
 public:
  enum : u32 {
    kProvider = 10,
    kFont,
    kItemWidth,
    kItemHeight,
    kMode,
    kOffset,
    kDrawOffset,
    kOnClick,
    kRatingOn,
    kRatingOff,
    kRatingOver,
    kRatingUnder,
    kSelectionMode,
    kSelectedOption,
    kAutoHighlight,
    kScrollable,
    kReferenceProvider,
    kAutoResetScroll,
    kAutoRaiseAction,
    kInteractive
  };
  enum EOperator : s32 { kEq = 0, kNot, kGt, kGteq, kLt, kLteq };
  enum EStatKind : s32 { kNumber = 0, kTwoNumbers, kStatsBar, kLevelBar, kImage, kText, kTime, kRating };
  enum EGrid : s32 { kSingle = 0, kHorizontalGrid, kVerticalGrid };
  static constexpr u32 kMaxValueText = 255;
  // Travel (pixels) up to which a touch counts as a tap.
  static constexpr float kTapTravel = 6.0f;
  // The selection of "selectionmode" highlight: a white rim of kHighlightRim layout units along the
  // selected cell's edge, over a white fill of kHighlightFillAlpha, drawn over the lowest layer's
  // boxes (so under every text and every higher layer's frame). The fill stays clear: a white
  // veil over a row lifts its ground towards its light texts (a second line of grey-blue on a blue
  // face fell to 3:1), and the rim leaves every text's contrast as its layout gives it.
  static constexpr float kHighlightRim = 2.0f;
  static constexpr float kHighlightFillAlpha = 0.0f;

  struct TCondition {
    s32 mOperator = kEq;
    qot::HashStringNS mKey;
    qot::HashStringNS mText;
    float mNumber = 0.0f;
  };
  struct TBox {
    s32 mX = 0, mY = 0, mWidth = 0, mHeight = 0;
    s32 mStyle = 0;
    GColor<float> mFill = GColor<float>(0, 0, 0, 0);
    GColor<float> mBorderColour = GColor<float>(1, 1, 1, 1);
    s32 mBorder = 1;
    s32 mLayer = 0;
  };
  struct TButton {
    s32 mX = 0, mY = 0, mWidth = 0, mHeight = 0;
    qot::HashStringCS mText;  // translated at load
    resFileId mImageOn, mImageOff;
    s32 mPressedOffset = 0;
    s32 mFont = 0;
    bool mPressed = false;  // shared by every item built from the template
    qot::HashStringNS mAction;
    s32 mLayer = 0;
  };
  struct TTemplate {
    struct TIcon {
      resFileId mFile;
      s32 mX = 0, mY = 0, mWidth = 0, mHeight = 0, mLayer = 0;
    };
    struct TStat {
      qot::HashStringNS mField;
      qot::HashStringCS mLabel;  // translated when mTranslate
      s32 mLabelWidth = 128;
      resFileId mIcon;
      s32 mKind = kNumber;
      s32 mX = 0, mY = 0, mWidth = 0, mHeight = 0;
      s32 mAlignment = 0;
      GColor<float> mColour = GColor<float>(1, 1, 1, 1);
      bool mLabelOnTop = false;
      bool mTranslate = true;
      s32 mFont = -1;
      s32 mCount = 0;
      s32 mLayer = 0;
      GColor<float> mBarBorder = GColor<float>(1, 1, 1, 1);
      GColor<float> mBarBackground = GColor<float>(0, 0, 0, 1);
      GColor<float> mBarProgress = GColor<float>(0, 0, 0, 1);
      resFileId mBarFill;
      s32 mBarBorderWidth = 0;
      float mScale = 1.0f;
    };
    dtl::vector<TCondition> mConditions;
    dtl::vector<TBox> mBoxes;
    dtl::vector<TIcon> mIcons;
    dtl::vector<TStat> mStats;
    dtl::vector<TButton> mButtons;
  };
  using TTemplateList = dtl::vector<TTemplate*>;

  struct TText {
    gfxGuiSpriteDesc mSprite;
    s32 mWidth = 0;
  };
  struct TItemDisplay {
    struct TIcon {
      gfxGuiSpriteDesc mSprite;
      s32 mX = 0, mY = 0, mWidth = 0, mHeight = 0, mLayer = 0;
    };
    struct TStat {
      TTemplate::TStat mDef;
      gfxGuiSpriteDesc mIcon, mBarFill, mPicture;
      TText mLabel, mValue, mSecond;
      float mFraction = 0.0f;
      float mRating = 0.0f, mReference = 0.0f, mMaximum = 0.0f;
    };
    struct TButton {
      s32 mX = 0, mY = 0, mWidth = 0, mHeight = 0;
      gfxGuiSpriteDesc mImage;
      TText mText;
      s32 mTextX = 0, mTextY = 0;
      s32 mLayer = 0;
    };
    dtl::vector<TTemplate*> mTemplates;
    dtl::vector<TBox> mBoxes;
    dtl::vector<TIcon> mIcons;
    dtl::vector<TStat> mStats;
    dtl::vector<TButton> mButtons;
  };
  using TItemDisplayList = dtl::vector<TItemDisplay*>;

  // What building and drawing a display take from the widget.
  struct TEnvironment {
    IInformationProvider* mProvider = nullptr;
    IInformationProvider* mReference = nullptr;
    CFontManager* mFonts = nullptr;
    CControl* mOwner = nullptr;  // its layout's assets load the sprites; its game data translates
    bool mGrid = false;
    s32 mFont = 0;
    s32 mPendingSelection = -1;
  };
  struct TDrawEnvironment {
    float mSx = 1.0f, mSy = 1.0f, mAlpha = 1.0f, mHeight = 0.0f;
    s32 mFont = 0;
    CFontManager* mFonts = nullptr;
    const gfxGuiSpriteDesc* mRating[4] = {nullptr, nullptr, nullptr, nullptr};  // on, off, over, under
    // Runs between boxes and stats of each layer (the selection highlight).
    void (*mHighlight)(void* user, CCanvas& canvas, s32 layer) = nullptr;
    void* mUser = nullptr;
  };

  // ---- templates and displays ----
  // Parses one template dictionary, widening the layer range; null when memory ran out.
  static TTemplate* ParseTemplate(const resLock& dictionary, CControl* owner, s32& lowest, s32& highest);
  // Whether every condition holds for the provider's current item (no conditions: always).
  static bool Matches(const TTemplate& tmpl, IInformationProvider* provider);
  static TItemDisplay* BuildDisplay(s32 item, const TTemplateList& templates, const TEnvironment& env);
  static void DestroyDisplay(TItemDisplay* display);
  static void DrawDisplayLayer(const TItemDisplay& display, s32 layer, CCanvas& canvas, const TDrawEnvironment& env);
  // The value text of a stat kind ("" for kinds without one), at most kMaxValueText characters.
  static void FormatValue(s32 kind, float value, float maximum, char* out, u32 size);

  // ---- the widget ----
  CInformationDisplay();
  ~CInformationDisplay() override;
  const char* GetClassName() const override { return "CInformationDisplay"; }
  void RegisterProperties() override;
  void Init(const resLock& entry, CContext* context, CGameDataManager* data) override;
  void Draw(CCanvas& canvas) override;
  void Tick() override;
  bool OnTouchDown(s32 x, s32 y, const void* touch) override;
  bool OnTouchUp(s32 x, s32 y, const void* touch) override;
  bool OnTouchMove(s32 x, s32 y, const void* touch) override;
  bool OnTouchOver(s32 x, s32 y, const void* touch) override;
  bool OnTap(s32 x, s32 y, const void* touch) override {
    (void)x, (void)y, (void)touch;
    return false;
  }
  // A grid walked from the keyboard or a pad while the display has the focus: Up and Down (Left and
  // Right in a horizontal grid) move the selection one item, the first move from no selection landing
  // on the first item, and the grid scrolls just enough to show it; OK (16 or 19) picks the selected
  // item as a tap on it does. A key is taken only when it does something, so the others (ESC) go on.
  bool OnKeyDown(s32 code) override;
  void CollectActions(dtl::vector<qot::HashStringNS>& names) override;
  void CollectActionProperties(dtl::vector<s32>& indices) override;
  static CControl* Make();

  // ---- reading, for tests and tools ----
  const TTemplateList& GetTemplates() const { return mTemplates; }
  const TItemDisplayList& GetDisplays() const { return mDisplays; }
  s32 GetLowestLayer() const { return mLowest; }
  s32 GetHighestLayer() const { return mHighest; }
  s32 GetPendingSelection() const { return mPending; }
  s32 GetAppliedSelection() const { return mApplied; }
  s32 GetHighlightCountdown() const { return mCountdown; }
  IInformationProvider* GetProvider() const { return mProvider; }
  // Displays built since load (each build of one item counts).
  u32 GetBuildCount() const { return mBuilds; }
  bool IsTouchActive() const { return mTouch.mActive; }
  float GetScrollMin() const { return mTouch.mRangeMin; }
  float GetScrollMax() const { return mTouch.mRangeMax; }

 private:
  struct TPressed {
    TTemplate* mTemplate = nullptr;
    s32 mItem = -1;
    s32 mButton = -1;
  };
  struct TTouch {
    bool mActive = false;
    float mStartX = 0, mStartY = 0, mLastX = 0, mLastY = 0;
    float mDistance = 0;
    float mScrollStart = 0;
    float mRangeMin = 0, mRangeMax = 0;
  };
  s32 Grid() const;
  void ResolveProviders();
  void CollectLayers();
  void Rebuild();
  void Synchronise();
  void DestroySlot(s32 item);
  void SelectItem(s32 item);
  TEnvironment Environment() const;
  // The control's size and its scale against the size it was loaded at.
  void Scale(float& w, float& h, float& sx, float& sy) const;
  void CellSize(float sx, float sy, float& cw, float& ch) const;
  s32 HitItem(s32 px, s32 py, float& cellX, float& cellY) const;
  void ReleaseButton();
  void RebuildSlot(s32 item);
  // What a tap on the pending item does once the touch is over: the click action, the selection,
  // and the item's own action when the display raises it.
  void PickPending();
  // The provider's selection and the applied one become the item (its display and the one before
  // rebuilt under "iconchange").
  void TakeSelection(s32 item);
  void MoveSelection(s32 item);
  // Gives back the displays far outside the visible items, so memory follows the view, not the list.
  void Evict(s32 firstVisible, s32 lastVisible, s32 perLine);
  static void DrawHighlight(void* user, CCanvas& canvas, s32 layer);

  TTemplateList mTemplates;
  TItemDisplayList mDisplays;
  dtl::vector<s32> mBuilt;  // the slots holding a display: eviction costs what is built, not the list
  s32 mLowest = 0, mHighest = 0;
  dtl::vector<s32> mLayers;  // ascending, each once
  IInformationProvider* mProvider = nullptr;
  IInformationProvider* mReference = nullptr;
  const void* mLastProvider = nullptr;  // identity only, never read through
  u32 mSeenGeneration = 0;              // the registry's generation when mLastProvider was taken
  bool mRebuild = true;
  float mReferenceWidth = 0.0f, mReferenceHeight = 0.0f;
  s32 mPending = -1, mApplied = -1;
  s32 mCountdown = 0;
  u32 mSeenStamp = 0;
  s32 mScrollTo = -1;
  s32 mKeepVisible = -1;  // an item the next draw scrolls into view, when it is not
  TPressed mPressed;
  TTouch mTouch;
  gfxGuiSpriteDesc mRating[4];
  u32 mBuilds = 0;
  // The item being drawn and its cell, for the highlight step.
  s32 mDrawingItem = -1;
  float mCellW = 0.0f, mCellH = 0.0f;
  float mRimW = 0.0f, mRimH = 0.0f;
};

}  // namespace qoz::gui
