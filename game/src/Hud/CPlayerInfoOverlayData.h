#pragma once
// The player info overlay's record: the tracked characters and what it read of its configuration and
// the game parameters.
#include "Entities/CEntity.h"
#include "Hud/CPlayerInfoOverlay.h"
#include "qot/dtl/vector.h"
#include "qot/net/qotNetInt64.h"

namespace qoz::game {

struct TMsgDamageDone;
struct TMsgEntityCreated;
struct TMsgEntityExposed;
struct TMsgPlayerCreated;

struct CPlayerInfoOverlay::Data : CWeakRefTarget {
  struct TPlayerInfo {
    static constexpr u32 kNameSize = 32;
    WeakPtr<CEntity> mEntity;
    char mName[kNameSize] = {};
    GVec3<float> mHeadPosition;
    gfxGuiSpriteDesc mNameSprite;
    bool mNameSpriteMade = false;
    gfxGuiSpriteDesc mIconSprite;
    s32 mFaction = 0;
    bool mLineOfSight = false;
    u32 mVisibilityTimer = 0;
    s32 mFadeTimer = 0;
    s32 mExposure = -1;
    float mLife = 0.0f;
    float mInitialLife = 0.0f;
    float mBarAlpha = 0.0f;
    bool mDamaged = false;
    bool mBoss = false;
    bool mInLocalSquad = false;
    qotNetInt64 mNetId;
    GColor<float> mColour{0.0f, 0.0f, 0.0f, 1.0f};
    bool mDrawName = true;
    s32 mFadeTime = 0;
    float mBarTimeAfterKill = 0.0f;
    float mBarTimeAfterHit = 0.0f;
  };

  dtl::vector<TPlayerInfo> mInfos;
  WeakPtr<CEntity> mLocal;
  u32 mLocalId = 0xFFFFFFFFu;
  s32 mLocalFaction = 0;
  GColor<float> mSquadColour{0.0f, 0.0f, 0.0f, 1.0f};
  GColor<float> mTeamColour{0.0f, 0.0f, 0.0f, 1.0f};
  GColor<float> mEnemyColour{0.0f, 0.0f, 0.0f, 1.0f};
  GColor<float> mBossColour{0.0f, 0.0f, 0.0f, 1.0f};
  s32 mDefaultFadeTime = 0;
  float mBarTimeToDie = 0.0f;
  float mBarTimeToHide = 0.0f;
  WeakPtr<CChannel> mHud;
  u32 mBlinkClock = 0;
  bool mTriage = false;
  float mBlinkThreshold = 0.0f;
  u32 mBlinkPeriod = 0;
  resLock mByTag;

  void OnPlayerCreated(const TMsgPlayerCreated* msg);
  void OnEntityCreated(const TMsgEntityCreated* msg);
  void OnEntityExposed(const TMsgEntityExposed* msg);
  void OnDamageDone(const TMsgDamageDone* msg);
  void AddEntity(CEntity* entity, const qotNetInt64& netId);
  void ApplyTag(TPlayerInfo& info, const resLock& settings, bool& coloured) const;
};

}  // namespace qoz::game
