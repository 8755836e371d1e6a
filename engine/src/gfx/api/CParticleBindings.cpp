#include "gfx/api/CParticleBindings.h"

#include <cmath>
#include <cstring>

#include "gal/CGeometry.h"
#include "gal/CGeometryBuffer.h"
#include "gal/CGeometryData.h"
#include "gfx/api/CRenderer.h"
#include "gfx/api/CScnObj.h"
#include "gfx/api/CVisual.h"
#include "gfx/api/CVisualGeometry.h"
#include "qot/dtl/algorithm.h"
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


// A cloth: a surface system moving the vertices of the object's own copy of one mesh visual. Its
// pinned particles follow the object's skeleton, skinned like the render vertices they belong to.
class CSurfaceBinding final : public CPhysicsBindings::IBinding {
 public:
  static constexpr u32 kNone = 0xFFFFFFFFu;
  // The bone-index byte for an influence outside the palette.
  static constexpr u8 kNoBone = 0xFF;

  struct TSkinnedParticle {
    float mWeights[4] = {0, 0, 0, 0};
    u8 mBones[4] = {kNoBone, kNoBone, kNoBone, kNoBone};
    GVec3<float> mRest;
  };

  CSurfaceBinding(CScnObj* object, const phyCPS& system, const qot::HashStringNS& visualName)
      : IBinding(object), mSystem(system.AsSurface()) {
    if (!object || !mSystem.IsSurface()) return;
    const s32 slot = object->FindVisual(visualName);
    const CVisual::TRef source = slot >= 0 ? object->GetVisualAt(u32(slot)) : CVisual::TRef();
    // A mesh whose vertices were handed to the graphics device alone cannot be copied.
    gal::CGeometry* drawn = source && source->GetGeometry() ? source->GetGeometry()->GetResource() : nullptr;
    if (!drawn || !drawn->LockRead(-1)) return;
    drawn->Unlock(gal::CGeometry::kBVKeep, 0, 0, 0, 0, 0, 0, 0);
    // The object's own copy with vertices of its own: the one it drew may be shared.
    const CVisual::TRef copy = source ? source->CloneWithFormat(0, 0, kUsageDynamic) : CVisual::TRef();
    gal::CGeometry* geometry = copy && copy->GetGeometry() ? copy->GetGeometry()->GetResource() : nullptr;
    if (!geometry || !object->SetVisualAt(slot, copy)) return;
    object->SetSkinEnabled(u32(slot), false);
    mVisual = copy;
    mGeometry = gal::CGeometry::TRef(geometry);
    BuildVertexMaps(*geometry);
    FindBones(*object, *geometry);
    ReadSkinnedParticles(*geometry);
    GVec3<float> lo, hi;
    mSystem.GetBounds(lo, hi);
    geometry->SetBoundingVolume(gal::CGeometry::kBVGiven, lo.x, lo.y, lo.z, hi.x, hi.y, hi.z, Length(hi - lo) * 0.5f);
  }

