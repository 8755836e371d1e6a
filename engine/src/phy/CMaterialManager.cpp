#include "phy/CMaterialManager.h"

#include "phy/phyMaterialManager.h"
#include "qot/mem/CreateObjects.h"

namespace qoz::phy {
namespace {

void SetEntry(TMaterial& m, const char* name, float dynamicFriction, float staticFriction, float r, float g, float b) {
  m.mName = name;
  m.mFlags = 1;
  m.mRestitution = 0.0f;
  m.mDynamicFriction = dynamicFriction;
  m.mStaticFriction = staticFriction;
  m.mReserved = 0;
  m.mColour[0] = r;
  m.mColour[1] = g;
  m.mColour[2] = b;
  m.mColour[3] = 1.0f;
}

}  // namespace

CMaterialManager::CMaterialManager() : mCount(0), mEntries(cfg::CreateObjects<TMaterial>(0, kCapacity)) {
  if (!mEntries) return;
  SetEntry(mEntries[0], "phyMtl_Default", 0.75f, 1.0f, 1.0f, 0.5f, 0.5f);
  SetEntry(mEntries[1], "phyMtl_Ice", 0.0f, 0.0f, 0.0f, 0.9f, 0.8f);
  mCount = 2;
}

CMaterialManager::~CMaterialManager() {
  if (mEntries) cfg::DestroyObjects(0, mEntries);
  mEntries = nullptr;
  mCount = 0;
}

s32 CMaterialManager::FindOrAdd(const qot::HashString<qot::CHStrMgrNS>& name) {
  for (s32 i = 0; i < mCount; ++i) {
    if (mEntries[i].mName == name) return i;
  }
  if (mCount >= kCapacity || !mEntries) return -1;
  TMaterial& m = mEntries[mCount];
  m = mEntries[0];
  m.mName = name;
  // A colour of the name's own for debug drawing; the same name always draws the same.
  const u32 x = name.GetHash() + name.GetLength();
  m.mColour[0] = float((x >> 2) & 0xFFu) / 256.0f;
  m.mColour[1] = float((x >> 10) & 0xFFu) / 256.0f;
  m.mColour[2] = float((x >> 18) & 0xFFu) / 256.0f;
  m.mColour[3] = 1.0f;
  return mCount++;
}

TMaterialCombination CombineMaterials(const TMaterial& a, const TMaterial& b) {
  return {(a.mRestitution + b.mRestitution) * 0.5f, (a.mDynamicFriction + b.mDynamicFriction) * 0.5f,
          (a.mStaticFriction + b.mStaticFriction) * 0.5f};
}

}  // namespace qoz::phy

namespace qoz {

s32 phyMaterialManager::FindOrAdd(const qot::HashStringNS& name) const { return mObject->FindOrAdd(name); }

phy::TMaterial* phyMaterialManager::GetMaterial(s32 index) const { return &mObject->mEntries[index]; }

GColor<float> phyMaterialManager::GetColour(const phy::TMaterial* material) const {
  return GColor<float>(material->mColour[0], material->mColour[1], material->mColour[2], material->mColour[3]);
}

}  // namespace qoz
