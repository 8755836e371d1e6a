#include "gut/CSaveRecordCheck.h"

#include <cstring>

#include "qot/hash/hash.h"
#include "res/EType.h"
#include "res/EditRes.h"
#include "res/resLock.h"

namespace qoz::gut {
namespace {

void PutWord(u32& crc, u32 word) {
  const u8 b[4] = {u8(word), u8(word >> 8), u8(word >> 16), u8(word >> 24)};
  qot::Crc32Update(crc, b, 4);
}

// Ids are written in lower case and read back in the spelling the string table first met: the
// check takes them lower-cased, with their length and hash.
void PutId(u32& crc, const qot::HashStringNS& id) {
  const u32 length = id.GetLength();
  PutWord(crc, length);
  PutWord(crc, id.GetHash());
  const char* text = id.c_str();
  char lower[256];
  for (u32 done = 0; text && done < length;) {
    u32 n = 0;
    for (; n < sizeof lower && done + n < length; ++n) {
      const char c = text[done + n];
      lower[n] = c >= 'A' && c <= 'Z' ? char(c + 32) : c;
    }
    qot::Crc32Update(crc, lower, n);
    done += n;
  }
}

void PutOffsets(u32& crc, const void* const* table, u32 count, const void* base) {
  u32 batch[256];
  u32 used = 0;
  for (u32 i = 0; i < count; ++i) {
    batch[used++] = u32(static_cast<const u8*>(table[i]) - static_cast<const u8*>(base));
    if (used == 256 || i + 1 == count) {
      qot::Crc32Update(crc, batch, used * 4);
      used = 0;
    }
  }
}

}  // namespace

bool CSaveRecordCheck::Begin(res::CEditResRef& root) {
  if (root.GetType() != res::TYPE_DICT || root.GetSize() != 0) return false;
  return root.AddPair(qot::HashStringNS(kKey), u32(0)).ok;
}

const res::CResData* CSaveRecordCheck::Find(const res::CRes& record, bool damagedKey) {
  const resLock root(const_cast<res::CRes*>(&record));
  if (root.GetType() != res::TYPE_DICT || root.GetSize() == 0) return nullptr;
  const resLock value = root.DictVal(0);
  if (!value.IsValid()) return nullptr;
  // By its key: a record of its own whose first pair happens to hold a number is no check (its value
  // would be written over).
  const qot::HashStringNS key = root.DictKey(0).AsId(qot::HashStringNS());
  if (key == qot::HashStringNS(kKey)) return value.cell;
  if (!damagedKey || value.GetType() != res::TYPE_UINT || value.GetSize() != 0) return nullptr;
  // A damaged check: the copy's ids still name the check though its first pair does not (the key
  // cell points elsewhere), or the key is of the check's length and one or two letters off it (its
  // text was damaged; no record names a pair so). The check then fails, rather than the copy reading
  // as one of an older build.
  if (const res::CResContext* context = record.GetContext())
    for (const qot::HashStringNS& id : context->mIds)
      if (id == qot::HashStringNS(kKey)) return value.cell;
  const char* text = key.c_str();
  const u32 length = u32(std::strlen(kKey));
  if (!text || key.GetLength() != length) return nullptr;
  u32 differ = 0;
  for (u32 i = 0; i < length; ++i) differ += text[i] != kKey[i];
  return differ <= 2 ? value.cell : nullptr;
}

u32 CSaveRecordCheck::Compute(const res::CRes& record, const res::CResData* skip) {
  u32 crc = 0xFFFFFFFFu;
  const u32 n = record.GetCellCount(), p = record.GetPtrCount(), q = record.GetStrPtrCount();
  const u32 raw = record.GetRawBytes(), str = record.GetStrBytes();
  for (u32 word : {n, p, q, raw, str}) PutWord(crc, word);
  if (const res::CResContext* context = record.GetContext()) {
    PutWord(crc, context->mIds.size());
    for (const qot::HashStringNS& id : context->mIds) PutId(crc, id);
    PutWord(crc, context->mFileIds.size());
    for (const resFileId& file : context->mFileIds) {
      PutId(crc, file.GetFolderId());
      PutId(crc, file.GetNameId());
      PutId(crc, file.GetExtensionId());
    }
    PutWord(crc, context->mFns.size());
    for (const res::FnHnd& fn : context->mFns) PutId(crc, fn.mName);
  }
  const res::CResData* cells = record.GetCells();
  if (n && cells) {
    if (record.Contains(skip)) {
      const u32 at = record.GetCellIndex(skip);
      qot::Crc32Update(crc, cells, at * u32(sizeof(res::CResData)));
      PutWord(crc, skip->mHeader);
      PutWord(crc, 0);
      qot::Crc32Update(crc, cells + at + 1, (n - at - 1) * u32(sizeof(res::CResData)));
    } else {
      qot::Crc32Update(crc, cells, n * u32(sizeof(res::CResData)));
    }
  }
  if (const u8* data = record.GetRawData(); data && raw) {
    PutOffsets(crc, reinterpret_cast<const void* const*>(record.GetPtrTable()), p, data);
    qot::Crc32Update(crc, data, raw);
  }
  if (const char* data = record.GetStrData(); data && str) {
    PutOffsets(crc, reinterpret_cast<const void* const*>(record.GetStrPtrTable()), q, data);
    qot::Crc32Update(crc, data, str);
  }
  return ~crc;
}

bool CSaveRecordCheck::Seal(res::CRes& record) {
  const res::CResData* cell = Find(record);
  if (!cell || cell->GetType() != res::TYPE_UINT || cell->GetCount() != 0) return false;
  // The record is the caller's own, freshly flattened: only its check word changes.
  const_cast<res::CResData*>(cell)->mValue = Compute(record, cell);
  return true;
}

CSaveRecordCheck::EResult CSaveRecordCheck::Verify(const res::CRes& record) {
  const res::CResData* cell = Find(record, true);
  if (!cell) return kAbsent;
  if (cell->GetType() != res::TYPE_UINT || cell->GetCount() != 0) return kBad;
  return Compute(record, cell) == cell->mValue ? kGood : kBad;
}

}  // namespace qoz::gut
