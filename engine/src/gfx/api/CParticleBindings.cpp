#include "gfx/api/CParticleBindings.h"

#include "gfx/api/CRenderer.h"
#include "gfx/api/CScnObj.h"
#include "qot/mem/CreateObjects.h"

namespace qoz::gfx {

namespace {

using TPose = GPosQuat<float>;
using TQ = numeric::TQuaternion<float>;

// A chain of nodes named after a curve system's particles; the root follows the node the chain
// hangs from.
class CCurveBinding final : public CPhysicsBindings::IBinding {
 public:
  CCurveBinding(CScnFrame* target, const phyCPS& system) : IBinding(target), mSystem(system.AsCurve()) {
    const s32 count = mSystem.GetNumBones();
    if (count <= 0 || !mPoses.resize(u32(count), TPose(GVec3<float>(0, 0, 0), TQ(0, 0, 0, 1)))) return;
    for (s32 b = 0; b < count; ++b) {
      const qot::HashStringNS name = mSystem.GetBoneId(b);
      // Particles without a node are skipped: the later nodes move up.
      if (CScnFrame* node = name.IsEmpty() ? nullptr : CScnFrame::FindByName(target, name, 1))
        (void)mChain.push_back(dtl::CRefPtr<CScnFrame>(node));
    }
    if (!mChain.empty())
      mAnchor = TPose(mChain[0]->GetLocalPosition(), mChain[0]->GetLocalRotation());
  }

  void PushNow() override { Push(0.0f); }
  // The physics world moves a pivot at once; the key particles follow it over the step.
  void Push(float) override {
    if (mChain.empty()) return;
    mSystem.SetPivot(Anchor());
  }
  void PullNow() override { Pull(0.0f); }
  void Pull(float) override {
    if (mChain.empty() || mPoses.empty()) return;
    mPoses[0] = Anchor();
    if (!mSystem.GetBoneFrames(mPoses.data(), mPoses.size())) return;
    // Node k takes pose k, also where a particle without a node moved the later nodes up.
    for (u32 k = 0; k < mChain.size() && k < mPoses.size(); ++k)
      mChain[k]->SetWorldTransform(mPoses[k].mPosition, mPoses[k].mOrientation);
  }
  phyEntity GetEntity() const override { return mEntity; }
  bool SetScale(float, CScnFrame*) override { return false; }
  void SetEntity(const phyEntity& entity) { mEntity = entity; }

 private:
  // The first chain node's rest placement under its parent's world pose.
  TPose Anchor() const {
    CScnFrame* parent = mChain[0]->GetParent();
    const TPose p = parent ? TPose(parent->GetWorldPosition(), parent->GetWorldRotation())
                           : TPose(GVec3<float>(0, 0, 0), TQ(0, 0, 0, 1));
    return TPose(p.mPosition + numeric::Rotate(p.mOrientation, mAnchor.mPosition),
                 p.mOrientation * mAnchor.mOrientation);
  }

  phyCPS mSystem;
  phyEntity mEntity;
  TPose mAnchor = TPose(GVec3<float>(0, 0, 0), TQ(0, 0, 0, 1));
  dtl::vector<dtl::CRefPtr<CScnFrame>> mChain;
  dtl::vector<TPose> mPoses;
};

}  // namespace

CPhysicsBindings::IBinding* MakeCurveBinding(CScnFrame* target, const phyCPS& system, const phyEntity& entity) {
  if (!target || !system.IsCurve()) return nullptr;
  CCurveBinding* binding = cfg::CreateObject<CCurveBinding>(0, cfg::TMemoryMonitorInfo(), target, system);
  if (binding) binding->SetEntity(entity);
  return binding;
}

CPhysicsBindings::IBinding* MakeSurfaceBinding(CScnObj*, const phyCPS&, const phyEntity&, const qot::HashStringNS&) {
  // Not built yet: the visual's copy, the vertex maps (the geometry's "MapF2O" table through the
  // system's vertex map), the skinned pinned particles and the vertex writes.
  NotAvailable("cloth mesh binding");
  return nullptr;
}

}  // namespace qoz::gfx
