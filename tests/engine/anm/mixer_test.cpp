// Bind lists and the table mixer: node groups matched by name, weights, rebinding on layout changes.
#include "AnmTestUtil.h"
#include "anm/CMixer.h"
#include "anm/CPropRegistry.h"

namespace {
using namespace qoz;
using namespace anmtest;
using qot::HashStringNS;

using AnmMixer = AnmFixture;

anmBoneHeader Bone(const char* name, u32 children, float weight) {
  anmBoneHeader b;
  b.name = HashStringNS(name);
  b.childCount = children;
  b.weight = weight;
  return b;
}

TEST_F(AnmMixer, BlendsMatchingNodeGroups) {
  CPropTable dst, src;
  dst.Add(HashStringNS("node"), Bone("arm", 2, 1.0f));
  dst.Add(HashStringNS("Fov"), 2.0f);
  dst.Add(HashStringNS("Positions"), GVec3<float>(0, 0, 0));
  dst.Add(HashStringNS("node"), Bone("leg", 1, 1.0f));
  dst.Add(HashStringNS("Fov"), 7.0f);
  dst.Add(HashStringNS("loose"), 1.0f);  // not a header: binds nothing
  src.Add(HashStringNS("node"), Bone("leg", 1, 0.0f));  // weight 0: binds nothing
  src.Add(HashStringNS("Fov"), 100.0f);
  src.Add(HashStringNS("node"), Bone("arm", 3, 1.0f));
  src.Add(HashStringNS("Positions"), GVec3<float>(2, 4, 6));
  src.Add(HashStringNS("Fov"), 4.0f);
  src.Add(HashStringNS("Fov"), 99.0f);  // only the first of a definition binds
  src.Add(HashStringNS("loose"), 5.0f);

  anm::CMixer mixer;
  mixer.SetInputs(dst, src);
  EXPECT_TRUE(mixer.IsDirty());
  mixer.Blend(0.5f);
  EXPECT_EQ(*dst.GetValue<float>(1), 3.0f);
  EXPECT_EQ(*dst.GetValue<GVec3<float>>(2), GVec3<float>(1, 2, 3));
  EXPECT_EQ(*dst.GetValue<float>(4), 7.0f);  // leg: the source group's weight is 0
  EXPECT_EQ(*dst.GetValue<float>(5), 1.0f);
  EXPECT_EQ(dst.GetBody()->mValueCounter, 1u);
  ASSERT_EQ(mixer.GetBindList().Size(), 2u);  // "Fov" and "Positions"
  mixer.Blend(1.0f);
  EXPECT_EQ(*dst.GetValue<float>(1), 4.0f);
  mixer.Blend(0.0f);
  EXPECT_EQ(dst.GetBody()->mValueCounter, 2u);

  // Raising the leg's weight does not rebind until a layout counter moves.
  src.GetValueW<anmBoneHeader>(0)->weight = 1.0f;
  mixer.Blend(1.0f);
  EXPECT_EQ(*dst.GetValue<float>(4), 7.0f);
  src.Add(HashStringNS("tail"), 0.0f);
  mixer.Blend(1.0f);
  EXPECT_EQ(*dst.GetValue<float>(4), 100.0f);
}

TEST_F(AnmMixer, ValuesOfAnotherTypeThanTheRecordsAreNotBound) {
  // "Positions" as a float would be written with the 12-byte vector operation.
  CPropTable dst, src;
  dst.Add(HashStringNS("node"), 1u);
  dst.Add(HashStringNS("Positions"), 1.0f);
  src.Add(HashStringNS("node"), 1u);
  src.Add(HashStringNS("Positions"), 9.0f);
  anm::CMixer mixer;
  mixer.SetInputs(dst, src);
  mixer.Blend(1.0f);
  EXPECT_EQ(*dst.GetValue<float>(1), 1.0f);
  EXPECT_EQ(mixer.GetBindList().Size(), 0u);
  // An empty input writes nothing and changes no counter.
  anm::CMixer empty;
  empty.SetInputs(dst, CPropTable());
  empty.Blend(1.0f);
  EXPECT_EQ(dst.GetBody()->mValueCounter, 1u);
}

TEST_F(AnmMixer, BindListGroups) {
  anm::CBindList<anm::TBindAnim> list;
  EXPECT_EQ(list.FindGrp(HashStringNS("Rotations")), -1);
  const int g = list.AddGrp(HashStringNS("Rotations"), 4);
  ASSERT_EQ(g, 0);
  EXPECT_EQ(list.GetGrp(0)->record, 1);
  EXPECT_GE(list.GetGrp(0)->binds.capacity(), 4u);
  EXPECT_TRUE(list.GetTable().IsModified(0));
  EXPECT_EQ(list.AddGrp(HashStringNS("Glow"), -1), 1);
  EXPECT_EQ(u32(list.GetGrp(1)->record), anm::GetAPI()->GetPropRegistry()->GetRecordCount());
  EXPECT_EQ(list.FindGrp(HashStringNS("glow")), 1);
  char text[128];
  list.GetTable().GetType(0)->ToStr(text, sizeof(text), list.GetTable().GetValuePtr(0));
  EXPECT_STREQ(text, "qoz::dtl::TToStr not specialized for this type.");
}

}  // namespace
