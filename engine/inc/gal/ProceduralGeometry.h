#pragma once
// Simple meshes built in code: unit spheres, a box, capsules, cylinders, disks, cones, arrows, axes,
// grids, and empty point, line and triangle lists that the caller fills through the geometry's lock.
// Each is installed as the loader of a geometry, so every reload (after the GPU context came back)
// builds the mesh again from the stored description.
//
// Sizes come from descriptions: a size the mesh cannot be built with (fewer than 2 slices, no stacks,
// no segments, counts past what 16-bit indices or a sane buffer reach, non-finite lengths) makes the
// loader fail and the geometry stays unloaded; nothing is written past what was reserved.
#include "gal/CGeometry.h"
#include "numeric/GVec.h"
#include "qot/dtl/any.h"
#include "qot/dtl/pair.h"
#include "qot/dtl/vector.h"

namespace qoz::gal {

namespace Primitives {

enum EGenerator : u32 {
  kCubeSphere = 0,
  kGeoSphere = 1,
  kBox = 2,
  kCapsule = 3,
  kCylinder = 4,
  kDisk = 5,
  kCone = 6,
  kArrow = 7,
  kAxis = 8,
  kGrid = 9,
  kPointList = 10,
  kLineList = 11,
  kTriangleList = 12,
  kGeneratorCount = 13,
};

// The parameter records, one per generator, constructed with the defaults descriptions assume for
// a missing key. The three unit shapes do not read their segment counts.
struct TSphere {
  u32 mSegments = 4;
};
struct TGeoSphere {
  u32 mSegments = 4;
};
struct TBox {
  u32 mSegments = 1;
};
struct TCapsule {
  float mRadius = 0.25f;
  float mHeight = 0.5f;
  u8 mRings = 4;  // per end cap
  u8 mSlices = 9;
  u8 mPad[2] = {0, 0};  // spelled out, so equal values are equal bytes
};
struct TCylinder {
  float mBottomRadius = 0.5f;
  float mTopRadius = 0.5f;
  float mHeight = 1.0f;
  u8 mStacks = 2;
  u8 mSlices = 16;
  u8 mBottomCap = 1;
  u8 mTopCap = 1;
};
struct TDisk {
  float mRadius = 0.5f;
  u32 mSegments = 10;
};
struct TCone {
  float mRadius = 0.5f;
  float mHeight = 1.0f;
  u32 mSegments = 5;
};
struct TArrow {
  float mShaftRadius = 0.005f;
  float mHeadRadius = 0.025f;
  float mLength = 1.0f;
  u8 mStacks = 2;
  u8 mSlices = 5;
  u8 mPad[2] = {0, 0};
};
struct TAxis {
  float mLength = 1.0f;
  float mYFactor = 1.0f;
  float mZFactor = 1.0f;
};
// A grid given no record of this type is one 1 x 1 cell.
struct TGrid {
  float mCellWidth = 1.0f;
  float mCellHeight = 1.0f;
  u32 mColumns = 1;
  u32 mRows = 1;
};

// Records are compared and hashed by their bytes: none may hold padding the compiler leaves unset.
// (Sizes equal to the sum of their fields: floats and integers of 4 bytes, then the small counts.)
static_assert(sizeof(TSphere) == 4 && sizeof(TBox) == 4 && sizeof(TDisk) == 8 && sizeof(TCone) == 12 &&
              sizeof(TGrid) == 16 && sizeof(TCylinder) == 16 && sizeof(TCapsule) == 12 && sizeof(TArrow) == 16 &&
              sizeof(TAxis) == 12);

}  // namespace Primitives

namespace pg {

enum EPrimitiveType : u32 { kTriangles = 0, kLines = 1, kPoints = 2 };

// The description stored with the geometry. The point, line and triangle lists take their vertex
// count source n as a u32 parameter.
struct TPrimitiveContext {
  u32 mVertexFormat = 0;
  u32 mBufferOption = 0;
  u32 mPrimitiveType = 0;
  dtl::any mParameters;
};

using TBuilder = bool (*)(CGeometry* geometry, u32 subset, const TPrimitiveContext& context);
// What generators 0 to 6 store: the builder of the type and the context.
using TGenerator = dtl::pair<TBuilder, TPrimitiveContext>;
using TPositions = dtl::vector<GVec3<float>>;
using TLineIndices = dtl::vector<u16>;

// Installs the generator as the geometry's loader with its description and loads it at once. False
// for a null geometry or a generator type of 13 or above (nothing changes), and when the mesh could
// not be built (the geometry keeps the loader and stays unloaded).
bool SetupGeometry(CGeometry* geometry, u32 generator, u32 vertexFormat, u32 bufferOption, u32 primitiveType,
                   const dtl::any& parameters);

// Builds the mesh into the geometry at once, from within the geometry's own loader: the same checks
// and results as SetupGeometry, with the loader left as it is.
bool Generate(CGeometry* geometry, u32 generator, u32 vertexFormat, u32 bufferOption, u32 primitiveType,
              const dtl::any& parameters);

// Loaders. GeneratePrimitive takes a TGenerator, the others a TPrimitiveContext.
bool GeneratePrimitive(CResource* resource, const dtl::any& value);
bool GenerateArrow(CResource* resource, const dtl::any& value);
bool GenerateAxis(CResource* resource, const dtl::any& value);
bool GenerateGrid(CResource* resource, const dtl::any& value);
bool GeneratePointList(CResource* resource, const dtl::any& value);
bool GenerateLineList(CResource* resource, const dtl::any& value);
bool GenerateTriangleList(CResource* resource, const dtl::any& value);

// The builders of generators 0 to 6; each adds one subset.
bool BuildCubeSphere(CGeometry* geometry, u32 subset, const TPrimitiveContext& context);
bool BuildGeoSphere(CGeometry* geometry, u32 subset, const TPrimitiveContext& context);
bool BuildBox(CGeometry* geometry, u32 subset, const TPrimitiveContext& context);
bool BuildCapsule(CGeometry* geometry, u32 subset, const TPrimitiveContext& context);
bool BuildCylinder(CGeometry* geometry, u32 subset, const TPrimitiveContext& context);
bool BuildDisk(CGeometry* geometry, u32 subset, const TPrimitiveContext& context);
bool BuildCone(CGeometry* geometry, u32 subset, const TPrimitiveContext& context);

// Sizes the subset to the collected positions and writes them: triangle and point lists index their
// vertices in order, line lists take the collected line indices (each must name a collected vertex).
// Bounds are computed from the vertices. Where the vertex format has normals, a vertex takes the
// normal given for it (normals as many as the positions), else that of its triangle in a triangle
// list (corners counter-clockwise seen from its front), so a lit shader shades the shape.
bool WriteSubSet(u32 primitiveType, CGeometry* geometry, const TPositions& positions, const TLineIndices& lines,
                 u32 subset, const TPositions* normals = nullptr);
// Appends the six vertices a, b, c, c, d, a and the line indices of the edges a-b, b-c, c-d, d-a, the
// counter numbering the vertices. False, with nothing appended, when the vertices would no longer fit
// 16-bit indices or memory runs out.
bool AddQuad(u32& counter, TPositions& positions, TLineIndices& lines, const GVec3<float>& a, const GVec3<float>& b,
             const GVec3<float>& c, const GVec3<float>& d);

}  // namespace pg
}  // namespace qoz::gal
