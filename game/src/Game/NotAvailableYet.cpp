#include "Game/NotAvailableYet.h"

#include "qot/debug/assert.h"

namespace qoz::game {

void NotAvailableYet(bool& reported, const char* what) {
  if (reported) return;
  reported = true;
  QOZ_ASSERT_MSG(false, "%s: not available yet", what);
}

}  // namespace qoz::game
