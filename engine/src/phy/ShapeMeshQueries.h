#pragma once
// Shapes against the triangles of a mesh: the candidates a shape's volume picks from the mesh's
// triangle tree, and the overlap of a shape with a list of the mesh's triangles. The shape's
// transform is given in the mesh's frame (a ground mesh's frame is the world).
//
// The candidate list is the module's scratch list (TStaticGlobalData::mShorts1), cleared by every
// query: one thread at a time.
#include "numeric/GMat.h"
#include "phy/IShape.h"
#include "qot/dtl/vector.h"

namespace qoz::phy {

class TShapeTriMesh;

// Appends to out (cleared first) the triangles the tree finds near the shape; false when none. A
// sphere by its centre and radius, a capsule by its segment and radius, a box by its transform and
// half extents, a convex mesh by its bounding sphere.
bool QueryMeshCandidates(const IShape* shape, const GMat3x4<float>& frame, const CTriMesh_Descriptor* mesh,
                         dtl::vector<u16>& out);

// True at the first listed triangle the shape overlaps (touching counts). A convex mesh has no
// triangle test yet and overlaps none.
bool OverlapShapeVsTriangles(const IShape* shape, const GMat3x4<float>& frame, const CTriMesh_Descriptor* mesh,
                             const u16* triangles, u32 count);

// A sphere, capsule or box against a full mesh (in the mesh's frame) or the ground (in world space);
// the shape is first, the mesh second, as the pair table orders them.
bool OverlapShapeVsMesh(const IShape* shape, const GMat3x4<float>& frame, const IShape* mesh,
                        const GMat3x4<float>& meshFrame, col::TPairCache* cache);

// The scratch candidate list; null while the module is down (callers then use a list of their own).
dtl::vector<u16>* MeshCandidateScratch();

}  // namespace qoz::phy
