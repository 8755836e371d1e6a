#pragma once
// The level's answer to ray requests (TMsgTracePhysicsRay on "Level"), from a small physics scene:
// a universe of boxes standing for entities (each carrying the user record of its volume: entity,
// body part, node) and planes or boxes standing for level geometry. Rays are cast through the
// physics module's universe, so the hits come from real geometry; ignored entity ids and types are
// skipped, the nearest remaining hit answers. Every request is kept, with its answer, for the
// tests to read.
#include <cmath>
#include <deque>
#include <map>
#include <vector>

#include "Entities/ComponentMessages.h"
#include "Game/CChannel.h"
#include "phy/PhyModule.h"
#include "phy/phyAPI.h"
#include "phy/phyGeom.h"
#include "phy/phyRayCastQuery.h"
#include "phy/phyUniverse.h"

namespace qoz::test {

class PhysicsLevel : public game::CWeakRefTarget {
 public:
  using TVec = GVec3<float>;

  explicit PhysicsLevel(game::CChannel* level) {
    mReady = phy::Init(nullptr);
    phy::TUniverseDescriptor d;
    d.mMaxGeoms = 256;
    mUniverse = phyAPI::CreateUniverse(d);
    mQuery = phyRayCastQuery::Create(64);
    level->RegisterCallback<game::TMsgTracePhysicsRay>(this, &PhysicsLevel::OnTrace);
  }
  ~PhysicsLevel() {
    mGeoms.clear();
    mQuery = phyRayCastQuery();
    while (phyAPI::GetFirstUniverse().IsValid()) phyAPI::GetFirstUniverse().Destroy();
    phy::Shutdown();
  }

  // An entity's volume: a box of the half sizes centred on the point.
  void AddEntityBox(s32 entityId, s32 type, const TVec& centre, const TVec& halfSizes, s32 part = 1,
                    const char* node = "") {
    mRecords.push_back(game::TPhysicsUserRecord{entityId, part, qot::HashStringNS(node)});
    mTypes[entityId] = type;
    phyGeom g = mUniverse.CreateBox(halfSizes, At(centre), At(TVec()), 0);
    g.SetUserData(&mRecords.back());
    mGeoms.push_back(g);
  }
  // Level geometry: a static box, or the half space below a plane.
  void AddWall(const TVec& centre, const TVec& halfSizes) {
    mGeoms.push_back(mUniverse.CreateBox(halfSizes, At(centre), At(TVec()), 1));
  }
  void AddPlane(const TVec& point, const TVec& normal) { mGeoms.push_back(mUniverse.CreatePlane(point, normal, 1)); }

  void OnTrace(const game::TMsgTracePhysicsRay* msg) {
    auto* ray = const_cast<game::TMsgTracePhysicsRay*>(msg);
    Answer(ray);
    requests.push_back(*ray);
  }
  void Answer(game::TMsgTracePhysicsRay* ray) {    const TVec along = ray->mTo - ray->mFrom;
    const float length = std::sqrt(along.x * along.x + along.y * along.y + along.z * along.z);
    ray->mHit = false;
    ray->mHitEntityId = -1;
    if (!(length > 0.0f)) return;  // zero length: no hit and no point
    const TVec dir = along * (1.0f / length);
    ray->mHitPoint = ray->mTo;
    ray->mHitNormal = TVec();
    ray->mHitPart = -1;
    ray->mHitReference = nullptr;
    if (!mReady || mUniverse.StartRayCast(mQuery, 0, ray->mFrom, dir, length, ray->mThickness, 0,
                                          ~std::uintptr_t(0), ~0u, ~0u) != 1)
      return;
    float best = length;
    phyRayCastHit hit;
    for (bool more = mQuery.First(hit); more; more = mQuery.Next(hit)) {
      const auto* record = static_cast<const game::TPhysicsUserRecord*>(hit.mEntity.GetUserData());
      if (record && Ignored(*ray, *record)) continue;
      if (hit.mDistance > best || (ray->mHit && hit.mDistance == best)) continue;
      best = hit.mDistance;
      ray->mHit = true;
      ray->mHitPoint = ray->mFrom + dir * hit.mDistance;
      ray->mHitNormal = hit.mNormal;
      ray->mHitEntityId = record ? record->mEntityId : -1;
      ray->mHitEntityType = record ? mTypes[record->mEntityId] : -1;
      ray->mHitPart = record ? record->mPart : -1;
      ray->mHitReference = record;
    }
  }

  std::vector<game::TMsgTracePhysicsRay> requests;

 private:
  static GPosQuat<float> At(const TVec& p) { return GPosQuat<float>(p, numeric::TQuaternion<float>::Identity()); }

  bool Ignored(const game::TMsgTracePhysicsRay& ray, const game::TPhysicsUserRecord& record) {
    for (s32 id : ray.mIgnoredIds)
      if (id != -1 && id == record.mEntityId) return true;
    const s32 type = mTypes[record.mEntityId];
    return type >= 0 && type < 32 && (ray.mIgnoredTypeMask & (1u << type));
  }

  bool mReady = false;
  phyUniverse mUniverse;
  phyRayCastQuery mQuery;
  std::vector<phyGeom> mGeoms;
  std::deque<game::TPhysicsUserRecord> mRecords;  // stable addresses: the geometries point at them
  std::map<s32, s32> mTypes;
};

}  // namespace qoz::test
