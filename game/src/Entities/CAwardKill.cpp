#include "Entities/CAwardKill.h"

#include <strings.h>
#include <cmath>

#include "App/AppMessages.h"
#include "Data/CGameParams.h"
#include "Data/DataReaders.h"
#include "Data/StatIds.h"
#include "Data/StatsMessages.h"
#include "Entities/CAwardDetectors.h"
#include "Entities/CEntity.h"
#include "Entities/CEntityDesc.h"
#include "Entities/CEntityDescLibrary.h"
#include "Entities/ComponentMessages.h"
#include "Entities/EntityMessages.h"
#include "Entities/EntityTypes.h"
#include "Game/CChannelRegistry.h"
#include "Level/EntityMgrMessages.h"
#include "Level/MatchMessages.h"
#include "Level/PickUpMessages.h"
#include "numeric/GVec.h"
#include "res/EType.h"

namespace qoz::game {

namespace {
// Whether the weapon's description carries any of the tags.
bool WeaponCarries(s32 weaponIndex, const CTagList& tags) {
  const CEntityDescLibrary* library = CEntityDescLibrary::Get();
  const CEntityDesc* weapon = library ? library->GetDesc(weaponIndex) : nullptr;
  if (!weapon) return false;
  for (u32 i = 0; i < tags.GetCount(); ++i)
    if (weapon->HasTag(tags.GetTag(i))) return true;
  return false;
}

float MultiKillWindowSeconds() {
  const CGameParams* params = CGameParams::Get();
  const float seconds = params ? params->GetParam(STAT_MULTIKILL_MAX_TIME) : 0.0f;
  return std::isfinite(seconds) ? seconds : 0.0f;
}

bool GetPosition(CChannel* entities, u32 id, GVec3<float>* out) {
  TMsgGetEntityPosDesc query;
  query.mEntityId = s32(id);
  entities->SendMessage(query);
  if (!query.mFound) return false;
  *out = query.mPlacement.mPosition;
  return true;
}

}  // namespace

CAwardKill::CAwardKill(CAwardManager* manager) : CAwardDetector(manager) { mData.mDetector = this; }

bool CAwardKill::Load(const resLock& description) {
  if (!CAwardDetector::Load(description)) return false;
  TData& d = mData;
  auto integer = [&](const char* key, s32 def) { return description.DictFind(key).AsInt(def); };
  auto number = [&](const char* key) {
    const float v = description.DictFind(key).AsFloat(0.0f);
    return std::isfinite(v) ? v : 0.0f;
  };
  auto flag = [&](const char* key) { return description.DictFind(key).AsBool(false); };

  d.mDogtag = integer("dogtag", 0);
  d.mBestPlayerVictim = flag("faction_bestplayer");
  d.mGrantVictimValues = flag("grant_value");
  d.mMultiKillMin = integer("multikill_min", -1);
  d.mMultiKillMax = integer("multikill_max", -1);
  d.mCountMin = integer("count_min", -1);
  d.mCountMax = integer("count_max", -1);
  const s32 count = integer("count", -1);
  if (count >= 1) d.mCountMin = d.mCountMax = count;
  const s32 killstreak = integer("killstreak", -1);
  d.mKillstreakMin = integer("killstreak_min", killstreak);
  d.mKillstreakMax = integer("killstreak_max", killstreak);
  d.mDistanceMin = number("distance_min");
  d.mDistanceMax = number("distance_max");
  d.mOneProjectile = flag("one_projectile");
  const resLock part = description.DictFind("body_part");
  d.mBodyPart = part.IsValid() ? GetHitZoneByName(ResReadString(part, "")) : -1;
  const resLock notPart = description.DictFind("body_part_not");
  d.mExcludedBodyPart = notPart.IsValid() ? GetHitZoneByName(ResReadString(notPart, "")) : -1;
  d.mKillerWeaponTags.Load(description.DictFind("killer_weapon_tags"));
  d.mEquippedVictimTags.Load(description.DictFind("equipped_victim_tags"));
  d.mVictimTags.Load(description.DictFind("victim_tags"));
  const char* mode = ResReadString(description.DictFind("game_mode"), nullptr);
  if (mode && strcasecmp(mode, "multiplayer") == 0) d.mGameMode = 1;
  else if (mode && strcasecmp(mode, "singleplayer") == 0) d.mGameMode = 0;
  d.ResetKillState();

  mManager->Listen(CAwardManager::kHearPlayerDead, this);
  mManager->Listen(CAwardManager::kHearDamageDone, this);
  return true;
}

void CAwardKill::TData::ResetKillState() {
  mLastKillTime = 0;
  mMultiKillCount = 0;
  mKillstreak = 0;
  mQualifyingKills = 0;
  mLastKiller = 0xFFFFFFFFu;
}

void CAwardKill::Update() {
  if (mData.mPendingTicks <= 0) return;
  if (--mData.mPendingTicks == 0) {
    mData.mPendingTicks = -1;
    GiveAward(1.0f, mData.mPendingExtra);
  }
}

void CAwardKill::HearPlayerDead(const TMsgPlayerDead* msg) {
  if (u32(msg->mEntityId) == GetOwnerId()) mData.ResetKillState();
}

void CAwardKill::HearDamageDone(const TMsgDamageDone* msg, CChannel* channel) {
  if (msg->mLife > 0.0f) return;
  mData.OnEntityKilled(msg->mAttackerId, u32(msg->mVictimId), msg->mSourceIndex, msg->mExtra, channel);
}

void CAwardKill::TData::OnEntityKilled(u32 killerId, u32 victimId, s32 weaponIndex, s32 bodyPart, CChannel* channel) {
  CAwardKill* self = mDetector;
  CEntity* owner = self->GetOwner();
  const u32 ownerId = self->GetOwnerId();
  if (!owner || !channel) return;
  if (!self->IsOwned(killerId) || victimId == ownerId || killerId == victimId) return;

  TMsgQueryEntityFaction ownFaction;
  ownFaction.mEntityId = s32(ownerId);
  channel->SendMessage(ownFaction);
  TMsgQueryEntityFaction victimFaction;
  victimFaction.mEntityId = s32(victimId);
  channel->SendMessage(victimFaction);
  if (ownFaction.mFaction == victimFaction.mFaction) return;

  TMsgQueryEntityHasTags hasTags;
  hasTags.mEntityId = s32(victimId);
  hasTags.mTags = &mVictimTags;
  hasTags.mMode = TMsgQueryEntityHasTags::EMode(1);
  channel->SendMessage(hasTags);
  if (!hasTags.mResult) return;

  if (mOneProjectile) {
    if (killerId != mLastKiller) {
      mLastKiller = killerId;
      mMultiKillCount = mKillstreak = mQualifyingKills = 0;
      return;
    }
    if (killerId == ownerId) return;
  }

  if (mKillstreak < 0x7FFFFFFF) ++mKillstreak;
  // The match's clock, not the wall's: a loaded or unpaced run simulates its seconds in other times.
  const s32 now = s32(self->mManager->GetLevelTimeMs());
  const float window = MultiKillWindowSeconds();
  // The stamps wrap: their difference is taken modulo 2^32, which stays right across the wrap where
  // a signed subtraction would overflow.
  const s32 since = s32(u32(now) - u32(mLastKillTime));
  if (float(since) / 1000.0f <= window) {
    if (mMultiKillCount < 0x7FFFFFFF) ++mMultiKillCount;
  } else {
    mMultiKillCount = 1;
  }
  mLastKillTime = now;

  if (mDistanceMin > 0.0f || mDistanceMax > 0.0f) {
    CChannel* entities = CChannelRegistry::Get()->FindChannel("Entities");
    if (!entities) return;
    GVec3<float> a, b;
    if (!GetPosition(entities, ownerId, &a) || !GetPosition(entities, victimId, &b)) return;
    const float distance = Length(b - a);
    if (mDistanceMin > 0.0f && distance < mDistanceMin) return;
    if (mDistanceMax > 0.0f && !(distance < mDistanceMax)) return;
  }

  if (mBodyPart != -1 && bodyPart != mBodyPart) return;
  if (mExcludedBodyPart != -1 && bodyPart == mExcludedBodyPart) return;

  if (mQualifyingKills < 0x7FFFFFFF) ++mQualifyingKills;
  const s32 n = mQualifyingKills;

  if ((mMultiKillMin >= 0 && mMultiKillCount < mMultiKillMin) ||
      (mMultiKillMax >= 0 && mMultiKillCount > mMultiKillMax)) {
    mPendingTicks = -1;
    return;
  }
  if ((mKillstreakMin >= 0 && mKillstreak < mKillstreakMin) || (mKillstreakMax >= 0 && mKillstreak > mKillstreakMax))
    return;
  if ((mCountMin >= 0 && n < mCountMin) || (mCountMax >= 0 && !(n - 1 < mCountMax))) return;

  if (mBestPlayerVictim) {
    TMsgCheckIsBestPlayerInFaction best;
    best.mEntityId = s32(victimId);
    channel->SendMessage(best);
    if (!best.mResult) return;
  }

  // A window shorter than one award tick waits for nothing: a wait of 0 ticks would never be counted
  // down, holding this award and every later one back.
  if (mMultiKillMin >= 0 || mMultiKillMax >= 0) {
    const s32 ticks = ClampFloatToInt(window * 30.0f);
    mPendingTicks = ticks > 0 ? ticks : -1;
  }

  if (mGrantVictimValues) {
    if (CChannel* entities = CChannelRegistry::Get()->FindChannel("Entities")) {
      TMsgQueryEntityChannel query;
      query.mEntityId = s32(victimId);
      entities->SendMessage(query);
      if (query.mChannel) {
        TMsgGetStat experience{STAT_EXPERIENCE_VALUE, false, 0.0f};
        query.mChannel->SendMessage(experience);
        if (experience.mAnswered && experience.mValue != 0.0f) self->mManager->AddExperience(experience.mValue);
        TMsgGetStat score{STAT_SCORE_VALUE, false, 0.0f};
        query.mChannel->SendMessage(score);
        if (score.mAnswered && score.mValue != 0.0f) self->mManager->AddMatchScore(score.mValue);
      }
    }
  }

  if (mDogtag > 0) channel->SendMessage(TMsgSetDogTagValue{ownerId, mDogtag});

  if (mKillerWeaponTags.GetCount() > 0 && mEquippedVictimTags.GetCount() > 0) {
    TMsgQueryPlayerId player;
    player.mEntityId = s32(victimId);
    channel->SendMessage(player);
    // A victim that is no player, or whose profile nobody knows, passes.
    CChannel* application = CChannelRegistry::Get()->FindChannel("Application");
    if (player.mPlayerId.IsValid() && application) {
      TMsgQueryProfileFacts facts;
      facts.mPlayerId = player.mPlayerId;
      facts.mTags = &mEquippedVictimTags;
      application->SendMessage(facts);
      if (facts.mKnown && (!facts.mEquipped || !WeaponCarries(weaponIndex, mKillerWeaponTags))) return;
    }
  }

  if (mGameMode != -1) {
    if (CChannel* application = CChannelRegistry::Get()->FindChannel("Application")) {
      TMatchConfig config;
      TMsgQueryMatchConfig query;
      query.mConfig = &config;
      application->SendMessage(query);
      if (config.mGameMode != mGameMode) return;
    }
  }

  if (mPendingTicks == -1) self->GiveAward(1.0f, weaponIndex);
  mPendingExtra = weaponIndex;
}

}  // namespace qoz::game
