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
constexpr int kDeflateLevels[3] = {1, 5, 9};

// LZ4 work area: the encoder state (room for either encoder's), the 64 KiB input block, then the
// compressed block.
u32 Lz4StateRoom() {
  const int room = LZ4_sizeofStateHC() > LZ4_sizeofState() ? LZ4_sizeofStateHC() : LZ4_sizeofState();
  return (u32(room) + 15) & ~15u;
}
u32 Lz4OutputRoom() { return u32(LZ4_compressBound(int(CCompressedOutputStream::kBlockSize))); }

z_stream* Deflater(u8* work) { return reinterpret_cast<z_stream*>(work); }

// Setting a deflate stream up takes some 270 KiB of state, and ending it hands that back: for the
// many small streams a server writes (a table in every record it sends) that costs far more than
// the compression, and each return trims the heap. A thread keeps its last stream and resets it
// for the next one, which writes the same bytes as a new stream would. The stream lives on the
// platform heap (zlib's own allocation, the work area from sal): a thread's end or the program's
// exit may come after the engine's allocators are gone.
struct TKeptDeflater {
  u8* work = nullptr;
  int level = -1;
  ~TKeptDeflater() { Drop(); }
  void Drop() {
    if (!work) return;
    deflateEnd(Deflater(work));
    sal::Free(work);
    work = nullptr;
  }
};
thread_local TKeptDeflater tKeptDeflater;

u8* NewDeflater(int level) {
  if (tKeptDeflater.work && tKeptDeflater.level == level) {
    u8* work = tKeptDeflater.work;
    tKeptDeflater.work = nullptr;
    return work;
  }
  u8* work = static_cast<u8*>(sal::Malloc(kZStreamRoom + kDeflateOutput));
  if (!work) return nullptr;
  z_stream* z = new (work) z_stream{};
  if (deflateInit(z, level) != Z_OK) {
    sal::Free(work);
    return nullptr;
  }
  return work;
}

// Kept for the thread's next stream when it has none, else ended.
void ReleaseDeflater(u8* work, int level) {
  if (!tKeptDeflater.work && deflateReset(Deflater(work)) == Z_OK) {
    tKeptDeflater.work = work;
    tKeptDeflater.level = level;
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
    mWork = NewDeflater(DeflateLevel(level));
    if (mWork) {
      z_stream* z = Deflater(mWork);
      z->next_out = mWork + kZStreamRoom;
      z->avail_out = kDeflateOutput;
      mUsable = true;
    }
  }
}

CCompressedOutputStream::~CCompressedOutputStream() {
  if (mUsable) EmitBlock(true);
  if (mMethod == kCompressionZlib) {
    if (mWork) ReleaseDeflater(mWork, DeflateLevel(mLevel));
  } else {
    mem::Free(mWork, nullptr);
  }
}

bool CCompressedOutputStream::Put(const void* data, u32 n) { return mTarget && mTarget->Write(data, n) == n; }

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
    z_stream* z = Deflater(mWork);
    z->next_in = nullptr;
    z->avail_in = 0;
    const int r = deflate(z, final ? Z_FINISH : Z_SYNC_FLUSH);
    mPending = 0;
    if (r != (final ? Z_STREAM_END : Z_OK)) return false;
    const u32 produced = u32(z->total_out - mWritten);
    if (!produced) return true;
    mWritten = z->total_out;
    u8 length[4];
    streams::Put32(length, produced);
    z->next_out = mWork + kZStreamRoom;
    z->avail_out = kDeflateOutput;
    return Put(length, 4) && Put(mWork + kZStreamRoom, produced);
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

  z_stream* z = Deflater(mWork);
  while (left) {
    const u32 take = kBlockSize - mPending < left ? kBlockSize - mPending : left;
    z->next_in = const_cast<Bytef*>(p);
    z->avail_in = take;
    while (z->avail_in) {
      // A block's deflate output always fits the output buffer; running out means a broken stream.
      if (!z->avail_out || deflate(z, Z_NO_FLUSH) != Z_OK) return 0;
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
  if (mMethod == kCompressionZlib) {
    z_stream* z = Deflater(mWork);
    deflateReset(z);
    z->next_out = mWork + kZStreamRoom;
    z->avail_out = kDeflateOutput;
  }
  mPending = 0;
  mWritten = 0;
  mHeaderPending = 1;
  return ok;
}

}  // namespace qoz::qot
