#include "qot/io/CFileName.h"

#include <cstring>

#include "io/PathText.h"

namespace qoz::qot::io {

bool CFileName::IsPlain(const char* text, u32 maxLength) {
  if (!text || !text[0]) return false;
  u32 n = 0;
  for (const char* p = text; *p; ++p, ++n) {
    const unsigned char c = static_cast<unsigned char>(*p);
    if (c < 32 || c == 127 || c == '/' || c == '\\' || c == ':') return false;
    if (p[0] == '.' && p[1] == '.') return false;
  }
  return n <= maxLength && !(text[0] == '.' && text[1] == '\0');
}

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
