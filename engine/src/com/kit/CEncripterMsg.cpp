#include "com/kit/CEncripterMsg.h"

#include "com/kit/RakPeer.h"
#include "qot/mem/memory.h"

namespace qoz::com::kit {

namespace {
constexpr u64 kModulus = 0x7FFFFFFFull;
constexpr u64 kMultiplier = 16807;
}  // namespace

bool CEncripterMsg::Init(RakPeer* peer, u32 seed, u32 length) {
  if (!peer) return false;
  if (!Init(peer->GetMyGUID().g, seed, length)) return false;
  mPeer = peer;
  return true;
}

bool CEncripterMsg::Init(u64 localGuid, u32 seed, u32 length) {
  Release();
  if (length == 0) return false;
  mTable = static_cast<u8*>(qot::mem::Alloc(length, 0, nullptr));
  if (!mTable) return false;
  mLength = length;
  mSeed = seed;
  mLocalGuid = localGuid;
  // A state of 0 (mod 2^31 - 1) would stay 0 for ever.
  mState = u32(seed % kModulus);
  if (mState == 0) mState = 1;
  for (u32 i = 0; i < length; ++i) {
    u8 b = 0;
    // The generator has full period, so a non-zero byte always comes.
    while (b == 0) b = u8((u64(Next()) * 256) >> 31);
    mTable[i] = b;
  }
  return true;
}

u32 CEncripterMsg::Next() {
  mState = u32((u64(mState) * kMultiplier) % kModulus);
  return mState;
}

u8 CEncripterMsg::KeyByte(u64 otherGuid, s32 extra) const {
  if (!mTable || mLength == 0) return 0;
  u64 index = otherGuid + mLocalGuid;
  if (extra != -1) index += u64(s64(extra));
  return mTable[index % mLength];
}

void CEncripterMsg::Scramble(u8* bytes, u32 count, u64 otherGuid, s32 extra) const {
  if (!bytes || !mTable) return;
  const u8 key = KeyByte(otherGuid, extra);
  for (u32 i = 0; i < count; ++i) bytes[i] ^= key;
}

void CEncripterMsg::Release() {
  if (mTable) qot::mem::Free(mTable, nullptr);
  mTable = nullptr;
  mLength = 0;
  mPeer = nullptr;
}

}  // namespace qoz::com::kit
