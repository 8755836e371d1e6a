#pragma once
#include "qot/types.h"

namespace qoz::qot::io {
class CFileId;
}

namespace qoz::qot {

// No screen capture is provided on this platform: always false, nothing is written.
bool CaptureScreenshot(const io::CFileId& file, u32 format);

}  // namespace qoz::qot
