// Default release of counted objects.
#include "qot/dtl/CRefCount.h"

#include "qot/mem/CreateObjects.h"

namespace qoz::dtl {

void CRefCount::Destroy() { cfg::DestroyObject(0, this); }

}  // namespace qoz::dtl
