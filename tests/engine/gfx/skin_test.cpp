// Scene-object skinning: bones in the object's space and the palettes built from them.
#include <string>

#include "GfxFixture.h"
#include "gfx/api/CScnObj.h"

namespace qoz::test {
namespace {

using gfx::CScnObj;

constexpr u32 kSkinned = gfx::CVisualGeometry::kFormatBones | gfx::CVisualGeometry::kFormatWeights;

GMat3x4<float> Translation(float x, float y, float z) {
  GMat3x4<float> m = GMat3x4<float>::Identity();
  m(0, 3) = x;
  m(1, 3) = y;
  m(2, 3) = z;
  return m;
}

void ExpectMatrix(const GMat3x4<float>& got, const GMat3x4<float>& want, const char* what) {
  for (u32 i = 0; i < 12; ++i) EXPECT_NEAR(got.m[i], want.m[i], 1e-5f) << what << " element " << i;
}

class GfxSkin : public GfxTest {
 protected:
  void SetUp() override {
    GfxTest::SetUp();
    mGroup = mScene.CreateGroup(HS("objects"));
    mObj = mGroup.CreateObject(HS("rig"));
    ASSERT_TRUE(mObj);
  }
  CScnObj& Obj() { return *mObj.Get(); }

  // A skinned visual whose poses name these bones, each bound at the given object-space translation.
  void AddSkin(std::vector<std::pair<const char*, GVec3<float>>> poses) {
    dtl::CRefPtr<FakeGeometry> g = Geometry({});
    g->format = kSkinned;
    for (const auto& [name, at] : poses) {
      gfx::CVisualGeometry::TSkinPose pose;
      pose.mBone = HS(name);
      pose.mInvBind = Translation(-at.x, -at.y, -at.z);
      g->poses.push_back(pose);
    }
    dtl::CRefPtr<TestVisual> v = Visual();
    v->SetGeometry(g);
    ASSERT_TRUE(mObj.AddVisual(HS("skin"), gfxVisual(v.get()), 0xFFFFFFFFu));
    ASSERT_TRUE(Obj().HasSkeleton());
  }
  const GMat3x4<float>& Palette(u32 i) { return Obj().GetVisualInfo(0).mBoneMatrices[i]; }

