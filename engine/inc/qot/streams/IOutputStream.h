#pragma once
// The byte sink every file, package, resource and payload writer works through.
#include "qot/types.h"

namespace qoz::qot {

class IOutputStream {
 public:
  virtual ~IOutputStream() = default;
  // Bytes accepted; fewer than n means the sink failed.
  virtual u32 Write(const void* data, u32 n) = 0;
};

}  // namespace qoz::qot
