#include "phy/GenPairTable.h"

#include "phy/ContactPairAdapters.h"
#include "qot/debug/assert.h"

namespace qoz::phy {
namespace {

// Null until InitGenPairTable: static storage starts zeroed.
TGenPairEntry gGenPairTable[kShapeKindCount * kShapeKindCount];

// Empty cells (the cylinder's, mesh against mesh or plane, plane against plane) and the cells whose
// routines are not in the module yet: nothing overlaps, nothing touches.
bool NoOverlap(const IShape*, const GMat3x4<float>&, const IShape*, const GMat3x4<float>&, col::TPairCache*) {
  return false;
}

bool NoContact(const IShape*, const GMat3x4<float>&, const IShape*, const GMat3x4<float>&, col::TContactManifold*,
               col::TPairCache*) {
  return false;
}

TGenPairEntry& Cell(u32 kindA, u32 kindB) { return gGenPairTable[kindA * kShapeKindCount + kindB]; }

const TGenPairEntry* EntryOf(const IShape* a, const IShape* b) {
  const u32 kindB = b->GetKind();
  const u32 kindA = a->GetKind();
  const TGenPairEntry* entry = GenPairEntry(kindA, kindB);
  QOZ_ASSERT_MSG(entry, "shape kinds %u, %u out of range", kindA, kindB);
  return entry;
}

}  // namespace

void InitGenPairTable() {
  for (TGenPairEntry& entry : gGenPairTable) entry = {NoOverlap, NoContact};

  // Filled so far: the sphere-box contact. Point against box and the other primitive overlaps and
  // contacts, and the convex and mesh routines, fill their cells as they arrive.
  Cell(kShapeSphere, kShapeBox).mContact = ContactPairAdapter_SphereVsBox;
  Cell(kShapeBox, kShapeSphere).mContact = GenMirroredContact<ContactPairAdapter_SphereVsBox>;
}

const TGenPairEntry* GenPairEntry(u32 kindA, u32 kindB) {
  if (kindA >= kShapeKindCount || kindB >= kShapeKindCount) return nullptr;
  return &Cell(kindA, kindB);
}

bool GenOverlapShapes(const IShape* a, const GMat3x4<float>& frameA, const IShape* b, const GMat3x4<float>& frameB,
                      col::TPairCache* cache) {
  const TGenPairEntry* entry = EntryOf(a, b);
  // Before InitGenPairTable the entry holds no routine.
  if (!entry || !entry->mOverlap) return false;
  return entry->mOverlap(a, frameA, b, frameB, cache);
}

bool GenContactShapes(const IShape* a, const GMat3x4<float>& frameA, const IShape* b, const GMat3x4<float>& frameB,
                      col::TContactManifold* manifold, col::TPairCache* cache) {
  const TGenPairEntry* entry = EntryOf(a, b);
  if (!entry || !entry->mContact) return false;
  return entry->mContact(a, frameA, b, frameB, manifold, cache);
}

}  // namespace qoz::phy
