#include "Nav/CRcNavMesh.h"

#include <DetourNavMesh.h>
#include <DetourNavMeshQuery.h>

#include <cmath>
#include <cstdio>

#include "Data/DataReaders.h"
#include "Data/GameMath.h"
#include "Nav/CDetourMesh.h"
#include "qot/dtl/algorithm.h"
#include "qot/dtl/map.h"
#include "qot/mem/CreateObjects.h"
#include "res/EType.h"

namespace qoz::game {

namespace {

// Link portals sit this far above the walkable surface in the links file.
constexpr float kPortalHeight = 0.8f;
// One drop connection per this much entry width.
constexpr float kDropSpacing = 2.0f;
constexpr float kOnEdgeDistance = 0.05f;
constexpr float kDropRadius = 1.0f;
constexpr u16 kDropFlags = 8;
constexpr u8 kDropArea = 5;
constexpr int kLinkWalkPolys = 16;
constexpr int kMoveWalkPolys = 5;
constexpr int kRandomTries = 10;

bool Finite3(const float* v) { return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]); }

// Every element of a cell array through the unsigned conversion, stored at the field's width; what
// is not a cell array reads as no elements, which the builder then refuses against its count.
template <class T>
void ReadUIntArray(const resLock& array, dtl::vector<T>* out) {
  out->clear();
  if (array.GetType() != res::TYPE_ARRAY || array.GetElemSize() != 0) return;
  const u32 n = array.GetSize();
  out->resize(n);
  for (u32 i = 0; i < n; ++i) (*out)[i] = static_cast<T>(ResReadUInt(array.GetItem(i), 0));
}

void ReadFloatArray(const resLock& array, dtl::vector<float>* out) {
  out->clear();
  if (array.GetType() != res::TYPE_ARRAY || array.GetElemSize() != 0) return;
  const u32 n = array.GetSize();
  out->resize(n);
  for (u32 i = 0; i < n; ++i) (*out)[i] = ResReadFloat(array.GetItem(i), 0.0f);
}

void ReadFloats(const resLock& array, float* out, u32 count) {
  for (u32 i = 0; i < count; ++i) out[i] = ResReadFloat(array.GetItem(i), 0.0f);
}

void ReadPolyMesh(const resLock& dict, TNavPolyMesh* m) {
  m->numVerts = ResReadUInt(dict.DictFind("numverts"), 0);
  m->numPolys = ResReadUInt(dict.DictFind("numpolys"), 0);
  m->maxPolys = ResReadUInt(dict.DictFind("maxpolys"), 0);
  m->vertsPerPoly = ResReadUInt(dict.DictFind("numvertexperpoly"), 0);
  m->cellSize = ResReadFloat(dict.DictFind("cellsize"), 0.0f);
  m->cellHeight = ResReadFloat(dict.DictFind("cellheight"), 0.0f);
  ReadFloats(dict.DictFind("boundsmin"), m->boundsMin, 3);
  ReadFloats(dict.DictFind("boundsmax"), m->boundsMax, 3);
  ReadUIntArray(dict.DictFind("verts"), &m->verts);
  ReadUIntArray(dict.DictFind("polys"), &m->polys);
  ReadUIntArray(dict.DictFind("regs"), &m->regs);
  ReadUIntArray(dict.DictFind("flags"), &m->flags);
  ReadUIntArray(dict.DictFind("areas"), &m->areas);
}

void ReadDetailMesh(const resLock& dict, TNavDetailMesh* m) {
  m->numMeshes = ResReadUInt(dict.DictFind("nummeshes"), 0);
  m->numVerts = ResReadUInt(dict.DictFind("numverts"), 0);
  m->numTris = ResReadUInt(dict.DictFind("numtris"), 0);
  ReadUIntArray(dict.DictFind("meshes"), &m->meshes);
  ReadFloatArray(dict.DictFind("verts"), &m->verts);
  ReadUIntArray(dict.DictFind("tris"), &m->tris);
}

void Lerp(float* out, const float* a, const float* b, float t) {
  for (int k = 0; k < 3; ++k) out[k] = a[k] + t * (b[k] - a[k]);
}

