#pragma once
// The particle visual ("visPS"): a particle system on a scene object. Its own dynamic geometry is
// refilled for every camera; the simulation waits until the whole scene has moved.
#include "gfx/api/CVisualFactory.h"
#include "gfx/particles/CParticleSystem.h"

namespace qoz::gfx {

class CVisualPS : public CVisual {
 public:
  ~CVisualPS() override;
  int Init(u32 flags) override;
  int Update(float seconds) override;
  void SetEnabled(bool enabled) override;
  TRef Clone() const override;
  qot::HashStringNS GetType() const override;
  const CVisualGeometry::TBox* GetBoundingBox() const override;
  const CVisualGeometry::TSphere* GetBoundingSphere() const override;
  void BuildGeometry(gal::CRenderTarget& target) override;

  // One step with the owner's world matrix, called by the scene after every node has moved.
  bool Simulate(float seconds);
  CParticleSystem* GetSystem() const { return mSystem.get(); }

  static const qot::HashStringNS& GetKindName();
  static CVisualFactory<CVisualPS>& GetFactory();
  static CVisual* Create(const resRef& description, const qot::HashStringNS& kind);
  static CVisual* Create(const resLock& description);
  static void Delete(CVisual* visual);

 private:
  CParticleSystem::TRef mSystem;
  mutable CVisualGeometry::TBox mBox;
  mutable CVisualGeometry::TSphere mSphere;
};

}  // namespace qoz::gfx
