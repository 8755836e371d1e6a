// The resource and property-table forms of network data blocks: a 20-byte header (u32 length of
// the saved resource, 16-byte MD5 digest) followed by the resource in the binary resource format.
#include "qot/hash/md5.h"
#include "qot/mem/CreateObjects.h"
#include "qot/net/qotNetData.h"
#include "qot/ptable/CPropTable.h"
#include "qot/streams/CMemInputStream.h"
#include "res/CRes.h"
#include "res/EditRes.h"
#include "res/IOReader.h"
#include "res/IOWriter.h"
#include "res/ResDigest.h"
#include "res/resLock.h"
#include "sal/crt.h"

namespace qoz {

namespace {

// Appends to a block as raw bytes: the block takes its final type once the resource is in.
class CNetDataOutput : public qot::IOutputStream {
 public:
  explicit CNetDataOutput(qotNetData& block) : mBlock(block) {}
  u32 Write(const void* data, u32 n) override {
    if (n > 0x7FFFFFFFu) return 0;
    return mBlock.Append(data, s32(n)) ? n : 0;
  }

 private:
  qotNetData& mBlock;
};

// Saves the resource behind 20 zero bytes and fills the header; an empty handle on failure.
qotNetData Pack(const res::CRes& resource, res::ECompressionType compression, qot::ECompressionLevel level,
                bool withDigest, const dtl::TTypeIdInfo* type) {
  qotNetData block = qotNetData::Create(nullptr, qot::kNetDataVariable);
  if (!block.IsValid()) return block;
  qot::CNetData* data = block.Get();
  const u8 zeros[qot::kNetDataHeaderSize] = {};
  CNetDataOutput output(block);
  res::IOWriter writer;
  if (!block.Append(zeros, s32(sizeof(zeros))) || !writer.Save(&output, resource, compression, level)) {
    data->MarkInvalid();
    return qotNetData();
  }
  const u32 length = u32(data->mSize) - qot::kNetDataHeaderSize;
  for (u32 i = 0; i < 4; ++i) data->mBytes[i] = u8(length >> (8 * i));
  if (withDigest) {
    qot::MD5 md5;
    res::DigestRes(resource, md5);
    qot::THashValue<4> digest;
    md5.Final(digest);
    for (u32 i = 0; i < 16; ++i) data->mBytes[4 + i] = digest.Byte(i);
  }
  data->mType = type;
  data->mExpectedSize = qot::kNetDataVariable;
  data->mItemCount = 1;
  return block;
}

// The resource behind the header of a block's bytes. A block holding fewer bytes than its header
// announces was cut short and is refused.
bool Unpack(const u8* bytes, s32 n, res::CRes& out) {
  if (!bytes || n < s32(qot::kNetDataHeaderSize)) return false;
  const u32 length = u32(bytes[0]) | u32(bytes[1]) << 8 | u32(bytes[2]) << 16 | u32(bytes[3]) << 24;
  if (length > u32(n) - qot::kNetDataHeaderSize) return false;
  qot::CMemInputStream input(bytes + qot::kNetDataHeaderSize, length);
  res::IOReader reader;
  return reader.Load(&input, out);
}

}  // namespace

qotNetData qotNetData::CreateFromRes(const res::CRes& resource, s32 level, bool withDigest) {
  const auto compression = level <= 0 ? qot::kCompressionFast : level >= 2 ? qot::kCompressionBest : qot::kCompressionNormal;
  return Pack(resource, res::ECompressionType::NONE, compression, withDigest, dtl::TypeId<res::CRes>::Get());
}

qotNetData qotNetData::CreateFromPropTable(CPropTable& table, CPropTable* second) {
  res::EditRes edit;
  bool written = false;
  res::CEditResRef root = edit.GetRoot();
  if (!CPropTable::SaveToRes(root, table, second, &written) || !written) return qotNetData();
  res::CRes compact;
  if (!res::EditRes::ToRes(edit, compact)) return qotNetData();
  return Pack(compact, res::ECompressionType::ZLIB, qot::kCompressionFast, true, dtl::TypeId<CPropTable>::Get());
}

bool qotNetData::ToRes(res::CRes& out, bool) const {
  if (!IsValid()) return false;
  return Unpack(GetBuffer(), GetSize(), out);
}

bool qotNetData::ToPropTable(CPropTable& out) const {
  if (GetTypeId() != dtl::TypeId<CPropTable>::Get()) return false;
  return CPropTable::LoadFromNetBlock(out, GetBuffer(), GetSize());
}

bool CPropTable::LoadFromNetBlock(CPropTable& out, const u8* bytes, s32 n) {
  auto* resource = cfg::CreateObject<res::CRes>(0, cfg::TMemoryMonitorInfo(), true);
  if (!resource) return false;
  // The lock owns the resource from here on: it is destroyed with the last lock or reference.
  resource->AddRef();
  bool loaded = Unpack(bytes, n, *resource);
  {
    const resLock root(resource);
    // Blocks travel compressed: the budget follows the resource as unpacked, not the block's bytes.
    loaded = loaded && root.IsValid() && CPropTable::LoadFromResWithin(out, root, resource->GetApproxSize()) == 1;
  }
  resource->ReleaseRef();
  return loaded;
}

}  // namespace qoz