// Horizontal (x, z) distance from p to the segment a-b.
float DistanceToSegment2D(const float* p, const float* a, const float* b) {
  const float ex = b[0] - a[0], ez = b[2] - a[2];
  const float len2 = ex * ex + ez * ez;
  float t = len2 > 0.0f ? ((p[0] - a[0]) * ex + (p[2] - a[2]) * ez) / len2 : 0.0f;
  t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
  const float dx = a[0] + t * ex - p[0], dz = a[2] + t * ez - p[2];
  return std::sqrt(dx * dx + dz * dz);
}

// Both sides of the triangle; the segment parameter of the hit in [0, 1].
bool IntersectSegmentTriangle(const GVec3<float>& o, const GVec3<float>& d, const GVec3<float>& a,
                              const GVec3<float>& b, const GVec3<float>& c, float* t) {
  const GVec3<float> e1 = b - a, e2 = c - a;
  const GVec3<float> p(d.y * e2.z - d.z * e2.y, d.z * e2.x - d.x * e2.z, d.x * e2.y - d.y * e2.x);
  const float det = e1.x * p.x + e1.y * p.y + e1.z * p.z;
  if (det == 0.0f) return false;
  const float inv = 1.0f / det;
  const GVec3<float> s = o - a;
  const float u = (s.x * p.x + s.y * p.y + s.z * p.z) * inv;
  if (u < 0.0f || u > 1.0f) return false;
  const GVec3<float> q(s.y * e1.z - s.z * e1.y, s.z * e1.x - s.x * e1.z, s.x * e1.y - s.y * e1.x);
  const float v = (d.x * q.x + d.y * q.y + d.z * q.z) * inv;
  if (v < 0.0f || u + v > 1.0f) return false;
  const float hit = (e2.x * q.x + e2.y * q.y + e2.z * q.z) * inv;
  if (!(hit >= 0.0f && hit <= 1.0f)) return false;
  *t = hit;
  return true;
}

}  // namespace

struct CRcNavMesh::Data : public CWeakRefTarget {
  TNavPolyMesh mPolyMesh;
  TNavDetailMesh mDetailMesh;
  CDetourMesh mDetour;
  dtl::vector<TJumpDownLink> mJumpDownLinks;
  CAvoidanceResolver mAvoidance;
  dtl::vector<WeakPtr<CNavPath>> mPaths;
  dtl::map<u32, dtl::vector<u32>> mLinksByPoly;
  // The drop connections, as Detour reads them; the arrays exist from the first links pass on.
  dtl::vector<float> mDropVerts;
  dtl::vector<float> mDropRadii;
  dtl::vector<u16> mDropFlags;
  dtl::vector<u8> mDropAreas;
  dtl::vector<u8> mDropDirs;
  dtl::vector<u32> mDropUserIds;
  s32 mDropCount = 0;
  bool mDropArrays = false;

  bool Snap(float* point, const float* extents, dtPolyRef* ref) const;
  bool ReadPortals(const resLock& link, float* a, float* b, float* c, float* d) const;
  void DropPass(const resLock& links, bool adjust);
  void JumpDownPass(const resLock& links, bool adjust);
};

// Replaces the point by its nearest point on the mesh within the extents; untouched when none.
// Replaces the point by its nearest point on the mesh within the extents; untouched when none.
bool CRcNavMesh::Data::Snap(float* point, const float* extents, dtPolyRef* ref) const {
  u32 found = kNoPolygon;
  float nearest[3];
  if (!mDetour.NearestPoly(point, extents, &found, nearest)) return false;
  for (int k = 0; k < 3; ++k) point[k] = nearest[k];
  if (ref) *ref = found;
  return true;
}

// A link's entry edge A-B and landing edge C-D; false (the link left out) when a number is not finite.
bool CRcNavMesh::Data::ReadPortals(const resLock& link, float* a, float* b, float* c, float* d) const {
  float in[6], out[6];
  ReadFloats(link.DictFind("portalin"), in, 6);
  ReadFloats(link.DictFind("portalout"), out, 6);
  for (int k = 0; k < 3; ++k) {
    a[k] = in[k];
    b[k] = in[3 + k];
    c[k] = out[k];
    d[k] = out[3 + k];
  }
  if (Finite3(a) && Finite3(b) && Finite3(c) && Finite3(d)) return true;
  std::fprintf(stderr, "navigation links: a link with a number that is not finite is left out\n");
  return false;
}

