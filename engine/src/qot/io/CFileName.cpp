#include "qot/io/CFileName.h"

#include <cstring>

#include "io/PathText.h"

namespace qoz::qot::io {

void CFileName::Set(const char* fullName) {
  if (!fullName) fullName = "";
  const char* dot = std::strrchr(fullName, '.');
  if (!dot) {
    mName = fullName;
    mExtension = TString();
    return;
  }
  // The name part is interned straight from the text: no intermediate buffer to outgrow.
  mName = TString(fullName, u32(dot - fullName));
  mExtension = dot + 1;
}

CFileName::TString CFileName::GetFullName() const {
  if (mExtension.IsEmpty()) return mName;
  return JoinText<CHStrMgrCS>(mName.c_str(), mName.GetLength(), ".", 1, mExtension.c_str(), mExtension.GetLength());
}

}  // namespace qoz::qot::io
