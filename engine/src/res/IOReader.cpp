#include "res/IOReader.h"

#include <cstring>

#include "qot/strings/CHStrMgr.h"
#include "qot/mem/CreateObjects.h"
#include "qot/mem/memory.h"
#include "qot/streams/CCompressedInputStream.h"
#include "res/ECompressionType.h"
#include "ResTags.h"

namespace qoz::res {
namespace {

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "cells are used in place as the file stores them");

using TId = qot::HashStringNS;

// Tables are reserved for at most this many entries up front; beyond that they grow with what the
// file really delivers, so a count in a header cannot make us allocate for data that is not there.
constexpr u32 kReserveLimit = 4096;
// A data block up to this size is allocated at once; a larger one grows as its bytes arrive.
constexpr u64 kDirectBlockBytes = 16u << 20;
constexpr u64 kGrowStep = 4u << 20;

u32 LoadU32(const u8* p) {
  u32 v;
  std::memcpy(&v, p, 4);
  return v;
}

template <class T>
u32 LoadIndex(const u8* p) {
  if constexpr (sizeof(T) == 1) {
    return p[0];
  } else if constexpr (sizeof(T) == 2) {
    return u32(p[0]) | u32(p[1]) << 8;
  } else {
    return LoadU32(p);
  }
}

// The file's data block grows into a buffer that keeps room for the pointer tables: the 32-bit
// offsets come first, then a gap of the same size, then cells, raw data and strings. The gap is
// allocated only once the offsets have arrived, so memory follows the bytes really read.
class CBlockBuffer {
 public:
  // Bytes read between two calls of the reader's callback: cells are checked while still cached.
  static constexpr u32 kChunk = 64u << 10;

  explicit CBlockBuffer(u64 size) : mSize(size) {}
  ~CBlockBuffer() {
    if (mBlock) qot::mem::Free(mBlock, nullptr);
  }
  CBlockBuffer(const CBlockBuffer&) = delete;
  CBlockBuffer& operator=(const CBlockBuffer&) = delete;

  // Reads [from, to) of the block from the stream, calling arrived(block, bytes read so far) after
  // every chunk; false on a short read, without memory, or when arrived answers false.
  template <class F>
  bool Read(qot::IInputStream& stream, u64 from, u64 to, F&& arrived) {
    u64 pos = from;
    while (pos < to) {
      if (pos >= mCapacity && !Grow(pos)) return false;
      u64 end = to < mCapacity ? to : mCapacity;
      if (end - pos > kChunk) end = pos + kChunk;
      const u32 want = u32(end - pos);
      const u32 got = stream.Read(mBlock + pos, want);
      pos += got;
      if (got < want || !arrived(mBlock, pos)) return false;
    }
    return true;
  }

  u8* Get() const { return mBlock; }
  u8* Take() {
    u8* b = mBlock;
    mBlock = nullptr;
    return b;
  }

 private:
  bool Grow(u64 pos) {
    // A block held for reuse that takes the whole data at once spares the copies of growing, and
    // its pages are in place already; it is memory held anyway, so no count in a header can make
    // us ask for more.
    if (!mBlock && mSize > kDirectBlockBytes) {
      if (void* held = qot::mem::AllocHeld(u32(mSize), 0, nullptr)) {
        mBlock = static_cast<u8*>(held);
        mCapacity = mSize;
        return true;
      }
    }
    u64 cap = mCapacity ? mCapacity * 2 : (mSize < kDirectBlockBytes ? mSize : kDirectBlockBytes);
    if (cap < pos + kGrowStep) cap = pos + kGrowStep;
    if (cap > mSize) cap = mSize;
    void* grown = qot::mem::Realloc(mBlock, u32(cap), 0, nullptr);
    if (!grown) return false;
    mBlock = static_cast<u8*>(grown);
    mCapacity = cap;
    return true;
  }