  gfxScnGrp mGroup;
  gfxScnObj mObj;
};

// An arm of two bones: the root at (1, 0, 0) turned a quarter about z, the hand 2 along the root's x.
TEST_F(GfxSkin, PalettesOfKnownPosesMapBindPoseVerticesWithTheirBones) {
  gfx::CScnBone* root = Obj().AddBone(HS("root"), &Obj(), GMat3x4<float>::Identity());
  gfx::CScnBone* hand = Obj().AddBone(HS("hand"), root, Translation(2, 0, 0));
  AddSkin({{"root", {0, 0, 0}}, {"hand", {2, 0, 0}}, {"lost", {5, 0, 0}}});
  // At rest every bone sits where it was bound.
  for (u32 i = 0; i < 3; ++i) ExpectMatrix(Palette(i), GMat3x4<float>::Identity(), "rest");

  root->SetLocalRotation(AxisAngle(0, 0, 1, 1.5707963f));
  root->SetLocalPosition(GVec3<float>(1, 0, 0));
  EXPECT_TRUE(Obj().GetDirtyBits() & CScnObj::kDirtyBounds2);
  Obj().UpdatePalettes();
  EXPECT_FALSE(Obj().GetDirtyBits() & (CScnObj::kDirtyBounds2 | CScnObj::kDirtyStep4));

  const GMat3x4<float> turned = GMat3x4<float>::FromRotationTranslation(
      GMat3x3<float>::FromRows(GVec3<float>(0, -1, 0), GVec3<float>(1, 0, 0), GVec3<float>(0, 0, 1)),
      GVec3<float>(1, 0, 0));
  ExpectMatrix(Palette(0), turned, "root");
  // The hand's bind vertex (2, 0, 0) lands on the hand, at (1, 2, 0): the same matrix as the root's.
  ExpectMatrix(Palette(1), turned, "hand");
  EXPECT_NEAR(hand->mObjPos.x, 1.0f, 1e-5f);
  EXPECT_NEAR(hand->mObjPos.y, 2.0f, 1e-5f);
  // A pose naming no frame moves nothing.
  ExpectMatrix(Palette(2), GMat3x4<float>::Identity(), "lost");

  // The hand bends a quarter back: its vertex 1 further along its x goes to (1, 3, 0) turned.
  hand->SetLocalRotation(AxisAngle(0, 0, 1, -1.5707963f));
  Obj().UpdatePalettes();
  const GMat3x4<float> bent = Palette(1);
  const GVec3<float> p(bent(0, 0) * 3 + bent(0, 3), bent(1, 0) * 3 + bent(1, 3), bent(2, 0) * 3 + bent(2, 3));
  ExpectNear(p, GVec3<float>(2, 2, 0), "bent hand vertex");
}

TEST_F(GfxSkin, ABoneUnderTheObjectOrAPlainFrameTakesItsLocalTransform) {
  gfx::CScnFrame* mount = Obj().GetOrCreateReflector();
  ASSERT_NE(mount, nullptr);
  gfx::CScnBone* top = Obj().AddBone(HS("top"), &Obj(), Translation(0, 0, 3));
  gfx::CScnBone* hung = Obj().AddBone(HS("hung"), mount, Translation(4, 0, 0));
  AddSkin({{"top", {0, 0, 0}}, {"hung", {0, 0, 0}}});
  // The object's own placement never enters the object's space.
  Obj().SetLocalPosition(GVec3<float>(50, 0, 0));
  mount->SetLocalPosition(GVec3<float>(0, 9, 0));
  top->SetLocalRotation(AxisAngle(1, 0, 0, 0.5f));
  Obj().UpdatePalettes();
  ExpectNear(top->mObjPos, GVec3<float>(0, 0, 3), "top");
  EXPECT_NEAR(top->mObjRot.x, AxisAngle(1, 0, 0, 0.5f).x, 1e-6f);
  ExpectNear(hung->mObjPos, GVec3<float>(4, 0, 0), "hung");
  ExpectMatrix(Palette(1), Translation(4, 0, 0), "hung palette");
}

// A pose may name a frame below the object that is not a bone (here the reflector): it has no
// transform in the object's space and moves nothing.
TEST_F(GfxSkin, APoseNamingAFrameThatIsNoBoneGivesTheIdentity) {
  ASSERT_NE(Obj().GetOrCreateReflector(), nullptr);
  Obj().GetReflector()->SetLocalPosition(GVec3<float>(7, 0, 0));
  Obj().AddBone(HS("root"), &Obj(), Translation(1, 0, 0));
  AddSkin({{"Reflector", {0, 0, 0}}, {"root", {0, 0, 0}}});
  Obj().MarkDirtyBits(CScnObj::kDirtyBounds2);
  Obj().UpdatePalettes();
  ExpectMatrix(Palette(0), GMat3x4<float>::Identity(), "reflector");
  ExpectMatrix(Palette(1), Translation(1, 0, 0), "root");
}

TEST_F(GfxSkin, CameraFacingBonesAndUnboundPalettesAreLeftAlone) {
  gfx::CScnBone* root = Obj().AddBone(HS("root"), &Obj(), GMat3x4<float>::Identity());
  AddSkin({{"root", {0, 0, 0}}});

  Obj().SetFlagBits(gfx::kFlagAlignBone2Camera, true, false);
  root->SetLocalPosition(GVec3<float>(0, 1, 0));
  Obj().UpdatePalettes();
  EXPECT_FALSE(Obj().GetDirtyBits() & CScnObj::kDirtyStep4);
  ExpectMatrix(Palette(0), GMat3x4<float>::Identity(), "camera-facing");
  ExpectNear(root->mObjPos, GVec3<float>(0, 1, 0), "bones still follow");

  Obj().SetFlagBits(gfx::kFlagAlignBone2Camera, false, false);
  Obj().SetSkinEnabled(0, false);
  EXPECT_TRUE(Obj().GetDirtyBits() & CScnObj::kDirtyEnabled);
  Obj().MarkDirtyBits(CScnObj::kDirtyStep4);
  Obj().UpdatePalettes();
  ExpectMatrix(Palette(0), GMat3x4<float>::Identity(), "unbound");

  // Setting the value it has changes nothing; an index past the visuals is ignored.
  Obj().Refresh(true);
  Obj().UpdatePalettes();
  const u32 before = Obj().GetDirtyBits();
  Obj().SetSkinEnabled(0, false);
  Obj().SetSkinEnabled(9, true);
  EXPECT_EQ(Obj().GetDirtyBits(), before);

  Obj().SetSkinEnabled(0, true);
  Obj().UpdatePalettes();
  ExpectMatrix(Palette(0), Translation(0, 1, 0), "bound again");
}

// Camera-facing bones: each bone's rotation is turned to the eye in the world, then brought into the
// turned, moved object's space; its position stays the bone's.
TEST_F(GfxSkin, CameraFacingBonesFaceTheEyeInTheObjectsSpace) {
  gfx::CScnBone* bone = Obj().AddBone(HS("head"), &Obj(), Translation(0, 1, 0));
  AddSkin({{"head", {0, 0, 0}}, {"lost", {0, 0, 0}}});
  Obj().SetFlagBits(gfx::kFlagAlignBone2Camera, true, false);
  Obj().SetLocalPosition(GVec3<float>(10, 0, 0));
  Obj().SetLocalRotation(AxisAngle(0, 1, 0, 1.5707963f));
  ASSERT_NE(bone, nullptr);
  // An unturned camera at (10, 1, 5): the bone, at (10, 1, 0) in the world, sees it along +z.
  const GMat3x4<float> view = Translation(-10, -1, -5);
  Obj().UpdateBillboardBones(0, view);
  Obj().UpdateBillboardBones(3, view);
  const GMat3x4<float>& m = Palette(0);
  // +z in the world is -x in the object turned a quarter about y.
  ExpectNear(m.Column(1), GVec3<float>(-1, 0, 0), "towards the eye");
  ExpectNear(m.Column(3), GVec3<float>(0, 1, 0), "position");
  EXPECT_NEAR(Length(m.Column(0)), 1.0f, 1e-5f);
  ExpectMatrix(Palette(1), GMat3x4<float>::Identity(), "lost");
}

// The graphics layer skins palettes of at most 32 matrices: a 32-bone rig is built and says nothing;
// a larger one whose geometry has no subsets split to fit (this one is not a mesh resource) is still
// built but reported, once.
TEST_F(GfxSkin, PalettesPastWhatIsSkinnedAreReportedOnce) {
  for (u32 bones : {32u, 33u}) {
    mObj = mGroup.CreateObject(HS(bones == 32 ? "fits" : "large"));
    ASSERT_TRUE(mObj);
    std::vector<std::string> names;
    for (u32 b = 0; b < bones; ++b) names.push_back("b" + std::to_string(b));
    gfx::CScnFrame* parent = &Obj();
    for (const std::string& n : names) parent = Obj().AddBone(HS(n.c_str()), parent, Translation(0, 1, 0));
    std::vector<std::pair<const char*, GVec3<float>>> poses;
    for (u32 b = 0; b < bones; ++b) poses.push_back({names[b].c_str(), {0, float(b + 1), 0}});
    ::testing::internal::CaptureStderr();
    AddSkin(poses);
    Obj().Refresh(true);
    Obj().MarkDirtyBits(CScnObj::kDirtyVisualInfo);
    Obj().Refresh(true);
    const std::string said = ::testing::internal::GetCapturedStderr();
    ASSERT_EQ(Obj().GetVisualInfo(0).mBoneMatrices.size(), bones);
    for (u32 b = 0; b < bones; ++b) ExpectMatrix(Palette(b), GMat3x4<float>::Identity(), "bound where it rests");
    if (bones == 32) {
      EXPECT_EQ(said.find("skin poses"), std::string::npos) << said;
    } else {
      const std::string line = "visual \"skin\" of 33 skin poses binds more than 32";
      const size_t at = said.find(line);
      EXPECT_NE(at, std::string::npos) << said;
      EXPECT_EQ(said.find(line, at + 1), std::string::npos) << said;
    }
  }
}

TEST_F(GfxSkin, ACharacterHasOneChildNamedSkeleton) {
  EXPECT_FALSE(Obj().HasSkeletonRoot());
  gfx::CScnBone* skeleton = Obj().AddBone(HS("Skeleton"), &Obj(), GMat3x4<float>::Identity());
  Obj().AddBone(HS("spine"), skeleton, GMat3x4<float>::Identity());
  EXPECT_TRUE(Obj().HasSkeletonRoot());
  Obj().AddBone(HS("tail"), &Obj(), GMat3x4<float>::Identity());
  EXPECT_FALSE(Obj().HasSkeletonRoot());
  EXPECT_FALSE(mGroup.CreateObject(HS("bare")).Get()->HasSkeletonRoot());
}

TEST_F(GfxSkin, AControllerMovingOnCarriesItsObjectsPlacement) {
  gfxScnObj other = mGroup.CreateObject(HS("other"));
  ASSERT_TRUE(other);
  other.Get()->SetLocalPosition(GVec3<float>(3, 0, 0));
  other.Get()->SetLocalRotation(AxisAngle(0, 0, 1, 0.5f));
  dtl::CRefPtr<gfx::CTransformController> controller(cfg::CreateObject<gfx::CTransformController>(0));
  other.Get()->SetController(controller.get());
  ASSERT_EQ(controller->GetFrame(), other.Get());

  Obj().SetController(controller.get());
  EXPECT_EQ(controller->GetFrame(), &Obj());
  EXPECT_EQ(Obj().GetController(), controller.get());
  EXPECT_EQ(other.Get()->GetController(), nullptr);
  ExpectNear(Obj().GetWorldPosition(), GVec3<float>(3, 0, 0), "position");
  EXPECT_NEAR(Obj().GetWorldRotation().z, AxisAngle(0, 0, 1, 0.5f).z, 1e-5f);

  // One attached to a plain frame stays where it is.
  dtl::CRefPtr<gfx::CTransformController> held(cfg::CreateObject<gfx::CTransformController>(0));
  held->Attach(Obj().GetOrCreateReflector());
  other.Get()->SetController(held.get());
  EXPECT_EQ(other.Get()->GetController(), nullptr);
  EXPECT_EQ(held->GetFrame(), Obj().GetReflector());
}

}  // namespace
}  // namespace qoz::test
