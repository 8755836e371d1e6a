#pragma once
// The plain mesh visual ("visStd"): a geometry and its materials, with no state of its own.
#include "gfx/api/CVisualFactory.h"

namespace qoz::gfx {

class CVisualStd : public CVisual {
 public:
  qot::HashStringNS GetType() const override;

  static const qot::HashStringNS& GetKindName();
  static CVisualFactory<CVisualStd>& GetFactory();
  // The manager's registry entry of the kind.
  static CVisual* Create(const resRef& description, const qot::HashStringNS& kind);
  static CVisual* Create(const resLock& description);
  static void Delete(CVisual* visual);
};

}  // namespace qoz::gfx
