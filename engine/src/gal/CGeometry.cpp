#include "gal/CGeometry.h"

#include <cmath>
#include <cstring>

#include "gal/CRenderAPI.h"
#include "gal/CRenderManager.h"
#include "gal/ObjectPools.h"
#include "gal/Stats.h"
#include "qot/dtl/algorithm.h"
#include "qot/half.h"
#include "qot/mem/CreateObjects.h"
#include "qot/mem/memory.h"
#include "qot/modules/Services.h"
#include "res/EType.h"
#include "sal/gpu_device.h"
#include "SkinPaletteSplit.h"

namespace qoz::gal {

namespace {

constexpr float kFloatMax = 3.4028235e38f;
// Bytes of each stream in the buffer (and the interleaved layout) and in the planar "Compressed" one.
constexpr u32 kFloatSizes[13] = {0, 12, 12, 12, 12, 4, 8, 8, 4, 16, 16, 16, 16};
constexpr u32 kCompressedSizes[13] = {0, 12, 6, 6, 1, 4, 4, 4, 4, 8, 16, 16, 16};
constexpr u32 kAllStreams = 0x1FFEu;

const qot::HashStringConst kFormat("Format");
const qot::HashStringConst kCompressed("Compressed");
const qot::HashStringConst kVertexFormat("VertexFormat");
const qot::HashStringConst kSubsets("Subsets");
const qot::HashStringConst kIndices("Indices");
const qot::HashStringConst kVertices("Vertices");
const qot::HashStringConst kBV("BV");
const qot::HashStringConst kMin("Min");
const qot::HashStringConst kMax("Max");
const qot::HashStringConst kSphere("Sphere");
const qot::HashStringConst kSkl("Skl");
const qot::HashStringConst kXForm("XForm");
const qot::HashStringConst kPosition("Position");
const qot::HashStringConst kRotation("Rotation");
const qot::HashStringConst kPhysicsInfo("PhysicsInfo");
const qot::HashStringConst kMapF2O("MapF2O");
const qot::HashStringConst kMtlID("MtlID");
const qot::HashStringConst kRangeIdx("RangeIdx");
const qot::HashStringConst kRangeVtx("RangeVtx");
const qot::HashStringConst kMaxBonesPerVertex("MaxBonesPerVertex");

const qot::HashStringConst kGeometryType("Geometry");

CRenderManager* Manager() {
  CRenderAPI* api = qot::GetRenderAPI();
  return api ? api->GetRenderManager() : nullptr;
}

// n numbers from a numeric array or an array of number cells; false when the cell holds fewer.
template <class T>
bool ReadNumbers(const resLock& cell, T* out, u32 n) {
  if (!cell.IsValid()) return false;
  const u32 type = cell.GetType();
  const bool numeric = type == res::TYPE_UINT || type == res::TYPE_INT || type == res::TYPE_FLOAT;
  if (numeric && cell.GetSize() >= n) {
    const u32* words = cell.GetUIntPtr();
    if (!words) return false;
    for (u32 i = 0; i < n; ++i) {
      u32 bits;
      std::memcpy(&bits, words + i, 4);
      if constexpr (sizeof(T) == 4 && T(0.5) != T(0)) {
        float f;
        if (type == res::TYPE_FLOAT) std::memcpy(&f, &bits, 4);
        else f = type == res::TYPE_INT ? float(s32(bits)) : float(bits);
        out[i] = f;
      } else {
        out[i] = type == res::TYPE_FLOAT ? T(0) : T(bits);
      }
    }
    return true;
  }
  if (!cell.cell->IsCellArray() || cell.GetSize() < n) return false;
  for (u32 i = 0; i < n; ++i) {
    const resLock item = cell.Item(i);
    if constexpr (T(0.5) != T(0)) out[i] = item.AsFloat(0.0f);
    else out[i] = item.AsUInt(0);
  }
  return true;
}

void ReadFloatsOr(const resLock& cell, float* out, u32 n) {
  float values[16];
  if (ReadNumbers(cell, values, n)) std::memcpy(out, values, n * 4);
}

// The bytes of a binary array (any element width), or of nothing.
struct TBytes {
  const u8* data = nullptr;
  u64 size = 0;
  u32 width = 0;
};
TBytes Bytes(const resLock& cell) {
  TBytes out;
  if (!cell.IsValid() || !cell.cell->IsBinArray()) return out;
  out.data = cell.GetBinPtr();
  if (!out.data) return out;
  out.width = cell.cell->GetWidth();
  out.size = u64(out.width) * cell.GetSize();
  return out;
}

u32 LayoutSize(u32 format, const u32 (&sizes)[13]) {
  u32 size = 0;
  for (u32 s = 1; s <= 12; ++s)
    if ((format >> s) & 1u) size += sizes[s];
  return size;
}

float Half(const u8* at) {
  u16 h;
  std::memcpy(&h, at, 2);
  float f;
  qot::HalfToFloat(&f, &h, 1);
  return f;
}

const u8* StreamAt(const CGeometryData& data, u32 stream, u32 element) {
  const CGeometryData::TStream& s = data.GetStream(stream);
  return s.mBegin + u64(element) * s.mStride;
}

}  // namespace

CGeometry::CGeometry(const qot::HashStringNS& name) : CResource(name, Resource::kGeometry) {
  ResetBounds();
  ++Stats().mLiveGeometries;
}

CGeometry::~CGeometry() {
  Unload();
  mSubSets.free_mem();
  mWeldMap.free_mem();
  --Stats().mLiveGeometries;
}

CGeometry::TRef CGeometry::Create(const qot::HashStringNS& name, const TResourceLoader& loader,
                                  const dtl::any& argument, bool loadNow) {
  TRef geometry(CreatePooled<CGeometry>(kGeometryType, 1, 4096, "CGeometry", name));
  if (!geometry) return TRef();
  geometry->SetLoader(loader, argument);
  if (loadNow && !geometry->Load()) return TRef();
  return geometry;
}

void CGeometry::Destroy() { DestroyPooled(kGeometryType, this); }

CGeometry* CGeometry::Find(const qot::HashStringNS& name) {
  return static_cast<CGeometry*>(FindPooledResource(kGeometryType, name));
}

bool CGeometry::ReloadAll() { return ReloadPooledResources(kGeometryType); }

bool CGeometry::InvalidateAll() { return InvalidatePooledResources(kGeometryType); }

u32 CGeometry::GetLiveCount() { return CountPooledObjects(kGeometryType); }

bool CGeometry::DescriptionLoader(CResource* resource, const dtl::any& argument) {
  const TDescription* description = argument.get<TDescription>();
  if (!resource || resource->GetKind() != Resource::kGeometry || !description) return false;
  return static_cast<CGeometry*>(resource)->LoadDescription(description->mRoot, description->mFormatMask);
}

void CGeometry::ResetBounds() {
  for (u32 a = 0; a < 3; ++a) {
    mBoxMin[a] = kFloatMax;
    mBoxMax[a] = -kFloatMax;
    mSphere[a] = 0.0f;
  }
  mSphere[3] = kFloatMax;
}

void CGeometry::SetMapF2O(const u32* values, u32 count) {
  if (mMapF2O) qot::mem::Free(mMapF2O, nullptr);
  mMapF2O = nullptr;
  mMapF2OCount = 0;
  if (!values || count == 0 || count > 0x3FFFFFFFu) return;
  mMapF2O = static_cast<u32*>(qot::mem::Alloc(count * 4u, 0, nullptr));
  if (!mMapF2O) return;
  std::memcpy(mMapF2O, values, count * 4u);
  mMapF2OCount = count;
}

void CGeometry::Unload() {
  mSkinPoses.free_mem();
  if (mBuffer && mRange >= 0) mBuffer->FreeRange(mRange);
  mBuffer.reset();
  if (mSharedRange)
    if (CRenderManager* manager = Manager()) manager->DropUnreferencedGeometryBuffers();
  mRange = -1;
  mSharedRange = 0;
  ResetBounds();
  SetMapF2O(nullptr, 0);
  CResource::Unload();
}

u32 CGeometry::GetMemorySize() const {
  if (!mBuffer) return 0;
  u64 size = sizeof(CGeometry) + 96ull * mSkinPoses.capacity() + 52ull * mSubSets.capacity() +
             4ull * mWeldMap.capacity();
  size += u64(mBuffer->GetStride()) * GetVertexCount() + 2ull * GetIndexCount();
  return size > 0xFFFFFFFFull ? 0xFFFFFFFFu : u32(size);
}

u32 CGeometry::GetFirstVertex() const {
  const CGeometryBuffer::TRange* range = mBuffer ? mBuffer->GetRange(mRange) : nullptr;
  return range && range->mFirstVertex >= 0 ? u32(range->mFirstVertex) : 0;
}
u32 CGeometry::GetVertexCount() const {
  const CGeometryBuffer::TRange* range = mBuffer ? mBuffer->GetRange(mRange) : nullptr;
  return range ? range->mVertexCount : 0;
}
u32 CGeometry::GetFirstIndex() const {
  const CGeometryBuffer::TRange* range = mBuffer ? mBuffer->GetRange(mRange) : nullptr;
  return range && range->mFirstIndex >= 0 ? u32(range->mFirstIndex) : 0;
}
u32 CGeometry::GetIndexCount() const {
  const CGeometryBuffer::TRange* range = mBuffer ? mBuffer->GetRange(mRange) : nullptr;
  return range ? range->mIndexCount : 0;
}

CGeometryData* CGeometry::GetVertexFormat() { return mBuffer ? &mBuffer->GetStreams() : nullptr; }

int CGeometry::Setup(u32 primitiveType, u32 vertexFormat, u32 usage) {
  Unload();
  mLoaded = true;
  ++mChangeCounter;
  mPrimitiveType = primitiveType;
  mVertexFormat = vertexFormat;
  mBuffer = CGeometryBuffer::Create(vertexFormat, usage, 32);
  mSubSets.clear();
  return 1;
}

u32 CGeometry::AddSubSet(const qot::HashStringNS& material, const u8* palette, u32 paletteLength) {
  CSubSet subset;
  subset.mMaterial = material;
  subset.mFirstIndex = subset.mEndIndex = GetIndexCount();
  subset.mFirstVertex = subset.mEndVertex = GetVertexCount();
  if (palette && paletteLength) subset.mPalette.assign(palette, palette + paletteLength);
  mSubSets.push_back(subset);
  return mSubSets.size() - 1;
}

int CGeometry::ResizeSubSet(u32 index, u32 vertexCount, u32 indexCount) {
  if (!mBuffer || index >= mSubSets.size()) return 0;
  if (mRange < 0 || !mBuffer->GetRange(mRange)) {
    mRange = mBuffer->AllocRange(vertexCount, indexCount);
    if (mRange < 0) return 0;
  }
  if (mBuffer->GetRangeCount() != 1) return 0;
  CSubSet& subset = mSubSets[index];
  const bool last = index + 1 == mSubSets.size();
  if (!last && (vertexCount > subset.mVertexCapacity || indexCount > subset.mIndexCapacity)) return 0;
  const u64 vertexEnd = u64(subset.mFirstVertex) + vertexCount;
  const u64 indexEnd = u64(subset.mFirstIndex) + indexCount;
  if (vertexEnd > 0xFFFFFFFFull || indexEnd > 0xFFFFFFFFull) return 0;
  if (vertexEnd != GetVertexCount() || indexEnd != GetIndexCount()) {
    // Earlier subsets keep their place: the range ends where this one now ends.
    if (!mBuffer->ResizeRange(mRange, u32(vertexEnd), u32(indexEnd))) return 0;
  }
  subset.mEndVertex = u32(vertexEnd);
  subset.mEndIndex = u32(indexEnd);
  subset.mVertexCapacity = subset.mVertexCapacity > vertexCount ? subset.mVertexCapacity : vertexCount;
  subset.mIndexCapacity =
      indexCount == 0 ? 0 : (subset.mIndexCapacity > indexCount ? subset.mIndexCapacity : indexCount);
  return 1;
}

int CGeometry::Lock(u32 mode, s32 index) {
  if (!mBuffer) return 0;
  u32 firstIndex = GetFirstIndex(), indexCount = GetIndexCount();
  u32 firstVertex = GetFirstVertex(), vertexCount = GetVertexCount();
  if (index >= 0) {
    if (u32(index) >= mSubSets.size()) return 0;
    const CSubSet& subset = mSubSets[u32(index)];
    firstIndex += subset.mFirstIndex;
    indexCount = subset.GetIndexCount();
    firstVertex += subset.mFirstVertex;
    vertexCount = subset.GetVertexCount();
  }
  // A lock of no elements would reach to the buffer's end: nothing is locked for it.
  const bool indices = indexCount > 0;
  const bool vertices = vertexCount > 0;
  if (indices && !(mode == CGeometryBuffer::kLockRead ? mBuffer->LockIndicesRead(firstIndex, indexCount)
                                                      : mBuffer->LockIndices(mode, firstIndex, indexCount)))
    return 0;
  if (vertices && !(mode == CGeometryBuffer::kLockRead
                        ? mBuffer->LockVerticesRead(firstVertex, vertexCount, kAllStreams)
                        : mBuffer->LockVertices(mode, firstVertex, vertexCount, kAllStreams))) {
    if (indices) mBuffer->UnlockIndicesRead();
    return 0;
  }
  return 1;
}

int CGeometry::LockRead(s32 subset) { return Lock(CGeometryBuffer::kLockRead, subset); }

int CGeometry::Unlock(u32 boundingVolume, float minX, float minY, float minZ, float maxX, float maxY, float maxZ,
                      float radius) {
  int result = 0;
  if (mBuffer) {
    result = mBuffer->UnlockIndices();
    if (result) result = mBuffer->UnlockVertices();
  }
  SetBoundingVolume(boundingVolume, minX, minY, minZ, maxX, maxY, maxZ, radius);
  return result;
}

void CGeometry::SetBoundingVolume(u32 kind, float minX, float minY, float minZ, float maxX, float maxY, float maxZ,
                                  float radius) {
  if (kind == kBVKeep) return;
  if (kind == kBVGiven) {
    mBoxMin[0] = minX, mBoxMin[1] = minY, mBoxMin[2] = minZ;
    mBoxMax[0] = maxX, mBoxMax[1] = maxY, mBoxMax[2] = maxZ;
    mSphere[0] = mSphere[1] = mSphere[2] = 0.0f;
    mSphere[3] = radius;
    return;
  }
  if (kind == kBVInfinite) {
    for (u32 a = 0; a < 3; ++a) {
      mBoxMin[a] = -kFloatMax;
      mBoxMax[a] = kFloatMax;
      mSphere[a] = 0.0f;
    }
    mSphere[3] = kFloatMax;
    return;
  }
  ResetBounds();
  const u32 count = GetVertexCount();
  if (mBuffer && count && mBuffer->LockVerticesRead(GetFirstVertex(), count, kAllStreams)) {
    const CGeometryData& data = mBuffer->GetStreams();
    if (data.mStreamMask & 2u) {
      for (u32 v = 0; v < count; ++v) {
        float p[3];
        std::memcpy(p, StreamAt(data, 1, v), 12);
        for (u32 a = 0; a < 3; ++a) {
          if (p[a] < mBoxMin[a]) mBoxMin[a] = p[a];
          if (p[a] > mBoxMax[a]) mBoxMax[a] = p[a];
        }
      }
      float d2 = 0.0f;
      for (u32 a = 0; a < 3; ++a) {
        mSphere[a] = (mBoxMin[a] + mBoxMax[a]) * 0.5f;
        const float d = mBoxMax[a] - mSphere[a];
        d2 += d * d;
      }
      mSphere[3] = std::sqrt(d2);
    }
    mBuffer->UnlockVerticesRead();
  }
  ComputeSkinPoseBounds();
}

void CGeometry::FitSphere(const GVec3<float>* points, u32 count, u32 iterations, GVec3<float>& centre,
                          float& radius) {
  centre = GVec3<float>(0, 0, 0);
  radius = 0.0f;
  if (!points || count == 0) return;
  GVec3<float> mean(0, 0, 0);
  for (u32 i = 0; i < count; ++i) mean = mean + points[i];
  const float inv = 1.0f / float(count);
  mean = GVec3<float>(mean.x * inv, mean.y * inv, mean.z * inv);
  GVec3<float> c = mean;
  float r = 0.0f;
  for (u32 it = 0; it < iterations; ++it) {
    GVec3<float> dirs(0, 0, 0);
    float sum = 0.0f;
    for (u32 i = 0; i < count; ++i) {
      const GVec3<float> d = c - points[i];
      const float len = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
      if (len <= 1e-6f) continue;
      dirs = dirs + GVec3<float>(d.x / len, d.y / len, d.z / len);
      sum += len;
    }
    r = sum * inv;
    const GVec3<float> next(mean.x + r * dirs.x * inv, mean.y + r * dirs.y * inv, mean.z + r * dirs.z * inv);
    const bool settled =
        std::fabs(next.x - c.x) <= 0.01f && std::fabs(next.y - c.y) <= 0.01f && std::fabs(next.z - c.z) <= 0.01f;
    c = next;
    if (settled) break;
  }
  centre = c;
  radius = r;
}

void CGeometry::BuildWeldMap() {
  if (!mBuffer || (mVertexFormat & VertexFormat::kSkinned) != VertexFormat::kSkinned) return;
  const u32 count = GetVertexCount();
  // The map and its sort keep vertex numbers in 16 bits.
  if (GetFirstVertex() != 0 || count == 0 || count > 0xFFFF || !mBuffer->LockVerticesRead(0, count, kAllStreams))
    return;
  const CGeometryData& data = mBuffer->GetStreams();
  if (data.mStreamMask & 2u) {
    const u32 v = data.mVertexCount < count ? data.mVertexCount : count;
    mWeldMap.clear();
    mWeldMap.resize(v, 0xFFFFu);
    dtl::vector<u16> order;
    order.resize(v, u16(0));
    for (u32 i = 0; i < v; ++i) order[i] = u16(i);
    auto position = [&data](u16 i) { return StreamAt(data, 1, i); };
    dtl::heap_sort(order.begin(), order.end(),
                   [&position](u16 a, u16 b) { return std::memcmp(position(a), position(b), 12) < 0; });
    for (u32 i = 1; i < v; ++i) {
      float a[3], b[3];
      std::memcpy(a, position(order[i - 1]), 12);
      std::memcpy(b, position(order[i]), 12);
      if (a[0] != b[0] || a[1] != b[1] || a[2] != b[2]) continue;
      const u16 lo = order[i - 1] < order[i] ? order[i - 1] : order[i];
      const u16 hi = order[i - 1] < order[i] ? order[i] : order[i - 1];
      mWeldMap[hi] = lo;
    }
  }
  mBuffer->UnlockIndicesRead();
  mBuffer->UnlockVerticesRead();
}

void CGeometry::ComputeSkinPoseBounds() {
  if (!mBuffer || (mVertexFormat & VertexFormat::kSkinned) != VertexFormat::kSkinned || mSkinPoses.empty()) return;
  const u32 count = GetVertexCount();
  if (!count || !mBuffer->LockVerticesRead(GetFirstVertex(), count, kAllStreams)) return;
  const CGeometryData& data = mBuffer->GetStreams();
  const bool readable = (data.mStreamMask & 0x302u) == 0x302u;
  dtl::vector<GVec3<float>> points;
  for (u32 pose = 0; pose < mSkinPoses.size(); ++pose) {
    TSkinPose& skin = mSkinPoses[pose];
    skin.mBV[0] = skin.mBV[1] = skin.mBV[2] = 0.0f;
    skin.mBV[3] = -1.0f;
    if (!readable) continue;
    points.clear();
    for (const CSubSet& subset : mSubSets) {
      const u32 end = subset.mEndVertex < count ? subset.mEndVertex : count;
      for (u32 v = subset.mFirstVertex; v < end; ++v) {
        const u8* bones = StreamAt(data, 8, v);
        float weights[4];
        std::memcpy(weights, StreamAt(data, 9, v), 16);
        bool bound;
        if (subset.mPalette.empty()) {
          bound = bones[0] == pose || bones[1] == pose;
        } else {
          const u32 n = subset.mPalette.size();
          bound = (bones[0] < n && subset.mPalette[bones[0]] == pose) ||
                  (bones[1] < n && subset.mPalette[bones[1]] == pose && weights[1] != 0.0f);
        }
        if (!bound) continue;
        GVec3<float> p;
        std::memcpy(&p.x, StreamAt(data, 1, v), 12);
        points.push_back(p);
      }
    }
    if (points.empty()) continue;
    GVec3<float> centre;
    float radius;
    FitSphere(points.data(), points.size(), 10, centre, radius);
    const float* m = skin.mXForm;
    for (u32 row = 0; row < 3; ++row)
      skin.mBV[row] = m[row * 4] * centre.x + m[row * 4 + 1] * centre.y + m[row * 4 + 2] * centre.z + m[row * 4 + 3];
    skin.mBV[3] = radius;
  }
  mBuffer->UnlockVerticesRead();
}

bool CGeometry::LoadDescription(const resLock& root, u32 formatMask) {
  Unload();
  mLoaded = true;
  ++mChangeCounter;
  const bool compressed = root.DictFind(kFormat).AsId(qot::HashStringNS()) == kCompressed;
  const u32 fileFormat = root.DictFind(kVertexFormat).AsUInt(0) & kAllStreams;
  mVertexFormat = fileFormat & formatMask;
  mPrimitiveType = 0;

  // Subsets, and the index and vertex counts they add up to.
  mSubSets.clear();
  u32 indexTotal = 0, vertexTotal = 0;
  const resLock subsets = root.DictFind(kSubsets);
  for (u32 i = 0; i < subsets.GetSize(); ++i) {
    const resLock entry = subsets.Item(i);
    CSubSet subset;
    subset.mMaterial = entry.DictFind(kMtlID).AsId(qot::HashStringNS());
    u32 range[2] = {0, 0};
    if (!ReadNumbers(entry.DictFind(kRangeIdx), range, 2) || range[1] < range[0]) {
      sal::GpuLog("mesh description: a subset's \"RangeIdx\" is missing or ends before it begins");
      return false;
    }
    subset.mFirstIndex = range[0];
    subset.mEndIndex = range[1];
    if (!ReadNumbers(entry.DictFind(kRangeVtx), range, 2) || range[1] < range[0]) {
      sal::GpuLog("mesh description: a subset's \"RangeVtx\" is missing or ends before it begins");
      return false;
    }
    subset.mFirstVertex = range[0];
    subset.mEndVertex = range[1];
    subset.mIndexCapacity = subset.GetIndexCount();
    subset.mVertexCapacity = subset.GetVertexCount();
    subset.mSingleBone = entry.DictFind(kMaxBonesPerVertex).AsUInt(4) == 1 ? 1 : 0;
    const TBytes palette = Bytes(entry.DictFind(kSkl));
    if (palette.size) subset.mPalette.assign(palette.data, palette.data + palette.size);
    if (subset.mEndIndex > indexTotal) indexTotal = subset.mEndIndex;
    if (subset.mEndVertex > vertexTotal) vertexTotal = subset.mEndVertex;
    mSubSets.push_back(subset);
  }

  // Indices: exactly the count the subsets cover, each naming a vertex that exists.
  const resLock indexCell = root.DictFind(kIndices);
  const TBytes indexBytes = Bytes(indexCell);
  if (indexCell.IsValid() && !indexCell.cell->IsBinArray() && indexCell.GetSize() != 0) return false;
  if (indexBytes.size % 2 != 0 || indexBytes.size / 2 != indexTotal) {
    sal::GpuLog("mesh description: \"Indices\" does not hold the subsets' index count");
    return false;
  }
  dtl::vector<u16> indices;
  if (!indices.resize(indexTotal, u16(0))) return false;
  if (indexTotal) std::memcpy(indices.data(), indexBytes.data, indexTotal * 2u);
  if (compressed) {
    u16 sum = 0;
    for (u16& index : indices) index = sum = u16(sum + index);
    if (mSubSets.size() > 1) {
      u32 shift = 0;
      for (u32 k = 1; k < mSubSets.size(); ++k) {
        shift += mSubSets[k - 1].GetVertexCount();
        const CSubSet& subset = mSubSets[k];
        for (u32 i = subset.mFirstIndex; i < subset.mEndIndex; ++i) indices[i] = u16(indices[i] + shift);
      }
    }
  }
  for (u16 index : indices)
    if (index >= vertexTotal) {
      sal::GpuLog("mesh description: an index names a vertex past the vertex count");
      return false;
    }

  // Vertices: the element width holds the layout's attributes and there are exactly N elements.
  const TBytes vertexBytes = Bytes(root.DictFind(kVertices));
  const u32 layoutSize = LayoutSize(fileFormat, compressed ? kCompressedSizes : kFloatSizes);
  const u64 elements = vertexBytes.width ? vertexBytes.size / vertexBytes.width : 0;
  if ((layoutSize && elements != vertexTotal) || (vertexTotal && vertexBytes.width < layoutSize)) {
    sal::GpuLog("mesh description: \"Vertices\" does not hold the subsets' vertices in its layout");
    return false;
  }
  if (compressed && (mVertexFormat & VertexFormat::kBiTangent) && (mVertexFormat & VertexFormat::kNormal) &&
      !(fileFormat & VertexFormat::kTangent)) {
    sal::GpuLog("mesh description: a compressed bitangent needs the tangents");
    return false;
  }
  // Source of attribute s: element i at base[s] + i * stride[s].
  u64 base[13] = {}, stride[13] = {};
  {
    u64 at = 0;
    for (u32 s = 1; s <= 12; ++s) {
      if (!((fileFormat >> s) & 1u)) continue;
      base[s] = at;
      stride[s] = compressed ? kCompressedSizes[s] : vertexBytes.width;
      at += compressed ? u64(vertexTotal) * kCompressedSizes[s] : kFloatSizes[s];
    }
  }
  // Bone indices stay inside their subset's palette.
  if ((fileFormat & VertexFormat::kBone) && vertexTotal) {
    for (const CSubSet& subset : mSubSets) {
      if (subset.mPalette.empty()) continue;
      for (u32 v = subset.mFirstVertex; v < subset.mEndVertex; ++v) {
        const u8* bones = vertexBytes.data + base[8] + v * stride[8];
        for (u32 b = 0; b < 4; ++b)
          if (bones[b] >= subset.mPalette.size()) {
            sal::GpuLog("mesh description: a bone index past its subset's palette");
            return false;
          }
      }
    }
  }

  // Subsets binding more bones than a draw skins with are cut into palettes that fit.
  TSkinSplit split;
  bool splitDone = false;
  if ((fileFormat & VertexFormat::kSkinned) == VertexFormat::kSkinned &&
      (mVertexFormat & VertexFormat::kBone) && vertexTotal) {
    const resLock poses = root.DictFind(kSkl);
    TSkinStreams streams;
    streams.mBones = vertexBytes.data;
    streams.mBoneBase = base[8];
    streams.mBoneStride = stride[8];
    streams.mWeights = vertexBytes.data;
    streams.mWeightBase = base[9];
    streams.mWeightStride = stride[9];
    streams.mHalfWeights = compressed;
    const u32 poseCount = poses.GetType() == res::TYPE_DICT ? poses.GetSize() : 0;
    splitDone = SplitSkinPalettes(mSubSets, indices, vertexTotal, poseCount, streams, split) == ESkinSplit::kSplit;
  }
  if (splitDone) {
    mSubSets.swap(split.mSubSets);
    indices.swap(split.mIndices);
    vertexTotal = split.mSource.size();
    indexTotal = indices.size();
  }

  CRenderManager* manager = Manager();
  bool placed;
  if (manager) {
    placed = manager->GetSharedGeometryBuffer(mPrimitiveType, mVertexFormat, vertexTotal, indexTotal, mRange,
                                              mBuffer) != 0;
  } else {
    mBuffer = CGeometryBuffer::Create(mVertexFormat, 0, 32);
    mRange = mBuffer ? mBuffer->AllocRange(vertexTotal, indexTotal) : -1;
    placed = mRange >= 0;
  }
  if (!placed) {
    // Without its vertices the geometry cannot be drawn: a load that got no room did not happen.
    mBuffer.reset();
    mRange = -1;
    sal::GpuLog("mesh description: no buffer has room for the geometry's vertices and indices");
    return false;
  }
  {
    mSharedRange = manager ? 1 : 0;
    const u32 firstVertex = GetFirstVertex();
    if (indexTotal && mBuffer->LockIndices(CGeometryBuffer::kLockWrite, GetFirstIndex(), indexTotal)) {
      u8* out = mBuffer->GetStreams().GetStream(0).mBegin;
      for (u32 i = 0; i < indexTotal; ++i) {
        const u16 value = u16(indices[i] + firstVertex);
        std::memcpy(out + i * 2u, &value, 2);
      }
      mBuffer->UnlockIndices();
    }
    indices.free_mem();
    if (vertexTotal && mBuffer->LockVertices(CGeometryBuffer::kLockWrite, firstVertex, vertexTotal, kAllStreams)) {
      const CGeometryData& data = mBuffer->GetStreams();
      for (u32 s = 1; s <= 12; ++s) {
        if (!((mVertexFormat >> s) & 1u)) continue;
        for (u32 v = 0; v < vertexTotal; ++v) {
          u8* out = const_cast<u8*>(StreamAt(data, s, v));
          const u64 from = splitDone ? split.mSource[v] : v;
          const u8* in = vertexBytes.data + base[s] + from * stride[s];
          if (splitDone && s == 8) {
            std::memcpy(out, split.mBones.data() + u64(v) * 4u, 4);
          } else if (!compressed || s == 1 || s == 5 || s == 8 || s >= 10) {
            std::memcpy(out, in, kFloatSizes[s]);
          } else if (s == 4) {
            if (!(mVertexFormat & VertexFormat::kNormal)) continue;
            const u8* n = vertexBytes.data + base[2] + from * stride[2];
            const u8* t = vertexBytes.data + base[3] + from * stride[3];
            const float nx = Half(n), ny = Half(n + 2), nz = Half(n + 4);
            const float tx = Half(t), ty = Half(t + 2), tz = Half(t + 4);
            const float sign = in[0] == 0 ? -1.0f : 1.0f;
            const float b[3] = {(ny * tz - nz * ty) * sign, (nz * tx - nx * tz) * sign, (nx * ty - ny * tx) * sign};
            std::memcpy(out, b, 12);
          } else {
            float values[4];
            const u32 n = kFloatSizes[s] / 4;
            for (u32 k = 0; k < n; ++k) values[k] = Half(in + k * 2);
            std::memcpy(out, values, n * 4);
          }
        }
      }
      mBuffer->UnlockVertices();
    }
    BuildWeldMap();
    if ((mVertexFormat & VertexFormat::kSkinned) == VertexFormat::kSkinned) mSharedRange = 0;
  }

  const resLock bv = root.DictFind(kBV);
  ReadFloatsOr(bv.DictFind(kMin), mBoxMin, 3);
  ReadFloatsOr(bv.DictFind(kMax), mBoxMax, 3);
  ReadFloatsOr(bv.DictFind(kSphere), mSphere, 4);

  const resLock skeleton = root.DictFind(kSkl);
  if ((fileFormat & VertexFormat::kSkinned) == VertexFormat::kSkinned && skeleton.IsValid() &&
      skeleton.GetType() == res::TYPE_DICT) {
    const u32 poses = skeleton.GetSize();
    mSkinPoses.resize(poses, TSkinPose());
    for (u32 i = 0; i < mSkinPoses.size(); ++i) {
      TSkinPose& pose = mSkinPoses[i];
      pose.mBoneName = skeleton.DictKey(i).AsId(qot::HashStringNS());
      const resLock value = skeleton.DictVal(i);
      ReadFloatsOr(value.DictFind(kXForm), pose.mXForm, 12);
      ReadFloatsOr(value.DictFind(kPosition), pose.mPosition, 3);
      ReadFloatsOr(value.DictFind(kRotation), pose.mRotation, 4);
      ReadFloatsOr(value.DictFind(kBV), pose.mBV, 4);
    }
  }

  const resLock map = root.DictFind(kPhysicsInfo).DictFind(kMapF2O);
  if (map.IsValid()) {
    const TBytes bytes = Bytes(map);
    if (bytes.size >= 4) {
      dtl::vector<u32> values;
      if (values.resize(u32(bytes.size / 4), 0u)) {
        std::memcpy(values.data(), bytes.data, values.size() * 4u);
        SetMapF2O(values.data(), values.size());
      }
    } else if ((map.GetType() == res::TYPE_UINT || map.GetType() == res::TYPE_INT) && map.GetSize() > 0) {
      // A numeric array: its words are the values.
      const u32* words = map.GetUIntPtr();
      if (words) {
        dtl::vector<u32> values;
        if (values.resize(map.GetSize(), 0u)) {
          std::memcpy(values.data(), words, values.size() * 4u);
          SetMapF2O(values.data(), values.size());
        }
      }
    }
  }
  // The physics table follows the vertices it was written for to their copies, as far as it reaches.
  if (splitDone && mMapF2O) {
    dtl::vector<u32> values;
    for (u32 v = 0; v < split.mSource.size() && split.mSource[v] < mMapF2OCount; ++v)
      values.push_back(mMapF2O[split.mSource[v]]);
    SetMapF2O(values.data(), values.size());
  }
  // Skinned vertices live in their own buffer and drop the copy the program kept, except where a
  // cloth will copy them: a mesh with a physics table keeps its vertices readable.
  if ((mVertexFormat & VertexFormat::kSkinned) == VertexFormat::kSkinned) {
    const u8 drop = mMapF2O ? 0 : 1;
    mBuffer->Finalise(drop, drop);
  }
  return true;
}

CGeometry::TRef CGeometry::Clone(const CGeometry& source, u32 addFormat, u32 removeFormat, u32 usage) {
  TRef clone = Create(qot::HashStringNS("cloned_") + source.GetName(), TResourceLoader(), dtl::any(), false);
  if (!clone) return clone;
  clone->Setup(source.mPrimitiveType, (addFormat | source.mVertexFormat) & ~removeFormat, usage);
  clone->mSkinPoses = source.mSkinPoses;
  int resized = 1;
  for (const CSubSet& subset : source.mSubSets) {
    const u32 index = clone->AddSubSet(subset.mMaterial, subset.mPalette.data(), subset.mPalette.size());
    resized = clone->ResizeSubSet(index, subset.GetVertexCount(), subset.GetIndexCount());
  }
  CGeometry& from = const_cast<CGeometry&>(source);
  const bool sourceLocked = from.LockRead(-1) != 0;
  const bool cloneLocked = clone->Lock(CGeometryBuffer::kLockWrite, -1) != 0;
  if (sourceLocked && cloneLocked && resized && from.mBuffer && clone->mBuffer) {
    const CGeometryData& in = from.mBuffer->GetStreams();
    const CGeometryData& out = clone->mBuffer->GetStreams();
    const u32 indexCount = from.GetIndexCount() < clone->GetIndexCount() ? from.GetIndexCount() : clone->GetIndexCount();
    const u16 shift = u16(clone->GetFirstVertex() - from.GetFirstVertex());
    if (indexCount && (in.mStreamMask & 1u) && (out.mStreamMask & 1u)) {
      for (u32 i = 0; i < indexCount; ++i) {
        u16 value;
        std::memcpy(&value, StreamAt(in, 0, i), 2);
        value = u16(value + shift);
        std::memcpy(const_cast<u8*>(StreamAt(out, 0, i)), &value, 2);
      }
    }
    const u32 vertexCount =
        from.GetVertexCount() < clone->GetVertexCount() ? from.GetVertexCount() : clone->GetVertexCount();
    const bool sameStreams = from.mVertexFormat == clone->mVertexFormat;
    // Without the same streams the custom attributes are not carried over.
    const u32 streams = sameStreams ? kAllStreams : 0x3FEu;
    for (u32 s = 1; s <= 12; ++s) {
      if (!((streams >> s) & 1u) || !((in.mStreamMask >> s) & 1u) || !((out.mStreamMask >> s) & 1u)) continue;
      for (u32 v = 0; v < vertexCount; ++v)
        std::memcpy(const_cast<u8*>(StreamAt(out, s, v)), StreamAt(in, s, v), kFloatSizes[s]);
    }
  }
  if (sourceLocked) {
    from.mBuffer->UnlockIndicesRead();
    from.mBuffer->UnlockVerticesRead();
  }
  if (cloneLocked) {
    clone->mBuffer->UnlockIndices();
    clone->mBuffer->UnlockVertices();
  }
  std::memcpy(clone->mBoxMin, source.mBoxMin, sizeof source.mBoxMin);
  std::memcpy(clone->mBoxMax, source.mBoxMax, sizeof source.mBoxMax);
  std::memcpy(clone->mSphere, source.mSphere, sizeof source.mSphere);
  // The table's own length, whatever the vertex count.
  clone->SetMapF2O(source.mMapF2O, source.mMapF2OCount);
  return clone;
}

}  // namespace qoz::gal
