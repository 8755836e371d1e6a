// Projectile descriptions come from data files: whatever a "projectile_desc" dictionary holds (the
// document's root, or its "projectile_desc" key), reading it, merging it into another, copying it
// and writing it back must stay within bounds, and a description that loads has a radius a ray can
// use.
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "Data/StatIds.h"
#include "Entities/CProjectileDesc.h"
#include "qot/mem/memory.h"
#include "qot/ptable/CPropHolder.h"
#include "res/CEditResRef.h"
#include "res/CRes.h"
#include "res/EType.h"
#include "res/EditRes.h"
#include "FuzzGameDocument.h"

using namespace qoz;
using namespace qoz::game;

namespace {

void Exercise(const resLock& lock) {
  CProjectileDesc desc;
  if (!desc.Load("fuzz", lock)) return;
  if (!std::isfinite(desc.mRadius) || desc.mRadius < 0.0f || desc.mRadius > CProjectileDesc::kMaxRadius) std::abort();
  CProjectileDesc merged;
  desc.CopyTo(&merged);
  CProjectileDesc copy(merged);
  res::EditRes tree;
  res::CEditResRef dict = tree.NewCell(res::TYPE_DICT);
  desc.Save(dict);
  res::CRes saved;
  if (dict.ToRes(saved)) {
    CProjectileDesc again;
    if (!again.Load("again", resLock(&saved)) || again.mSetKeys != desc.mSetKeys) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  res::CRes resource;
  if (!fuzzres::ReadGameDocument(data, size, resource)) return 0;
  const resLock root(&resource);
  Exercise(root);
  Exercise(root.DictFind("projectile_desc"));
  return 0;
}
