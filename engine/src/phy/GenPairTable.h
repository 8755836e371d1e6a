#pragma once
// The narrow phase's dispatch: one {overlap, contact} entry per ordered pair of shape kinds. Each
// unordered pair has one routine; the entry with the kinds in the routine's order calls it directly,
// the mirrored entry calls it with the shapes exchanged and, for contacts, turns the manifold round.
#include "numeric/GMat.h"
#include "phy/IShape.h"
#include "phy/col/NarrowPhaseRecords.h"
#include "phy/col/TContactManifold.h"

namespace qoz::phy {

using GenOverlap = bool (*)(const IShape* a, const GMat3x4<float>& frameA, const IShape* b,
                            const GMat3x4<float>& frameB, col::TPairCache* cache);
// On true the manifold holds the contacts, normals pushing A away from B.
using GenContact = bool (*)(const IShape* a, const GMat3x4<float>& frameA, const IShape* b,
                            const GMat3x4<float>& frameB, col::TContactManifold* manifold, col::TPairCache* cache);

struct TGenPairEntry {
  GenOverlap mOverlap;
  GenContact mContact;
};

// Writes all 64 entries; the module's Init runs it once, before any dispatch.
void InitGenPairTable();

// The entry of kinds a (first shape) and b, kept by the world and called directly; null for a kind
// outside 0 to 7.
const TGenPairEntry* GenPairEntry(u32 kindA, u32 kindB);

// The overlap and the contact of two shapes through their kinds' entry. A kind outside 0 to 7 answers
// false without touching the manifold.
bool GenOverlapShapes(const IShape* a, const GMat3x4<float>& frameA, const IShape* b, const GMat3x4<float>& frameB,
                      col::TPairCache* cache);
bool GenContactShapes(const IShape* a, const GMat3x4<float>& frameA, const IShape* b, const GMat3x4<float>& frameB,
                      col::TContactManifold* manifold, col::TPairCache* cache);

// The entries below the diagonal: the routine of the mirrored cell with the shapes exchanged.
template <GenOverlap Routine>
bool GenMirroredOverlap(const IShape* a, const GMat3x4<float>& frameA, const IShape* b, const GMat3x4<float>& frameB,
                        col::TPairCache* cache) {
  return Routine(b, frameB, a, frameA, cache);
}

// The manifold is turned to the caller's order only when the routine found contacts; otherwise it is
// left as the routine left it.
template <GenContact Routine>
bool GenMirroredContact(const IShape* a, const GMat3x4<float>& frameA, const IShape* b, const GMat3x4<float>& frameB,
                        col::TContactManifold* manifold, col::TPairCache* cache) {
  if (!Routine(b, frameB, a, frameA, manifold, cache)) return false;
  manifold->Mirror();
  return true;
}

}  // namespace qoz::phy
