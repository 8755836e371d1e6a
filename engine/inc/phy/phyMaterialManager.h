#pragma once
// qoz::phyMaterialManager: the public face of the module's material manager. Game code and the
// descriptor readers find or add surface materials by name through it.
#include "numeric/GColor.h"
#include "phy/GProxyHandle.h"
#include "qot/strings/HashString.h"
#include "qot/types.h"

namespace qoz {
namespace phy {
class CMaterialManager;
struct TMaterial;
}  // namespace phy

class phyMaterialManager : public phy::GPlainHandle<phy::CMaterialManager> {
 public:
  using GPlainHandle::GPlainHandle;

  phy::CMaterialManager* GetManager() const { return mObject; }
  // The material's index, added when new; -1 when it is new and the table is full.
  s32 FindOrAdd(const qot::HashStringNS& name) const;
  // The entry at an index below the count.
  phy::TMaterial* GetMaterial(s32 index) const;
  GColor<float> GetColour(const phy::TMaterial* material) const;
};

}  // namespace qoz
