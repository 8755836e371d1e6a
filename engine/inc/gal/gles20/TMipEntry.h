#pragma once
// The pixel data of a texture level as callers outside the back end hand it over.
#include "qot/types.h"

namespace qoz::gal::gles20 {

// One level (or one cube face's level) of pixel data: the bytes [mBegin, mEnd).
struct TMipEntry {
  const u8* mBegin = nullptr;
  const u8* mEnd = nullptr;
};

}  // namespace qoz::gal::gles20
