#include "Entities/CAnimationsTable.h"

#include <cmath>

#include "Data/CGameParams.h"
#include "Data/StatIds.h"
#include "Entities/CAnimation.h"
#include "Entities/CAnimationsTableLibrary.h"
#include "Entities/EntityData.h"
#include "qot/dtl/algorithm.h"
#include "qot/mem/CreateObjects.h"
#include "res/EType.h"
#include "sal/crt.h"

namespace qoz::game {

namespace {

using TName = CAnimationsTable::TName;

float DefaultBlendTime() {
  const float ms = CGameParams::Get()->GetParam(STAT_DEFAULT_BLENDING_TIME);
  return std::isfinite(ms) ? ms / 1000.0f : 0.0f;
}

bool NameIs(const TName& key, const char* name) { return sal::StrCmp(key.c_str(), name) == 0; }

}  // namespace

bool CAnimationsTable::TData::LoadLinks(const TName& animation, const resLock& d) {
  if (d.IsEmpty()) return false;
  defaultBlendTime = DefaultBlendTime();
  const resLock entries = d.DictFind("links");
  if (entries.GetType() != res::TYPE_DICT) return false;
  TLinks& target = animation.IsEmpty() ? defaultLinks : links[animation];
  for (u32 i = 0; i < entries.GetSize(); ++i) {
    const s32 event = GetAnimationEventByName(entries.DictKey(i).AsId(TName()).c_str());
    if (event == ANIM_EVENT_NONE) return false;
    const resLock value = entries.DictVal(i);
    TLinkNode link;
    if (value.GetType() == res::TYPE_ARRAY && value.GetSize() > 1) {
      link.target = value.Item(0u).AsId(TName());
      const float ms = value.Item(1u).AsFloat(NAN);
      // A blend time that is no number stops the reading like an unknown event.
      if (!std::isfinite(ms)) return false;
      link.blendTime = ms / 1000.0f;
    } else {
      link.target = value.AsId(TName());
      link.blendTime = defaultBlendTime;
    }
    target.set(event, link);
  }
  return true;
}

void CAnimationsTable::TData::MakeEntriesInOrder(const TName& set, const resLock& entries) {
  // The maps keep their keys sorted by identity, which the file's order does not follow: made in
  // the file's order, every entry would open a gap and copy the entries after it, n squared for a
  // long file. Made sorted, each goes at the end; the readings that follow then find their entries.
  // These are exactly the entries the readings make.
  CAnimationsTableLibrary* library = CAnimationsTableLibrary::Get();
  dtl::svector<dtl::pair<TName, TName>> slots;
  dtl::svector<TName> linked;
  dtl::svector<TName> modes;
  for (u32 i = 0; i < entries.GetSize(); ++i) {
    const TName anim = entries.DictKey(i).AsId(TName());
    modes.clear();
    if (library->GetModes(set, anim, &modes))
      for (const TName& mode : modes) slots.push_back(dtl::pair<TName, TName>(mode, anim));
    if (!anim.IsEmpty() && entries.DictVal(i).DictFind("links").GetType() == res::TYPE_DICT) linked.push_back(anim);
  }
  dtl::heap_sort(slots.begin(), slots.end());
  for (const auto& slot : slots) animations[slot.first][slot.second];
  dtl::heap_sort(linked.begin(), linked.end());
  for (const TName& anim : linked) links[anim];
}

CAnimationsTable::CAnimationsTable() : mData(cfg::CreateObject<TData>(0)) {}

CAnimationsTable::~CAnimationsTable() {
  if (!mData) return;
  for (auto& mode : mData->animations)
    for (auto& entry : mode.second) cfg::DestroyObject(0, entry.second.data);
  FreeText(mData->name);
  cfg::DestroyObject(0, mData);
}

resFileId CAnimationsTable::GetFileId() const { return mData ? mData->file : resFileId(); }

bool CAnimationsTable::Load(const char* name, const resFileId& file) {
  if (!name || !*name || file.IsEmpty()) return false;
  return Load(name, file, LockDataFile(file));
}

bool CAnimationsTable::Load(const char* name, const resFileId& file, const resLock& root) {
  if (!mData) return false;
  ReplaceText(&mData->name, name);
  mData->file = file;
  if (!name || !*name || file.IsEmpty() || root.GetType() != res::TYPE_DICT) return false;
  const resLock animations = root.DictFind("animations");
  if (animations.GetType() != res::TYPE_DICT) return false;

  CAnimationsTableLibrary* library = CAnimationsTableLibrary::Get();
  const TName set(name);
  dtl::svector<TName> modes;
  dtl::svector<resFileId> files;
  mData->MakeEntriesInOrder(set, animations);
  for (u32 i = 0; i < animations.GetSize(); ++i) {
    const TName anim = animations.DictKey(i).AsId(TName());
    const resLock entry = animations.DictVal(i);
    modes.clear();
    if (!library->GetModes(set, anim, &modes)) continue;
    for (const TName& mode : modes) {
      files.clear();
      u32 flags = 0;
      if (!library->GetFileIds(set, anim, mode, &files, &flags)) continue;
      TAnimation& slot = mData->animations[mode][anim];
      if (!files.empty()) {
        CAnimationData* data = cfg::CreateObject<CAnimationData>(0);
        // The map's key keeps the name's text alive for the entry.
        if (data) data->Init(mData->animations.get(mode)->find(anim)->first.c_str(), files, flags, entry);
        // A name given twice in the file: its later entry replaces the earlier one.
        cfg::DestroyObject(0, slot.data);
        slot.data = data;
      }
      library->GetEffects(set, anim, mode, &slot.effects);
    }
  }
  for (u32 i = 0; i < animations.GetSize(); ++i)
    mData->LoadLinks(animations.DictKey(i).AsId(TName()), animations.DictVal(i));
  mData->LoadLinks(TName(), root.DictFind("default_links"));
  const TName idle = root.DictFind("idle").AsId(TName());
  if (!idle.IsEmpty()) mData->idle = idle;
  return true;
}

CAnimation* CAnimationsTable::FindAnimation(const char* name, const TName* modes, u32 modeCount) const {
  if (!mData || !name || !modes) return nullptr;
  for (u32 m = 0; m < modeCount; ++m) {
    const TModeAnimations* mode = mData->animations.get(modes[m]);
    if (!mode) continue;
    for (const auto& entry : *mode)
      if (entry.second.data && NameIs(entry.first, name)) return entry.second.data->Pick();
  }
  return nullptr;
}

const CAnimationsTable::TEffects* CAnimationsTable::GetEffects(const char* name, const TName* modes,
                                                               u32 modeCount) const {
  if (!mData || !name || !modes) return nullptr;
  for (u32 m = 0; m < modeCount; ++m) {
    const TModeAnimations* mode = mData->animations.get(modes[m]);
    if (!mode) continue;
    for (const auto& entry : *mode) {
      const TEffects& effects = entry.second.effects;
      if (effects.empty() || !NameIs(entry.first, name)) continue;
      if (effects.size() == 1 && effects[0].name && sal::StrICmp(effects[0].name, "none") == 0) return nullptr;
      return &effects;
    }
  }
  return nullptr;
}

CAnimationsTable::TLinkNode CAnimationsTable::FindLink(const TName& name, s32 event, float* blendTime) const {
  TLinkNode link;
  if (mData) {
    const TLinks* own = mData->links.get(name);
    const TLinkNode* found = own ? own->get(event) : nullptr;
    if (!found) found = mData->defaultLinks.get(event);
    if (found) link = *found;
  }
  if (blendTime) *blendTime = link.blendTime;
  return link;
}

float CAnimationsTable::GetBlendTime(const TName& from, const TName& to) const {
  if (!mData) return 0.0f;
  if (const TLinks* own = mData->links.get(from))
    for (const auto& link : *own)
      if (link.second.target == to) return link.second.blendTime;
  return mData->defaultBlendTime;
}

const CAnimationsTable::TAnimation* CAnimationsTable::GetEntry(const TName& mode, const TName& name) const {
  const TModeAnimations* found = mData ? mData->animations.get(mode) : nullptr;
  return found ? found->get(name) : nullptr;
}

}  // namespace qoz::game
