// The group loader: walks a physics resource's "Scene" tree and creates geometries, particle
// systems, rigid systems with their bodies, and joints from the descriptors it finds.
//
// The resource is outside input. Every descriptor is read whole and checked before anything is
// made from it, and a malformed one is refused with nothing built: its required keys present with
// their types, float arrays of exactly their length, every float finite, and the values the
// systems would refuse (a sub-step, mass or density at or below 0) refused here. Work is charged
// against a budget drawn from the resource's own size, so that cells shared through references
// (or cycles) cannot multiply what one load does.
#include <cmath>

#include "numeric/TQuaternion.h"
#include "phy/CConstrainedParticleSystem.h"
#include "phy/CConstrainedRigidSystem.h"
#include "phy/CGeom.h"
#include "phy/CGroup.h"
#include "phy/CJoint.h"
#include "phy/CMaterialManager.h"
#include "phy/CRigid.h"
#include "phy/CShapeManager.h"
#include "phy/CTriMesh_Descriptor.h"
#include "phy/CUniverse.h"
#include "phy/DescriptorReads.h"
#include "phy/PhyGlobals.h"
#include "phy/PhyNames.h"
#include "phy/TCollisionInfo.h"
#include "phy/phyCPS.h"
#include "qot/debug/assert.h"
#include "qot/dtl/map.h"
#include "res/CRes.h"

namespace qoz::phy {

using namespace descread;
namespace n = names;

namespace {

using V3 = GVec3<float>;
using TQuat = numeric::TQuaternion<float>;
using TPose = GPosQuat<float>;

const TPose kIdentity(V3(0.0f, 0.0f, 0.0f), TQuat::Identity());

// The sub-step below which a system's update would run without end at game frame rates, and the
// most iterations a system may ask for per sub-step: a resource must not be able to stall a frame.
constexpr float kMinFixedDt = 1.0e-4f;
constexpr s32 kMaxIterations = 100;
// The budget per cell and per raw byte of the resource, and what every load may spend besides.
constexpr u64 kBudgetPerUnit = 2;
constexpr u64 kBudgetAllowance = 64;

// Checked reads of the loader's value types.
bool Finite(const float* v, u32 count) {
  for (u32 i = 0; i < count; ++i)
    if (!std::isfinite(v[i])) return false;
  return true;
}

bool ReadFinite(const resLock& d, const char* key, float& out) { return ReadFloat(d, key, out) && std::isfinite(out); }

bool Bounded(const float* v, u32 count) {
  for (u32 i = 0; i < count; ++i)
    if (!Within(v[i])) return false;
  return true;
}
bool ReadExtent(const resLock& d, const char* key, float& out) {
  return ReadFinite(d, key, out) && out >= 0.0f && Bounded(&out, 1);
}

bool ReadVec3(const resLock& d, const char* key, V3& out) {
  float v[3];
  if (!ReadFloats(d, key, v, 3) || !Finite(v, 3) || !Bounded(v, 3)) return false;
  out = V3(v[0], v[1], v[2]);
  return true;
}

bool MakeQuat(const float* v, TQuat& out) {
  out = TQuat(v[0], v[1], v[2], v[3]);
  return out.x * out.x + out.y * out.y + out.z * out.z + out.w * out.w > 0.0f;
}

bool ReadPose(const resLock& d, TPose& out) {
  float q[4];
  return ReadVec3(d, n::kPos.GetText(), out.mPosition) && ReadFloats(d, n::kRot.GetText(), q, 4) && Finite(q, 4) &&
         MakeQuat(q, out.mOrientation);
}

bool ReadPosQuat(const resLock& d, const char* key, TPose& out) {
  float v[7];
  if (!ReadFloats(d, key, v, 7) || !Finite(v, 7) || !Bounded(v, 3)) return false;
  out.mPosition = V3(v[0], v[1], v[2]);
  return MakeQuat(v + 3, out.mOrientation);
}

// "integer" keys: 0 when absent, an integer cell otherwise.
bool ReadOptInt(const resLock& d, const char* key, s32& out) {
  out = 0;
  return d.DictFind(key).IsEmpty() || ReadInt(d, key, out);
}

// "raw integer" keys: present, an integer cell, taken as its bits.
bool ReadBits(const resLock& d, const char* key, u32& out) {
  const resLock v = d.DictFind(key);
  if (v.GetType() != res::TYPE_INT && v.GetType() != res::TYPE_UINT) return false;
  out = v.GetUInt();
  return true;
}

struct TCollisionKeys {
  u32 mClass = 0, mFilter = 0, mIntersectionClass = 0, mIntersectionFilter = 0, mIntersectionResponse = 0;

