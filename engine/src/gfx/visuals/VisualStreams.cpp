#include "VisualStreams.h"

namespace qoz::gfx::visuals {

namespace {

u32 Elements(const gal::CGeometryData::TStream& s) {
  return s.mBegin && !s.mConst && s.mStride ? u32(u64(s.mEnd - s.mBegin) / s.mStride) : 0;
}

}  // namespace

bool SetUpColouredGeometry(gal::CResource* resource, const dtl::any&) {
  if (!resource || resource->GetKind() != gal::Resource::kGeometry) return false;
  gal::CGeometry* g = static_cast<gal::CGeometry*>(resource);
  if (g->GetSubSetCount() > 0) return true;
  if (g->Setup(0, kFormatColoured, kUsageDynamic) != 1) return false;
  g->AddSubSet(qot::HashStringNS(), nullptr, 0);
  return true;
}

gal::CGeometry::TRef MakeOwnGeometry(const char* name, bool (*loader)(gal::CResource*, const dtl::any&),
                                     const dtl::any& argument) {
  return gal::CGeometry::Create(qot::HashStringNS(name), gal::TResourceLoader(loader), argument, true);
}

bool TStreams::Open(gal::CGeometry& geometry, u32 subset) {
  gal::CGeometryData* data = geometry.GetVertexFormat();
  if (!data || subset >= geometry.GetSubSetCount()) return false;
  const auto& position = data->GetStream(kStreamPosition);
  const auto& normal = data->GetStream(kStreamNormal);
  const auto& color = data->GetStream(kStreamColor);
  const auto& uv = data->GetStream(kStreamUV);
  const auto& index = data->GetStream(kStreamIndex);
  if (!Elements(position)) return false;
  mPosition = position.mBegin, mPositionStride = position.mStride;
  mNormal = Elements(normal) ? normal.mBegin : nullptr, mNormalStride = normal.mStride;
  mColor = Elements(color) ? color.mBegin : nullptr, mColorStride = color.mStride;
  mUV = Elements(uv) ? uv.mBegin : nullptr, mUVStride = uv.mStride;
  mIndex = index.mBegin && !index.mConst ? index.mBegin : nullptr;
  mVertexCapacity = Elements(position);
  if (mNormal && Elements(normal) < mVertexCapacity) mVertexCapacity = Elements(normal);
  if (mColor && Elements(color) < mVertexCapacity) mVertexCapacity = Elements(color);
  if (mUV && Elements(uv) < mVertexCapacity) mVertexCapacity = Elements(uv);
  mIndexCapacity = mIndex ? u32(u64(index.mEnd - index.mBegin) / 2) : 0;
  mBaseVertex = geometry.GetFirstVertex() + geometry.GetSubSet(subset).mFirstVertex;
  return true;
}

}  // namespace qoz::gfx::visuals