  u8* mBlock = nullptr;
  u64 mSize;
  u64 mCapacity = 0;
};

struct TDataHeader {
  u32 tag, cells, ptrs, strPtrs, rawBytes, strBytes;
};

// The checks that make every later read of the cells stay inside the block: array and string
// extents inside their areas with every string's NUL in place, context indices below their
// tables' sizes, children and reference targets inside the cell area (table entries are checked to
// lie inside their areas as they become addresses, at the end). Children lie strictly after their
// container and belong to one container only, so the cells form a tree that every walk covers in
// linear time; its depth is limited so that recursion stays shallow.
//
// Cells are checked as they arrive; the strings come last in the block, so their terminators are
// checked at the end. The block may move between calls while it grows.
//
// The tree check has two roads. Files laid out breadth first (what the writer and flattening
// produce) hand out children in ascending ranges: these are kept as a short list of ranges with
// their depth, merged while they touch. Any other layout switches to a depth per cell, computed
// once every cell has arrived.
class CBlockValidator {
 public:
  CBlockValidator(const TDataHeader& h, const CResContext& context, u32 ids, bool oldCells)
      : mH(h),
        mOldCells(oldCells),
        mIds(ids),
        mFileIds(context.mFileIds.size()),
        mFns(context.mFns.size()),
        mCells(h.cells) {
    // A cell as (header << 32 | value) at or above its type's limit goes to CheckCell: any id or
    // file id not below its table's size (and any with a count), numbers with a count, every
    // structured cell; for the other types the limit lies beyond every cell of the type.
    for (u64 type = 0; type < 32; ++type) {
      const u64 base = type << 59;
      const u64 beyond = type == 31 ? ~u64(0) : (type + 1) << 59;
      u64 limit = beyond;
      if (type == TYPE_ID) limit = base | mIds;
      if (type == TYPE_FILEID) limit = base | mFileIds;
      if ((kNumeric >> type) & 1u) limit = base | u64(1) << 32;
      if ((kStructured >> type) & 1u) limit = base;
      mLimits[type] = limit;
    }
  }
  ~CBlockValidator() {
    if (mDepth) qot::mem::Free(mDepth, nullptr);
    if (mStringEnds) qot::mem::Free(mStringEnds, nullptr);
  }
  CBlockValidator(const CBlockValidator&) = delete;
  CBlockValidator& operator=(const CBlockValidator&) = delete;

