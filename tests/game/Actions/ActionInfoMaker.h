#pragma once
// Action descriptions made from text for a test, kept with their documents until the test ends.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Actions/CActionInfo.h"
#include "Actions/CActionInfoMap.h"
#include "game/Data/DataTestRes.h"

namespace qoz::test {

struct ActionInfoMaker {
  // A map read from an empty file, so that the descriptions made here name it as their source.
  ActionInfoMaker() {
    datatest::TextRes empty("{ .actions { } }");
    EXPECT_TRUE(map.Load(empty.root(), resFileId("data/actions/knight.act")));
  }
  game::CActionInfoMap map;
  std::vector<std::unique_ptr<datatest::TextRes>> docs;
  std::vector<std::unique_ptr<game::CActionInfo, void (*)(game::CActionInfo*)>> infos;

  // Null when the factory refuses the entry; the text itself must parse.
  game::CActionInfo* Create(const char* text, const char* name = "entry") {
    docs.push_back(std::make_unique<datatest::TextRes>(text));
    EXPECT_TRUE(docs.back()->ok) << text;
    game::CActionInfo* info = game::CreateActionInfo(&map, name, docs.back()->root());
    if (info) infos.emplace_back(info, game::DestroyActionInfo);
    return info;
  }
};

}  // namespace qoz::test
