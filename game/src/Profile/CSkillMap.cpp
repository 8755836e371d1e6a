#include "Profile/CSkillMap.h"

#include "Data/DataFiles.h"
#include "Data/DataReaders.h"
#include "Profile/CPlayerProfile.h"
#include "Profile/CSkill.h"
#include "Profile/CUserProfile.h"
#include "Profile/EquipmentSlotTypes.h"
#include "qot/dtl/map.h"
#include "qot/strings/HashString.h"
#include "res/EType.h"
#include "sal/crt.h"

namespace qoz::game {

namespace {

using TName = qot::HashStringNS;

// Data-file entry of the skill-grid document.
constexpr u32 kSkillGridEntry = 6;


// Reads what it can of one node; the node keeps what it read when a step stops.
void LoadNode(CSkillMap::TNode& node, const resLock& element, u32 index) {
  const char* skillName = ResReadString(element.DictFind("Skill"), nullptr);
  if (!skillName) return;
  const u32 skill = CSkillRegistry::Get()->GetSkillIdByName(skillName);
  if (skill == CSkill::kNoId) return;
  node.mSkill = skill;
  const char* alias = ResReadString(element.DictFind("Alias"), nullptr);
  if (!alias || !(node.mAlias = CopyText(alias))) return;
  node.mPos = ResReadVec2(element.DictFind("Pos"), GVec2<float>(0.0f, 0.0f));
  node.mVisible = ResReadBool(element.DictFind("Visible"), true);
  node.mIndex = index;
}

const CPlayerProfile* ActivePlayerProfile() {
  const CUserProfile* user = CUserProfile::GetDeviceProfile();
  return user ? user->GetActivePlayerProfileConst() : nullptr;
}

}  // namespace

CSkillMap* CSkillMap::Get() {
  CSingleton<CSkillMap>::Create();
  return CSingleton<CSkillMap>::Get();
}

CSkillMap::~CSkillMap() { Clear(); }

void CSkillMap::Clear() {
  for (TNode& node : mData.mNodes) FreeText(node.mAlias);
  mData.mNodes.clear();
  mData.mLinks.clear();
  mData.mNeighbours.clear();
}

bool CSkillMap::Load(const resLock& root) {
  if (root.IsEmpty()) return false;
  Clear();
  const resLock nodes = root.DictFind("Nodes");
  if (nodes.GetType() != res::TYPE_ARRAY) return false;
  const u32 count = nodes.GetSize();
  if (!mData.mNodes.reserve(count) || !mData.mNeighbours.resize(count)) {
    Clear();
    return false;
  }
  // The first node of each alias, ignoring case.
  dtl::map<TName, u32> byAlias;
  for (u32 i = 0; i < count; ++i) {
    mData.mNodes.push_back(TNode());
    TNode& node = mData.mNodes.back();
    LoadNode(node, nodes.Item(i), i);
    if (node.mAlias && !byAlias.get(TName(node.mAlias))) byAlias.set(TName(node.mAlias), i);
  }
  for (u32 i = 0; i < count; ++i) {
    const resLock element = nodes.Item(i);
    const resLock links = element.DictFind("Links");
    if (links.GetType() != res::TYPE_ARRAY) continue;
    // The node whose alias is this element's: the first of that alias, not necessarily this one.
    const char* own = ResReadString(element.DictFind("Alias"), nullptr);
    const u32* second = own && *own ? byAlias.get(TName(own)) : nullptr;
    if (!second) continue;
    for (u32 k = 0; k < links.GetSize(); ++k) {
      const char* name = ResReadString(links.Item(k), nullptr);
      const u32* first = name && *name ? byAlias.get(TName(name)) : nullptr;
      if (!first || !mData.mLinks.push_back(TLink{*first, *second})) continue;
      mData.mNeighbours[*first].push_back(*second);
      mData.mNeighbours[*second].push_back(*first);
    }
  }
  return true;
}

GVec2<float> CSkillMap::GetNodePos(u32 index) const {
  return index < mData.mNodes.size() ? mData.mNodes[index].mPos : GVec2<float>(0.0f, 0.0f);
}

u32 CSkillMap::GetNodeSkill(u32 index) const { return index < mData.mNodes.size() ? mData.mNodes[index].mSkill : kNoSkill; }

const char* CSkillMap::GetNodeAlias(u32 skillId) const {
  if (skillId == kNoSkill) return "";
  for (const TNode& node : mData.mNodes)
    if (node.mSkill == skillId && node.mAlias) return node.mAlias;
  return "";
}

bool CSkillMap::IsNodeVisible(u32 index) const { return index < mData.mNodes.size() && mData.mNodes[index].mVisible; }

u32 CSkillMap::GetLinkFirst(u32 link) const { return link < mData.mLinks.size() ? mData.mLinks[link].mFirst : kNoNode; }
u32 CSkillMap::GetLinkSecond(u32 link) const { return link < mData.mLinks.size() ? mData.mLinks[link].mSecond : kNoNode; }

s32 CSkillMap::IsNodeLocked(u32 index) const { return IsNodeLocked(index, ActivePlayerProfile()); }
s32 CSkillMap::GetNodeState(u32 index) const { return GetNodeState(index, ActivePlayerProfile()); }

s32 CSkillMap::IsNodeLocked(u32 index, const CPlayerProfile* profile) const {
  if (!profile || index >= mData.mNodes.size()) return -1;
  if (profile->IsSkillIdOwned(mData.mNodes[index].mSkill)) return 0;
  for (u32 other : mData.mNeighbours[index])
    if (profile->IsSkillIdOwned(mData.mNodes[other].mSkill)) return 0;
  return 1;
}

s32 CSkillMap::GetNodeState(u32 index, const CPlayerProfile* profile) const {
  if (!profile || index >= mData.mNodes.size()) return -1;
  const u32 skillId = mData.mNodes[index].mSkill;
  if (profile->IsSkillIdOwned(skillId)) return 0;
  const CSkill* skill = CSkillRegistry::Get()->GetSkillById(skillId);
  if (skill && profile->GetLevel() >= skill->GetLevel()) return 2;
  if (profile->IsItemUnlocked(SLOT_TYPE_SKILL, skillId)) return 2;
  return 1;
}

bool LoadSkillMap() {
  CSkillMap* map = CSkillMap::Get();
  map->Clear();
  resLock document;
  return OpenDataEntry(kSkillGridEntry, document) && map->Load(document);
}

}  // namespace qoz::game
