#include "Missions/CObjectiveConditionInfo.h"

#include <cmath>

#include "Data/DataFiles.h"
#include "Data/DataReaders.h"
#include "Missions/ObjectiveConditionInfos.h"
#include "Missions/ObjectiveReaders.h"
#include "qot/mem/CreateObjects.h"
#include "res/EType.h"
#include "sal/crt.h"

namespace qoz::game {

CObjectiveConditionInfo::~CObjectiveConditionInfo() { FreeText(mName); }

void CObjectiveConditionInfo::GetRequiredItems(TItemIds*) const {}

bool CObjectiveConditionInfo::Load(const char* name, const resLock& node) {
  if (node.GetType() != res::TYPE_DICT || !HoldsOnlyFiniteNumbers(node)) return false;
  ReplaceText(&mName, name ? name : "");
  if (!mName) return false;
  mFlags = 0;
  if (ResReadBool(node.DictFind("save_progress"), false)) mFlags |= kFlagSaveProgress;
  if (ResReadBool(node.DictFind("reset_all_on_fail"), false)) mFlags |= kFlagResetAllOnFail;
  if (ResReadBool(node.DictFind("fail_on_match_config_not_honored"), false)) mFlags |= kFlagFailOnMatchConfigNotHonored;
  return true;
}

namespace {

CObjectiveConditionInfo* MakeDescription(s32 type) {
  switch (type) {
    case CONDITION_TYPE_KILLS: return cfg::CreateObject<CObjectiveConditionInfoKills>(0);
    case CONDITION_TYPE_PICKUPS:
    case CONDITION_TYPE_RUN: return cfg::CreateObject<CObjectiveConditionInfoCollect>(0);
    case CONDITION_TYPE_STAT: return cfg::CreateObject<CObjectiveConditionInfoStat>(0);
    case CONDITION_TYPE_TIME: return cfg::CreateObject<CObjectiveConditionInfoTime>(0);
    case CONDITION_TYPE_BUY: return cfg::CreateObject<CObjectiveConditionInfoBuy>(0);
    case CONDITION_TYPE_AWARD: return cfg::CreateObject<CObjectiveConditionInfoAward>(0);
    case CONDITION_TYPE_RESULTS: return cfg::CreateObject<CObjectiveConditionInfoResults>(0);
    case CONDITION_TYPE_EQUIPMENT: return cfg::CreateObject<CObjectiveConditionInfoEquipment>(0);
    case CONDITION_TYPE_MISSION_EVENT: return cfg::CreateObject<CObjectiveConditionInfoMissionEvent>(0);
    case CONDITION_TYPE_RELOAD: return cfg::CreateObject<CObjectiveConditionInfoReload>(0);
    case CONDITION_TYPE_DEATH:
    case CONDITION_TYPE_SHOOT_PRESSED:
    case CONDITION_TYPE_PLAYER_UNDAMAGED: return cfg::CreateObject<CObjectiveConditionInfo>(0);
    default: return nullptr;
  }
}

}  // namespace

CObjectiveConditionInfo* CreateObjectiveConditionInfo(const char*, const char* conditionName, const resLock& entry) {
  const s32 type = ObjectiveConditionTypeFromName(ReadName(entry.DictFind("type")));
  CObjectiveConditionInfo* info = MakeDescription(type);
  if (!info) return nullptr;
  info->SetType(type);
  if (!info->Load(conditionName, entry)) {
    DestroyObjectiveConditionInfo(info);
    return nullptr;
  }
  return info;
}

void DestroyObjectiveConditionInfo(CObjectiveConditionInfo* info) { cfg::DestroyObject(0, info); }

// ---- shared readers ----

bool NameIs(const char* text, const char* name) { return text && name && sal::StrICmp(text, name) == 0; }

const char* ReadName(const resLock& node) { return ResReadString(node, nullptr); }

const char* DictKeyName(const resLock& dictionary, u32 index) {
  const char* key = ResReadString(dictionary.DictKey(index), nullptr);
  return key ? key : "";
}

bool ReadTagVector(const resLock& node, TObjectiveTagVector* out) {
  if (node.IsEmpty()) return true;
  const qot::HashStringNS none;
  if (node.GetType() != res::TYPE_ARRAY) {
    const qot::HashStringNS tag = node.AsId(none);
    if (!tag.IsEmpty()) out->push_back(tag);
    return true;
  }
  const u32 count = node.GetSize();
  if (count > kMaxObjectiveTags) return false;
  out->reserve(out->size() + count);
  for (u32 i = 0; i < count; ++i) {
    const qot::HashStringNS tag = node.Item(i).AsId(none);
    if (!tag.IsEmpty()) out->push_back(tag);
  }
  return true;
}

bool ReadTagList(const resLock& node, CTagList* out) {
  if (node.IsEmpty()) return true;
  if (node.GetType() == res::TYPE_ARRAY && node.GetSize() > kMaxObjectiveTags) return false;
  return out->Load(node) != 0;
}

bool ReadFiniteFloat(const resLock& node, float def, float* out) {
  const float value = ResReadFloat(node, def);
  if (!std::isfinite(value)) return false;
  *out = value;
  return true;
}

bool HoldsOnlyFiniteNumbers(const resLock& node) {
  const auto finite = [](const resLock& cell) {
    return cell.GetType() != res::TYPE_FLOAT || std::isfinite(cell.AsFloat(0.0f));
  };
  if (node.GetType() == res::TYPE_DICT) {
    for (u32 i = 0; i < node.GetSize(); ++i)
      if (!finite(node.DictVal(i))) return false;
    return true;
  }
  if (node.GetType() == res::TYPE_ARRAY) {
    for (u32 i = 0; i < node.GetSize(); ++i)
      if (!finite(node.Item(i))) return false;
    return true;
  }
  return finite(node);
}

void AppendUnique(CObjectiveConditionInfo::TItemIds* out, u32 id) {
  if (!out->contains(id)) out->push_back(id);
}

}  // namespace qoz::game
