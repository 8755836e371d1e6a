// The binary resource reader over arbitrary bytes. Whatever it accepts is walked through both
// locks, read with every getter, copied, and written back: the copy and the file read back must
// equal what was loaded.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "qot/streams/CDynamicMemOutputStream.h"
#include "qot/streams/CMemInputStream.h"
#include "res/CResLock.h"
#include "res/IOReader.h"
#include "res/IOWriter.h"
#include "res/resLock.h"

namespace {
using namespace qoz;

volatile u32 gSink;

void Touch(const void* data, u64 bytes) {
  const u8* p = static_cast<const u8*>(data);
  u32 sum = 0;
  for (u64 k = 0; k < bytes; ++k) sum += p[k];
  gSink = sum;
}

void SinkFloat(float f) {
  u32 bits;
  std::memcpy(&bits, &f, 4);
  gSink = bits;
}

void ReadEverything(const resLock& lock) {
  gSink = lock.GetType() + lock.GetSize() + lock.GetElemSize() + lock.IsRoot();
  gSink = lock.AsUInt(1) + u32(lock.AsInt(2)) + lock.AsBool(true);
  SinkFloat(lock.AsFloat(3.0f));
  if (const char* s = lock.AsString(nullptr); s && lock.GetType() != res::TYPE_ARRAY) Touch(s, std::strlen(s));
  gSink = lock.AsId(qot::HashStringNS()).GetLength();
  gSink = lock.AsFileId(resFileId()).GetNameId().GetLength();
  SinkFloat(lock.AsVec4({}).w + lock.AsVec3({}).z + lock.AsVec2({}).y + lock.AsColor({}).a + lock.AsMat4x4({})[15] +
            lock.AsMat3x3({})[8]);
  const resLock::TByteRange range = lock.AsTypedArray(resLock::TByteRange());
  if (range.mBegin) Touch(range.mBegin, u64(range.mEnd - range.mBegin));
  switch (lock.GetType()) {
    case res::TYPE_STRING:
      Touch(lock.GetString(), u64(lock.GetSize()) + 1);
      break;
    case res::TYPE_UINT:
    case res::TYPE_INT:
    case res::TYPE_FLOAT:
      if (lock.GetSize()) Touch(lock.GetUIntPtr(), u64(lock.GetSize()) * 4);
      break;
    case res::TYPE_ARRAY:
      if (lock.GetElemSize()) Touch(lock.GetBinPtr(), u64(lock.GetSize()) * lock.GetElemSize());
      break;
    case res::TYPE_DICT:
      for (u32 k = 0; k < lock.GetSize(); ++k) {
        const resLock key = lock.DictKey(k);
        if (key.GetType() == res::TYPE_STRING) gSink = lock.DictFind(key.GetString()).GetType();
        if (key.GetType() == res::TYPE_ID) gSink = lock.DictFind(key.GetId()).GetType();
        gSink = lock.DictVal(k).GetType();
      }
      break;
    default:
      break;
  }
  gSink = lock.Item(lock.GetSize()).GetType() + lock.GetItem(0).GetType();
}

// Visits every cell; references are left to the lock's following rules, so cycles cannot trap it.
struct Reader : res::IResVisitor {
  explicit Reader(res::CRes* r) : res(r) {}
  bool Visit(const res::CResData* cell) {
    ReadEverything(resLock(res, cell));
    const res::CResLock inner(res, cell);
    gSink = inner.GetSize() + inner.HasElemSize() + inner.Val<u32>(0u) + inner.Val<res::StrData>(res::StrData()).mLength;
    gSink = inner.Val<resFileId>(resFileId()).IsEmpty() + inner.Val<res::BinArray>(res::BinArray()).mCount;
    gSink = inner.Val<res::FnHnd>().GetName()[0];
    return ++cells < 1000000;
  }
  bool BeginDict(const res::CResData* c) override { return Visit(c); }
  bool BeginArray(const res::CResData* c) override { return Visit(c); }
  bool BeginFunction(const res::CResData* c) override { return Visit(c); }
  bool BeginRef(const res::CResData* c) override {
    Visit(c);
    Visit(c->Follow());
    return false;
  }
  bool Key(const res::CResData* c) override { return Visit(c); }
  bool Value(const res::CResData* c) override { return Visit(c); }

  res::CRes* res;
  u32 cells = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  res::CRes loaded;
  qot::CMemInputStream in(data, u32(size));
  res::IOReader reader;
  if (!reader.Load(&in, loaded)) return 0;

  {
    Reader walk(&loaded);
    res::CResLock(&loaded).Enumerate(&walk);
    // Orphan cells (held by no container) are read too.
    for (u32 k = 0; k < loaded.GetCellCount(); ++k) ReadEverything(resLock(&loaded, loaded.GetCells() + k));
  }

  const res::CRes copy(loaded);
  if (!(copy == loaded)) __builtin_trap();

  qot::CDynamicMemOutputStream out;
  res::IOWriter writer;
  if (writer.Save(&out, loaded, res::ECompressionType::NONE)) {
    res::CRes back;
    qot::CMemInputStream again(out.mData, out.mSize);
    if (!reader.Load(&again, back) || !(back == loaded)) __builtin_trap();
  }
  return 0;
}
