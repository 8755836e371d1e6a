#include "Modules/Notifications/CRentalAlerts.h"

#include "Modules/Notifications/CLocatedNotification.h"
#include "Data/CLanguagesList.h"
#include "Game/CSingleton.h"
#include "Shop/CShopInventory.h"
#include "qot/dtl/algorithm.h"
#include "res/CEditResRef.h"
#include "sal/crt.h"

namespace qoz::game {

namespace {

using NS = qot::HashStringNS;

CRentalAlerts::TLookups gLookups;

const char* Text(const resLock& lock) { return NotificationDocumentText(lock); }

// A text of the configuration cut to the bound (never inside a UTF-8 sequence).
dtl::string Bounded(const char* text) {
  dtl::string out = text ? text : "";
  if (out.size() > CRentalAlerts::kMaxTextBytes) {
    u32 cut = CRentalAlerts::kMaxTextBytes;
    while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) --cut;
    out.resize(cut);
  }
  return out;
}

}  // namespace

void CRentalAlerts::SetLookups(const TLookups& lookups) { gLookups = lookups; }

s32 CRentalAlerts::LanguageIndex(const char* iso) {
  if (!iso || !iso[0]) return -1;
  if (gLookups.mLanguageIndex) return gLookups.mLanguageIndex(iso);
  const CLanguagesList* languages = CLanguagesList::Get();
  if (!languages) return -1;
  for (u32 i = 0; i < languages->GetLanguageCount(); ++i) {
    const char* code = languages->GetIsoCode(int(i));
    if (code && sal::StrICmp(code, iso, -1) == 0) return s32(i);
  }
  return -1;
}

const char* CRentalAlerts::LanguageIso(u32 index) {
  if (gLookups.mLanguageIso) return gLookups.mLanguageIso(index);
  const CLanguagesList* languages = CLanguagesList::Get();
  return languages && index < languages->GetLanguageCount() ? languages->GetIsoCode(int(index)) : nullptr;
}

s32 CRentalAlerts::ItemId(const char* name) {
  if (!name || !name[0]) return kNoItem;
  if (gLookups.mItemId) return gLookups.mItemId(name);
  const CShopInventory* shop = CSingleton<CShopInventory>::Get();
  const CShopDesc* item = shop ? shop->FindItemByName(name) : nullptr;
  return item ? s32(item->GetId()) : kNoItem;
}

const char* CRentalAlerts::ItemName(u32 id) {
  if (gLookups.mItemName) return gLookups.mItemName(id);
  const CShopInventory* shop = CSingleton<CShopInventory>::Get();
  const CShopDesc* item = shop ? shop->FindItemById(id) : nullptr;
  return item ? item->GetName() : nullptr;
}

s32 CRentalAlerts::Find(const dtl::svector<TPair>& list, u32 item) {
  for (u32 i = 0; i < list.size(); ++i)
    if (list[i].first == item) return s32(i);
  return -1;
}

void CRentalAlerts::Read(const resLock& dictionary) {
  const resLock displayed = dictionary.DictFind("displayed");
  if (displayed.GetType() == res::TYPE_DICT) {
    // Bounded by the pairs read, not only by those kept: a huge dictionary of unknown names costs
    // no more than kMaxDisplayed look-ups.
    const u32 count = displayed.GetSize() < kMaxDisplayed ? displayed.GetSize() : kMaxDisplayed;
    for (u32 i = 0; i < count && mDisplayed.size() < kMaxDisplayed; ++i) {
      const s32 item = ItemId(Text(displayed.DictKey(i)));
      const resLock level = displayed.DictVal(i);
      if (item == kNoItem || (level.GetType() != res::TYPE_UINT && level.GetType() != res::TYPE_INT)) continue;
      const s32 value = level.GetType() == res::TYPE_INT ? level.GetInt() : s32(level.GetUInt() > 0x7FFFFFFFu ? 0x7FFFFFFF : level.GetUInt());
      const s32 known = Find(mDisplayed, u32(item));
      if (known >= 0) mDisplayed[u32(known)].second = value;
      else mDisplayed.push_back(TPair(u32(item), value));
    }
  }
  const resLock alerts = dictionary.DictFind("alerts");
  if (alerts.GetType() != res::TYPE_ARRAY || alerts.GetElemSize() != 0) return;
  mAlerts.clear();
  const u32 count = alerts.GetSize() < kMaxAlerts ? alerts.GetSize() : kMaxAlerts;
  for (u32 i = 0; i < count; ++i) {
    const resLock element = alerts.Item(i);
    TRentalAlert alert;
    const resLock message = element.DictFind("message");
    if (message.GetType() == res::TYPE_DICT) {
      const u32 languages = message.GetSize() < kMaxLanguages ? message.GetSize() : kMaxLanguages;
      for (u32 l = 0; l < languages; ++l) {
        const s32 index = LanguageIndex(Text(message.DictKey(l)));
        const resLock parts = message.DictVal(l);
        if (index < 0 || parts.GetType() != res::TYPE_ARRAY || parts.GetElemSize() != 0 || parts.GetSize() != 2) continue;
        const char* prefix = Text(parts.Item(0u));
        const char* suffix = Text(parts.Item(1u));
        if (!prefix || !suffix) continue;
        alert.mMessage[u32(index)] = dtl::pair<dtl::string, dtl::string>(Bounded(prefix), Bounded(suffix));
      }
    }
    const resLock title = element.DictFind("title");
    if (title.GetType() == res::TYPE_DICT) {
      const u32 languages = title.GetSize() < kMaxLanguages ? title.GetSize() : kMaxLanguages;
      for (u32 l = 0; l < languages; ++l) {
        const s32 index = LanguageIndex(Text(title.DictKey(l)));
        const char* text = Text(title.DictVal(l));
        if (index >= 0 && text) alert.mTitle[u32(index)] = Bounded(text);
      }
    }
    const resLock time = element.DictFind("timeToAlert");
    alert.mTimeToAlert = time.GetType() == res::TYPE_INT || time.GetType() == res::TYPE_UINT ? time.GetInt() : 0;
    mAlerts.push_back(alert);
  }
  if (mAlerts.size() > 1) dtl::heap_sort(mAlerts.begin(), mAlerts.end(), &TRentalAlert::SortByTimeToAlert);
}