void CRcNavMesh::Data::DropPass(const resLock& links, bool adjust) {
  if (!mDropArrays) {
    mDropVerts.resize(kMaxDropConnections * 6);
    mDropRadii.resize(kMaxDropConnections);
    mDropFlags.resize(kMaxDropConnections);
    mDropAreas.resize(kMaxDropConnections);
    mDropDirs.resize(kMaxDropConnections);
    mDropUserIds.resize(kMaxDropConnections);
    mDropArrays = true;
  }
  mDropCount = 0;
  const float portalExtents[3] = {adjust ? 0.4f : 0.0f, 0.4f, adjust ? 0.4f : 0.0f};
  const float nearExtents[3] = {1.0f, 1.0f, 1.0f};
  float diagonal2 = 0.0f;
  for (int k = 0; k < 3; ++k) {
    const float span = mPolyMesh.boundsMax[k] - mPolyMesh.boundsMin[k];
    diagonal2 += span * span;
  }
  const float maxSamples = std::fmin(float(kMaxDropConnections), std::floor(std::sqrt(diagonal2) / kDropSpacing) + 1.0f);
  const resLock list = links.DictFind("links");
  const u32 count = list.GetType() == res::TYPE_ARRAY ? list.GetSize() : 0;
  for (u32 i = 0; i < count && mDropCount < s32(kMaxDropConnections); ++i) {
    float a[3], b[3], c[3], d[3];
    if (!ReadPortals(list.GetItem(i), a, b, c, d)) continue;
    a[1] -= kPortalHeight;
    b[1] -= kPortalHeight;
    Snap(a, portalExtents, nullptr);
    Snap(b, portalExtents, nullptr);
    const float dx = b[0] - a[0], dy = b[1] - a[1], dz = b[2] - a[2];
    const float samples = std::floor(std::sqrt(dx * dx + dy * dy + dz * dz) / kDropSpacing);
    // An entry edge lies inside the mesh's bounds: more samples than the bounds' diagonal holds would
    // only be a hostile file's way of making the load search without end.
    const u32 n = samples < maxSamples ? u32(samples) : u32(maxSamples);
    for (u32 k = 0; k < n && mDropCount < s32(kMaxDropConnections); ++k) {
      const float t = (float(k) + 0.5f) / float(n);
      float p[3], q[3];
      Lerp(p, a, b, t);
      Lerp(q, c, d, t);
      if (!Snap(p, nearExtents, nullptr)) continue;
      const float side = (b[2] - a[2]) * (p[0] - a[0]) - (p[2] - a[2]) * (b[0] - a[0]);
      if (!(side >= 0.0f || DistanceToSegment2D(p, a, b) < kOnEdgeDistance)) continue;
      Snap(q, nearExtents, nullptr);
      const u32 at = u32(mDropCount);
      for (int j = 0; j < 3; ++j) {
        mDropVerts[at * 6 + j] = p[j];
        mDropVerts[at * 6 + 3 + j] = q[j];
      }
      mDropRadii[at] = kDropRadius;
      mDropFlags[at] = kDropFlags;
      mDropAreas[at] = kDropArea;
      mDropDirs[at] = 0;
      mDropUserIds[at] = at;
      ++mDropCount;
    }
  }
}

