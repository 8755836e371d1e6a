// Header records with their hierarchy and mirror data, the transform utilities and the root player.
#include <cmath>

#include "AnmTestUtil.h"
#include "anm/CHeadManager.h"
#include "anm/CRootPlayer.h"
#include "anm/CSkeletonData.h"
#include "anm/HierarchyTable.h"
#include "anm/CTransformUtil.h"
#include "anm/FrameOps.h"
#include "anm/THeaderNode.h"

namespace {
using namespace qoz;
using namespace anmtest;
using qot::HashStringNS;
using TVec3 = GVec3<float>;
using TQuat = numeric::TQuaternion<float>;
using Util = anm::CTransformUtil;

void ExpectNear(const TVec3& a, const TVec3& b, const char* what) {
  EXPECT_NEAR(a.x, b.x, 1e-4f) << what;
  EXPECT_NEAR(a.y, b.y, 1e-4f) << what;
  EXPECT_NEAR(a.z, b.z, 1e-4f) << what;
}
void ExpectNear(const TQuat& a, const TQuat& b, const char* what) {
  EXPECT_NEAR(a.x, b.x, 1e-4f) << what;
  EXPECT_NEAR(a.y, b.y, 1e-4f) << what;
  EXPECT_NEAR(a.z, b.z, 1e-4f) << what;
  EXPECT_NEAR(a.w, b.w, 1e-4f) << what;
}

TEST(AnmMirrorName, Table) {
  const char* cases[][2] = {{"l_hand", "r_hand"}, {"r hand", "l hand"}, {"L_foot", "r_foot"}, {"R_foot", "l_foot"},
                            {"lamp", "lamp"},     {"root", "root"},     {"", ""},             {"l", "l"}};
  for (const auto& c : cases) EXPECT_EQ(anm::MirrorName(HashStringNS(c[0])), HashStringNS(c[1])) << c[0];
  // The swapped letter is lower case.
  EXPECT_EQ(anm::MirrorName(HashStringNS("L_Quux7")).GetText()[0], 'r');
}

TEST(AnmTransformUtil, ParentMirrorAndRoundTrips) {
  TQuat q(0, 0, 0, 1);
  TVec3 p(4, 5, 6);
  Util::ApplyParent(q, p, TQuat(0, 0, 0, 1), TVec3(1, 2, 3));
  EXPECT_EQ(p, TVec3(5, 7, 9));
  EXPECT_EQ(q, TQuat(0, 0, 0, 1));
  TQuat r(0.1f, 0.2f, 0.3f, 0.9f);
  TVec3 v(1, 2, 3);
  Util::MirrorOnto(r, v, TQuat(0, 0, 0, 1), TVec3());
  EXPECT_EQ(v, TVec3(-1, 2, 3));
  EXPECT_EQ(r, TQuat(0.1f, -0.2f, -0.3f, 0.9f));

  // A chain of three kind-0 nodes (0 root; 1 and 2 under it through parent 1), with an unknown kind.
  Util::TNodes nodes;
  nodes.push_back({0, 0, -1, -1, 0});
  nodes.push_back({1, 1, 0, -1, 0});  // parent 0 counts as a root
  nodes.push_back({2, 2, 1, -1, 0});
  nodes.push_back({3, 3, 2, -1, 3});
  nodes.push_back({9, 9, 1, -1, 0});  // indices outside the arrays: skipped
  const float s = std::sqrt(0.5f);
  TVec3 lp[3] = {TVec3(1, 0, 0), TVec3(0, 1, 0), TVec3(0, 0, 2)};
  TQuat lr[3] = {TQuat(0, 0, s, s), TQuat(s, 0, 0, s), TQuat(0, 0, 0, 1)};
  TVec3 gp[3];
  TQuat gr[3];
  Util::TValueSet local, global;
  local.positions[0] = anm::TArray<TVec3>(lp, 3);
  local.rotations[0] = anm::TArray<TQuat>(lr, 3);
  global.positions[0] = anm::TArray<TVec3>(gp, 3);
  global.rotations[0] = anm::TArray<TQuat>(gr, 3);
  Util::LocalToGlobal(nodes, global, local);
  EXPECT_EQ(gp[1], lp[1]);  // a root by the parent-0 rule
  ExpectNear(gp[2], numeric::Rotate(lr[1], lp[2]) + lp[1], "global of 2");
  Util::GlobalToLocal(nodes, global);
  for (int i = 0; i < 3; ++i) {
    ExpectNear(gp[i], lp[i], "back to local");
    ExpectNear(gr[i], lr[i], "back to local");
  }
}

TEST(AnmTransformUtil, MirrorPoseOfASelfMirroredNode) {
  Util::TNodes nodes;
  nodes.push_back({0, 0, -1, -1, 0});  // no mirror: its own
  TVec3 lp(1, 2, 3), op, cp;
  TQuat lr(0.2f, 0.4f, 0.4f, 0.8f), orr, cr;
  Util::TValueSet local, out, mirror;
  local.positions[0] = anm::TArray<TVec3>(&lp, 1);
  local.rotations[0] = anm::TArray<TQuat>(&lr, 1);
  out.positions[0] = anm::TArray<TVec3>(&op, 1);
  out.rotations[0] = anm::TArray<TQuat>(&orr, 1);
  mirror.positions[0] = anm::TArray<TVec3>(&cp, 1);
  mirror.rotations[0] = anm::TArray<TQuat>(&cr, 1);
  Util::MirrorPose(nodes, out, local, mirror);
  EXPECT_EQ(op, TVec3(-1, 2, 3));
  EXPECT_EQ(orr, TQuat(0.2f, -0.4f, -0.4f, 0.8f));
}

using AnmSkeleton = AnmFixture;

TEST_F(AnmSkeleton, HierarchyMirrorsAndRecords) {
  const std::string header = Header({Node("root", -1, 6, ".Positions 0 .Rotations 0"),
                                     Node("l_hand", 0, 1, ".Positions 1 .Rotations 1"),
                                     Node("r_hand", 0, 1, ".Positions 2 .Rotations 2"),
                                     Node("L_foot", 0, 1, ".BonePos 0 .BoneRot 0"),
                                     Node("l_x", 0, 1, ".Positions 3 .Rotations 3"),
                                     Node("r_x", 0, 1, ".BonePos 1 .BoneRot 1 .Positions 40000 .Rotations 4")});
  const std::string data = ".Positions " + Group("RawFloatSample", Floats({0, 0, 1, -1, 0, 0, 1, 0, 0, 0, 0, 0}), {0, 1, 2, 3}) +
                           " .Rotations " + Group("RawFloatSample", Floats({0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1}), {0, 1, 2, 3});
  anm::CAnimResRef a = LoadText("sk.anm", Anim(".duration 1 .Version 7", header, data));
  ASSERT_TRUE(a.IsValid());
  anm::CHeadManager* heads = anm::GetAPI()->GetHeadManager();
  const anm::CTransformUtil::TNodes* nodes = heads->GetHierarchy(a->GetHeaderIndex());
  ASSERT_NE(nodes, nullptr);
  ASSERT_EQ(nodes->size(), 6u);
  const int kinds[] = {0, 0, 0, 1, 0, 1};
  const int mirrors[] = {0, 2, 1, -1, -1, -1};
  for (u32 i = 0; i < 6; ++i) {
    EXPECT_EQ((*nodes)[i].kind, kinds[i]) << i;
    EXPECT_EQ((*nodes)[i].mirror, mirrors[i]) << i;
  }
  // L_foot has no r_foot; l_x and r_x are of different kinds. r_x's "Positions" index is past any output: BonePos decides.
  EXPECT_EQ(heads->GetInfo(a->GetHeaderIndex())->kindCounts[0], 4u);
  // Arrays are sized by the largest index + 1, not by the node count of a kind.
  const anm::CTransformUtil::TValueSet bind = heads->GetBindPose(a->GetHeaderIndex());
  EXPECT_EQ(bind.positions[0].mCount, 4u);
  EXPECT_EQ(bind.positions[1].mCount, 2u);
  EXPECT_EQ(bind.positions[0].mData[1], TVec3(-1, 0, 0));
  // The mirror data of l_hand against r_hand: Mirror(Inverse(G[l])) o G[r], with l at (-1, 0, 0) and r at
  // (1, 0, 0) (parent 0 counts as a root): nothing to correct.
  const anm::CTransformUtil::TValueSet mirror = heads->GetMirror(a->GetHeaderIndex());
  ASSERT_EQ(mirror.positions[0].mCount, 4u);
  ExpectNear(mirror.positions[0].mData[1], TVec3(0, 0, 0), "mirror of l_hand");

  // Header nodes: find, channels, next.
  const anm::THeaderNode root(a);
  ASSERT_TRUE(root.IsValid());
  EXPECT_EQ(root.GetTreeSize(), 6u);
  const anm::THeaderNode foot = root.Find(HashStringNS("L_foot"));
  ASSERT_TRUE(foot.IsValid());
  u32 index = 9;
  EXPECT_TRUE(foot.GetChannelIndex(HashStringNS("BoneRot"), index));
  EXPECT_EQ(index, 0u);
  EXPECT_FALSE(root.Find(HashStringNS("nobody")).IsValid());
  EXPECT_EQ(root.GetNext().GetName(), HashStringNS("l_hand"));
  EXPECT_FALSE(foot.HasOtherChannels());
  EXPECT_TRUE(root == anm::THeaderNode(a));
}

// A character moving one unit along x per frame and turning about z by 0 or 90 degrees.
std::string CharacterAnim(u32 frames, u32 framerate, bool turn) {
  std::vector<float> pos, rot;
  const float s = std::sqrt(0.5f);
  for (u32 f = 0; f < frames; ++f) {
    pos.insert(pos.end(), {float(f), 0, 0});
    if (turn && f > 0) rot.insert(rot.end(), {0, 0, s, s});
    else rot.insert(rot.end(), {0, 0, 0, 1});
  }
  return Anim(".duration " + std::to_string(frames) + " .framerate " + std::to_string(framerate) + " .Version 7 .Character 1",
              Header({Node("Character", -1, 1, ".Positions 0 .Rotations 0")}),
              ".Positions " + Group("RawFloatSample", Floats(pos), {0}) + " .Rotations " +
                  Group("RawFloatSample", Floats(rot), {0}));
}

TEST_F(AnmSkeleton, RootMotionIsReportedOncePerStep) {
  anm::CAnimResRef a = LoadText("walk.anm", CharacterAnim(11, 11, false));  // 1000 ms, frames 0-10
  ASSERT_EQ(a.GetLength(), 1000u);
  anm::TPlayParams params;
  params.loop = 0;
  anm::CRootPlayerRef root = anm::CreateRootPlayer(a, params);
  ASSERT_TRUE(root.IsValid());
  EXPECT_TRUE(root.Get()->HasPosition());
  anmTransform motion;
  root.Get()->TakeRootMotion(motion);
  ExpectNear(motion.position, TVec3(), "start");
  root.Get()->Advance(300);
  root.Get()->TakeRootMotion(motion);
  ExpectNear(motion.position, TVec3(3, 0, 0), "300 ms");
  root.Get()->TakeRootMotion(motion);
  ExpectNear(motion.position, TVec3(), "no advance");
  ExpectNear(motion.rotation, TQuat(), "no advance");
  // Blend half way toward the opposite quaternion keeps the rotation.
  const anmTransform half = root.Get()->BlendRootTransform(anmTransform(), 0.5f);
  ExpectNear(half.rotation, TQuat(), "blend");
  anmTransform in;
  in.rotation = TQuat(0, 0, 0, -1);
  ExpectNear(root.Get()->BlendRootTransform(in, 0.5f).rotation, TQuat(0, 0, 0, -1), "blend with -q");
  // Frames by handle.
  ExpectNear(root.GetTransformAtFrame(10).position, TVec3(7, 0, 0), "frame 10 from the base at 3");
  // No handle, no player: the identity.
  EXPECT_EQ(anm::CRootPlayerRef().GetTransformAtFrame(3).position, TVec3());
}

TEST_F(AnmSkeleton, RootPlayersLoopAndStop) {
  anm::CAnimResRef a = LoadText("walk.anm", CharacterAnim(11, 11, true));
  anm::CRootPlayerRef root = anm::CreateRootPlayer(a, anm::TPlayParams());
  ASSERT_TRUE(root.IsValid());
  // 30 ms past the end of a looping animation continues 30 ms from the start.
  root.Get()->Advance(900);
  root.Get()->Advance(100 + 30);
  EXPECT_EQ(root.Get()->GetState()->clock.GetPosition(), 30);
  // The turn shows in the reported rotation.
  anmTransform motion;
  root.Get()->GetState()->clock.SetTime(500);
  root.Get()->TakeRootMotion(motion);
  ExpectNear(motion.rotation, TQuat(0, 0, std::sqrt(0.5f), std::sqrt(0.5f)), "turned");
  // A looping animation under one millisecond: the advance ends.
  anm::CAnimResRef tiny = LoadText("tiny.anm", CharacterAnim(1, 2000, false));
  ASSERT_EQ(tiny.GetLength(), 0u);
  anm::CRootPlayerRef still = anm::CreateRootPlayer(tiny, anm::TPlayParams());
  still.Get()->Advance(1000000);
  EXPECT_EQ(still.Get()->GetState()->clock.GetPosition(), 0);
  // A handle that outlives the module is empty.
  qot::UnloadModules("anm");
  EXPECT_FALSE(root.IsValid());
  root.Release();
  ASSERT_EQ(qot::LoadModules("anm"), 0);
}

}  // namespace

