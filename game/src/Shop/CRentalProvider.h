#pragma once
// "RentalOptionsProvider": the ways to rent one item, for the rental pop-up. A rental option is an
// item of the "rental" slot whose bundle lists the rented item; its coin and price are what the
// rental costs, its amount the days it lasts. Options are listed shortest first.
//
// Options are kept by catalogue id and looked up at each answer: a catalogue read again meanwhile
// leaves no option pointing at an item that went with the old one.
#include "gui/widgets/IInformationProvider.h"
#include "qot/dtl/vector.h"
#include "qot/types.h"

namespace qoz::game {

class CShopDesc;

class CRentalProvider : public gui::IInformationProvider {
 public:
  struct TData;

  CRentalProvider();
  ~CRentalProvider() override;

  s32 GetCount() override;
  void SetCurrentItem(s32 index) override { mCurrent = index; }
  // For the current option: "grind", "premium" (1 when it costs that coin), "price", "time" (days).
  float GetValue(const TKey& key) override;

  // Lists the item's options, unless it is the item listed already (nothing is rebuilt then).
  void SetItem(s32 id);
  s32 GetItem() const;
  // The option at the highlighted index; -1 when that is outside the list.
  s32 GetSelectedOptionId();
  // -1 outside the list.
  s32 GetOptionIdAt(s32 index) const;

 private:
  TData* mData;
  s32 mCurrent = 0;
};

}  // namespace qoz::game
