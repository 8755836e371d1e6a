#include "qot/debug/ScreenStream.h"

#include "sal/crt.h"

namespace qoz::qot::dbg {

namespace {

void PutU16(u8* at, u16 value) {
  at[0] = u8(value);
  at[1] = u8(value >> 8);
}
void PutU32(u8* at, u32 value) {
  for (u32 i = 0; i < 4; ++i) at[i] = u8(value >> (8 * i));
}
u16 GetU16(const u8* at) { return u16(at[0] | (u32(at[1]) << 8)); }
u32 GetU32(const u8* at) { return u32(at[0]) | (u32(at[1]) << 8) | (u32(at[2]) << 16) | (u32(at[3]) << 24); }

// Row and column offsets per phase; M = 2 uses the first four.
constexpr u8 kPhase2[4][2] = {{0, 0}, {1, 1}, {0, 1}, {1, 0}};
constexpr u8 kPhase3[9][2] = {{0, 0}, {2, 2}, {2, 0}, {0, 2}, {1, 0}, {2, 1}, {1, 2}, {0, 1}, {1, 1}};

}  // namespace

void TScreenInfo::Write(u8 (&out)[kScreenInfoBytes]) const {
  sal::MemSet(out, 0, kScreenInfoBytes);
  PutU16(out, mWidth);
  PutU16(out + 2, mHeight);
  PutU32(out + 4, mFrameBytes);
  sal::MemCopy(out + 8, mFormat, kScreenFormatBytes);
  out[8 + kScreenFormatBytes - 1] = 0;
  PutU16(out + 264, mBlocksX);
  PutU16(out + 266, mBlocksY);
}

bool TScreenInfo::Read(const u8* bytes, s32 size, TScreenInfo& out) {
  if (!bytes || size != s32(kScreenInfoBytes)) return false;
  TScreenInfo info;
  info.mWidth = GetU16(bytes);
  info.mHeight = GetU16(bytes + 2);
  info.mFrameBytes = GetU32(bytes + 4);
  info.mBlocksX = GetU16(bytes + 264);
  info.mBlocksY = GetU16(bytes + 266);
  if (info.mWidth < 1 || info.mWidth > kMaxScreenSide || info.mHeight < 1 || info.mHeight > kMaxScreenSide) return false;
  const u64 frame = u64(info.mWidth) * info.mHeight * 3;
  if (frame != info.mFrameBytes || frame > kMaxScreenFrameBytes) return false;
  if (info.mBlocksX < 1 || info.mBlocksX > info.mWidth || info.mBlocksY < 1 || info.mBlocksY > info.mHeight) return false;
  bool terminated = false;
  for (u32 i = 0; i < kScreenFormatBytes && !terminated; ++i) terminated = bytes[8 + i] == 0;
  if (!terminated) return false;
  sal::MemCopy(info.mFormat, bytes + 8, kScreenFormatBytes);
  out = info;
  return true;
}

void TScreenBlockHeader::Write(u8* out) const {
  PutU32(out, mFrame);
  PutU32(out + 4, mDataSize);
  PutU16(out + 8, mColumn);
  PutU16(out + 10, mRow);
  out[12] = mFlags;
  out[13] = mPhase;
  out[14] = out[15] = 0;
}

bool TScreenBlockHeader::Read(const u8* bytes, s32 size, TScreenBlockHeader& out) {
  if (!bytes || size < s32(kScreenBlockHeaderBytes)) return false;
  out.mFrame = GetU32(bytes);
  out.mDataSize = GetU32(bytes + 4);
  out.mColumn = GetU16(bytes + 8);
  out.mRow = GetU16(bytes + 10);
  out.mFlags = bytes[12];
  out.mPhase = bytes[13];
  return true;
}

u32 GetScreenMatrixStep(u32 matrix) { return matrix == 2 || matrix == 3 ? matrix : 1; }

bool GetScreenPhaseOffset(u32 step, u32 phase, u32& row, u32& column) {
  row = column = 0;
  if (step == 2 && phase < 4) {
    row = kPhase2[phase][0];
    column = kPhase2[phase][1];
    return true;
  }
  if (step == 3 && phase < 9) {
    row = kPhase3[phase][0];
    column = kPhase3[phase][1];
    return true;
  }
  return false;
}

u32 GetScreenPhaseBytes(u32 blockWidth, u32 blockHeight, u32 step, u32 phase) {
  if (step == 1) return blockWidth * blockHeight * 3;
  u32 r0 = 0, c0 = 0;
  if (!GetScreenPhaseOffset(step, phase, r0, c0) || r0 >= blockHeight || c0 >= blockWidth) return 0;
  const u32 rows = (blockHeight - r0 + step - 1) / step;
  const u32 columns = (blockWidth - c0 + step - 1) / step;
  return rows * columns * 3;
}

}  // namespace qoz::qot::dbg
