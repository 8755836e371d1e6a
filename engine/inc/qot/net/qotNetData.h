#pragma once
// Network data blocks: the payload of an engine message, a counted byte buffer tagged with the type
// of what it holds so that a message description can check that a payload fits it.
//
// Resource and property-table blocks start with a 20-byte header: u32 length of the saved
// resource that follows, then its 16-byte MD5 digest (all zero when not asked for). The resource
// forms are built with the resource module (they need its writer and loader) and are only there
// for programs that link it.
#include "qot/dtl/TypeId.h"
#include "qot/types.h"

namespace qoz {

class CPropTable;
namespace res {
class CRes;
}

namespace qot {

// Expected sizes: n > 0 = every append adds exactly n bytes.
constexpr s32 kNetDataVariable = -2;
constexpr s32 kNetDataInvalid = -1;
constexpr u32 kNetDataHeaderSize = 20;

// The type a failed or empty block answers: never the type of anything.
extern const dtl::TTypeIdInfo kNetDataInvalidType;

class CNetData {
 public:
  CNetData(const dtl::TTypeIdInfo* type, s32 expectedSize);
  virtual ~CNetData();
  CNetData(const CNetData&) = delete;
  CNetData& operator=(const CNetData&) = delete;
  virtual void Destroy();

  bool Append(const void* bytes, s32 n);
  // Size 0, invalid type and expected size.
  void MarkInvalid();

  s32 mRefCount = 0;
  const dtl::TTypeIdInfo* mType = nullptr;
  s32 mExpectedSize = kNetDataInvalid;
  s32 mItemCount = 0;
  u8* mBytes = nullptr;
  s32 mCapacity = 0;
  s32 mSize = 0;

 private:
  bool Put(const void* bytes, s32 n);
};

}  // namespace qot

class qotNetData {
 public:
  qotNetData() = default;
  explicit qotNetData(qot::CNetData* data);
  qotNetData(const qotNetData& other);
  qotNetData& operator=(const qotNetData& other);
  ~qotNetData();

  bool IsValid() const { return mData != nullptr; }
  void Reset();

  // An empty block; an empty handle when the memory is not there.
  static qotNetData Create(const dtl::TTypeIdInfo* type, s32 expectedSize);
  // A block filled by one Append; an empty handle when that append fails.
  static qotNetData CreateWithData(const dtl::TTypeIdInfo* type, s32 expectedSize, const void* bytes, s32 n);
  template <class T>
  static qotNetData CreateTyped(const T& record) {
    return CreateWithData(dtl::TypeId<T>::Get(), s32(sizeof(T)), &record, s32(sizeof(T)));
  }

  // A typed fixed-size block takes exactly its expected size from an append of at least that many
  // bytes (one item each time) and refuses a shorter one; any other block takes all n bytes.
  bool Append(const void* bytes, s32 n);

  const dtl::TTypeIdInfo* GetTypeId() const;
  s32 GetExpectedSize() const;
  const u8* GetBuffer() const;
  s32 GetSize() const;
  s32 GetItemCount() const;

  // Resource blocks (resource module): saved uncompressed at the given level, with the resource's
  // digest in the header when asked. Empty on failure.
  static qotNetData CreateFromRes(const res::CRes& resource, s32 level, bool withDigest);
  // Property-table blocks (resource module): the table in a zlib-compressed resource, digest
  // always filled; the second table goes to the table's writer. Empty on failure.
  static qotNetData CreateFromPropTable(CPropTable& table, CPropTable* second = nullptr);
  // Loads the resource behind the header; the digest is not checked. The flag is kept for callers
  // and selects nothing.
  bool ToRes(res::CRes& out, bool flag = false) const;
  bool ToPropTable(CPropTable& out) const;

  // For senders that need an empty payload.
  static const qotNetData sEmpty;

  qot::CNetData* Get() const { return mData; }

 private:
  qot::CNetData* mData = nullptr;
};

}  // namespace qoz
