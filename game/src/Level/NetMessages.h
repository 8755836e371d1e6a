#pragma once
// The game messages a match keeps in step between devices: the records of the kinds the level and
// the match carry over the network adapter, beside those owned by the entities (shots, damage,
// reloads, weapon swaps, projectiles), the entity manager (id counters) and the application (end of
// match). Each kind's wire form is written and read field by field by NetMessageCodec.h.
#include "Entities/CPositionDesc.h"
#include "Entities/ComponentMessages.h"  // TMsgDamageDone, whose first 40 bytes travel
#include "qot/net/qotNetInt64.h"
#include "qot/types.h"

namespace qoz::game {

class CPlayerProfile;

// The owning player's slot lives in an entity id's top four bits; 0 is the level's own entities.
constexpr u32 kEntityOwnerMask = 0xF0000000u;

struct TMsgRequestPickUp {
  u32 mPickUpId = 0xFFFFFFFFu;
  u32 mRequesterId = 0xFFFFFFFFu;
};

// The host's answer to everyone; only a granted answer names the pick-up's dropper.
struct TMsgRequestPickUpResponse {
  u32 mPickUpId = 0xFFFFFFFFu;
  u32 mRequesterId = 0xFFFFFFFFu;
  u8 mGranted = 0;
  s32 mDropperId = -1;
};

// A kill reported to the host, which decides the drop.
struct TMsgCreatePickUpRequest {
  u32 mKillerId = 0xFFFFFFFFu;  // the killer's player entity id (owner bits only)
  u32 mVictimId = 0xFFFFFFFFu;
  u32 mWeaponIndex = 0xFFFFFFFFu;  // the killing weapon's entity description
  s16 mDogTags = 0;
  s16 mKillerFaction = -1;
  s16 mVictimFaction = 0x7FFF;
  GVec3<float> mPosition;  // where the victim died
  float mHeading = 0.0f;
};

// A pick-up every peer creates; also the record the pick-ups keep while it lives.
struct TMsgCreatePickUpResponse {
  static constexpr u32 kNameSize = 64;
  char mDescName[kNameSize] = {};
  u32 mEntityId = 0xFFFFFFFFu;
  GVec3<float> mPosition;
  float mHeading = 0.0f;
  s16 mFaction = -1;  // the victim's
  u32 mDropperId = 0xFFFFFFFFu;
  float mLife = -1.0f;  // -1: the description's own
};

struct TMsgCreatePlayer {
  qotNetInt64 mPlayerId;
  u32 mEntityId = 0xFFFFFFFFu;
  u8 mFlag = 0;
  float mInitialLife = -1.0f;
  CPositionDesc mPlacement;
};

struct TMsgEntityMovedNetwork {
  u32 mEntityId = 0xFFFFFFFFu;
  s16 mSequence = 0;
  CPositionDesc mPlacement;
  GVec3<float> mVelocity;
  GVec3<float> mDisplacement;
  u8 mSendFlag = 1;  // the broadcast's flag byte (1: reliable); not encoded
};

struct TMsgRespawnPlayer {
  qotNetInt64 mPlayerId;
};

struct TMsgEntityCrouchChanged {
  u32 mEntityId = 0xFFFFFFFFu;
  u8 mCrouching = 0;
};

struct TMsgResupplyRequest {
  u32 mRequesterId = 0xFFFFFFFFu;
  u32 mSupplierId = 0xFFFFFFFFu;
};
struct TMsgResupplyResponse {
  u32 mRequesterId = 0xFFFFFFFFu;
  u32 mSupplierId = 0xFFFFFFFFu;
};

// A match player's profile; the receiver owns it (it goes in its network form after the id).
struct TMsgRegisterNetworkProfile {
  const CPlayerProfile* mProfile = nullptr;
  qotNetInt64 mPlayerId;
};

struct TMsgExplosion {
  s32 mEntityId = -1;
  u32 mResponsibleId = 0xFFFFFFFFu;
  GVec3<float> mPosition;
  float mInnerRadius = 0.0f;
  float mOuterRadius = 0.0f;
  float mDamage = 0.0f;
  u32 mValue = 0xFFFFFFFFu;
};

// A player's score; the change bits say which counters moved.
struct TScore {
  static constexpr u32 kPackedSize = 35;
  qotNetInt64 mPlayerId;
  u32 mEntityId = 0xFFFFFFFFu;
  u32 mChanged = 0;
  s16 mFaction = -1;
  u8 mLocal = 0;
  s32 mScore = 0;
  s32 mKills = 0;
  s32 mDeaths = 0;
  s32 mDogtags = 0;
};

struct TMsgPlayerStatusOnMigration {
  static constexpr u32 kBlockSize = 256;
  enum EPresence : u32 { kPlayerId = 0x01, kScore = 0x02, kBlock = 0x04, kValue = 0x08, kStartTime = 0x10 };
  qotNetInt64 mPlayerId;
  TScore mScore;
  u32 mValue = 0;
  u32 mPresence = 0;
  u8 mBlock[kBlockSize] = {};
  u32 mBlockSize = 0;
  u32 mStartTimeMs = 0;
};

struct TMsgEntityExposed {
  s32 mKind = 4;  // 1 advanced reconnaissance, 2 motion sensor
  u32 mEntityId = 0xFFFFFFFFu;
  s32 mDurationMs = 0;
  u32 mExposerId = 0xFFFFFFFFu;
};

struct TMsgRestoreHealth {
  u32 mEntityId = 0xFFFFFFFFu;
  float mAmount = 0.0f;
};

struct TMsgLevelLoadedProcessed {
  qotNetInt64 mPlayerId;
  void* mData = nullptr;  // local only: travels as 0
};

struct TMsgPlayerLost {
  qotNetInt64 mPlayerId;
  u8 mFlag = 1;
};

struct TMsgUpdateScoreBoard {
  static constexpr u32 kMaxScores = 10;
  u32 mCount = 0;
  TScore mScores[kMaxScores];
};

// The player a board is the own word of: every entry is that one player's and changes nothing but
// its score and dogtags (kills, deaths and every other player's values are the host's word). The
// invalid id for any other board.
inline qotNetInt64 OwnScoresSender(const TMsgUpdateScoreBoard& board) {
  constexpr u32 kOwnBits = 4u | 8u;  // score, dogtags
  if (board.mCount == 0 || board.mCount > TMsgUpdateScoreBoard::kMaxScores) return qotNetInt64();
  const qotNetInt64 player = board.mScores[0].mPlayerId;
  for (u32 i = 0; i < board.mCount; ++i)
    if (!(board.mScores[i].mPlayerId == player) || (board.mScores[i].mChanged & ~kOwnBits) != 0) return qotNetInt64();
  return player;
}

struct TMsgHostMigrationStatus {
  qotNetInt64 mHostId;
  u32 mStage = 0xFFFFFFFFu;  // 1 a new host was chosen, 0 it has taken over
  u8 mLocalHost = 0;
};

struct TMsgSetTimeLimit {
  s32 mElapsedSeconds = 0;  // -1: the match has no clock
};

struct TMsgKillEmAll {
  u8 mValue = 0;
};

struct TMsgNetworkActionEvent {
  u32 mEntityId = 0xFFFFFFFFu;
  u32 mKind = 0xFFFFFFFFu;  // the action event's kind
  CPositionDesc mPlacement;
  u8 mFlag = 0;
  u32 mValue = 0xFFFFFFFFu;
};

// The faction allegiance names are the entities' (EntityTypes.h).
// "MATCH_ENDED", "LEAVE_GAME", "PLAYER_INACTIVITY", "HOST_MIGRATION"; "ERROR" past them.
const char* GetEndMatchReasonName(s32 value);
// Case-insensitive; 4 (the count) for none.
s32 GetEndMatchReasonFromName(const char* name);

}  // namespace qoz::game
