#include "qot/streams/CCompressedInputStream.h"

#include <lz4.h>

#include <cstring>
#include <new>

#include "ZlibMemory.h"
#include "qot/debug/assert.h"
#include "qot/mem/memory.h"
#include "sal/crt.h"

namespace qoz::qot {
namespace {

constexpr u32 kMinInputCapacity = 32u << 10;

// As with the writer's deflate stream: an inflate stream's window and state, and a reader's block
// buffers, cost more to set up and hand back than a small stream costs to decode, and a client
// reads a table in nearly every record. A thread keeps the last reader's, on the platform heap,
// for the next reader: the stream reset, the buffers as they were.
struct TKeptInflater {
  z_stream* z = nullptr;
  u8* input = nullptr;
  u32 inputCapacity = 0;
  u8* work = nullptr;
  u32 workCapacity = 0;
  ~TKeptInflater() {
    if (z) inflateEnd(z);
    sal::Free(z);
    sal::Free(input);
    sal::Free(work);
  }
};
thread_local TKeptInflater tKeptInflater;

// Takes the thread's kept buffer when the reader has none.
void TakeBuffer(u8*& buffer, u32& capacity, u8*& kept, u32& keptCapacity) {
  if (buffer || !kept) return;
  buffer = kept;
  capacity = keptCapacity;
  kept = nullptr;
  keptCapacity = 0;
}

// A thread keeps no buffer larger than this: a stream of large blocks does not leave megabytes
// behind for the small ones.
constexpr u32 kMaxKeptBuffer = 256u << 10;

// Leaves the reader's buffer to the thread when the thread has none, else frees it.
void GiveBuffer(u8* buffer, u32 capacity, u8*& kept, u32& keptCapacity) {
  if (!buffer) return;
  if (kept || capacity > kMaxKeptBuffer) {
    sal::Free(buffer);
    return;
  }
  kept = buffer;
  keptCapacity = capacity;
}

z_stream* NewInflater() {
  if (z_stream* kept = tKeptInflater.z) {
    tKeptInflater.z = nullptr;
    if (inflateReset(kept) == Z_OK) return kept;
    inflateEnd(kept);
    sal::Free(kept);
  }
  void* block = sal::Malloc(sizeof(z_stream));
  if (!block) return nullptr;
  z_stream* z = new (block) z_stream{};
  if (inflateInit(z) == Z_OK) return z;
  sal::Free(block);
  return nullptr;
}

void ReleaseInflater(z_stream* z) {
  if (!tKeptInflater.z) {
    tKeptInflater.z = z;
    return;
  }
  inflateEnd(z);
  sal::Free(z);
}

z_stream* Inflater(void* z) { return static_cast<z_stream*>(z); }

// Reads until n bytes arrived or the source has nothing more.
u32 ReadFull(IInputStream* source, u8* p, u32 n) {
  u32 got = 0;
  while (got < n) {
    const u32 r = source->Read(p + got, n - got);
    if (!r) break;
    got += r;
  }
  return got;
}

// The longest block the writers can produce for blockSize plain bytes, with room to spare;
// anything longer is corrupt, and refusing it keeps a hostile length from sizing an allocation.
u32 MaxBlockLength(u32 method, u32 blockSize) {
  if (method == kCompressionLZ4) return u32(LZ4_compressBound(int(blockSize)));
  return 2 * blockSize + 4096;
}

}  // namespace

CCompressedInputStream::CCompressedInputStream(IInputStream* source) { SetSource(source); }

CCompressedInputStream::~CCompressedInputStream() {
  EndInflate();
  GiveBuffer(mInput, mInputCapacity, tKeptInflater.input, tKeptInflater.inputCapacity);
  GiveBuffer(mWork, mWorkCapacity, tKeptInflater.work, tKeptInflater.workCapacity);
}

void CCompressedInputStream::EndInflate() {
  if (mInflating) {
    ReleaseInflater(Inflater(mInflater));
    mInflater = nullptr;
    mInflating = false;
  }
}

void CCompressedInputStream::Fail() {
  mSource = nullptr;
  mError = true;
  mEnd = 1;
  mDecoded = 0;
  mReadPosition = 0;
}

void CCompressedInputStream::SetSource(IInputStream* source) {
  EndInflate();
  mSource = nullptr;
  mBlockSize = 0;
  mDecoded = 0;
  mDecodedData = nullptr;
  mReadPosition = 0;
  mEnd = 0;
  mMethod = 0;
  mLevel = 0;
  mError = false;
  if (!source) return;

  u8 word[4];
  if (ReadFull(source, word, 4) != 4) return Fail();
  const u32 h = streams::Get32(word);
  if ((h & 0x800000FFu) == 0x80000000u) {
    mMethod = u8(h >> 24);
    mLevel = u8(h >> 16);
    const u32 exponent = (h >> 8) & 0xFF;
    mBlockSize = exponent < 32 ? 1u << exponent : 0;
    if (mMethod == kCompressionStored) {
      mSource = source;
      return;
    }
    if (mMethod != kCompressionZlib && mMethod != kCompressionLZ4) return Fail();
  } else {
    // Older zlib streams start with their block size instead of a header.
    mMethod = kCompressionZlib;
    mLevel = 0;
    mBlockSize = h;
  }
  if (mBlockSize < 1 || mBlockSize > kMaxBlockSize) return Fail();

  const u32 need = mBlockSize;
  TakeBuffer(mWork, mWorkCapacity, tKeptInflater.work, tKeptInflater.workCapacity);
  if (mWorkCapacity < need) {
    void* grown = sal::Realloc(mWork, need);
    if (!grown) return Fail();
    mWork = static_cast<u8*>(grown);
    mWorkCapacity = need;
  }
  if (mMethod == kCompressionZlib) {
    mInflater = NewInflater();
    if (!mInflater) return Fail();
    mInflating = true;
  }
  mDecodedData = mWork;
  mSource = source;

  u32 decoded;
  if (!DecodeBlock(mDecodedData, decoded)) return Fail();
  mDecoded = decoded;
}

// Decodes the next block into destination, which has room for one block. False when the block
// is corrupt or cut short; a stream that simply ends gives an empty block and sets mEnd.
bool CCompressedInputStream::DecodeBlock(u8* destination, u32& decoded) {
  decoded = 0;
  if (mEnd) return true;

  u8 word[4];
  const u32 got = ReadFull(mSource, word, 4);
  if (got == 0) {
    // Writers always end a stream with a marked final block; running out first means it was cut.
    mEnd = 1;
    mError = true;
    return true;
  }
  if (got != 4) return false;
  const u32 length = streams::Get32(word);
  if (!length) {
    mEnd = 1;
    return true;
  }
  if (length > MaxBlockLength(mMethod, mBlockSize)) return false;
  TakeBuffer(mInput, mInputCapacity, tKeptInflater.input, tKeptInflater.inputCapacity);
  if (mInputCapacity < length) {
    const u32 capacity = length < kMinInputCapacity ? kMinInputCapacity : length;
    void* grown = sal::Realloc(mInput, capacity);
    if (!grown) return false;
    mInput = static_cast<u8*>(grown);
    mInputCapacity = capacity;
  }
  if (ReadFull(mSource, mInput, length) != length) return false;

  if (mMethod == kCompressionLZ4) {
    if (ReadFull(mSource, word, 4) != 4) return false;
    const u32 trailer = streams::Get32(word);
    const u32 size = trailer & 0xFFFFFF;
    const u32 final = trailer >> 24;
    if (size > mBlockSize || final > 1) return false;
    // The bounds-checked decoder: it never writes past size bytes and must use the whole block.
    const int r = LZ4_decompress_safe(reinterpret_cast<const char*>(mInput), reinterpret_cast<char*>(destination),
                                      int(length), int(size));
    if (r < 0 || u32(r) != size) return false;
    decoded = size;
    if (final) mEnd = 1;
    return true;
  }

  z_stream* z = Inflater(mInflater);
  z->next_in = mInput;
  z->avail_in = length;
  z->next_out = destination;
  z->avail_out = mBlockSize;
  const uLong before = z->total_out;
  while (z->avail_in) {
    const int r = inflate(z, Z_NO_FLUSH);
    if (r == Z_STREAM_END) {
      mEnd = 1;
      break;
    }
    // Z_BUF_ERROR here means the block holds more than one block of plain data.
    if (r != Z_OK) return false;
  }
  decoded = u32(z->total_out - before);
  return true;
}

u32 CCompressedInputStream::Read(void* aData, u32 n) {
  if (!aData) {
    QOZ_ASSERT_MSG(aData, "CCompressedInputStream::::Read, null aData pointer received!!");
    return 0;
  }
  if (!mSource || !n) return 0;
  if (mMethod == kCompressionStored) return mSource->Read(aData, n);

  u8* out = static_cast<u8*>(aData);
  u32 delivered = 0;
  while (delivered < n) {
    if (mReadPosition < mDecoded) {
      const u32 left = mDecoded - mReadPosition;
      const u32 take = n - delivered < left ? n - delivered : left;
      std::memcpy(out + delivered, mDecodedData + mReadPosition, take);
      mReadPosition += take;
      delivered += take;
      continue;
    }
    if (mEnd || !mSource) break;
    u32 decoded;
    if (n - delivered >= mBlockSize) {
      // A whole block fits the caller's buffer: decode straight into it.
      mDecoded = mReadPosition = 0;
      if (!DecodeBlock(out + delivered, decoded)) {
        Fail();
        break;
      }
      delivered += decoded;
    } else {
      mDecoded = mReadPosition = 0;
      if (!DecodeBlock(mDecodedData, decoded)) {
        Fail();
        break;
      }
      mDecoded = decoded;
    }
  }
  return delivered;
}

}  // namespace qoz::qot
