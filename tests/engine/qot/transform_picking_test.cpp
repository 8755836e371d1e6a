// Transform controls' mode setters and the ray test against oriented boxes.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "numeric/GVec.h"
#include "qot/bindings/CExpose.h"
#include "qot/bindings/CTransformCtrl.h"
#include "qot/bindings/IntersectRayOBB.h"
#include "qot/bindings/TBindManager.h"
#include "qot/bindings/TryTableValue.h"
#include "numeric/TQuaternion.h"
#include "qot/ptable/CPropHolder.h"
#include "qot/strings/CHStrMgr.h"

namespace {
using namespace qoz;
using V3 = GVec3<float>;

struct CNotices : ITransformCtrlListener {
  std::vector<int> mOtherModes;
  V3 mLast3{0, 0, 0};
  GVec4<float> mLast4{0, 0, 0, 0};
  void OnTransformCtrlChanged(const V3& v3, const GVec4<float>& v4, int otherMode) override {
    mOtherModes.push_back(otherMode);
    mLast3 = v3;
    mLast4 = v4;
  }
};

struct CTestRotation : CRotationCtrl {
  bool mHasValues = true;
  bool GetValue3(V3& out) const override {
    out = V3(1, 2, 3);
    return mHasValues;
  }
  bool GetValue4(GVec4<float>& out) const override {
    out = GVec4<float>(0, 0, 0, 1);
    return mHasValues;
  }
};

TEST(TransformCtrl, ModeChangesNotifyWhenTheValuesCanBeRead) {
  CNotices notices;
  CTestRotation ctrl;
  ctrl.SetListener(&notices);
  ctrl.SetOtherMode(4);
  ctrl.SetMode(0);  // the current mode
  EXPECT_TRUE(notices.mOtherModes.empty());
  ctrl.SetMode(2);
  ASSERT_EQ(notices.mOtherModes, std::vector<int>{4});
  EXPECT_EQ(notices.mLast3.z, 3.0f);
  EXPECT_EQ(notices.mLast4.w, 1.0f);
  ctrl.mHasValues = false;
  ctrl.SetMode(1);  // stored, but nothing to report
  EXPECT_EQ(ctrl.GetMode(), 1);
  EXPECT_EQ(notices.mOtherModes.size(), 1u);
}

// A gizmo that hands out its rotation directly or as the "Value" of a bound property, and keeps
// what it is given back.
struct CGizmo {
  bool mBound = false;
  numeric::TQuaternion<float> mRotation{0.5f, 0.5f, 0.5f, 0.5f};
};
bool GizmoGet(u32, CPropTable& out, const void* object) {
  const CGizmo* gizmo = static_cast<const CGizmo*>(object);
  const qot::HashStringNS name("Rotation");
  if (!gizmo->mBound) return out.Add(name, gizmo->mRotation) != CPropTable::npos;
  CPropTable inner;
  inner.Add(qot::HashStringNS("Value"), gizmo->mRotation);
  return out.Add(name, qotBindedProperty(inner)) != CPropTable::npos;
}
bool GizmoSet(u32, CPropTable& in, void* object) {
  CGizmo* gizmo = static_cast<CGizmo*>(object);
  return TryGetTableValue(in, qot::HashStringNS("Rotation"), gizmo->mRotation);
}

TEST(TransformCtrl, ResetRotationsWritesTheIdentityBackToEachSelectedObject) {
  qot::CHStrMgr::Init();
  ASSERT_TRUE(CreatePropHolder());
  qot::SetExposeHooks(nullptr);
  ASSERT_EQ(qot::CreateBindings(), 1);
  qot::TBindingMethods methods;
  methods.mGetProperties = qot::TBindGetHandler(&GizmoGet);
  methods.mSetProperties = qot::TBindSetHandler(&GizmoSet);
  ASSERT_TRUE(qot::RegisterBindings(dtl::TypeId<CGizmo>::Id(), methods));
  CGizmo direct, bound;
  bound.mBound = true;
  int other = 0;  // no bindings: nothing to write
  {
    const qotSelection selection = qot::GetSelection("Gizmo", true);
    ASSERT_TRUE(selection.Insert(qotBindedObj::Make(&direct), 0));
    ASSERT_TRUE(selection.Insert(qotBindedObj::Make(&bound), 1));
    ASSERT_TRUE(selection.Insert(qotBindedObj::Make(&other), 2));
  }
  CTestRotation ctrl;
  ctrl.SetSelectionName("Gizmo");
  EXPECT_EQ(ctrl.ResetRotations(), 2u);
  for (const CGizmo* gizmo : {&direct, &bound}) {
    EXPECT_EQ(gizmo->mRotation.x, 0.0f);
    EXPECT_EQ(gizmo->mRotation.y, 0.0f);
    EXPECT_EQ(gizmo->mRotation.z, 0.0f);
    EXPECT_EQ(gizmo->mRotation.w, 1.0f);
  }
  qot::DestroyBindings();
}

struct TRayCase {
  const char* name;
  gla::TOrientedBox box;
  V3 origin, direction;
  bool hit;
  float distance;
};

gla::TOrientedBox Box(V3 centre, V3 half, float turnZ = 0.0f) {
  gla::TOrientedBox box;
  box.mCentre = centre;
  box.mHalfExtents = half;
  const float c = std::cos(turnZ), s = std::sin(turnZ);
  box.mAxes[0] = V3(c, s, 0);
  box.mAxes[1] = V3(-s, c, 0);
  return box;
}

TEST(IntersectRayOBB, NumericCases) {
  const float kPi = 3.14159265f;
  const TRayCase cases[] = {
      {"front face", Box({0, 0, 0}, {1, 1, 1}), {-5, 0, 0}, {1, 0, 0}, true, 4.0f},
      {"distance in lengths, not steps", Box({0, 0, 0}, {1, 1, 1}), {-5, 0, 0}, {2, 0, 0}, true, 4.0f},
      {"offset box", Box({10, 0, 0}, {1, 2, 3}), {0, 0, 0}, {1, 0, 0}, true, 9.0f},
      {"turned 45 degrees: the edge first", Box({0, 0, 0}, {1, 1, 1}, kPi / 4), {-5, 0, 0}, {1, 0, 0}, true,
       5.0f - std::sqrt(2.0f)},
      {"diagonal ray", Box({0, 0, 0}, {1, 1, 1}), {-3, -3, 0}, {1, 1, 0}, true, std::sqrt(8.0f)},
      {"origin inside", Box({0, 0, 0}, {1, 1, 1}), {0.5f, 0, 0}, {0, 1, 0}, true, 0.0f},
      {"parallel outside the slab", Box({0, 0, 0}, {1, 1, 1}), {-5, 2, 0}, {1, 0, 0}, false, 0.0f},
      {"pointing away", Box({0, 0, 0}, {1, 1, 1}), {-5, 0, 0}, {-1, 0, 0}, false, 0.0f},
      {"passes beside", Box({0, 0, 0}, {1, 1, 1}), {-5, 0, 0}, {1, 0.5f, 0}, false, 0.0f},
      {"beyond reach", Box({2e7f, 0, 0}, {1, 1, 1}), {0, 0, 0}, {1, 0, 0}, false, 0.0f},
  };
  for (const TRayCase& c : cases) {
    float distance = -1.0f;
    EXPECT_EQ(gla::IntersectRayOBB(c.box, c.origin, c.direction, distance), c.hit) << c.name;
    if (c.hit) EXPECT_NEAR(distance, c.distance, 1e-4f) << c.name;
    else EXPECT_EQ(distance, -1.0f) << c.name;  // untouched on a miss
  }
}

}  // namespace
