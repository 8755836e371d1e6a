#pragma once
// A level description without a scene file or modules, read once: the level the game-side fuzz
// targets build their entities in.
#include <cstdint>

#include "Data/CLevelDesc.h"
#include "FuzzGameDocument.h"
#include "res/CRes.h"

namespace fuzzres {

inline qoz::game::CLevelDesc* EmptyLevelDesc() {
  static qoz::res::CRes sText;
  static qoz::game::CLevelDesc* sDesc = nullptr;
  static const char kText[] = "{ .scene \"s\" .modules [ ] }";
  if (!sDesc && ReadDocument(reinterpret_cast<const uint8_t*>(kText), sizeof kText - 1, sText)) {
    sDesc = new qoz::game::CLevelDesc(nullptr);
    sDesc->Load(qoz::resLock(&sText), false);
  }
  return sDesc;
}

}  // namespace fuzzres
