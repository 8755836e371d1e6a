#pragma once
// The mesh descriptor of one fuzz input: a resource read from the bytes and loaded by the
// descriptor's own loader, as mesh resources arrive in the game.
#include <cstddef>
#include <cstdint>

#include "phy/CMaterialManager.h"
#include "phy/CTriMesh_Descriptor.h"
#include "qot/mem/memory.h"
#include "qot/streams/CMemInputStream.h"
#include "res/CRes.h"
#include "res/IOReader.h"
#include "res/resLock.h"

namespace qoz::fuzz {

struct TMeshInput {
  res::CRes mLoaded;
  phy::CMaterialManager mMaterials;
  phy::CTriMesh_Descriptor mMesh;

  // False for input the resource reader or the mesh loader refuses.
  bool Load(const uint8_t* data, size_t size) {
    static const bool ready = (qot::mem::RegisterDefaultFactories(), qot::mem::InstallAllocators(), true);
    (void)ready;
    if (size > (1u << 20)) return false;
    qot::CMemInputStream in(data, u32(size));
    res::IOReader reader;
    return reader.Load(&in, mLoaded) && mMesh.Load(resLock(&mLoaded), &mMaterials);
  }
};

}  // namespace qoz::fuzz
