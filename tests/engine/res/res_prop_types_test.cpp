#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ResTestDoc.h"
#include "qot/hash/THashValue.h"
#include "qot/dtl/TTypedInfo.h"
#include "res/ResPropTypes.h"
#include "support/PropHolderScope.h"

namespace {
using namespace qoz;
using namespace restest;
using NS = qot::HashStringNS;

// A resource that records its release instead of going away.
struct CWatchedRes : public res::CRes {
  int mReleased = 0;
  void Release() override { ++mReleased; }
};

class ResPropTypes : public qoz::test::PropHolderScope, public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(CreatePropHolder()); }

  template <class T>
  static std::string Text(const T& value, int size = 256) {
    char buffer[256] = "unchanged";
    CPropTypeBuilder<T>::Value()->ToStr(buffer, size, &value);
    return buffer;
  }
};

TEST_F(ResPropTypes, LocksInTablesHoldTheResource) {
  CWatchedRes res;
  ASSERT_TRUE(Load(DocWriter().Write(Dict({Id("a"), U(1), Id("b"), Dict({Id("c"), I(2)})})), res));
  {
    const resLock root(&res);
    EXPECT_EQ(res.GetLockCount(), 1);
    CPropTable t;
    t.Add("root", root);
    t.Add("inner", res::CResLock(root.DictFind("b")));
    EXPECT_EQ(res.GetLockCount(), 3);
    CPropTable clone = t.Clone();
    EXPECT_EQ(res.GetLockCount(), 5);
    clone.Erase(0, 1);
    EXPECT_EQ(res.GetLockCount(), 4);
    const res::CResLock* inner = t.FindValue<res::CResLock>("inner");
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->GetType(), u32(res::TYPE_DICT));
    EXPECT_EQ(res.mReleased, 0);
  }
  EXPECT_EQ(res.GetLockCount(), 0);
  EXPECT_EQ(res.mReleased, 1);  // the last holder let go
}

TEST_F(ResPropTypes, DescriptorsOfTheResourceTypes) {
  struct TCase {
    const char* name;
    const CPropType* type;
    u32 size;
  };
  const TCase cases[] = {
      {"resLock", CPropTypeBuilder<resLock>::Value(), sizeof(resLock)},
      {"CResLock", CPropTypeBuilder<res::CResLock>::Value(), sizeof(res::CResLock)},
      {"CEditResRef", CPropTypeBuilder<res::CEditResRef>::Value(), sizeof(res::CEditResRef)},
      {"void*", CPropTypeBuilder<void*>::Value(), 8},
      {"GVec2<int>", CPropTypeBuilder<GVec2<int>>::Value(), 8},
      {"GVec3<int>", CPropTypeBuilder<GVec3<int>>::Value(), 12},
      {"GVec4<unsigned>", CPropTypeBuilder<GVec4<unsigned>>::Value(), 16},
      {"GMat3x3", CPropTypeBuilder<GMat3x3<float>>::Value(), 36},
      {"GMat3x4", CPropTypeBuilder<GMat3x4<float>>::Value(), 48},
      {"GMat4x4", CPropTypeBuilder<GMat4x4<float>>::Value(), 64},
      {"vector<resFileId>", CPropTypeBuilder<dtl::vector<resFileId>>::Value(), sizeof(dtl::vector<resFileId>)},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.type->GetSize(), c.size);
    EXPECT_EQ(c.type->GetStorageSize(), (c.size + 7) & ~7u);
    EXPECT_EQ(c.type->QueryExtra(), 0u);
  }

  // Construction gives the empty value; a matrix is left for its owner to set.
  alignas(8) unsigned char slot[64];
  std::memset(slot, 0x5A, sizeof(slot));
  CPropTypeBuilder<GMat4x4<float>>::Value()->Construct(slot);
  for (unsigned char b : slot) EXPECT_EQ(b, 0x5A);
  CPropTypeBuilder<resLock>::Value()->Construct(slot);
  EXPECT_FALSE(reinterpret_cast<resLock*>(slot)->IsValid());
  CPropTypeBuilder<resLock>::Value()->Destroy(slot);
}

