#include "gal/Stats.h"

namespace qoz::gal {

TStats& Stats() {
  static TStats stats;
  return stats;
}

}  // namespace qoz::gal
