#include "Level/CEntityMgr.h"

#include <cmath>
#include <strings.h>

#include "Data/CLevelDesc.h"
#include "Data/CStatsTable.h"
#include "Data/CTarvockFileRegistry.h"
#include "Data/DataReaders.h"
#include "Data/GameMath.h"
#include "Data/StatIds.h"
#include "Entities/CEntity.h"
#include "Entities/CEntityDesc.h"
#include "Entities/CEntityDescLibrary.h"
#include "Entities/CInventory.h"
#include "Entities/ComponentStandIns.h"
#include "Entities/EntityData.h"
#include "Game/CTagList.h"
#include "Level/CLevel.h"
#include "qot/mem/CreateObjects.h"
#include "res/CRes.h"
#include "res/EType.h"
#include "res/EditRes.h"
#include "res/ResFile.h"

namespace qoz::game {

namespace {

constexpr s32 kEntityCreatedEvent = 15;
constexpr u32 kLastIdNumber = CEntityMgr::kIdNumberMask - 1;

template <class T>
void Destroy(T* object) {
  cfg::DestroyObject(0, object);
}

bool IsFinite(const GVec3<float>& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

bool ValidType(s32 type) { return type >= 0 && type < ENTITY_TYPE_COUNT; }

// The text of a fixed-size name field, NUL-terminated whatever the sender left in it.
template <u32 N>
void CopyName(char (&out)[N], const char* in, u32 size) {
  const u32 limit = (N < size ? N : size) - 1;
  u32 i = 0;
  for (; in && i < limit && in[i]; ++i) out[i] = in[i];
  out[i] = 0;
}

bool AddFloats(res::CEditResRef& entry, const char* key, const float* values, u32 count) {
  res::EditRes* tree = entry.GetRes();
  if (!tree) return false;
  res::CEditResRef array = tree->NewCell(res::TYPE_ARRAY);
  if (array.IsEmpty()) return false;
  for (u32 i = 0; i < count; ++i)
    if (!array.Add(values[i]).ok) return false;
  return entry.AddPairCell(qot::HashStringNS(key), array).ok;
}

}  // namespace

CEntityMgr::CEntityMgr(CLevel* level) : mLevel(level) {
  for (s32& next : mNextIds) next = 1;
  CChannel* channel = level ? level->GetLevelChannel() : nullptr;
  if (!channel) return;
  channel->RegisterCallback<TMsgCreateEntity>(this, &CEntityMgr::OnCreateEntity);
  channel->RegisterCallback<TMsgDestroyEntity>(this, &CEntityMgr::OnDestroyEntity);
  channel->RegisterCallback<TMsgCreateEntityDesc>(this, &CEntityMgr::OnCreateEntityDesc);
  channel->RegisterCallback<TMsgDestroyEntityDesc>(this, &CEntityMgr::OnDestroyEntityDesc);
  channel->RegisterCallback<TMsgSetLevelEntityDescPosition>(this, &CEntityMgr::OnSetLevelEntityDescPosition);
  channel->RegisterCallback<TMsgCheckVisibility>(this, &CEntityMgr::OnCheckVisibility);
  channel->RegisterCallback<TMsgFindEntities>(this, &CEntityMgr::OnFindEntities);
  channel->RegisterCallback<TMsgFindEntity>(this, &CEntityMgr::OnFindEntity);
  channel->RegisterCallback<TMsgFindEntityDesc>(this, &CEntityMgr::OnFindEntityDesc);
  channel->RegisterCallback<TMsgSyncEntitiesId>(this, &CEntityMgr::OnSyncEntitiesId);
  channel->RegisterCallback<TMsgEntityCreated>(this, &CEntityMgr::OnEntityCreated);
  channel->RegisterCallback<TMsgQueryEntityHasTags>(this, &CEntityMgr::OnQueryEntityHasTags);
}

// One at a time, unlinked before it dies: an entity's end may destroy others (a carrier its items)
// through "Level", which reaches this manager again.
CEntityMgr::~CEntityMgr() {
  for (CEntity* entity = GetFirstEntity(); entity; entity = GetFirstEntity()) {
    Unlink(entity);
    DestroyEntity(entity);
  }
  for (auto& entry : mDescs) Destroy(entry.second.mDescription);
  mDescs.clear();
  mLevel = nullptr;
}

// ---- ids ----

s32 CEntityMgr::NewEntityId(u32 idSpaceWord) {
  const u32 space = idSpaceWord >> kIdSpaceShift;
  u32 number = u32(mNextIds[space]);
  // The number never reaches the space bits, nor makes space 15's id -1, the id of no entity.
  if (number == 0 || number > kLastIdNumber) number = 1;
  mNextIds[space] = s32(number == kLastIdNumber ? 1 : number + 1);
  return s32(number | (space << kIdSpaceShift));
}

void CEntityMgr::OnSyncEntitiesId(const TMsgSyncEntitiesId* msg) {
  // From another peer this arrives only when that peer hosts the match: the network adapter, which
  // alone knows the host, lets no other peer's counters through.
  if (msg->mNextNumber < 1 || u32(msg->mNextNumber) > kLastIdNumber) return;
  mNextIds[msg->mId >> kIdSpaceShift] = msg->mNextNumber;
}

// ---- creation and destruction ----

void CEntityMgr::OnCreateEntity(const TMsgCreateEntity* message, CChannel* channel) {
  TMsgCreateEntity* msg = const_cast<TMsgCreateEntity*>(message);
  if (msg->mEntityId == -1) msg->mEntityId = NewEntityId(msg->mIdSpace);
  char descName[TMsgCreateEntity::kNameSize];
  CopyName(descName, msg->mDescName, TMsgCreateEntity::kNameSize);
  const CEntityDesc* found = FindEntityDesc(descName, msg->mTags);
  if (!found) return;

  CEntityDescLibrary* library = CEntityDescLibrary::Get();
  const char* indexName = (found->mTemplate && found->mTemplate->mName) ? found->mTemplate->mName : found->mName;
  const s32 libraryIndex = (library && indexName) ? library->GetDescIndex(indexName, nullptr) : -1;

  if (msg->mOwnerNetId.IsValid()) mCurrentOwner = msg->mOwnerNetId;
  const qotNetInt64 owner = msg->mOwnerNetId;
  CEntity* built = nullptr;
  CEntityDesc* desc = cfg::CreateObject<CEntityDesc>(0);
  if (desc && CEntityDesc::Resolve(found, desc, msg->mOwnerType, msg->mOwnerGender, 0)) {
    const CLevelDesc* levelDesc = mLevel ? mLevel->GetDesc() : nullptr;
    if (const char* visualClass = levelDesc ? levelDesc->GetVisualClass() : nullptr)
      desc->AddVisualTag(CEntityDesc::TName(visualClass));
    if (mCurrentOwner.IsValid() && channel)
      channel->SendMessage(TMsgApplyProfile{mCurrentOwner, !msg->mProfileFlag, desc});

    CEntity* entity = cfg::CreateObject<CEntity>(0);
    char name[TMsgCreateEntity::kNameSize];
    CopyName(name, msg->mEntityName[0] ? msg->mEntityName : desc->GetName(), TMsgCreateEntity::kNameSize);
    if (entity) {
      // Init owns the description from here, whatever it answers.
      CEntityDesc* owned = desc;
      desc = nullptr;
      if (entity->Init(name, owned, msg->mEntityId, msg->mPlacement, mLevel, libraryIndex) &&
          ValidType(entity->GetType())) {
        built = entity;
      } else {
        // An entity of no type has no list to live in.
        DestroyEntity(entity);
      }
    }
  }
  if (desc) Destroy(desc);

  WeakPtr<CEntity> alive(built);
  if (built) {
    mLists[built->GetType()].push_back(built);
    if (mLevel) mLevel->GetLevelChannel()->SendMessage(TMsgEntityCreated{msg->mRequest, built, msg->mPlacement});
    if (alive) {
      built->mChannel.RegisterCallback<TMsgFindEntities>(this, &CEntityMgr::OnFindEntities);
      built->mChannel.RegisterCallback<TMsgCheckVisibility>(this, &CEntityMgr::OnCheckVisibility);
      built->mChannel.SendMessage(TMsgActionEvent{kEntityCreatedEvent, CPositionDesc(), false, -1});
    }
  }
  if (owner == mCurrentOwner) mCurrentOwner.Reset();
  // Set last: creations nested in this one (items, projectiles) have finished by now.
  mLastBuiltId = alive ? msg->mEntityId : -1;
}

void CEntityMgr::OnEntityCreated(const TMsgEntityCreated* msg) {
  CEntity* entity = msg->mEntity;
  if (!entity || !entity->mDescription) return;
  const u32* ids = nullptr;
  const u32 count = entity->mDescription->GetSerializableStats(&ids);
  CStatsTable* stats = entity->GetComponent<CStatsTable>();
  if (count == 0 || !stats) return;
  for (u32 i = 0; i < count; ++i) stats->RegisterToStatChanges(ids[i], &entity->mChannel);
  entity->mChannel.RemoveCallback(this, &CEntityMgr::OnStatChanged);
  entity->mChannel.RegisterCallback<TMsgStatChanged>(this, &CEntityMgr::OnStatChanged);
}

// A placed object that changes a kept stat passes the value on to whatever is built later from the
// same level description.
void CEntityMgr::OnStatChanged(const TMsgStatChanged* msg, CChannel* channel) {
  if (!channel) return;
  for (auto& entry : mDescs) {
    CEntityDesc* desc = entry.second.mDescription;
    if (desc && desc->mName && __builtin_strcmp(desc->mName, channel->GetName()) == 0) {
      desc->GetStats().DefineStat(msg->mStatId, msg->mNewValue, 1.0f, CStatsTable::kFlagSet);
      return;
    }
  }
}

void CEntityMgr::OnDestroyEntity(const TMsgDestroyEntity* msg) {
  if (msg->mEntityId != -1) {
    if (CEntity* entity = FindEntity(msg->mEntityId)) {
      Unlink(entity);
      DestroyEntity(entity);
    }
  }
  mCursorType = 0;
  mCursorIndex = 0;
}

bool CEntityMgr::Unlink(CEntity* entity) {
  for (TList& list : mLists) {
    if (CEntity** it = list.find(entity); it != list.end()) {
      list.erase(it);
      return true;
    }
  }
  return false;
}

void CEntityMgr::DestroyEntity(CEntity* entity) { Destroy(entity); }

// ---- level entity descriptions ----

CEntityDesc* CEntityMgr::FindEntityDesc(const char* name, const CTagList* tags) const {
  if (!name) return nullptr;
  if (const TEntityDesc* entry = mDescs.get(TName(name))) return entry->mDescription;
  CEntityDescLibrary* library = CEntityDescLibrary::Get();
  return library ? library->FindRawDesc(name, tags) : nullptr;
}

CEntityMgr::TEntityDesc* CEntityMgr::AddEntityDesc(const char* name, CEntityDesc* description) {
  if (!name || !description || mDescs.size() >= kMaxLevelEntityDescs) return nullptr;
  TEntityDesc entry;
  entry.mDescription = description;
  auto result = mDescs.insert(TName(name), entry);
  return result.second ? &result.first->second : nullptr;
}

const CEntityMgr::TEntityDesc* CEntityMgr::FindLevelEntityDesc(const char* name) const {
  return name ? mDescs.get(TName(name)) : nullptr;
}

CEntityMgr::TEntityDesc* CEntityMgr::FindDescEntry(const char* name) {
  for (auto& entry : mDescs) {
    const CEntityDesc* desc = entry.second.mDescription;
    if (desc && desc->mName && __builtin_strcmp(desc->mName, name) == 0) return &entry.second;
  }
  return nullptr;
}

void CEntityMgr::OnCreateEntityDesc(const TMsgCreateEntityDesc* msg) {
  char name[TMsgCreateEntityDesc::kNameSize], base[TMsgCreateEntityDesc::kNameSize];
  CopyName(name, msg->mName, TMsgCreateEntityDesc::kNameSize);
  CopyName(base, msg->mBaseName, TMsgCreateEntityDesc::kNameSize);
  CEntityDescLibrary* library = CEntityDescLibrary::Get();
  if (!library) return;
  CEntityDesc* desc = nullptr;
  if (msg->mDescription.IsValid()) {
    desc = library->LoadStandaloneDesc(name, msg->mDescription);
  } else if (const CEntityDesc* found = FindEntityDesc(base, nullptr)) {
    desc = library->CloneDesc(name, *found);
  }
  if (desc && !AddEntityDesc(name, desc)) Destroy(desc);
}

void CEntityMgr::OnDestroyEntityDesc(const TMsgDestroyEntityDesc* msg) {
  char name[TMsgDestroyEntityDesc::kNameSize];
  CopyName(name, msg->mName, TMsgDestroyEntityDesc::kNameSize);
  for (auto it = mDescs.begin(); it != mDescs.end(); ++it) {
    CEntityDesc* desc = it->second.mDescription;
    if (desc && desc->mName && __builtin_strcmp(desc->mName, name) == 0) {
      mDescs.erase(it);
      Destroy(desc);
      return;
    }
  }
}

void CEntityMgr::OnSetLevelEntityDescPosition(const TMsgSetLevelEntityDescPosition* msg) {
  char name[TMsgSetLevelEntityDescPosition::kNameSize];
  CopyName(name, msg->mName, TMsgSetLevelEntityDescPosition::kNameSize);
  if (TEntityDesc* entry = FindDescEntry(name)) entry->mPlacement = msg->mPlacement;
}

// ---- the level entities file ----

bool CEntityMgr::CreateLevelEntities() {
  resFileId file;
  CTarvockFileRegistry* files = CTarvockFileRegistry::Get();
  if (!files || !files->GetFile(kEntitiesFileEntry, &file) || file.GetNameId().IsEmpty()) return true;
  resLock root;
  OpenResLock(root, file);
  return CreateLevelEntities(root);
}

bool CEntityMgr::CreateLevelEntities(const resLock& root) {
  if (root.GetType() != res::TYPE_DICT) return false;
  const resLock entities = root.DictFind("entities");
  if (entities.IsEmpty()) return true;
  if (entities.GetType() != res::TYPE_DICT) return false;
  bool last = true;
  for (u32 i = 0; i < entities.GetSize(); ++i) {
    const TName name = ResReadHashString(entities.DictKey(i), TName());
    last = !name.IsEmpty() && CreatePlacedEntity(name, entities.DictVal(i));
  }
  return last;
}

bool CEntityMgr::CreatePlacedEntity(const TName& name, const resLock& node) {
  CEntityDescLibrary* library = CEntityDescLibrary::Get();
  CEntityDesc* desc = library ? library->LoadStandaloneDesc(name.c_str(), node) : nullptr;
  if (!desc) return false;
  TEntityDesc* entry = AddEntityDesc(name.c_str(), desc);
  if (!entry) {
    Destroy(desc);
    return false;
  }
  CPositionDesc placement;
  const GVec3<float> position = ResReadVec3(node.DictFind("position"), GVec3<float>(0.0f, 0.0f, 0.0f));
  placement.mPosition = IsFinite(position) ? position : GVec3<float>(0.0f, 0.0f, 0.0f);
  // A look direction of no length (or not finite) has no heading: the default one stands.
  const GVec3<float> look = ResReadVec3(node.DictFind("look_at"), GVec3<float>(1.0f, 0.0f, 0.0f));
  const GVec3<float> unit = IsFinite(look) ? UnitOrZero(look) : GVec3<float>();
  placement.mDirection = LengthSq(unit) > 0.0f ? unit : GVec3<float>(1.0f, 0.0f, 0.0f);
  TMathQuat turn;
  QuatFromAngleZ(turn, AngleOfVector(placement.mDirection));
  const GVec4<float> rotation =
      ResReadVec4(node.DictFind("rotation"), GVec4<float>(turn.x, turn.y, turn.z, turn.w));
  const float lengthSq =
      rotation.x * rotation.x + rotation.y * rotation.y + rotation.z * rotation.z + rotation.w * rotation.w;
  if (std::isfinite(lengthSq) && lengthSq > 0.0f) turn = TMathQuat(rotation.x, rotation.y, rotation.z, rotation.w);
  placement.mOrientation = turn;
  entry->mPlacement = placement;

  TMsgCreateEntity create;
  create.mRequest = NextCreateRequest();
  CopyTextCut(create.mEntityName, TMsgCreateEntity::kNameSize, name.c_str());
  CopyTextCut(create.mDescName, TMsgCreateEntity::kNameSize, name.c_str());
  create.mEntityId = NewEntityId(0);
  create.mPlacement = placement;
  mLastBuiltId = -1;
  if (mLevel) mLevel->GetLevelChannel()->SendMessage(create);
  // A placed object that could not be built (its name cut to fit the request, an entity that does
  // not initialise) is a failure too.
  return mLastBuiltId != -1 && mLastBuiltId == create.mEntityId;
}

bool CEntityMgr::SaveLevelEntities(const resFileId& file) const {
  if (file.IsEmpty()) return false;
  res::EditRes tree;
  res::CEditResRef root = tree.GetRoot();
  res::CEditResRef entities = tree.NewCell(res::TYPE_DICT);
  if (root.IsEmpty() || entities.IsEmpty()) return false;
  for (const auto& pair : mDescs) {
    const TEntityDesc& entry = pair.second;
    if (!entry.mDescription || !entry.mDescription->Save(entities)) return false;
    res::CEditResRef saved = entities.Find(entry.mDescription->GetName());
    if (saved.IsEmpty()) return false;
    const CPositionDesc& p = entry.mPlacement;
    const float position[3] = {p.mPosition.x, p.mPosition.y, p.mPosition.z};
    const float look[3] = {p.mDirection.x, p.mDirection.y, p.mDirection.z};
    const float rotation[4] = {p.mOrientation.x, p.mOrientation.y, p.mOrientation.z, p.mOrientation.w};
    if (!AddFloats(saved, "position", position, 3) || !AddFloats(saved, "look_at", look, 3) ||
        !AddFloats(saved, "rotation", rotation, 4))
      return false;
  }
  if (!root.AddPairCell(qot::HashStringNS("entities"), entities).ok) return false;
  res::CRes flat;
  if (!res::EditRes::ToRes(tree, flat)) return false;
  return res::SaveResFile(file, flat, res::ECompressionType::NONE);
}

// ---- look-ups ----

void CEntityMgr::GetEntitiesOfType(s32 type, dtl::vector<const CEntity*>* out) const {
  if (!out || !ValidType(type)) return;
  for (const CEntity* entity : mLists[type]) out->push_back(entity);
}

CEntity* CEntityMgr::FindEntity(s32 id) const {
  if (id == -1) return nullptr;
  for (const TList& list : mLists)
    for (CEntity* entity : list)
      if (entity->mId == id) return entity;
  return nullptr;
}

CEntity* CEntityMgr::FindEntityByName(const char* name) const {
  if (!name) return nullptr;
  for (const TList& list : mLists)
    for (CEntity* entity : list)
      if (strcasecmp(entity->mName, name) == 0) return entity;
  return nullptr;
}

CEntity* CEntityMgr::GetFirstEntity() {
  mCursorType = 0;
  mCursorIndex = 0;
  return GetNextEntity();
}

CEntity* CEntityMgr::GetNextEntity() {
  while (mCursorType < ENTITY_TYPE_COUNT) {
    const TList& list = mLists[mCursorType];
    if (mCursorIndex < list.size()) return list[mCursorIndex++];
    ++mCursorType;
    mCursorIndex = 0;
  }
  return nullptr;
}

u32 CEntityMgr::GetEntityCount() const {
  u32 count = 0;
  for (const TList& list : mLists) count += list.size();
  return count;
}

void CEntityMgr::OnFindEntity(const TMsgFindEntity* message) {
  TMsgFindEntity* msg = const_cast<TMsgFindEntity*>(message);
  if (msg->mMode == TMsgFindEntity::kFirstOfType) {
    if (ValidType(msg->mType) && !mLists[msg->mType].empty()) msg->mResult = mLists[msg->mType][0];
  } else if (msg->mMode == TMsgFindEntity::kById && msg->mEntityId != -1) {
    msg->mResult = FindEntity(msg->mEntityId);
  }
}

void CEntityMgr::OnFindEntityDesc(const TMsgFindEntityDesc* msg, CChannel* channel) {
  if (!channel) return;
  char name[TMsgFindEntityDesc::kNameSize];
  CopyName(name, msg->mName, TMsgFindEntityDesc::kNameSize);
  channel->SendMessage(TMsgFindEntityDescResponse{msg->mRequest, FindEntityDesc(name, nullptr)});
}

bool CEntityMgr::Sees(const CEntity* viewer, const CEntity* entity) {
  if (!mLevel) return false;
  TMsgCheckVisibility check;
  check.mObserverId = viewer ? viewer->mId : -1;
  check.mObserverZone = ZONE_CAMERA_EYE;
  check.mTargetId = entity->mId;
  check.mTargetZone = ZONE_HEAD;
  mLevel->GetLevelChannel()->SendMessage(check);
  return check.mVisible;
}

void CEntityMgr::OnFindEntities(const TMsgFindEntities* msg, CChannel* channel) {
  CChannel* reply = msg->mReply ? msg->mReply : channel;
  if (!reply) return;
  WeakPtr<CChannel> replyAlive(reply);
  const s32 request = msg->mQueryId;
  auto found = [&](CEntity* entity) {
    if (CChannel* to = replyAlive.Get()) to->SendMessage(TMsgEntityFound{request, entity});
  };
  if (msg->mKind == TMsgFindEntities::kById) {
    if (CEntity* entity = FindEntity(msg->mEntityId)) found(entity);
  } else if (msg->mKind == TMsgFindEntities::kByName) {
    char name[TMsgFindEntities::kNameSize];
    CopyName(name, msg->mName, TMsgFindEntities::kNameSize);
    if (CEntity* entity = FindEntityByName(name)) found(entity);
  } else if (msg->mKind >= TMsgFindEntities::kAll && msg->mKind <= TMsgFindEntities::kInSector) {
    // Copies: a handler of an answer may change the request or the lists.
    const s32 kind = msg->mKind, viewerId = msg->mEntityId;
    const u32 mask = msg->mTypeMask;
    const GVec3<float> origin = msg->mPlacement.mPosition;
    const float heading = msg->mHeading, range = msg->mRange, halfWidth = msg->mWidth * 0.5f;
    for (s32 type = 0; type < ENTITY_TYPE_COUNT; ++type) {
      if (!(mask & (1u << type))) continue;
      for (u32 i = 0; i < mLists[type].size(); ++i) {
        CEntity* entity = mLists[type][i];
        bool match = kind == TMsgFindEntities::kAll;
        if (kind == TMsgFindEntities::kVisibleTo) {
          match = Sees(FindEntity(viewerId), entity);
        } else if (kind == TMsgFindEntities::kInSector) {
          if (const CMotor* motor = entity->GetComponent<CMotor>()) {
            const GVec3<float> d = motor->GetPosition().mPosition - origin;
            match = std::fabs(WrapAngle(heading - AngleOfVector(d))) < halfWidth && LengthSq(d) <= range * range;
          }
        }
        if (match) found(entity);
      }
    }
  }
  if (CChannel* to = replyAlive.Get()) to->SendMessage(TMsgNoMoreEntitiesFound{request});
}

void CEntityMgr::OnCheckVisibility(const TMsgCheckVisibility* message) {
  TMsgCheckVisibility* msg = const_cast<TMsgCheckVisibility*>(message);
  msg->mVisible = false;
  CEntity* observer = FindEntity(msg->mObserverId);
  CEntity* target = FindEntity(msg->mTargetId);
  if (!observer || !target) return;
  static const u32 gInvisibility = GetStatId("invisibility");
  if (target->GetStat(gInvisibility, 0.0f) != 0.0f || !target->GetComponent<CMotor>()) return;

  GVec3<float> from, to;
  bool fromFound = false, toFound = false;
  if (msg->mObserverZone == ZONE_ROOT) {
    TMsgGetEntityPosDesc ask;
    ask.mEntityId = observer->mId;
    observer->mChannel.SendMessage(ask);
    fromFound = ask.mFound;
    from = ask.mPlacement.mPosition;
  } else {
    TMsgGetEntityZonePos ask;
    ask.mZone = msg->mObserverZone;
    observer->mChannel.SendMessage(ask);
    fromFound = ask.mFound;
    from = ask.mPosition;
  }
  if (msg->mTargetZone == ZONE_ROOT) {
    TMsgGetEntityPosDesc ask;
    ask.mEntityId = target->mId;
    target->mChannel.SendMessage(ask);
    toFound = ask.mFound;
    to = ask.mPlacement.mPosition;
  }
  if (msg->mTargetZone == ZONE_CAMERA_DIR) {
    TMsgGetEntityZonePos ask;
    ask.mZone = ZONE_CAMERA_DIR;
    observer->mChannel.SendMessage(ask);
    if (ask.mFound) {
      toFound = true;
      to = ask.mPosition * 1000.0f + from;
    }
  } else {
    TMsgGetEntityZonePos ask;
    ask.mZone = msg->mTargetZone;
    target->mChannel.SendMessage(ask);
    if (ask.mFound) {
      toFound = true;
      to = ask.mPosition;
    }
  }
  if (!fromFound || !toFound) return;
  if (from.x == to.x && from.y == to.y && from.z == to.z) {
    msg->mPoint = to;
    msg->mVisible = true;
    return;
  }
  CChannel* level = observer->mLevelChannel;
  if (!level) return;
  TMsgTracePhysicsRay ray;
  ray.mFrom = from;
  ray.mTo = to;
  ray.mSingleTarget = target->mId;
  ray.mCollisionGroup = 6;
  level->SendMessage(ray);
  if (ray.mHit && ray.mHitEntityId == msg->mTargetId) {
    msg->mPoint = to;
    msg->mVisible = true;
  }
}

void CEntityMgr::OnQueryEntityHasTags(const TMsgQueryEntityHasTags* message) {
  TMsgQueryEntityHasTags* msg = const_cast<TMsgQueryEntityHasTags*>(message);
  CEntity* entity = FindEntity(msg->mEntityId);
  if (!entity) return;
  if (msg->mMode == TMsgQueryEntityHasTags::kAnyDescTag) {
    if (!msg->mTags || !entity->mDescription || msg->mResult) return;
    for (u32 i = 0; i < msg->mTags->GetCount() && !msg->mResult; ++i)
      msg->mResult = entity->mDescription->HasTag(msg->mTags->GetTag(i));
  } else if (msg->mMode == TMsgQueryEntityHasTags::kAllInInventory) {
    const CInventory* inventory = entity->GetComponent<CInventory>();
    if (!inventory) return;
    dtl::vector<s32> items;
    for (s32 type = 0; type < ENTITY_TYPE_COUNT; ++type) inventory->GetItemIdsOfType(type, &items, false);
    bool all = true;
    const u32 count = msg->mTags ? msg->mTags->GetCount() : 0;
    for (u32 i = 0; i < count && all; ++i) {
      bool carried = false;
      for (u32 k = 0; k < items.size() && !carried; ++k) {
        const CEntity* item = FindEntity(items[k]);
        carried = item && item->mDescription && item->mDescription->HasTag(msg->mTags->GetTag(i));
      }
      all = carried;
    }
    msg->mResult = all;
  }
}

}  // namespace qoz::game
