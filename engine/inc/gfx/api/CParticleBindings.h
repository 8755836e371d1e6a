#pragma once
// The particle-system kinds of physics bindings: a curve system (rope, chain, tail) moving a chain
// of nodes named after its particles, and a surface system (cloth) moving the vertices of one mesh
// visual of an object.
#include "gfx/api/CPhysicsBindings.h"
#include "phy/phyCPS.h"

namespace qoz::gfx {

// The chain: for each particle in order the node of its name under the target (particles without
// a node are skipped). Null (nothing bound) for a system that is not a curve or a missing node.
CPhysicsBindings::IBinding* MakeCurveBinding(CScnFrame* target, const phyCPS& system, const phyEntity& entity);
// A cloth driving the vertices of the object's own copy of its visual named `visual` (the copy takes
// the visual's slot, unskinned): render vertices follow the surface's vertices through the
// geometry's "MapF2O" table and the system's vertex map, and the pinned particles follow the mesh's
// bones. Null for a system that is not a surface; inert without the visual or its bones.
CPhysicsBindings::IBinding* MakeSurfaceBinding(CScnObj* object, const phyCPS& system, const phyEntity& entity,
                                               const qot::HashStringNS& visual);

}  // namespace qoz::gfx
