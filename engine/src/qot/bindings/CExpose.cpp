// The exposer core.
#include "qot/bindings/CExpose.h"

namespace qoz::qot {

void ExposeNotifyObject(const qotBindedObj&) {}
void ExposeForgetSelection(CSelection*) {}

}  // namespace qoz::qot
