#pragma once
// The byte source every file, package, resource and payload reader works through.
#include "qot/types.h"

namespace qoz::qot {

class IInputStream {
 public:
  virtual ~IInputStream() = default;
  // Bytes delivered: fewer than n at the end of the data, 0 when nothing is left.
  virtual u32 Read(void* buffer, u32 n) = 0;
};

}  // namespace qoz::qot
