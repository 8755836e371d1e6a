// The module, its API and the loading of animation resources: lengths, flags, refusals.
#include "AnmTestUtil.h"
#include "anm/CCodecMgr.h"
#include "anm/CHeadManager.h"
#include "anm/CPropRegistry.h"

namespace {
using namespace qoz;
using namespace anmtest;

const std::string kOneNode = Header({Node("root", -1, 1, ".Positions 0 .Rotations 0")});

TEST(AnmModule, InitTwiceMakesOneApiAndShutdownWithoutInitDoesNothing) {
  qot::IModule* module = anm::GetModule();
  EXPECT_STREQ(module->GetName(), "anm");
  EXPECT_STREQ(module->GetDependencies(), "res");
  EXPECT_EQ(module->Shutdown(), 0);
  EXPECT_EQ(anm::GetAPI(), nullptr);
  EXPECT_FALSE(anm::LoadAnimRes(resFileId("mem/a.anm")).IsValid());
  ASSERT_EQ(module->Init(), 0);
  anm::CAPI* api = anm::GetAPI();
  ASSERT_NE(api, nullptr);
  EXPECT_EQ(module->Init(), 0);
  EXPECT_EQ(anm::GetAPI(), api);
  EXPECT_NE(api->GetPoolManager(), nullptr);
  EXPECT_NE(api->GetPropRegistry(), nullptr);
  EXPECT_NE(api->GetHeadManager(), nullptr);
  EXPECT_NE(api->GetManager(), nullptr);
  EXPECT_EQ(module->Shutdown(), 0);
  EXPECT_EQ(anm::GetAPI(), nullptr);
}

using AnmLoad = AnmFixture;

TEST_F(AnmLoad, LengthsFlagsAndHandles) {
  struct Case {
    std::string props;
    u32 frames, length;
    bool pose, character;
  } cases[] = {
      {".duration 30 .Version 7", 30, 1000, false, false},
      {".duration 45 .framerate 15 .Version 7 .Pose 1", 45, 3000, true, false},
      {".duration 0 .Version 7 .Character 2", 0, 0, false, true},
      // The largest length the clocks hold.
      {".duration 2147483 .framerate 1 .Version 7", 2147483, 2147483000u, false, false},
  };
  int n = 0;
  for (const Case& c : cases) {
    anm::CAnimResRef a = LoadText("len" + std::to_string(n++) + ".anm", Anim(c.props, kOneNode, ""));
    ASSERT_TRUE(a.IsValid()) << c.props;
    EXPECT_EQ(a->GetFrameCount(), c.frames) << c.props;
    EXPECT_EQ(a.GetLength(), c.length) << c.props;
    EXPECT_EQ(a->IsPose(), c.pose) << c.props;
    EXPECT_EQ(a.IsCharacter(), c.character) << c.props;
    EXPECT_EQ(a->GetRefCount(), 1);
    anm::CAnimResRef b = a;
    EXPECT_EQ(a->GetRefCount(), 2);
    b.Release();
    EXPECT_FALSE(b.IsValid());
    EXPECT_EQ(b.GetLength(), 0u);
    EXPECT_FALSE(b.IsCharacter());
    EXPECT_EQ(a->GetHeaderOwner(), a.Get());
    EXPECT_NE(a->GetCodecMgr(), nullptr);
  }
}

TEST_F(AnmLoad, MalformedResourcesAreRefused) {
  struct Case {
    const char* why;
    std::string text;
  } cases[] = {
      {"no Properties", "{ .AnmHeader " + kOneNode + " }"},
      {"Version 6", Anim(".duration 3 .Version 6", kOneNode, "")},
      {"no Version", Anim(".duration 3", kOneNode, "")},
      {"framerate 0", Anim(".duration 3 .framerate 0 .Version 7", kOneNode, "")},
      {"length past 2^31 - 1 ms", Anim(".duration 2147484 .framerate 1 .Version 7", kOneNode, "")},
      {"length wraps in 32 bits", Anim(".duration 4294968 .framerate 1 .Version 7", kOneNode, "")},
      {"no AnmHeader", "{ .Properties { .Version 7 } }"},
      {"AnmHeader neither file nor array", Anim(".Version 7", "5", "")},
      {"AnmHeader a binary array", Anim(".Version 7", Bytes({1, 2}), "")},
      {"unknown property type", Anim(".Version 7", kOneNode, "", "", " .AnmProperties { .Glow Quat }")},
      {"header file missing", Anim(".Version 7", "@\"mem/nothere.anm\"", "")},
      {"header naming itself", Anim(".Version 7", "@\"mem/self.anm\"", "")},
  };
  for (const Case& c : cases) {
    const std::string name = std::string(c.why) == "header naming itself" ? "self.anm" : "bad.anm";
    EXPECT_FALSE(LoadText(name, c.text).IsValid()) << c.why;
  }
  EXPECT_FALSE(anm::LoadAnimRes(resFileId()).IsValid());
  EXPECT_EQ(anm::GetAPI()->GetHeadManager()->GetRefCount(0), 0);
}

TEST_F(AnmLoad, HeaderFilesEndAfterOneLevel) {
  // a names b, b names a: b is refused as a header owner, so a fails.
  Put("b.anm", Anim(".Version 7", "@\"mem/a.anm\"", ""));
  EXPECT_FALSE(LoadText("a.anm", Anim(".Version 7", "@\"mem/b.anm\"", "")).IsValid());
  // A chain a -> c -> d fails at c; a header that holds its array serves.
  Put("d.anm", Anim(".Version 7", kOneNode, ""));
  Put("c.anm", Anim(".Version 7", "@\"mem/d.anm\"", ""));
  EXPECT_FALSE(LoadText("a.anm", Anim(".Version 7", "@\"mem/c.anm\"", "")).IsValid());
  anm::CAnimResRef a = LoadText("a.anm", Anim(".Version 7", "@\"mem/d.anm\"", ""));
  ASSERT_TRUE(a.IsValid());
  ASSERT_NE(a->GetHeaderRes(), nullptr);
  EXPECT_EQ(a->GetHeaderOwner(), a->GetHeaderRes());
  EXPECT_TRUE(a->GetHeaderLock().IsArray());
  EXPECT_NE(a->GetHeaderHash(), qot::THashValue<4>());
}

TEST_F(AnmLoad, TwoAnimationsLoadTheSameHeaderFileSeparately) {
  Put("skel.anm", Anim(".Version 7", kOneNode, ""));
  anm::CAnimResRef a = LoadText("a.anm", Anim(".Version 7 .duration 2", "@\"mem/skel.anm\"", ""));
  anm::CAnimResRef b = LoadText("b.anm", Anim(".Version 7 .duration 2", "@\"mem/skel.anm\"", ""));
  ASSERT_TRUE(a.IsValid() && b.IsValid());
  EXPECT_NE(a->GetHeaderRes(), b->GetHeaderRes());
  EXPECT_NE(a->GetHeaderIndex(), b->GetHeaderIndex());
  EXPECT_EQ(a->GetHeaderHash(), b->GetHeaderHash());
  anm::CHeadManager* heads = anm::GetAPI()->GetHeadManager();
  // The header's own registration and a's.
  EXPECT_EQ(heads->GetRefCount(a->GetHeaderIndex()), 2);
  const int index = a->GetHeaderIndex();
  a.Release();
  EXPECT_EQ(heads->GetRefCount(index), 0);
  EXPECT_EQ(heads->GetOwner(index), nullptr);
}

TEST_F(AnmLoad, HandlesOutliveTheModule) {
  anm::CAnimResRef a = LoadText("a.anm", Anim(".Version 7 .duration 2", kOneNode, ""));
  ASSERT_TRUE(a.IsValid());
  qot::UnloadModules("anm");
  EXPECT_EQ(a->GetHeaderOwner(), nullptr);
  EXPECT_FALSE(a->GetHeaderLock().IsValid());
  ASSERT_EQ(qot::LoadModules("anm"), 0);
  // A record of the new API under the same index is not the old animation's to drop.
  anm::CAnimResRef b = LoadText("b.anm", Anim(".Version 7 .duration 2", kOneNode, ""));
  ASSERT_TRUE(b.IsValid());
  ASSERT_EQ(a->GetHeaderIndex(), b->GetHeaderIndex());
  a.Release();
  EXPECT_EQ(b->GetHeaderOwner(), b.Get());
}

}  // namespace
