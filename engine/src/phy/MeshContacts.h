#pragma once
// Contacts of a sphere, capsule, box or convex mesh against the triangles of a full mesh or the
// ground: one witness per touched triangle, the witnesses filtered so that a mesh feature shared by
// several triangles answers once, neighbouring face witnesses of flat shapes merged, the witnesses'
// contacts made, near-duplicate contacts dropped and the header rebuilt.
//
// The gathering uses the module's scratch lists while the module is up (one thread at a time), lists
// of its own otherwise.
#include "numeric/GMat.h"
#include "phy/IShape.h"
#include "phy/col/NarrowPhaseRecords.h"
#include "phy/col/TContactManifold.h"
#include "qot/dtl/vector.h"

namespace qoz::phy {

// The gathering's lists, cleared by every call.
struct TMeshContactScratch {
  dtl::vector<col::TContactWitness>* mFaces;
  dtl::vector<col::TContactWitness>* mEdges;
  dtl::vector<col::TContactWitness>* mVertices;
  dtl::vector<u32>* mNeighbourhood;
  dtl::vector<u32>* mMatches;
};

// The merging of neighbouring face witnesses stops after this many passes.
constexpr u32 kMaxFaceMergePasses = 4;

// The gathering's steps. Filtering keeps one witness per mesh feature: a face witness covers the
// edges of its triangle and its neighbours and its corners, an edge seen from both of its
// triangles answers from the first witness, an edge covers its ends, a vertex answers once.
// Removal moves the last witness into the hole, so the order changes.
void FilterMeshWitnesses(const CTriMesh_Descriptor& mesh, dtl::vector<col::TContactWitness>& faces,
                         dtl::vector<col::TContactWitness>& edges, dtl::vector<col::TContactWitness>& vertices);
// Merges face witnesses on triangles joined by a flagged edge or around a flagged vertex into the
// earlier one (taking the smaller depth), pass after pass while a pass merged a witness with two or
// more earlier ones, at most kMaxFaceMergePasses passes. Answers the passes run.
u32 MergeMeshFaceWitnesses(const CTriMesh_Descriptor& mesh, dtl::vector<col::TContactWitness>& faces,
                           dtl::vector<u32>& neighbourhood, dtl::vector<u32>& matches);

// The shape (its transform in the mesh's frame) against the listed triangles. True with the contacts
// in the manifold (mesh frame, normals pushing the shape away); false with the manifold untouched
// when no listed triangle is touched, or emptied when the contacts' normals cancel out. Never more
// than the manifold's capacity.
bool ContactShapeVsTriangles(const IShape* shape, const GMat3x4<float>& frame, const CTriMesh_Descriptor* mesh,
                             const u16* triangles, u32 count, col::TContactManifold* manifold);
bool ContactShapeVsTriangles(const IShape* shape, const GMat3x4<float>& frame, const CTriMesh_Descriptor* mesh,
                             const u16* triangles, u32 count, col::TContactManifold* manifold,
                             const TMeshContactScratch& scratch);

// The pair-table bodies: a shape (first) against a full mesh, gathered in the mesh's frame and
// carried back to the world, or against the ground, gathered in world space.
bool ContactShapeVsFullMesh(const IShape* shape, const GMat3x4<float>& frame, const IShape* mesh,
                            const GMat3x4<float>& meshFrame, col::TContactManifold* manifold, col::TPairCache* cache);
bool ContactShapeVsGroundMesh(const IShape* shape, const GMat3x4<float>& frame, const IShape* mesh,
                              const GMat3x4<float>& meshFrame, col::TContactManifold* manifold,
                              col::TPairCache* cache);

}  // namespace qoz::phy
