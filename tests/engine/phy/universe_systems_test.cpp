// The universe's side of its rigid and particle systems, with stand-in systems: their lists, the
// broad-phase proxies, gravity, the step order and the chains of geometry records each pair hands
// them.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "FakeMember.h"
#include "FakeSystem.h"
#include "phy/CEntityProxy.h"
#include "phy/CGeom.h"
#include "phy/CUniverse.h"
#include "phy/PhyModule.h"
#include "phy/TCollisionInfo.h"
#include "phy/phyAPI.h"
#include "phy/phyReportCollector.h"
#include "support/PhyUniverseTest.h"

namespace qoz::phy {
namespace {

using V3 = GVec3<float>;
using TQuat = numeric::TQuaternion<float>;
using TPose = GPosQuat<float>;

TPose At(float x, float y, float z) { return TPose(V3(x, y, z), TQuat::Identity()); }

class FakeSystem : public test::FakeSystemBase {
 public:
  FakeSystem(EEntityKind kind, std::string name, std::vector<std::string>& log, const V3& centre, s32 priority = 0)
      : FakeSystemBase(kind, centre, priority), mLabel(std::move(name)), mLog(log) {}

  void AddExternal(TGeomExt* ext) override { Note("add", ext); }
  void UpdateExternal(TGeomExt* ext) override { Note("update", ext); }
  void RemoveExternal(TGeomExt* ext) override { Note("remove", ext); }
  void SetGravity(const V3& g) override { mGravity = g; }
  void Step(float dt, const phyReportCollector&) override {
    mLog.push_back(mLabel + " step " + std::to_string(dt));
    mFirstWordsAtStep.clear();
    for (TGeomExt* ext : mHeld) mFirstWordsAtStep.push_back(ext->mUser[0]);
    // The receiver marks its records during its step; the universe clears them afterwards.
    for (TGeomExt* ext : mHeld) ext->mUser[0] = 1;
  }
  u32 GetBodyGeomCount() const override { return u32(mBodies.size()); }
  CGeom* GetBodyGeom(u32 index) const override { return mBodies[index]; }
  void Destroy() override {
    mLog.push_back(mLabel + " destroyed");
    mDestroyed = true;
  }

  void Note(const char* what, TGeomExt* ext) {
    mLog.push_back(mLabel + " " + what + " " + (ext->mGeom ? ext->mGeom->mName.c_str() : "?"));
    EXPECT_EQ(ext->mSystem, static_cast<IEntity*>(this));
    if (std::string(what) == "add") mHeld.push_back(ext);
    if (std::string(what) == "remove") std::erase(mHeld, ext);
  }

  std::string mLabel;
  std::vector<std::string>& mLog;
  bool mDestroyed = false;
  V3 mGravity;
  std::vector<CGeom*> mBodies;
  std::vector<TGeomExt*> mHeld;
  std::vector<u32> mFirstWordsAtStep;
};

class PhySystems : public test::PhyUniverseTest {
 protected:
  CGeom* Sphere(const char* name, const V3& at) {
    CGeom* g = U().CreateSphere(0.5f, TPose(at, TQuat::Identity()), At(0, 0, 0), 0);
    g->mName = qot::HashStringNS(name);
    return g;
  }
  void Step() {
    mLog.clear();
    U().Update(0.5f, phyReportCollector());
  }

