// Node descriptions and the node tree reader: flags, transforms, legacy wrappers, cameras, objects
// with their visuals (at once or through a task queue), occluders, children made, read again,
// replaced and pruned by name and kind, descriptions written and read back cell for cell, and what a
// hostile description is refused.
#include "DescFixture.h"
#include "gfx/api/CScnCam.h"
#include "gfx/api/CScnGrp.h"
#include "gfx/api/CScnObj.h"
#include "gfx/api/CScnOccluder.h"
#include "gfx/api/CWorld.h"
#include "gfx/desc/NodeDesc.h"
#include "qot/tasks/CQueueManager.h"
#include "res/ParseText.h"

namespace qoz::test {
namespace {

class GfxNodeDesc : public GfxTest {
 protected:
  void SetUp() override {
    GfxTest::SetUp();
    mGroup = mScene.CreateGroup(HS("nodes"));
    ASSERT_TRUE(mGroup);
  }
  gfx::CScnGrp& Group() { return *mGroup.Get(); }
  bool ReadTree(TextDoc& doc, const resLock& previous = resLock(), const qotTaskQueue& queue = qotTaskQueue()) {
    EXPECT_TRUE(doc.ok);
    return gfx::LoadNodeChildren(doc.Root(), Group(), previous, queue);
  }
  static qotTaskQueue Queue() {
    return qotTaskQueue(cfg::CreateObject<qot::CTaskQueue>(0, cfg::TMemoryMonitorInfo(), HS("AsyncGroupLoad"),
                                                            int(qot::ETaskQueueKind_Sequential)));
  }
  gfx::CScnFrame* Child(const char* name) { return gfx::CScnFrame::FindByName(&Group(), HS(name), 1); }
  gfxScnGrp mGroup;
};

TEST_F(GfxNodeDesc, FlagsPositionAndRotationOfTheFramePart) {
  const struct {
    const char* flags;
    u32 expected;
  } rows[] = {
      {"[ Visible Static ]", 257}, {"3", 3}, {"[ Enable Bogus ]", 128 | 12}, {"\"Visible\"", 0}, {"", 0x42},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.flags);
    gfx::CScnDummy* dummy = gfx::CWorld::CreateDummy(HS("d"), &Group());
    dummy->SetFlags(0x42 | (5u << gfx::kLayerShift));
    const std::string flags = *r.flags ? std::string(".Flags ") + r.flags : "";
    TextDoc doc("{ .Type Dummy .Properties { " + flags + " .Position [ 1 2 3 ] .Rotation [ 0 0 2 0 ] } }");
    ASSERT_TRUE(gfx::LoadNodeDesc(doc.Root(), *dummy, resLock(), qotTaskQueue()));
    // The layer bits belong to the object's "Layer", not to the flag word read here.
    EXPECT_EQ(dummy->GetFlags(), r.expected | (5u << gfx::kLayerShift));
    EXPECT_EQ(dummy->GetLocalPosition(), GVec3<float>(1, 2, 3));
    EXPECT_EQ(dummy->GetLocalRotation(), gfx::TQuat(0, 0, 1, 0));
    gfx::CScnFrame::Detach(dummy);
  }
  // Without "Properties" the transform is the identity; a rotation without length is none.
  gfx::CScnDummy* dummy = gfx::CWorld::CreateDummy(HS("d"), &Group());
  dummy->SetLocalPosition(GVec3<float>(4, 4, 4));
  TextDoc none("{ .Type Dummy }");
  ASSERT_TRUE(gfx::LoadNodeDesc(none.Root(), *dummy, resLock(), qotTaskQueue()));
  EXPECT_EQ(dummy->GetLocalPosition(), GVec3<float>(0, 0, 0));
  TextDoc zero("{ .Type Dummy .Properties { .Rotation [ 0 0 0 0 ] } }");
  ASSERT_TRUE(gfx::LoadNodeDesc(zero.Root(), *dummy, resLock(), qotTaskQueue()));
  EXPECT_EQ(dummy->GetLocalRotation(), gfx::TQuat(0, 0, 0, 1));
}

TEST_F(GfxNodeDesc, LegacyWrappersNameTheNodeAndUserNameAndTargetApply) {
  gfx::CScnDummy* d = gfx::CWorld::CreateDummy(HS("Knob"), &Group());
  TextDoc own("{ .Scene { .Childs { .Other { .Properties { .Position [ 9 9 9 ] } }"
              "  .Knob { .Properties { .Position [ 1 0 0 ] } .Childs { .Tip { .Type Dummy } } .Target Tip } } } }");
  ASSERT_TRUE(gfx::LoadNodeDesc(own.Root(), *d, resLock(), qotTaskQueue()));
  EXPECT_EQ(d->GetLocalPosition(), GVec3<float>(1, 0, 0));
  ASSERT_NE(d->GetTarget(), nullptr);
  EXPECT_EQ(d->GetTarget()->GetName(), HS("Tip"));
  TextDoc first("{ .Scene { .Childs { .Handle { .Properties { .Position [ 2 0 0 ] } } } } }");
  ASSERT_TRUE(gfx::LoadNodeDesc(first.Root(), *d, resLock(), qotTaskQueue()));
  EXPECT_EQ(d->GetLocalPosition(), GVec3<float>(2, 0, 0));
  EXPECT_EQ(d->GetUserName(), HS("Handle"));
  TextDoc named("{ .Type Dummy .UserName Grip }");
  ASSERT_TRUE(gfx::LoadNodeDesc(named.Root(), *d, resLock(), qotTaskQueue()));
  EXPECT_EQ(d->GetUserName(), HS("Grip"));
}

TEST_F(GfxNodeDesc, CamerasTakeTheirProjectionAndRefuseValuesThatAreNotNumbers) {
  gfx::CScnCam* cam = gfx::CWorld::CreateCamera(HS("eye"), &Group());
  TextDoc vertical("{ .Type Camera .Properties { .fov 1.2 .aspectratio 1.5 .near 0.5 .far 300 } }");
  ASSERT_TRUE(gfx::LoadCameraDesc(vertical.Root(), *cam, resLock(), qotTaskQueue()));
  EXPECT_NEAR(cam->GetFov(gfx::CScnCam::kVertical), 0.8f, 1e-6f);
  EXPECT_EQ(cam->GetFovKind(), gfx::CScnCam::kVertical);
  EXPECT_EQ(cam->GetNear(), 0.5f);
  EXPECT_EQ(cam->GetFar(), 300.0f);
  TextDoc horizontal("{ .Type Camera .Properties { .fov 1 .near 1 .far 50 } }");
  ASSERT_TRUE(gfx::LoadCameraDesc(horizontal.Root(), *cam, resLock(), qotTaskQueue()));
  EXPECT_EQ(cam->GetFovKind(), gfx::CScnCam::kHorizontal);
  EXPECT_EQ(cam->GetFov(gfx::CScnCam::kHorizontal), 1.0f);
  for (const char* bad : {"{ .Properties { .fov Wide } }", "{ .Properties { .far \"50\" } }",
                          "{ .Properties { .fov 1 .aspectratio 0 } }", "{ .Properties { .near 5 .far 5 } }"}) {
    SCOPED_TRACE(bad);
    TextDoc doc(bad);
    EXPECT_FALSE(gfx::LoadCameraDesc(doc.Root(), *cam, resLock(), qotTaskQueue()));
    EXPECT_EQ(cam->GetFar(), 50.0f);
  }
}

TEST_F(GfxNodeDesc, ObjectsReadScaleLayerReflectorAndVisualsOfLevelOne) {
  TextDoc doc(
      "{ .Crate { .Type Object .Layer 3 .Properties { .Scale [ 2 2 2 ] }"
      "  .PlannarReflector { .Properties { .Position [ 0 0 1 ] } }"
      "  .Visuals { .body { .Mesh { .PrimType Box } } .lid { .LOD 2 .Mesh { .PrimType Disk } } } } }");
  TextDoc tree("{ .Childs { .Crate { .Type Object .Layer 3 .Properties { .Scale [ 2 2 2 ] }"
               "  .PlannarReflector { .Properties { .Position [ 0 0 1 ] } }"
               "  .Visuals { .body { .Mesh { .PrimType Box } } .lid { .LOD 2 .Mesh { .PrimType Disk } } } } } }");
  ASSERT_TRUE(ReadTree(tree));
  gfx::CScnObj* crate = gfx::CScnFrame::AsObject(Child("Crate"));
  ASSERT_NE(crate, nullptr);
  EXPECT_EQ(crate->GetUserName(), HS("Crate"));
  EXPECT_EQ(crate->GetScale(), GVec3<float>(2, 2, 2));
  EXPECT_EQ(crate->GetFlags() >> gfx::kLayerShift, 3u);
  ASSERT_NE(crate->GetReflector(), nullptr);
  EXPECT_EQ(crate->GetReflector()->GetLocalPosition(), GVec3<float>(0, 0, 1));
  ASSERT_EQ(crate->GetVisualCount(), 2u);
  EXPECT_EQ(crate->GetVisualAt(0)->GetType(), HS("visStd"));
  EXPECT_EQ(crate->GetVisualInfo(0).mLodMask, 1u);
  EXPECT_EQ(crate->GetVisualInfo(1).mLodMask, 2u);

  // Read again without "lid": it goes; with keep on it would stay.
  TextDoc less("{ .Childs { .Crate { .Type Object .Visuals { .body { .Mesh { .PrimType Box } } } } } }");
  ASSERT_TRUE(ReadTree(less, tree.Root()));
  EXPECT_EQ(Child("Crate"), crate);
  ASSERT_EQ(crate->GetVisualCount(), 1u);
  EXPECT_EQ(crate->GetVisualName(0), HS("body"));
  // An empty description takes everything away.
  TextDoc empty("{ }");
  ASSERT_TRUE(gfx::LoadObjectDesc(empty.Root(), *crate, resLock(), qotTaskQueue()));
  EXPECT_EQ(crate->GetVisualCount(), 0u);
  EXPECT_EQ(crate->GetReflector(), nullptr);
}

// A model's frames without its look: the objects and frames under the object are made and placed,
// no visual anywhere in the tree, and the next full read brings the visuals again.
TEST_F(GfxNodeDesc, ObjectNodesAreReadWithoutAnyVisual) {
  TextDoc model(
      "{ .Type Object .Visuals { .body { .Mesh { .PrimType Box } } }"
      "  .Childs { .Body { .Type Object .Visuals { .skin { .Mesh { .PrimType Cone } } }"
      "                    .Childs { .Chest { .Properties { .Position [ 0 0 0.2 ] } } } }"
      "            .Torso { .Type Frame .Properties { .Position [ 0 0 1.1 ] }"
      "                     .Childs { .Head { .Type Frame .Properties { .Position [ 0 0 0.5 ] } } } } } }");
  ASSERT_TRUE(model.ok);
  gfxScnObj handle = mGroup.CreateObject(HS("fighter"));
  ASSERT_FALSE(handle.IsEmpty());
  gfx::CScnObj* fighter = handle.Get();
  ASSERT_TRUE(gfx::LoadObjectNodes(model.Root(), *fighter));
  // Placed as an entity places its model.
  fighter->SetWorldPosition(GVec3<float>(3, 4, 0));
  EXPECT_EQ(fighter->GetVisualCount(), 0u);
  gfx::CScnObj* body = gfx::CScnFrame::AsObject(gfx::CScnFrame::FindByName(fighter, HS("Body"), 1));
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(body->GetVisualCount(), 0u);
  gfx::CScnFrame* head = gfx::CScnFrame::FindByName(fighter, HS("Head"), 1);
  ASSERT_NE(head, nullptr);
  const GVec3<float> at = head->GetWorldPosition();
  EXPECT_NEAR(at.x, 3.0f, 1e-5f);
  EXPECT_NEAR(at.y, 4.0f, 1e-5f);
  EXPECT_NEAR(at.z, 1.6f, 1e-5f);
  ASSERT_NE(gfx::CScnFrame::FindByName(fighter, HS("Chest"), 1), nullptr);
  // The reader's option is back as it was: a full read draws again.
  ASSERT_TRUE(gfx::LoadObjectDesc(model.Root(), *fighter, resLock(), qotTaskQueue()));
  EXPECT_EQ(fighter->GetVisualCount(), 1u);
  EXPECT_EQ(body->GetVisualCount(), 1u);
}

TEST_F(GfxNodeDesc, VisualsLoadThroughTheQueueOneAStep) {
  qotTaskQueue queue = Queue();
  TextDoc tree("{ .Childs { .Crate { .Type Object .Visuals { .a { .Mesh { .PrimType Box } }"
               "  .b { .Mesh { .PrimType Cone } } .c { .Mesh { .PrimType Grid } } } } } }");
  ASSERT_TRUE(ReadTree(tree, resLock(), queue));
  gfx::CScnObj* crate = gfx::CScnFrame::AsObject(Child("Crate"));
  ASSERT_NE(crate, nullptr);
  EXPECT_EQ(crate->GetVisualCount(), 0u);
  qot::TStopwatch watch;
  watch.Restart();
  u32 steps = 0;
  while (qot::GetQueueState(queue) == qot::ETaskState_Running && steps < 10) {
    queue->Run(watch, qot::CTaskQueue::kNoTimeLimit, true);
    ++steps;
  }
  EXPECT_EQ(crate->GetVisualCount(), 3u);
  EXPECT_GE(steps, 3u);
  EXPECT_EQ(qot::GetQueueState(queue), qot::ETaskState_Finished);

  // A queue dropped before its loads ran lets go of them (the leak check sees what it would hold).
  qotTaskQueue dropped = Queue();
  TextDoc other("{ .Childs { .Barrel { .Type Object .Visuals { .a { .Mesh { .PrimType Box } } } } } }");
  ASSERT_TRUE(ReadTree(other, resLock(), dropped));
  gfx::ForgetVisualLoads(dropped);
}

TEST_F(GfxNodeDesc, TheTreeReadsAgainInPlaceReplacesKindsAndPrunes) {
  TextDoc first(
      "{ .Childs { .Eye { .Type Camera } .Door { .Type Object .Childs { .Hinge { .Type Frame } } }"
      "  .Spot { .Type Light .Properties { .LightType Spot } } .Marker { .Type Dummy } .Wall { .Type Occluder"
      "  .Properties { .Height 2 .Vertices [ [ 0 0 0 ] [ 4 0 0 ] ] } } } }");
  ASSERT_TRUE(ReadTree(first));
  gfx::CScnFrame* eye = Child("Eye");
  ASSERT_NE(eye, nullptr);
  EXPECT_EQ(eye->GetKind(), u32(gfx::kKindCamera));
  // A frame under an object is one of its bones; a light of no kind falls back to a plain frame.
  ASSERT_NE(Child("Hinge"), nullptr);
  EXPECT_EQ(Child("Hinge")->GetKind(), u32(gfx::kKindBone));
  ASSERT_NE(Child("Spot"), nullptr);
  EXPECT_EQ(Child("Spot")->GetKind(), u32(gfx::kKindFrame));
  EXPECT_EQ(Child("Marker")->GetKind(), u32(gfx::kKindDummy));
  ASSERT_NE(gfx::CScnFrame::AsOccluder(Child("Wall")), nullptr);
  EXPECT_EQ(gfx::CScnFrame::AsOccluder(Child("Wall"))->GetHeight(), 2.0f);

  // Unchanged: nothing is touched, not even what was moved since.
  eye->SetLocalPosition(GVec3<float>(7, 7, 7));
  TextDoc same(std::string(first.ok ? "" : "") +
               "{ .Childs { .Eye { .Type Camera } .Door { .Type Object .Childs { .Hinge { .Type Frame } } }"
               "  .Spot { .Type Light .Properties { .LightType Spot } } .Marker { .Type Dummy } .Wall { .Type Occluder"
               "  .Properties { .Height 2 .Vertices [ [ 0 0 0 ] [ 4 0 0 ] ] } } } }");
  ASSERT_TRUE(ReadTree(same, first.Root()));
  EXPECT_EQ(Child("Eye"), eye);
  EXPECT_EQ(eye->GetLocalPosition(), GVec3<float>(7, 7, 7));

  // The camera becomes an object of the same name; the rest, no longer listed, goes.
  dtl::CRefPtr<gfx::CScnFrame> oldEye(eye);
  TextDoc changed("{ .Childs { .Eye { .Type Object } .Door { .Type Object } } }");
  ASSERT_TRUE(ReadTree(changed, first.Root()));
  ASSERT_NE(gfx::CScnFrame::AsObject(Child("Eye")), nullptr);
  EXPECT_EQ(oldEye->GetParent(), nullptr);
  EXPECT_EQ(Child("Marker"), nullptr);
  EXPECT_EQ(Child("Wall"), nullptr);
  // The door's bone is not the tree reader's to take away.
  EXPECT_NE(Child("Hinge"), nullptr);
}

TEST_F(GfxNodeDesc, OccludersKeepTheirWholeFootprintThroughAWriteAndRefuseFewerThanTwoPoints) {
  for (u32 count : {2u, 3u, 6u}) {
    SCOPED_TRACE(count);
    std::string points;
    for (u32 i = 0; i < count; ++i) points += "[ " + std::to_string(i) + " " + std::to_string(i * i) + " 1 ] ";
    TextDoc doc("{ .Type Occluder .Properties { .Height 3 .Vertices [ " + points + "] } }");
    gfx::CScnOccluder* occluder = gfx::CWorld::CreateOccluder(HS("w"), &Group());
    ASSERT_TRUE(gfx::LoadOccluderDesc(doc.Root(), *occluder, resLock()));
    WrittenDoc out;
    res::CEditResRef dict = out.Dict();
    ASSERT_TRUE(gfx::SaveOccluderDesc(*occluder, dict));
    const resLock written = out.Flatten();
    EXPECT_EQ(written.DictFind("silhouette").GetSize(), count);
    gfx::CScnOccluder* back = gfx::CWorld::CreateOccluder(HS("w2"), &Group());
    ASSERT_TRUE(gfx::LoadOccluderDesc(written, *back, resLock()));
    ASSERT_EQ(back->mVertices.size(), count);
    for (u32 i = 0; i < count; ++i) EXPECT_EQ(back->mVertices[i], occluder->mVertices[i]);
    EXPECT_EQ(back->GetBase(), 1.0f);
    EXPECT_EQ(back->GetHeight(), 3.0f);
  }
  gfx::CScnOccluder* one = gfx::CWorld::CreateOccluder(HS("one"), &Group());
  TextDoc single("{ .Height 1 .silhouette [ [ 0 0 0 ] ] }");
  EXPECT_FALSE(gfx::LoadOccluderDesc(single.Root(), *one, resLock()));
}

TEST_F(GfxNodeDesc, AWrittenTreeReadsBackCellForCell) {
  TextDoc doc(
      "{ .Childs { .Crate { .Type Object .UserName Box1 .Layer 2 .Properties { .Flags 9 .Position [ 1 2 3 ]"
      "  .Rotation [ 0 0 1 0 ] .Scale [ 1 2 3 ] }"
      "  .Visuals { .body { .Materials { .m { .ShaderType @\"gfx/desc/lit.shd\" .ShaderParams { .Gloss 4 } } }"
      "  .Mesh { .PrimType Capsule .Streams [ Normal ] } } }"
      "  .Childs { .Lid { .Type Dummy .Properties { .Position [ 0 0 1 ] } } } }"
      "  .Eye { .Type Camera .Properties { .fov 1 .near 1 .far 40 } }"
      "  .Wall { .Type Occluder .Height 2 .silhouette [ [ 0 0 0 ] [ 3 0 0 ] [ 3 3 0 ] ] } } }");
  ASSERT_TRUE(ReadTree(doc));
  WrittenDoc first;
  res::CEditResRef dict = first.Dict();
  ASSERT_TRUE(gfx::SaveFrameDesc(Group(), dict));
  const resLock written = first.Flatten();
  ASSERT_TRUE(written.IsValid());

  gfxScnGrp copy = mScene.CreateGroup(HS("copy"));
  ASSERT_TRUE(gfx::LoadNodeChildren(written, *copy.Get(), resLock(), qotTaskQueue()));
  WrittenDoc second;
  res::CEditResRef again = second.Dict();
  ASSERT_TRUE(gfx::SaveFrameDesc(*copy.Get(), again));
  second.Flatten();
  // The group's own name is not part of its description: everything else reads back as it was.
  EXPECT_TRUE(first.flat == second.flat);
  gfx::CScnObj* crate = copy.Get()->FindObject(HS("Box1"), 1);
  ASSERT_NE(crate, nullptr);
  EXPECT_EQ(crate->GetScale(), GVec3<float>(1, 2, 3));
  EXPECT_EQ(crate->GetVisualCount(), 1u);
}

TEST_F(GfxNodeDesc, TreesNestedPastTheLimitAreRefusedAndDeepLegitimateOnesRead) {
  const auto nested = [](u32 levels, const char* type = "Dummy", const char* leaf = "") {
    std::string text = "{ ";
    for (u32 i = 0; i < levels; ++i) text += ".Childs { .n" + std::to_string(i) + " { .Type " + type + " ";
    text += leaf;
    for (u32 i = 0; i < levels; ++i) text += "} } ";
    return text + "}";
  };
  // The deepest tree a text file can hold (two levels of nesting per node): a chain of bones or
  // links is legitimate however long, so the limit refuses nothing a file can carry.
  const u32 deepest = res::kMaxTextDepth / 2 - 1;
  TextDoc deep(nested(deepest));
  EXPECT_TRUE(ReadTree(deep));
  EXPECT_NE(Child(("n" + std::to_string(deepest - 1)).c_str()), nullptr);
  // Objects in a chain as deep, read again in place after their last link changed.
  TextDoc objects(nested(deepest - 1, "Object", ".Layer 2 "));
  TextDoc changed(nested(deepest - 1, "Object", ".Layer 3 "));
  EXPECT_TRUE(ReadTree(objects));
  gfx::CScnFrame* last = Child(("n" + std::to_string(deepest - 2)).c_str());
  ASSERT_NE(last, nullptr);
  EXPECT_TRUE(ReadTree(changed, objects.Root()));
  EXPECT_EQ(Child(("n" + std::to_string(deepest - 2)).c_str()), last);
  EXPECT_EQ(last->GetFlags() >> 28, 3u);
  TextDoc once(nested(deepest + 1));
  EXPECT_FALSE(once.ok);
  // An in-memory tree past the limit (editing tools nest deeper than files) is refused, not walked.
  WrittenDoc tree;
  res::CEditResRef at = tree.Dict();
  for (u32 i = 0; i < gfx::kMaxNodeDepth + 4; ++i) {
    res::CEditResRef childs = at.AddPair(HS("Childs"), res::TYPE_DICT).value;
    res::CEditResRef node = childs.AddPair(HS(("m" + std::to_string(i)).c_str()), res::TYPE_DICT).value;
    ASSERT_TRUE(node.AddPair(HS("Type"), HS("Dummy")).ok);
    at = node;
  }
  const resLock flat = tree.Flatten();
  ASSERT_TRUE(flat.IsValid());
  EXPECT_FALSE(gfx::LoadNodeChildren(flat, Group(), resLock(), qotTaskQueue()));
}

// An object may list as many visuals as the limit allows, and is read again in place; one more is
// refused before any visual is made.
TEST_F(GfxNodeDesc, ObjectsWithVisualsUpToTheLimitReadAndOneMoreIsRefused) {
  const auto object = [](u32 visuals, const char* kind) {
    std::string text = "{ .Childs { .Crate { .Type Object .Visuals { ";
    for (u32 i = 0; i < visuals; ++i) text += ".v" + std::to_string(i) + " { .Mesh { .PrimType " + kind + " } } ";
    return text + "} } } }";
  };
  TextDoc many(object(gfx::kMaxObjectVisuals, "Grid"));
  EXPECT_TRUE(ReadTree(many));
  gfx::CScnObj* crate = Group().FindObject(HS("Crate"), 1);
  ASSERT_NE(crate, nullptr);
  EXPECT_EQ(crate->GetVisualCount(), gfx::kMaxObjectVisuals);
  const gfx::CVisual* first = crate->GetVisualAt(0).get();
  TextDoc boxes(object(gfx::kMaxObjectVisuals, "Box"));
  EXPECT_TRUE(ReadTree(boxes, many.Root()));
  EXPECT_EQ(crate->GetVisualCount(), gfx::kMaxObjectVisuals);
  EXPECT_EQ(crate->GetVisualAt(0).get(), first);
  TextDoc tooMany(object(gfx::kMaxObjectVisuals + 1, "Grid"));
  Group().DetachAll();
  EXPECT_FALSE(ReadTree(tooMany));
}

}  // namespace
}  // namespace qoz::test