  bool Read(const resLock& d) {
    return ReadBits(d, n::kCollision_class.GetText(), mClass) && ReadBits(d, n::kCollision_filter.GetText(), mFilter) &&
           ReadBits(d, n::kIntersection_class.GetText(), mIntersectionClass) &&
           ReadBits(d, n::kIntersection_filter.GetText(), mIntersectionFilter) &&
           ReadBits(d, n::kIntersection_response.GetText(), mIntersectionResponse);
  }
  void Apply(TCollisionInfo& info) const {
    info.mCollisionClass = mClass;
    info.mCollisionFilter = mFilter;
    info.mIntersectionClass = mIntersectionClass;
    info.mIntersectionFilter = mIntersectionFilter;
    info.mIntersectionResponse = mIntersectionResponse;
  }
};

s32 MaterialOf(const qot::HashStringNS& name) {
  CMaterialManager* materials = GetMaterialManagerObject();
  const s32 index = materials ? materials->FindOrAdd(name) : 0;
  // A full table keeps the default material rather than an index outside it.
  return index < 0 ? 0 : index;
}

bool IsCellArray(const resLock& v) { return v.GetType() == res::TYPE_ARRAY && (v.GetSize() == 0 || v.GetElemSize() == 0); }

// A shape dictionary's entry, read whole.
struct TShape {
  enum EKind { kNone, kPlane, kSphere, kCapsule, kBox, kMesh };
  EKind mKind = kNone;
  V3 mPoint, mNormal, mHalfSizes;
  s32 mHalfSpace = 0;
  float mRadius = 0.0f, mHeight = 0.0f;
  TPose mOffset = kIdentity;
  resLock mMesh;

  // False for a malformed entry; a descriptor without a known entry reads as kNone.
  bool Read(const resLock& descriptor, bool planes) {
    const resLock shape = descriptor.DictFind(n::kShape);
    if (shape.IsEmpty()) return true;
    if (shape.GetType() != res::TYPE_DICT) return false;
    const struct {
      const qot::HashStringConst& key;
      EKind kind;
    } order[] = {{n::kPlane, kPlane}, {n::kSphere, kSphere}, {n::kCapsule, kCapsule}, {n::kBox, kBox}, {n::kMesh, kMesh}};
    resLock entry;
    for (const auto& o : order) {
      if (o.kind == kPlane && !planes) continue;
      entry = shape.DictFind(o.key);
      if (entry.IsValid()) {
        mKind = o.kind;
        break;
      }
    }
    if (mKind == kNone) return true;
    if (entry.GetType() != res::TYPE_DICT) return false;
    switch (mKind) {
      case kPlane:
        return ReadVec3(entry, n::kPoint.GetText(), mPoint) && ReadVec3(entry, n::kNormal.GetText(), mNormal) &&
               ReadOptInt(entry, n::kIs_halfspace.GetText(), mHalfSpace);
      case kSphere:
        return ReadExtent(entry, n::kRadius.GetText(), mRadius) &&
               ReadPosQuat(entry, n::kPosquat_s2p.GetText(), mOffset);
      case kCapsule:
        return ReadExtent(entry, n::kRadius.GetText(), mRadius) && ReadExtent(entry, n::kHeight.GetText(), mHeight) &&
               ReadPosQuat(entry, n::kPosquat_s2p.GetText(), mOffset);
      case kBox:
        return ReadVec3(entry, n::kHalf_sizes.GetText(), mHalfSizes) && mHalfSizes.x >= 0.0f &&
               mHalfSizes.y >= 0.0f && mHalfSizes.z >= 0.0f && ReadPosQuat(entry, n::kPosquat_s2p.GetText(), mOffset);
      case kMesh:
        // Its own reader checks the mesh when it is loaded.
        mMesh = entry;
        return true;
      case kNone:
        break;
    }
    return true;
  }
};

struct TGeomDescriptor {
  TPose mPose;
  s32 mGround = 0, mStatic = 0, mBoundary = 0, mDisabled = 0;
  TShape mShape;
  qot::HashStringNS mMaterial;
  TCollisionKeys mCollision;

