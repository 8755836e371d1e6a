#pragma once
// qoz::phyGroup: the public handle of a group of loaded physics entities: a named set of entities of
// one universe, addressed by entity name, filled from a physics resource's "Scene" tree.
#include "phy/GProxyHandle.h"
#include "phy/phyCRS.h"
#include "phy/phyEntity.h"
#include "qot/dtl/delegate.h"
#include "qot/strings/HashString.h"
#include "res/resRef.h"

namespace qoz {
namespace phy {
class CGroup;

// The kinds a load takes, as a mask.
enum ELoadKinds : u32 {
  kLoadGeoms = 1,
  kLoadCPS = 2,
  kLoadCRS = 4,
  kLoadRigids = 8,
  kLoadJoints = 16,
  kLoadAll = 31,
};
}  // namespace phy

class phyGroup : public phy::GProxyHandle<phy::CGroup> {
 public:
  using GProxyHandle::GProxyHandle;
  // Asked with the node's name and the entity kind (EEntityKind) before each descriptor; 1 loads it.
  using TFilter = dtl::delegate<s32(const qot::HashStringNS& node, s32 kind)>;

  // Unlinks the group from its universe and destroys its entities and the group; true when no
  // other handle remained. A system still holding bodies of other groups is kept (and leaves the
  // group), as are entities the group no longer names.
  bool Destroy();
  // Loads the descriptors of the resource's "Scene" tree whose kinds are in the mask; answers the
  // number of entities in the group afterwards (0 for an empty handle). Malformed descriptors are
  // refused whole and reported.
  u32 Load(const resRef& resource, u32 kindMask);
  // Every kind, each descriptor only when the filter answers 1.
  u32 Load(const resRef& resource, const TFilter& filter);
  // An entity of the group's universe, entered under its name (replacing an entity of that name).
  bool AddEntity(const phyEntity& entity);
  u32 GetNumEntities() const;
  // Kind 6 (no entity) when no entity of the group bears the name.
  phyEntity FindEntity(const qot::HashStringNS& name) const;
  // Walk the group in its order; false at the end, the output untouched.
  bool GetFirstEntity(phyEntity& out) const;
  bool GetNextEntity(phyEntity& out) const;
  void SetUserData(void* data);
  // Rigid bodies and joints outside a system's descriptor go to this system from now on (none for
  // an empty handle).
  void SetDefaultCRS(const phyCRS& system);
};

}  // namespace qoz
