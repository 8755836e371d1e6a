#pragma once
// Reads back what CCompressedOutputStream wrote (methods 128, 129 and 130, and the older zlib
// form whose first word is the block size). A corrupt or truncated stream delivers fewer bytes
// than asked and reports HasError(); the reader never writes beyond the caller's request and
// never allocates more than about two blocks of 1 MiB.
#include "qot/streams/ECompression.h"
#include "qot/streams/IInputStream.h"

namespace qoz::qot {

class CCompressedInputStream : public IInputStream {
 public:
  explicit CCompressedInputStream(IInputStream* source = nullptr);
  ~CCompressedInputStream() override;
  CCompressedInputStream(const CCompressedInputStream&) = delete;
  CCompressedInputStream& operator=(const CCompressedInputStream&) = delete;

  // Reads the header and the first block. Without a source, or after any failure, the stream is
  // left without a source and reads deliver 0 bytes. Buffers are kept and only ever grow.
  void SetSource(IInputStream* source);
  IInputStream* GetSource() const { return mSource; }

  u32 Read(void* aData, u32 n) override;

  // True once the stream was found corrupt or cut short (a missing end marker included).
  bool HasError() const { return mError; }
  u32 GetMethod() const { return mMethod; }
  u32 GetLevel() const { return mLevel; }
  u32 GetBlockSize() const { return mBlockSize; }

  static constexpr u32 kMaxBlockSize = 1u << 20;

 private:
  bool DecodeBlock(u8* destination, u32& decoded);
  void Fail();
  void EndInflate();

  IInputStream* mSource = nullptr;
  u32 mInputCapacity = 0;
  u8* mInput = nullptr;
  u32 mBlockSize = 0;
  u32 mDecoded = 0;  // bytes in the decoded-data area
  u8* mDecodedData = nullptr;
  u8* mWork = nullptr;  // the decoded-data area
  void* mInflater = nullptr;  // zlib's stream while inflating
  u32 mWorkCapacity = 0;
  u32 mReadPosition = 0;
  u8 mEnd = 0;
  u8 mMethod = 0;
  u8 mLevel = 0;
  bool mInflating = false;
  bool mError = false;
};

}  // namespace qoz::qot