  bool Read(const resLock& d) {
    return ReadPose(d, mPose) && ReadOptInt(d, n::kIs_ground.GetText(), mGround) &&
           ReadOptInt(d, n::kIs_static.GetText(), mStatic) && ReadOptInt(d, n::kIs_boundary.GetText(), mBoundary) &&
           mShape.Read(d, true) && ReadOptInt(d, n::kIs_disabled.GetText(), mDisabled) &&
           ReadId(d, n::kMtl_id.GetText(), mMaterial) && mCollision.Read(d);
  }
};

struct TRigidDescriptor {
  TPose mPose;
  TShape mShape;
  s32 mCanFreeze = 0, mCCD = 0;
  bool mHasInertia = false, mHasMass = false;
  V3 mInertia;
  float mMass = 0.0f;
  qot::HashStringNS mMaterial;
  TCollisionKeys mCollision;

  bool Read(const resLock& d) {
    if (!ReadPose(d, mPose) || !mShape.Read(d, false) || !ReadOptInt(d, n::kCan_freeze.GetText(), mCanFreeze) ||
        !ReadOptInt(d, n::kRequires_ccd.GetText(), mCCD))
      return false;
    mHasInertia = d.DictFind(n::kLocal_inertia).IsValid();
    if (mHasInertia && (!ReadVec3(d, n::kLocal_inertia.GetText(), mInertia) || mInertia.x < 0.0f ||
                        mInertia.y < 0.0f || mInertia.z < 0.0f))
      return false;
    // The mass when given, else the density: the body refuses either at or below 0.
    mHasMass = d.DictFind(n::kMass).IsValid();
    if (!ReadFinite(d, mHasMass ? n::kMass.GetText() : n::kDensity.GetText(), mMass) || !(mMass > 0.0f)) return false;
    // A mass so small that its inverse overflows is no mass the solver can use.
    if (mHasMass && !std::isfinite(1.0f / mMass)) return false;
    return ReadId(d, n::kMtl_id.GetText(), mMaterial) && mCollision.Read(d);
  }
};

struct TJointDescriptor {
  TPose mFrame;
  qot::HashStringNS mObject1, mObject2;
  s32 mPosType = 0, mRotType = 0, mCollisionMode = 0;
  u32 mFlags = 0;
  V3 mMaxForce, mMaxTorque, mLinearKs, mAngularKs, mLinearKd, mAngularKd, mRotMin, mRotMax;
  float mBreakForce = 0.0f, mBreakTorque = 0.0f;

  bool Read(const resLock& d) {
    return ReadPosQuat(d, n::kFrame_pq.GetText(), mFrame) && ReadId(d, n::kObject_id_1.GetText(), mObject1) &&
           ReadId(d, n::kObject_id_2.GetText(), mObject2) && ReadOptInt(d, n::kPos_joint_type.GetText(), mPosType) &&
           ReadOptInt(d, n::kRot_joint_type.GetText(), mRotType) && ReadBits(d, n::kJoint_flags.GetText(), mFlags) &&
           ReadOptInt(d, n::kCollision_mode.GetText(), mCollisionMode) &&
           ReadVec3(d, n::kMax_force.GetText(), mMaxForce) && ReadVec3(d, n::kMax_torque.GetText(), mMaxTorque) &&
           ReadVec3(d, n::kLinear_ks.GetText(), mLinearKs) && ReadVec3(d, n::kAngular_ks.GetText(), mAngularKs) &&
           ReadVec3(d, n::kLinear_kd.GetText(), mLinearKd) && ReadVec3(d, n::kAngular_kd.GetText(), mAngularKd) &&
           ReadFinite(d, n::kBreak_force.GetText(), mBreakForce) &&
           ReadFinite(d, n::kBreak_torque.GetText(), mBreakTorque) &&
           ReadVec3(d, n::kRot_limits_min.GetText(), mRotMin) && ReadVec3(d, n::kRot_limits_max.GetText(), mRotMax);
  }
};

// An element of "array_rigids" or "array_joints": its descriptor and name. False for a malformed
// element; an element without the descriptor reads as absent (skipped, as designed).
bool ReadElement(const resLock& element, const qot::HashStringConst& key, resLock& descriptor,
                 qot::HashStringNS& name) {
  descriptor = element.DictFind(key);
  if (descriptor.IsEmpty()) return true;
  return descriptor.GetType() == res::TYPE_DICT && ReadId(element, n::kName.GetText(), name);
}

struct TCRSDescriptor {
  TCRSSettings mSettings;
  float mLinearDrag = 0.0f, mAngularDrag = 0.0f;
  qot::HashStringNS mMaterial;
  s32 mPriority = 0, mInternal = 0, mExternal = 0, mDisabled = 0;
  TCollisionKeys mCollision;
  resLock mRigids, mJoints;

