#pragma once
// The standard visual's description: the materials list and "Mesh", either a mesh file or a
// primitive the graphics layer generates:
//   { .type visStd .Materials { ... } .Mesh @"props/crate.mesh" }
//   { .type visStd .Materials { ... } .Mesh { .PrimType Capsule .Radius 0.3 .Height 1.2
//                                             .DrawMode TriangleList .Streams [ Normal TexUV0 ] } }
// A generated geometry keeps its description as its loader's argument, so it is built again after a
// context loss and can be written back.
#include "gal/CGeometry.h"
#include "qot/dtl/any.h"
#include "qot/tasks/CTaskQueue.h"
#include "res/CEditResRef.h"
#include "res/resLock.h"

namespace qoz::gfx {

class CVisualStd;

struct TStdPrimitiveDesc {
  enum EDrawMode : u32 { kTriangles = 0, kLines = 1, kPoints = 2 };
  u32 mDrawMode = kTriangles;
  // One bit per vertex stream (bit 0 "Index", bit 1 "Position", ...).
  u32 mStreams = 0;
  // One of the gal::Primitives records, or nothing.
  dtl::any mPrimitive;
};

// "PrimType" names, in generator order ("Sphere" 0 .. "Grid" 9); the index of a name, 13 for any other.
u32 PrimitiveKindFromName(const qot::HashStringNS& name);
const char* PrimitiveKindName(u32 kind);
// The generator index of the record the description holds; 13 without one.
u32 PrimitiveKindOf(const TStdPrimitiveDesc& description);
// The primitive part of a "Mesh" dictionary, every missing key at the kind's default.
TStdPrimitiveDesc ReadStdPrimitiveDesc(const resLock& mesh);

bool LoadStdVisualDesc(const resLock& description, CVisualStd& visual, const resLock& parent,
                       const qotTaskQueue& queue);
// After the header: "Mesh" of a generated geometry; false (nothing more written) for any other.
bool SaveStdVisualDesc(const CVisualStd& visual, res::CEditResRef& dict);
// The loader of a generated "visStd" geometry: its argument is a TStdPrimitiveDesc.
bool OnStdPrimitiveLoad(gal::CResource* geometry, const dtl::any& description);

}  // namespace qoz::gfx
