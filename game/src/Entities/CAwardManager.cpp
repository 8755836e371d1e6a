#include "Entities/CAwardManager.h"

#include <strings.h>
#include <cmath>

#include "App/AppMessages.h"
#include "Data/CStatsTable.h"
#include "Data/DataReaders.h"
#include "Data/StatIds.h"
#include "Data/StatsMessages.h"
#include "Entities/ComponentMessages.h"
#include "Entities/EntityMessages.h"
#include "Entities/CAwardDetectors.h"
#include "Entities/CAwardKill.h"
#include "Entities/CEntity.h"
#include "Entities/EntityData.h"
#include "Game/CChannel.h"
#include "Game/CChannelRegistry.h"
#include "Game/CTagList.h"
#include "qot/mem/CreateObjects.h"
#include "res/EType.h"

namespace qoz::game {

namespace {

const char* const kKindNames[CAwardManager::kKindCount] = {"kill",    "pickup_item", "assist", "resupply",
                                                           "exposed", "damage",      "stats"};
const char* const kDestinations[] = {"event_stat", "entity_stat", "level_stat"};

CChannel* FindApplication() { return CChannelRegistry::Get()->FindChannel("Application"); }

// A float of the description: a value that is not finite counts as absent.
float ReadAmount(const resLock& description, const char* key) {
  const float value = description.DictFind(key).AsFloat(0.0f);
  return std::isfinite(value) ? value : 0.0f;
}

s32 SaturatingAdd(s32 a, s32 b) {
  const s64 sum = s64(a) + s64(b);
  if (sum > 0x7FFFFFFF) return 0x7FFFFFFF;
  if (sum < -0x7FFFFFFF - 1) return -0x7FFFFFFF - 1;
  return s32(sum);
}

s32 SaturatingSub(s32 a, s32 b) {
  const s64 diff = s64(a) - s64(b);
  if (diff > 0x7FFFFFFF) return 0x7FFFFFFF;
  if (diff < -0x7FFFFFFF - 1) return -0x7FFFFFFF - 1;
  return s32(diff);
}

}  // namespace

// ---- the detector base ----

CAwardDetector::~CAwardDetector() {
  // The level channel outlives the entities: a handler left there would be walked by every later
  // send of its message, dead, until the level ends.
  if (mHasLevelHandlers)
    if (CChannel* level = GetLevelChannel()) level->RemoveAllCallbacks(this);
  FreeText(mText);
  FreeText(mIcon);
  FreeText(mCoinSourceExtra);
  if (mTags) cfg::DestroyObject(0, mTags);
}

bool CAwardDetector::Load(const resLock& description) {
  mExperience = ReadAmount(description, "xp");
  mGrindCoins = ReadAmount(description, "grind");
  mMatchScore = ReadAmount(description, "score");
  mDogtags = ReadAmount(description, "dogtag_score");
  mPremiumCoins = ReadAmount(description, "gold");
  const char* icon = ResReadString(description.DictFind("icon"), nullptr);
  if (icon && *icon) ReplaceText(&mIcon, icon);
  const char* text = ResReadString(description.DictFind("text"), nullptr);
  ReplaceText(&mText, text ? text : "");
  const resLock tags = description.DictFind("tags");
  if (tags.IsValid() && !mTags) {
    mTags = cfg::CreateObject<CTagList>(0);
    if (mTags) mTags->Load(tags);
  }
  const resLock source = description.DictFind("coin_source");
  if (source.IsValid()) {
    mCoinSource = CoinSourceFromName(ResReadString(source, nullptr));
    if (mCoinSource < 0) return false;
  }
  const char* extra = ResReadString(description.DictFind("coin_source_extra_info"), nullptr);
  if (extra) ReplaceText(&mCoinSourceExtra, extra);
  return true;
}

void CAwardDetector::GiveAward(float multiplier, s32 extra) {
  if (mExperience != 0.0f) mManager->AddExperience(multiplier * mExperience);
  // A negative amount in the data grants nothing rather than wrapping into a huge unsigned grant.
  if (mGrindCoins != 0.0f) mManager->AddGrindCoins(ClampFloatToUInt(multiplier * mGrindCoins), mCoinSource);
  if (mMatchScore != 0.0f) mManager->AddMatchScore(multiplier * mMatchScore);
  if (mDogtags != 0.0f) mManager->AddDogtags(multiplier * mDogtags);
  if (mPremiumCoins != 0.0f)
    mManager->AddPremiumCoins(ClampFloatToUInt(multiplier * mPremiumCoins), mCoinSource, mCoinSourceExtra);
  mManager->ReportAward(mKind, mText, mIcon, extra, mTags);
}

CEntity* CAwardDetector::GetOwner() const { return mManager ? mManager->GetOwner() : nullptr; }

u32 CAwardDetector::GetOwnerId() const {
  const CEntity* owner = GetOwner();
  return owner ? u32(owner->mId) : 0xFFFFFFFFu;
}

CChannel* CAwardDetector::GetLevelChannel() const {
  const CEntity* owner = GetOwner();
  return owner ? owner->mLevelChannel : nullptr;
}

bool CAwardDetector::IsOwned(u32 id) const {
  const CEntity* owner = GetOwner();
  return owner && (id & 0xF0000000u) == (u32(owner->mId) & 0xF0000000u);
}

// ---- the manager ----

bool CAwardManager::TPoint::Load(const resLock& lock) {
  if (lock.GetType() != res::TYPE_DICT) return false;
  mName = ResReadHashString(lock.DictFind("name"), qot::HashStringNS());
  if (mName.IsEmpty()) return false;
  const char* destination = ResReadString(lock.DictFind("destination"), nullptr);
  mDestination = -1;
  for (s32 i = 0; destination && i < 3; ++i)
    if (strcasecmp(destination, kDestinations[i]) == 0) mDestination = i;
  return true;
}

s32 CAwardManager::GetKindFromName(const char* name) {
  if (!name) return -1;
  for (u32 i = 0; i < kKindCount; ++i)
    if (strcasecmp(name, kKindNames[i]) == 0) return s32(i);
  return -1;
}

CAwardManager::~CAwardManager() {
  // Detectors first: their handlers go with their weak references, so none is reached afterwards.
  for (CAwardDetector* detector : mDetectors) cfg::DestroyObject(0, detector);
  mDetectors.clear();
  mPoints.clear();
  if (CChannel* level = mHeardOn.Get()) {
    if (mHeard & (1u << kHearDamageDone)) level->RemoveCallback<TMsgDamageDone>(this, &CAwardManager::OnDamageDone);
    if (mHeard & (1u << kHearPlayerDead)) level->RemoveCallback<TMsgPlayerDead>(this, &CAwardManager::OnPlayerDead);
    if (mHeard & (1u << kHearDestroyEntity))
      level->RemoveCallback<TMsgDestroyEntity>(this, &CAwardManager::OnDestroyEntity);
    if (mHeard & (1u << kHearLifeFull)) level->RemoveCallback<TMsgLifeFull>(this, &CAwardManager::OnLifeFull);
  }
}

void CAwardManager::Listen(EHeard what, CAwardDetector* detector) {
  const CEntity* owner = mOwner.Get();
  CChannel* level = owner ? owner->mLevelChannel : nullptr;
  if (!detector || what >= kHeardCount || !level) return;
  // One level channel per manager: its owner's.
  if (CChannel* heard = mHeardOn.Get(); heard && heard != level) return;
  mHeardOn = level;
  if (!(mHeard & (1u << what))) {
    bool registered = false;
    switch (what) {
      case kHearDamageDone:
        registered = level->RegisterCallback<TMsgDamageDone>(this, &CAwardManager::OnDamageDone);
        break;
      case kHearPlayerDead:
        registered = level->RegisterCallback<TMsgPlayerDead>(this, &CAwardManager::OnPlayerDead);
        break;
      case kHearDestroyEntity:
        registered = level->RegisterCallback<TMsgDestroyEntity>(this, &CAwardManager::OnDestroyEntity);
        break;
      case kHearLifeFull:
        registered = level->RegisterCallback<TMsgLifeFull>(this, &CAwardManager::OnLifeFull);
        break;
      default:
        break;
    }
    if (!registered) return;
    mHeard |= 1u << what;
  }
  mListeners[what].push_back(detector);
}

void CAwardManager::StopListening(const CAwardDetector* detector) {
  for (dtl::vector<CAwardDetector*>& listeners : mListeners)
    for (u32 i = 0; i < listeners.size();)
      if (listeners[i] == detector) listeners.erase(listeners.begin() + i);
      else ++i;
}

namespace {
// Passes a level message to the manager's listeners of it. By index, reading the count again after
// each call: a detector appended meanwhile hears this message too, as a handler added during a send
// does. A listener may end the match and with it the owner and this manager: nothing is touched then.
template <class Call>
void PassOn(CAwardManager* manager, const dtl::vector<CAwardDetector*>& listeners, Call call) {
  const WeakPtr<CAwardManager> alive(manager);
  for (u32 i = 0; i < listeners.size(); ++i) {
    call(listeners[i]);
    if (!alive.Get()) return;
  }
}
}  // namespace

void CAwardManager::OnDamageDone(const TMsgDamageDone* msg, CChannel* channel) {
  PassOn(this, mListeners[kHearDamageDone], [&](CAwardDetector* d) { d->HearDamageDone(msg, channel); });
}

void CAwardManager::OnPlayerDead(const TMsgPlayerDead* msg) {
  PassOn(this, mListeners[kHearPlayerDead], [&](CAwardDetector* d) { d->HearPlayerDead(msg); });
}

void CAwardManager::OnDestroyEntity(const TMsgDestroyEntity* msg) {
  PassOn(this, mListeners[kHearDestroyEntity], [&](CAwardDetector* d) { d->HearDestroyEntity(msg); });
}

void CAwardManager::OnLifeFull(const TMsgLifeFull* msg) {
  PassOn(this, mListeners[kHearLifeFull], [&](CAwardDetector* d) { d->HearLifeFull(msg); });
}

bool CAwardManager::Init(CEntity* owner, const char* awardsFile) {
  if (!owner || !awardsFile || !*awardsFile) return false;
  const resFileId file(awardsFile);
  if (!IsConfinedDataFile(file)) return false;
  return Init(owner, LockDataFile(file));
}

bool CAwardManager::Init(CEntity* owner, const resLock& root) {
  mOwner = owner;
  if (!owner) return false;
  const resLock awards = root.DictFind("awards");
  if (!awards.IsValid()) return false;
  mFile = root;
  const u32 count = awards.GetType() == res::TYPE_ARRAY ? awards.GetSize() : 0;
  for (u32 i = 0; i < count; ++i) Append(CreateDetector(awards.Item(i)));

  mLastExperience = ReadOwnerStat(STAT_EXPERIENCE_POINTS);
  mLastMatchScore = ReadOwnerStat(STAT_MATCH_SCORE);
  mLastDogtags = ReadOwnerStat(STAT_DOGTAG);
  mLastGrindCoins = QueryCoins(COIN_TYPE_GRIND);
  mLastPremiumCoins = QueryCoins(COIN_TYPE_PREMIUM);

  owner->mChannel.RegisterCallback<TMsgUpdateAwards>(this, &CAwardManager::OnUpdateAwards);
  owner->mChannel.RegisterCallback<TMsgAddAwardsConfig>(this, &CAwardManager::OnAddAwardsConfig);
  return true;
}

CAwardDetector* CAwardManager::CreateDetector(const resLock& description) {
  if (description.GetType() != res::TYPE_DICT) return nullptr;
  const s32 kind = GetKindFromName(ResReadString(description.DictFind("type"), nullptr));
  CAwardDetector* detector = nullptr;
  switch (kind) {
    case 0:
      detector = cfg::CreateObject<CAwardKill>(0, cfg::TMemoryMonitorInfo(), this);
      break;
    case 1:
      detector = cfg::CreateObject<CAwardPickupItem>(0, cfg::TMemoryMonitorInfo(), this);
      break;
    case 2:
      detector = cfg::CreateObject<CAwardAssist>(0, cfg::TMemoryMonitorInfo(), this);
      break;
    case 3:
      detector = cfg::CreateObject<CAwardResupply>(0, cfg::TMemoryMonitorInfo(), this);
      break;
    case 4:
      detector = cfg::CreateObject<CAwardExposed>(0, cfg::TMemoryMonitorInfo(), this);
      break;
    case 5:
      detector = cfg::CreateObject<CAwardDamage>(0, cfg::TMemoryMonitorInfo(), this);
      break;
    case 6:
      detector = cfg::CreateObject<CAwardStats>(0, cfg::TMemoryMonitorInfo(), this);
      break;
    default:
      return nullptr;
  }
  if (!detector) return nullptr;
  detector->mKind = kind;
  if (!detector->Load(description)) {
    StopListening(detector);
    cfg::DestroyObject(0, detector);
    return nullptr;
  }
  return detector;
}

void CAwardManager::Append(CAwardDetector* detector) {
  if (detector) mDetectors.push_back(detector);
}

float CAwardManager::ReadOwnerStat(u32 statId) const {
  const CEntity* owner = mOwner.Get();
  const CStatsTable* stats = owner ? owner->GetComponent<CStatsTable>() : nullptr;
  return stats ? stats->GetStat(statId, 0.0f) : 0.0f;
}

s32 CAwardManager::QueryCoins(s32 kind) {
  TMsgQueryCoins query;
  query.mCoinType = kind;
  if (CChannel* application = FindApplication()) application->SendMessage(query);
  return query.mBalance;
}

namespace {
void AddOwnerStat(CEntity* owner, u32 statId, float amount) {
  CStatsTable* stats = owner ? owner->GetComponent<CStatsTable>() : nullptr;
  if (stats) stats->AddToStat(statId, amount, nullptr);
}
}  // namespace

void CAwardManager::AddExperience(float amount) { AddOwnerStat(mOwner.Get(), STAT_EXPERIENCE_POINTS, amount); }
void CAwardManager::AddMatchScore(float amount) { AddOwnerStat(mOwner.Get(), STAT_MATCH_SCORE, amount); }
void CAwardManager::AddDogtags(float amount) { AddOwnerStat(mOwner.Get(), STAT_DOGTAG, amount); }

void CAwardManager::AddGrindCoins(u32 amount, s32 coinSource) {
  CChannel* application = FindApplication();
  if (!application) return;
  application->SendMessage(TMsgAddCoins{amount, COIN_TYPE_GRIND, coinSource == -1 ? 0 : coinSource, 0});
}

void CAwardManager::AddPremiumCoins(u32 amount, s32 coinSource, const char* extra) {
  CChannel* application = FindApplication();
  if (!application) return;
  // The extra word names the award's coin-source text for the profile's records: a pointer does not
  // fit the 32-bit word, so it carries the text's interned hash (0 without a text).
  const s32 word = (extra && *extra) ? s32(qot::HashStringNS(extra).GetHash()) : 0;
  application->SendMessage(TMsgAddCoins{amount, COIN_TYPE_PREMIUM, coinSource == -1 ? 2 : coinSource, word});
}

void CAwardManager::AddPendingAmount(s32 amount) { mPendingAmount = SaturatingAdd(mPendingAmount, amount); }

void CAwardManager::AddPoint(const TPoint& point, float amount) {
  if (!std::isfinite(amount)) return;
  auto it = mPoints.find(point);
  if (it == mPoints.end()) mPoints.insert(point, amount);
  else it->second += amount;
}

float CAwardManager::GetPoint(const TPoint& point) const {
  auto it = mPoints.find(point);
  return it == mPoints.end() ? 0.0f : it->second;
}

void CAwardManager::ReportAward(s32 kind, const char* text, const char* icon, s32 extra, const CTagList* tags) {
  CEntity* owner = mOwner.Get();
  for (auto& entry : mPoints) {
    if (entry.second == 0.0f) continue;
    CChannel* channel = nullptr;
    switch (entry.first.mDestination) {
      case kLevelStat:
        channel = owner ? owner->mLevelChannel : nullptr;
        break;
      case kEntityStat:
        channel = owner ? &owner->mChannel : nullptr;
        break;
      case kEventStat:
        channel = CChannelRegistry::Get()->FindChannel("EventChannel");
        break;
      default:
        break;
    }
    if (channel) channel->SendMessage(TMsgAddStatBonus{GetStatId(entry.first.mName), entry.second, false});
    entry.second = 0.0f;
  }
  if (!owner || !text || !*text) return;

  const float experience = ReadOwnerStat(STAT_EXPERIENCE_POINTS);
  const float score = ReadOwnerStat(STAT_MATCH_SCORE);
  const float dogtags = ReadOwnerStat(STAT_DOGTAG);
  const s32 grind = QueryCoins(COIN_TYPE_GRIND);
  const s32 premium = QueryCoins(COIN_TYPE_PREMIUM);

  TMsgAwardGiven given;
  given.mOwnerId = u32(owner->mId);
  given.mDetectorKind = kind;
  given.mExperience = experience - mLastExperience;
  given.mMatchScore = score - mLastMatchScore;
  given.mGrindCoins = SaturatingSub(grind, mLastGrindCoins);
  given.mPremiumCoins = SaturatingSub(premium, mLastPremiumCoins);
  given.mDogtags = ClampFloatToInt(dogtags - mLastDogtags);
  given.mText = text;
  given.mIcon = icon;
  given.mExtra = extra;
  given.mPendingAmount = mPendingAmount;
  given.mTags = tags;
  owner->mChannel.SendMessage(given);

  mLastExperience = experience;
  mLastMatchScore = score;
  mLastDogtags = dogtags;
  mLastGrindCoins = grind;
  mLastPremiumCoins = premium;
  mPendingAmount = 0;
}

void CAwardManager::OnUpdateAwards(const TMsgUpdateAwards* msg) {
  mLevelTimeMs = msg->mTimeMs;
  // By index over the count at the start: a detector granting an award may cause a configuration
  // message that appends detectors, which wait for the next tick.
  const u32 count = mDetectors.size();
  for (u32 i = 0; i < count && i < mDetectors.size(); ++i) mDetectors[i]->Update();
}

void CAwardManager::OnAddAwardsConfig(const TMsgAddAwardsConfig* msg) {
  const resLock& list = msg->mAwards;
  const u32 count = list.GetType() == res::TYPE_ARRAY ? list.GetSize() : 0;
  for (u32 i = 0; i < count; ++i) Append(CreateDetector(list.Item(i)));
}

}  // namespace qoz::game