  bool Read(const resLock& d) {
    mRigids = d.DictFind(n::kArray_rigids);
    mJoints = d.DictFind(n::kArray_joints);
    if ((mRigids.IsValid() && !IsCellArray(mRigids)) || (mJoints.IsValid() && !IsCellArray(mJoints))) return false;
    s32 ccd = 0;
    TCRSSettings& s = mSettings;
    if (!ReadOptInt(d, n::kRequires_ccd.GetText(), ccd) || !ReadFinite(d, n::kFixed_dt.GetText(), s.mFixedDt) ||
        !ReadOptInt(d, n::kVel_iter.GetText(), s.mVelIter) || !ReadOptInt(d, n::kVel_subiter.GetText(), s.mVelSubIter) ||
        !ReadOptInt(d, n::kPos_iter.GetText(), s.mPosIter))
      return false;
    if (!(s.mFixedDt >= kMinFixedDt)) return false;
    for (s32 iterations : {s.mVelIter, s.mVelSubIter, s.mPosIter})
      if (iterations < 0 || iterations > kMaxIterations) return false;
    const s32 bodies = s32(mRigids.GetSize());
    s.mRequiresCCD = ccd != 0;
    s.mMaxBodies = bodies;
    s.mMaxConstraints = s32(mJoints.GetSize()) + 4 * bodies;
    s.mPairCapacity = 10 * bodies;
    s.mBroadPhaseType = 0;
    s.mGridSize = V3(10.0f, 10.0f, 10.0f);
    s.mCellLength = V3(1.0f, 1.0f, 1.0f);
    s.mGridFactor = V3(1.0f, 1.0f, 1.0f);
    return ReadFinite(d, n::kLinear_drag.GetText(), mLinearDrag) &&
           ReadFinite(d, n::kAngular_drag.GetText(), mAngularDrag) && ReadId(d, n::kMtl_id.GetText(), mMaterial) &&
           ReadOptInt(d, n::kPriority.GetText(), mPriority) && mCollision.Read(d) &&
           ReadOptInt(d, n::kInternal_collisions.GetText(), mInternal) &&
           ReadOptInt(d, n::kExternal_collisions.GetText(), mExternal) &&
           ReadOptInt(d, n::kIs_disabled.GetText(), mDisabled);
  }
};

bool IsConvexMesh(const TShape_Descriptor* record) {
  const CTriMesh_Descriptor* m = record->mMesh;
  return m->mClosed && m->mConnected && m->mConvex;
}

// What a count read from a descriptor charges: the bytes of its records, which the descriptor's
// reader holds to exactly that length. A count the reader refuses anyway charges nothing.
u64 RecordBytes(const resLock& d, const char* key, u32 limit, u32 recordSize) {
  const resLock v = d.DictFind(key);
  if (v.GetType() != res::TYPE_INT && v.GetType() != res::TYPE_UINT) return 0;
  const u32 count = v.GetUInt();
  return count <= limit ? u64(count) * recordSize : 0;
}

u64 MeshCost(const resLock& mesh) {
  const resLock d = mesh.DictFind("phyMesh_Descriptor");
  return RecordBytes(d, "num_vertices", CTriMesh_Descriptor::kMaxRecords, CTriMesh_Descriptor::kVertexRecordSize) +
         RecordBytes(d, "num_faces", CTriMesh_Descriptor::kMaxRecords, CTriMesh_Descriptor::kTriangleRecordSize);
}

}  // namespace

class CGroupLoader {
 public:
  CGroupLoader(CGroup* group, u32 mask, const CGroup::TFilter* filter)
      : mGroup(group), mProxy(group->GetProxyObject()), mMask(mask), mFilter(filter) {
    mProxy->AddRef();
  }
  ~CGroupLoader() {
    // The shapes made from a mesh took references of their own; the loader's go back.
    if (CShapeManager* manager = GetShapeManagerObject())
      for (const auto& use : mMeshes) manager->Release(use.second);
    mProxy->Release();
  }
  CGroupLoader(const CGroupLoader&) = delete;
  CGroupLoader& operator=(const CGroupLoader&) = delete;

  u32 Run(const resRef& resource) {
    const resLock root(resource);
    const resLock scene = root.DictFind(n::kScene);
    if (!scene.IsValid()) return 0;
    mBudget = (u64(root.res->GetCellCount()) + root.res->GetRawBytes()) * kBudgetPerUnit + kBudgetAllowance;
    Walk(scene);
    if (Gone()) return 0;
    CreateDeferredJoints();
    return mGroup->GetNumEntities();
  }

 private:
  struct TNode {
    qot::HashStringNS mName;
    resLock mNode;
  };