  // Cells up to (not including) upTo have arrived.
  bool CheckCells(u8* block, u32 upTo) {
    mPtrOffsets = block;
    mStrOffsets = block + u64(mH.ptrs) * 4;
    CResData* cells = reinterpret_cast<CResData*>(block + (u64(mH.ptrs) + mH.strPtrs) * 8);
    if (mOldCells) {
      // The older cell header: type in bits 28-31, element width in bits 21-27, count in bits 0-20.
      for (u32 idx = mChecked; idx < upTo; ++idx) {
        const u32 old = cells[idx].mHeader;
        cells[idx].Set(old >> 28, cells[idx].mValue, (old >> 21) & 0x7F, old & 0x1FFFFF);
      }
    }
    // Most cells are ids and scalars, whose only check compares their value with a limit that
    // depends on the type alone, and numbers, which need a check only with a count. With the
    // header rotated above the value, one compare per cell against a limit per type tells the
    // cells that surely pass from those that may not (structured cells always get that far); the
    // latter get the full check at once. Files repeat the same record shape, so that one branch
    // is well predicted; collecting the flagged cells first and checking them in a second pass
    // measured about a tenth slower.
    const u64* limits = mLimits;
    u32 idx = mChecked;
    while (idx < upTo) {
      const u32 batchEnd = upTo - idx > kBatch ? idx + kBatch : upTo;
      // Every cell of the batch may be a string: room for their ends is made once per batch, so
      // the strings' road below stores without a check.
      if (!ReserveStringEnds(batchEnd - idx)) return false;
      u32* ends = mStringEnds;
      u32 nEnds = mStringEndCount;
      // In locals: the stores into ends could otherwise alias them and force a reload per cell.
      const u32 strPtrs = mH.strPtrs, strBytes = mH.strBytes, ptrs = mH.ptrs, rawBytes = mH.rawBytes;
      const u8* strOffsets = mStrOffsets;
      const u8* ptrOffsets = mPtrOffsets;
      // ClaimNext's state, in locals too: along that road only the claimed end moves (the last
      // range ends there), so it is written back only before CheckCell and after the batch.
      TFastClaim fast = LoadFastClaim();
      for (; idx < batchEnd; ++idx) {
        u64 cell;
        std::memcpy(&cell, cells + idx, sizeof cell);
        const u64 rotated = cell << 32 | cell >> 32;
        if (rotated < limits[rotated >> 59]) continue;
        const u32 at = idx;
        const u32 header = u32(cell);
        const u32 v = u32(cell >> 32);
        const u32 type = header >> 27;
        const u32 count = header & CResData::kCountMask;
        // The frequent kinds inline, in the order a record usually holds them; the rest, and
        // what these cannot decide at once, through CheckCell.
        if (type == TYPE_STRING) {
          if (v >= strPtrs) return false;
          const u64 end = u64(LoadU32(strOffsets + u64(v) * 4)) + count;
          if (end >= strBytes) return false;
          ends[nEnds++] = u32(end);
          continue;
        }
        if (type == TYPE_DICT && fast.Next(at, v, u64(count) * 2)) continue;
        if (type == TYPE_ARRAY && (v >> 24) == 0 && fast.Next(at, v, count)) continue;
        if (type <= TYPE_FLOAT) {
          if (v >= ptrs || LoadU32(ptrOffsets + u64(v) * 4) + u64(count) * 4 > rawBytes) return false;
          continue;
        }
        StoreFastClaim(fast);
        mStringEndCount = nEnds;
        if (!CheckCell(at, type, count, v)) return false;
        nEnds = mStringEndCount;
        fast = LoadFastClaim();
      }
      StoreFastClaim(fast);
      mStringEndCount = nEnds;
    }
    mChecked = upTo;
    return true;
  }

  // Everything has arrived.
  bool Finish(const u8* block) {
    if (mChecked != mH.cells) return false;
    const char* strings =
        reinterpret_cast<const char*>(block + (u64(mH.ptrs) + mH.strPtrs + mH.cells) * 8) + mH.rawBytes;
    for (u32 i = 0; i < mStringEndCount; ++i)
      if (strings[mStringEnds[i]] != 0) return false;
    return !mUnordered || CheckTree(reinterpret_cast<const CResData*>(block + (u64(mH.ptrs) + mH.strPtrs) * 8));
  }

 private:
  struct TRange {
    u32 begin, end, depth;
  };

  __attribute__((always_inline)) bool CheckCell(u32 idx, u32 type, u32 count, u32 v) {
    switch (type) {
      case TYPE_UINT:
      case TYPE_INT:
      case TYPE_FLOAT:
        return ArrayInside(v, u64(count) * 4);
      case TYPE_STRING: {
        if (v >= mH.strPtrs) return false;
        const u64 end = u64(LoadU32(mStrOffsets + u64(v) * 4)) + count;
        if (end >= mH.strBytes) return false;
        mStringEnds[mStringEndCount++] = u32(end);
        return true;
      }
      case TYPE_DICT:
        return ClaimNext(idx, v, u64(count) * 2) || Claim(idx, v, u64(count) * 2);
      case TYPE_ARRAY:
        if ((v >> 24) == 0) {
          return ClaimNext(idx, v & CResData::kOffsetMask, count) || Claim(idx, v & CResData::kOffsetMask, count);
        }
        return ArrayInside(v & CResData::kOffsetMask, u64(v >> 24) * count);
      case TYPE_FUNCTION:
        return (v >> 24) < mFns && Claim(idx, v & CResData::kOffsetMask, count);
      case TYPE_REF: {
        const s64 target = s64(idx) + s32(v);
        return target >= 0 && target < s64(mH.cells);
      }
      case TYPE_ID:
        return v < mIds;
      case TYPE_FILEID:
        return v < mFileIds;
      default:
        return true;
    }
  }

