#pragma once
// The methods and levels of the compressed stream format.
#include "qot/types.h"

namespace qoz::qot {

enum ECompressionMethod : u8 {
  kCompressionStored = 128,  // the plain bytes follow the header
  kCompressionZlib = 129,    // one deflate stream cut into sync-flushed blocks of 64 KiB
  kCompressionLZ4 = 130,     // independent LZ4 blocks of 64 KiB, each with a trailer word
};

// For zlib the levels select deflate levels 1, 5 and 9.
enum ECompressionLevel : u8 {
  kCompressionFast = 0,
  kCompressionNormal = 1,
  kCompressionBest = 2,
};

}  // namespace qoz::qot