  // A filter may destroy the group it loads into; nothing of it is touched after that.
  bool Gone() const { return !mProxy->GetTarget(); }

  bool Spend(u64 units) {
    if (mBudget >= units) {
      mBudget -= units;
      return true;
    }
    if (!mExhausted) QOZ_ASSERT_MSG(false, "phyGroup::Load: the resource asks for more work than its size allows");
    mExhausted = true;
    mBudget = 0;
    return false;
  }

  // A mesh is charged its records' bytes the first time the load meets it; a shared one again
  // costs what its reference cost.
  bool ChargeMesh(const resLock& mesh) {
    if (mChargedMeshes.contains(mesh.cell)) return true;
    return Spend(MeshCost(mesh)) && mChargedMeshes.insert(mesh.cell, true).second;
  }

  TShape_Descriptor* MeshRecord(const resLock& mesh) {
    if (auto it = mMeshes.find(mesh.cell); it != mMeshes.end()) return it->second;
    CShapeManager* manager = GetShapeManagerObject();
    TShape_Descriptor* record = manager ? manager->LoadMeshDescriptor(mesh, 0, 0) : nullptr;
    if (!record) return nullptr;
    manager->AddRef(record);
    if (!mMeshes.insert(mesh.cell, record).second) {
      manager->Release(record);
      return nullptr;
    }
    return record;
  }

  void Walk(const resLock& scene) {
    dtl::vector<TNode> stack;
    if (!stack.push_back({qot::HashStringNS(n::kScene), scene})) return;
    while (!stack.empty() && !Gone()) {
      const TNode top = stack.back();
      stack.pop_back();
      if (!Spend(1 + top.mNode.GetSize())) return;
      LoadNode(top.mName, top.mNode);
      const resLock visuals = top.mNode.DictFind(n::kVisuals);
      for (u32 i = 0; i < visuals.GetSize() && !Gone(); ++i) {
        const resLock node = visuals.DictVal(i);
        if (!Spend(1 + node.GetSize())) return;
        LoadNode(visuals.DictKey(i).AsId(qot::HashStringNS()), node);
      }
      // Pushed in dictionary order, so the last child is handled first.
      const resLock childs = top.mNode.DictFind(n::kChilds);
      for (u32 i = 0; i < childs.GetSize(); ++i) {
        if (!Spend(1) || !stack.push_back({childs.DictKey(i).AsId(qot::HashStringNS()), childs.DictVal(i)})) return;
      }
    }
  }

  bool Wanted(const qot::HashStringNS& name, u32 bit, s32 kind) {
    if (!(mMask & bit)) return false;
    if (!mFilter) return true;
    const s32 answer = (*mFilter)(name, kind);
    return !Gone() && answer == 1;
  }

  // A descriptor entry of the node's "phy", when present and wanted.
  resLock Descriptor(const resLock& phy, const qot::HashStringConst& key, const qot::HashStringNS& name, u32 bit,
                     s32 kind) {
    const resLock d = phy.DictFind(key);
    if (d.IsEmpty() || Gone() || !Wanted(name, bit, kind)) return resLock();
    if (d.GetType() != res::TYPE_DICT) {
      Refuse(key, name);
      return resLock();
    }
    return Spend(d.GetSize()) ? d : resLock();
  }

  static void Refuse(const qot::HashStringConst& key, const qot::HashStringNS& name) {
    QOZ_ASSERT_MSG(false, "phyGroup::Load: %s of \"%s\" is malformed and was not loaded", key.GetText(), name.GetText());
  }

  void LoadNode(const qot::HashStringNS& name, const resLock& node) {
    const resLock phy = node.DictFind(n::kPhy);
    if (phy.GetType() != res::TYPE_DICT || !Spend(phy.GetSize())) return;
    if (const resLock d = Descriptor(phy, n::kPhyGeom_Descriptor, name, kLoadGeoms, EEntityKind_Geom); d.IsValid())
      LoadGeom(name, d);
    if (const resLock d = Descriptor(phy, n::kPhyCPS_Descriptor, name, kLoadCPS, EEntityKind_CPS); d.IsValid())
      LoadCPS(name, d);
    if (const resLock d = Descriptor(phy, n::kPhyCRS_Descriptor, name, kLoadCRS, EEntityKind_CRS); d.IsValid())
      LoadCRS(name, d);
    if (const resLock d = Descriptor(phy, n::kPhyRigid_Descriptor, name, kLoadRigids, EEntityKind_Rigid); d.IsValid())
      LoadLooseRigid(name, d);
    if (const resLock d = Descriptor(phy, n::kPhyJoint_Descriptor, name, kLoadJoints, EEntityKind_Joint); d.IsValid())
      DeferLooseJoint(name, d);
  }

