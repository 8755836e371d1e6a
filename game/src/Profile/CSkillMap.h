#pragma once
// The skill grid, read from the data document "skill_grid" once the skill registry is loaded: nodes
// placed on a plane, each showing one skill, and links between nodes. A link opens both of its nodes'
// skills to a player who owns the skill of either end.
#include "Game/CSingleton.h"
#include "numeric/GVec.h"
#include "qot/dtl/vector.h"
#include "qot/types.h"
#include "res/resLock.h"

namespace qoz::game {

class CPlayerProfile;

class CSkillMap {
 public:
  static constexpr u32 kNoSkill = 0xFFFFFFFFu;
  static constexpr u32 kNoNode = 0xFFFFFFFFu;

  struct TNode {
    GVec2<float> mPos{0.0f, 0.0f};
    u32 mSkill = kNoSkill;
    char* mAlias = nullptr;  // owned; none when unresolved
    bool mVisible = true;
    u32 mIndex = 0;
  };
  // Node indices: the node a "Links" entry names, and the node listing the entry.
  struct TLink {
    u32 mFirst = kNoNode;
    u32 mSecond = kNoNode;
  };
  struct TData {
    dtl::vector<TLink> mLinks;
    dtl::vector<TNode> mNodes;
    // Per node, the other ends of its links, so a node's state is found without walking every link.
    dtl::vector<dtl::vector<u32>> mNeighbours;
  };

  // The singleton, created on first use.
  static CSkillMap* Get();

  CSkillMap() = default;
  ~CSkillMap();
  CSkillMap(const CSkillMap&) = delete;
  CSkillMap& operator=(const CSkillMap&) = delete;

  // Replaces the grid by the document's "Nodes"; false for an empty lock or without that array.
  bool Load(const resLock& root);
  void Clear();

  u32 GetNumNodes() const { return mData.mNodes.size(); }
  // (0, 0) out of range.
  GVec2<float> GetNodePos(u32 index) const;
  // kNoSkill out of range.
  u32 GetNodeSkill(u32 index) const;
  // The alias of the first node showing the skill; "" when none.
  const char* GetNodeAlias(u32 skillId) const;
  // False out of range.
  bool IsNodeVisible(u32 index) const;
  u32 GetNumLinks() const { return mData.mLinks.size(); }
  // kNoNode out of range.
  u32 GetLinkFirst(u32 link) const;
  u32 GetLinkSecond(u32 link) const;

  // With the active player profile: -1 without one (or out of range), 0 when the profile owns the
  // node's skill or a linked node's skill, else 1.
  s32 IsNodeLocked(u32 index) const;
  // With the active player profile: -1 without one (or out of range), 0 owned, 2 buyable (level
  // reached or unlocked early), 1 otherwise.
  s32 GetNodeState(u32 index) const;
  // The same for a given profile (null: -1).
  s32 IsNodeLocked(u32 index, const CPlayerProfile* profile) const;
  s32 GetNodeState(u32 index, const CPlayerProfile* profile) const;

  const TData& GetData() const { return mData; }

 private:
  TData mData;
};

// The data loader's step: reads data-file entry 6 into the map. False when the entry, its document
// or its "Nodes" array is missing.
bool LoadSkillMap();

}  // namespace qoz::game