  std::vector<std::string> mLog;
};

TEST_F(PhySystems, ListsProxiesGravityAndStepOrder) {
  FakeSystem crs(EEntityKind_CRS, "crs", mLog, V3(0, 0, 0));
  FakeSystem cps(EEntityKind_CPS, "cps", mLog, V3(50, 0, 0));
  FakeSystem off(EEntityKind_CRS, "off", mLog, V3(-50, 0, 0));
  off.mEnabled = false;
  U().SetGravity(V3(0, 0, -7.5f));
  for (FakeSystem* s : {&crs, &cps, &off}) U().AddEntity(s);
  EXPECT_EQ(U().GetSystems(CUniverse::kEnabledCRS).size(), 1u);
  EXPECT_EQ(U().GetSystems(CUniverse::kDisabledCRS).size(), 1u);
  EXPECT_EQ(U().GetSystems(CUniverse::kEnabledCPS).size(), 1u);
  EXPECT_EQ(crs.mGravity, V3(0, 0, -7.5f));
  EXPECT_EQ(cps.mGravity, V3(0, 0, -7.5f));
  EXPECT_EQ(off.mGravity, V3()) << "a disabled system gets the gravity when it is enabled";
  EXPECT_NE(crs.mBroadPhaseProxy, nullptr);
  EXPECT_EQ(off.mBroadPhaseProxy, nullptr);
  EXPECT_EQ(U().GetFirstCRS(), &crs);
  EXPECT_EQ(U().GetNextCRS(&crs), nullptr);
  EXPECT_EQ(mUniverse.GetFirstCRS().GetTarget(), static_cast<IEntity*>(&crs));
  // The systems widen the universe's bounds.
  col::TBoundingVolume bounds;
  U().GetBounds(bounds);
  EXPECT_EQ(bounds.P0().x, -1.0f);
  EXPECT_EQ(bounds.P1().x, 51.0f);
  U().SetGravity(V3(0, 0, -1));
  EXPECT_EQ(crs.mGravity, V3(0, 0, -1));
  EXPECT_EQ(off.mGravity, V3());

  // Rigid systems, then particle systems, then the scripted geometries; time scaled.
  CGeom* mover = Sphere("mover", V3(100, 100, 100));
  mover->MoveTo(At(110, 100, 100), 10.0f);
  U().SetTimeScale(0.5f);
  Step();
  EXPECT_EQ(mLog, (std::vector<std::string>{"crs step 0.250000", "cps step 0.250000"}));
  EXPECT_NEAR(mover->mPose.mPosition.x, 100.25f, 1e-5f);

  off.mEnabled = true;
  U().RemoveEntity(&off);
  U().AddEntity(&off);
  EXPECT_EQ(off.mGravity, V3(0, 0, -1));
  EXPECT_EQ(U().GetNextCRS(&crs), &off);
  U().RemoveEntity(&crs);
  EXPECT_EQ(crs.mBroadPhaseProxy, nullptr);
  EXPECT_EQ(U().GetFirstCRS(), &off);
  // A rigid system with no sub-step length is refused.
  EXPECT_EQ(U().CreateCRS(phy::TCRSSettings{0, 0, 0, 3, {}, {}, {}, 0.0f}), nullptr);
  for (FakeSystem* s : {&cps, &off}) U().RemoveEntity(s);
}

TEST_F(PhySystems, PairsHandGeometriesToTheirSystem) {
  FakeSystem crs(EEntityKind_CRS, "crs", mLog, V3(0, 0, 0));
  U().AddEntity(&crs);
  CGeom* near = Sphere("near", V3(1, 0, 0));
  Sphere("far", V3(20, 0, 0));
  Step();
  EXPECT_EQ(mLog, (std::vector<std::string>{"crs add near", "crs step 0.500000"}));
  EXPECT_EQ(U().GetExtensionCount(), 1u);
  ASSERT_EQ(crs.mFirstWordsAtStep.size(), 1u);
  EXPECT_EQ(crs.mFirstWordsAtStep[0], 0u);
  Step();
  EXPECT_EQ(mLog, (std::vector<std::string>{"crs update near", "crs step 0.500000"}));
  ASSERT_EQ(crs.mFirstWordsAtStep.size(), 1u);
  EXPECT_EQ(crs.mFirstWordsAtStep[0], 0u) << "the universe clears the receiver's first word after each step";

  // Leaving: the pair ends for one frame, and its record goes back in that frame.
  near->SetPose(At(10, 0, 0));
  Step();
  EXPECT_EQ(mLog, (std::vector<std::string>{"crs remove near", "crs step 0.500000"}));
  EXPECT_EQ(U().GetExtensionCount(), 0u);
  Step();
  EXPECT_EQ(mLog, (std::vector<std::string>{"crs step 0.500000"}));

  // Back again, then destroyed while the pair persists: the system is told at once.
  near->SetPose(At(1, 0, 0));
  Step();
  EXPECT_EQ(U().GetExtensionCount(), 1u);
  mLog.clear();
  phyGeom(near->GetProxyObject()).Destroy();
  EXPECT_EQ(mLog, (std::vector<std::string>{"crs remove near"}));
  EXPECT_EQ(U().GetExtensionCount(), 0u);
  U().RemoveEntity(&crs);
}

TEST_F(PhySystems, RigidSystemsHandTheirBodiesToEachOther) {
  // Body geometries of the providers, kept outside the universe as a rigid system would.
  test::FakeMember owner(EEntityKind_Rigid);
  CGeomSphere b1(&owner, 0.5f, At(0, 0, 0), At(0, 0, 0), 0);
  CGeomSphere b2(&owner, 0.5f, At(0, 0, 0), At(0, 0, 0), 0);
  b1.mName = qot::HashStringNS("b1");
  b2.mName = qot::HashStringNS("b2");
  FakeSystem first(EEntityKind_CRS, "first", mLog, V3(0, 0, 0));
  FakeSystem second(EEntityKind_CRS, "second", mLog, V3(1, 0, 0));
  first.mBodies = {&b1, &b2};
  second.mBodies = {&b1};
  U().AddEntity(&first);
  U().AddEntity(&second);
  Step();
  // Equal priorities: the pair's first entity provides, the second receives. Which of the two the
  // broad phase names first is its own business; exactly one receives.
  const bool firstProvides = mLog[0].rfind("second", 0) == 0;
  FakeSystem& receiver = firstProvides ? second : first;
  FakeSystem& provider = firstProvides ? first : second;
  EXPECT_EQ(receiver.mHeld.size(), provider.mBodies.size());
  EXPECT_TRUE(provider.mHeld.empty());
  const size_t held = receiver.mHeld.size();

  // The same bodies: the records persist. A body more: the chain is built again.
  Step();
  EXPECT_EQ(receiver.mHeld.size(), held);
  provider.mBodies.push_back(&b2);
  ++provider.mVersion;
  mLog.clear();
  Step();
  EXPECT_EQ(receiver.mHeld.size(), provider.mBodies.size());
  EXPECT_EQ(std::count_if(mLog.begin(), mLog.end(), [](const std::string& l) { return l.find(" remove ") != std::string::npos; }),
            long(held));

  // A lower priority makes the other one the provider.
  U().RemoveEntity(&first);
  U().RemoveEntity(&second);
  EXPECT_EQ(U().GetExtensionCount(), 0u);
  EXPECT_TRUE(first.mHeld.empty() && second.mHeld.empty());
  receiver.mPriority = -1;
  U().AddEntity(&first);
  U().AddEntity(&second);
  Step();
  EXPECT_TRUE(receiver.mHeld.empty());
  EXPECT_EQ(provider.mHeld.size(), receiver.mBodies.size());
  U().RemoveEntity(&first);
  U().RemoveEntity(&second);
}

TEST_F(PhySystems, TheUniverseEndsItsSystems) {
  FakeSystem crs(EEntityKind_CRS, "crs", mLog, V3(0, 0, 0));
  FakeSystem cps(EEntityKind_CPS, "cps", mLog, V3(0, 0, 0));
  U().AddEntity(&crs);
  U().AddEntity(&cps);
  Sphere("near", V3(1, 0, 0));
  Step();
  mLog.clear();
  mUniverse.Destroy();
  EXPECT_TRUE(crs.mDestroyed);
  EXPECT_TRUE(cps.mDestroyed);
}

}  // namespace
}  // namespace qoz::phy
