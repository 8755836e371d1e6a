#include "Entities/ComponentMessages.h"

#include <cmath>

#include "Game/CChannel.h"

namespace qoz::game {

s32 NextEntitySearch() {
  // Kept positive: a wrapped counter must not reach -1, the number no request carries.
  static s32 gCounter = 0;
  gCounter = gCounter == 0x7FFFFFFF ? 1 : gCounter + 1;
  return gCounter;
}

void SendEntitySearchById(CChannel* level, s32 entityId, CChannel* reply, s32* requestId) {
  *requestId = NextEntitySearch();
  TMsgFindEntities find;
  find.mQueryId = *requestId;
  find.mKind = TMsgFindEntities::kById;
  find.mEntityId = entityId;
  find.mReply = reply;
  if (level) level->SendMessage(find);
}

float DistanceFactor(float distanceSq, float minDistance, float maxDistance) {
  const float maxSq = maxDistance * maxDistance;
  const float minSq = minDistance * minDistance;
  if (distanceSq >= maxSq) return 0.0f;
  if (distanceSq <= minSq) return 1.0f;
  return 1.0f - (distanceSq - minSq) / (maxSq - minSq);
}

GVec3<float> UnitOrZero(const GVec3<float>& v) {
  const float lengthSq = LengthSq(v);
  if (!(lengthSq > 1e-12f) || !std::isfinite(lengthSq)) return GVec3<float>();
  return v * (1.0f / std::sqrt(lengthSq));
}

TMsgProjectileStatus* CProjectileStatusList::GetRecord(s32 id) {
  if (mOwnerFilter != -1 && OwnerPlayerId(id) != OwnerPlayerId(mOwnerFilter)) return nullptr;
  for (TMsgProjectileStatus& record : mRecords)
    if (record.mEntityId == id) return &record;
  TMsgProjectileStatus fresh;
  fresh.mEntityId = id;
  return mRecords.push_back(fresh);
}

}  // namespace qoz::game