  void LoadGeom(const qot::HashStringNS& name, const resLock& d) {
    TGeomDescriptor g;
    if (!g.Read(d)) return Refuse(n::kPhyGeom_Descriptor, name);
    CUniverse* universe = mGroup->GetUniverse();
    const TShape& s = g.mShape;
    const u32 flags = (g.mStatic ? 1u : 0u) + (g.mBoundary ? 2u : 0u);
    CGeom* geom = nullptr;
    switch (s.mKind) {
      case TShape::kPlane: {
        const V3 point = g.mPose.mPosition + numeric::Rotate(g.mPose.mOrientation, s.mPoint);
        geom = universe->CreatePlane(point, numeric::Rotate(g.mPose.mOrientation, s.mNormal), s.mHalfSpace ? 1 : 0);
        break;
      }
      case TShape::kSphere:
        geom = universe->CreateSphere(s.mRadius, g.mPose, s.mOffset, flags);
        break;
      case TShape::kCapsule:
        geom = universe->CreateCapsule(s.mRadius, s.mHeight, g.mPose, s.mOffset, flags);
        break;
      case TShape::kBox:
        geom = universe->CreateBox(s.mHalfSizes, g.mPose, s.mOffset, flags);
        break;
      case TShape::kMesh: {
        if (!ChargeMesh(s.mMesh)) return;
        TShape_Descriptor* mesh = MeshRecord(s.mMesh);
        if (!mesh) return Refuse(n::kPhyGeom_Descriptor, name);
        if (g.mGround) geom = universe->CreateGroundMesh(mesh);
        else if (IsConvexMesh(mesh)) geom = universe->CreateConvexMesh(mesh, g.mPose, flags);
        else geom = universe->CreateFullMesh(mesh, g.mPose, flags);
        break;
      }
      case TShape::kNone:
        return;
    }
    if (!geom) return;
    phyGeom handle(geom->GetProxyObject());
    handle.SetEnabled(g.mDisabled == 0);
    handle.SetMaterial(MaterialOf(g.mMaterial));
    g.mCollision.Apply(geom->GetCollisionInfo());
    handle.SetName(name);
    mGroup->AddEntity(geom);
  }

  void LoadCPS(const qot::HashStringNS& name, const resLock& d) {
    TCollisionKeys collision;
    s32 disabled = 0;
    if (!collision.Read(d) || !ReadOptInt(d, n::kIs_disabled.GetText(), disabled))
      return Refuse(n::kPhyCPS_Descriptor, name);
    // The particle records are the bulk of a system: exactly this many bytes of the resource.
    if (!Spend(RecordBytes(d, "num_particles", CCPS_Descriptor::kMaxParticles, CCPS_Descriptor::kParticleRecordSize)))
      return;
    CConstrainedParticleSystem* cps = AsCPS(mGroup->GetUniverse()->CreateCPS(d));
    if (!cps) return Refuse(n::kPhyCPS_Descriptor, name);
    phyCPS handle(cps->GetProxyObject());
    collision.Apply(cps->GetCollisionInfo());
    handle.SetEnabled(disabled == 0);
    handle.SetName(name);
    mGroup->AddEntity(cps);
  }

  // Every element checked before the system is made: a malformed one refuses the whole system.
  bool CheckElements(const resLock& array, const qot::HashStringConst& key) {
    for (u32 i = 0; i < array.GetSize(); ++i) {
      const resLock element = array.Item(i);
      resLock d;
      qot::HashStringNS name;
      if (!Spend(1 + element.GetSize()) || !ReadElement(element, key, d, name)) return false;
      if (d.IsEmpty()) continue;
      if (!Spend(d.GetSize())) return false;
      if (key == n::kPhyRigid_Descriptor) {
        TRigidDescriptor r;
        if (!r.Read(d)) return false;
        if (r.mShape.mKind == TShape::kMesh && !ChargeMesh(r.mShape.mMesh)) return false;
      } else {
        TJointDescriptor j;
        if (!j.Read(d)) return false;
      }
    }
    return true;
  }