void CRcNavMesh::Data::JumpDownPass(const resLock& links, bool adjust) {
  const resLock list = links.DictFind("links");
  const u32 count = list.GetType() == res::TYPE_ARRAY ? list.GetSize() : 0;
  mJumpDownLinks.clear();
  mJumpDownLinks.resize(count);
  mLinksByPoly.clear();
  const float portalExtents[3] = {adjust ? 0.4f : 0.0f, 0.4f, adjust ? 0.4f : 0.0f};
  const dtNavMeshQuery* query = mDetour.GetQuery();
  const dtQueryFilter filter = NavDefaultFilter();
  dtl::vector<u64> crossings;  // polygon << 32 | link index
  for (u32 i = 0; i < count; ++i) {
    TJumpDownLink& link = mJumpDownLinks[i];
    link = TJumpDownLink{};
    link.mIndex = s32(i);
    if (!ReadPortals(list.GetItem(i), link.mA, link.mB, link.mC, link.mD)) continue;
    link.mA[1] -= kPortalHeight;
    link.mB[1] -= kPortalHeight;
    link.mC[1] -= kPortalHeight;
    link.mD[1] -= kPortalHeight;
    const float ex = link.mB[0] - link.mA[0], ez = link.mB[2] - link.mA[2];
    link.mEdgeLength = std::sqrt(ex * ex + ez * ez);
    dtPolyRef startRef = 0;
    if (!Snap(link.mA, portalExtents, &startRef)) continue;
    Snap(link.mB, portalExtents, nullptr);
    float reached[3];
    dtPolyRef visited[kLinkWalkPolys];
    int visitedCount = 0;
    if (dtStatusFailed(query->moveAlongSurface(startRef, link.mA, link.mB, &filter, reached, visited, &visitedCount,
                                               kLinkWalkPolys)))
      continue;
    link.mValid = true;
    for (int k = 0; k < 3; ++k) link.mB[k] = reached[k];
    for (int v = 0; v < visitedCount; ++v) crossings.push_back((u64(visited[v]) << 32) | i);
  }
  // The map is a sorted array: filled in key order, each list grows at the end, in link order.
  dtl::heap_sort(crossings.begin(), crossings.end());
  for (const u64 crossing : crossings) mLinksByPoly[u32(crossing >> 32)].push_back(u32(crossing));
}

CRcNavMesh::CRcNavMesh() : mData(cfg::CreateObject<Data>(0)) {}

CRcNavMesh::~CRcNavMesh() {
  Unload();
  cfg::DestroyObject(0, mData);
}

bool CRcNavMesh::Load(const resFileId& meshFile, const resFileId& linksFile, bool adjustEntryPortals) {
  resLock mesh, links;
  if (!OpenResLock(mesh, meshFile)) {
    std::fprintf(stderr, "navigation mesh: the mesh file \"%s\" does not load\n", meshFile.GetNameId().c_str());
    Unload();
    return false;
  }
  if (!OpenResLock(links, linksFile))
    std::fprintf(stderr, "navigation mesh: the links file \"%s\" does not load\n", linksFile.GetNameId().c_str());
  return Load(mesh, links, adjustEntryPortals);
}

bool CRcNavMesh::Load(const resLock& mesh, const resLock& links, bool adjustEntryPortals) {
  Unload();
  ReadPolyMesh(mesh.DictFind("polymesh"), &mData->mPolyMesh);
  ReadDetailMesh(mesh.DictFind("polymeshdetail"), &mData->mDetailMesh);
  if (!mData->mDetour.Build(mData->mPolyMesh, mData->mDetailMesh) || !links.IsValid()) {
    Unload();
    return false;
  }
  mData->DropPass(links, adjustEntryPortals);
  TNavDropConnections drops;
  drops.verts = mData->mDropVerts.data();
  drops.radii = mData->mDropRadii.data();
  drops.flags = mData->mDropFlags.data();
  drops.areas = mData->mDropAreas.data();
  drops.dirs = mData->mDropDirs.data();
  drops.userIds = mData->mDropUserIds.data();
  drops.count = u32(mData->mDropCount);
  if (!mData->mDetour.Build(mData->mPolyMesh, mData->mDetailMesh, &drops)) {
    Unload();
    return false;
  }
  mData->JumpDownPass(links, adjustEntryPortals);
  return true;
}

void CRcNavMesh::Unload() {
  mData->mPolyMesh = TNavPolyMesh();
  mData->mDetailMesh = TNavDetailMesh();
  mData->mDetour.Release();
  mData->mJumpDownLinks.clear();
  mData->mLinksByPoly.clear();
}

const dtNavMeshQuery* CRcNavMesh::GetQuery() const { return mData->mDetour.GetQuery(); }

bool CRcNavMesh::IsLoaded() const { return mData->mDetour.IsBuilt(); }

CAvoidanceResolver* CRcNavMesh::GetAvoidanceResolver() { return &mData->mAvoidance; }

void CRcNavMesh::RegisterPath(CNavPath* path) { mData->mPaths.push_back(WeakPtr<CNavPath>(path)); }

