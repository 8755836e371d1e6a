#pragma once
// Turns what the player does with the device into the local player's action events. It owns the
// "Controls" channel on which the HUD's touch controls report; the in-match (or dressing-room) module
// hands it touch, key and analogue-axis events and ticks it once per game frame.
#include "Game/CChannel.h"
#include "Game/WeakPtr.h"
#include "numeric/GVec.h"
#include "qot/input/TInputEvent.h"

namespace qoz::game {

class CTouchControl;
struct TMsgOnControl;
struct TMsgPublishControl;
struct TMsgSetAllControlsEnabled;
struct TMsgCancelHUDControls;
struct TMsgSetControlActive;
struct TMsgNotifyPlayerInactivity;
struct TMsgPauseGame;
struct TMsgEntityCreated;
struct TMsgPlayerDead;

class CPlayerInput : public CWeakRefTarget {
 public:
  // The control table's slots, by the names the HUD publishes controls under.
  enum ESlot : s32 {
    kCameraStick = 0,
    kPause,
    kMove,
    kMoveVirtual,
    kShootButton,
    kShootScreen,
    kWeapon,
    kCrouch,
    kAim,
    kContextualAction,
    kCamera,
    kKnife,
    kSecondaryWeapon,
    kBandages,
    kBandagesGui,
    kGadgets,
    kDressingRoomControl,
    kDressingRoomButton,
    kInvite,
    kUberControl,
    kSlotCount
  };
  // What a stick exposes of its knob to correct look steps (the stick itself is built later).
  class IStickKnob {
   public:
    virtual ~IStickKnob() = default;
    virtual float GetKnobOffsetX() const = 0;
    virtual float GetOffsetScale() const = 0;
    virtual bool IsHeld() const = 0;
  };

  explicit CPlayerInput(CChannel* level);
  ~CPlayerInput();
  CPlayerInput(const CPlayerInput&) = delete;
  CPlayerInput& operator=(const CPlayerInput&) = delete;

  int OnTouchEvent(const qot::input::TInputEventTouch& event);
  int OnKeyEvent(const qot::input::TInputEventButton& event);
  // 1 when the event was used.
  int OnAxisEvent(const qot::input::TInputEventStick& event);
  void Update();

  CChannel* GetControlsChannel() { return &mControls; }
  // The channel of the player entity the input drives; null when none.
  CChannel* GetControlledChannel() const { return mPlayer.Get(); }
  CTouchControl* GetControl(s32 slot) const;
  bool IsShooting() const;
  bool IsAiming() const;
  float GetMoveScale() const { return mMoveScale; }
  // Touches are ignored while set: the match sets it for frames the engine does not draw, so that
  // a touch lands only on controls the player can see.
  void SetInputSuspended(bool suspended) { mInputSuspended = suspended ? 1 : 0; }
  bool IsInputSuspended() const { return mInputSuspended != 0; }
  // The keyboard's movement keys are shared by every player input of the process.
  static void ClearMovementKeys();

  // ---- handlers ----
  void OnControl(const TMsgOnControl* msg);
  void OnPublishControl(const TMsgPublishControl* msg);
  void OnSetAllControlsEnabled(const TMsgSetAllControlsEnabled* msg);
  void OnCancelControls(const TMsgCancelHUDControls* msg);
  void OnSetControlActive(const TMsgSetControlActive* msg);
  void OnNotifyPlayerInactivity(const TMsgNotifyPlayerInactivity* msg);
  void OnPauseGame(const TMsgPauseGame* msg);
  void OnEntityCreated(const TMsgEntityCreated* msg);
  void OnPlayerDead(const TMsgPlayerDead* msg);

 private:
  struct PrivateData;

  void Send(s32 event, const GVec3<float>& vector = GVec3<float>(0.0f, 0.0f, 0.0f), bool flag = false);
  void ResetMovement();
  bool UberControlShown();
  void SendStyle();
  float KnobCorrection() const;

  CChannel mControls;
  WeakPtr<CChannel> mPlayer;
  WeakPtr<CChannel> mLevel;
  u8 mEnabled = 1;
  float mMoveScale = 1.0f;
  u8 mLookKeys[4] = {0, 0, 0, 0};  // right, left, up, down
  GVec3<float> mMove{0.0f, 0.0f, 0.0f};
  GVec2<float> mLookRate{0.0f, 0.0f};
  u8 mJoystickInUse = 0;
  u8 mLookIdle = 1;
  u8 mMoveCentred = 1;
  u8 mLookEndSent = 0;
  u8 mMoveReleaseSent = 0;
  u8 mMoveDirty = 0;
  GVec3<float> mLastSentMove{0.0f, 0.0f, 0.0f};
  u8 mInputSuspended = 0;
  PrivateData* mData = nullptr;
};

}  // namespace qoz::game
