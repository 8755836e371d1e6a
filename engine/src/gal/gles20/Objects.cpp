// Release of the handle kinds that belong to programs, buffers and vertex bindings.
#include "gal/gles20/CContext.h"

namespace qoz::gal::gles20 {

void ReleaseBackendObject(sal::Handle& handle) {
  // No such kind is handed out yet; an unknown tag is left for its owner.
  (void)handle;
}

}  // namespace qoz::gal::gles20