void CRentalAlerts::Write(res::CEditResRef& dictionary) const {
  if (!mDisplayed.empty()) {
    const auto displayed = dictionary.AddPair(NS("displayed"), res::TYPE_DICT);
    if (displayed.ok) {
      res::CEditResRef out = displayed.value;
      for (const TPair& pair : mDisplayed)
        if (const char* name = ItemName(pair.first)) out.AddPair(NS(name), u32(pair.second < 0 ? 0 : pair.second));
    }
  }
  if (mAlerts.empty()) return;
  const auto alerts = dictionary.AddPair(NS("alerts"), res::TYPE_ARRAY);
  if (!alerts.ok) return;
  res::CEditResRef list = alerts.value;
  for (const TRentalAlert& alert : mAlerts) {
    const auto element = list.Add(res::TYPE_DICT);
    if (!element.ok) return;
    res::CEditResRef out = element.element;
    const auto message = out.AddPair(NS("message"), res::TYPE_DICT);
    if (message.ok) {
      res::CEditResRef languages = message.value;
      for (const auto& entry : alert.mMessage) {
        const char* iso = LanguageIso(entry.first);
        if (!iso) continue;
        const auto parts = languages.AddPair(NS(iso), res::TYPE_ARRAY);
        if (!parts.ok) continue;
        res::CEditResRef both = parts.value;
        both.Add(res::StrData(entry.second.first.c_str()));
        both.Add(res::StrData(entry.second.second.c_str()));
      }
    }
    const auto title = out.AddPair(NS("title"), res::TYPE_DICT);
    if (title.ok) {
      res::CEditResRef languages = title.value;
      for (const auto& entry : alert.mTitle)
        if (const char* iso = LanguageIso(entry.first)) languages.AddPair(NS(iso), res::StrData(entry.second.c_str()));
    }
    out.AddPair(NS("timeToAlert"), alert.mTimeToAlert);
  }
}

void CRentalAlerts::Forget(u32 item) {
  const s32 displayed = Find(mDisplayed, item);
  if (displayed >= 0) mDisplayed.erase(mDisplayed.begin() + displayed);
  const s32 pending = Find(mPending, item);
  if (pending >= 0) mPending.erase(mPending.begin() + pending);
}

bool CRentalAlerts::OnEvent(s32 kind, s32 item, u32 now, u32 end) {
  if (item == kNoItem) return false;
  const bool renewed = kind == 0 || kind == 1;
  if (renewed) Forget(u32(item));
  if (kind == 0) return true;
  s32 level = 0;
  if (kind == 1 || kind == 2) {
    // In 64 bits: an end before now is simply no time left, never a huge unsigned remainder.
    const s64 remaining = s64(end) - s64(now);
    bool found = false;
    for (const TRentalAlert& alert : mAlerts)
      if (alert.mTimeToAlert >= 0 && s64(alert.mTimeToAlert) >= remaining) {
        level = alert.mTimeToAlert;
        found = true;
        break;
      }
    if (!found) return renewed;
  } else if (kind != 3) {
    return false;
  }
  const s32 displayed = Find(mDisplayed, u32(item));
  if (displayed >= 0 && mDisplayed[u32(displayed)].second <= level) return renewed;
  const s32 pending = Find(mPending, u32(item));
  if (pending >= 0) {
    if (level < mPending[u32(pending)].second) mPending[u32(pending)].second = level;
    return renewed;
  }
  if (mPending.size() < kMaxDisplayed) mPending.push_back(TPair(u32(item), level));
  return renewed;
}

bool CRentalAlerts::Next() {
  if (mPending.empty()) {
    mCurrentItem = kNoItem;
    mCurrentLevel = 0;
    return false;
  }
  const TPair next = mPending[0];
  mPending.erase(mPending.begin());
  const s32 displayed = Find(mDisplayed, next.first);
  if (displayed >= 0) mDisplayed.erase(mDisplayed.begin() + displayed);
  if (mDisplayed.size() < kMaxDisplayed) mDisplayed.push_back(next);
  mCurrentItem = s32(next.first);
  mCurrentLevel = next.second;
  return true;
}

const TRentalAlert* CRentalAlerts::CurrentAlert() const {
  if (mCurrentItem == kNoItem) return nullptr;
  for (const TRentalAlert& alert : mAlerts)
    if (alert.mTimeToAlert == mCurrentLevel) return &alert;
  return nullptr;
}

}  // namespace qoz::game