TEST_F(ResPropTypes, TextForms) {
  EXPECT_EQ(Text(GVec3<int>(1, -2, 0)), "< \"+1\" \"-2\" \"+0\" >");
  EXPECT_EQ(Text(GVec2<int>(5, 6)), "< \"+5\" \"+6\" >");
  EXPECT_EQ(Text(GVec4<unsigned>(4294967295u, 1, 2, 3)), "< \"-1\" \"1\" \"2\" \"3\" >");
  EXPECT_EQ(Text(GVec3<unsigned>(7, 8, 9)), "< \"7\" \"8\" \"9\" >");
  EXPECT_EQ(Text(GVec4<int>(1, 2, 3, 4), 8), "< \"+1\" ");  // formatted text is cut to the buffer
  EXPECT_EQ(Text(dtl::vector<unsigned>()), "[  ]");
  EXPECT_EQ(Text(dtl::vector<unsigned>{1, 2}), "[ 1 2  ]");
  EXPECT_EQ(Text(dtl::vector<int>{-1, 2}), "[ -1 2  ]");
  EXPECT_EQ(Text(dtl::vector<float>{0.5f}), "[ 0.500  ]");
  EXPECT_EQ(Text(dtl::vector<unsigned>{1, 2, 3}, 8), "unchanged");  // ready text that does not fit
  const std::string notSpecialized = "qoz::dtl::TToStr not specialized for this type.";
  EXPECT_EQ(Text(GMat3x3<float>()), notSpecialized);
  EXPECT_EQ(Text(resLock()), notSpecialized);
  EXPECT_EQ(Text(res::CEditResRef()), notSpecialized);
  EXPECT_EQ(Text(dtl::vector<GVec3<int>>()), notSpecialized);

  // A by-reference entry prints the value its pointer designates.
  GVec3<int> v(3, 2, 1);
  CPropTable t;
  t.AddByRef("v", &v);
  char buffer[64];
  EXPECT_TRUE(t.GetType(0)->ToStr(buffer, sizeof(buffer), t.GetValuePtr(0)));
  EXPECT_STREQ(buffer, "< \"+3\" \"+2\" \"+1\" >");
}

TEST_F(ResPropTypes, VectorAndMatrixValuesInTables) {
  CPropTable t;
  GMat3x4<float> m;
  for (unsigned i = 0; i < 12; ++i) m[i] = float(i);
  EXPECT_EQ(t.Add("m", m), 0u);
  EXPECT_EQ(t.Add("v", GVec2<unsigned>(1, 2)), 1u);
  EXPECT_EQ(t.Add("w", GVec4<float>(1, 2, 3, 4)), 2u);
  dtl::vector<GVec3<int>> list;
  list.push_back(GVec3<int>(1, 2, 3));
  list.push_back(GVec3<int>(4, 5, 6));
  EXPECT_EQ(t.Add("list", list), 3u);

  CPropTable copy = t.Clone();
  EXPECT_EQ((*copy.FindValue<GMat3x4<float>>("m"))[11], 11.0f);
  EXPECT_EQ(*copy.FindValue<GVec2<unsigned>>("v"), GVec2<unsigned>(1, 2));
  EXPECT_EQ(copy.FindValue<GVec4<float>>("w")->w, 4.0f);
  ASSERT_EQ(copy.FindValue<dtl::vector<GVec3<int>>>("list")->size(), 2u);
  EXPECT_EQ((*copy.FindValue<dtl::vector<GVec3<int>>>("list"))[1], GVec3<int>(4, 5, 6));
}

TEST_F(ResPropTypes, DigestTypedInfo) {
  const dtl::TTypedInfoBase& info = dtl::TTypedInfo<qot::THashValue<4>, false>::Get();
  EXPECT_EQ(info.Size(), 16u);
  EXPECT_EQ(info.IsNumeric(), 0u);
  qot::THashValue<4> a, b;
  a.mWords[0] = 0xDEADBEEF;
  a.mWords[3] = 7;
  info.Construct(&b);
  EXPECT_EQ(b, qot::THashValue<4>());
  info.Assign(&b, &a);
  EXPECT_EQ(b, a);
  alignas(8) unsigned char slot[16];
  info.CopyConstruct(slot, &a);
  EXPECT_EQ(*reinterpret_cast<qot::THashValue<4>*>(slot), a);
  char text[64];
  EXPECT_TRUE(info.ToStr(text, sizeof(text), &a));
  EXPECT_STREQ(text, "qoz::dtl::TToStr not specialized for this type.");
}

}  // namespace