void CRcNavMesh::UnregisterPath(CNavPath* path) {
  dtl::vector<WeakPtr<CNavPath>>& paths = mData->mPaths;
  for (u32 i = 0; i < paths.size();) {
    if (paths[i] == path) paths.erase(paths.begin() + i);
    else ++i;
  }
}

u32 CRcNavMesh::GetRegisteredPathCount() const { return mData->mPaths.size(); }

bool CRcNavMesh::FindNearestPoly(const GVec3<float>& position, u32* ref, GVec3<float>* nearest) const {
  return mData->mDetour.FindNearestPoly(position, 1.0f, ref, nearest);
}

bool CRcNavMesh::FindNearestPolyInExtent(const GVec3<float>& position, float extent, u32* ref,
                                         GVec3<float>* nearest) const {
  return mData->mDetour.FindNearestPoly(position, extent, ref, nearest);
}

bool CRcNavMesh::Raycast(const GVec3<float>& origin, const GVec3<float>& segment, u32* ref, GVec3<float>* hit) const {
  *ref = kNoPolygon;
  const dtNavMesh* mesh = mData->mDetour.GetMesh();
  if (!mesh || !Finite3(&origin.x) || !Finite3(&segment.x)) return false;
  float best = 2.0f;
  dtPolyRef bestRef = 0;
  for (int ti = 0; ti < mesh->getMaxTiles(); ++ti) {
    const dtMeshTile* tile = mesh->getTile(ti);
    if (!tile || !tile->header) continue;
    for (int pi = 0; pi < tile->header->polyCount; ++pi) {
      const dtPoly& poly = tile->polys[pi];
      if (poly.getType() != DT_POLYTYPE_GROUND) continue;
      const dtPolyDetail& pd = tile->detailMeshes[pi];
      for (int tri = 0; tri < pd.triCount; ++tri) {
        const unsigned char* t = &tile->detailTris[(pd.triBase + tri) * 4];
        GVec3<float> v[3];
        for (int k = 0; k < 3; ++k) {
          const float* src = t[k] < poly.vertCount ? &tile->verts[poly.verts[t[k]] * 3]
                                                   : &tile->detailVerts[(pd.vertBase + (t[k] - poly.vertCount)) * 3];
          v[k] = NavToGame(GVec3<float>(src[0], src[1], src[2]));
        }
        float at = 0.0f;
        if (IntersectSegmentTriangle(origin, segment, v[0], v[1], v[2], &at) && at < best) {
          best = at;
          bestRef = mesh->encodePolyId(tile->salt, u32(ti), u32(pi));
        }
      }
    }
  }
  if (best > 1.0f) return false;
  *ref = bestRef;
  *hit = origin + segment * best;
  return true;
}

bool CRcNavMesh::RaycastDown(const GVec3<float>& origin, float length, u32* ref, GVec3<float>* hit) const {
  return Raycast(origin, GVec3<float>(0.0f, 0.0f, -length), ref, hit);
}

