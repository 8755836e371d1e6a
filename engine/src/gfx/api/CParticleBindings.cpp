#include "gfx/api/CParticleBindings.h"

namespace qoz::gfx {

CPhysicsBindings::IBinding* MakeCurveBinding(CScnFrame*, const phyCPS&) { return nullptr; }
CPhysicsBindings::IBinding* MakeSurfaceBinding(CScnObj*, const phyCPS&, const qot::HashStringNS&) { return nullptr; }

}  // namespace qoz::gfx
