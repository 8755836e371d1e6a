#include "CScanner.h"

#include "qot/mem/memory.h"

namespace qoz::res {

CScanner::~CScanner() {
  if (mData) qot::mem::Free(mData, nullptr);
}

bool CScanner::Open(qot::IInputStream* stream) {
  mStream = stream;
  mEnd = stream == nullptr;
  mLength = 0;
  mPosition = 0;
  mLine = 1;
  mStates.clear();
  if (!stream) return false;
  Fill(kFirstFill);
  return true;
}

bool CScanner::Fill(u32 n) {
  if (mEnd || !mStream) return false;
  if (u64(mLength) + n > kMaxBytes) {
    mEnd = true;
    if (mLength >= kMaxBytes) return false;
    n = kMaxBytes - mLength;
  }
  const u64 need = u64(mLength) + n + 1;
  if (need > mCapacity) {
    // Doubling keeps a long text from being copied once per block.
    u64 capacity = mCapacity ? u64(mCapacity) * 2 : need;
    if (capacity < need) capacity = need;
    if (capacity > u64(kMaxBytes) + 1) capacity = u64(kMaxBytes) + 1;
    void* grown = qot::mem::Realloc(mData, u32(capacity), 0, nullptr);
    if (!grown) {
      mEnd = true;
      return false;
    }
    mData = static_cast<char*>(grown);
    mCapacity = u32(capacity);
  }
  const u32 got = mStream->Read(mData + mLength, n);
  const u32 taken = got > n ? n : got;
  mLength += taken;
  mData[mLength] = 0;
  if (taken < n) mEnd = true;
  return taken > 0;
}

bool CScanner::Ensure() {
  while (mPosition >= mLength) {
    if (mEnd || !Fill(kNextFill)) return mPosition < mLength;
  }
  return true;
}

char CScanner::Peek(u32 offset) {
  const u64 at = u64(mPosition) + offset;
  while (at >= mLength) {
    if (mEnd || !Fill(kNextFill)) break;
  }
  return at < mLength ? mData[at] : 0;
}

void CScanner::Advance(u32 n) {
  for (u32 i = 0; i < n && mPosition < mLength; ++i) {
    if (mData[mPosition] == '\n') ++mLine;
    ++mPosition;
  }
}

void CScanner::SaveState() {
  TState state;
  state.mPosition = mPosition;
  state.mLine = mLine;
  mStates.push_back(state);
}

void CScanner::RestoreState() {
  if (mStates.empty()) return;
  mPosition = mStates.back().mPosition;
  mLine = mStates.back().mLine;
  mStates.pop_back();
}

void CScanner::DropState() {
  if (!mStates.empty()) mStates.pop_back();
}

}  // namespace qoz::res
