#pragma once
// The HUD elements the player touches. A touch control knows the player input's "Controls" channel
// (asked from the HUD when it is made), is offered touches only while active, and reports what happens
// to it as TMsgOnControl on that channel. CMultiControl ("MultiControl") is a group of child elements
// moved as one.
#include "Game/WeakPtr.h"
#include "Hud/CHUDElement.h"
#include "qot/dtl/vector.h"
#include "qot/input/TInputEvent.h"

namespace qoz::game {

class CChannel;

class CTouchControl : public CHUDElement {
 public:
  enum EControlType : s32 {
    kButton = 0,
    kStick = 1,
    kWeapon = 2,
    kCamera = 3,
    kMulti = 4,
  };

  CTouchControl(const char* name, u32 id, const resLock& config, CChannel* hud, const resLock& parameters,
                IHUDDrawer* drawer);

  s32 GetCategory() const override { return 1; }
  // The base reset, then the pending active state takes over (a control going inactive is cancelled).
  void Reset() override;
  // The event's position is in design coordinates; true when the control consumed it.
  virtual bool OnTouch(const qot::input::TInputEventTouch& event) = 0;
  virtual void GetBounds(GVec2<float>& centre, GVec2<float>& extent) const;
  // Drops the touch being tracked.
  virtual void Cancel() = 0;
  virtual s32 GetControlType() const = 0;
  virtual void PublishControls(CChannel* channel) { (void)channel; }

  void SetActive(bool active);
  void SetPendingActive(bool active) { mPendingActive = active; }
  bool IsActive() const { return mActive; }
  bool IsPendingActive() const { return mPendingActive; }
  // Null when no player input exists (or it went away).
  CChannel* GetControlsChannel() const { return mControlsChannel.Get(); }

 protected:
  // Sends the report on the controls channel; nothing without one.
  void Report(s32 kind, float x = 0.0f, float y = 0.0f, float z = 0.0f);
  // The idle / pressed fade's timer after a frame: down while held, up while idle, within 0..duration.
  static s32 StepPressFade(s32 timer, s32 duration, bool held, u32 elapsedMs);

 private:
  WeakPtr<CChannel> mControlsChannel;
  bool mActive = true;
  bool mPendingActive = true;
};

class CMultiControl final : public CTouchControl {
 public:
  CMultiControl(const char* name, u32 id, const resLock& config, CChannel* hud, const resLock& parameters,
                IHUDDrawer* drawer);
  ~CMultiControl() override;

  void Update(u32 elapsedMs) override;
  void SetPosition(const GVec2<float>& position) override;
  const GVec2<float>& GetPosition() const override { return mPosition; }
  void Reset() override;
  bool OnTouch(const qot::input::TInputEventTouch& event) override;
  void GetBounds(GVec2<float>& centre, GVec2<float>& extent) const override;
  void Cancel() override;
  s32 GetControlType() const override { return kMulti; }
  void PublishControls(CChannel* channel) override;

  u32 GetChildCount() const { return mChildren.size(); }
  CHUDElement* GetChild(u32 index) const { return index < mChildren.size() ? mChildren[index].mElement : nullptr; }

 private:
  struct TChild {
    CHUDElement* mElement = nullptr;
    GVec2<float> mOffset;
  };
  GVec2<float> mPosition;
  dtl::vector<TChild> mChildren;
};

CHUDElement* CreateMultiControl(const char* name, u32 id, const resLock& config, CChannel* hud,
                                const resLock& parameters, IHUDDrawer* drawer);

}  // namespace qoz::game
