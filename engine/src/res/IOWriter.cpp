#include "res/IOWriter.h"

#include <cstring>

#include "qot/dtl/vector.h"
#include "qot/streams/CCompressedOutputStream.h"
#include "ResTags.h"

namespace qoz::res {
namespace {

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "cells are written as they lie in memory");

using TId = qot::HashStringNS;

// Index of the first identical entry of the table, appended when there is none; -1 without memory.
s64 IndexIn(dtl::vector<TId>& table, const TId& id) {
  for (u32 i = 0; i < table.size(); ++i)
    if (table[i] == id) return i;
  return table.push_back(id) ? s64(table.size() - 1) : -1;
}

}  // namespace

bool IOWriter::Put(const void* data, u32 n) { return n == 0 || mStream->Write(data, n) == n; }

bool IOWriter::PutWord(u32 word) {
  u8 b[4] = {u8(word), u8(word >> 8), u8(word >> 16), u8(word >> 24)};
  return Put(b, 4);
}

bool IOWriter::Save(qot::IOutputStream* stream, const CRes& res, ECompressionType compression,
                    qot::ECompressionLevel level) {
  if (!stream) return false;
  mStream = stream;
  if (!PutWord(tags::kMagic1) || !PutWord(u32(compression))) {
    mStream = nullptr;
    return false;
  }
  u32 method = 0;
  switch (compression) {
    case ECompressionType::NONE:
      break;
    case ECompressionType::LZV4:
      method = qot::kCompressionLZ4;
      break;
    case ECompressionType::ZLIB:
      method = qot::kCompressionZlib;
      break;
    default:
      mStream = nullptr;
      return false;
  }
  bool ok;
  if (method) {
    qot::CCompressedOutputStream deflater(stream, level, method);
    mStream = &deflater;
    ok = SaveContext(res.GetContext()) && SaveResource(res);
    // The last block must reach the file too, or the file is cut short.
    ok = deflater.Finish() && ok;
  } else {
    ok = SaveContext(res.GetContext()) && SaveResource(res);
  }
  mStream = nullptr;
  return ok;
}

bool IOWriter::SaveContext(const CResContext* context) {
  if (!context) return false;
  const u32 ownIds = context->mIds.size();
  const u32 fileCount = context->mFileIds.size();
  const u32 fnCount = context->mFns.size();

  // The id table: the context's own ids, then the strings that only file ids and function handles
  // use, each stored once.
  dtl::vector<TId> table;
  if (!table.reserve(ownIds + fileCount * 3 + fnCount)) return false;
  for (const TId& id : context->mIds) table.push_back(id);
  dtl::vector<u32> fileIndices;
  dtl::vector<u32> fnIndices;
  if (!fileIndices.reserve(fileCount * 3) || !fnIndices.reserve(fnCount)) return false;
  for (const resFileId& f : context->mFileIds) {
    for (const TId* part : {&f.GetFolderId(), &f.GetNameId(), &f.GetExtensionId()}) {
      const s64 index = IndexIn(table, *part);
      if (index < 0) return false;
      fileIndices.push_back(u32(index));
    }
  }
  for (const FnHnd& fn : context->mFns) {
    const s64 index = IndexIn(table, fn.mName);
    if (index < 0) return false;
    fnIndices.push_back(u32(index));
  }

  const u32 stored = table.size();
  if (!PutWord(tags::kCTX4) || !PutWord(ownIds) || !PutWord(fileCount) || !PutWord(fnCount) || !PutWord(stored))
    return false;
  u32 recordBytes = 0;
  for (const TId& id : table) {
    const u32 size = SaveID(id);
    if (size == 0) return false;
    recordBytes += size;
  }
  // The pad is the remainder itself, not what would round the records up to a multiple of 4.
  static const u8 kZeros[4] = {0, 0, 0, 0};
  if (!Put(kZeros, recordBytes % 4)) return false;

  const u32 width = stored <= 255 ? 1 : stored >= 65536 ? 4 : 2;
  auto putIndex = [&](u32 index) {
    const u8 b[4] = {u8(index), u8(index >> 8), u8(index >> 16), u8(index >> 24)};
    return Put(b, width);
  };
  for (u32 index : fileIndices)
    if (!putIndex(index)) return false;
  for (u32 index : fnIndices)
    if (!putIndex(index)) return false;
  return true;
}

u32 IOWriter::SaveID(const TId& id) {
  const u32 length = id.GetLength();
  if (length >= 1024) return 0;
  char text[1025];
  std::memcpy(text, id.c_str(), length);
  for (u32 i = 0; i < length; ++i)
    if (text[i] >= 'A' && text[i] <= 'Z') text[i] = char(text[i] + 32);
  text[length] = 0;
  if (!PutWord(id.GetHash()) || !PutWord(length) || !Put(text, length + 1)) return 0;
  return length + 9;
}

bool IOWriter::SaveResource(const CRes& res) {
  const u32 N = res.GetCellCount(), P = res.GetPtrCount(), Q = res.GetStrPtrCount();
  const u32 R = res.GetRawBytes(), S = res.GetStrBytes();
  if (!PutWord(tags::kDAT0) || !PutWord(N) || !PutWord(P) || !PutWord(Q) || !PutWord(R) || !PutWord(S)) return false;
  if (N == 0) return false;

  // Offsets from the start of each area, in batches.
  const u8* raw = res.GetRawData();
  const char* strings = res.GetStrData();
  u8 batch[1024];
  u32 used = 0;
  auto putOffset = [&](u64 offset) {
    const u32 o = u32(offset);
    std::memcpy(batch + used, &o, 4);
    used += 4;
    if (used == sizeof batch) {
      if (!Put(batch, used)) return false;
      used = 0;
    }
    return true;
  };
  u8* const* ptrs = res.GetPtrTable();
  for (u32 i = 0; i < P; ++i)
    if (!putOffset(u64(ptrs[i] - raw))) return false;
  const char* const* strPtrs = res.GetStrPtrTable();
  for (u32 i = 0; i < Q; ++i)
    if (!putOffset(u64(strPtrs[i] - strings))) return false;
  if (!Put(batch, used)) return false;

  if (!Put(res.GetCells(), N * u32(sizeof(CResData)))) return false;
  if (!Put(raw, R) || !Put(strings, S)) return false;
  static const u8 kZeros[4] = {0, 0, 0, 0};
  const u32 tail = (R + S) % 4;
  return tail == 0 || Put(kZeros, 4 - tail);
}

}  // namespace qoz::res
