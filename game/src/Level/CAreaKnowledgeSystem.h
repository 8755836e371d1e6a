#pragma once
// What the bots know of the level's tagged areas: entities of type "tagged_area" standing for
// horizontal rectangles (centre at the entity, extent "width" along x and "height" along y) that
// carry tags. It answers TMsgAKSQuery on "Level": how many areas there are, whether a tag has any,
// a random area (of a tag), a random point of an area on the navigation mesh, and whether a point
// lies in an area. It keeps no geometry: each answer reads the area entity as it stands.
#include "Game/CTagList.h"
#include "Game/WeakPtr.h"
#include "qot/dtl/map.h"
#include "qot/dtl/vector.h"
#include "qot/types.h"

namespace qoz::game {

class CChannel;
class CEntity;
class CRcNavMesh;
struct TMsgAKSQuery;
struct TMsgEntityCreated;
struct TMsgEntityFound;

class CAreaKnowledgeSystem : public CWeakRefTarget {
 public:
  // Draws of a random point before an area that the navigation mesh never reaches is given up.
  static constexpr u32 kMaxPointDraws = 64;
  // How far from a drawn point the navigation mesh is looked for, on every axis.
  static constexpr float kNavSearchExtent = 2.0f;

  class Data : public CWeakRefTarget {
   public:
    struct TEntityListEntry {
      WeakPtr<CEntity> mEntity;
    };
    struct TAreaCollection {
      dtl::vector<WeakPtr<CEntity>> mAreas;  // in order of addition, an area as often as reported
    };
    void AddAreaToList(CEntity* area);

    dtl::map<u32, TEntityListEntry> mAreas;
    dtl::map<CTagList::TTag, TAreaCollection> mCollections;  // by the tag's interned identity
    CRcNavMesh* mNavMesh = nullptr;
  };

  CAreaKnowledgeSystem() = default;
  ~CAreaKnowledgeSystem();
  CAreaKnowledgeSystem(const CAreaKnowledgeSystem&) = delete;
  CAreaKnowledgeSystem& operator=(const CAreaKnowledgeSystem&) = delete;

  // Learns the areas the level already has (asked during the call) and every one made later.
  // Always 1.
  s32 Init(CChannel* levelChannel, CRcNavMesh* navMesh);

  const Data* GetData() const { return mData; }

  void OnEntityFound(const TMsgEntityFound* msg);
  void OnEntityCreated(const TMsgEntityCreated* msg);
  void OnQuery(const TMsgAKSQuery* msg);

 private:
  CEntity* FindArea(u32 id) const;
  bool RandomPointIn(CEntity* area, float out[3]) const;

  CChannel* mLevelChannel = nullptr;
  Data* mData = nullptr;
};

}  // namespace qoz::game