  // Room for n more string ends. It grows with the cells that have really arrived.
  bool ReserveStringEnds(u32 n) {
    const u64 need = u64(mStringEndCount) + n;
    if (need <= mStringEndCapacity) return true;
    u64 cap = u64(mStringEndCapacity) * 2;
    if (cap < need) cap = need;
    if (cap < kBatch) cap = kBatch;
    if (cap * sizeof(u32) > 0xFFFFFFFFu) return false;
    void* grown = qot::mem::Realloc(mStringEnds, u32(cap * sizeof(u32)), 0, nullptr);
    if (!grown) return false;
    mStringEnds = static_cast<u32*>(grown);
    mStringEndCapacity = u32(cap);
    return true;
  }

  bool ArrayInside(u32 index, u64 bytes) const {
    return index < mH.ptrs && LoadU32(mPtrOffsets + u64(index) * 4) + bytes <= mH.rawBytes;
  }

  // ClaimNext's road with its state in registers.
  struct TFastClaim {
    u64 claimedEnd;
    u32 curBegin, curSpan, cells;
    bool chain;  // the last range lies one level below the cursor's
    bool Next(u32 idx, u64 offset, u64 n) {
      const u64 first = idx + offset;
      const u64 end = first + n;
      if (!chain || first != claimedEnd || offset == 0 || n == 0 || end > cells || idx - curBegin >= curSpan) return false;
      claimedEnd = end;
      return true;
    }
  };
  TFastClaim LoadFastClaim() const {
    return TFastClaim{mClaimedEnd, mCur.begin, mCur.end - mCur.begin, mCells, mBackDepth == mCur.depth + 1};
  }
  void StoreFastClaim(const TFastClaim& fast) {
    if (fast.claimedEnd == mClaimedEnd) return;
    mRanges.back().end = u32(fast.claimedEnd);
    mClaimedEnd = fast.claimedEnd;
  }

  // The common case of a breadth-first file, without a call: the container's children follow the
  // last ones claimed, one level below the container, so they extend the last range. False when
  // Claim has to decide.
  bool ClaimNext(u32 idx, u64 offset, u64 n) {
    const u64 first = idx + offset;
    const u64 end = first + n;
    if (first != mClaimedEnd || offset == 0 || n == 0 || end > mCells) return false;
    if (idx - mCur.begin >= mCur.end - mCur.begin || mBackDepth != mCur.depth + 1) return false;
    // The last range lies one level below the cursor's, so it is not the cursor's range itself.
    mRanges.back().end = u32(end);
    mClaimedEnd = end;
    return true;
  }

  // The children [idx + offset, idx + offset + n) of the container at idx.
  bool Claim(u32 idx, u64 offset, u64 n) {
    if (n == 0) return true;
    const u64 first = idx + offset;
    if (offset == 0 || first + n > mCells) return false;
    if (mUnordered) return true;
    if (first < mClaimedEnd) {
      // Not breadth first: the tree is checked cell by cell once everything has arrived.
      mUnordered = true;
      return true;
    }
    // The depth of idx: the range holding it, or 0 for a cell no container holds. Containers come
    // in ascending order, so the cursor only moves on.
    while (idx >= mCur.end) LoadCursor(mCursor + 1);
    const u32 depth = idx >= mCur.begin ? mCur.depth : 0;
    if (depth + 1 > IOReader::kMaxDepth) return false;
    // The last range always ends at mClaimedEnd.
    if (first == mClaimedEnd && mBackDepth == depth + 1) {
      mRanges.back().end = u32(first + n);
    } else {
      if (!mRanges.push_back(TRange{u32(first), u32(first + n), depth + 1})) return false;
      mBackDepth = depth + 1;
    }
    if (mCursor == mRanges.size() - 1) LoadCursor(mCursor);
    mClaimedEnd = first + n;
    return true;
  }

  // The range at index i, or past the last one a range no cell falls into.
  void LoadCursor(u32 i) {
    mCursor = i;
    mCur = i < mRanges.size() ? mRanges[i] : TRange{~0u, ~0u, 0};
  }

