#pragma once
// The base of every GUI widget. A control's state is a numbered set of typed properties in one
// property table: indices 0 to 9 are the base properties below, each widget registers its own from
// 10 on, in increasing order. The layout entry fills them; float properties can animate (each has an
// animator, see CPropertyInterpolator) and named control animations of the layout entry move them on
// actions. The base class redraws the control's canvas when something changed, offers the touch and
// key entry points the layout calls, and reports actions, loading and destruction to the GUI listeners.
#include <type_traits>

#include "gui/CPropertyInterpolator.h"
#include "gui/guiAPI.h"
#include "gui/guiSpriteProp.h"
#include "numeric/GColor.h"
#include "qot/dtl/vector.h"
#include "qot/ptable/CPropTable.h"
#include "qot/strings/HashString.h"
#include "res/resFileId.h"
#include "res/resLock.h"

namespace qoz::gui {

class CCanvas;
class CLayout;
class CControlFactory;
class CGameDataManager;
class CGameDataQuery;
struct CContext;

class CControl {
 public:
  // What FindPropertyIndex answers for a name the control does not have; operations given it do nothing.
  static constexpr u32 kNoProperty = 0xF0DEAD;
  static constexpr u32 kMaxProperties = 64;
  enum EBaseProperty : u32 {
    kPropName = 0,
    kPropType = 1,
    kPropX = 2,
    kPropY = 3,
    kPropWidth = 4,
    kPropHeight = 5,
    kPropAlpha = 6,
    kPropFocusable = 7,
    kPropFocused = 8,
    kPropVisible = 9,
    kFirstOwnProperty = 10,
  };

  // One track of a named control animation, as the layout entry describes it.
  struct TPropertyAnimation {
    qot::HashStringNS mName;
    u32 mIndex = 0;
    float mTo = 0.0f;
    float mFrom = 0.0f;
    bool mRelative = false;
    TAnimParams mParams;
    qot::HashStringNS mNextAnimation;
    qot::HashStringNS mFinishAction;
  };

  CControl();
  virtual ~CControl();
  CControl(const CControl&) = delete;
  CControl& operator=(const CControl&) = delete;

  // Reads the entry's "type", asks the factory for such a control and sets it up on the canvas and the
  // layout from the entry; null when the factory has no such type.
  static CControl* CreateFromResource(const resLock& entry, CCanvas* canvas, CContext* context,
                                      CGameDataManager* data, CLayout* layout, CControlFactory* factory);
  // Tells the listeners, then frees the control (null is ignored).
  static void Destroy(CControl* control);

  // ---- what widgets provide and may override ----
  virtual const char* GetClassName() const = 0;
  // Per frame, with the GUI's millisecond clock: animations advance, the canvas is redrawn when
  // something changed, a finished control animation chains or fires its action.
  virtual void Update(u32 now);
  virtual void Draw(CCanvas& canvas) = 0;
  // Once per fixed 33 ms GUI step.
  virtual void Tick() {}
  virtual bool OnKeyDown(s32 code);
  virtual bool OnKeyUp(s32 code);
  virtual bool OnKeyPhase3(s32 code);
  // Touch points are relative to the control's corner.
  virtual bool OnTouchDown(s32 x, s32 y, const void* touch);
  virtual bool OnTouchUp(s32 x, s32 y, const void* touch);
  virtual bool OnTouchMove(s32 x, s32 y, const void* touch);
  virtual bool OnTouchOver(s32 x, s32 y, const void* touch);
  virtual bool OnTap(s32 x, s32 y, const void* touch);
  virtual void CollectActions(dtl::vector<qot::HashStringNS>& names) { (void)names; }
  virtual void CollectActionProperties(dtl::vector<s32>& indices) { (void)indices; }
  // Registers the properties, reads the entry and reports the control loaded. Widgets that read
  // extra keys override it and call this one first.
  virtual void Init(const resLock& entry, CContext* context, CGameDataManager* data);
  // Calls RegisterBaseProperties, then registers the widget's own.
  virtual void RegisterProperties() = 0;
  virtual void OnPropertiesRegistered() {}
  // Whether the control belongs to the saved layout (controls made at run time for a moment do not).
  virtual bool IsPersistent() const { return true; }
  // How widgets report an action to the GUI listeners.
  virtual void FireAction(const qot::HashStringNS& name);
  virtual void OnLoaded(const resLock& entry);
  virtual void OnDestroy();