  void LoadCRS(const qot::HashStringNS& name, const resLock& d) {
    TCRSDescriptor c;
    if (!c.Read(d) || !CheckElements(c.mRigids, n::kPhyRigid_Descriptor) ||
        !CheckElements(c.mJoints, n::kPhyJoint_Descriptor))
      return Refuse(n::kPhyCRS_Descriptor, name);
    CUniverse* universe = mGroup->GetUniverse();
    auto* crs = static_cast<CConstrainedRigidSystem*>(universe->CreateCRS(c.mSettings));
    if (!crs) return;
    phyCRS handle(crs->GetProxyObject());
    handle.SetDrag(c.mLinearDrag, c.mAngularDrag);
    handle.SetDefaultMaterial(MaterialOf(c.mMaterial));
    handle.SetPriority(c.mPriority);
    c.mCollision.Apply(crs->GetCollisionInfo());
    handle.SetInternalCollisions(c.mInternal != 0);
    handle.SetExternalCollisions(c.mExternal != 0);

    // The bodies join the group only once all of them stand: a body the system refuses takes the
    // whole system back, and the group never named any of it.
    dtl::vector<CRigid*> bodies;
    bool built = bodies.reserve(c.mRigids.GetSize());
    for (u32 i = 0; built && i < c.mRigids.GetSize(); ++i) {
      resLock r;
      qot::HashStringNS bodyName;
      (void)ReadElement(c.mRigids.Item(i), n::kPhyRigid_Descriptor, r, bodyName);
      if (r.IsEmpty()) continue;
      TRigidDescriptor rigid;
      (void)rigid.Read(r);
      // A body without a known shape is skipped, as designed; one the system refuses fails all.
      if (rigid.mShape.mKind == TShape::kNone) continue;
      CRigid* body = BuildRigid(crs, rigid, bodyName);
      built = body && bodies.push_back(body);
    }
    if (!built) {
      universe->RemoveEntity(crs);
      crs->Destroy();
      return Refuse(n::kPhyCRS_Descriptor, name);
    }
    for (CRigid* body : bodies) mGroup->AddEntity(body);
    for (u32 i = 0; i < c.mJoints.GetSize(); ++i) {
      resLock j;
      qot::HashStringNS jointName;
      (void)ReadElement(c.mJoints.Item(i), n::kPhyJoint_Descriptor, j, jointName);
      if (j.IsValid()) Defer(handle, jointName, j);
    }
    handle.SetEnabled(c.mDisabled == 0);
    handle.SetName(name);
    mGroup->AddEntity(crs);
  }

  // A body made in the system from a checked descriptor; null, leaving nothing behind, when the
  // system or the body refuses it.
  CRigid* BuildRigid(CConstrainedRigidSystem* crs, const TRigidDescriptor& r, const qot::HashStringNS& name) {
    const TShape& s = r.mShape;
    CRigid* body = nullptr;
    switch (s.mKind) {
      case TShape::kSphere:
        body = crs->CreateSphereRigid(s.mRadius, r.mPose, s.mOffset);
        break;
      case TShape::kCapsule:
        body = crs->CreateCapsuleRigid(s.mRadius, s.mHeight, r.mPose, s.mOffset);
        break;
      case TShape::kBox:
        body = crs->CreateBoxRigid(s.mHalfSizes, r.mPose, s.mOffset);
        break;
      case TShape::kMesh: {
        if (TShape_Descriptor* mesh = MeshRecord(s.mMesh)) body = crs->CreateMeshRigid(mesh, r.mPose, kIdentity);
        break;
      }
      case TShape::kPlane:
      case TShape::kNone:
        break;
    }
    if (!body) return nullptr;
    phyRigid handle(body);
    handle.SetFlags((r.mCanFreeze ? 1u : 0u) + (r.mCCD ? 2u : 0u));
    const bool massTaken = r.mHasMass ? handle.SetMass(r.mMass, !r.mHasInertia) : handle.SetDensity(r.mMass, !r.mHasInertia);
    if (!massTaken) {
      crs->DestroyRigid(body);
      return nullptr;
    }
    if (r.mHasInertia) {
      GMat3x3<float> inertia = GMat3x3<float>::Identity();
      inertia(0, 0) = r.mInertia.x;
      inertia(1, 1) = r.mInertia.y;
      inertia(2, 2) = r.mInertia.z;
      handle.SetLocalInertia(inertia);
    }
    if (r.mMaterial != n::kInherit.Get()) handle.SetMaterial(MaterialOf(r.mMaterial));
    r.mCollision.Apply(body->GetCollisionInfo());
    handle.SetName(name);
    return body;
  }

