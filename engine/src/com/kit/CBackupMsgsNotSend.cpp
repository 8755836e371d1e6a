#include "com/kit/CBackupMsgsNotSend.h"

#include <cstdlib>
#include <cstring>

namespace qoz::com::kit {

CBackupMsgsNotSend::~CBackupMsgsNotSend() { Clear(); }

bool CBackupMsgsNotSend::Append(const u8* bytes, u32 length) {
  if (!bytes || length == 0 || length > kLengthMask) return false;
  // The array starts at 16 entries and doubles, as the peer's callers expect of it.
  if (mMsgs.size() == mMsgs.capacity()) mMsgs.reserve(mMsgs.empty() ? 16 : mMsgs.capacity() * 2);
  u8* copy = static_cast<u8*>(std::malloc(length));
  if (!copy) return false;
  std::memcpy(copy, bytes, length);
  mMsgs.push_back({copy, length});
  mTotalBytes += length;
  return true;
}

void CBackupMsgsNotSend::CopyMsgs(const CBackupMsgsNotSend& source) {
  if (&source == this) return;
  for (const TMsg& m : source.mMsgs)
    if (m.length & kLengthMask) Append(m.data, m.length & kLengthMask);
}

void CBackupMsgsNotSend::Clear() {
  for (TMsg& m : mMsgs) std::free(m.data);
  mMsgs.clear();
  mTotalBytes = 0;
}

}  // namespace qoz::com::kit
