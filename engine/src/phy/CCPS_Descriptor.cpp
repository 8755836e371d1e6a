#include "phy/CCPS_Descriptor.h"

#include <cmath>
#include <cstdint>

#include "phy/CMaterialManager.h"
#include "phy/DescriptorReads.h"
#include "phy/PhyGlobals.h"
#include "qot/mem/CreateObjects.h"

namespace qoz::phy {
namespace {

using namespace descread;

bool ReadFiniteFloat(const resLock& dict, const char* key, float& out) {
  return ReadFloat(dict, key, out) && std::isfinite(out);
}

// Every signed 16-bit index of the bytes names one of the particles.
bool IndicesInRange(const u8* data, u64 count, s32 numParticles) {
  for (u64 i = 0; i < count; ++i) {
    const s16 index = LoadS16(data + 2 * i);
    if (index < 0 || index >= numParticles) return false;
  }
  return true;
}

// How many indices a primitive of the layers the system reads must hold.
u32 UsedPrimitiveSize(u32 layer) {
  if (layer == CCPS_Descriptor::kLayerSegments) return 2;
  if (layer == CCPS_Descriptor::kLayerTriangles) return 3;
  return 0;
}

bool ReadBoneIds(const resLock& gd, s32 numBones, qot::HashStringNS*& ids, s32& count) {
  const resLock array = gd.DictFind("array_bone_id");
  if (array.GetType() != res::TYPE_ARRAY || (array.GetSize() && array.GetElemSize())) return false;
  if (array.GetSize() != u32(numBones)) return false;
  for (u32 i = 0; i < array.GetSize(); ++i)
    if (array.Item(i).GetType() != res::TYPE_ID) return false;
  if (numBones == 0) return true;
  ids = cfg::CreateObjects<qot::HashStringNS>(0, u32(numBones));
  if (!ids) return false;
  count = numBones;
  for (s32 i = 0; i < numBones; ++i) ids[i] = array.Item(u32(i)).GetId();
  return true;
}

}  // namespace

CCPS_Descriptor::CCPS_Descriptor()
    : mValid(0),
      mNumericProfile(0),
      mNumParticles(0),
      mNumKP(0),
      mNumDP(0),
      mTotalMass(0.0f),
      mAirDrag(0.0f),
      mRigidity(0.0f),
      mParticleRadius(0.0f),
      mMaterialIndex(0),
      mPivot{0, 0, 0, 0, 0, 0, 1},
      mParticleData(nullptr),
      mParticleIndexMap(nullptr),
      mAvailableLayers(0),
      mTopologyType(0),
      mSetCount(0),
      mSets(nullptr),
      mCRIter(0),
      mCDIter(0),
      mCDMethod(0),
      mDefaultCGT(0),
      mMaxAttachmentDistance(0),
      mNumBones(0),
      mBoneIds(nullptr),
      mBoneToParticle(nullptr),
      mNumVertices(0),
      mVertexMap(nullptr),
      mNumBranches(0),
      mNumBonesPerBranch(0),
      mBoneIdCount(0) {}

CCPS_Descriptor::~CCPS_Descriptor() { Reset(); }

void CCPS_Descriptor::Reset() {
  if (mSets) cfg::DestroyObjects(0, mSets);
  if (mBoneIds) cfg::DestroyObjects(0, mBoneIds);
  mSets = nullptr;
  mBoneIds = nullptr;
  mBoneIdCount = 0;
  mValid = 0;
  mNumericProfile = 0;
  mNumParticles = mNumKP = mNumDP = 0;
  mTotalMass = mAirDrag = mRigidity = mParticleRadius = 0.0f;
  mMaterialIndex = 0;
  for (u32 i = 0; i < 7; ++i) mPivot[i] = i == 6 ? 1.0f : 0.0f;
  mParticleData = mParticleIndexMap = nullptr;
  mAvailableLayers = 0;
  for (TLayer& layer : mLayers) layer = TLayer();
  mTopologyType = 0;
  mSetCount = 0;
  mCRIter = mCDIter = mCDMethod = mDefaultCGT = mMaxAttachmentDistance = 0;
  mNumBones = 0;
  mBoneToParticle = nullptr;
  mNumVertices = 0;
  mVertexMap = nullptr;
  mNumBranches = mNumBonesPerBranch = 0;
  mLock = resLock();
}

bool CCPS_Descriptor::Load(const resLock& lock) { return Load(lock, GetMaterialManagerObject()); }

bool CCPS_Descriptor::Load(const resLock& lock, CMaterialManager* materials) {
  if (!BeginLoad(lock, mLock, [this] { Reset(); })) return false;
  // Every read below is checked; the first failure drops everything read so far, so a refused
  // descriptor never reaches a system.
  const auto fail = [this]() {
    Reset();
    return false;
  };

  s32 version = 0;
  if (!ReadInt(lock, "version", version)) return fail();
  (void)version;
  mNumericProfile = 3;
  if (lock.DictFind("numeric_profile").IsValid() && !ReadInt(lock, "numeric_profile", mNumericProfile)) return fail();
  if (mNumericProfile == 0) return fail();

  if (!ReadInt(lock, "num_particles", mNumParticles) || !ReadInt(lock, "num_kp", mNumKP) ||
      !ReadInt(lock, "num_dp", mNumDP))
    return fail();
  // The key particles come first and the dynamic ones fill the rest: the step walks the dynamic
  // range while the collision data is sized by num_dp, so the two must agree.
  if (mNumParticles < 1 || mNumParticles > kMaxParticles || mNumKP < 0 || mNumKP > mNumParticles || mNumDP < 0 ||
      mNumKP + mNumDP != mNumParticles)
    return fail();

  if (!ReadFiniteFloat(lock, "total_mass", mTotalMass) || !ReadFiniteFloat(lock, "air_drag_coeff", mAirDrag) ||
      !ReadFiniteFloat(lock, "rigidity", mRigidity) || !ReadFiniteFloat(lock, "particle_radius", mParticleRadius))
    return fail();
  if (!(mTotalMass > 0.0f) || mParticleRadius < 0.0f) return fail();

  qot::HashStringNS name, materialName;
  if (!ReadId(lock, "name", name) || !ReadId(lock, "mtl_name", materialName)) return fail();
  if (!ReadFloats(lock, "pivot_pq", mPivot, 7)) return fail();
  for (float f : mPivot)
    if (!std::isfinite(f)) return fail();

  // Every particle needs its record: the stride is 44 bytes whatever width the array declares.
  TBytes particles, indexMap;
  if (!ReadBytes(lock, "vec_particle_data", false, particles) ||
      particles.mSize != u64(mNumParticles) * kParticleRecordSize || !particles.mData)
    return fail();
  mParticleData = particles.mData;
  // The floats the system reads: the weight and the rest position. A rest position far past any
  // world would overflow the squared distances of the first relaxation.
  for (s32 i = 0; i < mNumParticles; ++i) {
    const GVec3<float> rest = GetRecordPosition(u32(i));
    if (!std::isfinite(GetWeight(u32(i))) || !Within(rest.x) || !Within(rest.y) || !Within(rest.z)) return fail();
  }
  if (!ReadBytes(lock, "map_particle_idx_e2i", false, indexMap)) return fail();
  mParticleIndexMap = indexMap.mData;

  const resLock geometry = lock.DictFind("collision_geometry");
  if (geometry.GetType() != res::TYPE_DICT || !ReadInt(geometry, "available_layers", mAvailableLayers)) return fail();
  const resLock layers = geometry.DictFind("vec_layers");
  for (u32 i = 0; i < kLayerCount; ++i) {
    if (!(mAvailableLayers & (1 << i))) continue;
    if (layers.GetType() != res::TYPE_ARRAY || layers.GetElemSize() != 0) return fail();
    const resLock entry = layers.Item(i);
    TLayer& layer = mLayers[i];
    TBytes indices;
    if (entry.GetType() != res::TYPE_DICT || !ReadUInt(entry, "num_primitives", layer.mNumPrimitives) ||
        !ReadUInt(entry, "primitive_size", layer.mPrimitiveSize) || !ReadBytes(entry, "vec_indices", false, indices))
      return fail();
    // A layer without indices keeps its count and is never read.
    if (!indices.mPresent) continue;
    const u64 count = u64(layer.mNumPrimitives) * layer.mPrimitiveSize;
    if (indices.mSize != count * 2 || !IndicesInRange(indices.mData, count, mNumParticles)) return fail();
    const u32 used = UsedPrimitiveSize(i);
    if (used && layer.mNumPrimitives && layer.mPrimitiveSize != used) return fail();
    layer.mIndices = count ? indices.mData : nullptr;
  }

  if (!ReadInt(lock, "topology_type", mTopologyType)) return fail();

  const resLock sets = lock.DictFind("vec_dcs");
  if (sets.IsValid()) {
    if (sets.GetType() != res::TYPE_ARRAY || (sets.GetSize() && sets.GetElemSize())) return fail();
    const u32 count = sets.GetSize();
    if (count) {
      mSets = cfg::CreateObjects<TDistanceConstraintSet>(0, count);
      if (!mSets) return fail();
      mSetCount = s32(count);
    }
    for (u32 i = 0; i < count; ++i) {
      const resLock entry = sets.Item(i);
      TDistanceConstraintSet& set = mSets[i];
      TBytes constraints;
      if (entry.GetType() != res::TYPE_DICT || !ReadInt(entry, "type", set.mType) ||
          !ReadFiniteFloat(entry, "intensity", set.mIntensity) || !ReadBytes(entry, "vec_dc", false, constraints))
        return fail();
      // The count is the array's element count; each element must be a whole 12-byte record.
      const u32 elements = constraints.mPresent ? entry.DictFind("vec_dc").GetSize() : 0;
      if (constraints.mSize != u64(elements) * kConstraintSize) return fail();
      set.mCount = s32(elements);
      set.mConstraints = elements ? constraints.mData : nullptr;
      for (u32 c = 0; c < elements; ++c) {
        const TConstraint k = GetConstraint(set, c);
        if (k.mA < 0 || k.mA >= mNumParticles || k.mB < 0 || k.mB >= mNumParticles) return fail();
        if (!Within(k.mRestLength) || !std::isfinite(k.mShare)) return fail();
      }
    }
  }

  if (!ReadInt(lock, "cr_iter", mCRIter) || !ReadInt(lock, "cd_iter", mCDIter) ||
      !ReadInt(lock, "cd_method", mCDMethod) || !ReadInt(lock, "default_cgt", mDefaultCGT) ||
      !ReadInt(lock, "max_attachment_distance", mMaxAttachmentDistance))
    return fail();
  if (mCRIter > kMaxIterations || mCDIter > kMaxIterations) return fail();

  const resLock gd = lock.DictFind("GD_Descriptor");
  if (gd.IsValid()) {
    if (gd.GetType() != res::TYPE_DICT || !ReadInt(gd, "topology_type", mTopologyType)) return fail();
    TBytes boneMap;
    switch (mTopologyType) {
      case 1:
      case 3:
        // The bone frames follow particles 0, 1, ...: one particle per bone.
        if (!ReadInt(gd, "num_bones", mNumBones) || mNumBones < 0 || mNumBones > mNumParticles) return fail();
        if (!ReadBoneIds(gd, mNumBones, mBoneIds, mBoneIdCount)) return fail();
        if (mTopologyType == 3 &&
            (!ReadInt(gd, "num_branches", mNumBranches) || !ReadInt(gd, "num_bones_per_branch", mNumBonesPerBranch)))
          return fail();
        if (!ReadBytes(gd, "map_bone2particle", true, boneMap)) return fail();
        mBoneToParticle = boneMap.mData;
        break;
      case 2: {
        TBytes vertexMap;
        // Vertex i is drawn at particle i, and the map names particles.
        if (!ReadInt(gd, "num_vertices", mNumVertices) || mNumVertices < 0 || mNumVertices > mNumParticles ||
            !ReadBytes(gd, "map_vo2pi", true, vertexMap))
          return fail();
        if (vertexMap.mSize != u64(mNumVertices) * 2 || !IndicesInRange(vertexMap.mData, u64(mNumVertices), mNumParticles))
          return fail();
        // Handed out as an array of 16-bit values.
        if (vertexMap.mData && reinterpret_cast<std::uintptr_t>(vertexMap.mData) % alignof(s16) != 0) return fail();
        mVertexMap = reinterpret_cast<const s16*>(vertexMap.mData);
        break;
      }
      default:
        break;
    }
  }

  // Resolved last, once the whole descriptor is known good: the material table never shrinks.
  if (materials && !materialName.IsEmpty()) {
    const s32 index = materials->FindOrAdd(materialName);
    mMaterialIndex = index < 0 ? 0 : index;
  }
  mValid = 1;
  return true;
}

qot::HashStringNS CCPS_Descriptor::GetBoneId(s32 index) const {
  if (index < 0 || index >= mBoneIdCount || !mBoneIds) return qot::HashStringNS();
  return mBoneIds[index];
}

float CCPS_Descriptor::GetWeight(u32 particle) const {
  return LoadFloat(mParticleData + u64(particle) * kParticleRecordSize + 4);
}

GVec3<float> CCPS_Descriptor::GetRecordPosition(u32 particle) const {
  return LoadVec3(mParticleData + u64(particle) * kParticleRecordSize + 16);
}

CCPS_Descriptor::TConstraint CCPS_Descriptor::GetConstraint(const TDistanceConstraintSet& set, u32 index) const {
  const u8* p = set.mConstraints + u64(index) * kConstraintSize;
  return {LoadS16(p), LoadS16(p + 2), LoadFloat(p + 4), LoadFloat(p + 8)};
}

s16 CCPS_Descriptor::GetLayerIndex(u32 layer, u32 k) const { return LoadS16(mLayers[layer].mIndices + u64(k) * 2); }

GPosQuat<float> CCPS_Descriptor::GetPivot() const {
  return GPosQuat<float>(GVec3<float>(mPivot[0], mPivot[1], mPivot[2]),
                         numeric::TQuaternion<float>(mPivot[3], mPivot[4], mPivot[5], mPivot[6]));
}

}  // namespace qoz::phy
