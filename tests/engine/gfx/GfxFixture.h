#pragma once
// The graphics stack brought up once per suite: "res", "anm", "gal" on a headless OpenGL ES device
// (llvmpipe on Mesa's surfaceless EGL) and "gfx", with tests/data/gfx mounted as "gfx". Each test
// gets a scene of its own and a fake geometry and visual to put into it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <utility>
#include <vector>

#include "anm/AnmModule.h"
#include "gal/GalModule.h"
#include "gfx/GfxModule.h"
#include "gfx/api/CAPI.h"
#include "gfx/api/Handles.h"
#include "phy/col/VolTree.h"
#include "qot/io/CFileSystem.h"
#include "qot/io/CStdFileSystem.h"
#include "qot/mem/CreateObjects.h"
#include "qot/modules/CRuntimeModule.h"
#include "qot/modules/IModule.h"
#include "qot/strings/CHStrMgr.h"
#include "qot/ptable/CPropHolder.h"
#include "res/ResModule.h"
#include "support/HeadlessGraphics.h"

namespace qoz::test {

using HS = qot::HashStringNS;

inline gfx::TQuat AxisAngle(float x, float y, float z, float angle) {
  const float s = std::sin(angle * 0.5f), len = std::sqrt(x * x + y * y + z * z);
  return gfx::TQuat(x / len * s, y / len * s, z / len * s, std::cos(angle * 0.5f));
}

inline void ExpectNear(const GVec3<float>& a, const GVec3<float>& b, const char* what) {
  EXPECT_NEAR(a.x, b.x, 1e-4f) << what;
  EXPECT_NEAR(a.y, b.y, 1e-4f) << what;
  EXPECT_NEAR(a.z, b.z, 1e-4f) << what;
}

class FakeGeometry : public gfx::CVisualGeometry {
 public:
  u32 format = 0x42;
  std::vector<HS> subsets;
  std::vector<TSkinPose> poses;
  TBox box;
  TSphere sphere;

  u32 GetVertexFormat() const override { return format; }
  u32 GetSubsetCount() const override { return u32(subsets.size()); }
  HS GetSubsetMaterial(u32 s) const override { return subsets[s]; }
  u32 GetSkinPoseCount() const override { return u32(poses.size()); }
  TSkinPose GetSkinPose(u32 i) const override { return poses[i]; }
  const TBox* GetBoundingBox() const override { return &box; }
  const TSphere* GetBoundingSphere() const override { return &sphere; }
  TRef Clone(u32 add, u32 remove, u32) const override {
    FakeGeometry* g = cfg::CreateObject<FakeGeometry>(0);
    g->format = (format | add) & ~remove;
    g->subsets = subsets;
    g->poses = poses;
    return TRef(g);
  }
};

// A visual kind of the tests, registered with the manager as "visTest".
class TestVisual : public gfx::CVisual {
 public:
  int updates = 0;
  HS GetType() const override { return HS("visTest"); }
  int Update(float) override {
    ++updates;
    return 1;
  }
  static gfx::CVisual* Make(const resRef&, const HS&) { return cfg::CreateObject<TestVisual>(0); }
  static void Free(gfx::CVisual* v) { cfg::DestroyObject(0, v); }
};

class GfxTest : public ::testing::Test {
 public:
  static void SetUpTestSuite() {
    StartHeadlessGraphics();
    sData = new qot::io::CStdFileSystem(qot::io::CPath::Normalize(QOZ_TEST_DATA "/gfx"));
    qot::io::CFileSystem::Instance()->Mount(qot::io::CPath::Normalize("gfx"), 10, sData);
    qot::LoadModules("res anm gal gfx");
    if (gfx::CManager* m = gfx::CManager::Get())
      m->AddVisualFactory(gfx::CManager::TVisualFactory{HS("visTest"), &TestVisual::Make, &TestVisual::Free});
  }
  static void TearDownTestSuite() {
    StopHeadlessGraphics();
    delete sData;
    sData = nullptr;
  }

 protected:
  void SetUp() override {
    ASSERT_TRUE(gfx::CAPI::IsAvailable());
    mScene = gfx::CAPI::GetWorld().CreateScene(HS("test"));
    ASSERT_TRUE(mScene);
  }
  void TearDown() override {
    if (mScene) mScene.Get()->Clear();
    mScene = gfxScene();
  }

  gfx::CScene& Scene() { return *mScene.Get(); }

  static dtl::CRefPtr<FakeGeometry> Geometry(std::vector<const char*> subsets) {
    dtl::CRefPtr<FakeGeometry> g(cfg::CreateObject<FakeGeometry>(0));
    for (const char* s : subsets) g->subsets.push_back(HS(s));
    return g;
  }
  static dtl::CRefPtr<TestVisual> Visual() { return dtl::CRefPtr<TestVisual>(cfg::CreateObject<TestVisual>(0)); }
  static std::vector<u32> Subsets(const gfx::CMaterial& m) {
    std::vector<u32> subsets;
    for (const auto& p : m.GetPrimitives()) subsets.push_back(u32(p->GetSubset()));
    return subsets;
  }

  gfxScene mScene;
  static inline qot::io::CStdFileSystem* sData = nullptr;
};

// Levels of a volume tree from its root (1 for a lone root, 0 for none).
inline u32 VolTreeDepth(phy::col::VolTree::Node* root) {
  u32 depth = 0;
  std::vector<std::pair<phy::col::VolTree::Node*, u32>> stack;
  if (root) stack.push_back({root, 1});
  while (!stack.empty()) {
    auto [n, d] = stack.back();
    stack.pop_back();
    depth = d > depth ? d : depth;
    if (n->HasChildren()) {
      stack.push_back({n->mLeft, d + 1});
      stack.push_back({n->mRight, d + 1});
    }
  }
  return depth;
}

}  // namespace qoz::test