CRcNavMesh::EMove CRcNavMesh::MoveConstrained(const GVec3<float>& start, u32 startPoly, const GVec3<float>& target,
                                              float maxJumpAngle, u32* newPoly, GVec3<float>* newPosition,
                                              GVec3<float>* jump) const {
  const dtNavMeshQuery* query = mData->mDetour.GetQuery();
  if (!query || !Finite3(&start.x) || !Finite3(&target.x)) return kMoveFailed;
  const GVec3<float> s = GameToNav(start), t = GameToNav(target);

  const auto links = mData->mLinksByPoly.find(startPoly);
  if (links != mData->mLinksByPoly.end()) {
    const float dx = t.x - s.x, dz = t.z - s.z;
    const float dLen = std::sqrt(dx * dx + dz * dz);
    for (const u32 index : links->second) {
      const TJumpDownLink& link = mData->mJumpDownLinks[index];
      const float ex = link.mB[0] - link.mA[0], ez = link.mB[2] - link.mA[2];
      const float eLen2 = ex * ex + ez * ez;
      // A link whose entry edge walked to nothing has no normal and no length to project on.
      if (!(eLen2 > 0.0f) || !(dLen > 0.0f)) continue;
      float cosAngle = (dx * ez - dz * ex) / (dLen * std::sqrt(eLen2));
      cosAngle = cosAngle > 1.0f ? 1.0f : (cosAngle < -1.0f ? -1.0f : cosAngle);
      if (std::acos(cosAngle) * (180.0f / 3.14159265f) > maxJumpAngle) continue;
      if (ez * (t.x - link.mA[0]) - ex * (t.z - link.mA[2]) < 0.0f) continue;
      const float across = ((t.x - link.mA[0]) * ex + (t.z - link.mA[2]) * ez) / eLen2;
      if (across < 0.0f || across > 1.0f) continue;
      const float from = ((s.x - link.mA[0]) * ex + (s.z - link.mA[2]) * ez) / eLen2;
      float landing[3];
      Lerp(landing, link.mC, link.mD, from);
      const float extents[3] = {1.0f, 1.0f, 1.0f};
      dtPolyRef landed = 0;
      const u32 landedRef = mData->Snap(landing, extents, &landed) ? u32(landed) : kNoPolygon;
      const GVec3<float> position = NavToGame(GVec3<float>(landing[0], landing[1], landing[2]));
      *newPoly = landedRef;
      *newPosition = position;
      *jump = start - position;
      return kMoveJumped;
    }
  }

  const dtQueryFilter filter = NavDefaultFilter();
  float reached[3];
  dtPolyRef visited[kMoveWalkPolys];
  int visitedCount = 0;
  if (dtStatusFailed(query->moveAlongSurface(startPoly, &s.x, &t.x, &filter, reached, visited, &visitedCount,
                                             kMoveWalkPolys)) ||
      visitedCount == 0)
    return kMoveFailed;
  const dtPolyRef last = visited[visitedCount - 1];
  float height = 0.0f;
  if (dtStatusSucceed(query->getPolyHeight(last, reached, &height))) {
    reached[1] = height;
  } else {
    float closest[3];
    if (dtStatusFailed(query->closestPointOnPolyBoundary(last, reached, closest))) return kMoveFailed;
    for (int k = 0; k < 3; ++k) reached[k] = closest[k];
  }
  *newPoly = u32(last);
  *newPosition = NavToGame(GVec3<float>(reached[0], reached[1], reached[2]));
  return kMoveWalked;
}

bool CRcNavMesh::FindPath(const GVec3<float>& start, const GVec3<float>& end, CNavPath* path) const {
  return path && mData->mDetour.FindPath(start, end, path);
}

GVec3<float> CRcNavMesh::GetRandomReachablePoint(const GVec3<float>& start) const {
  const dtNavMeshQuery* query = mData->mDetour.GetQuery();
  if (!query) return start;
  const dtQueryFilter filter = NavDefaultFilter();
  CNavPath path;
  for (int i = 0; i < kRandomTries; ++i) {
    dtPolyRef ref = 0;
    float point[3];
    if (dtStatusFailed(query->findRandomPoint(&filter, &RandomUnit, &ref, point))) continue;
    const GVec3<float> candidate = NavToGame(GVec3<float>(point[0], point[1], point[2]));
    if (FindPath(start, candidate, &path)) return candidate;
  }
  return start;
}

u32 CRcNavMesh::GetJumpDownLinkCount() const { return mData->mJumpDownLinks.size(); }

const CRcNavMesh::TJumpDownLink* CRcNavMesh::GetJumpDownLink(u32 index) const {
  return index < mData->mJumpDownLinks.size() ? &mData->mJumpDownLinks[index] : nullptr;
}

const dtl::vector<u32>* CRcNavMesh::GetLinksOfPoly(u32 ref) const {
  const auto it = mData->mLinksByPoly.find(ref);
  return it == mData->mLinksByPoly.end() ? nullptr : &it->second;
}

u32 CRcNavMesh::GetDropConnectionCount() const { return u32(mData->mDropCount); }

bool CRcNavMesh::GetDropConnection(u32 index, GVec3<float>* from, GVec3<float>* to) const {
  if (index >= u32(mData->mDropCount)) return false;
  const float* v = &mData->mDropVerts[index * 6];
  *from = NavToGame(GVec3<float>(v[0], v[1], v[2]));
  *to = NavToGame(GVec3<float>(v[3], v[4], v[5]));
  return true;
}

}  // namespace qoz::game
