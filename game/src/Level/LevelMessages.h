#pragma once
// The level's messages: the load statuses, the per-tick, render and post-update sequence, the level
// cache, and what the level asks of its camera, fade screen and HUD. Plain records sent on "Level",
// "Entities" or "Application"; fields marked out are written by the handler.
#include "Entities/CPositionDesc.h"
#include "Game/CComponentContainer.h"
#include "numeric/GColor.h"
#include "qot/net/qotNetInt64.h"
#include "qot/types.h"
#include "res/resLock.h"

namespace qoz::game {

class CEntity;
class CLevel;
class CTagList;

// The statuses a level goes through, in order. The level reacts to 2, 4, 7 and 9.
enum ELevelStatus : s32 {
  kLevelCreated = 0,
  kCustomizerLevelCreated = 1,
  kLevelInitialised = 2,
  kLevelStartLoading = 3,
  kLevelSceneLoaded = 4,
  kLevelLoadingError = 5,
  kLevelLoadFinished = 6,
  kLevelNoLoadingErrors = 7,
  kLevelReady = 8,
  kLevelReadyToPlay = 9,
  kLevelUnloading = 10,
  kLevelUnloaded = 11,
  kLevelGoingAway = 12,
  kCustomizerLevelGoingAway = 13,
};

struct TMsgLevelStatusChanged {
  s32 mStatus = -1;
  qotNetInt64 mNetId;  // invalid unless the status carries a peer (8)
  CLevel* mLevel = nullptr;
};

// The level ticks 30 times a second; the time is tick x 1000 / 30 taken in 32 bits.
constexpr u32 kLevelTicksPerSecond = 30;
inline u32 LevelTickTimeMs(u32 tick) { return tick * 1000u / kLevelTicksPerSecond; }

struct TMsgOnTick {
  u32 mTick = 0;
  u32 mTimeMs = 0;
};
struct TMsgOnRender {
  u32 mValue = 0;
};
struct TMsgOnPostUpdate {
  s32 mElapsed = 0;
};

// The per-tick steps carry copies of the tick (TMsgUpdateMotor, which carries nothing, is the
// motors'); the render and post-update steps a copy of the frame's value. One record shape, a type
// per step, so each step has its own handlers.
template <int Step>
struct TTickStep {
  u32 mTick = 0;
  u32 mTimeMs = 0;
};
using TMsgUpdateController = TTickStep<0>;
using TMsgUpdateActions = TTickStep<1>;
using TMsgUpdateAwards = TTickStep<2>;
using TMsgUpdateAnimator = TTickStep<3>;
using TMsgUpdateMatchController = TTickStep<4>;
using TMsgEndOfTickEvents = TTickStep<5>;

template <int Step, class T>
struct TFrameStep {
  T mValue = 0;
};
using TMsgRenderEntities = TFrameStep<0, u32>;
using TMsgRenderHUD = TFrameStep<1, u32>;
using TMsgRenderLevelCarpet = TFrameStep<2, u32>;
using TMsgOnPostUpdateHUD = TFrameStep<3, s32>;

struct TMsgLinkCameraToEntity {
  s32 mEntityId = -1;
};

struct TMsgFadeScreen {
  s32 mFadeType = 0;  // 0 colour to scene, 1 scene to colour
  float mTime = 0.0f;
  bool mAutoDisable = false;
  GColor<float> mColor{0.0f, 0.0f, 0.0f, 0.0f};
};

// The match's word that a player died, posted (delayed) on "Level" on every peer that saw the
// damage report leaving the victim without life.
struct TMsgPlayerKilled {
  enum EFlags : u8 { kKillerIsLocal = 1, kVictimIsLocal = 2 };
  qotNetInt64 mKillerNetId;  // invalid when no player owns the attacker (a level hazard)
  qotNetInt64 mVictimNetId;
  s32 mKillerEntityId = -1;
  s32 mVictimEntityId = -1;
  s32 mSourceIndex = -1;  // the description of what dealt the damage
  s32 mBodyPart = -1;     // 0 the head
  CPositionDesc mVictimPlacement;
  s32 mWeaponItem = -1;  // the victim's weapon in hand, -1 none
  u8 mFlags = 0;
};
// The match's word that a player's entity was made (at each spawn and respawn), on the level channel.
struct TMsgPlayerCreated {
  qotNetInt64 mPlayerId;
  CEntity* mEntity = nullptr;
  u8 mLocal = 0;
};
// The award manager's report of an award to its owner, on the owner's channel. Amounts are what was
// gained since the previous report.
struct TMsgAwardGiven {
  u32 mOwnerId = 0xFFFFFFFFu;
  s32 mDetectorKind = -1;
  float mExperience = 0.0f;
  float mMatchScore = 0.0f;
  s32 mGrindCoins = 0;
  s32 mPremiumCoins = 0;
  s32 mDogtags = 0;
  const char* mText = nullptr;  // a translation key
  const char* mIcon = nullptr;
  s32 mExtra = -1;
  s32 mPendingAmount = 0;
  const CTagList* mTags = nullptr;
};
// Further award descriptions for an entity's award manager (a list of dictionaries), sent on the
// entity's channel by the live events.
struct TMsgAddAwardsConfig {
  resLock mAwards;
};
// TMsgPickupItem (a granted pick-up taken) is in Level/PickUpMessages.h.
// On "Application": the match is in its last stretch.
struct TMsgMatchHurryUp {
  s32 mRemainingSeconds = -1;  // whole seconds left; -1 = no limit
};
// The local player's entity died (no field is read by the player input).
struct TMsgPlayerDead {
  s32 mEntityId = -1;
};

// Level scripts re-arm the triggers that fired.
struct TMsgResetTriggers {};

struct TMsgCancelHUDControls {
  s32 mControl = -1;  // -1 all
};

// What survives a rebuild of the match: each part of the level keeps one record in it by class.
struct TLevelCacheData : CComponentContainer {};

struct TMsgFillLevelCacheData {
  TLevelCacheData* mCache = nullptr;
  bool mFlag = false;
};
struct TMsgRestoreLevelCacheData {
  TLevelCacheData* mCache = nullptr;
};

}  // namespace qoz::game
