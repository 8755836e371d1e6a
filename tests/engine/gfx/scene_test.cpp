// Scenes: scene files in each load mode, unloading by file, the incremental reload, malformed
// entries, and the per-frame update with groups, cameras, sequences and callbacks.
#include <cctype>
#include <string>
#include <vector>

#include "GfxFixture.h"
#include "gfx/api/CRenderer.h"
#include "qot/tick/Screen.h"
#include "support/AssertCapture.h"

namespace qoz::test {
namespace {

class GfxScene : public GfxTest {
 protected:
  std::vector<std::string> GroupNames() {
    std::vector<std::string> names;
    // Names ignore case, and their spelling is whichever the string table met first: compare lower case.
    for (u32 i = 0; i < Scene().GetGroupCount(); ++i) {
      std::string n = Scene().GetGroupAt(i)->GetName().GetText();
      for (char& ch : n) ch = char(std::tolower(static_cast<unsigned char>(ch)));
      names.push_back(n);
    }
    return names;
  }
};

TEST_F(GfxScene, LoadsGroupsCamerasAnimsTriggersAndSequencesInEveryMode) {
  for (int mode : {0, 1, 2}) {
    SCOPED_TRACE(mode);
    const resFileId file("gfx/level.scn");
    EXPECT_EQ(mScene.Load(file, mode, true), 1);
    EXPECT_EQ(GroupNames(), (std::vector<std::string>{"terrain", "props"}));
    gfx::CScnGrp* terrain = Scene().FindGroup(HS("terrain"));
    ASSERT_NE(terrain, nullptr);
    EXPECT_EQ(Scene().GetGroupSource(terrain).first, resFileId("gfx/ground_group.grp"));
    EXPECT_EQ(terrain->GetFileId(), resFileId("gfx/ground_group.grp"));
    gfx::CScnGrp* props = Scene().FindGroup(HS("Props"));
    EXPECT_EQ(props->GetLayer(), 2);
    EXPECT_EQ(props->GetLocalPosition(), GVec3<float>(1, 2, 3));
    EXPECT_EQ(props->GetLocalRotation(), gfx::TQuat(0, 0, 1, 0));
    EXPECT_EQ(terrain->GetScene(), mScene.Get());

    ASSERT_EQ(Scene().GetCameraCount(), 1u);
    dtl::CRefPtr<gfx::CScnCam> cam = Scene().FindCamera(HS("Main"));
    ASSERT_TRUE(cam);
    EXPECT_FLOAT_EQ(cam->GetFov(gfx::CScnCam::kVertical), 0.8f);
    EXPECT_FLOAT_EQ(cam->GetAspect(), 1.5f);
    EXPECT_FLOAT_EQ(cam->GetFar(), 500.0f);
    ExpectNear(cam->GetPosition(), GVec3<float>(0, -10, 2), "eye");
    ExpectNear(cam->GetDirection(), GVec3<float>(0, 1, 0), "looking at the origin's height");
    EXPECT_EQ(cam->GetGroup(), Scene().GetDefaultCameraGroup().get());

    ASSERT_EQ(Scene().GetAnimCount(), 2u);
    const gfx::CScene::TAnimInfo& intro = Scene().GetAnimAt(u32(Scene().FindAnim(HS("Intro"))));
    EXPECT_EQ(intro.offset, 1500u);
    EXPECT_FLOAT_EQ(intro.speed, 2.0f);
    EXPECT_EQ(intro.loop, 1);
    EXPECT_EQ(intro.smooth, 1);
    EXPECT_EQ(intro.types, 1u);
    // Without "Flags": smooth, not looping, at speed 1.
    const gfx::CScene::TAnimInfo& idle = Scene().GetAnimAt(u32(Scene().FindAnim(HS("Idle"))));
    EXPECT_EQ(idle.types, 3u);
    EXPECT_EQ(idle.smooth, 1);
    EXPECT_EQ(idle.loop, 0);
    EXPECT_EQ(idle.speed, 1.0f);
    EXPECT_EQ(Scene().FindAnim(HS("Nope")), -1);

    EXPECT_EQ(mScene.FindTrigger(HS("Door")).GetIndex(), 0);
    EXPECT_EQ(Scene().GetTriggerSource(Scene().GetTriggerAt(0).get()).first, resFileId("gfx/door.trg"));
    EXPECT_EQ(mScene.FindSequence(HS("Opening")).GetIndex(), 0);
    EXPECT_EQ(Scene().FindTrigger(HS("Nope")), Scene().GetTriggerCount());
    EXPECT_EQ(Scene().FindSequence(HS("Nope")), Scene().GetSequenceCount());
    EXPECT_EQ(Scene().GetFileId(), file);

    mScene.Unload(resFileId());
    EXPECT_EQ(Scene().GetGroupCount(), 0u);
    EXPECT_EQ(Scene().GetCameraCount(), 0u);
    EXPECT_EQ(Scene().GetAnimCount(), 0u);
    EXPECT_EQ(Scene().GetTriggerCount(), 0u);
  }
}

TEST_F(GfxScene, ASecondLoadOfTheSameFileTouchesNothingUnchanged) {
  ASSERT_EQ(mScene.Load(resFileId("gfx/level.scn"), 0, true), 1);
  dtl::CRefPtr<gfx::CScnGrp> terrain(Scene().FindGroup(HS("Terrain")));
  dtl::CRefPtr<gfx::CScnCam> cam = Scene().FindCamera(HS("Main"));
  gfxScnDummy marker = gfxScnGrp(terrain.get()).CreateDummy(HS("marker"));
  cam->SetLocalPosition(GVec3<float>(5, 5, 5));
  ASSERT_EQ(mScene.Load(resFileId("gfx/level.scn"), 0, true), 1);
  EXPECT_EQ(Scene().FindGroup(HS("Terrain")), terrain.get());
  EXPECT_EQ(marker.Get()->GetParent(), terrain.get());
  EXPECT_EQ(Scene().FindCamera(HS("Main")), cam);
  EXPECT_EQ(cam->GetLocalPosition(), GVec3<float>(5, 5, 5));
}

TEST_F(GfxScene, ACameraMovedToAnotherGroupIsMadeAnewThereAndPlayedSequencesStart) {
  ASSERT_EQ(mScene.Load(resFileId("gfx/level.scn"), 0, true), 1);
  dtl::CRefPtr<gfx::CScnCam> before = Scene().FindCamera(HS("Main"));
  ASSERT_EQ(mScene.Load(resFileId("gfx/moved.scn"), 0, true), 1);
  gfx::CScnGrp* props = Scene().FindGroup(HS("Props"));
  ASSERT_NE(props, nullptr);
  gfx::CScnCam* moved = props->FindCamera(HS("Main"), 0);
  ASSERT_NE(moved, nullptr);
  EXPECT_NE(moved, before.get());
  EXPECT_EQ(before->GetParent(), nullptr);
  EXPECT_FALSE(Scene().FindCamera(HS("Main")));
  // Kept off: the terrain, no longer listed, went.
  EXPECT_EQ(GroupNames(), (std::vector<std::string>{"props"}));
  EXPECT_TRUE(Scene().GetSequenceAt(Scene().FindSequence(HS("Opening")))->IsPlaying());
  // A number among the sequences to play fails the load.
  EXPECT_EQ(Scene().Load(resFileId("gfx/play_number.scn"), 0), 0);
}

TEST_F(GfxScene, KeepLeavesWhatANewFileNoLongerListsAndGroupsWithoutAFileStay) {
  ASSERT_EQ(mScene.Load(resFileId("gfx/level.scn"), 0, true), 1);
  gfxScnGrp own = mScene.CreateGroup(HS("Own"));
  ASSERT_EQ(mScene.Load(resFileId("gfx/level2.scn"), 0, false), 1);
  EXPECT_EQ(GroupNames(), (std::vector<std::string>{"terrain", "props", "own"}));
  EXPECT_EQ(Scene().GetAnimCount(), 2u);
  ASSERT_EQ(mScene.Load(resFileId("gfx/level2.scn"), 0, true), 1);
  EXPECT_EQ(GroupNames(), (std::vector<std::string>{"terrain", "own"}));
  EXPECT_EQ(Scene().GetAnimCount(), 1u);
  // The aspect a camera is not given is the screen's at load time.
  const int width = qot::GetScreenWidth(), height = qot::GetScreenHeight();
  qot::SetScreenSize(800, 400);
  const float screen = float(qot::GetScreenWidth()) / float(qot::GetScreenHeight());
  ASSERT_EQ(mScene.Load(resFileId("gfx/default_aspect.scn"), 0, true), 1);
  qot::SetScreenSize(width, height);
  dtl::CRefPtr<gfx::CScnCam> plain = Scene().FindCamera(HS("Plain"));
  ASSERT_TRUE(plain);
  EXPECT_FLOAT_EQ(plain->GetAspect(), screen);
  EXPECT_NE(screen, 1.0f);
  EXPECT_FLOAT_EQ(plain->GetFar(), 1000.0f);
}

TEST_F(GfxScene, ListsKeepTheirOrderThroughRemovalsAndRereads) {
  for (const char* n : {"a", "b", "c", "d"}) Scene().GetOrCreateGroup(HS(n));
  ASSERT_NE(Scene().AddGroup(HS("b"), resFileId("gfx/ground_group.grp"), 0), nullptr);
  EXPECT_EQ(Scene().RemoveGroup(HS("c")), 1);
  EXPECT_EQ(Scene().RemoveGroup(HS("c")), 0);
  EXPECT_EQ(GroupNames(), (std::vector<std::string>{"a", "d", "b"}));
  EXPECT_EQ(Scene().GetGroupSource(Scene().FindGroup(HS("b"))).first, resFileId("gfx/ground_group.grp"));

  for (const char* n : {"x", "y", "z"}) Scene().AddAnim(HS(n), resFileId(), 0, 1, 0, 0, 3);
  EXPECT_EQ(Scene().RemoveAnim(HS("x")), 1);
  EXPECT_EQ(Scene().FindAnim(HS("z")), 1);
  EXPECT_EQ(Scene().GetAnimAt(0).name, HS("y"));
  EXPECT_EQ(Scene().AddAnim(HS("w"), resFileId(), 0, 1, 0, 0, 3), 2);
  EXPECT_EQ(Scene().AddAnim(HS("y"), resFileId(), 0, 1, 0, 0, 3), 0);

  gfxScnGrp many = mScene.CreateGroup(HS("many"));
  std::vector<gfxScnObj> objects;
  for (int i = 0; i < 3000; ++i) {
    Scene().GetOrCreateGroup(HS(("g" + std::to_string(i)).c_str()));
    objects.push_back(many.CreateObject(HS(("o" + std::to_string(i)).c_str())));
  }
  for (int i = 0; i < 3000; i += 2) {
    Scene().RemoveGroup(HS(("g" + std::to_string(i)).c_str()));
    many.RemoveChild(gfxScnFrame(objects[size_t(i)].Get()));
  }
  std::vector<std::string> names = GroupNames();
  ASSERT_EQ(names.size(), 4u + 1500u);
  const auto& nodes = many.Get()->GetNodes();
  ASSERT_EQ(nodes.size(), 1500u);
  for (u32 k = 0; k < 1500; ++k) {
    EXPECT_EQ(names[4 + k], "g" + std::to_string(2 * k + 1));
    EXPECT_EQ(nodes[k], objects[2 * k + 1].Get());
  }
}

TEST_F(GfxScene, ModeThreeReadsNothingButRecordsTheFile) {
  EXPECT_EQ(Scene().Load(resFileId("gfx/level.scn"), 3), 1);
  EXPECT_EQ(Scene().GetGroupCount(), 0u);
  EXPECT_EQ(Scene().GetFileId(), resFileId("gfx/level.scn"));
}

TEST_F(GfxScene, UnloadByFileRemovesOnlyWhatThatFileAdded) {
  ASSERT_EQ(mScene.Load(resFileId("gfx/level.scn"), 0, false), 1);
  ASSERT_EQ(mScene.Load(resFileId("gfx/extra.scn"), 0, false), 1);
  EXPECT_EQ(GroupNames(), (std::vector<std::string>{"terrain", "props", "extra"}));
  EXPECT_EQ(Scene().GetCameraCount(), 2u);  // "Side" came through the file-id cell
  EXPECT_FLOAT_EQ(Scene().FindCamera(HS("Side"))->GetAspect(), 2.0f);
  dtl::CRefPtr<gfx::CScnGrp> extra(Scene().FindGroup(HS("Extra")));

  Scene().Unload(resFileId("gfx/extra.scn"));
  EXPECT_EQ(GroupNames(), (std::vector<std::string>{"terrain", "props"}));
  EXPECT_EQ(Scene().GetCameraCount(), 1u);
  EXPECT_TRUE(Scene().FindCamera(HS("Main")));
  EXPECT_EQ(Scene().FindAnim(HS("Wave")), -1);
  EXPECT_EQ(Scene().GetAnimCount(), 2u);
  // The removed group no longer refers to the scene.
  EXPECT_EQ(extra->GetScene(), nullptr);
}

TEST_F(GfxScene, MalformedEntriesAreRefusedAndTheRestIsRead) {
  AssertCapture reports;
  // A group that cannot be read stops the load; the good one before it stays.
  EXPECT_EQ(Scene().Load(resFileId("gfx/bad.scn"), 0), 0);
  EXPECT_EQ(GroupNames(), (std::vector<std::string>{"good"}));
  EXPECT_FALSE(Scene().FindCamera(HS("Never")));
  EXPECT_EQ(Scene().Load(resFileId("gfx/bad_entries.scn"), 0), 0);
  // The camera with a zero field of view exists with no projection; nothing divided by zero.
  dtl::CRefPtr<gfx::CScnCam> flat = Scene().FindCamera(HS("Flat"));
  ASSERT_TRUE(flat);
  EXPECT_EQ(flat->GetProjection(), GMat4x4<float>::Identity());
  EXPECT_FLOAT_EQ(Scene().FindCamera(HS("Fine"))->GetFov(gfx::CScnCam::kVertical), 1.0f);
  // Offsets outside what an entry can hold are refused, not wrapped; a file named by text is no file.
  EXPECT_EQ(Scene().FindAnim(HS("Late")), -1);
  EXPECT_EQ(Scene().FindAnim(HS("Huge")), -1);
  EXPECT_EQ(Scene().FindAnim(HS("Text")), -1);
  EXPECT_GE(Scene().FindAnim(HS("Good")), 0);
  // A file that does not exist is an empty scene.
  EXPECT_EQ(Scene().Load(resFileId("gfx/absent.scn"), 0), 1);
  EXPECT_EQ(Scene().GetGroupCount(), 0u);
}

TEST_F(GfxScene, GroupWithoutSceneContentsDetachesItsChildrenAndNodeTreesAreReadUnlessDeferred) {
  gfxScnGrp group = mScene.CreateGroup(HS("Loose"));
  gfxScnObj object = group.CreateObject(HS("box"));
  ASSERT_EQ(group.GetFirstChild().Get(), object.Get());
  ASSERT_EQ(Scene().Load(resFileId("gfx/extra.scn"), 0), 1);
  gfx::CScnGrp* extra = Scene().FindGroup(HS("Extra"));
  EXPECT_EQ(extra->GetFirstChild(), nullptr);
  EXPECT_EQ(Scene().GetGroupSource(group.Get()).first, resFileId());
  // A group description with a node tree: deferred, the tree waits; read, its nodes are made.
  ASSERT_EQ(Scene().Load(resFileId("gfx/tree.scn"), 2), 1);
  gfx::CScnGrp* nodes = Scene().FindGroup(HS("Nodes"));
  ASSERT_NE(nodes, nullptr);
  EXPECT_EQ(nodes->GetFirstChild(), nullptr);
  EXPECT_TRUE(nodes->Load());
  EXPECT_TRUE(nodes->IsLoaded());
  ASSERT_NE(nodes->FindObject(HS("Crate"), 1), nullptr);
  const struct {
    const char* file;
    const char* group;
  } trees[] = {{"gfx/tree.scn", "Nodes"}, {"gfx/tree_inline.scn", "Inline"}};
  for (const auto& t : trees) {
    SCOPED_TRACE(t.file);
    Scene().Unload(resFileId());
    EXPECT_EQ(Scene().Load(resFileId(t.file), 0), 1);
    ASSERT_NE(Scene().FindGroup(HS(t.group)), nullptr);
    EXPECT_NE(Scene().FindGroup(HS(t.group))->FindObject(HS("Crate"), 1), nullptr);
  }
}

TEST_F(GfxScene, GetCameraPastTheEndGivesTheLastAndNoneGivesNull) {
  EXPECT_FALSE(Scene().GetCamera(0));
  gfx::CScnGrp* cameras = Scene().GetDefaultCameraGroup().get();
  gfx::CScnCam* a = cameras->CreateCamera(HS("a"), HS("a"));
  gfx::CScnCam* b = cameras->CreateCamera(HS("b"), HS("b"));
  gfx::CWorld::CreateDummy(HS("d"), cameras);
  EXPECT_EQ(Scene().GetCameraCount(), 2u);
  EXPECT_EQ(Scene().GetCamera(0).get(), a);
  EXPECT_EQ(Scene().GetCamera(1).get(), b);
  EXPECT_EQ(Scene().GetCamera(7).get(), b);
}

TEST_F(GfxScene, AddAnimKeepsAnExistingEntryAndPostUpdateCallbacksCountRegistrations) {
  EXPECT_EQ(Scene().AddAnim(HS("a"), resFileId(), 0.0f, 1.0f, 0, 10, 3), 0);
  EXPECT_EQ(Scene().AddAnim(HS("a"), resFileId(), 5.0f, 9.0f, 1, 99, 1), 0);
  EXPECT_EQ(Scene().GetAnimAt(0).offset, 10u);
  EXPECT_FLOAT_EQ(Scene().GetAnimAt(0).speed, 1.0f);
  EXPECT_EQ(Scene().RemoveAnim(HS("a")), 1);
  EXPECT_EQ(Scene().RemoveAnim(HS("a")), 0);

  struct TCounter {
    int calls = 0;
    int lastMs = 0;
    void On(gfxScene, int ms) {
      ++calls;
      lastMs = ms;
    }
  } counter;
  const gfx::CScene::TPostUpdate cb(&counter, &TCounter::On);
  mScene.AddPostUpdateCallback(cb);
  mScene.AddPostUpdateCallback(cb);
  mScene.Update(16);
  EXPECT_EQ(counter.calls, 2);
  EXPECT_EQ(counter.lastMs, 16);
  mScene.RemovePostUpdateCallback(cb);
  mScene.Update(0);
  EXPECT_EQ(counter.calls, 3);
  mScene.RemovePostUpdateCallback(cb);
  mScene.Update(0);
  EXPECT_EQ(counter.calls, 3);
  EXPECT_EQ(Scene().GetActiveParticleSystemCount(), 0u);
}

// A callback that removes another one (registered after it) during the pass: the removed one is not
// called; one added during the pass waits for the next.
struct TPass {
  gfx::CScene* scene = nullptr;
  std::vector<int> calls;
  gfx::CScene::TPostUpdate first, second, late;
  void First(gfxScene, int) {
    calls.push_back(1);
    scene->RemovePostUpdateCallback(second);
    scene->AddPostUpdateCallback(late);
  }
  void Second(gfxScene, int) { calls.push_back(2); }
  void Late(gfxScene, int) { calls.push_back(3); }
};

TEST_F(GfxScene, CallbacksRemovedDuringThePassAreNotCalledAndAddedOnesWait) {
  TPass pass;
  pass.scene = &Scene();
  pass.first = gfx::CScene::TPostUpdate(&pass, &TPass::First);
  pass.second = gfx::CScene::TPostUpdate(&pass, &TPass::Second);
  pass.late = gfx::CScene::TPostUpdate(&pass, &TPass::Late);
  Scene().AddPostUpdateCallback(pass.first);
  Scene().AddPostUpdateCallback(pass.second);
  Scene().Update(1);
  EXPECT_EQ(pass.calls, (std::vector<int>{1}));
  pass.calls.clear();
  Scene().RemovePostUpdateCallback(pass.first);
  Scene().Update(1);
  EXPECT_EQ(pass.calls, (std::vector<int>{3}));
}

struct TUpdateLog {
  static inline std::vector<std::string> order;
};

class LoggingController : public gfx::CTransformController {
 public:
  gfx::CScnFrame* victim = nullptr;
  void Update(s32) override {
    TUpdateLog::order.push_back(GetFrame()->GetName().GetText());
    if (victim) gfx::CScnFrame::Detach(victim);
    victim = nullptr;
  }
};

TEST_F(GfxScene, GroupsUpdateTheirNodesOnceInOrderAndSurviveNodesLeavingDuringTheWalk) {
  TUpdateLog::order.clear();
  gfxScnGrp root = mScene.CreateGroup(HS("root"));
  gfxScnObj a = root.CreateObject(HS("a"));
  // A nested group: in the root's node list, its own update does nothing.
  gfx::CScnGrp* nested = gfx::CWorld::CreateGroup();
  nested->Init(HS("nested"), &Scene());
  gfx::CScnFrame::AddChild(root.Get(), nested);
  gfx::CScnObj* b = gfx::CWorld::CreateObject(HS("b"), HS("b"), nested);
  gfx::CScnObj* c = gfx::CWorld::CreateObject(HS("c"), HS("c"), root.Get());
  ASSERT_EQ(root.Get()->GetNodes().size(), 4u);
  EXPECT_EQ(b->GetGroup(), root.Get());

  dtl::CRefPtr<LoggingController> ca(cfg::CreateObject<LoggingController>(0)), cb(cfg::CreateObject<LoggingController>(0)),
      cc(cfg::CreateObject<LoggingController>(0));
  a.Get()->SetController(ca.get());
  b->SetController(cb.get());
  c->SetController(cc.get());
  mScene.Update(10);
  EXPECT_EQ(TUpdateLog::order, (std::vector<std::string>{"a", "b", "c"}));

  // "a" detaches "c" (its last reference) while the walk still lists it: "c" is not called.
  TUpdateLog::order.clear();
  ca->victim = c;
  mScene.Update(10);
  EXPECT_EQ(TUpdateLog::order, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(root.Get()->GetNodes().size(), 3u);

  // A disabled group is not updated; a time of 0 advances no controller.
  TUpdateLog::order.clear();
  mScene.Update(0);
  EXPECT_TRUE(TUpdateLog::order.empty());
  root.SetEnabled(false);
  mScene.Update(10);
  EXPECT_TRUE(TUpdateLog::order.empty());

  // Leaving the scene, the root takes its nested group with it.
  dtl::CRefPtr<gfx::CScnGrp> keep(nested);
  EXPECT_EQ(Scene().RemoveGroup(HS("root")), 1);
  EXPECT_EQ(nested->GetScene(), nullptr);
  EXPECT_EQ(b->GetGroup(), nullptr);
  EXPECT_EQ(b->GetSpatialNode(), nullptr);
}

// Two listed groups: "inner" (holding "o" and "p") nested under "outer" and taken out again. The
// outer group owns the nodes while they are nested; the inner one takes them back when un-nested.
TEST_F(GfxScene, GroupsNestedAndUnnestedKeepOneOwnerForEveryNode) {
  TUpdateLog::order.clear();
  gfxScnGrp outer = mScene.CreateGroup(HS("outer"));
  gfxScnGrp inner = mScene.CreateGroup(HS("inner"));
  gfx::CScnGrp* in = inner.Get();
  gfxScnObj o = inner.CreateObject(HS("o"));
  gfxScnObj p = inner.CreateObject(HS("p"));
  dtl::CRefPtr<LoggingController> log(cfg::CreateObject<LoggingController>(0));
  p.Get()->SetController(log.get());
  auto nodes = [](const gfxScnGrp& g) {
    const auto& list = g.Get()->GetNodes();
    return std::vector<gfx::CScnFrame*>(list.begin(), list.end());
  };

  ASSERT_EQ(outer.AddChild(gfxScnFrame(in)), 1);
  EXPECT_TRUE(nodes(inner).empty());
  EXPECT_EQ(nodes(outer), (std::vector<gfx::CScnFrame*>{in, o.Get(), p.Get()}));
  // "o" goes while nested: its last reference is dropped, and no list may keep it.
  inner.RemoveChild(gfxScnFrame(o.Get()));
  o = gfxScnObj();
  EXPECT_EQ(nodes(outer), (std::vector<gfx::CScnFrame*>{in, p.Get()}));
  mScene.Update(10);
  EXPECT_EQ(TUpdateLog::order, (std::vector<std::string>{"p"}));

  // Un-nested: the inner group is registered in the scene again with what it still holds.
  outer.RemoveChild(gfxScnFrame(in));
  EXPECT_TRUE(nodes(outer).empty());
  EXPECT_EQ(in->GetScene(), &Scene());
  EXPECT_EQ(nodes(inner), (std::vector<gfx::CScnFrame*>{p.Get()}));
  EXPECT_EQ(p.Get()->GetGroup(), in);
  EXPECT_NE(p.Get()->GetSpatialNode(), nullptr);
  TUpdateLog::order.clear();
  mScene.Update(10);
  EXPECT_EQ(TUpdateLog::order, (std::vector<std::string>{"p"}));

  // Nested again, then un-nested again: still one owner, one update.
  ASSERT_EQ(outer.AddChild(gfxScnFrame(in)), 1);
  TUpdateLog::order.clear();
  mScene.Update(10);
  EXPECT_EQ(TUpdateLog::order, (std::vector<std::string>{"p"}));
  EXPECT_EQ(p.Get()->GetGroup(), outer.Get());
  outer.RemoveChild(gfxScnFrame(in));
  EXPECT_EQ(p.Get()->GetGroup(), in);

  // Removed from the scene after un-nesting: its nodes leave the index with it.
  dtl::CRefPtr<gfx::CScnGrp> keep(in);
  EXPECT_EQ(Scene().RemoveGroup(HS("inner")), 1);
  EXPECT_EQ(in->GetScene(), nullptr);
  EXPECT_EQ(p.Get()->GetGroup(), nullptr);
  EXPECT_EQ(p.Get()->GetSpatialNode(), nullptr);
  TUpdateLog::order.clear();
  mScene.Update(10);
  EXPECT_TRUE(TUpdateLog::order.empty());
}

// A group leaving its scene unregisters itself as well, and it is in no node list of its own.
TEST_F(GfxScene, ScenesWithGroupsClearWithoutReports) {
  AssertCapture reports;
  gfxScnGrp full = mScene.CreateGroup(HS("full"));
  full.CreateObject(HS("o"));
  mScene.CreateGroup(HS("empty"));
  ASSERT_EQ(Scene().Load(resFileId("gfx/extra.scn"), 2), 1);
  EXPECT_EQ(Scene().RemoveGroup(HS("empty")), 1);
  Scene().Clear();
  for (const TAssertReport& r : reports.Reports()) ADD_FAILURE() << r.expression << ": " << r.message;
}

TEST_F(GfxScene, SaveModifiedGroupsCannotClaimNothingChangedWithoutTheGroupWriter) {
  EXPECT_EQ(mScene.SaveModifiedGroups(), 1);  // no group to check
  Scene().AddGroup(HS("LevelEffects"), resFileId("gfx/ground_group.grp"), 0);
  EXPECT_EQ(mScene.SaveModifiedGroups(), 0);
  EXPECT_STREQ(gfx::GetLastNotAvailable(), "group writer");
  EXPECT_EQ(gfxScene().SaveModifiedGroups(), 0);
}

TEST_F(GfxScene, EmptyHandlesAnswerNeutrally) {
  gfxScene none;
  EXPECT_EQ(none.Load(resFileId("gfx/level.scn"), 0, true), 0);
  EXPECT_EQ(none.GetGroupCount(), 0u);
  EXPECT_FALSE(none.FindGroup(HS("x")));
  EXPECT_FALSE(none.CreateGroup(HS("x")));
  EXPECT_FALSE(none.FindTrigger(HS("x")));
  EXPECT_FALSE(none.FindSequence(HS("x")));
  // Every operation of an empty trigger or sequence handle answers 0.
  EXPECT_EQ(gfxScnTrigger().Execute(), 0);
  EXPECT_EQ(gfxScnTrigger().StartPreparation(), 0);
  EXPECT_EQ(gfxScnTrigger().IsReady(), 0);
  EXPECT_EQ(gfxScnSequence().Play(1.0f), 0);
  none.Update(5);
  gfxScnGrp group;
  EXPECT_TRUE(group.GetName().IsEmpty());
  EXPECT_FALSE(group.CreateObject(HS("x")));
  EXPECT_EQ(group.AddChild(gfxScnFrame()), 0);
}


// Groups nested two deep: un-nesting the middle one takes the innermost along, and a nested group
// taken out of the scene leaves its nodes with the outer group that still holds them.
TEST_F(GfxScene, GroupsNestedTwoDeepAndNestedGroupsLeavingTheSceneKeepTheirNodesOwned) {
  gfxScnGrp a = mScene.CreateGroup(HS("a"));
  gfxScnGrp b = mScene.CreateGroup(HS("b"));
  gfxScnGrp c = mScene.CreateGroup(HS("c"));
  gfxScnObj q = c.CreateObject(HS("q"));
  ASSERT_EQ(b.AddChild(gfxScnFrame(c.Get())), 1);
  ASSERT_EQ(a.AddChild(gfxScnFrame(b.Get())), 1);
  a.RemoveChild(gfxScnFrame(b.Get()));
  EXPECT_EQ(c.Get()->GetScene(), &Scene());
  EXPECT_EQ(q.Get()->GetGroup(), b.Get());
  b.RemoveChild(gfxScnFrame(c.Get()));
  EXPECT_EQ(c.Get()->GetScene(), &Scene());
  EXPECT_EQ(q.Get()->GetGroup(), c.Get());
  EXPECT_NE(q.Get()->GetSpatialNode(), nullptr);

  // "c" leaves the scene while nested in "a"; "q" is then destroyed: no list may keep it.
  ASSERT_EQ(a.AddChild(gfxScnFrame(c.Get())), 1);
  EXPECT_EQ(Scene().RemoveGroup(HS("c")), 1);
  EXPECT_EQ(q.Get()->GetGroup(), a.Get());
  c.RemoveChild(gfxScnFrame(q.Get()));
  q = gfxScnObj();
  mScene.Update(10);
  const auto& nodes = a.Get()->GetNodes();
  EXPECT_EQ(std::vector<gfx::CScnFrame*>(nodes.begin(), nodes.end()), (std::vector<gfx::CScnFrame*>{c.Get()}));
}

}  // namespace
}  // namespace qoz::test
