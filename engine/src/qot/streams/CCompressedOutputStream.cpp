#include "qot/streams/CCompressedOutputStream.h"

#include <lz4.h>
#include <lz4hc.h>

#include <cstring>
#include <new>

#include "ZlibMemory.h"
#include "qot/debug/assert.h"
#include "qot/mem/memory.h"
#include "sal/crt.h"

namespace qoz::qot {
namespace {

using streams::kZStreamRoom;

constexpr u32 kDeflateOutput = 128u << 10;  // a sync-flushed 64 KiB block always fits
// Small writes (a resource writer puts words and short texts) gather here before deflate sees
// them: deflate's output does not depend on how its input is cut, and each call costs far more
// than the few bytes it would take.
constexpr u32 kDeflateGather = 4u << 10;
constexpr u32 kDeflateWorkRoom = kZStreamRoom + kDeflateOutput + kDeflateGather;
constexpr int kDeflateLevels[3] = {1, 5, 9};

// LZ4 work area: the encoder state (room for either encoder's), the 64 KiB input block, then the
// compressed block.
u32 Lz4StateRoom() {
  const int room = LZ4_sizeofStateHC() > LZ4_sizeofState() ? LZ4_sizeofStateHC() : LZ4_sizeofState();
  return (u32(room) + 15) & ~15u;
}
u32 Lz4OutputRoom() { return u32(LZ4_compressBound(int(CCompressedOutputStream::kBlockSize))); }

z_stream* Deflater(u8* work) { return reinterpret_cast<z_stream*>(work); }
u8* DeflateOutput(u8* work) { return work + kZStreamRoom; }
u8* DeflateGather(u8* work) { return work + kZStreamRoom + kDeflateOutput; }

// Setting a deflate stream up takes some 270 KiB of state, and ending it hands that back: for the
// many small streams a server writes (a table in every record it sends) that costs far more than
// the compression, and each return trims the heap. A thread keeps its last stream for the next
// one, which resets it before its first bytes (a reset clears 64 KiB of match table: once a
// stream, not after each), and writes the same bytes as a new stream would. The stream lives on the
// platform heap (zlib's own allocation, the work area from sal): a thread's end or the program's
// exit may come after the engine's allocators are gone.
struct TKeptDeflater {
  u8* work = nullptr;
  int level = -1;
  bool ended = false;  // finished or dropped: reset before the next stream
  ~TKeptDeflater() { Drop(); }
  void Drop() {
    if (!work) return;
    deflateEnd(Deflater(work));
    sal::Free(work);
    work = nullptr;
  }
};
thread_local TKeptDeflater tKeptDeflater;

// The bytes deflate writes for a stream that was given nothing, per level: the same every time,
// and every writer ends with one (see Finish), so a thread keeps what its first one wrote.
struct TEmptyDeflate {
  u8 bytes[16];
  u8 size = 0;
};
thread_local TEmptyDeflate tEmptyDeflate[3];

// The thread's kept stream when it has one of this level (ended: it still owes its reset).
u8* NewDeflater(int level, bool& ended) {
  ended = false;
  if (tKeptDeflater.work && tKeptDeflater.level == level) {
    u8* work = tKeptDeflater.work;
    tKeptDeflater.work = nullptr;
    ended = tKeptDeflater.ended;
    return work;
  }
  u8* work = static_cast<u8*>(sal::Malloc(kDeflateWorkRoom));
  if (!work) return nullptr;
  z_stream* z = new (work) z_stream{};
  if (deflateInit(z, level) != Z_OK) {
    sal::Free(work);
    return nullptr;
  }
  return work;
}

// Kept for the thread's next stream when it has none, else ended.
void ReleaseDeflater(u8* work, int level, bool ended) {
  if (!tKeptDeflater.work) {
    tKeptDeflater.work = work;
    tKeptDeflater.level = level;
    tKeptDeflater.ended = ended;
    return;
  }
  deflateEnd(Deflater(work));
  sal::Free(work);
}

int DeflateLevel(u32 level) { return kDeflateLevels[level < 2 ? level : 2]; }

}  // namespace

CCompressedOutputStream::CCompressedOutputStream(IOutputStream* target, u32 level, u32 method)
    : mTarget(target), mMethod(u8(method)), mLevel(u8(level)) {
  QOZ_ASSERT(method == kCompressionStored || method == kCompressionZlib || method == kCompressionLZ4);
  if (method == kCompressionStored) {
    mUsable = true;
  } else if (method == kCompressionLZ4) {
    mWork = static_cast<u8*>(mem::Alloc(Lz4StateRoom() + kBlockSize + Lz4OutputRoom(), 0, nullptr));
    mUsable = mWork != nullptr;
  } else if (method == kCompressionZlib) {
    mWork = NewDeflater(DeflateLevel(level), mEnded);
    if (mWork) {
      z_stream* z = Deflater(mWork);
      z->next_out = DeflateOutput(mWork);
      z->avail_out = kDeflateOutput;
      mUsable = true;
    }
  }
}

CCompressedOutputStream::~CCompressedOutputStream() {
  if (mUsable) EmitBlock(true);
  if (mMethod == kCompressionZlib) {
    if (mWork) ReleaseDeflater(mWork, DeflateLevel(mLevel), true);
  } else {
    mem::Free(mWork, nullptr);
  }
}

bool CCompressedOutputStream::Put(const void* data, u32 n) { return mTarget && mTarget->Write(data, n) == n; }

bool CCompressedOutputStream::StartDeflate() {
  if (!mEnded) return true;
  z_stream* z = Deflater(mWork);
  if (deflateReset(z) != Z_OK) return false;
  z->next_out = DeflateOutput(mWork);
  z->avail_out = kDeflateOutput;
  mEnded = false;
  return true;
}

bool CCompressedOutputStream::Deflate(const u8* data, u32 n) {
  z_stream* z = Deflater(mWork);
  z->next_in = const_cast<Bytef*>(data);
  z->avail_in = n;
  while (z->avail_in) {
    // A block's deflate output always fits the output buffer; running out means a broken stream.
    if (!z->avail_out || deflate(z, Z_NO_FLUSH) != Z_OK) return false;
  }
  return true;
}

bool CCompressedOutputStream::DeflateGathered() {
  const u32 n = mGathered;
  mGathered = 0;
  return n == 0 || Deflate(DeflateGather(mWork), n);
}

bool CCompressedOutputStream::EmitBlock(bool final) {
  if (mHeaderPending) {
    const u32 exponent = mMethod == kCompressionStored ? 0 : 16;
    u8 header[4];
    streams::Put32(header, u32(mMethod) << 24 | u32(mLevel) << 16 | exponent << 8);
    if (!Put(header, 4)) return false;
    mHeaderPending = 0;
  }

  if (mMethod == kCompressionLZ4) {
    u8* input = mWork + Lz4StateRoom();
    u8* output = input + kBlockSize;
    // The level chooses the encoder as it chooses zlib's: the fast one at level 0, high
    // compression above. Both write the same block format.
    const char* src = reinterpret_cast<const char*>(input);
    char* dst = reinterpret_cast<char*>(output);
    const int c = mLevel == 0 ? LZ4_compress_fast_extState(mWork, src, dst, int(mPending), int(Lz4OutputRoom()), 1)
                              : LZ4_compress_HC_extStateHC(mWork, src, dst, int(mPending), int(Lz4OutputRoom()),
                                                           LZ4HC_CLEVEL_DEFAULT);
    // The output room is the encoder's own bound, so 0 means it broke: report it, not lose data.
    if (c <= 0) return false;
    u8 length[4], trailer[4];
    streams::Put32(length, u32(c));
    streams::Put32(trailer, mPending | (final ? 1u : 0u) << 24);
    mPending = 0;
    return Put(length, 4) && Put(output, u32(c)) && Put(trailer, 4);
  }

  if (mMethod == kCompressionZlib) {
    TEmptyDeflate& empty = tEmptyDeflate[mLevel < 2 ? mLevel : 2];
    const bool given = mFed;
    if (final && !given && empty.size && mEnded) {
      // A stream given nothing: its bytes are known, and the deflater stays as it was.
      mPending = 0;
      u8 length[4];
      streams::Put32(length, empty.size);
      return Put(length, 4) && Put(empty.bytes, empty.size);
    }
    if (!StartDeflate() || !DeflateGathered()) {
      mPending = 0;
      return false;
    }
    z_stream* z = Deflater(mWork);
    z->next_in = nullptr;
    z->avail_in = 0;
    const int r = deflate(z, final ? Z_FINISH : Z_SYNC_FLUSH);
    mPending = 0;
    if (final) mEnded = true;
    if (r != (final ? Z_STREAM_END : Z_OK)) return false;
    const u32 produced = u32(z->total_out - mWritten);
    if (!produced) return true;
    mWritten = z->total_out;
    if (final && !given && produced <= sizeof(empty.bytes)) {
      std::memcpy(empty.bytes, DeflateOutput(mWork), produced);
      empty.size = u8(produced);
    }
    u8 length[4];
    streams::Put32(length, produced);
    z->next_out = DeflateOutput(mWork);
    z->avail_out = kDeflateOutput;
    return Put(length, 4) && Put(DeflateOutput(mWork), produced);
  }
  return true;
}

u32 CCompressedOutputStream::Write(const void* data, u32 n) {
  if (!mUsable || !n) return 0;
  const u8* p = static_cast<const u8*>(data);

  if (mMethod == kCompressionStored) {
    if (mHeaderPending && !EmitBlock(false)) return 0;
    return Put(p, n) ? n : 0;
  }

  u32 left = n;
  if (mMethod == kCompressionLZ4) {
    u8* input = mWork + Lz4StateRoom();
    while (left) {
      const u32 take = kBlockSize - mPending < left ? kBlockSize - mPending : left;
      std::memcpy(input + mPending, p, take);
      mPending += take;
      p += take;
      left -= take;
      if (mPending == kBlockSize && !EmitBlock(false)) return 0;
    }
    return n;
  }

  if (!StartDeflate()) return 0;
  mFed = true;
  u8* gather = DeflateGather(mWork);
  while (left) {
    const u32 take = kBlockSize - mPending < left ? kBlockSize - mPending : left;
    if (mGathered + take > kDeflateGather && !DeflateGathered()) return 0;
    if (take <= kDeflateGather - mGathered) {
      std::memcpy(gather + mGathered, p, take);
      mGathered += take;
    } else if (!Deflate(p, take)) {
      return 0;
    }
    mPending += take;
    p += take;
    left -= take;
    if (mPending == kBlockSize && !EmitBlock(false)) return 0;
  }
  return n;
}

bool CCompressedOutputStream::Finish() {
  if (!mUsable) return false;
  const bool ok = EmitBlock(true);
  // The deflater is reset when the next stream is given something (see StartDeflate); also when
  // this stream's end failed before deflate ended it, so nothing of it reaches the next.
  if (mMethod == kCompressionZlib) mEnded = true;
  mPending = 0;
  mWritten = 0;
  mGathered = 0;
  mFed = false;
  mHeaderPending = 1;
  return ok;
}

}  // namespace qoz::qot
