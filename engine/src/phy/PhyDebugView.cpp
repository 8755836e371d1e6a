// The physics module's debug view for the developer tools: what every universe holds, drawn through
// the collision debug drawer that the graphics module installs.
#include "phy/CUniverse.h"
#include "phy/PhyModule.h"
#include "phy/col/IDebugDrawer.h"
#include "phy/phyAPI.h"
#include "phy/phyJoint.h"

namespace qoz::phy {

bool HasDebugSupport() { return IsInitialized(); }

void DrawDebugView() {
  col::IDebugDrawer* drawer = col::GetDebugDraw();
  if (!drawer || !IsInitialized()) return;
  const GVec4<float> jointColour(1.0f, 0.5f, 0.0f, 1.0f);
  constexpr float kCross = 0.25f;
  for (phyUniverse universe = phyAPI::GetFirstUniverse(); universe.GetUniverse(); universe = universe.GetNextUniverse()) {
    if (bp::IBroadPhase* broadPhase = universe.GetUniverse()->GetBroadPhase()) broadPhase->DebugDraw(drawer, 0);
    for (phyCRS crs = universe.GetFirstCRS(); crs.IsValid(); crs = crs.GetNext())
      for (phyJoint joint = crs.GetFirstJoint(); joint.IsValid(); joint = joint.GetNext()) {
        const GVec3<float> p = joint.GetPosition();
        drawer->DrawLine(GVec3<float>(p.x - kCross, p.y, p.z), GVec3<float>(p.x + kCross, p.y, p.z), jointColour, 1);
        drawer->DrawLine(GVec3<float>(p.x, p.y - kCross, p.z), GVec3<float>(p.x, p.y + kCross, p.z), jointColour, 1);
        drawer->DrawLine(GVec3<float>(p.x, p.y, p.z - kCross), GVec3<float>(p.x, p.y, p.z + kCross), jointColour, 1);
      }
  }
}

}  // namespace qoz::phy
