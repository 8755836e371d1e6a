#include "FrontEnd/TShopCategoriesProvider.h"

#include <math.h>

#include "Data/CGameParams.h"
#include "Data/DataReaders.h"
#include "Data/GameTranslate.h"
#include "Data/MatchNames.h"
#include "FrontEnd/CMainMenuGameModule.h"
#include "FrontEnd/FrontEndSupport.h"
#include "Game/CTagList.h"
#include "Profile/CPlayerProfile.h"
#include "Profile/CUserProfile.h"
#include "gut/CGameDataQuery.h"
#include "res/EType.h"

namespace qoz::game {

namespace {

const qot::HashStringConst kCategories("categories");
const qot::HashStringConst kNameKey("name");
const qot::HashStringConst kSlot("slot");
const qot::HashStringConst kTags("tags");
const qot::HashStringConst kIncludeHidden("include_hidden");
const qot::HashStringConst kNewIcon("new_icon");
const qot::HashStringConst kSelectedOption("selectedoption");
const qot::HashStringConst kCount("count");
const qot::HashStringConst kNew("new");
const qot::HashStringConst kInvalidCategory("invalid");


}  // namespace

TShopCategoriesProvider::TShopCategoriesProvider(CMainMenuGameModule* module, const resFileId& file)
    : mModule(module), mFile(file) {}

void TShopCategoriesProvider::Reload() {
  resLock root;
  if (OpenResLock(root, mFile)) LoadCategories(root);
}

void TShopCategoriesProvider::LoadCategories(const resLock& root) {
  const resLock categories = root.DictFind(kCategories.Get());
  mCategories = categories.GetType() == res::TYPE_DICT ? categories : resLock();
}

u32 TShopCategoriesProvider::GetCategoryCount() const {
  const u32 count = mCategories.GetSize();
  return count < kMaxCategories ? count : kMaxCategories;
}

resLock TShopCategoriesProvider::At(s32 index) const {
  if (index < 0 || u32(index) >= GetCategoryCount()) return resLock();
  return mCategories.DictVal(u32(index));
}

resLock TShopCategoriesProvider::Find(const qot::HashStringNS& category) const {
  const u32 count = GetCategoryCount();
  for (u32 i = 0; i < count; ++i)
    if (mCategories.DictKey(i).AsId(qot::HashStringNS()) == category) return mCategories.DictVal(i);
  return resLock();
}

float TShopCategoriesProvider::IndexToPosition(const qot::HashStringNS& category) const {
  const u32 count = GetCategoryCount();
  for (u32 i = 0; i < count; ++i)
    if (mCategories.DictKey(i).AsId(qot::HashStringNS()) == category) return float(i) + 0.5f;
  return 0.5f;
}

qot::HashStringNS TShopCategoriesProvider::PositionToIndex(float position, u32 count) const {
  if (count == 0) return kInvalidCategory.Get();
  // In doubles, so a position far out of range wraps instead of overflowing an integer; a position
  // that is no number stands on the first category.
  double whole = isfinite(position) ? trunc(double(position)) : 0.0;
  if (position < 0.0f) whole -= 1.0;
  double index = fmod(whole, double(count));
  if (index < 0.0) index += double(count);
  const s32 at = s32(index);
  return u32(at) < GetCategoryCount() ? mCategories.DictKey(u32(at)).AsId(qot::HashStringNS()) : qot::HashStringNS();
}

qot::HashStringNS TShopCategoriesProvider::GetShopCategoryFromEquipmentSlot(s32 slot) const {
  const qot::HashStringNS name(GetEquipmentSlotTypeName(slot));
  const u32 count = GetCategoryCount();
  for (u32 i = 0; i < count; ++i)
    if (mCategories.DictVal(i).DictFind(kSlot.Get()).AsId(qot::HashStringNS()) == name)
      return mCategories.DictKey(i).AsId(qot::HashStringNS());
  return qot::HashStringNS();
}

s32 TShopCategoriesProvider::GetEquipmentSlotFilterFromShopCategory(const qot::HashStringNS& category) const {
  const resLock description = Find(category);
  if (!description.IsValid()) return 0;
  const char* slot = description.DictFind(kSlot.Get()).AsString("");
  return FindEquipmentSlotType(slot ? slot : "");
}

bool TShopCategoriesProvider::GetIncludeHiddenItems(const qot::HashStringNS& category) const {
  return Find(category).DictFind(kIncludeHidden.Get()).AsBool(false);
}

void TShopCategoriesProvider::GetTagFromShopCategory(const qot::HashStringNS& category, CTagList* tags) const {
  if (!tags) return;
  const resLock found = Find(category).DictFind(kTags.Get());
  if (found.IsValid()) tags->Load(found);
}

const char* TShopCategoriesProvider::GetNameFromShopCategory(const qot::HashStringNS& category) const {
  const resLock description = Find(category);
  if (!description.IsValid()) return "INVALID";
  const char* name = description.DictFind(kNameKey.Get()).AsString(nullptr);
  return name ? name : "";
}

qot::HashStringNS TShopCategoriesProvider::GetName() { return qot::HashStringNS(kName); }

void TShopCategoriesProvider::BindQuery(gui::CGameDataQuery* query, const resLock& description) {
  if (!query) return;
  query->mKey = description.Item(1u).AsId(qot::HashStringNS());
  query->mKind = description.GetSize() >= 3 ? description.Item(2u).AsInt(0) : 0;
}

float TShopCategoriesProvider::GetFloat(const gui::CGameDataQuery& query) {
  if (query.mKey == kSelectedOption.Get()) return mPosition;
  if (query.mKey == kCount.Get()) return float(GetCategoryCount());
  if (query.mKey == kNew.Get()) {
    const resLock description = At(query.mKind);
    if (description.DictFind(kNewIcon.Get()).AsBool(false)) return 1.0f;
    const char* slot = description.DictFind(kSlot.Get()).AsString("");
    const s32 type = description.IsValid() ? FindEquipmentSlotType(slot ? slot : "") : -1;
    if (type < 0) return 0.0f;
    const CPlayerProfile* player = CUserProfile::GetActiveDevicePlayerProfile();
    return player && player->HasNewItemsInSlot(type) ? 1.0f : 0.0f;
  }
  return 0.0f;
}

const char* TShopCategoriesProvider::GetString(const gui::CGameDataQuery& query) {
  const char* name = At(query.mKind).DictFind(kNameKey.Get()).AsString(nullptr);
  // The carousel shows the name in the player's language ("WEAPONS" is a text key; the key itself
  // where no translation has it).
  return name ? TranslateGameText(name) : "";
}

void TShopCategoriesProvider::SetFloat(const gui::CGameDataQuery& query, float value) {
  if (query.mKey != kSelectedOption.Get() || !isfinite(value)) return;
  mPosition = value;
  const float delay = CGameParams::Get() ? CGameParams::Get()->GetParamByName("slider_menu_timer") : 0.0f;
  mCountdown = ClampFloatToInt(delay);
  if (mCountdown > 0) return;
  mCountdown = -1;
  if (mModule) mModule->SetShopCategory(PositionToIndex(mPosition, GetCategoryCount()), false);
}

}  // namespace qoz::game
