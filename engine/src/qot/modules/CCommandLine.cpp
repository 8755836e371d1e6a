#include "qot/modules/CCommandLine.h"

#include "sal/crt.h"

namespace qoz::qot {

void CCommandLine::Set(int count, const char* const* vector) {
  mCount = count;
  mVector = vector;
  mValid = count > 0 && vector != nullptr;
}

int CCommandLine::GetArgCount() const { return mValid ? mCount - 1 : 0; }

const char* CCommandLine::GetArg(int i) const {
  if (!mValid || i < 0 || i >= mCount) return nullptr;
  return mVector[i];
}

int CCommandLine::FindOption(const char* name) const {
  if (!mValid || !name || !*name) return -1;
  for (int i = 0; i < mCount; ++i) {
    const char* arg = mVector[i];
    if (arg && (arg[0] == '-' || arg[0] == '/') && sal::StrICmp(arg + 1, name, -1) == 0) return i;
  }
  return -1;
}

bool CCommandLine::HasOption(const char* name) const { return FindOption(name) >= 0; }

bool CCommandLine::GetOptionString(const char* name, char* buffer, int size, const char* defaultValue) const {
  if (!name || !*name || !buffer || size <= 0) return false;
  const int at = FindOption(name);
  const char* value = (at >= 0 && at + 1 < mCount) ? mVector[at + 1] : defaultValue;
  int n = 0;
  if (value) {
    for (; value[n] && n < size - 1; ++n) buffer[n] = value[n];
  }
  buffer[n] = 0;
  return true;
}

bool CCommandLine::GetOptionInt(const char* name, int* out, int defaultValue) const {
  if (!name || !*name || !out) return false;
  const int at = FindOption(name);
  const char* value = (at >= 0 && at + 1 < mCount) ? mVector[at + 1] : nullptr;
  if (!value) {
    *out = defaultValue;
    return true;
  }
  *out = sal::AtoI(value);
  return true;
}

}  // namespace qoz::qot
