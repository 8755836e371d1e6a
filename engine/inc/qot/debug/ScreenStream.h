#pragma once
// The screen stream of remote debugging, as both ends read and write it: the frame description
// ("MsgScreenInfo", 268 bytes), the 16-byte header of each block ("MsgScreen"), and the rotating
// pattern in which a subsampled block sends every 2nd or 3rd pixel of every 2nd or 3rd row, so
// that over M x M frames each pixel travels once. All words little-endian, field by field.
#include "qot/dtl/delegate.h"
#include "qot/types.h"

namespace qoz::qot::dbg {

constexpr u32 kScreenInfoBytes = 268;
constexpr u32 kScreenFormatBytes = 256;
constexpr u32 kScreenBlockHeaderBytes = 16;
// What a receiver accepts of a peer's description: a side of at most 8,192 pixels, a frame of at
// most 64 MiB.
constexpr u32 kMaxScreenSide = 8192;
constexpr u32 kMaxScreenFrameBytes = 64u << 20;

enum EScreenBlockFlags : u8 {
  eScreenBlock_Compressed = 1,
  eScreenBlock_Planar = 2,
  eScreenBlock_Sub2 = 4,
  eScreenBlock_Sub3 = 8,
};

// What a capture source fills in: its size and pixel format ("R8G8B8A8": 4 bytes a pixel, rows
// top first).
struct TScreenFrameDesc {
  u16 mWidth = 0;
  u16 mHeight = 0;
  u32 mBytes = 0;
  char mFormat[kScreenFormatBytes] = {};
};
// Allocates the frame (qot::mem::Alloc, category 0) into the slot, which the caller frees, and
// fills the description; a zero width or height: no picture this time.
using TScreenCaptureSource = dtl::delegate<void(u8*&, TScreenFrameDesc&)>;

struct TScreenInfo {
  u16 mWidth = 0;
  u16 mHeight = 0;
  u32 mFrameBytes = 0;
  char mFormat[kScreenFormatBytes] = {};
  u16 mBlocksX = 0;
  u16 mBlocksY = 0;

  void Write(u8 (&out)[kScreenInfoBytes]) const;
  // Exactly kScreenInfoBytes, sides 1..kMaxScreenSide, frame bytes = width x height x 3, a grid of
  // 1..side blocks along each axis and a terminated format name; false (out untouched) otherwise.
  static bool Read(const u8* bytes, s32 size, TScreenInfo& out);
};

struct TScreenBlockHeader {
  u32 mFrame = 0;
  u32 mDataSize = 0;
  u16 mColumn = 0;
  u16 mRow = 0;
  u8 mFlags = 0;
  u8 mPhase = 0;

  void Write(u8* out) const;
  // False for fewer than kScreenBlockHeaderBytes.
  static bool Read(const u8* bytes, s32 size, TScreenBlockHeader& out);
};

// The subsampling step of a "MatrixBloques" value (2 or 3), 1 for any other.
u32 GetScreenMatrixStep(u32 matrix);
// The (row, column) offset at which a phase of an M x M pattern starts; false for a phase not
// below M x M or an M other than 2 and 3.
bool GetScreenPhaseOffset(u32 step, u32 phase, u32& row, u32& column);
// The bytes a block of bw x bh pixels carries in that phase (the whole block for step 1).
u32 GetScreenPhaseBytes(u32 blockWidth, u32 blockHeight, u32 step, u32 phase);

}  // namespace qoz::qot::dbg
