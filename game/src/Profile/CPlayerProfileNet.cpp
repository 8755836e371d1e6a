// The player profile's network form: what a peer needs to show and dress another player. Numbers are
// little-endian and packed; every field is cut to the room or the bytes there are.
#include <math.h>

#include "Data/StatIds.h"
#include "Profile/CPlayerProfile.h"
#include "Shop/CShopInventory.h"
#include "qot/mem/CreateObjects.h"
#include "qot/mem/memory.h"
#include "sal/crt.h"

namespace qoz::game {

namespace {

using TEquipmentList = CPlayerProfile::TEquipmentList;
constexpr s32 kSkillSlot = 7;

class TWriter {
 public:
  TWriter(u8* buffer, u32 capacity) : mBuffer(buffer), mCapacity(buffer ? capacity : 0) {}
  void Bytes(const void* data, u32 size) {
    const u32 room = mCapacity - mPosition;
    const u32 n = size < room ? size : room;
    if (n) sal::MemCopy(mBuffer + mPosition, data, n);
    mPosition += n;
  }
  void U32(u32 value) {
    const u8 bytes[4] = {u8(value), u8(value >> 8), u8(value >> 16), u8(value >> 24)};
    Bytes(bytes, 4);
  }
  void F32(float value) {
    u32 bits;
    sal::MemCopy(&bits, &value, 4);
    U32(bits);
  }
  void Text(const char* text) {
    const u32 length = text ? sal::StrLen(text) : 0;
    U32(length + 1);
    Bytes(text ? text : "", length);
    Bytes("", 1);
  }
  u32 Written() const { return mPosition; }

 private:
  u8* mBuffer;
  u32 mCapacity;
  u32 mPosition = 0;
};

class TReader {
 public:
  TReader(const u8* buffer, u32 length) : mBuffer(buffer), mLength(buffer ? length : 0) {}
  u32 Left() const { return mLength - mPosition; }
  // A value cut by the end reads as the default; its bytes count as read.
  u32 U32(u32 def) {
    if (Left() < 4) {
      mPosition = mLength;
      return def;
    }
    const u8* b = mBuffer + mPosition;
    mPosition += 4;
    return u32(b[0]) | (u32(b[1]) << 8) | (u32(b[2]) << 16) | (u32(b[3]) << 24);
  }
  float F32() {
    const u32 bits = U32(0);
    float value;
    sal::MemCopy(&value, &bits, 4);
    return value;
  }
  // A text field of the given length: the bytes there are, at most the limit kept (and ending at
  // its first zero), the whole field passed over. The copy is allocated only once its size is known
  // to be both there and within the limit.
  char* Text(u32 length, u32 limit) {
    const u32 there = length < Left() ? length : Left();
    const u32 kept = there < limit - 1 ? there : limit - 1;
    char* text = static_cast<char*>(qot::mem::Alloc(kept + 1, 0, nullptr));
    if (text) {
      if (kept) sal::MemCopy(text, mBuffer + mPosition, kept);
      text[kept] = '\0';
    }
    mPosition += there;
    return text;
  }
  u32 Read() const { return mPosition; }