  // Every particle a vertex follows goes to that vertex's skinned rest place.
  void PushNow() override {
    if (mBones.empty()) return;
    RecomputePalette();
    // Placed together: the physics world takes each move at the cost of a pass over the particles.
    mPlaced.clear();
    mPlacedAt.clear();
    for (u32 p = 0; p < mRest.size(); ++p)
      if (mFirstVertex[p] != kNone && (!mPlaced.push_back(s32(p)) || !mPlacedAt.push_back(Skin(mRest[p])))) return;
    mSystem.SetParticlePositions(mPlaced.data(), mPlacedAt.data(), mPlaced.size());
  }
  // The pinned particles go to their skinned places (the physics world moves them at once; the
  // step carries the rest).
  void Push(float) override {
    if (mBones.empty() || mPinned.empty()) return;
    RecomputePalette();
    for (u32 j = 0; j < mPinned.size(); ++j) mPinned[j] = Skin(mRest[j]);
    mSystem.SetKeyParticles(mPinned.data(), mPinned.size());
  }
  void PullNow() override { Pull(0.0f); }
  void Pull(float) override {
    if (mBones.empty() || mLocal.empty() || !mGeometry) return;
    CScnFrame* object = mTarget;
    GMat3x4<float> world, toObject;
    object->GetWorldMatrix(world);
    if (!Inverse(toObject, world)) return;
    if (!mSystem.GetVertices(toObject, mLocal.data(), nullptr, mLocal.size())) return;
    if (!mGeometry->Lock(gal::CGeometryBuffer::kLockWrite, -1)) return;
    if (const gal::CGeometryData* data = mGeometry->GetVertexFormat()) {
      const gal::CGeometryData::TStream& position = data->GetStream(1);
      const u32 count = Elements(position, 12) < mFollows.size() ? Elements(position, 12) : mFollows.size();
      for (u32 v = 0; v < count; ++v)
        if (mFollows[v] != kNone && Finite(mLocal[mFollows[v]]))
          std::memcpy(position.mBegin + u64(v) * position.mStride, &mLocal[mFollows[v]], 12);
    }
    mGeometry->Unlock(gal::CGeometry::kBVCompute, 0, 0, 0, 0, 0, 0, 0);
  }
  phyEntity GetEntity() const override { return mEntity; }
  bool SetScale(float, CScnFrame*) override { return false; }
  void SetEntity(const phyEntity& entity) { mEntity = entity; }

 private:
  static constexpr u32 kUsageDynamic = 1;

  // Whole elements of at least `size` bytes a locked stream holds.
  static u32 Elements(const gal::CGeometryData::TStream& s, u32 size) {
    if (!s.mBegin || s.mStride < size || s.mElementSize < size || s.mEnd < s.mBegin) return 0;
    const u64 n = u64(s.mEnd - s.mBegin) / s.mStride;
    return n > 0xFFFFFFFFu ? 0xFFFFFFFFu : u32(n);
  }

  // Render vertex v follows the surface vertex the system's map gives for v's source vertex. Both
  // tables come from files: a source index past the map, or a map entry past the surface's
  // vertices, leaves the vertex where the mesh has it.
  void BuildVertexMaps(const gal::CGeometry& geometry) {
    const s32 surfaceVertices = mSystem.GetNumVertices();
    const s32 particles = mSystem.GetNumParticles();
    const s16* map = mSystem.GetVertexMap();
    if (surfaceVertices <= 0 || particles <= 0 || !map) return;
    if (!mLocal.resize(u32(surfaceVertices), GVec3<float>(0, 0, 0))) return;
    if (!mFirstVertex.resize(u32(particles), kNone) || !mRest.resize(u32(particles), TSkinnedParticle())) return;
    const u32* sources = geometry.GetMapF2O();
    const u32 vertices = geometry.GetVertexCount() < geometry.GetMapF2OCount() ? geometry.GetVertexCount()
                                                                                 : geometry.GetMapF2OCount();
    if (!sources || !mFollows.resize(geometry.GetVertexCount(), kNone)) return;
    for (u32 v = 0; v < vertices; ++v) {
      const u32 source = sources[v];
      if (source >= u32(surfaceVertices)) continue;
      const s32 particle = map[source];
      if (particle < 0 || particle >= surfaceVertices) continue;
      mFollows[v] = u32(particle);
      if (mFirstVertex[u32(particle)] == kNone) mFirstVertex[u32(particle)] = v;
    }
  }

