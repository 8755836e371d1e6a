// The value types that property tables hold: descriptor facts over every type, the text forms, the
// operations each kind of value gets, maps and pairs keyed by case-insensitive strings, the ranged,
// enumerated and flag values, and the 64-bit ids.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "numeric/GColor.h"
#include "numeric/GMat.h"
#include "numeric/GPosQuat.h"
#include "numeric/GVec.h"
#include "numeric/TQuaternion.h"
#include "qot/bindings/qotBindedObj.h"
#include "qot/dtl/map.h"
#include "qot/dtl/string.h"
#include "qot/io/CFileId.h"
#include "qot/io/CPath.h"
#include "qot/net/qotNetInt64.h"
#include "qot/ptable/CPropTableArray.h"
#include "qot/ptable/CPropType.h"
#include "qot/ptable/GNumberInRange.h"
#include "qot/ptable/TEnumerated.h"

namespace {
using namespace qoz;
using NS = qot::HashStringNS;
using CS = qot::HashStringCS;
template <class T>
using V = dtl::vector<T>;
template <class Y>
using StrPair = dtl::pair<NS, Y>;
template <class Y>
using StrMap = dtl::map<NS, Y>;

const std::string kGeneric = "qoz::dtl::TToStr not specialized for this type.";

s32 Refs(const NS& s) { return s.GetItem()->mRefs; }
s32 Refs(const CS& s) { return s.GetItem()->mRefs; }

// ---- descriptor facts over every value type ----

struct TFact {
  std::string name;
  const CPropType* value;
  const CPropType* ref;
  u32 size;
  u32 align;
  u32 typeId;
  u32 arithmetic;  // what QueryExtra must answer
  bool ownText;    // a text form of its own rather than the generic one
  std::string text;  // of a default value
};

template <class T>
TFact Fact(const std::string& name, u32 arithmetic, bool ownText) {
  const T value{};
  char text[10000];
  text[0] = '\0';
  CPropTypeBuilder<T>::Value()->ToStr(text, sizeof(text), &value);
  return {name, CPropTypeBuilder<T>::Value(), CPropTypeBuilder<T>::Ref(), u32(sizeof(T)), u32(alignof(T)),
          dtl::TypeId<T>::Id(), arithmetic, ownText, text};
}

// X, its vector and its vector of vectors: only the arithmetic scalars answer 1, and a vector of
// vectors always has the generic text.
template <class X>
void Triple(std::vector<TFact>& out, const std::string& name, u32 arithmetic, bool ownText, bool vectorText) {
  out.push_back(Fact<X>(name, arithmetic, ownText));
  out.push_back(Fact<V<X>>("v_" + name, 0, vectorText));
  out.push_back(Fact<V<V<X>>>("v_v_" + name, 0, false));
}

std::vector<TFact> AllFacts() {
  std::vector<TFact> f;
  Triple<StrPair<GVec3<int>>>(f, "dtl_pair_StrId_TVec3i", 0, false, false);
  Triple<StrPair<long long>>(f, "dtl_pair_StrId_int64", 0, false, false);
  Triple<StrPair<int>>(f, "dtl_pair_StrId_int32", 0, false, false);
  Triple<StrPair<unsigned int>>(f, "dtl_pair_StrId_uint32", 0, false, false);
  Triple<StrPair<unsigned char>>(f, "dtl_pair_StrId_uint8", 0, false, false);
  Triple<StrMap<GVec3<int>>>(f, "dtl_map_StrId_TVec3i", 0, false, false);
  Triple<StrMap<long long>>(f, "dtl_map_StrId_int64", 0, false, false);
  Triple<StrMap<int>>(f, "dtl_map_StrId_int32", 0, false, false);
  Triple<StrMap<unsigned int>>(f, "dtl_map_StrId_uint32", 0, false, false);
  Triple<StrMap<unsigned char>>(f, "dtl_map_StrId_uint8", 0, false, false);
  Triple<const char*>(f, "const_char", 0, false, false);
  Triple<CS>(f, "comTextId", 0, true, false);
  Triple<numeric::TQuaternion<float>>(f, "TQuatf", 0, false, false);
  Triple<GMat4x4<float>>(f, "TMat4x4f", 0, false, false);
  Triple<GMat3x4<float>>(f, "TMat3x4f", 0, false, false);
  Triple<GMat3x3<float>>(f, "TMat3x3f", 0, false, false);
  Triple<qot::io::CPath>(f, "qot_io_CPath", 0, false, false);
  Triple<qot::io::CFileId>(f, "qot_io_CFileId", 0, false, false);
  Triple<dtl::basic_string<char>>(f, "dtl_string", 0, false, false);
  Triple<GColor<float>>(f, "gal_TColor", 0, false, false);
  Triple<GVec4<float>>(f, "TVec4f", 0, true, false);
  Triple<GVec4<unsigned short>>(f, "TVec4us", 0, true, false);
  Triple<GVec4<unsigned char>>(f, "TVec4ub", 0, true, false);
  Triple<GVec4<short>>(f, "TVec4s", 0, true, false);
  Triple<GVec4<signed char>>(f, "TVec4b", 0, true, false);
  Triple<GVec4<unsigned int>>(f, "TVec4u", 0, true, false);
  Triple<GVec4<int>>(f, "TVec4i", 0, true, false);
  Triple<GVec3<float>>(f, "TVec3f", 0, true, false);
  Triple<GVec3<unsigned short>>(f, "TVec3us", 0, true, false);
  Triple<GVec3<unsigned char>>(f, "TVec3ub", 0, true, false);
  Triple<GVec3<short>>(f, "TVec3s", 0, true, false);
  Triple<GVec3<signed char>>(f, "TVec3b", 0, true, false);
  Triple<GVec3<unsigned int>>(f, "TVec3u", 0, true, false);
  Triple<GVec3<int>>(f, "TVec3i", 0, true, false);
  Triple<GVec2<float>>(f, "TVec2f", 0, true, false);
  Triple<GVec2<unsigned short>>(f, "TVec2us", 0, true, false);
  Triple<GVec2<unsigned char>>(f, "TVec2ub", 0, true, false);
  Triple<GVec2<short>>(f, "TVec2s", 0, true, false);
  Triple<GVec2<signed char>>(f, "TVec2b", 0, true, false);
  Triple<GVec2<unsigned int>>(f, "TVec2u", 0, true, false);
  Triple<GVec2<int>>(f, "TVec2i", 0, true, false);
  Triple<qotBindingUnicId>(f, "qotBindingUnicId", 0, false, true);
  Triple<qotNetInt64>(f, "qotNetInt64", 0, true, true);
  Triple<long long>(f, "int64", 1, true, false);
  Triple<unsigned long long>(f, "uint64", 1, true, false);
  Triple<signed char>(f, "int8", 1, true, false);
  Triple<short>(f, "int16", 1, true, true);
  Triple<unsigned char>(f, "uint8", 1, true, true);
  Triple<unsigned short>(f, "uint16", 1, true, true);
  Triple<bool>(f, "bool", 1, true, true);
  Triple<NS>(f, "StrId", 0, true, true);
  Triple<int>(f, "int32", 1, true, true);
  Triple<unsigned int>(f, "uint32", 1, true, true);
  Triple<float>(f, "float", 1, true, true);
  // Outside the catalogue's triples.
  f.push_back(Fact<double>("double", 1, true));
  f.push_back(Fact<CPropTable>("CPropTable", 0, false));
  f.push_back(Fact<CPropTableArray>("CPropTableArray", 0, false));
  f.push_back(Fact<qotBindedObj>("qotBindedObj", 0, false));
  f.push_back(Fact<qot::GNumberInRange<int>>("GNumberInRange<int>", 0, false));
  f.push_back(Fact<qot::GNumberInRange<unsigned int>>("GNumberInRange<unsigned>", 0, false));
  f.push_back(Fact<qot::GNumberInRange<float>>("GNumberInRange<float>", 0, false));
  f.push_back(Fact<qot::GNumberInRange<double>>("GNumberInRange<double>", 0, false));
  f.push_back(Fact<qot::TEnumerated>("TEnumerated", 0, false));
  f.push_back(Fact<qot::TFlagMask>("TFlagMask", 0, false));
  f.push_back(Fact<qot::TSequenceTag>("TSequenceTag", 0, false));
  f.push_back(Fact<GPosQuat<float>>("GPosQuat<float>", 0, false));
  return f;
}

TEST(PropValueTypes, DescriptorFactsOfEveryType) {
  const std::vector<TFact> facts = AllFacts();
  std::set<const CPropTypeBuilderBase*> builders;
  std::set<u32> ids;
  for (const TFact& c : facts) {
    SCOPED_TRACE(c.name);
    const CPropType& v = *c.value;
    const CPropType& r = *c.ref;
    EXPECT_EQ(v.mSize, c.size);
    EXPECT_GE(v.mStorageSize, v.mSize);
    EXPECT_LT(v.mStorageSize - v.mSize, CPropType::kSlotAlign);
    EXPECT_EQ(v.mStorageSize % CPropType::kSlotAlign, 0u);
    EXPECT_LE(c.align, CPropType::kSlotAlign);  // every slot keeps its value aligned
    EXPECT_EQ(r.mSize, sizeof(void*));
    EXPECT_EQ(r.mStorageSize, sizeof(void*));
    EXPECT_EQ(v.mIsRef, 0u);
    EXPECT_EQ(r.mIsRef, 1u);
    EXPECT_EQ(v.mBuilder, r.mBuilder);
    EXPECT_EQ(v.GetTypeIdValue(), c.typeId);
    EXPECT_EQ(r.GetTypeIdValue(), c.typeId);
    EXPECT_EQ(v.QueryExtra(), c.arithmetic);
    EXPECT_EQ(r.QueryExtra(), c.arithmetic);
    EXPECT_EQ(c.text != kGeneric, c.ownText) << c.text;
    EXPECT_TRUE(builders.insert(v.mBuilder).second) << "two types share one builder";
    EXPECT_TRUE(ids.insert(c.typeId).second) << "two types share one id";
  }
  // Filling again (as another unit's start-up would) changes nothing.
  const CPropType* before = CPropTypeBuilder<GVec3<short>>::Value();
  BuildPropTypes<GVec3<short>, bool>();
  EXPECT_EQ(CPropTypeBuilder<GVec3<short>>::Value(), before);
  EXPECT_EQ(before->mSize, 6u);
  EXPECT_EQ(before->mStorageSize, 8u);
  EXPECT_EQ(CPropTypeBuilder<bool>::Value()->mSize, 1u);
  EXPECT_EQ(CPropTypeBuilder<bool>::Value()->mStorageSize, 8u);

  // The element types in three forms (resFileId's are with the resource module), and the value types
  // outside them.
  EXPECT_EQ(facts.size(), 54u * 3 + 12);
}

// The text of a value through its descriptor, as a table dump takes it.
template <class T>
std::string Text(const T& value, int size = 10000) {
  std::vector<char> buffer(size_t(size > 0 ? size : 1), '#');
  buffer.back() = '\0';
  char* answer = CPropTypeBuilder<T>::Value()->ToStr(buffer.data(), size, &value);
  EXPECT_TRUE(answer == buffer.data() || answer == nullptr);
  return buffer.data();
}

TEST(PropValueTypes, ScalarAndIdTexts) {
  struct TCase {
    std::string got;
    const char* want;
  };
  bool two;
  const unsigned char byte2 = 2;
  std::memcpy(&two, &byte2, 1);
  qotNetInt64 big(1ull << 40);
  const TCase cases[] = {
      {Text(5), "+5"},
      {Text(0), "+0"},
      {Text(-3), "-3"},
      {Text(short(5)), "+5"},
      {Text(short(-3)), "-3"},
      {Text((signed char)5), "+5"},
      {Text((signed char)0), "+0"},
      {Text(4294967295u), "-1"},
      {Text((unsigned short)65535), "65535"},
      {Text((unsigned char)255), "255"},
      {Text((1ll << 32) + 5), "+4294967301"},
      {Text(-(1ll << 40)), "-1099511627776"},
      {Text(1ull << 32), "4294967296"},
      {Text(~0ull), "-1"},
      {Text(1.5f), "1.500000"},
      {Text(1.5), "1.500000"},
      {Text(true), "true"},
      {Text(false), "false"},
      {Text(two), "true"},
      {Text(qotNetInt64()), "-1"},
      {Text(big), "1099511627776"},
      {Text(CS("MixedCase")), "MixedCase"},
      {Text(CS()), ""},
      {Text(qotBindingUnicId()), kGeneric.c_str()},
      {Text(qot::TSequenceTag()), kGeneric.c_str()},
      {Text(GVec2<int>(3, -4)), "< \"+3\" \"-4\" >"},
      {Text(GVec3<unsigned char>(1, 2, 255)), "< \"1\" \"2\" \"255\" >"},
      {Text(GVec4<unsigned int>(4294967295u, 0, 1, 2)), "< \"-1\" \"0\" \"1\" \"2\" >"},
      {Text(GVec2<float>(0.5f, -1.0f)), "< \"0.500000\" \"-1.000000\" >"},
      {Text(GVec3<short>(-1, 0, 1)), "< \"-1\" \"+0\" \"+1\" >"},
      {Text(GVec4<int>(1, 2, 3, 4), 8), "< \"+1\" "},  // formatted: cut, not left out
      {Text(12345, 4), "+12"},
  };
  for (const TCase& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(PropValueTypes, ReadyTextsAreWholeOrNothing) {
  // The generic text is 47 characters: 48 bytes take it, 47 take nothing and answer null.
  const CPropType* matrix = CPropTypeBuilder<GMat3x3<float>>::Value();
  const GMat3x3<float> m{};
  char buffer[64];
  std::strcpy(buffer, "keep");
  EXPECT_EQ(matrix->ToStr(buffer, 47, &m), nullptr);
  EXPECT_STREQ(buffer, "keep");
  EXPECT_EQ(matrix->ToStr(buffer, 48, &m), buffer);
  EXPECT_EQ(buffer, kGeneric);
  EXPECT_EQ(CPropTypeBuilder<CPropTable>::Value()->ToStr(buffer, 47, &m), nullptr);

  // A bool answers the buffer either way; "false" needs 6 bytes.
  const bool yes = true, no = false;
  std::strcpy(buffer, "keep");
  EXPECT_EQ(CPropTypeBuilder<bool>::Value()->ToStr(buffer, 5, &no), buffer);
  EXPECT_STREQ(buffer, "keep");
  EXPECT_EQ(CPropTypeBuilder<bool>::Value()->ToStr(buffer, 5, &yes), buffer);
  EXPECT_STREQ(buffer, "true");

  // Capacity 0 and below write nothing; a by-reference slot that points nowhere answers null.
  std::strcpy(buffer, "keep");
  const int five = 5;
  EXPECT_EQ(CPropTypeBuilder<int>::Value()->ToStr(buffer, 0, &five), buffer);
  EXPECT_EQ(CPropTypeBuilder<int>::Value()->ToStr(buffer, -1, &five), buffer);
  EXPECT_EQ(CPropTypeBuilder<unsigned>::Value()->ToStr(buffer, 10, nullptr), nullptr);
  EXPECT_STREQ(buffer, "keep");
}

TEST(PropValueTypes, VectorTexts) {
  V<bool> flags(3, false);
  const unsigned char seven = 7, one = 1;
  std::memcpy(&flags[0], &one, 1);
  std::memcpy(&flags[2], &seven, 1);
  V<qotNetInt64> ids;
  ids.push_back(qotNetInt64());
  ids.push_back(qotNetInt64(42ll));
  V<qotBindingUnicId> bindings;
  bindings.push_back(qotBindingUnicId(7ull));
  V<NS> names;
  names.push_back(NS("alpha"));
  names.push_back(NS("Beta"));
  const struct {
    std::string got;
    const char* want;
  } cases[] = {
      {Text(V<int>()), "[  ]"},
      {Text(V<int>{1, -2, 30}), "[ 1 -2 30  ]"},
      {Text(V<unsigned>{4294967295u}), "[ 4294967295  ]"},
      {Text(V<short>{-7}), "[ -7  ]"},
      {Text(V<unsigned short>{65535}), "[ 65535  ]"},
      {Text(V<unsigned char>{255}), "[ 255  ]"},
      {Text(V<float>{1.5f}), "[ 1.500  ]"},
      {Text(flags), "[ true false true  ]"},
      {Text(ids), "[ -1 42  ]"},
      {Text(bindings), "[ 7  ]"},
      {Text(names), "[ alpha Beta  ]"},
      {Text(V<signed char>{1}), kGeneric.c_str()},
      {Text(V<long long>{1}), kGeneric.c_str()},
      {Text(V<V<int>>()), kGeneric.c_str()},
      {Text(V<GVec3<int>>()), kGeneric.c_str()},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(PropValueTypes, LongVectorTextKeepsWhatFitsInTheWorkBuffer) {
  // "[ " and 124 items of 8 characters make 994; a further 8-character item no longer fits, the
  // shorter one after it does (998), and then the closing " ]" does not.
  V<int> v(124, 1234567);
  v.push_back(7654321);
  v.push_back(123);
  const std::string text = Text(v);
  std::string want = "[ ";
  for (int i = 0; i < 124; ++i) want += "1234567 ";
  want += "123 ";
  EXPECT_EQ(text.size(), 998u);
  EXPECT_EQ(text, want);
  // A buffer that cannot take the whole text is left as it was, and still answered.
  EXPECT_EQ(Text(v, 998), std::string(997, '#'));
  // At 997 the closing bracket still goes in.
  V<int> w(124, 1234567);
  w.push_back(12);
  EXPECT_EQ(Text(w).size(), 999u);
  EXPECT_EQ(Text(w).substr(994), "12  ]");
}

// ---- operations per kind ----

TEST(PropValueTypes, ConstructWritesWhatTheKindSays) {
  alignas(8) unsigned char slot[64];
  auto fill = [&] { std::memset(slot, 0xAB, sizeof(slot)); };
  auto untouched = [&](size_t n) {
    for (size_t i = 0; i < n; ++i)
      if (slot[i] != 0xAB) return false;
    return true;
  };

  fill();
  CPropTypeBuilder<long long>::Value()->Construct(slot);
  EXPECT_EQ(*reinterpret_cast<long long*>(slot), 0);
  fill();
  CPropTypeBuilder<bool>::Value()->Construct(slot);
  EXPECT_EQ(slot[0], 0);
  EXPECT_EQ(slot[1], 0xAB);  // only its byte
  fill();
  CPropTypeBuilder<const char*>::Value()->Construct(slot);
  EXPECT_EQ(*reinterpret_cast<const char**>(slot), nullptr);
  for (const CPropType* id : {CPropTypeBuilder<qotNetInt64>::Value(), CPropTypeBuilder<qotBindingUnicId>::Value()}) {
    fill();
    id->Construct(slot);
    EXPECT_EQ(reinterpret_cast<u32*>(slot)[0], 0xFFFFFFFFu);
    EXPECT_EQ(reinterpret_cast<u32*>(slot)[1], 0xFFFFFFFFu);
  }
  // Math values write no byte at all; copies move the bytes.
  for (const CPropType* math :
       {CPropTypeBuilder<GVec3<int>>::Value(), CPropTypeBuilder<GVec2<signed char>>::Value(),
        CPropTypeBuilder<GMat4x4<float>>::Value(), CPropTypeBuilder<numeric::TQuaternion<float>>::Value(),
        CPropTypeBuilder<GColor<float>>::Value(), CPropTypeBuilder<GPosQuat<float>>::Value()}) {
    fill();
    math->Construct(slot);
    EXPECT_TRUE(untouched(math->mSize)) << math->mSize;
  }
  const GPosQuat<float> placed(GVec3<float>(1, 2, 3), numeric::TQuaternion<float>(0, 0, 1, 0));
  CPropTypeBuilder<GPosQuat<float>>::Value()->CopyConstruct(slot, &placed);
  EXPECT_TRUE(*reinterpret_cast<GPosQuat<float>*>(slot) == placed);
  EXPECT_EQ(sizeof(GPosQuat<float>), 28u);

  fill();
  CPropTypeBuilder<qot::GNumberInRange<int>>::Value()->Construct(slot);
  EXPECT_TRUE(untouched(sizeof(int)));  // the number itself is not written
  CPropTypeBuilder<qot::GNumberInRange<int>>::Value()->Destroy(slot);

  // Both forms leave a null slot alone; by reference a new slot holds a null pointer.
  for (const CPropType* t : {CPropTypeBuilder<CS>::Value(), CPropTypeBuilder<CS>::Ref()}) {
    t->Construct(nullptr);
    const CS source("x");
    t->CopyConstruct(nullptr, &source);
  }
  fill();
  CPropTypeBuilder<V<int>>::Ref()->Construct(slot);
  EXPECT_EQ(*reinterpret_cast<void**>(slot), nullptr);
}

TEST(PropValueTypes, StringsCountTheirReferences) {
  const CS empty;
  const CS name("Counted");
  alignas(8) unsigned char a[sizeof(CS)], b[sizeof(CS)];
  const CPropType* t = CPropTypeBuilder<CS>::Value();
  const s32 before = Refs(name);
  const s32 emptyBefore = Refs(empty);
  t->Construct(a);
  EXPECT_EQ(reinterpret_cast<CS*>(a)->GetItem(), empty.GetItem());
  EXPECT_EQ(Refs(empty), emptyBefore + 1);
  t->CopyConstruct(b, &name);
  EXPECT_EQ(Refs(name), before + 1);
  t->Assign(b, &name);  // the same item: nothing changes
  EXPECT_EQ(Refs(name), before + 1);
  t->Assign(a, &name);
  EXPECT_EQ(Refs(name), before + 2);
  EXPECT_EQ(Refs(empty), emptyBefore);
  t->Destroy(a);
  t->Destroy(b);
  EXPECT_EQ(Refs(name), before);

  // A by-reference entry never touches the value it points at.
  const CS* p = &name;
  CPropTypeBuilder<CS>::Ref()->CopyConstruct(a, &p);
  CPropTypeBuilder<CS>::Ref()->Destroy(a);
  EXPECT_EQ(Refs(name), before);

  // A file id copied and destroyed gives back all three references.
  const qot::io::CFileId id("Folder/Name.Ext");
  const s32 folder = Refs(id.GetPath().GetString()), file = Refs(id.GetName()),
            ext = Refs(id.GetExtension());
  alignas(8) unsigned char f[sizeof(qot::io::CFileId)];
  CPropTypeBuilder<qot::io::CFileId>::Value()->CopyConstruct(f, &id);
  EXPECT_EQ(Refs(id.GetName()), file + 1);
  CPropTypeBuilder<qot::io::CFileId>::Value()->Destroy(f);
  EXPECT_EQ(Refs(id.GetPath().GetString()), folder);
  EXPECT_EQ(Refs(id.GetName()), file);
  EXPECT_EQ(Refs(id.GetExtension()), ext);
}

TEST(PropValueTypes, ContainersAssignedToThemselvesStayAsTheyWere) {
  V<NS> names;
  names.push_back(NS("one"));
  names.push_back(NS("two"));
  const s32 refs = Refs(names[0]);
  CPropTypeBuilder<V<NS>>::Value()->Assign(&names, &names);
  ASSERT_EQ(names.size(), 2u);
  EXPECT_EQ(names[1], NS("two"));
  EXPECT_EQ(Refs(names[0]), refs);
  dtl::basic_string<char> text("kept");
  CPropTypeBuilder<dtl::basic_string<char>>::Value()->Assign(&text, &text);
  EXPECT_STREQ(text.c_str(), "kept");

  // Copying an empty vector allocates nothing.
  const V<int> empty;
  alignas(8) unsigned char slot[sizeof(V<int>)];
  CPropTypeBuilder<V<int>>::Value()->CopyConstruct(slot, &empty);
  EXPECT_EQ(reinterpret_cast<V<int>*>(slot)->data(), nullptr);
  EXPECT_EQ(reinterpret_cast<V<int>*>(slot)->capacity(), 0u);
  CPropTypeBuilder<V<int>>::Value()->Destroy(slot);
}

// ---- maps and pairs keyed by case-insensitive strings ----

TEST(PropValueTypes, MapInsertRules) {
  StrMap<int> m;
  auto first = m.insert(NS("Key"), 5);
  EXPECT_TRUE(first.second);
  auto again = m.insert(NS("KEY"), 9);  // letter case does not make another key
  EXPECT_FALSE(again.second);
  EXPECT_EQ(again.first, first.first);
  EXPECT_EQ(m[NS("key")], 5);  // never overwritten by insert
  EXPECT_EQ(m.size(), 1u);

  EXPECT_EQ(m[NS("missing")], 0);  // stored with 0
  EXPECT_EQ(m.size(), 2u);
  m[NS("missing")] = 3;
  EXPECT_EQ(m[NS("Missing")], 3);
  EXPECT_EQ(m.size(), 2u);

  // The order is that of the key records, whatever the order of insertion.
  const char* keys[] = {"delta", "alpha", "charlie", "bravo", "echo"};
  StrMap<long long> forward, backward;
  for (int i = 0; i < 5; ++i) forward.insert(NS(keys[i]), i);
  for (int i = 4; i >= 0; --i) backward.insert(NS(keys[i]), i);
  ASSERT_EQ(forward.size(), backward.size());
  for (u32 i = 0; i < forward.size(); ++i) {
    EXPECT_EQ(forward.at_index(i).first, backward.at_index(i).first);
    if (i) {
      EXPECT_LT(forward.at_index(i - 1).first.GetItem(), forward.at_index(i).first.GetItem());
    }
  }

  // Two pairs made by their descriptor hold the shared empty key: one entry.
  alignas(8) unsigned char a[sizeof(StrPair<int>)], b[sizeof(StrPair<int>)];
  CPropTypeBuilder<StrPair<int>>::Value()->Construct(a);
  CPropTypeBuilder<StrPair<int>>::Value()->Construct(b);
  const auto& pa = *reinterpret_cast<StrPair<int>*>(a);
  EXPECT_TRUE(pa.first.IsEmpty());
  EXPECT_EQ(pa.second, 0);
  StrMap<int> fromPairs;
  EXPECT_TRUE(fromPairs.insert(pa).second);
  EXPECT_FALSE(fromPairs.insert(*reinterpret_cast<StrPair<int>*>(b)).second);
  CPropTypeBuilder<StrPair<int>>::Value()->Destroy(a);
  CPropTypeBuilder<StrPair<int>>::Value()->Destroy(b);
}

TEST(PropValueTypes, MapCopiesCountKeyReferences) {
  const NS k1("first key"), k2("second key");
  const s32 r1 = Refs(k1);
  const CPropType* t = CPropTypeBuilder<StrMap<GVec3<int>>>::Value();
  StrMap<GVec3<int>> source;
  source[k1] = GVec3<int>(1, 2, 3);
  source[k2] = GVec3<int>(4, 5, 6);
  EXPECT_EQ(Refs(k1), r1 + 1);
  {
    alignas(8) unsigned char slot[sizeof(source)];
    t->CopyConstruct(slot, &source);
    auto& copy = *reinterpret_cast<StrMap<GVec3<int>>*>(slot);
    EXPECT_EQ(Refs(k1), r1 + 2);
    EXPECT_TRUE(copy == source);
    t->Assign(slot, slot);  // itself: unchanged
    EXPECT_EQ(Refs(k1), r1 + 2);
    EXPECT_EQ(copy.get(k2)->z, 6);
    const StrMap<GVec3<int>> empty;
    t->Assign(slot, &empty);
    EXPECT_EQ(copy.size(), 0u);
    EXPECT_EQ(Refs(k1), r1 + 1);
    t->Destroy(slot);
  }
  alignas(8) unsigned char fresh[sizeof(source)];
  const StrMap<GVec3<int>> empty;
  t->CopyConstruct(fresh, &empty);
  EXPECT_EQ(reinterpret_cast<StrMap<GVec3<int>>*>(fresh)->items().capacity(), 0u);  // nothing allocated
  t->Destroy(fresh);
  source.clear();
  EXPECT_EQ(Refs(k1), r1);
}

// ---- ranged, enumerated and flag values ----

TEST(PropValueTypes, RangeDefaults) {
  alignas(8) unsigned char slot[64];
  auto range = [&](auto tag) {
    using R = decltype(tag);
    CPropTypeBuilder<R>::Value()->Construct(slot);
    return *reinterpret_cast<R*>(slot);
  };
  const auto i = range(qot::GNumberInRange<int>());
  EXPECT_EQ(i.mMin, -2147483647 - 1);
  EXPECT_EQ(i.mMax, 2147483647);
  EXPECT_EQ(i.mStep, 1);
  const auto u = range(qot::GNumberInRange<unsigned>());
  EXPECT_EQ(u.mMin, 0u);
  EXPECT_EQ(u.mMax, 4294967295u);
  EXPECT_EQ(u.mStep, 1u);
  const auto f = range(qot::GNumberInRange<float>());
  EXPECT_EQ(f.mMin, 1.17549435e-38f);  // the smallest positive normal float: 0 lies outside
  EXPECT_EQ(f.mMax, 3.40282347e+38f);
  EXPECT_EQ(f.mStep, 9.99999997e-07f);
  const auto d = range(qot::GNumberInRange<double>());
  EXPECT_EQ(d.mMin, 2.2250738585072014e-308);
  EXPECT_EQ(d.mMax, 1.7976931348623157e+308);
  EXPECT_EQ(d.mStep, 1e-09);

  CPropTypeBuilder<qot::TEnumerated>::Value()->Construct(slot);
  EXPECT_EQ(reinterpret_cast<qot::TEnumerated*>(slot)->mValue, 4294967295u);
  EXPECT_EQ(reinterpret_cast<qot::TEnumerated*>(slot)->mItems.size(), 0u);
  CPropTypeBuilder<qot::TEnumerated>::Value()->Destroy(slot);
}

TEST(PropValueTypes, NamedValuesCountTheirNames) {
  const NS a("flag a"), b("flag b"), c("flag c");
  const s32 ra = Refs(a), rb = Refs(b), rc = Refs(c);
  qot::TFlagMask mask;
  mask.mMask = 5;
  mask.mNames.push_back(a);
  mask.mNames.push_back(b);
  mask.mNames.push_back(c);
  const CPropType* t = CPropTypeBuilder<qot::TFlagMask>::Value();
  alignas(8) unsigned char slot[sizeof(qot::TFlagMask)];
  t->CopyConstruct(slot, &mask);
  EXPECT_EQ(reinterpret_cast<qot::TFlagMask*>(slot)->mMask, 5u);
  EXPECT_EQ(Refs(b), rb + 2);
  t->Destroy(slot);
  EXPECT_EQ(Refs(a), ra + 1);
  EXPECT_EQ(Refs(b), rb + 1);
  EXPECT_EQ(Refs(c), rc + 1);

  qot::TEnumerated choice;
  choice.mValue = 2;
  choice.mItems.push_back(qot::TEnumerated::TItem(2, a));
  qot::TEnumerated other;
  other.mItems.push_back(qot::TEnumerated::TItem(9, c));
  CPropTypeBuilder<qot::TEnumerated>::Value()->Assign(&other, &choice);
  ASSERT_EQ(other.mItems.size(), 1u);
  EXPECT_EQ(other.mItems[0].second, a);
  EXPECT_EQ(Refs(c), rc + 1);  // the replaced item gave its reference back; the mask keeps one
  EXPECT_EQ(other.mValue, 2u);

  qot::TSequenceTag tag;
  tag.mNumber = 4;
  tag.mName = a;
  const s32 before = Refs(a);
  const CPropType* seq = CPropTypeBuilder<qot::TSequenceTag>::Value();
  seq->Assign(&tag, &tag);
  qot::TSequenceTag same;
  same.mNumber = 8;
  same.mName = a;
  seq->Assign(&tag, &same);  // same record: only the number changes
  EXPECT_EQ(tag.mNumber, 8u);
  EXPECT_EQ(Refs(a), before + 1);
}

// ---- 64-bit ids ----

TEST(PropValueTypes, NetIdValueOperations) {
  qotNetInt64 id;
  EXPECT_EQ(id, kInvalidNetId);
  EXPECT_EQ(id.GetValue(), ~0ull);
  char text[32];
  EXPECT_STREQ(qot::NetInt64ToStr(text, sizeof(text), id), "-1");
  EXPECT_STREQ(qotNetInt64(9223372036854775807ull).ToStr(text, sizeof(text)), "9223372036854775807");
  EXPECT_STREQ(qotNetInt64(1ull << 63).ToStr(text, sizeof(text)), "-9223372036854775808");

  const qotNetInt64 made(0x0000000500000007ull);
  EXPECT_EQ(made.mLow, 7u);
  EXPECT_EQ(made.mHigh, 5u);
  EXPECT_EQ(made.GetValue(), 0x0000000500000007ull);
  EXPECT_EQ(qotNetInt64(-2ll).GetValue(), 0xFFFFFFFFFFFFFFFEull);

  // Signed words, high first: low 0x80000000 sorts before low 1 under one high word.
  const struct {
    unsigned long long a, b;
    bool less;
  } order[] = {
      {0x0000000180000000ull, 0x0000000100000001ull, true},
      {0x0000000100000001ull, 0x0000000180000000ull, false},
      {0xFFFFFFFF00000000ull, 0x0000000000000000ull, true},  // high -1 before high 0
      {0x0000000200000000ull, 0x00000001FFFFFFFFull, false},
      {0x0000000100000001ull, 0x0000000100000001ull, false},
  };
  for (const auto& c : order) {
    EXPECT_EQ(qotNetInt64(c.a) < qotNetInt64(c.b), c.less) << std::hex << c.a << " " << c.b;
    EXPECT_EQ(qotNetInt64(c.b) > qotNetInt64(c.a), c.less);
  }

  qotNetInt64 carry(0x00000003FFFFFFFFull);
  ++carry;
  EXPECT_EQ(carry.GetValue(), 0x0000000400000000ull);
  qotNetInt64 step(41ll);
  EXPECT_EQ((++step).GetValue(), 42u);
  EXPECT_NE(step, carry);
  step.Reset();
  EXPECT_EQ(step, kInvalidNetId);
}

}  // namespace
