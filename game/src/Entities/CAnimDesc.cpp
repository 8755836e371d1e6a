#include "Entities/CAnimDesc.h"

#include "Entities/AnimationEvents.h"
#include "Entities/CAnimationsTableLibrary.h"
#include "Entities/EntityData.h"
#include "qot/mem/CreateObjects.h"
#include "res/CEditResRef.h"
#include "res/EType.h"
#include "res/EditRes.h"

namespace qoz::game {

CAnimDesc::CAnimDesc() : mData(cfg::CreateObject<TData>(0)) {}

CAnimDesc::CAnimDesc(const CAnimDesc& other) : CAnimDesc() {
  if (mData && other.mData) *mData = *other.mData;
}

CAnimDesc::~CAnimDesc() { cfg::DestroyObject(0, mData); }

bool CAnimDesc::Load(const resLock& lock) {
  if (!mData || lock.GetType() != res::TYPE_DICT) return false;
  bool lastComplete = true;
  for (s32 layer = 0; layer < ANIM_LAYER_COUNT; ++layer) {
    const resLock entry = lock.DictFind(GetAnimLayerName(layer));
    if (entry.IsEmpty()) continue;
    TLayer& target = mData->mLayers[layer];
    const TName set = entry.DictFind("set").AsId(TName());
    if (!set.IsEmpty()) target.mSet = set;
    resFileId links;
    if (!ReadDataFile(entry.DictFind("links"), &links)) return false;
    target.mLinks = links;
    lastComplete = !set.IsEmpty() && !links.IsEmpty();
  }
  if (!lastComplete) return false;

  const resLock detectors = lock.DictFind("detectors");
  if (detectors.GetType() == res::TYPE_ARRAY) {
    mData->mDetectors.reserve(mData->mDetectors.size() + detectors.GetSize());
    for (u32 i = 0; i < detectors.GetSize(); ++i) mData->mDetectors.push_back(detectors.Item(i).AsId(TName()));
  }

  const resLock layers = lock.DictFind("layers");
  if (layers.GetType() == res::TYPE_DICT) {
    for (u32 i = 0; i < layers.GetSize(); ++i) {
      const s32 layer = GetAnimLayerByName(layers.DictKey(i).AsId(TName()).c_str());
      if (layer == ANIM_LAYER_NONE) continue;
      resFileId file;
      if (!ReadDataFile(layers.DictVal(i), &file)) return false;
      mData->mLayers[layer].mLayerFile = file;
    }
  }
  return true;
}

void CAnimDesc::Merge(const CAnimDesc& source) {
  if (!mData || !source.mData || &source == this) return;
  for (s32 layer = 0; layer < ANIM_LAYER_COUNT; ++layer) {
    const TLayer& from = source.mData->mLayers[layer];
    TLayer& to = mData->mLayers[layer];
    if (!from.mSet.IsEmpty() && !from.mLinks.IsEmpty()) {
      to.mSet = from.mSet;
      to.mLinks = from.mLinks;
    }
    if (!from.mLayerFile.IsEmpty()) to.mLayerFile = from.mLayerFile;
  }
  if (!source.mData->mDetectors.empty()) mData->mDetectors = source.mData->mDetectors;
}

bool CAnimDesc::Save(res::CEditResRef& dictionary) const {
  res::EditRes* tree = dictionary.GetRes();
  if (!mData || !tree) return false;
  for (s32 layer = 0; layer < ANIM_LAYER_COUNT; ++layer) {
    const TLayer& from = mData->mLayers[layer];
    if (from.mSet.IsEmpty()) continue;
    res::CEditResRef entry = tree->NewCell(res::TYPE_DICT);
    if (!entry.AddPair(TName("set"), from.mSet).ok || !entry.AddPair(TName("links"), from.mLinks).ok ||
        !dictionary.AddPairCell(TName(GetAnimLayerName(layer)), entry).ok)
      return false;
  }
  if (mData->mDetectors.empty()) return true;
  res::CEditResRef names = tree->NewCell(res::TYPE_ARRAY);
  for (const TName& name : mData->mDetectors)
    if (!names.Add(name).ok) return false;
  return dictionary.AddPairCell(TName("detectors"), names).ok;
}

CAnimationsTable* CAnimDesc::GetAnimationsTable(s32 layer) const {
  const TLayer* entry = GetLayer(layer);
  if (!entry || entry->mSet.IsEmpty() || entry->mLinks.IsEmpty()) return nullptr;
  return CAnimationsTableLibrary::Get()->GetTable(entry->mSet.c_str(), entry->mLinks);
}

const CAnimDesc::TDetectors* CAnimDesc::GetDetectors() const {
  return (mData && !mData->mDetectors.empty()) ? &mData->mDetectors : nullptr;
}

bool CAnimDesc::GetLayerFile(s32 layer, resFileId* out) const {
  if (layer != ANIM_LAYER_TORSO || !mData || !out) return false;
  *out = mData->mLayers[ANIM_LAYER_TORSO].mLayerFile;
  return !out->IsEmpty();
}

const CAnimDesc::TLayer* CAnimDesc::GetLayer(s32 layer) const {
  return (mData && layer >= 0 && layer < ANIM_LAYER_COUNT) ? &mData->mLayers[layer] : nullptr;
}

}  // namespace qoz::game
