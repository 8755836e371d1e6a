#pragma once
// The shop suites' fixture: a fresh catalogue over a scratch folder with a resource manager, item
// records written in the text form.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/AssertCapture.h"
#include "Data/StatIds.h"
#include "Game/CSingletonRepository.h"
#include "Shop/CShopInventory.h"
#include "game/Data/DataTestRes.h"

namespace qoz::test {

class ShopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    game::CSingletonRepository::GetInstance().DestroyAll();
    game::InitStatIds();
  }
  void TearDown() override { game::CSingletonRepository::GetInstance().DestroyAll(); }

  static game::CShopInventory* Shop() { return game::CShopInventory::Get(); }
  // Reads a catalogue document given as text.
  bool LoadShop(const std::string& text) {
    mDocs.emplace_back(std::make_unique<datatest::TextRes>(text));
    return Shop()->Load(mDocs.back()->root());
  }
  resLock Doc(const std::string& text) {
    mDocs.emplace_back(std::make_unique<datatest::TextRes>(text));
    return mDocs.back()->root();
  }
  std::vector<std::string> Names(const game::CShopInventory::TIdList& ids) {
    std::vector<std::string> out;
    for (u32 id : ids) {
      const game::CShopDesc* item = Shop()->FindItemById(id);
      out.push_back(item ? item->GetName() : "?");
    }
    return out;
  }

  datatest::TempFiles mFiles{true};
  AssertCapture mAsserts;
  std::vector<std::unique_ptr<datatest::TextRes>> mDocs;
};

}  // namespace qoz::test
