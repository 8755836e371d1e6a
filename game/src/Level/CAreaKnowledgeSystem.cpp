#include "Level/CAreaKnowledgeSystem.h"

#include "Data/GameMath.h"
#include "Data/StatIds.h"
#include "Entities/CEntity.h"
#include "Entities/CMotor.h"
#include "Entities/ComponentMessages.h"
#include "Entities/EntityMessages.h"
#include "Entities/EntityTypes.h"
#include "Game/CChannel.h"
#include "Level/BotMessages.h"
#include "Nav/CRcNavMesh.h"
#include "qot/mem/CreateObjects.h"

namespace qoz::game {

namespace {

struct TRect {
  GVec3<float> mCentre;
  float mWidth = 0.0f;
  float mHeight = 0.0f;
};

// False for an area that has no place (no motor).
bool ReadRect(const CEntity* area, TRect* out) {
  const CMotor* motor = area->GetComponent<CMotor>();
  if (!motor) return false;
  out->mCentre = motor->GetPosition().mPosition;
  out->mWidth = area->GetStat(STAT_WIDTH, 0.0f);
  out->mHeight = area->GetStat(STAT_HEIGHT, 0.0f);
  return true;
}

}  // namespace

void CAreaKnowledgeSystem::Data::AddAreaToList(CEntity* area) {
  mAreas.set(u32(area->mId), TEntityListEntry{WeakPtr<CEntity>(area)});
  const CTagList* tags = area->GetComponent<CTagList>();
  for (u32 i = 0; tags && i < tags->GetCount(); ++i) mCollections[tags->GetTag(i)].mAreas.push_back(WeakPtr<CEntity>(area));
}

CAreaKnowledgeSystem::~CAreaKnowledgeSystem() {
  if (mData) cfg::DestroyObject(0, mData);
}

s32 CAreaKnowledgeSystem::Init(CChannel* levelChannel, CRcNavMesh* navMesh) {
  mLevelChannel = levelChannel;
  if (!mData) mData = cfg::CreateObject<Data>(0);
  if (mData) mData->mNavMesh = navMesh;
  if (!levelChannel) return 1;
  levelChannel->RegisterCallback<TMsgEntityFound>(this, &CAreaKnowledgeSystem::OnEntityFound);
  levelChannel->RegisterCallback<TMsgEntityCreated>(this, &CAreaKnowledgeSystem::OnEntityCreated);
  levelChannel->RegisterCallback<TMsgAKSQuery>(this, &CAreaKnowledgeSystem::OnQuery);
  TMsgFindEntities find;
  find.mQueryId = NextEntitySearch();
  find.mKind = TMsgFindEntities::kAll;
  find.mTypeMask = 1u << ENTITY_TYPE_TAGGED_AREA;
  levelChannel->SendMessage(find);
  return 1;
}

// Areas found for any requester are learnt: the request id is not looked at.
void CAreaKnowledgeSystem::OnEntityFound(const TMsgEntityFound* msg) {
  if (mData && msg->mEntity && msg->mEntity->GetType() == ENTITY_TYPE_TAGGED_AREA) mData->AddAreaToList(msg->mEntity);
}

void CAreaKnowledgeSystem::OnEntityCreated(const TMsgEntityCreated* msg) {
  if (mData && msg->mEntity && msg->mEntity->GetType() == ENTITY_TYPE_TAGGED_AREA) mData->AddAreaToList(msg->mEntity);
}

CEntity* CAreaKnowledgeSystem::FindArea(u32 id) const {
  const Data::TEntityListEntry* entry = mData->mAreas.get(id);
  return entry ? entry->mEntity.Get() : nullptr;
}

bool CAreaKnowledgeSystem::RandomPointIn(CEntity* area, float out[3]) const {
  TRect rect;
  if (!mData->mNavMesh || !ReadRect(area, &rect)) return false;
  // An area that misses the mesh would be drawn from for ever: the draws are capped and such an
  // area has no point to give.
  for (u32 draw = 0; draw < kMaxPointDraws; ++draw) {
    const float r1 = RandomUnit();
    const float r2 = RandomUnit();
    const GVec3<float> candidate(rect.mCentre.x - rect.mWidth / 2.0f + rect.mWidth * r1,
                                 rect.mCentre.y - rect.mHeight / 2.0f + rect.mHeight * r2, rect.mCentre.z);
    u32 ref = CRcNavMesh::kNoPolygon;
    GVec3<float> nearest;
    if (!mData->mNavMesh->FindNearestPolyInExtent(candidate, kNavSearchExtent, &ref, &nearest)) continue;
    out[0] = nearest.x;
    out[1] = nearest.y;
    out[2] = nearest.z;
    return true;
  }
  return false;
}

void CAreaKnowledgeSystem::OnQuery(const TMsgAKSQuery* msg) {
  if (!mData) return;
  auto* query = const_cast<TMsgAKSQuery*>(msg);
  switch (query->mKind) {
    case TMsgAKSQuery::kCount:
      query->mCount = mData->mAreas.size();
      query->mAnswered = 1;
      break;
    case TMsgAKSQuery::kHasTag:
      query->mAnswered = mData->mCollections.contains(query->mTag);
      break;
    case TMsgAKSQuery::kRandomArea:
      query->mAreaId = mData->mAreas.empty()
                           ? 0xFFFFFFFFu
                           : mData->mAreas.at_index(u32(RandomInt(0, s32(mData->mAreas.size()) - 1))).first;
      query->mAnswered = query->mAreaId != 0xFFFFFFFFu;
      break;
    case TMsgAKSQuery::kRandomAreaWithTag: {
      query->mAreaId = 0xFFFFFFFFu;
      const Data::TAreaCollection* collection = mData->mCollections.get(query->mTag);
      if (collection && !collection->mAreas.empty()) {
        const CEntity* area = collection->mAreas[u32(RandomInt(0, s32(collection->mAreas.size()) - 1))].Get();
        if (area) query->mAreaId = u32(area->mId);
      }
      query->mAnswered = query->mAreaId != 0xFFFFFFFFu;
      break;
    }
    case TMsgAKSQuery::kRandomPointInArea: {
      CEntity* area = FindArea(query->mAreaId);
      query->mAnswered = area && RandomPointIn(area, query->mPoint);
      break;
    }
    case TMsgAKSQuery::kIsPointInArea: {
      const CEntity* area = FindArea(query->mAreaId);
      TRect r;
      const float px = query->mPoint[0], py = query->mPoint[1], pz = query->mPoint[2];
      query->mAnswered = area && ReadRect(area, &r) && r.mCentre.x - r.mWidth / 2.0f <= px &&
                         px <= r.mCentre.x + r.mWidth / 2.0f && r.mCentre.y - r.mHeight / 2.0f <= py &&
                         py <= r.mCentre.y + r.mHeight / 2.0f && (pz - r.mCentre.z < 1.0f && r.mCentre.z - pz < 1.0f);
      break;
    }
    default:
      break;
  }
}

}  // namespace qoz::game