  // The mesh's bones by name under the object, in the mesh's order; the first one missing ends
  // the list, and the palette covers only the bones found.
  void FindBones(CScnObj& object, const gal::CGeometry& geometry) {
    for (u32 b = 0; b < geometry.GetSkinPoseCount() && b < kNoBone; ++b) {
      const gal::CGeometry::TSkinPose& pose = geometry.GetSkinPose(b);
      CScnFrame* node = pose.mBoneName.IsEmpty() ? nullptr : CScnFrame::FindByName(&object, pose.mBoneName, 1);
      if (!node) break;
      GMat3x4<float> invBind;
      for (u32 i = 0; i < 12; ++i) invBind.m[i] = pose.mXForm[i];
      // A skeleton made into an object is its own root bone: held, it would hold the object that
      // holds this binding, and neither would ever go. The binding goes with the object.
      const bool held = node == &object || mHeldBones.push_back(dtl::CRefPtr<CScnFrame>(node));
      if (!held || !mBones.push_back(node) || !mInvBind.push_back(invBind)) {
        mBones.clear();
        return;
      }
    }
    if (!mPalette.resize(mBones.size(), GMat3x4<float>::Identity())) mBones.clear();
  }

  // Each followed particle's skinning record from its first render vertex: weights, bones (through
  // the vertex's subset palette) and rest position.
  void ReadSkinnedParticles(gal::CGeometry& geometry) {
    const s32 pinned = mSystem.GetNumKeyParticles();
    if (pinned > 0 && u32(pinned) <= mRest.size()) (void)mPinned.resize(u32(pinned), GVec3<float>(0, 0, 0));
    const u32 skin = gal::VertexFormat::kSkinned;
    if ((geometry.GetFormat() & skin) != skin || mRest.empty()) return;
    dtl::vector<const dtl::vector<u8>*> palettes;
    if (!SubsetPalettes(geometry, palettes) || !geometry.LockRead(-1)) return;
    if (const gal::CGeometryData* data = geometry.GetVertexFormat()) {
      const gal::CGeometryData::TStream& position = data->GetStream(1);
      const gal::CGeometryData::TStream& bones = data->GetStream(8);
      const gal::CGeometryData::TStream& weights = data->GetStream(9);
      const u32 readable = Min3(Elements(position, 12), Elements(bones, 4), Elements(weights, 16));
      for (u32 p = 0; p < mRest.size(); ++p) {
        const u32 v = mFirstVertex[p];
        if (v == kNone || v >= readable) continue;
        TSkinnedParticle& r = mRest[p];
        std::memcpy(&r.mRest, position.mBegin + u64(v) * position.mStride, 12);
        std::memcpy(r.mWeights, weights.mBegin + u64(v) * weights.mStride, 16);
        const u8* raw = bones.mBegin + u64(v) * bones.mStride;
        const dtl::vector<u8>* palette = palettes[p];
        for (u32 k = 0; k < 4; ++k) {
          u32 bone = raw[k];
          if (palette && !palette->empty()) bone = bone < palette->size() ? (*palette)[bone] : kNoBone;
          r.mBones[k] = u8(bone < kNoBone ? bone : kNoBone);
        }
      }
    }
    geometry.Unlock(gal::CGeometry::kBVKeep, 0, 0, 0, 0, 0, 0, 0);
  }

  // A system that blew up hands out positions that are not numbers: its vertices stay where they were.
  static bool Finite(const GVec3<float>& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }
  static u32 Min3(u32 a, u32 b, u32 c) {
    const u32 ab = a < b ? a : b;
    return ab < c ? ab : c;
  }
  // Per particle, the palette of the first subset holding its first render vertex (null: none).
  // A file may hold many subsets: each finds its particles by a search over their vertices sorted,
  // stepping over those a subset before it took, so the work grows with the subsets plus the
  // particles, not with their product.
  bool SubsetPalettes(const gal::CGeometry& geometry, dtl::vector<const dtl::vector<u8>*>& out) const {
    dtl::vector<u32> order;
    if (!out.resize(mRest.size(), nullptr)) return false;
    for (u32 p = 0; p < mFirstVertex.size(); ++p)
      if (mFirstVertex[p] != kNone && !order.push_back(p)) return false;
    const dtl::vector<u32>& first = mFirstVertex;
    if (!order.empty()) dtl::heap_sort(order.data(), order.data() + order.size(), [&first](u32 a, u32 b) {
      return first[a] < first[b];
    });
    // next[i]: the first position at or after i no subset has taken yet.
    dtl::vector<u32> next;
    if (!next.resize(order.size() + 1, 0u)) return false;
    for (u32 i = 0; i < next.size(); ++i) next[i] = i;
    const auto untaken = [&next](u32 i) {
      while (next[i] != i) i = next[i] = next[next[i]];
      return i;
    };
    for (u32 s = 0; s < geometry.GetSubSetCount(); ++s) {
      const gal::CSubSet& subset = geometry.GetSubSet(s);
      const u32* from = dtl::lower_bound(order.data(), order.data() + order.size(), subset.mFirstVertex,
                                         [&first](u32 p, u32 vertex) { return first[p] < vertex; });
      for (u32 i = untaken(u32(from - order.data())); i < order.size() && first[order[i]] < subset.mEndVertex;
           i = untaken(i + 1)) {
        out[order[i]] = &subset.mPalette;
        next[i] = i + 1;
      }
    }
    return true;
  }

