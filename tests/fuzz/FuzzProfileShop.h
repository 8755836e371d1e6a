#pragma once
// The profile fuzz targets' shop: a few items of the slot types the profiles treat apart (worn,
// skins, skills, rentals), read once into the catalogue singleton.
#include <cstring>

#include "Shop/CShopInventory.h"
#include "qot/streams/CMemInputStream.h"
#include "res/CRes.h"
#include "res/EditRes.h"
#include "res/ParseText.h"

namespace fuzzres {

inline void UseProfileShop() {
  static qoz::res::CRes sDocument;
  static const bool sRead = [] {
    const char* text =
        "{ .shop_items { .reed { .name \"reed\" .level 1 .coin Grind .slot weapon }"
        " .hood { .name \"hood\" .level 1 .price 3 .coin Grind .slot head }"
        " .coat { .name \"coat\" .level 1 .coin Grind .slot body }"
        " .grenade { .name \"grenade\" .level 1 .coin Grind .slot gadget .unique false }"
        " .gilded { .name \"gilded\" .level 1 .coin Premium .slot weapon_skin .bundles [ \"reed\" ] }"
        " .skill_a { .name \"skill_a\" .level 1 .coin Premium .slot skill }"
        " .day { .name \"day\" .level 1 .coin Premium .slot rental .bundles [ \"reed\" ] } } }";
    qoz::qot::CMemInputStream in(text, qoz::u32(std::strlen(text)));
    qoz::res::EditRes tree;
    return qoz::res::ParseTextToEditRes(&in, tree) && qoz::res::EditRes::ToRes(tree, sDocument);
  }();
  qoz::game::CShopInventory* shop = qoz::game::CShopInventory::Get();
  if (sRead && shop->GetItemCount() == 0) shop->Load(qoz::resLock(&sDocument));
}

}  // namespace fuzzres
