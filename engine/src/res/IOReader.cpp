#include "res/IOReader.h"

#include <cstring>

#include "qot/CHStrMgr.h"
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
  explicit CBlockBuffer(u64 size) : mSize(size) {}
  ~CBlockBuffer() {
    if (mBlock) qot::mem::Free(mBlock, nullptr);
  }
  CBlockBuffer(const CBlockBuffer&) = delete;
  CBlockBuffer& operator=(const CBlockBuffer&) = delete;

  // Reads [from, to) of the block from the stream; false on a short read or without memory.
  bool Read(qot::IInputStream& stream, u64 from, u64 to) {
    u64 pos = from;
    while (pos < to) {
      if (pos >= mCapacity && !Grow(pos)) return false;
      const u64 end = to < mCapacity ? to : mCapacity;
      const u32 want = u32(end - pos);
      const u32 got = stream.Read(mBlock + pos, want);
      pos += got;
      if (got < want) return false;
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

// The checks that make every later read of the cells stay inside the block: table entries inside
// their areas, array and string extents inside them too with every string's NUL in place, context
// indices below their tables' sizes, children and reference targets inside the cell area. Children
// lie strictly after their container and belong to one container only, so the cells form a tree
// that every walk covers in linear time; its depth is limited so that recursion stays shallow.
bool ValidateBlock(const u8* block, const TDataHeader& h, const CResContext& context) {
  const u32 P = h.ptrs, Q = h.strPtrs, N = h.cells;
  const u8* ptrOffsets = block;
  const u8* strOffsets = block + u64(P) * 4;
  const CResData* cells = reinterpret_cast<const CResData*>(block + (u64(P) + Q) * 8);
  const char* strings = reinterpret_cast<const char*>(cells + N) + h.rawBytes;

  for (u32 i = 0; i < P; ++i)
    if (LoadU32(ptrOffsets + u64(i) * 4) > h.rawBytes) return false;
  for (u32 i = 0; i < Q; ++i)
    if (LoadU32(strOffsets + u64(i) * 4) > h.strBytes) return false;

  if (N == 0) return true;
  // Per cell: 0 while no container has claimed it, else its depth plus one.
  u16* depth = static_cast<u16*>(qot::mem::Alloc(N * u32(sizeof(u16)), 0, nullptr));
  if (!depth) return false;
  std::memset(depth, 0, size_t(N) * sizeof(u16));

  const u32 ids = context.mIds.size();
  const u32 fileIds = context.mFileIds.size();
  const u32 fns = context.mFns.size();
  bool ok = true;

  auto claim = [&](u32 idx, u64 offset, u64 n, u32 d) {
    if (offset == 0 || idx + offset + n > N) return false;
    if (d + 1 > IOReader::kMaxDepth) return false;
    const u64 first = idx + offset;
    for (u64 c = first; c < first + n; ++c) {
      if (depth[c]) return false;
      depth[c] = u16(d + 2);
    }
    return true;
  };
  auto arrayInside = [&](u32 index, u64 bytes) {
    return index < P && LoadU32(ptrOffsets + u64(index) * 4) + bytes <= h.rawBytes;
  };

  for (u32 idx = 0; idx < N && ok; ++idx) {
    const CResData& c = cells[idx];
    const u32 d = depth[idx] ? depth[idx] - 1u : 0u;
    const u32 count = c.GetCount();
    const u32 v = c.mValue;
    switch (c.GetType()) {
      case TYPE_UINT:
      case TYPE_INT:
      case TYPE_FLOAT:
        if (count) ok = arrayInside(v, u64(count) * 4);
        break;
      case TYPE_DICT:
        if (count) ok = claim(idx, v, u64(count) * 2, d);
        break;
      case TYPE_ARRAY:
        if (c.GetWidth() == 0) {
          if (count) ok = claim(idx, v & CResData::kOffsetMask, count, d);
        } else if (count) {
          ok = arrayInside(v & CResData::kOffsetMask, u64(c.GetWidth()) * count);
        }
        break;
      case TYPE_STRING: {
        if (v >= Q) {
          ok = false;
          break;
        }
        const u64 end = u64(LoadU32(strOffsets + u64(v) * 4)) + count;
        ok = end < h.strBytes && strings[end] == 0;
        break;
      }
      case TYPE_ID:
        ok = v < ids;
        break;
      case TYPE_FILEID:
        ok = v < fileIds;
        break;
      case TYPE_FUNCTION:
        ok = c.GetWidth() < fns && (count == 0 || claim(idx, v & CResData::kOffsetMask, count, d));
        break;
      case TYPE_REF: {
        const s64 target = s64(idx) + s32(v);
        ok = target >= 0 && target < s64(N);
        break;
      }
      default:
        // Null and codes without a meaning hold nothing that is read.
        break;
    }
  }
  qot::mem::Free(depth, nullptr);
  return ok;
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
  // and function handles use; a file whose own-id count exceeds the stored table asks for entries
  // that were never written, and is refused rather than padded with empty ids.
  if (a > d) return false;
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
    const TId& n = context.mIds[name];
    const TId& e = context.mIds[ext];
    // The folder is normalised as every folder of a file id is; a stored one already is.
    const qot::io::CFileId fileId(qot::io::CPath::Normalize(context.mIds[folder].c_str()),
                                  qot::io::CFileName(qot::io::CFileName::TString(n.c_str(), n.GetLength()),
                                                     qot::io::CFileName::TString(e.c_str(), e.GetLength())));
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

bool IOReader::LoadResData(CResContext& context, CRes& res) {
  u32 w[6];
  if (!ReadWords(w, 6)) return false;
  const TDataHeader h{w[0], w[1], w[2], w[3], w[4], w[5]};
  if (h.tag != tags::kDAT0 && h.tag != tags::kDATA) return false;

  const u32 blockBytes = CRes::BlockBytes(h.cells, h.ptrs, h.strPtrs, h.rawBytes, h.strBytes);
  const u64 tables = u64(h.ptrs) + h.strPtrs;
  if (blockBytes == 0 && (tables || h.cells || h.rawBytes || h.strBytes)) return false;

  CBlockBuffer buffer(blockBytes);
  // The offsets, then (after the gap the pointers will need) cells, raw data and strings.
  if (!buffer.Read(*mStream, 0, tables * 4) || !buffer.Read(*mStream, tables * 8, blockBytes)) return false;
  u8* block = buffer.Get();

  CResData* cells = reinterpret_cast<CResData*>(block + tables * 8);
  if (h.tag == tags::kDATA) {
    // The older cell header: type in bits 28-31, element width in bits 21-27, count in bits 0-20.
    for (u32 i = 0; i < h.cells; ++i) {
      const u32 old = cells[i].mHeader;
      cells[i].Set(old >> 28, cells[i].mValue, (old >> 21) & 0x7F, old & 0x1FFFFF);
    }
  }
  if (!ValidateBlock(block, h, context)) return false;

  // Offsets become addresses. Entry i moves from byte 4i to byte 8i, so walking down from the
  // last entry never overwrites one still to be read.
  u8* raw = block + tables * 8 + u64(h.cells) * 8;
  u8* strings = raw + h.rawBytes;
  for (u64 i = tables; i-- > 0;) {
    const u32 offset = LoadU32(block + i * 4);
    u8* address = (i < h.ptrs ? raw : strings) + offset;
    std::memcpy(block + i * 8, &address, sizeof address);
  }

  res.SetContext(&context);
  res.AdoptBlock(buffer.Take(), h.cells, h.ptrs, h.strPtrs, h.rawBytes, h.strBytes);
  return true;
}

}  // namespace qoz::res
