#include "gfx/api/CIrradianceVolume.h"

#include <cmath>
#include <cstring>

#include "gfx/api/CSpatialMgr.h"
#include "res/CEditResRef.h"
#include "res/EType.h"

namespace qoz::gfx {

namespace {

const qot::HashStringConst kPropertiesKey("Properties");
const qot::HashStringConst kLightTypeKey("LightType");
const qot::HashStringConst kIrradianceVolumeType("IrradianceVolume");
const qot::HashStringConst kProbesKey("LightProbes");
const qot::HashStringConst kTetrahedraKey("Tetrahedrons");

constexpr float kInsideTolerance = -0.001f;

u32 ReadU32(const u8* p) { return u32(p[0]) | u32(p[1]) << 8 | u32(p[2]) << 16 | u32(p[3]) << 24; }
float ReadF32(const u8* p) {
  const u32 bits = ReadU32(p);
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}
void WriteU32(u8* p, u32 v) {
  p[0] = u8(v);
  p[1] = u8(v >> 8);
  p[2] = u8(v >> 16);
  p[3] = u8(v >> 24);
}
void WriteF32(u8* p, float f) {
  u32 bits;
  std::memcpy(&bits, &f, 4);
  WriteU32(p, bits);
}

// The array's bytes, whatever its element type (numbers or a binary array); empty when the cell
// holds none.
bool ArrayBytes(const resLock& cell, const u8*& begin, u64& bytes) {
  const resLock::TByteRange range = cell.AsTypedArray(resLock::TByteRange());
  if (!range.mBegin || range.mEnd < range.mBegin) return false;
  begin = range.mBegin;
  bytes = u64(range.mEnd - range.mBegin);
  return true;
}

bool Finite(const float* v, u32 n) {
  for (u32 i = 0; i < n; ++i)
    if (!std::isfinite(v[i])) return false;
  return true;
}

}  // namespace

CIrradianceVolume::~CIrradianceVolume() {
  mProbes.free_mem();
  mTetrahedra.free_mem();
}

void CIrradianceVolume::UpdateBounds(int) {
  TKDop dop;
  dop.SetEmpty();
  for (const TProbe& probe : mProbes) {
    float p[phy::col::kNumBoundAxes];
    phy::col::ProjectOnBoundAxes(probe.first, p);
    for (u32 axis = 0; axis < phy::col::kNumBoundAxes; ++axis) dop.Extend(axis, p[axis], p[axis]);
  }
  // An empty volume ends as [-9, 10] on every axis: the empty interval (1, 0) widened.
  for (phy::col::Range<float>& r : dop.mAxis) {
    r.min -= 10.0f;
    r.max += 10.0f;
  }
  if (!mSpatialNode) return;
  mSpatialNode->SetBounds(dop);
  mSpatialNode->MarkDirty();
}

bool CIrradianceVolume::FindTetrahedron(const GVec3<float>& point, s32& cached, float* weights) const {
  const u32 count = mTetrahedra.size();
  if (count == 0) return false;
  if (cached < 0 || u32(cached) >= count) cached = 0;
  for (u32 moves = 0; moves <= kMaxWalk; ++moves) {
    const TTetrahedron& t = mTetrahedra[u32(cached)];
    float lambda[4];
    s32 exit = -1;
    for (u32 i = 0; i < 4; ++i) {
      lambda[i] = t.mRow[i][0] * point.x + t.mRow[i][1] * point.y + t.mRow[i][2] * point.z + t.mRow[i][3];
      if (exit < 0 && lambda[i] < kInsideTolerance) exit = s32(i);
    }
    if (exit < 0) {
      if (weights)
        for (u32 i = 0; i < 4; ++i) weights[i] = lambda[i] / t.mDivisor[i];
      return true;
    }
    if (moves == kMaxWalk) break;
    const s32 next = t.mNeighbour[exit];
    if (next < 0) return false;
    cached = next;
  }
  return false;
}

const float* CIrradianceVolume::GetProbeSH(u32 probe) const {
  return probe < mProbes.size() ? mProbes[probe].second.mSH : nullptr;
}

bool CIrradianceVolume::TetrahedraFit(const dtl::vector<TTetrahedron>& tetrahedra, u32 probeCount) const {
  const u32 count = tetrahedra.size();
  for (const TTetrahedron& t : tetrahedra) {
    for (u32 i = 0; i < 4; ++i) {
      // Every corner indexes the probes and every neighbour the list: the walk and the blend read
      // them as given.
      if (t.mProbe[i] < 0 || u32(t.mProbe[i]) >= probeCount) return false;
      if (t.mNeighbour[i] >= 0 && u32(t.mNeighbour[i]) >= count) return false;
      if (!(t.mDivisor[i] != 0.0f) || !std::isfinite(t.mDivisor[i])) return false;
    }
    if (!Finite(&t.mRow[0][0], 16)) return false;
  }
  return true;
}

bool CIrradianceVolume::SetProbes(const dtl::vector<TProbe>& probes) {
  for (const TProbe& p : probes)
    if (!Finite(&p.first.x, 3) || !Finite(p.second.mSH, 27)) return false;
  // Tetrahedra already read keep pointing inside the probes.
  if (!TetrahedraFit(mTetrahedra, probes.size())) return false;
  mProbes = probes;
  return mProbes.size() == probes.size();
}

bool CIrradianceVolume::SetTetrahedra(const dtl::vector<TTetrahedron>& tetrahedra) {
  if (!TetrahedraFit(tetrahedra, mProbes.size())) return false;
  mTetrahedra = tetrahedra;
  return mTetrahedra.size() == tetrahedra.size();
}

bool LoadIrradianceVolumeDesc(const resLock& description, CIrradianceVolume& volume) {
  const resLock properties = description.DictFind(kPropertiesKey.Get());
  bool ok = true;
  const u8* bytes = nullptr;
  u64 size = 0;
  // The probes first: the tetrahedra are checked against them.
  const resLock probeCell = properties.DictFind(kProbesKey.Get());
  if (probeCell.IsValid() && ArrayBytes(probeCell, bytes, size) && size >= CIrradianceVolume::kProbeRecordBytes) {
    dtl::vector<CIrradianceVolume::TProbe> probes;
    const u64 count = size / CIrradianceVolume::kProbeRecordBytes;
    if (!probes.resize(u32(count))) return false;
    for (u64 n = 0; n < count; ++n) {
      const u8* r = bytes + n * CIrradianceVolume::kProbeRecordBytes;
      CIrradianceVolume::TProbe& p = probes[u32(n)];
      p.first = GVec3<float>(ReadF32(r), ReadF32(r + 4), ReadF32(r + 8));
      for (u32 i = 0; i < 27; ++i) p.second.mSH[i] = ReadF32(r + 12 + 4 * i);
      for (u32 i = 0; i < 3; ++i) p.second.mExtra[i] = ReadF32(r + 120 + 4 * i);
    }
    // A new probe list that the old tetrahedra no longer fit drops them: they go with the probes
    // they were made over, and the file's own tetrahedra follow.
    if (!volume.SetProbes(probes)) {
      volume.SetTetrahedra(dtl::vector<CIrradianceVolume::TTetrahedron>());
      ok = volume.SetProbes(probes);
    }
  }
  const resLock tetraCell = properties.DictFind(kTetrahedraKey.Get());
  if (tetraCell.IsValid() && ArrayBytes(tetraCell, bytes, size) && size > 0) {
    // Counted in whole records of the file's layout, whatever width the array says its elements
    // have: a count taken from another width would read past the bytes.
    dtl::vector<CIrradianceVolume::TTetrahedron> tetrahedra;
    const u64 count = size / CIrradianceVolume::kTetrahedronRecordBytes;
    if (!tetrahedra.resize(u32(count))) return false;
    for (u64 n = 0; n < count; ++n) {
      const u8* r = bytes + n * CIrradianceVolume::kTetrahedronRecordBytes;
      CIrradianceVolume::TTetrahedron& t = tetrahedra[u32(n)];
      for (u32 i = 0; i < 4; ++i) t.mProbe[i] = s32(ReadU32(r + 4 * i));
      for (u32 i = 0; i < 4; ++i) t.mNeighbour[i] = s32(ReadU32(r + 16 + 4 * i));
      for (u32 i = 0; i < 16; ++i) t.mRow[i / 4][i % 4] = ReadF32(r + 32 + 4 * i);
      for (u32 i = 0; i < 4; ++i) t.mDivisor[i] = ReadF32(r + 96 + 4 * i);
    }
    if (!volume.SetTetrahedra(tetrahedra)) ok = false;
  }
  return ok;
}

bool SaveIrradianceVolumeDesc(const CIrradianceVolume& volume, res::CEditResRef& description) {
  res::CEditResRef properties = description.Find(kPropertiesKey.Get());
  if (properties.IsEmpty()) {
    const auto added = description.AddPair(kPropertiesKey.Get(), res::TYPE_DICT);
    if (!added.ok) return false;
    properties = added.value;
  }
  if (!properties.AddPair(kLightTypeKey.Get(), kIrradianceVolumeType.Get()).ok) return false;
  const dtl::vector<CIrradianceVolume::TProbe>& probes = volume.GetProbes();
  if (!probes.empty()) {
    dtl::vector<u8> bytes;
    if (!bytes.resize(probes.size() * CIrradianceVolume::kProbeRecordBytes)) return false;
    for (u32 n = 0; n < probes.size(); ++n) {
      u8* r = bytes.begin() + n * CIrradianceVolume::kProbeRecordBytes;
      const CIrradianceVolume::TProbe& p = probes[n];
      WriteF32(r, p.first.x);
      WriteF32(r + 4, p.first.y);
      WriteF32(r + 8, p.first.z);
      for (u32 i = 0; i < 27; ++i) WriteF32(r + 12 + 4 * i, p.second.mSH[i]);
      for (u32 i = 0; i < 3; ++i) WriteF32(r + 120 + 4 * i, p.second.mExtra[i]);
    }
    // Twelve-byte elements, eleven a probe: the position, nine coefficient triples, the extra triple.
    if (!properties.AddPair(kProbesKey.Get(), res::BinArray(bytes.begin(), 12, probes.size() * 11)).ok) return false;
  }
  const dtl::vector<CIrradianceVolume::TTetrahedron>& tetrahedra = volume.GetTetrahedra();
  if (!tetrahedra.empty()) {
    dtl::vector<u8> bytes;
    if (!bytes.resize(tetrahedra.size() * CIrradianceVolume::kTetrahedronRecordBytes)) return false;
    for (u32 n = 0; n < tetrahedra.size(); ++n) {
      u8* r = bytes.begin() + n * CIrradianceVolume::kTetrahedronRecordBytes;
      const CIrradianceVolume::TTetrahedron& t = tetrahedra[n];
      for (u32 i = 0; i < 4; ++i) WriteU32(r + 4 * i, u32(t.mProbe[i]));
      for (u32 i = 0; i < 4; ++i) WriteU32(r + 16 + 4 * i, u32(t.mNeighbour[i]));
      for (u32 i = 0; i < 16; ++i) WriteF32(r + 32 + 4 * i, t.mRow[i / 4][i % 4]);
      for (u32 i = 0; i < 4; ++i) WriteF32(r + 96 + 4 * i, t.mDivisor[i]);
    }
    if (!properties.AddPair(kTetrahedraKey.Get(), res::BinArray(bytes.begin(), 112, tetrahedra.size())).ok) return false;
  }
  return true;
}

}  // namespace qoz::gfx