  // The general road: a depth per cell; every claimed cell must be free.
  bool CheckTree(const CResData* cells) {
    const u32 n = mH.cells;
    mDepth = static_cast<u16*>(qot::mem::Alloc(n * u32(sizeof(u16)), 0, nullptr));
    if (!mDepth) return false;
    std::memset(mDepth, 0, size_t(n) * sizeof(u16));
    for (u32 idx = 0; idx < n; ++idx) {
      const u32 type = cells[idx].GetType();
      const u32 count = cells[idx].GetCount();
      const u32 v = cells[idx].mValue;
      u64 first, end;
      if (type == TYPE_DICT) {
        first = u64(idx) + v;
        end = first + u64(count) * 2;
      } else if (type == TYPE_FUNCTION || (type == TYPE_ARRAY && (v >> 24) == 0)) {
        first = u64(idx) + (v & CResData::kOffsetMask);
        end = first + count;
      } else {
        continue;
      }
      // mDepth holds depth + 1 for claimed cells; 0 for cells no container holds, at depth 0.
      const u32 parent = mDepth[idx] ? mDepth[idx] : 1u;
      if (first < end && parent > IOReader::kMaxDepth) return false;
      for (u64 c = first; c < end; ++c) {
        if (mDepth[c]) return false;
        mDepth[c] = u16(parent + 1);
      }
    }
    return true;
  }

  static constexpr u32 kStructured =
      1u << TYPE_DICT | 1u << TYPE_ARRAY | 1u << TYPE_STRING | 1u << TYPE_FUNCTION | 1u << TYPE_REF;
  static constexpr u32 kNumeric = 1u << TYPE_UINT | 1u << TYPE_INT | 1u << TYPE_FLOAT;

  const TDataHeader& mH;
  const bool mOldCells;
  const u32 mIds, mFileIds, mFns, mCells;
  static constexpr u32 kBatch = 1024;
  u64 mLimits[32];
  const u8* mPtrOffsets = nullptr;
  const u8* mStrOffsets = nullptr;
  u32 mChecked = 0;
  u64 mClaimedEnd = 0;
  bool mUnordered = false;
  dtl::vector<TRange> mRanges;
  // mRanges[mCursor], cached; the depth of mRanges.back(), 0 while there is none.
  u32 mCursor = 0;
  TRange mCur{~0u, ~0u, 0};
  u32 mBackDepth = 0;
  u16* mDepth = nullptr;
  // Where every string's NUL must be, checked once the strings have arrived.
  u32* mStringEnds = nullptr;
  u32 mStringEndCount = 0;
  u32 mStringEndCapacity = 0;
};

// An id record's text as the writer stores it: in lower case (ASCII letters only). Records hold
// fewer than kStoredIdSize characters; a longer id (none comes from a record) keeps its own text.
constexpr u32 kStoredIdSize = 1024;
const char* StoredSpelling(const qot::HashStringNS& id, char (&out)[kStoredIdSize]) {
  const u32 length = id.GetLength();
  if (length >= kStoredIdSize) return id.c_str();
  const char* text = id.c_str();
  for (u32 i = 0; i < length; ++i) out[i] = text[i] >= 'A' && text[i] <= 'Z' ? char(text[i] + 32) : text[i];
  out[length] = 0;
  return out;
}

}  // namespace

bool IOReader::ReadBytes(void* data, u32 n) { return n == 0 || mStream->Read(data, n) == n; }

bool IOReader::ReadWords(u32* words, u32 n) {
  u8 bytes[64];
  while (n) {
    const u32 k = n < 16 ? n : 16;
    if (!ReadBytes(bytes, k * 4)) return false;
    for (u32 i = 0; i < k; ++i) words[i] = LoadU32(bytes + i * 4);
    words += k;
    n -= k;
  }
  return true;
}