 private:
  const u8* mBuffer;
  u32 mLength;
  u32 mPosition = 0;
};

float FiniteOr0(float value) { return isfinite(value) ? value : 0.0f; }

}  // namespace

u32 CPlayerProfile::WriteNet(u8* buffer, u32 capacity) const {
  TWriter out(buffer, capacity);
  out.Text(mName);
  out.Text(mAlias);
  out.U32(u32(mBodyType));

  // What the player wears, the skins those items wear (a skin's own skin in turn), then the skills.
  dtl::vector<u32> ids;
  const TEquipmentList* equipment = GetEquipment();
  const CShopInventory* shop = CSingleton<CShopInventory>::Get();
  if (equipment) {
    // Each entry remembers the worn item its skin chain started from.
    dtl::vector<u32> chainOf;
    for (u32 slot = 0; slot < TEquipmentList::kSlotCount; ++slot)
      for (u32 p = 0; p < TEquipmentList::GetPositionCount(s32(slot)); ++p)
        if (equipment->mPositions[slot][p] != TEquipmentList::kEmpty) {
          chainOf.push_back(ids.size());
          ids.push_back(equipment->mPositions[slot][p]);
        }
    // Every worn item's skin is listed, even one another item also wears; only a skin coming back
    // within its own chain (a ring, from a damaged save) is not, or the list would never end.
    dtl::set<u64> seen;  // chain << 32 | item
    for (u32 i = 0; i < chainOf.size(); ++i) seen.insert((u64(i) << 32) | ids[i]);
    for (u32 i = 0; i < ids.size(); ++i) {
      const u32* skin = equipment->mSkins.get(ids[i]);
      if (!skin || !seen.insert((u64(chainOf[i]) << 32) | *skin).second) continue;
      chainOf.push_back(chainOf[i]);
      ids.push_back(*skin);
    }
    for (const auto& owned : equipment->mOwned[kSkillSlot]) ids.push_back(owned.first);
  }
  u32 known = 0;
  for (u32 id : ids) known += shop && shop->FindItemById(id) ? 1 : 0;
  out.U32(known);
  for (u32 id : ids) {
    const CShopDesc* item = shop ? shop->FindItemById(id) : nullptr;
    if (!item) continue;
    out.U32(id);
    out.F32(GetItemCount(item->GetSlot(), id));
  }
  out.F32(GetStat(STAT_MATCHMAKING_ELO, 0.0f));
  out.F32(GetStat(STAT_EXPERIENCE_POINTS, 0.0f));
  return out.Written();
}

u32 CPlayerProfile::ReadNet(const u8* buffer, u32 length) {
  TReader in(buffer, length);
  FreeTexts();
  mName = in.Text(in.U32(0), kMaxNetNameBytes);
  mAlias = in.Text(in.U32(0), kMaxNetNameBytes);
  mBodyType = s32(in.U32(0));

  TEquipmentList* equipment = GetEquipment();
  if (!equipment && AddComponent(cfg::CreateObject<TEquipmentList>(0))) equipment = GetEquipment();
  const CShopInventory* shop = CSingleton<CShopInventory>::Get();
  // An entry takes 8 bytes: a count beyond what is left would only read entries that are not there.
  const u32 count = in.U32(0);
  const u32 room = in.Left() / 8 + (in.Left() % 8 ? 1 : 0);
  for (u32 i = 0, n = count < room ? count : room; i < n; ++i) {
    const u32 id = in.U32(0xFFFFFFFFu);
    const float owned = FiniteOr0(in.F32());
    const CShopDesc* item = shop && id != 0xFFFFFFFFu ? shop->FindItemById(id) : nullptr;
    const s32 slot = item ? item->GetSlot() : -1;
    if (!equipment || u32(slot) >= TEquipmentList::kSlotCount) continue;
    equipment->SetOwnedCount(slot, id, owned);
    if (TEquipmentList::IsSkinSlot(slot)) {
      const CShopDesc::TBundleInfo* fits = item->GetBundleInfo();
      if (fits && !fits->empty() && (*fits)[0].mId != CShopDesc::kUnresolvedId) equipment->mSkins.set((*fits)[0].mId, id);
      continue;
    }
    for (u32 p = 0; p < TEquipmentList::GetPositionCount(slot); ++p) {
      if (equipment->mPositions[slot][p] != TEquipmentList::kEmpty) continue;
      equipment->mPositions[slot][p] = id;
      break;
    }
  }
  SetStat(STAT_MATCHMAKING_ELO, FiniteOr0(in.F32()));
  SetStat(STAT_EXPERIENCE_POINTS, FiniteOr0(in.F32()));
  return in.Read();
}

u32 WritePlayerProfileNet(u8* buffer, u32 capacity, const TPlayerProfileNet& record) {
  if (!buffer) return 0;
  const u64 id = record.mPlayerId.GetValue();
  u32 written = 0;
  for (; written < 8 && written < capacity; ++written) buffer[written] = u8(id >> (8 * written));
  if (record.mProfile) written += record.mProfile->WriteNet(buffer + written, capacity - written);
  return written;
}

u32 ReadPlayerProfileNet(TPlayerProfileNet* record, const u8* buffer, u32 length) {
  if (!record || !buffer) return 0;
  u64 id = 0;
  u32 read = 0;
  for (; read < 8 && read < length; ++read) id |= u64(buffer[read]) << (8 * read);
  record->mPlayerId = qotNetInt64(static_cast<unsigned long long>(id));
  record->mProfile = cfg::CreateObject<CPlayerProfile>(0);
  if (record->mProfile) read += record->mProfile->ReadNet(buffer + read, length - read);
  return read;
}

}  // namespace qoz::game
