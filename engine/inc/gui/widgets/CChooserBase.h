#pragma once
// The option choosers: a row (or column) of options, one selected, changed by dragging, swiping or
// tapping. The options come from a named game-data provider, or from the layout entry's "options"
// array through a private simple list provider. The base renders each option's text into an image
// and handles touches; derived choosers draw. The native pickers hand the choice to the platform's
// widgets (sal/native_pickers.h) and, where the platform has none, draw themselves.
//
// "selectedoption" is a continuous position: option i is selected at i + 0.5.
#include "gfx/api/CGuiSprite.h"
#include "gui/CControl.h"
#include "gui/widgets/NativeStandIn.h"
#include "gut/CGameDataQuery.h"
#include "gut/GuiServices.h"
#include "qot/dtl/string.h"
#include "qot/dtl/vector.h"

namespace qoz::gui {

class CControlFactory;
class CFontManager;

// Gives the factory its chooser, slider, menu and drop-down types.
void RegisterChooserWidgets(CControlFactory* factory);

// The provider of a chooser's own "options": the text of option i answers the query of kind i.
class CSimpleListProvider : public IGameDataProvider {
 public:
  struct TListOption {
    qot::HashStringNS mId;  // empty for plain-text options
    dtl::string mText;
  };
  qot::HashStringNS GetName() override { return qot::HashStringNS("simplelist"); }
  using IGameDataProvider::GetString;
  const char* GetString(const CGameDataQuery& query) override;
  void BindQuery(CGameDataQuery* query, const resLock& description) override {
    (void)query;
    (void)description;
  }
  // Ids become options translated by the translation provider (their own text without one); strings
  // become plain-text options; other cells are skipped.
  void Fill(const resLock& options, CGameDataManager* data);
  const dtl::vector<TListOption>& GetOptions() const { return mOptions; }

 private:
  dtl::vector<TListOption> mOptions;
};

class CChooserBase : public CControl {
 public:
  enum : u32 {
    kSelectedOption = 10, kOnSelect, kFont, kCycling, kOptionWidth, kSingleClick, kVertical, kOptionHeight,
    kProvider, kQuery, kCount
  };
  // A layout's "count" beyond this builds no more options: each one is a texture.
  static constexpr u32 kMaxOptions = 1024;
  // Swipes shorter than this stay a drag within the option; taps travel less than kTapDistance.
  static constexpr float kSwipeDistance = 24.0f;
  static constexpr float kTapDistance = 6.0f;
  // Key codes: the arrows, and a pad's left and right shoulder buttons.
  enum : s32 { kKeyUp = 12, kKeyDown = 13, kKeyLeft = 14, kKeyRight = 15, kKeyShoulderLeft = 72,
               kKeyShoulderRight = 74 };

  struct TChooserOption {
    CGameDataQuery mQuery;
    gfxGuiSpriteDesc mImage;
    u32 mChangeTime = 0;
  };

  CChooserBase() = default;
  ~CChooserBase() override;

  const char* GetClassName() const override { return "CChooserBase"; }
  void Draw(CCanvas& canvas) override;
  bool OnTouchDown(s32 x, s32 y, const void* touch) override;
  bool OnTouchUp(s32 x, s32 y, const void* touch) override;
  bool OnTouchMove(s32 x, s32 y, const void* touch) override;
  // While focused: the arrows along the strip (Left and Right, Up and Down on a vertical one) and a
  // pad's shoulders step to the neighbouring option, as a tap beside the middle does.
  bool OnKeyDown(s32 code) override;
  void CollectActions(dtl::vector<qot::HashStringNS>& names) override;
  void CollectActionProperties(dtl::vector<s32>& indices) override;
  void Init(const resLock& entry, CContext* context, CGameDataManager* data) override;
  void RegisterProperties() override;
  void OnPropertiesRegistered() override;

  // The options built (0 when the named provider is not registered: nothing to show).
  u32 GetOptionCount() const;
  // "" for an index at or past the count.
  const char* GetOptionText(u32 index);
  // An empty sprite for an index out of range; rendered again when the provider's change time for
  // the option moved.
  gfxGuiSpriteDesc GetOptionTexture(u32 index);
  // The provider the options come from now (null when the named one is not registered).
  IGameDataProvider* GetProvider() const;
  bool OwnsProvider() const { return mOwned != nullptr; }

