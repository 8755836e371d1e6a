#pragma once
// What a camera sees of a scene: the nodes its frustum meets in the scene's spatial index, thinned
// out by occluders and by the contribution test, with each surviving object's level of detail chosen
// from its screen-size metric. Views run this once per frame before calling the renderer; the
// planar reflections run it again per mirror.
#include "gfx/api/CSpatialMgr.h"
#include "gfx/api/CullingSettings.h"
#include "numeric/GMat.h"
#include "numeric/GVec.h"
#include "qot/dtl/svector.h"

namespace qoz::gfx {

// The lists a view reads: objects, lights and occluders.
constexpr u32 kVisibleObjects = 0;
constexpr u32 kVisibleLights = 5;
constexpr u32 kVisibleOccluders = 6;

// The node-kind filter of the queries: shown and enabled objects, shown lights and occluders.
const TKindFilter& GetVisibleSetFilter();

// Empties the set, fills it from the index (through the frustum of the view-projection, or whole
// when frustum culling is off) and culls it from the eye.
void CollectVisibleSet(CSpatialMgr& spatial, const GVec3<float>& eye, const GMat4x4<float>& viewProjection,
                       TVisibleSet& set);
// Occlusion and contribution culling of the objects list with the occluders list, and the level of
// detail of what stays; nothing when occlusion culling is off. Leaves only the usable occluders in
// their list, nearest first.
void CullVisibleSet(const GVec3<float>& eye, TVisibleSet& set);
// Drops every occluder that lies inside another one of the list, keeping the order of the rest.
void RemoveContainedOccluders(dtl::svector<CScnFrame*>& occluders);

}  // namespace qoz::gfx
