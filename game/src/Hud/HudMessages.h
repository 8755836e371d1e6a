#pragma once
// The HUD's messages: what the level, the player input and the touch controls say to one another on
// the level channel and on the player input's "Controls" channel. Plain records; fields marked out are
// written by the handler.
#include "numeric/GVec.h"
#include "qot/input/TInputEvent.h"
#include "qot/strings/HashString.h"
#include "qot/types.h"
#include "res/resLock.h"

namespace qoz::game {

class CChannel;
class CHUDElement;
class CTouchControl;

enum EHUDDisplayMode : s32 {
  kHUDDisplayInGame = 0,
  kHUDDisplayPause = 1,
  kHUDDisplayEditor = 2,
};
constexpr u32 kHUDDisplayModeCount = 3;

// ---- level channel ----
struct TMsgShowElement {
  bool mShow = true;
  const char* mName = nullptr;
};
struct TMsgSetControlsChannel {
  CChannel* mChannel = nullptr;
};
struct TMsgGetControlsChannel {
  CChannel* mChannel = nullptr;  // out
};
// Holds the touch camera's axes still (non-zero) or frees them.
struct TMsgBlockAxis {
  u8 mBlockVertical = 0;
  u8 mBlockHorizontal = 0;
};

// ---- controls channel ----
// A touch as the platform reported it, in screen pixels.
struct TMsgMouseEvent {
  qot::input::TInputEventTouch mEvent;
};
struct TMsgFindControl {
  const char* mName = nullptr;
  CTouchControl* mControl = nullptr;  // out
};
struct TMsgFindControlInLayout {
  const CHUDElement* mControl = nullptr;
  bool mFound = false;  // out
};
struct TMsgHUDSetDefaultLayout {};
// The touch control method chosen in the options (0, 1 or 2); the HUD reads the settings again.
struct TMsgHUDSetControlMethod {
  s32 mMethod = 0;
};
struct TMsgHUDJoysticControlStyle {};
struct TMsgHUDSettingsControlStyle {};
struct TMsgEnumHUDControls {};
struct TMsgHUDControlAreaInfo {
  u32 mElementId = 0;
  float mCentreX = 0.0f, mCentreY = 0.0f, mExtentX = 0.0f, mExtentY = 0.0f;  // screen pixels
};
struct TMsgHUDControlAreaMoved {
  u32 mElementId = 0;
  float mX = 0.0f, mY = 0.0f;  // screen pixels
};
struct TMsgHUDSetLayout {
  qot::HashStringNS mMask;
  // 32 bits on the channel; any value but 0 applies the mask to the current display mode rather
  // than to the match's.
  s32 mInCurrentMode = 0;
};
struct TMsgHUDGetElementName {
  u32 mElementId = 0;
  qot::HashStringNS mName;  // out
  bool mFound = false;      // out
};
// Throws away the control areas the player moved in the HUD editor and not saved: every control goes
// back where it stood when the editor opened.
struct TMsgHUDDiscardControlAreaChanges {};
struct TMsgSetHUDDisplayMode {
  EHUDDisplayMode mMode = kHUDDisplayInGame;
};
struct TMsgPublishControl {
  CTouchControl* mControl = nullptr;
};
struct TMsgTouchButtonFeedback {
  CHUDElement* mControl = nullptr;
  s32 mState = 0;  // 2 crouched, 0 standing
};
struct TMsgStickFeedback {
  CTouchControl* mControl = nullptr;
  float mX = 0.0f, mY = 0.0f;
};

// What a touch control reports.
enum EControlReport : s32 {
  kControlPressed = 1,
  kControlReleasedInside = 2,
  kControlReleasedOutside = 3,  // or cancelled
  kControlTapped = 4,
  kControlMoved = 5,
  kControlSwiped = 6,
};
struct TMsgOnControl {
  s32 mKind = 0;
  CTouchControl* mControl = nullptr;
  float mX = 0.0f, mY = 0.0f, mZ = 0.0f;
};
struct TMsgSetAllControlsEnabled {
  u8 mEnabled = 1;
};
struct TMsgSetControlActive {
  s32 mIndex = -1;
  u8 mActive = 0;
};
struct TMsgNotifyPlayerInactivity {
  u8 mEnable = 0;
};
// On "Application": the player has not touched anything for the configured time.
struct TMsgPlayerInactivity {};

// ---- "Application" ----
// A running live event may hand an element a configuration of its own.
struct TMsgQueryHUDElementConfig {
  qot::HashStringNS mName;
  resLock mConfig;  // out
};

}  // namespace qoz::game