 protected:
  void RegisterChooserProperties();
  // Raises "onselect" when it is not empty.
  void Select();
  CGameDataManager* GetData() const { return mData; }

 private:
  void BuildOptions();
  void ReleaseOptions();
  void Render(TChooserOption& option, IGameDataProvider* provider);
  float Axis(s32 x, s32 y) const { return GetBoolProperty(kVertical) ? float(y) : float(x); }
  // The option size along the axis; 0 means the control's.
  float OptionSize() const;
  float ControlSpan() const;

  CGameDataManager* mData = nullptr;
  CSimpleListProvider* mOwned = nullptr;
  IGameDataProvider* mNamed = nullptr;  // looked up at load; used only while it stays registered
  dtl::vector<TChooserOption*> mOptions;
  bool mMoved = false;
  float mDownSelection = 0.0f;
  float mDownAxis = 0.0f;
  float mLastAxis = 0.0f;
  float mGrab = 0.0f;
  float mTravelled = 0.0f;
};

// The drawing of a chooser's strip: the options slide along one axis, the selected one centred,
// fading towards the ends. Shared by the simple chooser and the picker drawn in place of a native one.
struct TStripStyle {
  GColor<float> mText = GColor<float>(1, 1, 1, 1);
  GColor<float> mSelected = GColor<float>(1, 1, 0, 1);
};
// One option on the strip: its centre along the axis and its fade towards the strip's ends.
struct TStripItem {
  u32 mIndex = 0;
  float mCentre = 0.0f;
  float mFade = 0.0f;
  bool mSelected = false;
};
void LayOutChooserStrip(const CChooserBase& chooser, dtl::vector<TStripItem>& items);
void DrawChooserStrip(CChooserBase& chooser, CCanvas& canvas, const TStripStyle& style);

// A one-wheel picker of the platform ("choose"). Where the platform has none it draws itself as a
// chooser strip and takes touches as any chooser does, except while native views are hidden.
class CNativeChoosePicker : public CChooserBase {
 public:
  ~CNativeChoosePicker() override;
  const char* GetClassName() const override { return "CNativeChoosePicker"; }
  void Draw(CCanvas& canvas) override;
  void Tick() override;
  void Init(const resLock& entry, CContext* context, CGameDataManager* data) override;
  bool OnTouchDown(s32 x, s32 y, const void* touch) override;
  // The choice goes back into "selectedoption" (the row itself) before the control goes.
  void OnDestroy() override;
  u32 GetNativeHandle() const { return mPicker; }
  static CControl* Make();

 private:
  u32 mPicker = 0;
  CNativeStandIn mStandIn;
};

// A day/month/year picker of the platform ("date"), read back every fixed step. Where the platform
// has none it draws the date itself: a tap on the upper half of the day, month or year steps it up,
// on the lower half down (neither drawn nor touched while native views are hidden).
class CNativeDatePicker : public CControl {
 public:
  enum : u32 { kSelectedDay = 10, kSelectedMonth, kSelectedYear, kMinYear, kMaxYear };
  ~CNativeDatePicker() override;
  const char* GetClassName() const override { return "CNativeDatePicker"; }
  void RegisterProperties() override;
  void Init(const resLock& entry, CContext* context, CGameDataManager* data) override;
  void Draw(CCanvas& canvas) override;
  void Tick() override;
  bool OnTouchDown(s32 x, s32 y, const void* touch) override;
  bool OnTap(s32 x, s32 y, const void* touch) override;
  void OnDestroy() override;
  u32 GetNativeHandle() const { return mPicker; }
  // The date the drawn picker shows (where the platform has no picker).
  void GetDrawnDate(s32& day, s32& month, s32& year) const {
    day = mDay, month = mMonth, year = mYear;
  }
  static CControl* Make();

 private:
  void Release();
  void Clamp();
  u32 mPicker = 0;
  s32 mDay = 1, mMonth = 1, mYear = 2000;
  gfxGuiSpriteDesc mImages[3];
  s32 mShown[3] = {0, 0, 0};
  CNativeStandIn mStandIn;
};

}  // namespace qoz::gui