bool IOReader::Load(qot::IInputStream* stream, CRes& res) {
  if (!stream) return false;
  mStream = stream;
  mIdsWanted = 0;
  u32 magic = 0;
  u32 compression = u32(ECompressionType::NONE);
  bool ok = ReadWords(&magic, 1);
  if (ok && magic == tags::kMagic1) {
    ok = ReadWords(&compression, 1);
  } else if (magic != tags::kMagic0) {
    ok = false;
  }
  if (!ok) {
    mStream = nullptr;
    return false;
  }

  CResContext* context = cfg::CreateObject<CResContext>(0);
  if (!context) {
    mStream = nullptr;
    return false;
  }
  context->AddRef();
  qot::CCompressedInputStream inflater;
  switch (ECompressionType(compression)) {
    case ECompressionType::NONE:
      break;
    case ECompressionType::LZV4:
    case ECompressionType::ZLIB:
      // The compressed stream names its own method in its header; both tags read the same way.
      inflater.SetSource(stream);
      mStream = &inflater;
      break;
    default:
      ok = false;
      break;
  }

  u32 tag = 0;
  ok = ok && ReadWords(&tag, 1);
  if (ok) {
    switch (tag) {
      case tags::kCNTX:
        ok = LoadContextCNTX(*context);
        break;
      case tags::kCTX1:
        ok = LoadContextCNTX1(*context);
        break;
      case tags::kCTX2:
        ok = LoadContextCNTX2(*context);
        break;
      case tags::kCTX3:
        ok = LoadContextCNTX3(*context, false);
        break;
      case tags::kCTX4:
        ok = LoadContextCNTX3(*context, true);
        break;
      default:
        ok = false;
        break;
    }
  }
  ok = ok && LoadResData(*context, res);
  context->Release();
  mStream = nullptr;
  return ok;
}

bool IOReader::LoadContextCNTX(CResContext& context) {
  u32 counts[2];
  if (!ReadWords(counts, 2)) return false;
  const u32 idCount = counts[0], fileCount = counts[1];
  context.mIds.reserve(idCount < kReserveLimit ? idCount : kReserveLimit);
  context.mFileIds.reserve(fileCount < kReserveLimit ? fileCount : kReserveLimit);
  char text[kMaxCntxText + 1];
  // One NUL-terminated text; false when it is cut short or longer than kMaxCntxText.
  auto readText = [&](u32& length) {
    for (length = 0; length <= kMaxCntxText; ++length) {
      if (!ReadBytes(text + length, 1)) return false;
      if (text[length] == 0) return true;
    }
    return false;
  };
  for (u32 i = 0; i < idCount; ++i) {
    u32 length;
    if (!readText(length)) return false;
    if (!context.mIds.push_back(TId::FromItem(qot::CHStrMgr::GetN(text, length, qot::CHStrMgr::kModeNS)))) return false;
  }
  for (u32 i = 0; i < fileCount; ++i) {
    u32 length;
    if (!readText(length)) return false;
    if (!context.mFileIds.push_back(resFileId(text))) return false;
  }
  return context.mIds.size() == idCount && context.mFileIds.size() == fileCount;
}

bool IOReader::LoadContextCNTX1(CResContext& context) {
  u32 w[3];
  if (!ReadWords(w, 3)) return false;
  return LoadContextTable(context, w[0], w[1], 0, w[2], 65537, false, false);
}

bool IOReader::LoadContextCNTX2(CResContext& context) {
  u32 w[4];
  if (!ReadWords(w, 4)) return false;
  return LoadContextTable(context, w[0], w[1], w[2], w[3], 65537, false, false);
}

bool IOReader::LoadContextCNTX3(CResContext& context, bool trustHash) {
  u32 w[4];
  if (!ReadWords(w, 4)) return false;
  return LoadContextTable(context, w[0], w[1], w[2], w[3], 65536, true, trustHash);
}

