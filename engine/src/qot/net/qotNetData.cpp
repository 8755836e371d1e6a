// Network data blocks: the byte buffer and its handle.
#include "qot/net/qotNetData.h"

#include "qot/mem/CreateObjects.h"
#include "qot/mem/memory.h"
#include "sal/crt.h"

namespace qoz {

namespace qot {

const dtl::TTypeIdInfo kNetDataInvalidType{0xFFFFFFFFu};

CNetData::CNetData(const dtl::TTypeIdInfo* type, s32 expectedSize) : mType(type), mExpectedSize(expectedSize) {}

CNetData::~CNetData() {
  if (mBytes) mem::Free(mBytes, nullptr);
}

void CNetData::Destroy() { cfg::DestroyObject(0, this); }

void CNetData::MarkInvalid() {
  mSize = 0;
  mType = &kNetDataInvalidType;
  mExpectedSize = kNetDataInvalid;
}

bool CNetData::Put(const void* bytes, s32 n) {
  if (n <= 0) return true;
  const s64 needed = s64(mSize) + n;
  if (needed > 0x7FFFFFFF) return false;
  if (needed > mCapacity) {
    s64 capacity = mCapacity ? mCapacity : n;
    while (capacity < needed) capacity *= 2;
    if (capacity > 0x7FFFFFFF) capacity = 0x7FFFFFFF;
    void* grown = mem::Realloc(mBytes, u32(capacity), 0, nullptr);
    if (!grown) return false;
    mBytes = static_cast<u8*>(grown);
    mCapacity = s32(capacity);
  }
  sal::MemCopy(mBytes + mSize, bytes, u32(n));
  mSize += n;
  return true;
}

bool CNetData::Append(const void* bytes, s32 n) {
  if (n < 0 || (n > 0 && !bytes)) return false;
  if (mType && mExpectedSize != kNetDataVariable) {
    if (mExpectedSize == kNetDataInvalid || n < mExpectedSize) return false;
    if (!Put(bytes, mExpectedSize)) return false;
    ++mItemCount;
    return true;
  }
  return Put(bytes, n);
}

}  // namespace qot

const qotNetData qotNetData::sEmpty;

qotNetData::qotNetData(qot::CNetData* data) : mData(data) {
  if (mData) ++mData->mRefCount;
}

qotNetData::qotNetData(const qotNetData& other) : qotNetData(other.mData) {}

qotNetData& qotNetData::operator=(const qotNetData& other) {
  if (other.mData) ++other.mData->mRefCount;
  Reset();
  mData = other.mData;
  return *this;
}

qotNetData::~qotNetData() { Reset(); }

void qotNetData::Reset() {
  qot::CNetData* data = mData;
  mData = nullptr;
  if (data && --data->mRefCount == 0) data->Destroy();
}

qotNetData qotNetData::Create(const dtl::TTypeIdInfo* type, s32 expectedSize) {
  return qotNetData(cfg::CreateObject<qot::CNetData>(0, cfg::TMemoryMonitorInfo(), type, expectedSize));
}

qotNetData qotNetData::CreateWithData(const dtl::TTypeIdInfo* type, s32 expectedSize, const void* bytes, s32 n) {
  qotNetData block = Create(type, expectedSize);
  if (!block.Append(bytes, n)) return qotNetData();
  return block;
}

bool qotNetData::Append(const void* bytes, s32 n) { return mData && mData->Append(bytes, n); }

const dtl::TTypeIdInfo* qotNetData::GetTypeId() const { return mData ? mData->mType : &qot::kNetDataInvalidType; }
s32 qotNetData::GetExpectedSize() const { return mData ? mData->mExpectedSize : qot::kNetDataInvalid; }
const u8* qotNetData::GetBuffer() const { return mData ? mData->mBytes : nullptr; }
s32 qotNetData::GetSize() const { return mData ? mData->mSize : 0; }
s32 qotNetData::GetItemCount() const { return mData ? mData->mItemCount : 0; }

}  // namespace qoz