  // ---- registration ----
  void RegisterBaseProperties();
  // The index must be the number of properties registered so far (below 64); a registration out of
  // order is refused, since indices address the table by position. Only floats animate.
  template <class T>
  void RegisterProperty(u32 index, const qot::HashStringNS& name, const T& value, bool animatable = false,
                        ECurveType curve = kCurveBezier, s32 durationMs = 1000);

  // ---- lookup and reading ----
  u32 FindPropertyIndex(const qot::HashStringNS& name) const;
  u32 GetPropertyCount() const { return mTable.Size(); }
  qot::HashStringNS GetName() const { return GetHashStringProperty(kPropName); }
  float GetFloatProperty(u32 index) const;
  // What is displayed: the running animation's value, else the stored one.
  float GetCurrentFloatProperty(u32 index) const;
  void GetPosition(float& x, float& y) const;
  void GetSize(float& width, float& height) const;
  void GetCurrentPosition(float& x, float& y) const;
  void GetCurrentSize(float& width, float& height) const;
  bool GetBoolProperty(u32 index) const;
  qot::HashStringNS GetHashStringProperty(u32 index) const;
  qot::HashStringCS GetStringProperty(u32 index) const;
  GColor<float> GetColorProperty(u32 index) const;
  // The colour with its alpha multiplied by the displayed alpha of the control.
  GColor<float> GetColorWithAlpha(u32 index) const;
  resFileId GetResFileIdProperty(u32 index) const;
  guiSpriteProp GetSpriteProperty(u32 index) const;
  CPropTable GetPropTableProperty(u32 index) const;
  bool CanTakeFocus() const;
  bool IsFocused() const;
  bool IsPressed() const { return mPressed; }
  // For an animatable property: whether every animator of the control has settled; otherwise whether
  // the property's entry is marked modified.
  bool IsPropertyChanged(u32 index) const;
  void ClearPropertyChanged(u32 index);
  bool AreAnimationsFinished() const;

  // ---- writing ----
  // Non-finite values are refused. An equal value without the immediate flag changes nothing.
  void SetFloatProperty(u32 index, float value, const TAnimParams& params);
  void SetFloatProperty(u32 index, float value, bool immediate);
  void SetPosition(float x, float y, bool immediate);
  void SetSize(float width, float height, bool immediate);
  // Moves the displayed value of an animatable property at once, leaving the stored one.
  void SetCurrentFloatProperty(u32 index, float value);
  void SetBoolProperty(u32 index, bool value);
  void SetHashStringProperty(u32 index, const qot::HashStringNS& value);
  void SetStringProperty(u32 index, const qot::HashStringCS& value);
  void SetColorProperty(u32 index, const GColor<float>& value);
  void SetResFileIdProperty(u32 index, const resFileId& value);
  void SetSpriteProperty(u32 index, const guiSpriteProp& value);
  void SetPropTableProperty(u32 index, const CPropTable& value);

  // ---- animation ----
  // Gives, changes or (curve none) removes the animator of a float property.
  void SetAnimationMode(u32 index, ECurveType curve, s32 durationMs);
  void PlayControlAnimation(const qot::HashStringNS& name);
  bool HasAnimator(u32 index) const { return index < kMaxProperties && (mAnimatedMask >> index) & 1u; }
  const CPropertyInterpolator* GetAnimator(u32 index) const;
  const dtl::vector<TPropertyAnimation>& GetControlAnimations() const { return mAnimations; }
  const qot::HashStringNS& GetPendingNextAnimation() const { return mPendingNext; }
  const qot::HashStringNS& GetPendingFinishAction() const { return mPendingFinish; }
  // ---- game data ----
  // The query a "datasources" entry bound the property to; null when it has none or its provider was
  // not registered (the property then reads its stored value).
  const CGameDataQuery* GetBinding(u32 index) const;
  bool IsBoundToGameData(u32 index) const { return GetBinding(index) != nullptr; }

  // ---- loading ----
  // Reads the values of a layout entry (or a configuration's partial entry) over the current ones.
  void LoadProperties(const resLock& entry);

