#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "phy/CMaterialManager.h"
#include "phy/PhyModule.h"
#include "phy/phyAPI.h"

namespace qoz {
namespace {

TEST(MaterialManager, BuiltInEntriesAreFoundByAnySpelling) {
  phy::CMaterialManager manager;
  ASSERT_EQ(manager.mCount, 2);
  struct TCase {
    const char* name;
    s32 index;
  };
  const TCase cases[] = {{"phyMtl_Default", 0}, {"PHYMTL_DEFAULT", 0}, {"phyMtl_Ice", 1}, {"phymtl_ice", 1}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(manager.FindOrAdd(qot::HashStringNS(c.name)), c.index);
  }
  EXPECT_EQ(manager.mCount, 2);

  const phy::TMaterial& def = manager.mEntries[0];
  EXPECT_EQ(def.mFlags, 1u);
  EXPECT_EQ(def.mRestitution, 0.0f);
  EXPECT_EQ(def.mDynamicFriction, 0.75f);
  EXPECT_EQ(def.mStaticFriction, 1.0f);
  EXPECT_EQ(def.mReserved, 0u);
  const float defColour[4] = {1.0f, 0.5f, 0.5f, 1.0f};
  const float iceColour[4] = {0.0f, 0.9f, 0.8f, 1.0f};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(def.mColour[i], defColour[i]);
    EXPECT_EQ(manager.mEntries[1].mColour[i], iceColour[i]);
  }
  EXPECT_EQ(manager.mEntries[1].mDynamicFriction, 0.0f);
  EXPECT_EQ(manager.mEntries[1].mStaticFriction, 0.0f);
}

TEST(MaterialManager, NewNamesCopyTheDefaultUntilTheTableIsFull) {
  phy::CMaterialManager manager;
  char name[32];
  for (int i = 0; i < 30; ++i) {
    std::snprintf(name, sizeof name, "mtl_%d", i);
    ASSERT_EQ(manager.FindOrAdd(qot::HashStringNS(name)), 2 + i);
  }
  // Asking again finds, never adds.
  EXPECT_EQ(manager.FindOrAdd(qot::HashStringNS("MTL_0")), 2);
  EXPECT_EQ(manager.mCount, 32);
  EXPECT_EQ(manager.FindOrAdd(qot::HashStringNS("one_too_many")), -1);
  EXPECT_EQ(manager.mCount, 32);
  EXPECT_EQ(manager.FindOrAdd(qot::HashStringNS("mtl_29")), 31);

  for (s32 i = 2; i < 32; ++i) {
    const phy::TMaterial& m = manager.mEntries[i];
    SCOPED_TRACE(m.mName.c_str());
    EXPECT_EQ(m.mFlags, 1u);
    EXPECT_EQ(m.mRestitution, 0.0f);
    EXPECT_EQ(m.mDynamicFriction, 0.75f);
    EXPECT_EQ(m.mStaticFriction, 1.0f);
    EXPECT_EQ(m.mColour[3], 1.0f);
    const u32 x = m.mName.GetHash() + m.mName.GetLength();
    const u32 shifts[3] = {2, 10, 18};
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(m.mColour[k], float((x >> shifts[k]) & 0xFFu) / 256.0f);
      EXPECT_LT(m.mColour[k], 1.0f);
      EXPECT_EQ(m.mColour[k] * 256.0f, std::floor(m.mColour[k] * 256.0f));
    }
  }
  // The same name gives the same colour in any table.
  phy::CMaterialManager other;
  ASSERT_EQ(other.FindOrAdd(qot::HashStringNS("mtl_7")), 2);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(other.mEntries[2].mColour[k], manager.mEntries[9].mColour[k]);
  // Pinned values: a name hashes to the CRC-32 of its lower-case text; its colour bytes are bits
  // 2, 10 and 18 of that hash plus the name's length.
  const struct {
    const char* name;
    u32 crc;
    float bytes[3];
  } pinned[] = {{"mtl_7", 0x878EA5FAu, {127, 169, 227}}, {"MTL_0", 0x19EA3059u, {23, 140, 122}},
                {"Stone_Floor", 0xE96FA453u, {23, 233, 91}}};
  phy::CMaterialManager fresh;
  for (const auto& p : pinned) {
    const s32 i = fresh.FindOrAdd(qot::HashStringNS(p.name));
    ASSERT_GE(i, 0) << p.name;
    EXPECT_EQ(fresh.mEntries[i].mName.GetHash(), p.crc) << p.name;
    for (int k = 0; k < 3; ++k) EXPECT_EQ(fresh.mEntries[i].mColour[k], p.bytes[k] / 256.0f) << p.name << " " << k;
  }
}

TEST(MaterialManager, ContactsTakeTheMeanOfBothMaterials) {
  phy::CMaterialManager manager;
  const phy::TMaterial& def = manager.mEntries[0];
  const phy::TMaterial& ice = manager.mEntries[1];
  const phy::TMaterialCombination iceIce = phy::CombineMaterials(ice, ice);
  EXPECT_EQ(iceIce.mDynamicFriction, 0.0f);
  EXPECT_EQ(iceIce.mStaticFriction, 0.0f);
  const phy::TMaterialCombination iceDef = phy::CombineMaterials(ice, def);
  EXPECT_EQ(iceDef.mDynamicFriction, 0.375f);
  EXPECT_EQ(iceDef.mStaticFriction, 0.5f);
  EXPECT_EQ(iceDef.mRestitution, 0.0f);
}

TEST(MaterialManager, TheModuleCreatesItAtInit) {
  res::CResManager* const manager = reinterpret_cast<res::CResManager*>(std::uintptr_t{0x100});
  ASSERT_FALSE(phy::IsInitialized());
  ASSERT_TRUE(phy::Init(manager));
  const phyMaterialManager materials = phyAPI::GetMaterialManager();
  ASSERT_TRUE(materials.IsValid());
  ASSERT_NE(materials.GetManager(), nullptr);
  EXPECT_EQ(materials.FindOrAdd(qot::HashStringNS("phyMtl_Ice")), 1);
  const s32 added = materials.FindOrAdd(qot::HashStringNS("mtl_rubber"));
  EXPECT_EQ(added, 2);
  const phy::TMaterial* m = materials.GetMaterial(added);
  EXPECT_EQ(m->mName, qot::HashStringNS("mtl_rubber"));
  const GColor<float> colour = materials.GetColour(materials.GetMaterial(0));
  EXPECT_EQ(colour.r, 1.0f);
  EXPECT_EQ(colour.g, 0.5f);
  EXPECT_EQ(colour.b, 0.5f);
  EXPECT_EQ(colour.a, 1.0f);
  EXPECT_TRUE(phy::Shutdown());
  EXPECT_FALSE(phyAPI::GetMaterialManager().IsValid());
}

}  // namespace
}  // namespace qoz
