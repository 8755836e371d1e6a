// The main menu's documents may come with downloaded content: whatever a document holds (a binary
// resource or its text form), read as the home menu ("elements") and as the shop categories
// ("categories"), every entry, category, position and slot asked must stay in bounds.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "FrontEnd/THomeMenuProvider.h"
#include "FrontEnd/TShopCategoriesProvider.h"
#include "FuzzGameDocument.h"
#include "Game/CTagList.h"
#include "gut/CGameDataQuery.h"
#include "res/CRes.h"

using namespace qoz;
using namespace qoz::game;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  res::CRes resource;
  if (!fuzzres::ReadGameDocument(data, size, resource)) return 0;
  const resLock root(&resource);

  for (bool developer : {false, true}) {
    THomeMenuProvider home(qot::HashStringNS("HomeMenuProvider"), root, "iOS", developer);
    const s32 count = home.GetCount();
    if (count < 0 || u32(count) > THomeMenuProvider::kMaxEntries) abort();
    for (s32 i = -1; i <= count; ++i) {
      home.SetCurrentItem(i);
      for (const char* key : {"selected", "highlighted", "enabled", "is_loading", "label", "action", ""}) {
        home.GetValue(qot::HashStringNS(key));
        home.GetMaxValue(qot::HashStringNS(key));
        if (!home.GetText(qot::HashStringNS(key))) abort();
      }
    }
    home.SetHighlightObject(count - 1);
    home.OnOptionSelected();
  }

  TShopCategoriesProvider carousel(nullptr, resFileId());
  carousel.LoadCategories(root);
  const u32 categories = carousel.GetCategoryCount();
  if (categories > TShopCategoriesProvider::kMaxCategories) abort();
  for (float position : {-1e30f, -2.5f, -0.5f, 0.0f, 0.5f, 3.2f, 1e30f}) {
    const qot::HashStringNS category = carousel.PositionToIndex(position, categories);
    carousel.IndexToPosition(category);
    carousel.GetEquipmentSlotFilterFromShopCategory(category);
    carousel.GetIncludeHiddenItems(category);
    CTagList tags;
    carousel.GetTagFromShopCategory(category, &tags);
    if (!carousel.GetNameFromShopCategory(category)) abort();
  }
  for (s32 slot = -1; slot <= 18; ++slot) carousel.GetShopCategoryFromEquipmentSlot(slot);
  gui::CGameDataQuery query;
  query.mProvider = &carousel;
  for (s32 i = -1; i <= s32(categories); ++i) {
    query.mKind = i;
    query.mKey = qot::HashStringNS("name");
    if (!query.GetString()) abort();
    query.mKey = qot::HashStringNS("new");
    query.GetFloat();
  }
  query.mProvider = nullptr;
  return 0;
}
