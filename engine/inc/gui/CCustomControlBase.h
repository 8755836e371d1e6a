#pragma once
// The base of the controls the game defines itself. A custom control is not a GUI control: the control
// factory wraps each one in a host (CCustomControlHost) that takes part in layouts and input like any
// control and calls these hooks. The custom control addresses its own properties from 0; the host
// keeps them from index 10 on, after the base properties.
#include "gui/CControl.h"
#include "gui/guiAPI.h"
#include "numeric/GVec.h"

namespace qoz::gui {

class CCustomControlHost;

class CCustomControlBase {
 public:
  static constexpr u32 kPropertyOffset = CControl::kFirstOwnProperty;

  CCustomControlBase() = default;
  virtual ~CCustomControlBase() = default;
  CCustomControlBase(const CCustomControlBase&) = delete;
  CCustomControlBase& operator=(const CCustomControlBase&) = delete;

  // With a lock on the control's layout entry, after its values were read.
  virtual void OnLoad(const resLock& entry) { (void)entry; }
  // Runs twice per load (a counting pass, then the real one): register here, nothing else.
  virtual void OnRegisterProperties() {}
  virtual void OnPropertiesRegistered() {}
  virtual void Draw(const guiCanvas& canvas) { (void)canvas; }
  virtual void Tick() {}
  virtual bool OnTouchDown(s32 x, s32 y, const void* touch);
  virtual bool OnTouchUp(s32 x, s32 y, const void* touch);
  virtual bool OnTouchMove(s32 x, s32 y, const void* touch);
  virtual bool OnTouchOver(s32 x, s32 y, const void* touch);
  virtual bool OnClick(s32 x, s32 y, const void* touch);
  // A key while the host has the focus; true when the control used it.
  virtual bool OnKeyDown(s32 code);
  virtual bool OnKeyUp(s32 code);
  virtual const char* GetTypeName() const { return "CCustomControlBase"; }

  CCustomControlHost* GetHost() const { return mHost; }

  // Custom property N is host property N + 10. Without a host, registrations and setters do nothing
  // and getters answer neutral values.
  template <class T>
  void RegisterProperty(u32 index, const qot::HashStringNS& name, const T& value);
  // Bound game data first, where the property is bound. An index whose host index would pass the
  // property table's 64 answers the neutral value too.
  float GetFloat(u32 index) const;
  float GetAnimatedFloat(u32 index) const;
  bool GetBool(u32 index) const;
  qot::HashStringNS GetHashString(u32 index) const;
  qot::HashStringCS GetHashStringCS(u32 index) const;
  GColor<float> GetColor(u32 index) const;
  // Alpha times the control's displayed alpha.
  GColor<float> GetColorWithAlpha(u32 index) const;
  resFileId GetResFileId(u32 index) const;
  // The sprite property resolved by the GUI's asset manager.
  gfxGuiSpriteDesc GetSpriteProp(u32 index) const;
  CPropTable GetPropTable(u32 index) const;
  void SetFloat(u32 index, float value);
  // With the property's own curve and duration when it animates.
  void AnimateFloat(u32 index, float value);
  // Curve kCurveNone removes the animation: later changes land at once.
  void SetFloatAnimation(u32 index, ECurveType curve, s32 durationMs);
  // An animated property: whether every animation of the control has landed; any other: whether the
  // stored value is marked changed.
  bool CheckProperty(u32 index) const;
  void ClearPropertyChanged(u32 index);

  GVec2<float> GetPosition() const;
  GVec2<float> GetSize() const;
  GVec2<float> GetAnimatedSize() const;
  qot::HashStringNS GetName() const;
  float GetAlpha() const;
  float GetAnimatedAlpha() const;
  void SetFocusable(bool focusable);
  bool IsFocused() const;
  bool IsPressed() const;
  // Resolved by the GUI system's asset manager; empty when the GUI is not running.
  gfxGuiSpriteDesc GetSprite(const resFileId& file) const;
  // Redraws at the next update even when nothing changed.
  void Invalidate();
  // Raises the action to the GUI listeners.
  void SendAction(const qot::HashStringNS& name);

 private:
  friend class CCustomControlHost;
  CControl* Host() const;
  // Host property of custom property N; kNoProperty when N + 10 would pass the table.
  static u32 HostIndex(u32 index) {
    return index < CControl::kMaxProperties - kPropertyOffset ? index + kPropertyOffset : CControl::kNoProperty;
  }
  CCustomControlHost* mHost = nullptr;
};

// The GUI control around one custom control, which it owns.
class CCustomControlHost : public CControl {
 public:
  explicit CCustomControlHost(CCustomControlBase* custom);
  ~CCustomControlHost() override;

  CCustomControlBase* GetCustom() const { return mCustom; }

  const char* GetClassName() const override { return "CustomControlBase"; }
  void Draw(CCanvas& canvas) override;
  void Tick() override;
  bool OnTouchDown(s32 x, s32 y, const void* touch) override;
  bool OnTouchUp(s32 x, s32 y, const void* touch) override;
  bool OnTouchMove(s32 x, s32 y, const void* touch) override;
  bool OnTouchOver(s32 x, s32 y, const void* touch) override;
  bool OnTap(s32 x, s32 y, const void* touch) override;
  bool OnKeyDown(s32 code) override;
  bool OnKeyUp(s32 code) override;
  // The custom control reads its entry before the listeners hear the control has loaded.
  void OnLoaded(const resLock& entry) override;
  void RegisterProperties() override;
  void OnPropertiesRegistered() override;

 private:
  CCustomControlBase* mCustom;
};

template <class T>
void CCustomControlBase::RegisterProperty(u32 index, const qot::HashStringNS& name, const T& value) {
  CControl* host = Host();
  if (!host || index >= CControl::kMaxProperties - kPropertyOffset) return;
  host->RegisterProperty<T>(index + kPropertyOffset, name, value, std::is_same_v<T, float>, kCurveBezier, 1000);
}

}  // namespace qoz::gui
