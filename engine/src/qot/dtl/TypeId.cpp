// Type identity values.
#include "qot/dtl/TypeId.h"

namespace qoz::dtl {
namespace {
u32 gLastTypeId = 0;
}

u32 NewTypeIdValue() { return __atomic_add_fetch(&gLastTypeId, 1u, __ATOMIC_RELAXED); }

}  // namespace qoz::dtl
