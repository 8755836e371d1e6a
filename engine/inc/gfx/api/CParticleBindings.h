#pragma once
// The particle-system kinds of physics bindings: a curve system (rope, chain, tail) moving a chain
// of nodes named after its particles, and a surface system (cloth) moving the vertices of one mesh
// visual of an object.
#include "gfx/api/CPhysicsBindings.h"
#include "phy/phyCPS.h"

namespace qoz::gfx {

// Null (nothing bound) for a system that is not a curve or a missing node.
CPhysicsBindings::IBinding* MakeCurveBinding(CScnFrame* target, const phyCPS& system);
// The object's visual named `visual` is replaced by a copy of its own whose vertices the system
// drives. Null for a system that is not a surface or a missing object.
CPhysicsBindings::IBinding* MakeSurfaceBinding(CScnObj* object, const phyCPS& system, const qot::HashStringNS& visual);

}  // namespace qoz::gfx
