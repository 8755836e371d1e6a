#include "Hud/CPlayerInput.h"

#include <strings.h>

#include <cmath>

#include "Actions/ActionNames.h"
#include "App/AppMessages.h"
#include "Data/CGameParams.h"
#include "Entities/CEntity.h"
#include "Entities/ComponentMessages.h"
#include "Entities/EntityMessages.h"
#include "Entities/EntityTypes.h"
#include "Game/CChannelRegistry.h"
#include "Hud/CTouchControl.h"
#include "Hud/HudMessages.h"
#include "Level/LevelMessages.h"
#include "gut/CGameApp.h"
#include "gut/CGameStates.h"
#include "qot/mem/CreateObjects.h"

namespace qoz::game {

namespace {

using V3 = GVec3<float>;

const char* const kSlotNames[CPlayerInput::kSlotCount] = {
    "Camera_Stick", "Pause",  "Move",     "Move_Virtual",     "ShootButton",   "Shoot_Screen", "Weapon",
    "Crouch",       "Aim",    "ContextualAction", "Camera", "Knife",         "SecondaryWeapon",
    "Bandages",     "Bandages_GUI", "Gadgets", "DressingRoomControl", "DressingRoomButton", "Invite", "UberControl"};

// The events sent, looked up once by name.
enum EEvent {
  kMovement, kLookAt, kLookAtBegin, kLookAtEnd, kShoot, kCancelShoot, kReloadWeapon, kSelectWeapon, kAimEvent,
  kCrouchChanged, kContextual, kPauseEvent, kSwapWeaponDown, kSwitchWeaponMode, kUseBandage, kUseGadget,
  kRotationUpdate, kRotationStart, kRotationFinish, kPlayerDisturbed, kSuicide, kEventCount
};
const char* const kEventNames[kEventCount] = {
    "movement",    "look_at",     "look_at_begin", "look_at_end",  "shoot",            "cancel_shoot",
    "reload_weapon", "select_weapon", "aim",       "crouch_changed", "contextual_action", "pause",
    "swap_weapon_down", "switch_weapon_mode", "use_bandage", "use_gadget", "player_rotation_update",
    "player_rotation_start", "player_rotation_finish", "player_disturbed", "suicide"};

s32 EventId(EEvent e) {
  static s32 ids[kEventCount];
  static bool ready = false;
  if (!ready) {
    for (u32 i = 0; i < kEventCount; ++i) ids[i] = GetActionEventFromName(kEventNames[i]);
    ready = true;
  }
  return ids[e];
}

// Forward, back, left, right: shared by every player input.
float gMoveKeys[4] = {0.0f, 0.0f, 0.0f, 0.0f};

// The two movement blocks (forward, back, left, right) and their values while held; the look keys
// (right, left, up, down).
constexpr s32 kMoveKeys[2][4] = {{44, 54, 53, 55}, {12, 13, 14, 15}};
constexpr float kMoveValues[4] = {1.0f, -1.0f, -1.0f, 1.0f};
constexpr s32 kLookKeyCodes[4] = {66, 68, 58, 67};

constexpr float kLookKeyStep = 0.06f;
constexpr s32 kFramesPerSecond = 30;
constexpr s32 kBackKey = 24;

CChannel* NamedChannel(const char* name) {
  CChannelRegistry* registry = CChannelRegistry::Get();
  return registry ? registry->FindChannel(name) : nullptr;
}

float GameParam(const char* name) {
  const CGameParams* params = CGameParams::Get();
  return params ? params->GetParamByName(name) : 0.0f;
}

}  // namespace

struct CPlayerInput::PrivateData {
  // The HUD owns the controls and may go first (the match's end removes it while the level lives):
  // the table holds them weakly.
  WeakPtr<CTouchControl> mTable[kSlotCount];
  u8 mShooting = 0;
  u8 mAiming = 0;
  s32 mInactivityCounter = 0;
  s32 mInactivityLimit = 0;
  u8 mNotifyInactivity = 0;
};

CPlayerInput::CPlayerInput(CChannel* level) : mControls("Controls"), mLevel(level) {
  mData = cfg::CreateObject<PrivateData>(0);
  if (mData) {
    // Seconds to frames; a time that is not a number or would not fit counts as none.
    const double limit = double(GameParam("controls_inactivity_time")) * kFramesPerSecond;
    mData->mInactivityLimit = std::isfinite(limit) && limit > 0.0 && limit < 2147483647.0 ? s32(limit) : 0;
  }
  mControls.RegisterCallback<TMsgOnControl>(this, &CPlayerInput::OnControl);
  mControls.RegisterCallback<TMsgPublishControl>(this, &CPlayerInput::OnPublishControl);
  mControls.RegisterCallback<TMsgSetAllControlsEnabled>(this, &CPlayerInput::OnSetAllControlsEnabled);
  mControls.RegisterCallback<TMsgCancelHUDControls>(this, &CPlayerInput::OnCancelControls);
  mControls.RegisterCallback<TMsgSetControlActive>(this, &CPlayerInput::OnSetControlActive);
  mControls.RegisterCallback<TMsgNotifyPlayerInactivity>(this, &CPlayerInput::OnNotifyPlayerInactivity);
  mControls.RegisterCallback<TMsgPauseGame>(this, &CPlayerInput::OnPauseGame);
  if (level) {
    level->RegisterCallback<TMsgEntityCreated>(this, &CPlayerInput::OnEntityCreated);
    level->RegisterCallback<TMsgPlayerDead>(this, &CPlayerInput::OnPlayerDead);
  }
  // A maximum that is not above 0 would make the scale infinite and every movement not a number: the
  // stick's own range stands.
  const float max = GameParam("move_stick_max");
  mMoveScale = std::isfinite(max) && max > 0.0f ? 1.0f / max : 1.0f;
  if (level) level->SendMessage(TMsgSetControlsChannel{&mControls});
}

CPlayerInput::~CPlayerInput() {
  if (CChannel* level = mLevel.Get()) level->RemoveAllCallbacks(this);
  cfg::DestroyObject(0, mData);
  mData = nullptr;
  mPlayer = nullptr;
}

CTouchControl* CPlayerInput::GetControl(s32 slot) const {
  return mData && slot >= 0 && slot < kSlotCount ? mData->mTable[slot].Get() : nullptr;
}
bool CPlayerInput::IsShooting() const { return mData && mData->mShooting; }
bool CPlayerInput::IsAiming() const { return mData && mData->mAiming; }
void CPlayerInput::ClearMovementKeys() {
  for (float& k : gMoveKeys) k = 0.0f;
}

void CPlayerInput::Send(s32 event, const V3& vector, bool flag) {
  CChannel* player = mPlayer.Get();
  if (!player) return;
  TMsgActionEvent msg;
  msg.mEvent = EventId(EEvent(event));
  msg.mPlacement = CPositionDesc(vector);
  msg.mFlag = flag;
  msg.mValue = -1;
  player->SendMessage(msg);
}

void CPlayerInput::SendStyle() { mControls.SendMessage(TMsgHUDJoysticControlStyle{}); }

bool CPlayerInput::UberControlShown() {
  TMsgFindControlInLayout find;
  find.mControl = GetControl(kUberControl);
  mControls.SendMessage(find);
  return find.mFound;
}

float CPlayerInput::KnobCorrection() const {
  CTouchControl* stick = GetControl(kCameraStick);
  if (!stick || !stick->IsVisible()) return 0.0f;
  const IStickKnob* knob = dynamic_cast<const IStickKnob*>(stick);
  return knob ? knob->GetKnobOffsetX() * knob->GetOffsetScale() : 0.0f;
}

// ---- messages ----

void CPlayerInput::OnPublishControl(const TMsgPublishControl* msg) {
  if (!mData || !msg->mControl) return;
  for (s32 i = 0; i < kSlotCount; ++i) {
    if (strcasecmp(msg->mControl->GetName(), kSlotNames[i]) != 0) continue;
    mData->mTable[i] = msg->mControl;
    return;
  }
}

void CPlayerInput::OnSetControlActive(const TMsgSetControlActive* msg) {
  if (CTouchControl* control = GetControl(msg->mIndex)) control->SetActive(msg->mActive != 0);
}

void CPlayerInput::OnSetAllControlsEnabled(const TMsgSetAllControlsEnabled* msg) { mEnabled = msg->mEnabled; }

void CPlayerInput::OnNotifyPlayerInactivity(const TMsgNotifyPlayerInactivity* msg) {
  if (!mData) return;
  mData->mInactivityCounter = 0;
  mData->mNotifyInactivity = msg->mEnable;
}

void CPlayerInput::OnCancelControls(const TMsgCancelHUDControls*) { ResetMovement(); }
void CPlayerInput::OnPauseGame(const TMsgPauseGame*) { ResetMovement(); }
void CPlayerInput::OnPlayerDead(const TMsgPlayerDead*) { ResetMovement(); }

void CPlayerInput::OnEntityCreated(const TMsgEntityCreated* msg) {
  if (msg->mEntity && msg->mEntity->GetType() == ENTITY_TYPE_PLAYER) mPlayer = &msg->mEntity->mChannel;
}

void CPlayerInput::ResetMovement() {
  Send(kMovement);
  mMoveDirty = 0;
  mMoveCentred = 1;
  mMoveReleaseSent = 1;
  mLookEndSent = 0;
  mLookRate = GVec2<float>(0.0f, 0.0f);
}

void CPlayerInput::OnControl(const TMsgOnControl* msg) {
  if (!mEnabled || !mData) return;
  const CTouchControl* c = msg->mControl;
  const s32 kind = msg->mKind;
  const auto is = [&](s32 slot) { return c && mData->mTable[slot].Get() == c; };
  if (is(kInvite) && kind == kControlPressed) {
    if (CGameApp* app = CGameApp::GetInstance())
      if (CGameStates* states = app->GetService<CGameStates>()) states->RaiseAction(qot::HashStringNS("INGAME_INVITE_TRIGGER"));
  }
  if (is(kPause) && kind == kControlPressed) {
    if (CChannel* application = NamedChannel("Application")) {
      TMsgActionEvent pause;
      pause.mEvent = EventId(kPauseEvent);
      application->SendMessage(pause);
    }
  }
  if (!mPlayer.Get()) return;
  const V3 v3(msg->mX, msg->mY, msg->mZ);
  if (is(kMove) || is(kMoveVirtual)) {
    V3 v(mMoveScale * msg->mX, mMoveScale * msg->mY, mMoveScale * msg->mZ);
    const float length2 = v.x * v.x + v.y * v.y + v.z * v.z;
    if (length2 > 1.0f) {
      const float length = std::sqrt(length2);
      v = V3(v.x / length, v.y / length, v.z / length);
    }
    Send(kMovement, V3(-v.y, v.x, 0.0f));
  } else if (is(kShootButton) || is(kShootScreen)) {
    if (kind == kControlReleasedInside || kind == kControlReleasedOutside) {
      mData->mShooting = 0;
      Send(kCancelShoot);
    } else if (kind == kControlPressed) {
      mData->mShooting = 1;
    }
  } else if (is(kWeapon)) {
    if (kind == kControlSwiped) Send(kSwapWeaponDown);
    else if (kind == kControlReleasedInside) Send(kSelectWeapon);
  } else if (is(kBandages) || is(kBandagesGui)) {
    Send(kUseBandage, V3(0.0f, 0.0f, 0.0f), kind == kControlPressed);
  } else if (is(kAim)) {
    if (kind == kControlPressed) {
      mData->mAiming = !mData->mAiming;
      Send(kAimEvent, V3(0.0f, 0.0f, 0.0f), mData->mAiming);
    } else if (kind == kControlReleasedOutside && mData->mAiming) {
      mData->mAiming = 0;
      Send(kAimEvent, V3(0.0f, 0.0f, 0.0f), false);
    }
  } else if (is(kCrouch)) {
    if (kind == kControlPressed) Send(kCrouchChanged);
  } else if (is(kContextualAction)) {
    if (kind == kControlPressed) Send(kContextual);
  } else if (is(kCamera)) {
    if (kind == kControlMoved) {
      Send(kLookAt, V3(v3.x - KnobCorrection(), v3.y, v3.z));
    } else if (kind == kControlReleasedInside) {
      Send(kLookAtEnd);
    } else if (kind == kControlPressed) {
      Send(kLookAtBegin);
      if (NamedChannel("Controls") && UberControlShown()) mControls.SendMessage(TMsgHUDSettingsControlStyle{});
    }
  } else if (is(kCameraStick)) {
    const IStickKnob* knob = dynamic_cast<const IStickKnob*>(c);
    if (knob && knob->IsHeld()) {
      mData->mShooting = 1;
    } else {
      mData->mShooting = 0;
      Send(kCancelShoot);
    }
  } else if (is(kSecondaryWeapon)) {
    if (kind == kControlPressed) Send(kSwitchWeaponMode);
  } else if (is(kGadgets)) {
    if (kind == kControlPressed) Send(kUseGadget);
  } else if (is(kDressingRoomControl)) {
    if (kind == kControlMoved) Send(kRotationUpdate, v3);
    else if (kind == kControlReleasedInside) Send(kRotationFinish);
    else if (kind == kControlPressed) Send(kRotationStart);
  } else if (is(kDressingRoomButton)) {
    if (kind == kControlTapped) Send(kPlayerDisturbed);
  }
}

// ---- device events ----

int CPlayerInput::OnTouchEvent(const qot::input::TInputEventTouch& event) {
  if (!mEnabled || mInputSuspended) return 0;
  if (mData) mData->mInactivityCounter = 0;
  mControls.SendMessage(TMsgMouseEvent{event});
  return 0;
}

int CPlayerInput::OnAxisEvent(const qot::input::TInputEventStick& event) {
  if (!NamedChannel("Controls")) return 0;
  if (!UberControlShown() || !mPlayer.Get()) return 0;
  mJoystickInUse = 1;
  const float x = std::isfinite(event.mX) ? event.mX : 0.0f;
  const float y = std::isfinite(event.mY) ? event.mY : 0.0f;
  if (event.mStick == qot::input::EStick_Right) {
    mLookRate = GVec2<float>(x / 14.0f, y / 28.0f);
    if (mLookRate.x == 0.0f && mLookRate.y == 0.0f) mLookIdle = 1;
    else SendStyle();
    return 1;
  }
  if (event.mStick != qot::input::EStick_Left) return 0;
  const auto quantise = [](float v) { return std::fabs(v) < 0.1f ? 0.0f : std::trunc(v * 8.0f) * 0.125f; };
  mMove.x = quantise(x);
  mMove.y = quantise(y);
  if (mMove.x != 0.0f || mMove.y != 0.0f) {
    SendStyle();
    mMoveCentred = 0;
    mMoveReleaseSent = 0;
  }
  if (std::fabs(x) <= 0.1f && std::fabs(y) <= 0.1f) mMoveCentred = 1;
  mMoveDirty = 1;
  return 1;
}

int CPlayerInput::OnKeyEvent(const qot::input::TInputEventButton& event) {
  if (!mData) return 0;
  const s32 key = event.mKey;
  const bool down = event.mAction == qot::input::EButtonAction_Pressed;
  const bool up = event.mAction == qot::input::EButtonAction_Released;
  // A key let go is let go whatever becomes of the event: a release swallowed below (while the layout
  // shown has no "UberControl", as while dead, or while controls are disabled) would leave it held,
  // moving or looking on once keys count again.
  if (up) {
    for (const auto& block : kMoveKeys)
      for (u32 i = 0; i < 4; ++i)
        if (key == block[i]) gMoveKeys[i] = 0.0f;
    for (u32 i = 0; i < 4; ++i)
      if (key == kLookKeyCodes[i]) mLookKeys[i] = 0;
  }
  // Developer keys (modifier bit 0) share codes with the player's (the notifications' "<" is 60,
  // Delete's): they are never the player's controls.
  if (event.mModifiers & 1) return 0;
  if (NamedChannel("Controls") && key != kBackKey && !UberControlShown()) {
    mData->mShooting = 0;
    Send(kCancelShoot);
    return 0;
  }
  if (!mEnabled || !mPlayer.Get() || !NamedChannel("Controls")) return 0;
  mData->mInactivityCounter = 0;
  switch (key) {
    case 63:
      if (down) {
        Send(kCrouchChanged);
        SendStyle();
      }
      break;
    case 46:
      if (down) Send(kReloadWeapon);
      break;
    case 17: case 18: case 75: case 76:
      if (down) {
        Send(kReloadWeapon);
        SendStyle();
      }
      break;
    case 43:
      if (down) Send(kSwapWeaponDown);
      break;
    case 57:
      if (down) Send(kUseGadget);
      break;
    case 71: case 72:
      if (down) {
        Send(kUseGadget);
        SendStyle();
      } else if (up && key == 71) {
        CTouchControl* aim = GetControl(kAim);
        if (aim && aim->IsVisible()) {
          mData->mAiming = !mData->mAiming;
          Send(kAimEvent, V3(0.0f, 0.0f, 0.0f), mData->mAiming);
        }
        SendStyle();
      }
      break;
    case 60:
      if (down) Send(kSuicide);
      break;
    case 16:
      if (down) mData->mShooting = 1;
      else if (up) mData->mShooting = 0;
      break;
    case 73: case 74:
      if (down) {
        mData->mShooting = 1;
        SendStyle();
      } else if (up) {
        mData->mShooting = 0;
        Send(kCancelShoot);
      }
      break;
    default:
      break;
  }
  // The two movement blocks: each sends the style for any key going down.
  for (const auto& block : kMoveKeys) {
    for (u32 i = 0; i < 4; ++i)
      if (key == block[i]) gMoveKeys[i] = down ? kMoveValues[i] : (up ? 0.0f : gMoveKeys[i]);
    if (down) SendStyle();
  }
  float f = gMoveKeys[0] + gMoveKeys[1], r = gMoveKeys[2] + gMoveKeys[3];
  if (f != 0.0f || r != 0.0f) {
    const float length = std::sqrt(f * f + r * r);
    f /= length;
    r /= length;
  }
  CTouchControl* move = GetControl(kMove);
  if (move && move->IsActive() && !mJoystickInUse) {
    Send(kMovement, V3(f, r, 0.0f));
    mControls.SendMessage(TMsgStickFeedback{move, r, -f});
  }
  for (u32 i = 0; i < 4; ++i) {
    if (key != kLookKeyCodes[i]) continue;
    if (down) {
      mLookKeys[i] = 1;
      Send(kLookAtBegin);
    } else if (up) {
      mLookKeys[i] = 0;
      Send(kLookAtEnd);
    }
  }
  return 0;
}

void CPlayerInput::Update() {
  if (!mData) return;
  if (mData->mInactivityLimit >= 1) {
    if (mData->mInactivityCounter < 0x7FFFFFFF) ++mData->mInactivityCounter;
    if (mData->mNotifyInactivity && mData->mInactivityCounter >= mData->mInactivityLimit)
      if (CChannel* application = NamedChannel("Application")) application->SendMessage(TMsgPlayerInactivity{});
  }
  if (!mPlayer.Get()) return;
  if (mData->mShooting) Send(kShoot);
  if (mData->mAiming) Send(kAimEvent, V3(0.0f, 0.0f, 0.0f), true);
  if (mJoystickInUse) {
    const V3 moveVector(-mMove.y, mMove.x, 0.0f);
    if (!mMoveCentred && mMoveDirty) {
      const float dx = mMove.x - mLastSentMove.x, dy = mMove.y - mLastSentMove.y, dz = mMove.z - mLastSentMove.z;
      if (dx * dx + dy * dy + dz * dz > 0.01f) {
        Send(kMovement, moveVector);
        mMoveDirty = 0;
        mLastSentMove = mMove;
      }
    }
    if (mMoveCentred && !mMoveReleaseSent) {
      Send(kMovement, moveVector);
      mMoveReleaseSent = 1;
      mLastSentMove = mMove;
    }
    const bool atRest = mLookRate.x == 0.0f && mLookRate.y == 0.0f;
    if (!mLookEndSent && atRest) {
      Send(kLookAtEnd);
      mLookEndSent = 1;
    }
    const V3 look(-mLookRate.x, -mLookRate.y, 0.0f);
    if (mLookIdle) {
      if (!atRest) {
        Send(kLookAtBegin, look);
        mLookIdle = 0;
        mLookEndSent = 0;
      }
    } else {
      Send(kLookAt, look);
    }
  }
  if (!GetControl(kCameraStick)) return;
  static const V3 kSteps[4] = {V3(kLookKeyStep, 0, 0), V3(-kLookKeyStep, 0, 0), V3(0, kLookKeyStep, 0),
                               V3(0, -kLookKeyStep, 0)};
  for (u32 i = 0; i < 4; ++i) {
    if (!mLookKeys[i]) continue;
    V3 step = kSteps[i];
    step.x -= KnobCorrection();
    Send(kLookAt, step);
  }
}

}  // namespace qoz::game