namespace {

TEST_F(AnmSkeleton, HierarchyTableListsNodesAndTheirChannels) {
  // R (S (T)), U: two roots; S's "BonePos" channel gives a "Positions" entry, "Glow" is not registered.
  const std::string header = Header({Node("R", -1, 3, ".Positions 0 .Rotations 0"), Node("S", 0, 2, ".Rotations 1 .Glow 0"),
                                     Node("T", 2, 1, ".BonePos 0"), Node("U", -1, 1, "")});
  anm::CAnimResRef a = LoadText("ht.anm", Anim(".Version 7", header, ""));
  ASSERT_TRUE(a.IsValid());
  const CPropTable t = anm::BuildHierarchyTable(anm::THeaderNode(a));
  const char* names[] = {"R", "Positions", "Rotations", "S", "Rotations", "T", "Positions", "U"};
  ASSERT_EQ(t.Size(), 8u);
  for (u32 i = 0; i < 8; ++i) EXPECT_EQ(t.GetName(i), HashStringNS(names[i])) << i;
  struct {
    u32 at;
    int children, parent, ordinal;
  } nodes[] = {{0, 2, -1, 0}, {3, 1, 0, 1}, {5, 1, 3, 2}, {7, 0, -1, 3}};
  for (const auto& n : nodes) {
    const anmHierarchy* h = t.GetValue<anmHierarchy>(n.at);
    ASSERT_NE(h, nullptr) << n.at;
    EXPECT_EQ(h->childCount, n.children) << n.at;
    EXPECT_EQ(h->parent, n.parent) << n.at;
    EXPECT_EQ(h->ordinal, n.ordinal) << n.at;
  }
  EXPECT_TRUE(t.IsType<GVec3<float>>(1));
  EXPECT_TRUE(t.IsType<numeric::TQuaternion<float>>(2));
  // From S: its subtree alone, S without a parent.
  const CPropTable s = anm::BuildHierarchyTable(anm::THeaderNode(a).Find(HashStringNS("S")));
  ASSERT_EQ(s.Size(), 4u);
  EXPECT_EQ(s.GetValue<anmHierarchy>(0)->parent, -1);
  EXPECT_EQ(s.GetValue<anmHierarchy>(2)->parent, 0);
  EXPECT_EQ(anm::BuildHierarchyTable(anm::THeaderNode()).Size(), 0u);
}

TEST(AnmSkeletonData, AssignCopiesEveryArray) {
  GVec3<float> p[2] = {GVec3<float>(1, 2, 3), GVec3<float>(4, 5, 6)};
  numeric::TQuaternion<float> r[1] = {numeric::TQuaternion<float>(0, 0, 1, 0)};
  anm::CTransformUtil::TValueSet src;
  src.positions[1] = anm::TArray<GVec3<float>>(p, 2);
  src.rotations[0] = anm::TArray<numeric::TQuaternion<float>>(r, 1);
  anm::CSkeletonData data;
  ASSERT_TRUE(data.Assign(src));
  const anm::CTransformUtil::TValueSet v = data.View();
  EXPECT_EQ(v.positions[0].mCount, 0u);
  ASSERT_EQ(v.positions[1].mCount, 2u);
  EXPECT_EQ(v.positions[1].mData[1], GVec3<float>(4, 5, 6));
  EXPECT_NE(v.positions[1].mData, p);
  ASSERT_EQ(v.rotations[0].mCount, 1u);
  EXPECT_EQ(v.rotations[0].mData[0], r[0]);
}

}  // namespace
