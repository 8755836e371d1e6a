#include "Level/CPickUpsMgr.h"

#include <cmath>

#include "Data/CGameParams.h"
#include "Data/DataReaders.h"
#include "Data/GameMath.h"
#include "Data/StatIds.h"
#include "Data/StatsMessages.h"
#include "Entities/CEntity.h"
#include "Entities/CEntityDesc.h"
#include "Entities/CEntityDescLibrary.h"
#include "Entities/ComponentMessages.h"
#include "Entities/EntityData.h"
#include "Entities/EntityMessages.h"
#include "Entities/EntityTypes.h"
#include "Game/CChannel.h"
#include "Game/CChannelRegistry.h"
#include "Game/CTagList.h"
#include "Level/CNetAdapter.h"
#include "Level/LevelMessages.h"
#include "Level/MatchMessages.h"
#include "qot/debug/assert.h"
#include "qot/mem/CreateObjects.h"
#include "sal/crt.h"

namespace qoz::game {

namespace {

// Serials stay below the owner bits: past them the count starts again. The last number is left out:
// with the fifteenth player's bits it would be -1, which names no entity.
constexpr u32 kSerialLimit = 0x0FFFFFFFu;
// The id that names no entity.
constexpr u32 kNoEntity = 0xFFFFFFFFu;
// What a peer keeps of one category beyond its limit. Only the host evicts; this bounds what a
// host that never does can make another peer hold.
constexpr u32 kClientSlack = 64;
// A limit in the configuration reserves room for that many records, up to this.
constexpr u32 kMaxReserve = 256;
// Pick-ups leave one tick after the answer, once the requester's handlers have read it.
constexpr u32 kDestroyDelay = 1;

CNetAdapter* Adapter() { return CSingleton<CNetAdapter>::Get(); }

qotNetInt64 OfflineLocalPlayer() { return CNetAdapter::OfflinePlayerId(); }

bool IsFromNetwork(const CChannel* channel) {
  const CNetAdapter* adapter = Adapter();
  return adapter && channel == &const_cast<CNetAdapter*>(adapter)->GetInputChannel();
}

bool IsHost() {
  const CNetAdapter* adapter = Adapter();
  return adapter && adapter->IsHost();
}

}  // namespace

CPickUpsMgr::CPickUpsMgr() : mData(cfg::CreateObject<TData>(0)) {}

CPickUpsMgr::~CPickUpsMgr() {
  if (CNetAdapter* adapter = Adapter()) adapter->GetInputChannel().RemoveAllCallbacks(this);
  if (mData) cfg::DestroyObject(0, mData);
}

bool CPickUpsMgr::Init(CChannel* levelChannel) {
  mLevelChannel = levelChannel;
  if (!mData || !levelChannel) return false;
  levelChannel->RegisterCallback<TMsgPlayerCreated>(this, &CPickUpsMgr::OnPlayerCreated);
  levelChannel->RegisterCallback<TMsgPlayerKilled>(this, &CPickUpsMgr::OnPlayerKilled);
  levelChannel->RegisterCallback<TMsgRequestPickUp>(this, &CPickUpsMgr::OnRequestPickUp);
  levelChannel->RegisterCallback<TMsgRequestPickUpResponse>(this, &CPickUpsMgr::OnRequestPickUpResponse);
  levelChannel->RegisterCallback<TMsgSetDogTagValue>(this, &CPickUpsMgr::OnSetDogTagValue);
  levelChannel->RegisterCallback<TMsgFillActivePickUps>(this, &CPickUpsMgr::OnFillActivePickUps);
  levelChannel->RegisterCallback<TMsgFillLevelCacheData>(this, &CPickUpsMgr::OnFillLevelCacheData);
  levelChannel->RegisterCallback<TMsgRestoreLevelCacheData>(this, &CPickUpsMgr::OnRestoreLevelCacheData);
  levelChannel->RegisterCallback<TMsgSetPickupsConfig>(this, &CPickUpsMgr::OnSetPickupsConfig);
  CChannel& input = CNetAdapter::Get()->GetInputChannel();
  input.RegisterCallback<TMsgCreatePickUpRequest>(this, &CPickUpsMgr::OnCreatePickUpRequest);
  input.RegisterCallback<TMsgCreatePickUpResponse>(this, &CPickUpsMgr::OnCreatePickUpResponse);
  input.RegisterCallback<TMsgRequestPickUp>(this, &CPickUpsMgr::OnRequestPickUp);
  input.RegisterCallback<TMsgRequestPickUpResponse>(this, &CPickUpsMgr::OnRequestPickUpResponse);

  mData->mMatchMode = -1;
  CChannelRegistry* registry = CChannelRegistry::Get();
  if (CChannel* application = registry ? registry->FindChannel("Application") : nullptr) {
    TMatchConfig config;
    application->SendMessage(TMsgQueryMatchConfig{&config});
    mData->mMatchMode = config.mMatchMode;
  }

  resLock config;
  if (const CGameParams* params = CGameParams::Get()) params->GetLock(config, TName("pickups_config"));
  Configure(config);
  if (config.IsEmpty()) {
    QOZ_ASSERT_MSG(false, "pick-ups: the game parameter \"pickups_config\" is missing");
  } else if (mData->mMaxByTag.empty()) {
    QOZ_ASSERT_MSG(false, "pick-ups: \"pickups_config\" names no category in \"max_pickups_by_tag\"");
  } else if (mData->mSelector.IsEmpty()) {
    QOZ_ASSERT_MSG(false, "pick-ups: the drop selector of \"pickups_config\" does not load");
  }
  return !mData->mSelector.IsEmpty() && !mData->mMaxByTag.empty();
}

void CPickUpsMgr::Configure(const resLock& config) {
  if (!mData || config.IsEmpty()) return;
  const resLock limits = config.DictFind("max_pickups_by_tag");
  const u32 count = limits.GetType() == res::TYPE_DICT ? limits.GetSize() : 0;
  for (u32 i = 0; i < count; ++i) {
    const TName tag = limits.DictKey(i).AsId(TName());
    if (tag.IsEmpty()) continue;
    const u32 limit = limits.DictVal(i).AsUInt(0);
    mData->mMaxByTag[tag] = limit;
    mData->mPickUps[tag].mRecords.reserve((limit < kMaxReserve ? limit : kMaxReserve) + 1);
  }
  resFileId file;
  const resLock fileCell = config.DictFind("file");
  if (fileCell.IsEmpty()) return;
  if (!ReadDataFile(fileCell, &file) || file.IsEmpty()) {
    QOZ_ASSERT_MSG(false, "pick-ups: the selector file named by the configuration is refused");
    return;
  }
  resLock root;
  if (!OpenResLock(root, file)) {
    QOZ_ASSERT_MSG(false, "pick-ups: the selector file \"%s\" cannot be read", file.GetFullPath());
    return;
  }
  SetSelectorFile(root);
}

void CPickUpsMgr::SetSelectorFile(const resLock& root) {
  if (!mData || root.IsEmpty()) return;
  mData->mSelector = resLock();
  mData->mConfigFile = root;
  mData->mSelector = root.DictFind("selector");
}

u32 CPickUpsMgr::CountPickUps(const TName& category) const {
  const TPickUpsList* list = mData ? mData->mPickUps.get(category) : nullptr;
  return list ? list->mRecords.size() : 0;
}

bool CPickUpsMgr::IsTracked(const qotNetInt64& player) const {
  for (const qotNetInt64& tracked : mData->mTrackedPlayers)
    if (tracked == player) return true;
  return false;
}

TMsgCreatePickUpResponse* CPickUpsMgr::FindRecord(u32 pickUpId) {
  for (auto& entry : mData->mPickUps)
    for (TMsgCreatePickUpResponse& record : entry.second.mRecords)
      if (record.mEntityId == pickUpId) return &record;
  return nullptr;
}

// ---- the characters this peer reports for ----

void CPickUpsMgr::OnPlayerCreated(const TMsgPlayerCreated* msg) {
  if (!mData || !msg->mEntity) return;
  const s32 type = msg->mEntity->GetType();
  if (type != ENTITY_TYPE_PLAYER && type != ENTITY_TYPE_ENEMY) return;
  // The host's bots are made as bots on every peer, but only the host simulates them: a client
  // reporting their kills would only be refused by the host, which reports them itself.
  if (!msg->mLocal && !IsHost()) return;
  if (!IsTracked(msg->mPlayerId)) mData->mTrackedPlayers.push_back(msg->mPlayerId);
}

void CPickUpsMgr::OnSetDogTagValue(const TMsgSetDogTagValue* msg) {
  if (!mData) return;
  s32& value = mData->mDogTags[msg->mPlayerEntityId];
  if (msg->mValue > value) value = msg->mValue;
}

void CPickUpsMgr::OnPlayerKilled(const TMsgPlayerKilled* msg) {
  if (!mData || !mLevelChannel || !IsTracked(msg->mKillerNetId)) return;
  const u32 killer = u32(msg->mKillerEntityId) & kEntityOwnerMask;
  const u32 victim = u32(msg->mVictimEntityId);
  TMsgQueryEntityFaction victimFaction;
  victimFaction.mEntityId = msg->mVictimEntityId;
  mLevelChannel->SendMessage(victimFaction);
  TMsgQueryEntityFaction killerFaction;
  killerFaction.mEntityId = s32(killer);
  mLevelChannel->SendMessage(killerFaction);

  TMsgCreatePickUpRequest request;
  request.mKillerId = killer;
  request.mVictimId = victim;
  request.mWeaponIndex = u32(msg->mSourceIndex);
  const s32* tags = mData->mDogTags.get(killer);
  // The report carries 16 bits: a larger count is sent as the most they hold.
  request.mDogTags = s16(tags ? (*tags < 0x7FFF ? *tags : 0x7FFF) : 0);
  request.mKillerFaction = s16(killerFaction.mFaction);
  request.mVictimFaction = s16(victimFaction.mFaction);
  request.mPosition = msg->mVictimPlacement.mPosition;
  request.mHeading = AngleZOfQuat(msg->mVictimPlacement.mOrientation);
  if (CNetAdapter* adapter = Adapter()) adapter->SendMessageToPlayer(CNetAdapter::HostAddress(), request);
  // Only players already counted are reset: a kill adds no entry of its own.
  if (s32* value = mData->mDogTags.get(killer)) *value = 0;
  if (s32* value = mData->mDogTags.get(victim)) *value = 0;
}

// ---- the host's decisions ----

void CPickUpsMgr::OnCreatePickUpRequest(const TMsgCreatePickUpRequest* msg) {
  if (!mData || !IsHost()) return;
  TMsgCreatePickUpResponse record;
  record.mEntityId = kNoEntity;
  record.mPosition = msg->mPosition;
  record.mHeading = msg->mHeading;
  record.mFaction = msg->mVictimFaction;
  record.mDropperId = msg->mVictimId;
  record.mLife = -1.0f;
  bool parenthood = true;
  const char* name = Select(msg->mKillerId, msg->mVictimId, s32(msg->mWeaponIndex), msg->mKillerFaction,
                            msg->mVictimFaction, &parenthood);
  if (!name) return;
  sal::SPrintf(record.mDescName, s32(sizeof(record.mDescName)), "%s", name);
  u32 id = mNextSerial;
  mNextSerial = mNextSerial + 1 < kSerialLimit ? mNextSerial + 1 : kFirstSerial;
  if (parenthood) id |= msg->mKillerId & kEntityOwnerMask;
  record.mEntityId = id;
  if (FindRecord(id)) return;
  if (CNetAdapter* adapter = Adapter()) adapter->BroadcastMessage(record);
  CreatePickUp(record);
}

void CPickUpsMgr::EnforceCategoryLimit(const TName& category) {
  const u32* limit = mData ? mData->mMaxByTag.get(category) : nullptr;
  TPickUpsList* list = mData ? mData->mPickUps.get(category) : nullptr;
  if (!limit || !list || list->mRecords.size() <= *limit) return;
  const u32 evicted = list->mRecords[0].mEntityId;
  list->mRecords.erase(list->mRecords.begin());
  AnswerRequest(evicted, kNoEntity);
}

void CPickUpsMgr::AnswerRequest(u32 pickUpId, u32 requesterId) {
  const TMsgCreatePickUpResponse* record = FindRecord(pickUpId);
  TMsgRequestPickUpResponse response;
  response.mPickUpId = pickUpId;
  response.mRequesterId = requesterId;
  response.mGranted = record ? 1 : 0;
  response.mDropperId = record ? s32(record->mDropperId) : -1;
  if (CNetAdapter* adapter = Adapter()) adapter->BroadcastMessage(response);
  if (mLevelChannel) mLevelChannel->SendMessage(response);
}

void CPickUpsMgr::OnRequestPickUp(const TMsgRequestPickUp* msg, CChannel* channel) {
  if (!mData) return;
  if (!IsFromNetwork(channel)) {
    if (CNetAdapter* adapter = Adapter()) adapter->SendMessageToPlayer(CNetAdapter::HostAddress(), *msg);
    return;
  }
  // Requests are the host's to answer; another peer that hears one leaves it.
  if (IsHost()) AnswerRequest(msg->mPickUpId, msg->mRequesterId);
}

void CPickUpsMgr::OnRequestPickUpResponse(const TMsgRequestPickUpResponse* msg, CChannel* channel) {
  if (!mData || !mLevelChannel) return;
  if (IsFromNetwork(channel)) {
    mLevelChannel->SendMessage(*msg);
    return;
  }
  bool removed = false;
  for (auto& entry : mData->mPickUps) {
    dtl::vector<TMsgCreatePickUpResponse>& records = entry.second.mRecords;
    for (u32 i = 0; i < records.size(); ++i) {
      if (records[i].mEntityId != msg->mPickUpId) continue;
      records[i] = records.back();
      records.pop_back();
      removed = true;
      break;
    }
    if (removed) break;
  }
  // Any peer may ask for any id, and everyone hears the answer: an id nobody lists is ended only
  // when it is numbered as a pick-up (the host's evictions, whose record goes before the answer),
  // never a character or a level entity.
  if (!removed && !(msg->mPickUpId & kFirstSerial)) return;
  mLevelChannel->DelayMessage(TMsgDestroyEntity{s32(msg->mPickUpId), ENTITY_TYPE_TRIGGER}, kDestroyDelay);
}

// ---- creation on every peer ----

void CPickUpsMgr::OnCreatePickUpResponse(const TMsgCreatePickUpResponse* msg) { CreatePickUp(*msg); }

void CPickUpsMgr::CreatePickUp(const TMsgCreatePickUpResponse& record) {
  // The entity manager would number an entity of id -1 itself, out of reach of every answer.
  if (!mData || !mLevelChannel || record.mEntityId == kNoEntity) return;
  if (mOwnFaction == kUnknownFaction) {
    TMsgQueryPlayerFaction query;
    query.mPlayerId = OfflineLocalPlayer();
    mLevelChannel->SendMessage(query);
    mOwnFaction = query.mFaction;
  }
  const bool host = IsHost();
  CTagList variants;
  if (mOwnFaction != kUnknownFaction) variants.Add(TName(u16(record.mFaction) == mOwnFaction ? "ally" : "enemy"));
  variants.Add(TName(host ? "local" : "remote"));

  char name[TMsgCreatePickUpResponse::kNameSize];
  CopyTextCut(name, sizeof(name), record.mDescName);
  const CEntityDescLibrary* library = CEntityDescLibrary::Get();
  const CEntityDesc* desc = library ? library->FindDesc(name, &variants) : nullptr;
  if (!desc) return;
  const TName* category = nullptr;
  for (const auto& entry : mData->mMaxByTag) {
    if (!desc->HasTag(entry.first)) continue;
    category = &entry.first;
    break;
  }
  if (!category) return;
  const TName tag = *category;

  if (!FindRecord(record.mEntityId)) {
    TPickUpsList& list = mData->mPickUps[tag];
    const u32 limit = *mData->mMaxByTag.get(tag);
    // The host evicts down to the limit below; another peer refuses what a host never evicted.
    const u32 bound = limit < 0xFFFFFFFFu - kClientSlack ? limit + kClientSlack : 0xFFFFFFFFu;
    if (!host && list.mRecords.size() >= bound) return;
    list.mRecords.push_back(record);
    list.mRecords.back().mDescName[TMsgCreatePickUpResponse::kNameSize - 1] = 0;
  }
  if (host) EnforceCategoryLimit(tag);

  // A record heard again (a drop that crossed a joining peer's catch-up, a replay) finds its entity
  // standing: a second one of the same id would outlive every answer for it.
  TMsgQueryEntityChannel standing;
  standing.mEntityId = s32(record.mEntityId);
  mLevelChannel->SendMessage(standing);
  if (standing.mChannel) return;

  TMsgCreateEntity create;
  create.mRequest = NextCreateRequest();
  CopyTextCut(create.mDescName, sizeof(create.mDescName), desc->GetName());
  create.mEntityId = s32(record.mEntityId);
  create.mPlacement = CPositionDesc(record.mPosition);
  create.mTags = &variants;
  mLevelChannel->SendMessage(create);

  TMsgQueryEntityChannel query;
  query.mEntityId = s32(record.mEntityId);
  mLevelChannel->SendMessage(query);
  // Whatever answers the set-up on the entity's channel may end the entity (and its channel).
  const WeakPtr<CChannel> own(query.mChannel);
  if (!own) return;
  if (!desc->GetStats().HasStat(STAT_FACTION))
    own->SendMessage(TMsgSetStat{STAT_FACTION, float(record.mFaction), false});
  TMathQuat turn;
  QuatFromAngleZ(turn, record.mHeading);
  TMsgMoveOrder face;
  face.mType = TMsgMoveOrder::kOrientation;
  face.mA = turn.x, face.mB = turn.y, face.mC = turn.z, face.mD = turn.w;
  if (own) own->SendMessage(face);
  if (own && record.mLife > 0.0f) own->SendMessage(TMsgSetStat{STAT_LIFE, record.mLife, false});
  if (own) own->RegisterCallback<TMsgDamageDone>(this, &CPickUpsMgr::OnPickUpDamaged);
}

void CPickUpsMgr::OnPickUpDamaged(const TMsgDamageDone* msg) {
  if (!mData) return;
  if (TMsgCreatePickUpResponse* record = FindRecord(u32(msg->mVictimId))) record->mLife = msg->mLife;
}

// ---- catch-up and the level cache ----

void CPickUpsMgr::OnFillActivePickUps(const TMsgFillActivePickUps* msg) {
  if (!mData || !msg->mRecords) return;
  for (const auto& entry : mData->mPickUps)
    for (const TMsgCreatePickUpResponse& record : entry.second.mRecords) msg->mRecords->push_back(record);
}

void CPickUpsMgr::OnFillLevelCacheData(const TMsgFillLevelCacheData* msg) {
  if (!mData || !msg->mCache || !msg->mFlag) return;
  TPickUpsList* cached = msg->mCache->GetComponent<TPickUpsList>();
  if (!cached) {
    cached = cfg::CreateObject<TPickUpsList>(0);
    if (!cached) return;
    if (!msg->mCache->AddComponent(cached)) {
      cfg::DestroyObject(0, cached);
      return;
    }
  }
  cached->mRecords.clear();
  for (const auto& entry : mData->mPickUps)
    for (const TMsgCreatePickUpResponse& record : entry.second.mRecords) cached->mRecords.push_back(record);
}

void CPickUpsMgr::OnRestoreLevelCacheData(const TMsgRestoreLevelCacheData* msg) {
  const TPickUpsList* cached = msg->mCache ? msg->mCache->GetComponent<TPickUpsList>() : nullptr;
  if (!cached || !IsHost()) return;
  for (const TMsgCreatePickUpResponse& record : cached->mRecords) CreatePickUp(record);
}

void CPickUpsMgr::OnSetPickupsConfig(const TMsgSetPickupsConfig* msg) { Configure(msg->mConfig); }

}  // namespace qoz::game