bool IOReader::LoadContextTable(CResContext& context, u32 a, u32 f, u32 k, u32 d, u32 wideFrom, bool pad,
                                bool trustHash) {
  // The stored table holds the context's own ids first and then the strings that only file ids
  // and function handles use. A larger own-id count than the stored table is extended with empty
  // ids, after the data header (LoadResData).
  context.mIds.reserve(d < kReserveLimit ? d : kReserveLimit);
  u32 recordBytes = 0;
  for (u32 i = 0; i < d; ++i) {
    const u32 size = ReadID(context.mIds, trustHash);
    if (size == 0) return false;
    recordBytes += size;
  }
  if (context.mIds.size() != d) return false;
  if (pad) {
    u8 skip[4];
    if (!ReadBytes(skip, recordBytes % 4)) return false;
  }
  // CTX1 and CTX2 switched widths one entry later than the later tags.
  const u32 narrowTo = wideFrom == 65537 ? 256 : 255;
  bool ok;
  if (d <= narrowTo) {
    ok = ReadFileIDs<u8>(context, context.mFileIds, f) && ReadFns<u8>(context, context.mFns, k);
  } else if (d < wideFrom) {
    ok = ReadFileIDs<u16>(context, context.mFileIds, f) && ReadFns<u16>(context, context.mFns, k);
  } else {
    ok = ReadFileIDs<u32>(context, context.mFileIds, f) && ReadFns<u32>(context, context.mFns, k);
  }
  if (!ok) return false;
  if (a > d) {
    mIdsWanted = a;
    return true;
  }
  return context.mIds.resize(a);
}

u32 IOReader::ReadID(dtl::vector<TId>& ids, bool trustHash) {
  u32 head[2];
  if (!ReadWords(head, 2)) return 0;
  const u32 hash = head[0], length = head[1];
  if (length >= 1024) return 0;
  char text[1025];
  if (!ReadBytes(text, length + 1)) return 0;
  qot::CHStrMgr::TItem* item = trustHash ? qot::CHStrMgr::GetHashed(text, hash, length, qot::CHStrMgr::kModeNS)
                                         : qot::CHStrMgr::GetN(text, length, qot::CHStrMgr::kModeNS);
  if (!ids.push_back(TId::FromItem(item))) return 0;
  return length + 9;
}

template <class T>
bool IOReader::ReadFileIDs(CResContext& context, dtl::vector<resFileId>& out, u32 count) {
  out.reserve(count < kReserveLimit ? count : kReserveLimit);
  const u32 ids = context.mIds.size();
  u8 bytes[3 * sizeof(T)];
  for (u32 i = 0; i < count; ++i) {
    if (!ReadBytes(bytes, sizeof bytes)) return false;
    const u32 folder = LoadIndex<T>(bytes), name = LoadIndex<T>(bytes + sizeof(T)),
              ext = LoadIndex<T>(bytes + 2 * sizeof(T));
    if (folder >= ids || name >= ids || ext >= ids) return false;
    // Spelled as stored (id texts are written in lower case), not as the string table first met
    // the same text in another case: that spelling need not name the file on disk. The folder is
    // normalised as every folder of a file id is; a stored one already is.
    char f[kStoredIdSize], n[kStoredIdSize], e[kStoredIdSize];
    const TId& nameId = context.mIds[name];
    const TId& extId = context.mIds[ext];
    const qot::io::CFileId fileId(
        qot::io::CPath::Normalize(StoredSpelling(context.mIds[folder], f)),
        qot::io::CFileName(qot::io::CFileName::TString(StoredSpelling(nameId, n), nameId.GetLength()),
                           qot::io::CFileName::TString(StoredSpelling(extId, e), extId.GetLength())));
    if (!out.push_back(resFileId(fileId))) return false;
  }
  return true;
}

template <class T>
bool IOReader::ReadFns(CResContext& context, dtl::vector<FnHnd>& out, u32 count) {
  out.reserve(count < kReserveLimit ? count : kReserveLimit);
  const u32 ids = context.mIds.size();
  u8 bytes[sizeof(T)];
  for (u32 i = 0; i < count; ++i) {
    if (!ReadBytes(bytes, sizeof bytes)) return false;
    const u32 index = LoadIndex<T>(bytes);
    if (index >= ids) return false;
    if (!out.push_back(FnHnd(context.mIds[index]))) return false;
  }
  return true;
}

