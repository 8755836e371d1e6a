#pragma once
// The shop suites' fixture: a fresh catalogue over a scratch folder with a resource manager, item
// records written in the text form.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/AssertCapture.h"
#include "Data/StatIds.h"
#include "Game/CSingletonRepository.h"
#include "Shop/CShopInventory.h"
#include "game/Data/DataTestRes.h"

namespace qoz::test {

// Catalogue documents given as text, kept while the test runs.
struct TShopDocuments {
  static game::CShopInventory* Shop() { return game::CShopInventory::Get(); }
  // Reads a catalogue document given as text.
  bool LoadShop(const std::string& text) { return Shop()->Load(Doc(text)); }
  resLock Doc(const std::string& text) {
    mDocs.emplace_back(std::make_unique<datatest::TextRes>(text));
    return mDocs.back()->root();
  }
  std::vector<std::unique_ptr<datatest::TextRes>> mDocs;
};

class ShopTest : public ::testing::Test, public TShopDocuments {
 protected:
  void SetUp() override {
    game::CSingletonRepository::GetInstance().DestroyAll();
    game::InitStatIds();
  }
  void TearDown() override { game::CSingletonRepository::GetInstance().DestroyAll(); }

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
};

}  // namespace qoz::test
