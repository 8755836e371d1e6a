#pragma once
// A sprite as a control property holds it: the image's file id and, optionally, a sub-rectangle in
// pixels of that image (the whole image when it has none).
#include "res/resFileId.h"

namespace qoz {

struct guiSpriteProp {
  resFileId mFile;
  bool mHasRect = false;
  float mRect[4] = {0.0f, 0.0f, 0.0f, 0.0f};  // x, y, width, height

  bool operator==(const guiSpriteProp& o) const {
    if (!(mFile == o.mFile) || mHasRect != o.mHasRect) return false;
    for (u32 i = 0; i < 4; ++i)
      if (mRect[i] != o.mRect[i]) return false;
    return true;
  }
};

}  // namespace qoz
