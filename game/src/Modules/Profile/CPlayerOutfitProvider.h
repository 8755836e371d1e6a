#pragma once
// What the active player wears, one row per equipment slot the profile screen shows (weapon, head,
// body, legs, gadget, armour), as layouts read it: "PlayerOutfitProvider". Each row answers "slot"
// (the slot's translation key), "item" (the worn item's name, translated, or that nothing is worn),
// "icon" (the item's picture) and the number "worn" (1 when the slot holds an item); any other key
// answers itself. An item id the
// catalogue does not know shows as nothing worn and is logged once.
#include "gui/widgets/IInformationProvider.h"
#include "gut/GuiServices.h"

namespace qoz::game {

class CPlayerProfile;

class CPlayerOutfitProvider final : public gui::IInformationProvider {
 public:
  static constexpr s32 kRowCount = 6;

  // Registered as "PlayerOutfitProvider".
  CPlayerOutfitProvider();
  ~CPlayerOutfitProvider() override;

  // Marks the provider changed.
  void SetPlayer(const CPlayerProfile* player);

  s32 GetCount() override { return kRowCount; }
  void SetCurrentItem(s32 index) override { mRow = index; }
  float GetValue(const TKey& key) override;
  const char* GetText(const TKey& key) override;
  u32 GetChangeStamp() const override;
  const dtl::TTypeIdInfo* GetTypeId() const override { return dtl::TypeId<CPlayerOutfitProvider>::Get(); }

  // The equipment slot type of a row; -1 outside the rows.
  static s32 SlotOfRow(s32 row);

 private:
  // The worn item's catalogue id in the current row, -1 for none.
  s32 WornItem() const;

  const CPlayerProfile* mPlayer = nullptr;
  s32 mRow = 0;
  bool mUnknownReported = false;
  char mText[128] = {};
};

}  // namespace qoz::game
