#include "phy/GenPairTable.h"

#include "phy/ContactPairAdapters.h"
#include "phy/ConvexPairAdapters.h"
#include "phy/MeshContacts.h"
#include "phy/ShapeMeshQueries.h"
#include "phy/ShapePairOverlaps.h"
#include "qot/debug/assert.h"

namespace qoz::phy {
namespace {

// Null until InitGenPairTable: static storage starts zeroed.
TGenPairEntry gGenPairTable[kShapeKindCount * kShapeKindCount];

// Empty cells (the cylinder's, mesh against mesh or plane, plane against plane): nothing overlaps,
// nothing touches.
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

// A routine for kinds (a, b) and its mirror for (b, a).
void Fill(u32 a, u32 b, GenOverlap overlap, GenOverlap mirroredOverlap, GenContact contact,
          GenContact mirroredContact) {
  if (overlap) {
    Cell(a, b).mOverlap = overlap;
    Cell(b, a).mOverlap = mirroredOverlap;
  }
  if (contact) {
    Cell(a, b).mContact = contact;
    Cell(b, a).mContact = mirroredContact;
  }
}

#define QOZ_PAIR(a, b, overlap, contact) \
  Fill(a, b, overlap, GenMirroredOverlap<overlap>, contact, GenMirroredContact<contact>)

}  // namespace

void InitGenPairTable() {
  for (TGenPairEntry& entry : gGenPairTable) entry = {NoOverlap, NoContact};

  // Sphere, capsule, box and plane against each other.
  Cell(kShapeSphere, kShapeSphere) = {OverlapSphereVsSphere, ContactPairAdapter_SphereVsSphere};
  Cell(kShapeCapsule, kShapeCapsule) = {OverlapPairAdapter_CapsuleVsCapsule, ContactPairAdapter_CapsuleVsCapsule};
  Cell(kShapeBox, kShapeBox) = {OverlapPairAdapter_BoxVsBox, ContactPairAdapter_BoxVsBox};
  QOZ_PAIR(kShapeSphere, kShapeCapsule, OverlapPairAdapter_SphereVsCapsule, ContactPairAdapter_SphereVsCapsule);
  QOZ_PAIR(kShapeSphere, kShapeBox, OverlapPairAdapter_SphereVsBox, ContactPairAdapter_SphereVsBox);
  QOZ_PAIR(kShapeSphere, kShapePlane, OverlapSphereVsPlane, ContactPairAdapter_SphereVsPlane);
  QOZ_PAIR(kShapeCapsule, kShapeBox, OverlapPairAdapter_CapsuleVsBox, ContactPairAdapter_CapsuleVsBox);
  QOZ_PAIR(kShapeCapsule, kShapePlane, OverlapCapsuleVsPlane, ContactPairAdapter_CapsuleVsPlane);
  QOZ_PAIR(kShapeBox, kShapePlane, OverlapBoxVsPlane, ContactPairAdapter_BoxVsPlane);

  // The primitives against a full mesh or the ground: overlaps through the mesh's tree, contacts
  // gathered from the touched triangles.
  // A convex mesh joins them: its overlap runs the hull's per-triangle separating-axis test.
  for (u32 kind : {kShapeSphere, kShapeCapsule, kShapeBox, kShapeConvexTriMesh}) {
    QOZ_PAIR(kind, kShapeFullTriMesh, OverlapShapeVsMesh, ContactShapeVsFullMesh);
    QOZ_PAIR(kind, kShapeGroundTriMesh, OverlapShapeVsMesh, ContactShapeVsGroundMesh);
  }

  // The convex mesh through its separating-axis features.
  QOZ_PAIR(kShapeSphere, kShapeConvexTriMesh, OverlapSphereVsConvexTriMesh, ContactPairAdapter_SphereVsConvexTriMesh);
  QOZ_PAIR(kShapeCapsule, kShapeConvexTriMesh, OverlapCapsuleVsConvexTriMesh,
           ContactPairAdapter_CapsuleVsConvexTriMesh);
  QOZ_PAIR(kShapeBox, kShapeConvexTriMesh, OverlapConvexVsConvexTriMesh, ContactPairAdapter_ConvexVsConvexTriMesh);
  Cell(kShapeConvexTriMesh, kShapeConvexTriMesh) = {OverlapConvexVsConvexTriMesh,
                                                    ContactPairAdapter_ConvexVsConvexTriMesh};
  QOZ_PAIR(kShapeConvexTriMesh, kShapePlane, OverlapConvexTriMeshVsPlane, ContactPairAdapter_ConvexTriMeshVsPlane);

  // The cylinder's cells, mesh against mesh or plane and plane against plane stay empty.
}

#undef QOZ_PAIR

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
