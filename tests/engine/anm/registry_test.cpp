// The property registry (records, value types, type names) and the player pools.
#include "AnmTestUtil.h"
#include "anm/CCodecMgr.h"
#include "anm/CMemPoolManager.h"
#include "anm/CPropRegistry.h"

namespace {
using namespace qoz;
using namespace anmtest;
using qot::HashStringNS;

using AnmRegistry = AnmFixture;

TEST_F(AnmRegistry, BuiltInRecordsAndTypes) {
  anm::CPropRegistry registry;
  const char* groups[] = {"Positions", "Rotations", "BonePos", "BoneRot", "Scales", "Fov", "AspectRatio"};
  const char* props[] = {"Positions", "Rotations", "Positions", "Rotations", "Scales", "Fov", "AspectRatio"};
  const CPropType* types[] = {CPropTypeBuilder<GVec3<float>>::Value(), CPropTypeBuilder<numeric::TQuaternion<float>>::Value(),
                              CPropTypeBuilder<GVec3<float>>::Value(), CPropTypeBuilder<numeric::TQuaternion<float>>::Value(),
                              CPropTypeBuilder<GVec3<float>>::Value(), CPropTypeBuilder<float>::Value(),
                              CPropTypeBuilder<float>::Value()};
  ASSERT_EQ(registry.GetRecordCount(), 7u);
  for (u32 i = 0; i < 7; ++i) {
    EXPECT_EQ(registry.FindRecord(HashStringNS(groups[i])), i);
    EXPECT_EQ(registry.GetPropertyName(i), HashStringNS(props[i]));
    EXPECT_EQ(registry.GetType(i), types[i]) << groups[i];
  }
  EXPECT_EQ(registry.FindRecord(HashStringNS("bonepos")), 2u);  // ids ignore case
  EXPECT_EQ(registry.FindRecord(HashStringNS("Glow")), 7u);
  ASSERT_EQ(registry.GetTypeCount(), 5u);
  const u32 sizes[] = {4, 3, 12, 64, 16};
  for (u32 i = 0; i < 5; ++i) EXPECT_EQ(registry.GetTypeData(i).type->GetSize(), sizes[i]);
  EXPECT_EQ(registry.GetTypeNames().size(), 4u);
  // The quaternion cannot be named.
  EXPECT_EQ(registry.RegisterByTypeName(HashStringNS("Spin"), HashStringNS("Spin"), HashStringNS("Quat")), 0);
  EXPECT_EQ(registry.RegisterByTypeName(HashStringNS("Tint"), HashStringNS("Tint"), HashStringNS("Vec3ub")), 1);
  // A second registration of the name keeps the first, and still answers 1 for a known type name.
  EXPECT_EQ(registry.RegisterByTypeName(HashStringNS("Tint"), HashStringNS("Tint"), HashStringNS("Mat4x4f")), 1);
  EXPECT_EQ(registry.GetType(registry.FindRecord(HashStringNS("Tint"))), CPropTypeBuilder<GVec3<unsigned char>>::Value());
  EXPECT_EQ(registry.Register(HashStringNS("Odd"), HashStringNS("Odd"), CPropTypeBuilder<int>::Value()), 0);
}

TEST_F(AnmRegistry, TypeNamesResortOnlyPastAQuarterUnsorted) {
  anm::CPropRegistry registry;
  const CPropType* f = CPropTypeBuilder<float>::Value();
  // 4 names so far, none sorted; up to 17 present nothing sorts.
  for (int i = 0; registry.GetTypeNames().size() < 17; ++i)
    registry.AddTypeName(HashStringNS(("t" + std::to_string(i)).c_str()), f);
  EXPECT_EQ(registry.GetTypeNames().sorted_count(), 0u);
  // The 18th: 17 present, all outside the sorted prefix: sorted first, then appended.
  registry.AddTypeName(HashStringNS("t_18"), f);
  EXPECT_EQ(registry.GetTypeNames().sorted_count(), 17u);
  // Then a sort waits until more than a quarter (rounded down) of the names present are unsorted:
  // 22 present with 5 unsorted do not sort, 23 with 6 do.
  for (int i = 0; i < 5; ++i) registry.AddTypeName(HashStringNS(("u" + std::to_string(i)).c_str()), f);
  EXPECT_EQ(registry.GetTypeNames().size(), 23u);
  EXPECT_EQ(registry.GetTypeNames().sorted_count(), 17u);
  registry.AddTypeName(HashStringNS("v_last"), f);
  EXPECT_EQ(registry.GetTypeNames().sorted_count(), 23u);
  // Every name is still found, sorted or not.
  EXPECT_EQ(registry.RegisterByTypeName(HashStringNS("A"), HashStringNS("A"), HashStringNS("t3")), 1);
  EXPECT_EQ(registry.RegisterByTypeName(HashStringNS("B"), HashStringNS("B"), HashStringNS("v_last")), 1);
  EXPECT_EQ(registry.RegisterByTypeName(HashStringNS("C"), HashStringNS("C"), HashStringNS("Vec3f")), 1);
}

TEST_F(AnmRegistry, AnmPropertiesExtendTheRegistryForLaterAnimations) {
  const std::string header = Header({Node("root", -1, 1, ".Positions 0")});
  const std::string glow = ".Glow " + Group("RawFloatSample", Floats({0.25f, 0.75f}), {0});
  // Before any animation names "Glow" its group adds nothing; the record comes with the first one.
  anm::CAnimResRef before = LoadText("before.anm", Anim(".duration 2 .Version 7", header, glow));
  anm::CAnimResRef named =
      LoadText("named.anm", Anim(".duration 2 .Version 7", header, glow, "", " .AnmProperties { .Glow float }"));
  anm::CAnimResRef after = LoadText("after.anm", Anim(".duration 2 .Version 7", header, glow));
  ASSERT_TRUE(before.IsValid() && named.IsValid() && after.IsValid());
  const u32 record = anm::GetAPI()->GetPropRegistry()->FindRecord(HashStringNS("Glow"));
  EXPECT_EQ(record, 7u);
  EXPECT_EQ(before->GetCodecMgr()->GetProviderCount(), 7u);
  EXPECT_EQ(named->GetCodecMgr()->GetProviderCount(), 8u);
  after->AcquireCodecs();
  anm::CAnimProvider::TOutput out = after->GetCodecMgr()->GetOutput(0.5f, record);
  ASSERT_EQ(out.count, 1u);
  EXPECT_FLOAT_EQ(*static_cast<const float*>(out.data), 0.5f);
  after->ReleaseCodecs();
}

TEST(AnmPools, FivePoolsAndTheirItems) {
  anm::CMemPoolManager pools;
  const char* names[] = {"Pool for Anim Players", "Pool for Fade Players", "Pool for Root Players", "Pool for Mixers ",
                         "Pool for Queues"};
  const u32 flags[] = {0, 1, 2, 3, 5};
  for (u32 i = 0; i < anm::CMemPoolManager::kPoolCount; ++i) {
    const auto pool = anm::CMemPoolManager::EPool(i);
    const dtl::rawPool& p = pools.GetPool(pool);
    ASSERT_TRUE(p.is_init());
    EXPECT_STREQ(p.name(), names[i]);
    EXPECT_EQ(p.flags(), flags[i]);
    EXPECT_EQ(p.item_size(), anm::CMemPoolManager::GetItemSize(pool));
    EXPECT_EQ(p.items_per_chunk(), 7u) << names[i];
  }
  struct TItem {
    explicit TItem(int* d) : dead(d) {}
    ~TItem() { ++*dead; }
    int* dead;
  };
  int dead = 0;
  TItem* a = pools.Create<TItem>(anm::CMemPoolManager::kMixers, &dead);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(pools.GetPool(anm::CMemPoolManager::kMixers).count(), 1u);
  pools.Release(anm::CMemPoolManager::kMixers, a);
  pools.Release<TItem>(anm::CMemPoolManager::kMixers, nullptr);
  EXPECT_EQ(dead, 1);
  EXPECT_EQ(pools.GetPool(anm::CMemPoolManager::kMixers).count(), 0u);
  struct TBig {
    char bytes[4096];
  };
  EXPECT_EQ(pools.Create<TBig>(anm::CMemPoolManager::kAnimPlayers), nullptr);
}

}  // namespace
