// The text form of a resource file id.
#include "qot/dtl/TToStr.h"
#include "res/resFileId.h"

namespace qoz::dtl {

char* TToStr<resFileId>::ToStr(char* buffer, int size, const resFileId& v) {
  return size > 0 && v.CopyFullPath(buffer, u32(size)) ? buffer : nullptr;
}

}  // namespace qoz::dtl
