#pragma once
// The kill award: whether a kill made by the owner (or anything it spawned) earns the award, under
// conditions on the victim, the distance, the body part, the weapon, streaks and multi-kills, the
// victim's standing in its faction and the game mode. A multi-kill award waits until its window has
// closed (counted in award ticks), so a double kill is not also announced when it grows into a triple.
#include "Entities/CAwardManager.h"
#include "Game/CTagList.h"

namespace qoz::game {

struct TMsgDamageDone;

class CAwardKill : public CAwardDetector {
 public:
  struct TData {
    CAwardKill* mDetector = nullptr;
    s32 mLastKillTime = 0;
    s32 mMultiKillCount = 0;
    s32 mKillstreak = 0;
    s32 mQualifyingKills = 0;
    u32 mLastKiller = 0xFFFFFFFFu;
    s32 mDogtag = 0;
    bool mBestPlayerVictim = false;
    s32 mPendingTicks = -1;
    s32 mPendingExtra = -1;
    bool mGrantVictimValues = false;
    s32 mMultiKillMin = -1;
    s32 mMultiKillMax = -1;
    s32 mCountMin = -1;
    s32 mCountMax = -1;
    s32 mKillstreakMin = -1;
    s32 mKillstreakMax = -1;
    float mDistanceMin = 0.0f;
    float mDistanceMax = 0.0f;
    bool mOneProjectile = false;
    s32 mBodyPart = -1;
    s32 mExcludedBodyPart = -1;
    CTagList mKillerWeaponTags;
    CTagList mEquippedVictimTags;
    s32 mGameMode = -1;
    CTagList mVictimTags;

    void ResetKillState();
    void OnEntityKilled(u32 killerId, u32 victimId, s32 weaponIndex, s32 bodyPart, CChannel* channel);
  };

  explicit CAwardKill(CAwardManager* manager);
  bool Load(const resLock& description) override;
  void Update() override;

  void HearPlayerDead(const TMsgPlayerDead* msg) override;
  void HearDamageDone(const TMsgDamageDone* msg, CChannel* channel) override;

  TData mData;
};

}  // namespace qoz::game