  // ---- the layout's side ----
  CCanvas* GetCanvas() const { return mCanvas; }
  void SetCanvas(CCanvas* canvas) { mCanvas = canvas; }
  CLayout* GetLayout() const { return mLayout; }
  void SetLayout(CLayout* layout) { mLayout = layout; }
  CContext* GetContext() const { return mContext; }
  // Places the canvas at the control's displayed area and draws into it when visible.
  void LayoutPass() { RefreshCanvas(); }
  void SetTouchDownPoint(float x, float y) {
    mTouchDownX = x;
    mTouchDownY = y;
  }
  void GetTouchDownPoint(float& x, float& y) const {
    x = mTouchDownX;
    y = mTouchDownY;
  }
  void GetTouchPoint(float& x, float& y) const {
    x = mTouchX;
    y = mTouchY;
  }
  // Forces a redraw at the next update.
  void Invalidate() { mRefresh = true; }
  const CPropTable& GetPropTable() const { return mTable; }
  // The table as registration left it, before the layout entry's values.
  const CPropTable& GetDefaults() const { return mDefaults; }
  // Counts every write and registration; the next update redraws when it moved.
  u32 GetChangeCount() const { return mChangeCount; }

 protected:
  // The listeners of the control's GUI system (nothing without one).
  void Notify(u32 kind, const qot::HashStringNS& name, const guiEventInfo& info);

 private:
  static void ReportBadRegistration(const char* name, u32 index);
  template <class T>
  const T* Read(u32 index) const;
  template <class T>
  T* Write(u32 index);
  u32 AnimatorSlot(u32 index) const;
  CPropertyInterpolator* Animator(u32 index);
  struct TBinding {
    u32 mIndex = 0;
    CGameDataQuery* mQuery = nullptr;
    u32 mSeen = 0;  // the query's change time when the control last drew
  };
  void RefreshCanvas();
  // The binding a set writes through to: none while a layout entry's values are being read.
  const CGameDataQuery* WriteThrough(u32 index) const;
  // "datasources": property name -> parameter description.
  void ReadDatasources(const resLock& sources);
  // Whether a bound provider changed since the last look.
  bool BindingsChanged();
  void ReadValue(u32 index, const resLock& cell);
  void ReadAnimationSettings(const resLock& settings);
  void ReadControlAnimations(const resLock& animations);
  void ReadOffscreen(const resLock& offscreen);
  bool ReadTrack(const qot::HashStringNS& animation, u32 index, const resLock& description, TPropertyAnimation& out);

  CPropTable mTable;
  u32 mReserve = 0;
  bool mSizingPass = false;
  bool mReadingLayout = false;  // values read from a layout entry are not written through to game data
  u32 mChangeCount = 0;
  u32 mSeenChangeCount = 0;
  dtl::vector<CPropertyInterpolator> mAnimators;  // one per set bit of mAnimatedMask, in index order
  u64 mAnimatedMask = 0;
  dtl::vector<TPropertyAnimation> mAnimations;
  qot::HashStringNS mPendingNext;
  qot::HashStringNS mPendingFinish;
  CCanvas* mCanvas = nullptr;
  bool mRefresh = false;
  float mTouchX = 0.0f;
  float mTouchY = 0.0f;
  float mTouchDownX = 0.0f;
  float mTouchDownY = 0.0f;
  bool mPressed = false;
  CContext* mContext = nullptr;
  CGameDataManager* mData = nullptr;
  CLayout* mLayout = nullptr;
  CPropTable mDefaults;
  dtl::vector<TBinding> mBindings;
};

template <class T>
void CControl::RegisterProperty(u32 index, const qot::HashStringNS& name, const T& value, bool animatable,
                                ECurveType curve, s32 durationMs) {
  if (mSizingPass) {
    mReserve += CPropTypeBuilder<T>::Value()->GetStorageSize() + 8;
    return;
  }
  if (index >= kMaxProperties || index != mTable.Size()) {
    ReportBadRegistration(name.c_str(), index);
    return;
  }
  if (mTable.Add<T>(name, value) == CPropTable::npos) return;
  ++mChangeCount;
  if constexpr (std::is_same_v<T, float>) {
    if (animatable && curve != kCurveNone) {
      mAnimators.push_back(CPropertyInterpolator(value, curve, durationMs));
      mAnimatedMask |= u64(1) << index;
    }
  } else {
    (void)animatable;
    (void)curve;
    (void)durationMs;
  }
}

}  // namespace qoz::gui
