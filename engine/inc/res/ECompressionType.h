#pragma once
// The compression tags of binary resource files: multi-character constants, so their bytes read
// reversed in the file ("ENON", "AMZL", "4VZL", "BILZ").
#include "qot/types.h"

namespace qoz::res {

enum class ECompressionType : u32 {
  NONE = 0x4E4F4E45,
  LZMA = 0x4C5A4D41,  // known, not supported
  LZV4 = 0x4C5A5634,
  ZLIB = 0x5A4C4942,
};

}  // namespace qoz::res
