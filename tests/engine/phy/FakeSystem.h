#pragma once
// A rigid or particle system as the universe sees one: its entity face, a box volume about a
// centre and its broad-phase proxy. Suites derive from it and record what they need to watch.
#include <cstdint>

#include "phy/CEntityProxy.h"
#include "phy/CGeom.h"
#include "phy/IEntity.h"
#include "phy/TCollisionInfo.h"
#include "phy/phyReportCollector.h"

namespace qoz::test {

class FakeSystemBase : public phy::ISystemEntity {
 public:
  FakeSystemBase(phy::EEntityKind kind, const GVec3<float>& centre, s32 priority = 0)
      : mKind(kind), mPriority(priority) {
    mProxy = phy::CEntityProxy<phy::IEntity>::Create(this);
    mInfo.mOwner = mInfo.mIntersectionOwner = GetProxy();
    const GVec3<float> half(1, 1, 1);
    mVolume = phy::col::TBoundingVolume::Box(centre - half, centre + half);
  }
  ~FakeSystemBase() override {
    mInfo.ReleaseDiscards();
    mProxy->Detach();
  }

  phy::EEntityKind GetType() const override { return mKind; }
  void GetEntity(phyEntity& out) override { out = phyEntity(mKind, mProxy, nullptr, GetProxy()); }
  std::uintptr_t GetProxy() const override { return reinterpret_cast<std::uintptr_t>(mProxy); }
  qot::HashStringNS GetName() override { return qot::HashStringNS(); }
  void* GetUserData() const override { return nullptr; }
  bool IsEnabled() const override { return mEnabled; }
  void SetGroup(phy::CGroup*) override {}
  phy::CGroup* GetGroup() const override { return nullptr; }
  const phy::TCollisionInfo& GetCollisionInfo() const override { return mInfo; }
  phy::TCollisionInfo& GetCollisionInfo() override { return mInfo; }

  s32 GetPriority() const override { return mPriority; }
  void AddExternal(phy::TGeomExt*) override {}
  void UpdateExternal(phy::TGeomExt*) override {}
  void RemoveExternal(phy::TGeomExt*) override {}
  u32 GetBodiesVersion() const override { return mVersion; }
  const phy::col::TBoundingVolume& GetVolume() override { return mVolume; }
  void* GetBroadPhaseProxy() const override { return mBroadPhaseProxy; }
  void SetBroadPhaseProxy(void* proxy) override { mBroadPhaseProxy = proxy; }
  void SetGravity(const GVec3<float>&) override {}
  void Step(float, const phyReportCollector&) override {}
  u32 GetBodyGeomCount() const override { return 0; }
  phy::CGeom* GetBodyGeom(u32) const override { return nullptr; }
  void Destroy() override {}

  phy::EEntityKind mKind;
  s32 mPriority;
  u32 mVersion = 1;
  bool mEnabled = true;
  phy::CEntityProxy<phy::IEntity>* mProxy;
  phy::TCollisionInfo mInfo;
  phy::col::TBoundingVolume mVolume;
  void* mBroadPhaseProxy = nullptr;
};

}  // namespace qoz::test