template bool IOReader::ReadFileIDs<u8>(CResContext&, dtl::vector<resFileId>&, u32);
template bool IOReader::ReadFileIDs<u16>(CResContext&, dtl::vector<resFileId>&, u32);
template bool IOReader::ReadFileIDs<u32>(CResContext&, dtl::vector<resFileId>&, u32);
template bool IOReader::ReadFns<u8>(CResContext&, dtl::vector<FnHnd>&, u32);
template bool IOReader::ReadFns<u16>(CResContext&, dtl::vector<FnHnd>&, u32);
template bool IOReader::ReadFns<u32>(CResContext&, dtl::vector<FnHnd>&, u32);

namespace {
// Entries [from, to) of the offset table at the front of block, walking down, become base plus
// their offset; false when one lies beyond limit.
bool ToAddresses(u8* block, u64 from, u64 to, u8* base, u32 limit) {
  u32 worst = 0;
  for (u64 i = to; i-- > from;) {
    const u32 offset = LoadU32(block + i * 4);
    worst = offset > worst ? offset : worst;
    u8* address = base + offset;
    std::memcpy(block + i * 8, &address, sizeof address);
  }
  return worst <= limit;
}
}  // namespace

bool IOReader::LoadResData(CResContext& context, CRes& res) {
  u32 w[6];
  if (!ReadWords(w, 6)) return false;
  const TDataHeader h{w[0], w[1], w[2], w[3], w[4], w[5]};
  if (h.tag != tags::kDAT0 && h.tag != tags::kDATA) return false;

  const u32 blockBytes = CRes::BlockBytes(h.cells, h.ptrs, h.strPtrs, h.rawBytes, h.strBytes);
  const u64 tables = u64(h.ptrs) + h.strPtrs;
  if (blockBytes == 0 && (tables || h.cells || h.rawBytes || h.strBytes)) return false;

  // Extended ids are all empty and mean something only where a cell names them: N cells name at
  // most N, so the table never grows past the stored ids plus the cell count, and only once the
  // block has arrived.
  u32 ids = context.mIds.size();
  if (mIdsWanted > ids) ids = u64(mIdsWanted) - ids > h.cells ? ids + h.cells : mIdsWanted;
  mIdsWanted = 0;

  CBlockBuffer buffer(blockBytes);
  CBlockValidator validator(h, context, ids, h.tag == tags::kDATA);
  const u64 cellsFrom = tables * 8;
  const u64 cellsTo = cellsFrom + u64(h.cells) * 8;
  // The offsets, then (after the gap the pointers will need) cells, raw data and strings; cells
  // are checked chunk by chunk as they come in.
  auto none = [](u8*, u64) { return true; };
  auto cellsArrived = [&](u8* at, u64 have) {
    if (have <= cellsFrom) return true;
    const u64 upTo = ((have < cellsTo ? have : cellsTo) - cellsFrom) / 8;
    return validator.CheckCells(at, u32(upTo));
  };
  if (!buffer.Read(*mStream, 0, tables * 4, none)) return false;
  if (h.cells == 0 && !validator.CheckCells(buffer.Get(), 0)) return false;
  if (!buffer.Read(*mStream, cellsFrom, blockBytes, cellsArrived) || !validator.Finish(buffer.Get())) return false;
  if (!context.mIds.resize(ids)) return false;
  u8* block = buffer.Get();

  // Offsets become addresses. Entry i moves from byte 4i to byte 8i, so walking down from the
  // last entry never overwrites one still to be read. Every entry must lie inside its area (the
  // cells' checks covered those they use); that is checked in the same pass.
  u8* raw = block + tables * 8 + u64(h.cells) * 8;
  u8* strings = raw + h.rawBytes;
  if (!ToAddresses(block, h.ptrs, tables, strings, h.strBytes) || !ToAddresses(block, 0, h.ptrs, raw, h.rawBytes))
    return false;

  res.SetContext(&context);
  res.AdoptBlock(buffer.Take(), h.cells, h.ptrs, h.strPtrs, h.rawBytes, h.strBytes);
  return true;
}

}  // namespace qoz::res
