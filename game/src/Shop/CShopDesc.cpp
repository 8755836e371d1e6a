#include "Shop/CShopDesc.h"

#include "Data/CStatsTable.h"
#include "Data/DataFiles.h"
#include "Data/MatchNames.h"
#include "Data/StatIds.h"
#include "Game/CSingleton.h"
#include "Shop/CShopInventory.h"
#include "qot/hash/hash.h"
#include "qot/mem/CreateObjects.h"
#include "res/CEditResRef.h"
#include "res/EType.h"
#include "res/EditRes.h"
#include "sal/crt.h"

namespace qoz::game {

namespace {

using TName = CShopDesc::TName;

// The length of a text shorter than the limit; the limit itself for a longer one (or none).
u32 BoundedLength(const char* text, u32 limit) {
  if (!text) return limit;
  u32 n = 0;
  while (n < limit && text[n]) ++n;
  return n;
}

bool Fits(const char* text) { return BoundedLength(text, CShopDesc::kMaxTextLength) < CShopDesc::kMaxTextLength; }

char* CopyUpper(const char* text) {
  char* copy = CopyText(text);
  for (char* c = copy; c && *c; ++c)
    if (*c >= 'a' && *c <= 'z') *c = char(*c - 'a' + 'A');
  return copy;
}

// "name" and "display_name": an id gives its text in capitals, a string itself; any other cell (or
// none) leaves the text. False for a text over the limit.
bool ReadNameText(const resLock& cell, char** slot) {
  const u32 type = cell.GetType();
  if (type == res::TYPE_ID) {
    const TName id = cell.GetId();
    if (!Fits(id.c_str())) return false;
    char* copy = CopyUpper(id.c_str());
    FreeText(*slot);
    *slot = copy;
  } else if (type == res::TYPE_STRING) {
    const char* text = cell.GetString();
    if (!text) return true;
    if (!Fits(text)) return false;
    ReplaceText(slot, text);
  }
  return true;
}

// "icon" and "large_icon": a file id (a path or an id) kept as its full path. A file outside the data
// roots is refused like an empty one: the path comes from data that may be downloaded.
bool ReadIconPath(const resLock& cell, char** slot) {
  resFileId file;
  if (!ReadDataFile(cell, &file) || file.IsEmpty()) return false;
  const char* path = file.GetFullPath();
  if (!path || !*path || !Fits(path)) return false;
  ReplaceText(slot, path);
  return true;
}

// "amount_icon" and "equipped_icon": a file id's full path, else the cell's id text.
bool ReadIconName(const resLock& cell, char** slot) {
  if (cell.GetType() == res::TYPE_FILEID) return ReadIconPath(cell, slot);
  const TName id = cell.AsId(TName());
  if (id.IsEmpty() || !Fits(id.c_str())) return false;
  ReplaceText(slot, id.c_str());
  return true;
}

u32 PriceStat() { return STAT_PRICE != kInvalidStatId ? STAT_PRICE : GetStatId("price"); }

// A new table read from the cell; null (nothing kept) when the cell is not a stats dictionary.
CStatsTable* LoadNewTable(const resLock& cell) {
  CStatsTable* table = cfg::CreateObject<CStatsTable>(0);
  if (table && !table->Load(cell)) {
    cfg::DestroyObject(0, table);
    return nullptr;
  }
  return table;
}

// Applies the source's stats to *target, creating it when missing; nothing without a source.
void AddStatsTo(const CStatsTable* source, CStatsTable** target) {
  if (!source) return;
  if (!*target) *target = cfg::CreateObject<CStatsTable>(0);
  if (*target) (*target)->AddStats(*source);
}

bool IsTextCell(u32 type) { return type == res::TYPE_ID || type == res::TYPE_STRING; }

}  // namespace

bool CShopDesc::ReadNumber(const resLock& cell, u32 max, u32* out, bool whole) {
  switch (cell.GetType()) {
    case res::TYPE_UINT:
      if (cell.GetUInt() > max) return false;
      *out = cell.GetUInt();
      return true;
    case res::TYPE_INT:
      if (cell.GetInt() < 0 || u32(cell.GetInt()) > max) return false;
      *out = u32(cell.GetInt());
      return true;
    case res::TYPE_FLOAT: {
      const double given = cell.GetFloat();
      // NaN fails both tests.
      if (!(given >= 0.0 && given < double(max) + 1.0) || (whole && double(u32(given)) != given)) return false;
      *out = u32(given);
      return true;
    }
    default: return false;
  }
}

namespace {

// The same or -1 ("none"), as a signed number.
bool ReadNumberOrNone(const resLock& cell, u32 max, s32* out) {
  if ((cell.GetType() == res::TYPE_INT && cell.GetInt() == -1) ||
      (cell.GetType() == res::TYPE_FLOAT && cell.GetFloat() == -1.0f)) {
    *out = -1;
    return true;
  }
  u32 value = 0;
  if (max > 0x7FFFFFFFu || !CShopDesc::ReadNumber(cell, max, &value)) return false;
  *out = s32(value);
  return true;
}

}  // namespace

CShopDesc::CShopDesc() : mShopStats(cfg::CreateObject<CStatsTable>(0)) {}

CShopDesc::~CShopDesc() { Clear(); }

void CShopDesc::FreeTemplates() {
  if (!mEntityTemplates) return;
  for (auto& slot : *mEntityTemplates)
    for (char* text : slot.second) FreeText(text);
  cfg::DestroyObject(0, mEntityTemplates);
  mEntityTemplates = nullptr;
}

void CShopDesc::FreeBundles() {
  if (!mBundleInfo) return;
  for (TBundleItem& item : *mBundleInfo) FreeText(item.mName);
  cfg::DestroyObject(0, mBundleInfo);
  mBundleInfo = nullptr;
}

void CShopDesc::Clear() {
  for (char** text : {&mName, &mDisplayName, &mIcon, &mLargeIcon, &mAmountIcon, &mEquippedIcon}) {
    FreeText(*text);
    *text = nullptr;
  }
  FreeTemplates();
  FreeBundles();
  for (CStatsTable** table : {&mUserStats, &mProfileStats, &mShopStats}) {
    cfg::DestroyObject(0, *table);
    *table = nullptr;
  }
  cfg::DestroyObject(0, mTags);
  mTags = nullptr;
}

bool CShopDesc::AppendTemplate(const TName& slot, const char* templateName) {
  if (!templateName || !Fits(templateName)) return false;
  if (!mEntityTemplates && !(mEntityTemplates = cfg::CreateObject<TEntityTemplatesMap>(0))) return false;
  if (!mEntityTemplates->contains(slot) && mEntityTemplates->size() >= kMaxTemplateSlots) return false;
  TTemplateList& list = (*mEntityTemplates)[slot];
  if (list.size() >= kMaxTemplatesPerSlot) return false;
  char* copy = CopyText(templateName);
  if (!copy || !list.push_back(copy)) {
    FreeText(copy);
    return false;
  }
  return true;
}

void CShopDesc::AddEntityTemplate(const TName& slot, const char* templateName) { AppendTemplate(slot, templateName); }

bool CShopDesc::LoadTemplates(const resLock& templates) {
  if (templates.GetType() != res::TYPE_DICT) return true;
  const u32 slots = templates.GetSize();
  if (slots > kMaxTemplateSlots) return false;
  for (u32 i = 0; i < slots; ++i) {
    const TName slot = templates.DictKey(i).AsId(TName());
    const resLock names = templates.DictVal(i);
    if (names.GetType() != res::TYPE_ARRAY) continue;
    if (names.GetSize() > kMaxTemplatesPerSlot) return false;
    for (u32 k = 0; k < names.GetSize(); ++k) {
      const char* text = names.Item(k).AsString(nullptr);
      if (text && !AppendTemplate(slot, text)) return false;
    }
  }
  return true;
}

bool CShopDesc::LoadBundles(const resLock& bundles) {
  const u32 count = bundles.GetSize();
  if (count > kMaxBundleItems) return false;
  TBundleInfo* list = cfg::CreateObject<TBundleInfo>(0);
  if (!list || !list->reserve(count)) {
    cfg::DestroyObject(0, list);
    return false;
  }
  FreeBundles();
  mBundleInfo = list;
  for (u32 i = 0; i < count; ++i) {
    TBundleItem* entry = list->push_back(TBundleItem());
    const resLock element = bundles.Item(i);
    if (element.GetType() != res::TYPE_ARRAY) {
      const char* name = element.AsString(nullptr);
      if (name && !Fits(name)) return false;
      entry->mName = CopyText(name);
      continue;
    }
    const char* name = nullptr;
    for (u32 k = 0; k < element.GetSize(); ++k) {
      const resLock part = element.Item(k);
      const u32 type = part.GetType();
      if (IsTextCell(type)) name = part.AsString(name);
      else if ((type == res::TYPE_UINT || type == res::TYPE_INT) && !ReadNumberOrNone(part, kMaxCount, &entry->mAmount))
        return false;
    }
    if (name && !Fits(name)) return false;
    entry->mName = CopyText(name);
  }
  return true;
}

bool CShopDesc::MergePrices(const resLock& record) {
  if (record.GetType() != res::TYPE_DICT || !mShopStats) return false;
  const resLock priceCell = record.DictFind("price");
  bool hasPrice = false;
  u32 value = 0;
  if (!priceCell.IsEmpty()) {
    // A campaign's price is whole: a fraction is no price.
    if (!ReadNumber(priceCell, kMaxCampaignPrice, &value, true)) return false;
    hasPrice = true;
  }
  CStatsTable* modifiers = nullptr;
  const resLock shopStats = record.DictFind("shop_stats");
  if (!shopStats.IsEmpty() && !(modifiers = LoadNewTable(shopStats))) return false;
  // Worked out on a copy: a record whose changes take the price out of range changes nothing.
  CStatsTable* changed = cfg::CreateObject<CStatsTable>(0);
  if (!changed) {
    cfg::DestroyObject(0, modifiers);
    return false;
  }
  changed->CopyStats(*mShopStats);
  if (hasPrice) changed->DefineStat(PriceStat(), float(value), 1.0f, 0);
  if (modifiers) {
    changed->AddStats(*modifiers);
    cfg::DestroyObject(0, modifiers);
  }
  const float price = changed->GetStat(PriceStat(), 0.0f);
  // NaN fails both tests; 2^31 is the first float past the largest price.
  const bool inRange = price >= 0.0f && price < 2147483648.0f;
  if (inRange) {
    mShopStats->Clear();
    mShopStats->CopyStats(*changed);
  }
  cfg::DestroyObject(0, changed);
  return inRange;
}

bool CShopDesc::Load(const resLock& record, const char* entityTemplate, bool merge) {
  const u32 price = PriceStat();
  if (!merge) {
    if (mShopStats) mShopStats->Clear();
    else mShopStats = cfg::CreateObject<CStatsTable>(0);
  }
  mLoadFault = nullptr;
  const auto refuse = [this](const char* why) {
    mLoadFault = why;
    return false;
  };
  if (record.GetType() != res::TYPE_DICT || !mShopStats) return refuse("not a record");

  // 1 to 3: the name and the id that follows from it. A merge names its item ignoring case (that is
  // how overrides find it); taking that spelling would give the item another id, under which neither
  // the catalogue's index, its backups nor the profiles that own it would find it again.
  const resLock name = record.DictFind("name");
  const char* given = name.GetType() == res::TYPE_ID || name.GetType() == res::TYPE_STRING ? name.AsString(nullptr) : nullptr;
  const bool sameItem = merge && mName && given && sal::StrICmp(given, mName) == 0;
  if (!sameItem && !ReadNameText(name, &mName)) return refuse("\"name\" is too long");
  if (!mName) return refuse("no \"name\"");
  if (!ReadNameText(record.DictFind("display_name"), &mDisplayName)) return refuse("\"display_name\" is too long");
  mId = qot::Crc32(mName, sal::StrLen(mName));

  // 4, 5: pictures.
  for (auto [key, slot] : {dtl::pair<const char*, char**>{"icon", &mIcon}, {"large_icon", &mLargeIcon}}) {
    const resLock cell = record.DictFind(key);
    if (!cell.IsEmpty() && !ReadIconPath(cell, slot)) return refuse("a picture names no data file");
  }
  for (auto [key, slot] : {dtl::pair<const char*, char**>{"amount_icon", &mAmountIcon}, {"equipped_icon", &mEquippedIcon}}) {
    const resLock cell = record.DictFind(key);
    if (!cell.IsEmpty() && !ReadIconName(cell, slot)) return refuse("an icon name is empty or too long");
  }

  // 6: the price is defined anew, which drops the modifiers a campaign or an event applied.
  const resLock priceCell = record.DictFind("price");
  if (!merge || !priceCell.IsEmpty()) {
    u32 value = u32(GetPrice() < 0 ? 0 : GetPrice());
    if (!priceCell.IsEmpty() && !ReadNumber(priceCell, kMaxPrice, &value))
      return refuse("\"price\" is not a number from 0 to 2147483647");
    mShopStats->DefineStat(price, float(value), 1.0f, 0);
  }

  // 7 to 10.
  const resLock level = record.DictFind("level");
  if (level.IsEmpty()) {
    if (!merge) return refuse("no \"level\"");
  } else if (!ReadNumber(level, kMaxCount, &mLevel)) {
    return refuse("\"level\" is not a number from 0 to 2147483647");
  }
  const resLock sortPriority = record.DictFind("sort_priority");
  if (!sortPriority.IsEmpty() && !ReadNumber(sortPriority, kMaxCount, &mSortPriority))
    return refuse("\"sort_priority\" is not a number from 0 to 2147483647");
  const resLock coin = record.DictFind("coin");
  if (!merge || !coin.IsEmpty()) {
    const TName name = coin.AsId(TName());
    const ECoinType type = CoinTypeFromName(name.IsEmpty() ? nullptr : name.c_str());
    if (type == COIN_TYPE_NONE) return refuse("\"coin\" names no coin type");
    mCoin = type;
  }
  const resLock slot = record.DictFind("slot");
  if (!merge || !slot.IsEmpty()) {
    const TName name = slot.AsId(TName());
    const s32 type = FindEquipmentSlotType(name.IsEmpty() ? nullptr : name.c_str());
    if (type < 0) return refuse("\"slot\" names no equipment slot");
    mSlot = type;
  }

  // 11: templates are only ever appended.
  if (entityTemplate) {
    if (!AppendTemplate(TName(GetEquipmentSlotTypeName(mSlot)), entityTemplate)) return refuse("too many entity templates");
  } else {
    const resLock templates = record.DictFind("entity_template");
    if (templates.GetSize() != 0 && !LoadTemplates(templates)) return refuse("too many or too long entity templates");
  }

  // 12.
  const resLock amount = record.DictFind("amount");
  if (!amount.IsEmpty() && !ReadNumber(amount, kMaxCount, &mAmount))
    return refuse("\"amount\" is not a number from 0 to 2147483647");
  mUnique = record.DictFind("unique").AsBool(mUnique);
  mGiftOnUnlock = record.DictFind("gift_on_unlock").AsBool(mGiftOnUnlock);

  // 13, 14.
  for (auto [key, table] : {dtl::pair<const char*, CStatsTable**>{"user_stats", &mUserStats},
                            {"profile_stats", &mProfileStats}}) {
    const resLock cell = record.DictFind(key);
    if (cell.IsEmpty()) continue;
    CStatsTable* loaded = LoadNewTable(cell);
    if (!loaded) return refuse("stats that do not read");
    cfg::DestroyObject(0, *table);
    *table = loaded;
  }
  const resLock shopStats = record.DictFind("shop_stats");
  if (!shopStats.IsEmpty()) {
    if (!merge) {
      if (!mShopStats->Load(shopStats)) return refuse("\"shop_stats\" do not read");
    } else if (CStatsTable* modifiers = LoadNewTable(shopStats)) {
      mShopStats->AddStats(*modifiers);
      cfg::DestroyObject(0, modifiers);
    }
  }

  // 15, 16.
  const resLock bodyType = record.DictFind("body_type");
  if (!bodyType.IsEmpty()) {
    const TName name = bodyType.AsId(TName());
    const s32 type = BodyTypeFromName(name.IsEmpty() ? nullptr : name.c_str());
    if (type < 0) return refuse("\"body_type\" is neither male nor female");
    mBodyType = type;
  }
  const resLock hidden = record.DictFind("hidden");
  if (hidden.IsEmpty()) {
    if (!merge) mHidden = 0;
  } else {
    const TName word = hidden.AsId(TName());
    if (word == TName("false")) mHidden = 0;
    else if (word == TName("true")) mHidden = 1;
    else if (word == TName("always")) mHidden = 2;
  }

  // 17: a merge without the key also ends a timed item's lifetime.
  const resLock lifetime = record.DictFind("lifetime_secs");
  mLifetime = -1;
  if (!lifetime.IsEmpty() && !ReadNumberOrNone(lifetime, kMaxCount, &mLifetime))
    return refuse("\"lifetime_secs\" is neither -1 nor a number from 0 to 2147483647");

  // 18 to 20.
  const resLock bundles = record.DictFind("bundles");
  if (bundles.GetType() == res::TYPE_ARRAY && !LoadBundles(bundles))
    return refuse("\"bundles\" holds too many entries, a text too long or an amount neither -1 nor 0 to 2147483647");
  const resLock tags = record.DictFind("tags");
  if (tags.GetType() == res::TYPE_ARRAY) {
    if (tags.GetSize() > kMaxTags) return refuse("too many \"tags\"");
    CTagList* list = cfg::CreateObject<CTagList>(0);
    if (!list) return refuse("out of memory");
    list->Load(tags);
    cfg::DestroyObject(0, mTags);
    mTags = list;
  }
  const resLock overrides = record.DictFind("overrides_slots");
  const bool many = overrides.GetType() == res::TYPE_ARRAY;
  const u32 count = many ? overrides.GetSize() : overrides.IsEmpty() ? 0 : 1;
  for (u32 i = 0; i < count; ++i) {
    const char* name = (many ? overrides.Item(i) : overrides).AsString(nullptr);
    const s32 overridden = FindEquipmentSlotType(name);
    if (overridden >= 0 && u32(overridden) < kEquipmentSlotCount) mOverriddenSlots |= 1u << overridden;
  }
  return true;
}

bool CShopDesc::Save(res::CEditResRef& dictionary) const {
  if (dictionary.IsEmpty()) return false;
  dictionary.AddPair(TName("name"), TName(mName ? mName : ""));
  if (mDisplayName) dictionary.AddPair(TName("display_name"), TName(mDisplayName));
  if (mIcon) dictionary.AddPair(TName("icon"), resFileId(mIcon));
  if (mLargeIcon) dictionary.AddPair(TName("large_icon"), resFileId(mLargeIcon));
  if (mAmountIcon) dictionary.AddPair(TName("amount_icon"), TName(mAmountIcon));
  if (mEquippedIcon) dictionary.AddPair(TName("equipped_icon"), TName(mEquippedIcon));
  const s32 price = GetPrice();
  dictionary.AddPair(TName("price"), u32(price < 0 ? 0 : price));
  dictionary.AddPair(TName("level"), mLevel);
  dictionary.AddPair(TName("amount"), mAmount);
  dictionary.AddPair(TName("coin"), TName(CoinTypeName(mCoin)));
  dictionary.AddPair(TName("slot"), TName(GetEquipmentSlotTypeName(mSlot)));
  if (mBundleInfo && !mBundleInfo->empty()) {
    res::CEditResRef list = dictionary.GetRes()->NewCell(res::TYPE_ARRAY);
    for (const TBundleItem& item : *mBundleInfo) {
      const TName name(item.mName ? item.mName : "");
      if (item.mAmount < 0) {
        list.Add(name);
        continue;
      }
      res::CEditResRef pair = dictionary.GetRes()->NewCell(res::TYPE_ARRAY);
      pair.Add(name);
      pair.Add(u32(item.mAmount));
      list.AddCell(pair);
    }
    dictionary.AddPairCell(TName("bundles"), list);
  }
  return true;
}

bool CShopDesc::CopyTo(CShopDesc* other) const {
  if (!other) return false;
  if (other == this) return true;
  for (auto [from, to] : {dtl::pair<char* const*, char**>{&mName, &other->mName}, {&mDisplayName, &other->mDisplayName},
                          {&mIcon, &other->mIcon}, {&mLargeIcon, &other->mLargeIcon},
                          {&mAmountIcon, &other->mAmountIcon}, {&mEquippedIcon, &other->mEquippedIcon}})
    ReplaceText(to, *from);
  other->FreeBundles();
  AddStatsTo(mUserStats, &other->mUserStats);
  AddStatsTo(mProfileStats, &other->mProfileStats);
  AddStatsTo(mShopStats, &other->mShopStats);
  if (mEntityTemplates) {
    other->FreeTemplates();
    for (const auto& slot : *mEntityTemplates)
      for (const char* text : slot.second) other->AppendTemplate(slot.first, text);
  }
  if (mTags) {
    if (!other->mTags) other->mTags = cfg::CreateObject<CTagList>(0);
    if (other->mTags) mTags->CopyTo(other->mTags);
  }
  if (mBundleInfo && (other->mBundleInfo = cfg::CreateObject<TBundleInfo>(0)) != nullptr) {
    other->mBundleInfo->reserve(mBundleInfo->size());
    for (const TBundleItem& item : *mBundleInfo)
      other->mBundleInfo->push_back(TBundleItem{CopyText(item.mName), item.mAmount, item.mId});
  }
  other->mId = mId;
  other->mCoin = mCoin;
  other->mSlot = mSlot;
  other->mOverriddenSlots = mOverriddenSlots;
  other->mLevel = mLevel;
  other->mSortPriority = mSortPriority;
  other->mAmount = mAmount;
  other->mUnique = mUnique;
  other->mGiftOnUnlock = mGiftOnUnlock;
  other->mBodyType = mBodyType;
  other->mHidden = mHidden;
  // A restored timed deal takes back its own lifetime, not the one an event's override gave it.
  other->mLifetime = mLifetime;
  return true;
}

s32 CShopDesc::GetPrice() const { return mShopStats ? mShopStats->GetStatInt(PriceStat(), 0, 0) : 0; }

void CShopDesc::ResolveBundles() const {
  if (!mBundleInfo || mBundleInfo->empty() || (*mBundleInfo)[0].mId != kUnresolvedId) return;
  const CShopInventory* catalogue = CSingleton<CShopInventory>::Get();
  if (!catalogue) return;
  for (TBundleItem& item : *mBundleInfo) {
    if (item.mId != kUnresolvedId) continue;
    if (const CShopDesc* found = catalogue->FindItemByName(item.mName)) item.mId = found->GetId();
  }
}

const CShopDesc::TBundleInfo* CShopDesc::GetBundleInfo() const {
  ResolveBundles();
  return mBundleInfo;
}

bool CShopDesc::BundleContains(u32 itemId) const {
  ResolveBundles();
  if (!mBundleInfo) return false;
  for (const TBundleItem& item : *mBundleInfo)
    if (item.mId == itemId) return true;
  return false;
}

const char* CShopDesc::GetEntityTemplate() const {
  if (!mEntityTemplates || mSlot < 0) return nullptr;
  const TTemplateList* list = mEntityTemplates->get(TName(GetEquipmentSlotTypeName(mSlot)));
  return list && !list->empty() ? (*list)[0] : nullptr;
}

u32 CShopDesc::GetTemplateSlotCount() const { return mEntityTemplates ? mEntityTemplates->size() : 0; }

CShopDesc::TName CShopDesc::GetTemplateSlot(u32 index) const {
  return index < GetTemplateSlotCount() ? mEntityTemplates->at_index(index).first : TName();
}

u32 CShopDesc::GetTemplateCount(const TName& slot) const {
  const TTemplateList* list = mEntityTemplates ? mEntityTemplates->get(slot) : nullptr;
  return list ? list->size() : 0;
}

const char* CShopDesc::GetTemplate(const TName& slot, u32 index) const {
  const TTemplateList* list = mEntityTemplates ? mEntityTemplates->get(slot) : nullptr;
  return list && index < list->size() ? (*list)[index] : nullptr;
}

bool CShopDesc::IsConsumable() const {
  switch (GetSlotKind(mSlot)) {
    case 1: return true;
    case 2: return !mUnique;
    default: return false;
  }
}

bool CShopDesc::HasTag(const TName& tag) const {
  if (mTags && mTags->Contains(tag)) return true;
  return sal::StrICmp(mName ? mName : "", tag.c_str()) == 0;
}

}  // namespace qoz::game
