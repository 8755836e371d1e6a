// Content digests of editable subtrees, loaded subtrees and whole resources.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "EditTestDoc.h"
#include "EditTextUtil.h"
#include "res/CRes.h"
#include "res/EditRes.h"
#include "res/ResDigest.h"
#include "res/resLock.h"

namespace {
using namespace qoz;
using namespace restest;
using res::CRes;

struct TDigest {
  qot::THashValue<4> value;
  int result = 0;
  bool operator==(const TDigest& o) const { return result == o.result && value == o.value; }
};

TDigest OfEdit(const CEditResRef& ref) {
  qot::MD5 md5;
  md5.Init();
  TDigest d;
  d.result = res::DigestEditRes(ref, md5);
  md5.Final(d.value);
  return d;
}

TDigest OfLock(const resLock& lock) {
  qot::MD5 md5;
  md5.Init();
  TDigest d;
  d.result = res::DigestResLock(lock, md5);
  md5.Final(d.value);
  return d;
}

TDigest OfRes(const CRes& r) {
  qot::MD5 md5;
  md5.Init();
  TDigest d;
  d.result = res::DigestRes(r, md5);
  md5.Final(d.value);
  return d;
}

TDigest OfEditDoc(const Node& doc) {
  EditRes edit;
  CEditResRef root = BuildEditRoot(edit, doc);
  EXPECT_FALSE(root.IsEmpty());
  return OfEdit(root);
}

const Node kSample = Dict({Id("name"), S("Quill"), Id("hp"), U(100), Id("dmg"), I(-3), Id("speed"), F(2.5f),
                           Id("pos"), Fs({1, 2, 3}), Id("mask"), Bin(2, {1, 0, 2, 0}), Id("tex"),
                           File("data/Tex/Hero.png"), Id("none"), Null(), Id("items"),
                           Arr({Id("Sword"), Dict({Id("n"), Is({-1, 7})})}), Id("call"), Fn("Spin", {U(9), S("x")})});

TEST(Digest, EditableTreeAndItsFlattenedResourceAgree) {
  EditRes edit;
  CEditResRef root = BuildEditRoot(edit, kSample);
  ASSERT_FALSE(root.IsEmpty());
  CRes r;
  ASSERT_TRUE(root.ToRes(r));
  const TDigest e = OfEdit(root);
  EXPECT_EQ(e.result, 1);
  EXPECT_EQ(e, OfLock(resLock(&r)));
  // The same document read from a file agrees too.
  std::unique_ptr<CRes> loaded(LoadDoc(kSample));
  ASSERT_TRUE(loaded);
  EXPECT_EQ(e, OfLock(resLock(loaded.get())));
  // A subtree on its own.
  EXPECT_EQ(OfEdit(CEditResRef(&edit, edit.GetCell(0)->mChildren[17])),
            OfLock(resLock(&r).DictFind(qot::HashStringNS("items"))));
}

TEST(Digest, IdsIgnoreCaseStringsDoNot) {
  EXPECT_EQ(OfEditDoc(Arr({Id("Foo")})), OfEditDoc(Arr({Id("foo")})));
  EXPECT_EQ(OfEditDoc(Arr({File("A/B.PNG")})), OfEditDoc(Arr({File("a/b.png")})));
  EXPECT_FALSE(OfEditDoc(Arr({S("Foo")})) == OfEditDoc(Arr({S("foo")})));
  EXPECT_FALSE(OfEditDoc(Dict({Id("a"), U(1)})) == OfEditDoc(Dict({Id("a"), U(2)})));
  EXPECT_FALSE(OfEditDoc(Arr({U(1)})) == OfEditDoc(Arr({I(1)})));
}

TEST(Digest, ScalarAndOneElementArrayEncodeAlike) {
  EXPECT_EQ(OfEditDoc(Arr({U(5)})), OfEditDoc(Arr({Us({5})})));
  std::unique_ptr<CRes> a(LoadDoc(Arr({U(5)}))), b(LoadDoc(Arr({Us({5})})));
  EXPECT_EQ(OfLock(resLock(a.get())), OfLock(resLock(b.get())));
}

TEST(Digest, AnEmptyArrayDigestsAsItsFlattenedScalarWhereverItsDataLies) {
  EditRes early, late;
  ASSERT_TRUE(edittest::Parse("{ .e < > .a < 1 2 3 > }", early));
  ASSERT_TRUE(edittest::Parse("{ .a < 1 2 3 > .e < > }", late));
  CEditResRef e1 = early.GetRoot()("e"), e2 = late.GetRoot()("e");
  ASSERT_NE(e1.GetCell()->mValue, e2.GetCell()->mValue);
  EXPECT_EQ(OfEdit(e1), OfEdit(e2));
  CRes flat;
  ASSERT_TRUE(EditRes::ToRes(late, flat));
  EXPECT_EQ(OfEdit(late.GetRoot()), OfLock(resLock(&flat)));
}

TEST(Digest, LoadedReferenceDigestsAsItsTarget) {
  std::unique_ptr<CRes> byRef(LoadDoc(Dict({Id("a"), Arr({U(1), S("z")}).Label("t"), Id("b"), Ref("t")})));
  std::unique_ptr<CRes> inline_(LoadDoc(Dict({Id("a"), Arr({U(1), S("z")}), Id("b"), Arr({U(1), S("z")})})));
  ASSERT_TRUE(byRef && inline_);
  const TDigest d = OfLock(resLock(byRef.get()));
  EXPECT_EQ(d.result, 1);
  EXPECT_EQ(d, OfLock(resLock(inline_.get())));
}

TEST(Digest, EditableReferenceDigestsAsItsPath) {
  std::unique_ptr<CRes> byRef(LoadDoc(Dict({Id("a"), Arr({U(1), S("z")}).Label("t"), Id("b"), Ref("t")})));
  std::unique_ptr<CRes> inline_(LoadDoc(Dict({Id("a"), Arr({U(1), S("z")}), Id("b"), Arr({U(1), S("z")})})));
  ASSERT_TRUE(byRef && inline_);
  EditRes a(*byRef), b(*inline_);
  ASSERT_EQ(a.FindRoot().Find(qot::HashStringNS("b")).GetCell()->mType, u32(res::TYPE_REF));
  const TDigest withPath = OfEdit(a.FindRoot());
  EXPECT_EQ(withPath.result, 1);
  EXPECT_FALSE(withPath == OfEdit(b.FindRoot()));
  // Flattened, the reference is a cell offset again and digests as its target.
  CRes flat;
  ASSERT_TRUE(EditRes::ToRes(a, flat));
  EXPECT_EQ(OfLock(resLock(&flat)), OfEdit(b.FindRoot()));
}

TEST(Digest, LoadedReferenceLoopsEndTheWalk) {
  Node doc = Dict({Id("self"), Ref("root")});
  doc.Label("root");
  std::unique_ptr<CRes> loop(LoadDoc(doc));
  ASSERT_TRUE(loop);
  EXPECT_EQ(OfLock(resLock(loop.get())).result, 0);

  // Each level names the next twice: 2^40 visits if nothing stopped it.
  Node chain = Arr({U(0)}).Label("l40");
  for (int i = 39; i >= 0; --i) {
    const std::string next = "l" + std::to_string(i + 1);
    chain = Arr({Ref(next), Ref(next), chain});
    chain.Label("l" + std::to_string(i));
  }
  std::unique_ptr<CRes> fan(LoadDoc(chain));
  ASSERT_TRUE(fan);
  EXPECT_EQ(OfLock(resLock(fan.get())).result, 0);
}

TEST(Digest, CellsWithoutEncodingStopTheWalk) {
  EditRes edit;
  edit.SetType(0, res::TYPE_ARRAY);
  ASSERT_TRUE(edit.AddChild(0, edit.NewCell(12).GetIndex()));
  EXPECT_EQ(OfEdit(edit.FindRoot()).result, 0);
}

TEST(Digest, EmptyHandlesFeedNothing) {
  qot::THashValue<4> empty;
  qot::MD5::Digest(nullptr, 0, empty);
  EXPECT_EQ(OfEdit(CEditResRef()).result, 1);
  EXPECT_EQ(OfEdit(CEditResRef()).value, empty);
  EXPECT_EQ(OfLock(resLock()).result, 1);
  EXPECT_EQ(OfLock(resLock()).value, empty);
}

TEST(Digest, WholeResourceDigestFollowsContentNotAddresses) {
  std::unique_ptr<CRes> a(LoadDoc(kSample));
  ASSERT_TRUE(a);
  const CRes copy(*a);
  ASSERT_NE(copy.GetBlock(), a->GetBlock());
  const TDigest d = OfRes(*a);
  EXPECT_EQ(d.result, 1);
  EXPECT_EQ(d, OfRes(copy));
  Node other = kSample;
  other.items[1] = S("Quilt");
  std::unique_ptr<CRes> b(LoadDoc(other));
  EXPECT_FALSE(OfRes(*b) == d);
  EXPECT_EQ(OfRes(CRes()).result, 1);
}

}  // namespace
