#include "qot/screenshot.h"

namespace qoz::qot {

bool CaptureScreenshot(const io::CFileId&, u32) { return false; }

}  // namespace qoz::qot