  // A body outside a system's descriptor goes to the group's current system.
  void LoadLooseRigid(const qot::HashStringNS& name, const resLock& d) {
    CConstrainedRigidSystem* crs = mGroup->GetCurrentCRS().GetSystem();
    if (!crs) return;
    TRigidDescriptor r;
    if (!r.Read(d)) return Refuse(n::kPhyRigid_Descriptor, name);
    if (r.mShape.mKind == TShape::kMesh && !ChargeMesh(r.mShape.mMesh)) return;
    if (CRigid* body = BuildRigid(crs, r, name)) mGroup->AddEntity(body);
  }

  void DeferLooseJoint(const qot::HashStringNS& name, const resLock& d) {
    if (!mGroup->GetCurrentCRS().GetSystem()) return;
    TJointDescriptor j;
    if (!j.Read(d)) return Refuse(n::kPhyJoint_Descriptor, name);
    Defer(mGroup->GetCurrentCRS(), name, d);
  }

  void Defer(const phyCRS& crs, const qot::HashStringNS& name, const resLock& d) {
    if (!Spend(1)) return;
    (void)mGroup->mDeferred.push_back(dtl::triad<phyCRS, qot::HashStringNS, resLock>(crs, name, d));
  }

  void CreateDeferredJoints() {
    dtl::vector<dtl::triad<phyCRS, qot::HashStringNS, resLock>> deferred;
    deferred.swap(mGroup->mDeferred);
    for (const auto& entry : deferred) CreateJoint(entry.first, entry.second, entry.third);
  }

  void CreateJoint(const phyCRS& system, const qot::HashStringNS& name, const resLock& d) {
    CConstrainedRigidSystem* crs = system.GetSystem();
    TJointDescriptor j;
    if (!crs || !j.Read(d)) return;
    // Body 2 must be a body of the joint's own system, object 1 a body or a geometry: a name may
    // lead anywhere in a malformed resource, and the factory trusts the kinds it is given.
    IEntity* e2 = mGroup->FindEntity(j.mObject2);
    CRigid* body2 = AsRigid(e2);
    if (!body2 || !crs->HoldsBody(body2)) {
      QOZ_ASSERT_MSG(false, "phyGroup::Load: joint \"%s\" names no body of its system as object 2", name.GetText());
      return;
    }
    IEntity* e1 = mGroup->FindEntity(j.mObject1);
    CJoint* joint = nullptr;
    if (!e1) {
      joint = crs->CreateJoint(j.mPosType, j.mRotType, j.mFrame, kJointWorldBody, nullptr, body2);
    } else if (CGeom* geom = AsGeom(e1)) {
      joint = crs->CreateJoint(j.mPosType, j.mRotType, j.mFrame, kJointGeomBody, geom, body2);
    } else if (CRigid* body1 = AsRigid(e1)) {
      joint = crs->CreateJoint(j.mPosType, j.mRotType, j.mFrame, kJointTwoBodies, body1, body2);
    }
    if (!joint) {
      QOZ_ASSERT_MSG(false, "phyGroup::Load: joint \"%s\" was refused", name.GetText());
      return;
    }
    phyJoint handle(crs->GetProxyObject(), joint);
    handle.SetFeatureFlags(j.mFlags);
    (void)handle.SetCollisionMode(j.mCollisionMode);
    handle.SetForceLimits(j.mMaxForce, j.mMaxTorque);
    handle.SetElasticity(j.mLinearKs, j.mAngularKs);
    handle.SetDamping(j.mLinearKd, j.mAngularKd);
    handle.SetBreakLimits(j.mBreakForce, j.mBreakTorque);
    if (j.mFlags & 0x8) handle.SetRotLimits(0x10000, j.mRotMin.x, j.mRotMax.x);
    if (j.mFlags & 0x10) handle.SetRotLimits(0x20000, j.mRotMin.y, j.mRotMax.y);
    if (j.mFlags & 0x20) handle.SetRotLimits(0x40000, j.mRotMin.z, j.mRotMax.z);
    handle.SetName(name);
    mGroup->AddEntity(joint);
  }

  CGroup* mGroup;
  CEntityProxy<CGroup>* mProxy;
  u32 mMask;
  const CGroup::TFilter* mFilter;
  u64 mBudget = 0;
  bool mExhausted = false;
  // Mesh descriptors read so far, by their cell: a mesh that several shapes share through
  // references is read (and charged) once, and its shapes share one record.
  dtl::map<const res::CResData*, TShape_Descriptor*> mMeshes;
  dtl::map<const res::CResData*, bool> mChargedMeshes;
};

u32 CGroup::Load(const resRef& resource, u32 kindMask, const TFilter* filter) {
  CGroupLoader loader(this, kindMask, filter);
  return loader.Run(resource);
}

}  // namespace qoz::phy
