#pragma once
// The start of every fuzz target of a game document: the engine's allocators, the property holder
// and the stat names set up once, inputs above 1 MiB left out, the input read as a document.
#include "Data/StatIds.h"
#include "FuzzResDocument.h"
#include "qot/mem/memory.h"
#include "qot/ptable/CPropHolder.h"

namespace fuzzres {

// The allocators, the property holder and the stat names, once; targets whose input is no document
// call it themselves.
inline bool ReadyGameRuntime() {
  static const bool sReady = (qoz::qot::mem::RegisterDefaultFactories(), qoz::qot::mem::InstallAllocators(),
                              qoz::CreatePropHolder(), qoz::game::InitStatIds(), true);
  return sReady;
}

inline bool ReadGameDocument(const uint8_t* data, size_t size, qoz::res::CRes& out) {
  return ReadyGameRuntime() && size <= 0xFFFFFu && ReadDocument(data, size, out);
}

}  // namespace fuzzres