  void RecomputePalette() {
    for (u32 b = 0; b < mBones.size(); ++b) {
      GMat3x4<float> world;
      mBones[b]->GetWorldMatrix(world);
      mPalette[b] = world * mInvBind[b];
    }
  }

  // Weighted by the record's influences up to the first that is not above 0, or that names a bone
  // outside the palette (a bone not found, or an index the mesh's data put out of range).
  GVec3<float> Skin(const TSkinnedParticle& r) const {
    GVec3<float> out(0, 0, 0);
    for (u32 k = 0; k < 4; ++k) {
      if (!(r.mWeights[k] > 0.0f) || r.mBones[k] >= mPalette.size()) break;
      out = out + TransformPoint(mPalette[r.mBones[k]], r.mRest) * r.mWeights[k];
    }
    return out;
  }

  phyCPS mSystem;
  phyEntity mEntity;
  CVisual::TRef mVisual;
  gal::CGeometry::TRef mGeometry;
  // The surface's vertices in the object's space, one per surface vertex.
  dtl::vector<GVec3<float>> mLocal;
  // Per render vertex: the surface vertex it follows (kNone: none).
  dtl::vector<u32> mFollows;
  // Per particle: the first render vertex following it (kNone: none), and its skinning record.
  dtl::vector<u32> mFirstVertex;
  dtl::vector<TSkinnedParticle> mRest;
  // The bone nodes in the mesh's order; those below the object are also held.
  dtl::vector<CScnFrame*> mBones;
  dtl::vector<dtl::CRefPtr<CScnFrame>> mHeldBones;
  dtl::vector<GMat3x4<float>> mInvBind;
  dtl::vector<GMat3x4<float>> mPalette;
  // The pinned particles' skinned places, handed to the system.
  dtl::vector<GVec3<float>> mPinned;
  // Push now's particles and their places.
  dtl::vector<s32> mPlaced;
  dtl::vector<GVec3<float>> mPlacedAt;
};

}  // namespace

CPhysicsBindings::IBinding* MakeCurveBinding(CScnFrame* target, const phyCPS& system, const phyEntity& entity) {
  if (!target || !system.IsCurve()) return nullptr;
  CCurveBinding* binding = cfg::CreateObject<CCurveBinding>(0, cfg::TMemoryMonitorInfo(), target, system);
  if (binding) binding->SetEntity(entity);
  return binding;
}

CPhysicsBindings::IBinding* MakeSurfaceBinding(CScnObj* object, const phyCPS& system, const phyEntity& entity,
                                               const qot::HashStringNS& visual) {
  if (!object || !system.IsSurface()) return nullptr;
  CSurfaceBinding* binding = cfg::CreateObject<CSurfaceBinding>(0, cfg::TMemoryMonitorInfo(), object, system, visual);
  if (binding) binding->SetEntity(entity);
  return binding;
}

}  // namespace qoz::gfx
