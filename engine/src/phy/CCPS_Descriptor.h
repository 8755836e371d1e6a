#pragma once
// qoz::phy::CCPS_Descriptor: a particle system's description read from a "phyCPS_Descriptor"
// resource dictionary. Scalars are copied; the particle records, constraint lists, index layers
// and maps stay in the resource, which the descriptor's lock keeps loaded. Only the constraint-set
// table and the bone ids are the descriptor's own.
//
// The resource is outside input: Load checks every key, count, index and array length against
// num_particles and the arrays before anything is kept, and refuses a malformed descriptor whole.
#include "numeric/GPosQuat.h"
#include "numeric/GVec.h"
#include "qot/strings/HashString.h"
#include "qot/types.h"
#include "res/resLock.h"

namespace qoz::phy {

class CMaterialManager;

class CCPS_Descriptor {
 public:
  static constexpr u32 kParticleRecordSize = 44;
  static constexpr u32 kConstraintSize = 12;
  static constexpr u32 kLayerCount = 5;
  // Particle indices are signed 16-bit values.
  static constexpr s32 kMaxParticles = 32768;
  // More relaxation or collision passes per step than any tuning asks for: a larger count would
  // let a resource stall the game inside one step.
  static constexpr s32 kMaxIterations = 100;

  // The collision geometry layers, one per collision geometry type.
  enum ELayer : u32 { kLayerPoints = 0, kLayerSegments = 1, kLayerTriangles = 2, kLayerTetrahedrons = 3, kLayerHybrid = 4 };

  struct TDistanceConstraintSet {
    // 0 two-sided; any other value one-sided (only pushes apart).
    s32 mType = 0;
    float mIntensity = 0.0f;
    s32 mCount = 0;
    // mCount records of 12 bytes in the resource.
    const u8* mConstraints = nullptr;
  };

  // One 12-byte constraint record.
  struct TConstraint {
    s16 mA;
    s16 mB;
    float mRestLength;
    // The share of the correction particle a takes; b takes the rest.
    float mShare;
  };

  struct TLayer {
    u32 mNumPrimitives = 0;
    u32 mPrimitiveSize = 0;
    // mNumPrimitives x mPrimitiveSize signed 16-bit particle indices; null when the resource has none.
    const u8* mIndices = nullptr;
  };

  CCPS_Descriptor();
  ~CCPS_Descriptor();
  CCPS_Descriptor(const CCPS_Descriptor&) = delete;
  CCPS_Descriptor& operator=(const CCPS_Descriptor&) = delete;

  // Reads the dictionary the lock designates, resolving "mtl_name" through the module's material
  // manager. False, with the descriptor back as constructed, for an invalid lock, a numeric profile
  // of 0 or a malformed descriptor.
  bool Load(const resLock& lock);
  // The same with the given material manager (null: the material index stays 0).
  bool Load(const resLock& lock, CMaterialManager* materials);

  // Bone id i; an empty id for an index outside the table.
  qot::HashStringNS GetBoneId(s32 index) const;

  // Particle record i: its weight (float 1) and its rest position in the pivot frame (floats 4-6).
  float GetWeight(u32 particle) const;
  GVec3<float> GetRecordPosition(u32 particle) const;
  TConstraint GetConstraint(const TDistanceConstraintSet& set, u32 index) const;
  // Index k of layer `layer`'s list (primitive i, corner c is k = i * primitive size + c).
  s16 GetLayerIndex(u32 layer, u32 k) const;

  resLock mLock;
  s32 mValid;
  s32 mNumericProfile;
  s32 mNumParticles;
  s32 mNumKP;
  s32 mNumDP;
  float mTotalMass;
  float mAirDrag;
  float mRigidity;
  float mParticleRadius;
  s32 mMaterialIndex;
  // Position x, y, z, then rotation x, y, z, w.
  float mPivot[7];
  const u8* mParticleData;
  const u8* mParticleIndexMap;
  s32 mAvailableLayers;
  TLayer mLayers[kLayerCount];
  s32 mTopologyType;
  s32 mSetCount;
  TDistanceConstraintSet* mSets;
  s32 mCRIter;
  s32 mCDIter;
  s32 mCDMethod;
  s32 mDefaultCGT;
  s32 mMaxAttachmentDistance;
  s32 mNumBones;
  qot::HashStringNS* mBoneIds;
  const u8* mBoneToParticle;
  s32 mNumVertices;
  // One particle index per mesh vertex; aligned for use in place.
  const s16* mVertexMap;
  s32 mNumBranches;
  s32 mNumBonesPerBranch;

  GPosQuat<float> GetPivot() const;

 private:
  void Reset();
  // The bone table's length (the "array_bone_id" count, which Load makes equal to num_bones).
  s32 mBoneIdCount;
};

}  // namespace qoz::phy
