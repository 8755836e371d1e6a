#pragma once
#include <cstdint>

#include "phy/CEntityProxy.h"
#include "phy/IEntity.h"
#include "phy/TCollisionInfo.h"
#include "phy/phyGeom.h"

namespace qoz::test {

// A universe member as the geometry will be: it owns its proxy and names itself by it.
class FakeMember : public phy::IMemberEntity {
 public:
  explicit FakeMember(phy::EEntityKind kind = phy::EEntityKind_Geom) : mKind(kind) {
    mProxy = phy::CEntityProxy<phy::IEntity>::Create(this);
    mInfo.mOwner = mInfo.mIntersectionOwner = reinterpret_cast<std::uintptr_t>(mProxy);
  }
  ~FakeMember() override {
    mInfo.ReleaseDiscards();
    mProxy->Detach();
  }

  phy::EEntityKind GetType() const override { return mKind; }
  void GetEntity(phyEntity& out) override { out = phyEntity(mKind, mProxy, nullptr, GetProxy()); }
  std::uintptr_t GetProxy() const override { return reinterpret_cast<std::uintptr_t>(mProxy); }
  qot::HashStringNS GetName() override {
    if (mName.IsEmpty()) mName = phy::MakeEntityName(mKind, this);
    return mName;
  }
  void* GetUserData() const override { return mUserData; }
  bool IsEnabled() const override { return true; }
  void SetGroup(phy::CGroup* group) override { mGroup = group; }
  phy::CGroup* GetGroup() const override { return mGroup; }
  const phy::TCollisionInfo& GetCollisionInfo() const override { return mInfo; }
  phy::TCollisionInfo& GetCollisionInfo() override { return mInfo; }

  phyGeom GetHandle() const { return phyGeom(mProxy); }

  phy::EEntityKind mKind;
  phy::CEntityProxy<phy::IEntity>* mProxy;
  phy::TCollisionInfo mInfo;
  qot::HashStringNS mName;
  void* mUserData = nullptr;
  phy::CGroup* mGroup = nullptr;
};

}  // namespace qoz::test
