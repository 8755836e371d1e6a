#pragma once
// A level as entities see it (its "Level" and "Entities" channels and an optional navigation mesh)
// and the level's entity manager as far as creating and destroying entities goes: the request is
// found in the description library (through its aliases when tags are given), resolved into the
// entity's own description, built, listed and announced on "Level". Every step is written to a
// trace.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Entities/CEntity.h"
#include "Entities/CEntityDesc.h"
#include "Entities/CEntityDescLibrary.h"
#include "Entities/ComponentMessages.h"
#include "Entities/IEntityLevel.h"
#include "Game/CChannel.h"

namespace qoz::test {

// Polygons are points: the nearest within the half-size (on x and y) is the answer. Nothing moves,
// no path is found and there is no avoidance.
class FakeNavMesh : public game::IEntityNavigation {
 public:
  bool FindNearestPoly(const GVec3<float>& p, float halfSize, u32* poly, GVec3<float>* out) override {
    for (size_t i = 0; i < points.size(); ++i) {
      const GVec3<float>& q = points[i];
      if (q.x - p.x <= halfSize && p.x - q.x <= halfSize && q.y - p.y <= halfSize && p.y - q.y <= halfSize) {
        if (out) *out = q;
        if (poly) *poly = u32(i + 1);
        return true;
      }
    }
    return false;
  }
  bool ProbeDown(const GVec3<float>&, float, u32*, GVec3<float>*) override { return false; }
  bool MoveAlongSurface(const GVec3<float>&, u32, const GVec3<float>&, float, GVec3<float>*, u32*,
                        GVec3<float>*) override {
    return true;
  }
  bool FindPath(const GVec3<float>&, const GVec3<float>&, game::CNavPath*) override { return false; }
  void AddPath(game::CNavPath*) override {}
  void RemovePath(game::CNavPath*) override {}
  game::IEntityAvoidance* GetAvoidanceResolver() override { return nullptr; }
  std::vector<GVec3<float>> points;
};

class FakeLevel : public game::IEntityLevel, public game::CWeakRefTarget {
 public:
  FakeLevel() : mLevel("Level"), mEntities("Entities") {
    mLevel.RegisterCallback<game::TMsgQueryEntityChannel>(this, &FakeLevel::OnQuery);
  }
  game::CChannel* GetLevelChannel() override { return &mLevel; }
  game::CChannel* GetEntitiesChannel() override { return &mEntities; }
  game::IEntityNavigation* GetNavigation() override { return navMesh; }
  // The entities that asked for an action manager, by id.
  void AttachActionManager(game::CEntity* entity, const game::CActionsDesc*) override {
    actionsAsked.push_back(entity->mId);
  }
  // The level forwards channel queries to every entity.
  void OnQuery(const game::TMsgQueryEntityChannel* msg) { mEntities.SendMessage(*msg); }

  game::CChannel mLevel;
  game::CChannel mEntities;
  game::IEntityNavigation* navMesh = nullptr;
  std::vector<s32> actionsAsked;
};

class FakeEntityMgr : public game::CWeakRefTarget {
 public:
  explicit FakeEntityMgr(FakeLevel* level) : mLevel(level) {
    level->mLevel.RegisterCallback<game::TMsgCreateEntity>(this, &FakeEntityMgr::OnCreateEntity);
    level->mLevel.RegisterCallback<game::TMsgDestroyEntity>(this, &FakeEntityMgr::OnDestroyEntity);
    level->mLevel.RegisterCallback<game::TMsgFindEntities>(this, &FakeEntityMgr::OnFindEntities);
    level->mLevel.RegisterCallback<game::TMsgQueryEntityType>(this, &FakeEntityMgr::OnQueryEntityType);
    level->mLevel.RegisterCallback<game::TMsgQueryFactionAllegiance>(this, &FakeEntityMgr::OnQueryAllegiance);
  }
  // One at a time: destroying an entity may destroy others (a carrier its items) through "Level".
  ~FakeEntityMgr() {
    while (!entities.empty()) {
      auto it = entities.begin();
      game::CEntity* entity = it->second;
      entities.erase(it);
      delete entity;
    }
  }

  void OnFindEntities(const game::TMsgFindEntities* msg) {
    if (msg->mKind != 3 || !msg->mReply) return;
    if (game::CEntity* found = Find(msg->mEntityId)) msg->mReply->SendMessage(game::TMsgEntityFound{msg->mQueryId, found});
  }
  void OnQueryEntityType(const game::TMsgQueryEntityType* msg) {
    if (game::CEntity* found = Find(msg->mEntityId)) const_cast<game::TMsgQueryEntityType*>(msg)->mAnswer = found->GetType();
  }
  // -2 stands for the local player.
  void OnQueryAllegiance(const game::TMsgQueryFactionAllegiance* msg) {
    const s32 other = msg->mOtherId == -2 ? localPlayer : msg->mOtherId;
    auto a = teams.find(msg->mEntityId), b = teams.find(other);
    if (a == teams.end() || b == teams.end()) return;
    const_cast<game::TMsgQueryFactionAllegiance*>(msg)->mAnswer = a->second == b->second ? 0 : 1;
  }

  void OnCreateEntity(const game::TMsgCreateEntity* msg) {
    game::CEntityDescLibrary* library = game::CEntityDescLibrary::Get();
    const game::CEntityDesc* found = library->FindRawDesc(msg->mDescName, msg->mTags);
    if (!found) {
      trace.push_back(std::string("no description ") + msg->mDescName);
      return;
    }
    trace.push_back(std::string("found ") + found->mName);
    const char* indexName = found->mTemplate ? found->mTemplate->mName : found->mName;
    const s32 index = library->GetDescIndex(indexName, nullptr);
    game::CEntityDesc* desc = new (qot::mem::Alloc(sizeof(game::CEntityDesc), 0, nullptr)) game::CEntityDesc();
    if (!game::CEntityDesc::Resolve(found, desc, msg->mOwnerType, msg->mOwnerGender, 0)) {
      trace.push_back("resolve refused");
      desc->~CEntityDesc();
      qot::mem::Free(desc, nullptr);
      return;
    }
    trace.push_back(std::string("resolved ") + desc->mName);
    const s32 id = msg->mEntityId != -1 ? msg->mEntityId : mNextId++;
    auto* entity = new game::CEntity();
    const char* name = msg->mEntityName[0] ? msg->mEntityName : desc->mName;
    if (!entity->Init(name, desc, id, msg->mPlacement, mLevel, index)) {
      trace.push_back("init refused");
      delete entity;
      return;
    }
    trace.push_back("init " + std::to_string(id));
    entities[id] = entity;
    mLevel->mLevel.SendMessage(game::TMsgEntityCreated{msg->mRequest, entity, msg->mPlacement});
  }

  void OnDestroyEntity(const game::TMsgDestroyEntity* msg) {
    auto it = entities.find(msg->mEntityId);
    if (it == entities.end()) return;
    game::CEntity* entity = it->second;
    entities.erase(it);
    delete entity;
    trace.push_back("destroyed " + std::to_string(msg->mEntityId));
  }

  game::CEntity* Find(s32 id) const {
    auto it = entities.find(id);
    return it == entities.end() ? nullptr : it->second;
  }

  std::vector<std::string> trace;
  std::map<s32, game::CEntity*> entities;
  std::map<s32, int> teams;  // entity id to team
  s32 localPlayer = -1;

 private:
  FakeLevel* mLevel;
  s32 mNextId = 1;
};

}  // namespace qoz::test
