#pragma once
// Turns a byte stream into a self-describing compressed stream on a target:
//   u32 header = method << 24 | level << 16 | block-size exponent << 8
//   stored: the plain bytes
//   zlib:   { u32 length, deflate bytes up to a sync flush (the last: a finish) } per 64 KiB
//   LZ4:    { u32 length, one LZ4 block, u32 plain length | final << 24 } per 64 KiB
// All words are little-endian.
#include "qot/streams/ECompression.h"
#include "qot/streams/IOutputStream.h"

namespace qoz::qot {

class CCompressedOutputStream : public IOutputStream {
 public:
  CCompressedOutputStream(IOutputStream* target, u32 level, u32 method);
  // Writes the final block (see Finish) and releases the work area.
  ~CCompressedOutputStream() override;
  CCompressedOutputStream(const CCompressedOutputStream&) = delete;
  CCompressedOutputStream& operator=(const CCompressedOutputStream&) = delete;

  // n on success, 0 when a block could not be compressed or written.
  u32 Write(const void* data, u32 n) override;
  // Writes the final block and gets ready for another stream on the same target: the next write
  // starts with a new header. Destroying the writer afterwards still ends that next stream,
  // possibly an empty one. False when something could not be written.
  bool Finish();

  static constexpr u32 kBlockSize = 1u << 16;

 private:
  bool EmitBlock(bool final);
  bool Put(const void* data, u32 n);
  // zlib: resets a deflater whose last stream ended; feeds bytes or the gathered bytes.
  bool StartDeflate();
  bool Deflate(const u8* data, u32 n);
  bool DeflateGathered();

  IOutputStream* mTarget;
  u8* mWork = nullptr;
  u32 mPending = 0;  // plain bytes taken into the current block
  u64 mWritten = 0;  // deflate output already passed to the target
  u32 mGathered = 0;  // zlib: plain bytes of the block not yet given to deflate
  u8 mHeaderPending = 1;
  u8 mMethod;
  u8 mLevel;
  bool mUsable = false;  // work area and deflate stream set up
  bool mEnded = false;   // zlib: the deflater ended a stream (or came from the thread so) and owes a reset
  bool mFed = false;     // zlib: the current stream was given bytes
};

}  // namespace qoz::qot
