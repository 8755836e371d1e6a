#include "gfx/desc/StdVisualDesc.h"

#include "gal/ProceduralGeometry.h"
#include "gfx/api/CManager.h"
#include "gfx/api/CVisualStd.h"
#include "gfx/api/Names.h"
#include "gfx/desc/MaterialDesc.h"
#include "res/EType.h"
#include "sal/render_names.h"

namespace qoz::gfx {

namespace {

namespace P = gal::Primitives;
using TId = qot::HashStringNS;
using namespace names;

const qot::HashStringConst kStreams("Streams");

const char* const kKindNames[10] = {"Sphere", "GeodesicSphere", "Box",   "Capsule", "Cylinder",
                                    "Disk",   "Cone",           "Arrow", "Axis",    "Grid"};
constexpr u32 kNoKind = 13;
// "Index", "Position", "Bones" and "Weights": what a mesh file always keeps.
constexpr u32 kMeshFileStreams = 0x303;

s32 Int(const resLock& mesh, const qot::HashStringConst& key, s32 def) { return mesh.DictFind(key.Get()).AsInt(def); }
float Float(const resLock& mesh, const qot::HashStringConst& key, float def) {
  return mesh.DictFind(key.Get()).AsFloat(def);
}
u8 Byte(const resLock& mesh, const qot::HashStringConst& key, s32 def) { return u8(u32(Int(mesh, key, def)) & 0xFF); }
u8 Flag(const resLock& mesh, const qot::HashStringConst& key) { return mesh.DictFind(key.Get()).AsBool(true) ? 1 : 0; }

bool AddFloat(res::CEditResRef& d, const qot::HashStringConst& key, float v) { return d.AddPair(key.Get(), v).ok; }
bool AddInt(res::CEditResRef& d, const qot::HashStringConst& key, u32 v) { return d.AddPair(key.Get(), s32(v)).ok; }

void WritePrimitive(const TStdPrimitiveDesc& desc, res::CEditResRef& mesh) {
  if (const P::TSphere* p = desc.mPrimitive.get<P::TSphere>()) AddInt(mesh, kNumSegments, p->mSegments);
  else if (const P::TGeoSphere* g = desc.mPrimitive.get<P::TGeoSphere>()) AddInt(mesh, kNumSegments, g->mSegments);
  else if (const P::TBox* b = desc.mPrimitive.get<P::TBox>()) AddInt(mesh, kNumSegments, b->mSegments);
  else if (const P::TCapsule* c = desc.mPrimitive.get<P::TCapsule>()) {
    AddInt(mesh, kNumSegments1, c->mRings);
    AddInt(mesh, kNumSegments2, c->mSlices);
    AddFloat(mesh, kRadius, c->mRadius);
    AddFloat(mesh, kHeight, c->mHeight);
  } else if (const P::TCylinder* y = desc.mPrimitive.get<P::TCylinder>()) {
    AddInt(mesh, kNumSegments1, y->mStacks);
    AddInt(mesh, kNumSegments2, y->mSlices);
    AddFloat(mesh, kRadius1, y->mBottomRadius);
    AddFloat(mesh, kRadius2, y->mTopRadius);
    AddFloat(mesh, kHeight, y->mHeight);
    AddInt(mesh, kCap1, y->mBottomCap);
    AddInt(mesh, kCap2, y->mTopCap);
  } else if (const P::TDisk* d = desc.mPrimitive.get<P::TDisk>()) {
    AddInt(mesh, kNumSegments, d->mSegments);
    AddFloat(mesh, kRadius, d->mRadius);
  } else if (const P::TCone* o = desc.mPrimitive.get<P::TCone>()) {
    AddInt(mesh, kNumSegments, o->mSegments);
    AddFloat(mesh, kHeight, o->mHeight);
    AddFloat(mesh, kRadius, o->mRadius);
  } else if (const P::TArrow* a = desc.mPrimitive.get<P::TArrow>()) {
    AddInt(mesh, kNumSegments1, a->mStacks);
    AddInt(mesh, kNumSegments2, a->mSlices);
    AddFloat(mesh, kRadiusHead, a->mHeadRadius);
    AddFloat(mesh, kRadiusBody, a->mShaftRadius);
  } else if (const P::TAxis* x = desc.mPrimitive.get<P::TAxis>()) {
    AddFloat(mesh, kLengthX, x->mLength);
    AddFloat(mesh, kProportionY, x->mYFactor);
    AddFloat(mesh, kProportionZ, x->mZFactor);
  } else if (const P::TGrid* r = desc.mPrimitive.get<P::TGrid>()) {
    AddInt(mesh, kNumSegments1, r->mColumns);
    AddInt(mesh, kNumSegments2, r->mRows);
    AddFloat(mesh, kSize1, r->mCellWidth);
    AddFloat(mesh, kSize2, r->mCellHeight);
  }
}

}  // namespace

u32 PrimitiveKindFromName(const TId& name) {
  for (u32 k = 0; k < 10; ++k)
    if (name == TId(kKindNames[k])) return k;
  return kNoKind;
}

const char* PrimitiveKindName(u32 kind) { return kind < 10 ? kKindNames[kind] : "Unknown"; }

u32 PrimitiveKindOf(const TStdPrimitiveDesc& d) {
  const dtl::any& p = d.mPrimitive;
  if (p.get<P::TSphere>()) return P::kCubeSphere;
  if (p.get<P::TGeoSphere>()) return P::kGeoSphere;
  if (p.get<P::TBox>()) return P::kBox;
  if (p.get<P::TCapsule>()) return P::kCapsule;
  if (p.get<P::TCylinder>()) return P::kCylinder;
  if (p.get<P::TDisk>()) return P::kDisk;
  if (p.get<P::TCone>()) return P::kCone;
  if (p.get<P::TArrow>()) return P::kArrow;
  if (p.get<P::TAxis>()) return P::kAxis;
  if (p.get<P::TGrid>()) return P::kGrid;
  return kNoKind;
}

TStdPrimitiveDesc ReadStdPrimitiveDesc(const resLock& mesh) {
  TStdPrimitiveDesc desc;
  const TId type = mesh.DictFind(kPrimType.Get()).AsId(TId(kKindNames[0]));
  switch (PrimitiveKindFromName(type)) {
    case P::kCubeSphere: {
      P::TSphere s;
      s.mSegments = u32(Int(mesh, kNumSegments, 4));
      desc.mPrimitive = s;
      break;
    }
    case P::kGeoSphere: {
      P::TGeoSphere s;
      s.mSegments = u32(Int(mesh, kNumSegments, 4));
      desc.mPrimitive = s;
      break;
    }
    case P::kBox: {
      P::TBox b;
      b.mSegments = u32(Int(mesh, kNumSegments, 1));
      desc.mPrimitive = b;
      break;
    }
    case P::kCapsule: {
      P::TCapsule c;
      c.mRings = Byte(mesh, kNumSegments1, 4);
      c.mSlices = Byte(mesh, kNumSegments2, 9);
      c.mRadius = Float(mesh, kRadius, 0.25f);
      c.mHeight = Float(mesh, kHeight, 0.5f);
      desc.mPrimitive = c;
      break;
    }
    case P::kCylinder: {
      P::TCylinder c;
      c.mStacks = Byte(mesh, kNumSegments1, 2);
      c.mSlices = Byte(mesh, kNumSegments2, 16);
      c.mBottomRadius = Float(mesh, kRadius1, 0.5f);
      c.mTopRadius = Float(mesh, kRadius2, 0.5f);
      c.mHeight = Float(mesh, kHeight, 1.0f);
      c.mBottomCap = Flag(mesh, kCap1);
      c.mTopCap = Flag(mesh, kCap2);
      desc.mPrimitive = c;
      break;
    }
    case P::kDisk: {
      P::TDisk d;
      d.mSegments = u32(Int(mesh, kNumSegments, 10));
      // Files written for this reader rely on it: without "Radius" the radius is the count's low byte.
      d.mRadius = Float(mesh, kRadius, float(d.mSegments & 0xFF));
      desc.mPrimitive = d;
      break;
    }
    case P::kCone: {
      P::TCone c;
      c.mSegments = u32(Int(mesh, kNumSegments, 5));
      c.mHeight = Float(mesh, kHeight, 1.0f);
      c.mRadius = Float(mesh, kRadius, 0.5f);
      desc.mPrimitive = c;
      break;
    }
    case P::kArrow: {
      P::TArrow a;
      a.mStacks = Byte(mesh, kNumSegments1, 2);
      a.mSlices = Byte(mesh, kNumSegments2, 5);
      a.mHeadRadius = Float(mesh, kRadiusHead, 0.025f);
      a.mShaftRadius = Float(mesh, kRadiusBody, 0.005f);
      desc.mPrimitive = a;
      break;
    }
    case P::kAxis: {
      P::TAxis a;
      a.mLength = Float(mesh, kLengthX, 1.0f);
      a.mYFactor = Float(mesh, kProportionY, 1.0f);
      a.mZFactor = Float(mesh, kProportionZ, 1.0f);
      desc.mPrimitive = a;
      break;
    }
    case P::kGrid: {
      P::TGrid g;
      g.mColumns = Byte(mesh, kNumSegments1, 1);
      g.mRows = Byte(mesh, kNumSegments2, 1);
      g.mCellWidth = Float(mesh, kSize1, 1.0f);
      g.mCellHeight = Float(mesh, kSize2, 1.0f);
      desc.mPrimitive = g;
      break;
    }
    default: break;
  }
  const TId mode = mesh.DictFind(kDrawMode.Get()).AsId(TId());
  if (mode == TId("Line") || mode == TId("Lines") || mode == TId("LineList")) desc.mDrawMode = TStdPrimitiveDesc::kLines;
  else if (mode == TId("Point") || mode == TId("Points") || mode == TId("PointList"))
    desc.mDrawMode = TStdPrimitiveDesc::kPoints;
  u32 streams = 0x3;
  const resLock list = mesh.DictFind(kStreams.Get());
  for (u32 i = 0; list.GetType() == res::TYPE_ARRAY && i < list.GetSize(); ++i) {
    const u32 stream = sal::VertexStreamFromName(list.Item(i).AsString(nullptr));
    if (stream < sal::kVertexStreamCount) streams |= 1u << stream;
  }
  desc.mStreams = streams;
  return desc;
}

bool OnStdPrimitiveLoad(gal::CResource* geometry, const dtl::any& argument) {
  const TStdPrimitiveDesc* desc = argument.get<TStdPrimitiveDesc>();
  if (!desc || !geometry || geometry->GetKind() != gal::Resource::kGeometry) return false;
  // Whether there are indices is the generator's choice per kind: bit 0 ("Index") names no vertex stream.
  return gal::pg::Generate(static_cast<gal::CGeometry*>(geometry), PrimitiveKindOf(*desc), desc->mStreams & ~1u, 0,
                           desc->mDrawMode, desc->mPrimitive);
}

bool LoadStdVisualDesc(const resLock& description, CVisualStd& visual, const resLock& parent,
                       const qotTaskQueue& queue) {
  if (!visual.Init(0x64) || !LoadVisualMaterials(description, visual, parent, queue)) return false;
  const resLock mesh = description.DictFind(kMesh.Get());
  if (mesh.GetType() == res::TYPE_FILEID) {
    u32 streams = kMeshFileStreams;
    for (u32 m = 0; m < visual.GetMaterialCount(); ++m)
      if (const CMaterial::TRef material = visual.GetMaterialAt(m); material && material->GetShader())
        streams |= material->GetShader()->GetRequiredVertexFormat();
    CManager* manager = CManager::Get();
    const gal::CGeometry::TRef geometry = manager ? manager->GetGeometry(mesh.GetFileId(), streams) : gal::CGeometry::TRef();
    if (!geometry) return false;
    visual.SetGeometryResource(geometry);
    return true;
  }
  const TStdPrimitiveDesc desc = ReadStdPrimitiveDesc(mesh);
  const gal::CGeometry::TRef geometry =
      gal::CGeometry::Create(kVisStd.Get(), gal::TResourceLoader(&OnStdPrimitiveLoad), dtl::any(desc), false);
  if (!geometry) return false;
  const bool built = geometry->Load();
  // The materials take the new geometry's sub-meshes (one material: the one primitive it draws).
  visual.SetGeometryResource(geometry);
  // A geometry the generator refused (sizes it cannot build, no record) draws nothing: not a success.
  return visual.GetMaterialCount() <= 1 && built;
}

bool SaveStdVisualDesc(const CVisualStd& visual, res::CEditResRef& dict) {
  const CVisualGeometry::TRef& view = visual.GetGeometry();
  const gal::CGeometry* geometry = view ? view->GetResource() : nullptr;
  const TStdPrimitiveDesc* desc = geometry ? geometry->GetLoaderArgument().get<TStdPrimitiveDesc>() : nullptr;
  if (!desc) return false;
  const auto added = dict.AddPair(kMesh.Get(), res::TYPE_DICT);
  if (!added.ok) return false;
  res::CEditResRef mesh = added.value;
  mesh.AddPair(kPrimType.Get(), TId(PrimitiveKindName(PrimitiveKindOf(*desc))));
  const char* const modes[3] = {"TriangleList", "LineList", "PointList"};
  mesh.AddPair(kDrawMode.Get(), TId(modes[desc->mDrawMode < 3 ? desc->mDrawMode : 0]));
  WritePrimitive(*desc, mesh);
  const auto streams = mesh.AddPair(kStreams.Get(), res::TYPE_ARRAY);
  if (!streams.ok) return false;
  res::CEditResRef list = streams.value;
  for (u32 s = 0; s < sal::kVertexStreamCount; ++s)
    if (desc->mStreams & (1u << s)) list.Add(TId(sal::VertexStreamName(s)));
  return true;
}

}  // namespace qoz::gfx
