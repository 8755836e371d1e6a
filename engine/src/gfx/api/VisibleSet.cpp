#include "gfx/api/VisibleSet.h"

#include <cmath>

#include "gal/Stats.h"
#include "gfx/api/BoundingVolumes.h"
#include "gfx/api/CAPI.h"
#include "gfx/api/CScnObj.h"
#include "gfx/api/CScnOccluder.h"
#include "qot/dtl/algorithm.h"

namespace qoz::gfx {

namespace {

TKindFilter MakeFilter() {
  TKindFilter f;
  f.mRequired[kKindObject] = kFlagVisible | kFlagEnabled;
  f.mRequired[kKindLight] = kFlagVisible;
  f.mRequired[kKindOccluder] = kFlagVisible;
  return f;
}

// Without a graphics API (tools, tests of the scene alone) culling runs with the defaults.
const TCullingSettings& Settings() {
  static const TCullingSettings sDefaults;
  const TCullingSettings* s = CAPI::GetCullingSettings();
  return s ? *s : sDefaults;
}

CScnOccluder* Occluder(CScnFrame* f) { return static_cast<CScnOccluder*>(f); }

bool AnyOccludes(const dtl::svector<CScnFrame*>& occluders, const float box[6]) {
  for (CScnFrame* o : occluders)
    if (Occluder(o)->OccludesBox(box)) return true;
  return false;
}

}  // namespace

const TKindFilter& GetVisibleSetFilter() {
  static const TKindFilter sFilter = MakeFilter();
  return sFilter;
}

void CollectVisibleSet(CSpatialMgr& spatial, const GVec3<float>& eye, const GMat4x4<float>& viewProjection,
                       TVisibleSet& set) {
  set.Clear();
  if (Settings().mFrustumCulling) {
    TFrustum frustum;
    frustum.FromMatrix(viewProjection);
    spatial.Query(GetVisibleSetFilter(), set, frustum);
  } else {
    spatial.QueryAll(GetVisibleSetFilter(), set);
  }
  CullVisibleSet(eye, set);
}

void CullVisibleSet(const GVec3<float>& eye, TVisibleSet& set) {
  const TCullingSettings& settings = Settings();
  if (!settings.mOcclusionCulling) return;
  gal::TStats::TFrame& stats = gal::Stats().mFrame;

  dtl::svector<CScnFrame*>& occluders = set.mLists[kKindOccluder];
  for (u32 i = 0; i < occluders.size();) {
    CScnFrame* f = occluders[i];
    if (CScnFrame::AsOccluder(f) && Occluder(f)->Setup(eye)) ++i;
    else occluders.erase_unordered(occluders.begin() + i);
  }
  stats.mOccludersPrepared += occluders.size();
  if (occluders.size() >= 2) {
    dtl::heap_sort(occluders.begin(), occluders.end(),
                   [](CScnFrame* a, CScnFrame* b) { return Occluder(a)->GetNearDist() < Occluder(b)->GetNearDist(); });
  }
  RemoveContainedOccluders(occluders);
  if (settings.mOccluderFusion) {
    for (u32 i = 0; i < occluders.size(); ++i) {
      CScnOccluder* near = Occluder(occluders[i]);
      for (u32 j = i + 1; j < occluders.size(); ++j) {
        CScnOccluder* far = Occluder(occluders[j]);
        if (!near->ContainsOccluder(*far) && near->Fuse(eye, *far)) ++stats.mOccluderFusions;
      }
    }
    RemoveContainedOccluders(occluders);
  }
  stats.mOccludersInUse += occluders.size();

  dtl::svector<CScnFrame*>& objects = set.mLists[kKindObject];
  u32 examined = 0, occluded = 0;
  for (u32 i = 0; i < objects.size();) {
    CScnFrame* f = objects[i];
    ++examined;
    const CSpatialNode* entry = f->GetSpatialNode();
    if (!entry) {
      ++i;
      continue;
    }
    const TKDop& b = entry->GetBounds();
    const float box[6] = {b.mAxis[0].min, b.mAxis[0].max, b.mAxis[1].min, b.mAxis[1].max, b.mAxis[2].min, b.mAxis[2].max};
    const u32 flags = f->GetFlags();
    if ((flags & kFlagCullable) && !occluders.empty() && AnyOccludes(occluders, box)) {
      objects.erase_unordered(objects.begin() + i);
      ++occluded;
      continue;
    }
    const float hx = (box[1] - box[0]) * 0.5f, hy = (box[3] - box[2]) * 0.5f, hz = (box[5] - box[4]) * 0.5f;
    const float cx = box[0] + hx - eye.x, cy = box[2] + hy - eye.y, cz = box[4] + hz - eye.z;
    const float h = std::sqrt(hx * hx + hy * hy + hz * hz);
    const float d = std::sqrt(cx * cx + cy * cy + cz * cz);
    // An eye at the centre sees the object as large as it gets.
    const float metric = d > 0.0f ? h / d : 3.4028235e38f;
    CScnObj* object = CScnFrame::AsObject(f);
    if (object && (flags & kFlagDynamicLOD)) object->SelectLod(metric);
    if (object && settings.mContributionCulling && d > settings.mContributionMinDistance) {
      float v = metric * object->GetCullSizeFactor();
      if (object->HasSkeleton()) v *= 2.0f;
      if (settings.mContributionFactor >= v) {
        objects.erase_unordered(objects.begin() + i);
        continue;
      }
    }
    ++i;
  }
  stats.mObjectsOccluded += occluded;
  stats.mObjectsExamined += examined;
  stats.mObjectsRemoved += examined - objects.size();
}

void RemoveContainedOccluders(dtl::svector<CScnFrame*>& occluders) {
  for (u32 i = 0; i < occluders.size(); ++i) {
    for (u32 j = i + 1; j < occluders.size();) {
      CScnOccluder* a = Occluder(occluders[i]);
      CScnOccluder* b = Occluder(occluders[j]);
      if (a->ContainsOccluder(*b)) {
        occluders.erase(occluders.begin() + j);
      } else if (b->ContainsOccluder(*a)) {
        occluders.erase(occluders.begin() + i);
        // The occluder now at i has not met the ones after it yet.
        j = i + 1;
      } else {
        ++j;
      }
    }
  }
}

}  // namespace qoz::gfx
