#pragma once
// The main menu's shop-category carousel: "data/qzb/shop_categories.bin" ("categories": a dictionary
// of categories in carousel order, each with "name", "slot", "tags", "include_hidden", "new_icon"),
// the GUI data provider "MainMenuOptionsProvider" the carousel binds to. A category's carousel
// position is its index + 0.5, and the carousel wraps. A drag written back ("selectedoption") is
// applied after the game parameter "slider_menu_timer" (milliseconds) by the module's Update, at once
// when that is 0 or less. Category names compare as case-insensitive ids; the first match wins.
#include "gut/GuiServices.h"
#include "qot/strings/HashString.h"
#include "res/resFileId.h"
#include "res/resLock.h"

namespace qoz::game {

class CMainMenuGameModule;
class CTagList;

class TShopCategoriesProvider final : public gui::IGameDataProvider {
 public:
  static constexpr const char* kName = "MainMenuOptionsProvider";
  // A document with more categories than this shows only this many: it can arrive by content download.
  static constexpr u32 kMaxCategories = 256;

  TShopCategoriesProvider(CMainMenuGameModule* module, const resFileId& file);

  // The file's "categories" again, when the file's root can be had.
  void Reload();
  // The categories of a document's root (what Reload does with the file's).
  void LoadCategories(const resLock& root);

  u32 GetCategoryCount() const;
  float IndexToPosition(const qot::HashStringNS& category) const;
  qot::HashStringNS PositionToIndex(float position, u32 count) const;
  qot::HashStringNS GetShopCategoryFromEquipmentSlot(s32 slot) const;
  s32 GetEquipmentSlotFilterFromShopCategory(const qot::HashStringNS& category) const;
  bool GetIncludeHiddenItems(const qot::HashStringNS& category) const;
  void GetTagFromShopCategory(const qot::HashStringNS& category, CTagList* tags) const;
  const char* GetNameFromShopCategory(const qot::HashStringNS& category) const;

  float GetPosition() const { return mPosition; }
  void SetPosition(float position) { mPosition = position; }
  s32 GetCountdown() const { return mCountdown; }
  void SetCountdown(s32 countdown) { mCountdown = countdown; }
  void Stamp() { Touch(); }

  qot::HashStringNS GetName() override;
  // [name, key, index]
  void BindQuery(gui::CGameDataQuery* query, const resLock& description) override;
  float GetFloat(const gui::CGameDataQuery& query) override;
  const char* GetString(const gui::CGameDataQuery& query) override;
  void SetFloat(const gui::CGameDataQuery& query, float value) override;

 private:
  // The category's description; an empty lock when the table has no such id.
  resLock Find(const qot::HashStringNS& category) const;
  resLock At(s32 index) const;

  float mPosition = 0.5f;
  s32 mCountdown = -1;
  CMainMenuGameModule* mModule;
  resLock mCategories;
  resFileId mFile;
};

}  // namespace qoz::game
