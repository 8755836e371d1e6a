#include "gal/galGeometry.h"

#include "numeric/GVec.h"

namespace qoz {

namespace gal {

namespace {

struct TSemantic {
  qot::HashStringConst mName;
  u32 mBit;
};

// Interned once; "SkinRot" names a semantic that has no stream of its own.
const TSemantic kSemantics[kSemanticCount] = {
    {qot::HashStringConst("Position"), 0x2},   {qot::HashStringConst("Normal"), 0x4},
    {qot::HashStringConst("Tangent"), 0x8},    {qot::HashStringConst("BiTangent"), 0x10},
    {qot::HashStringConst("Color0"), 0x20},    {qot::HashStringConst("TexUV0"), 0x40},
    {qot::HashStringConst("TexUV1"), 0x80},    {qot::HashStringConst("Bone"), 0x100},
    {qot::HashStringConst("Weight"), 0x200},   {qot::HashStringConst("SkinRot"), 0},
    {qot::HashStringConst("Custom0"), 0x400},  {qot::HashStringConst("Custom1"), 0x800},
    {qot::HashStringConst("Custom2"), 0x1000},
};

}  // namespace

const qot::HashStringNS& GetSemanticName(u32 index) {
  static const qot::HashStringNS none;
  return index < kSemanticCount ? kSemantics[index].mName.Get() : none;
}

u32 GetSemanticFormatBit(const qot::HashStringNS& name) {
  if (name.IsEmpty()) return 0;
  for (const TSemantic& semantic : kSemantics)
    if (semantic.mName == name) return semantic.mBit;
  return 0;
}

}  // namespace gal

// ---- galGeometryData ----

galGeometryData::galGeometryData(gal::CGeometryData* data, gal::CGeometryBuffer* owner)
    : mData(owner ? data : nullptr), mOwner(data ? owner : nullptr) {}

galGeometryData& galGeometryData::operator=(const galGeometryData& other) {
  // The new owner is referenced before the old one is released, so assigning a handle to itself
  // keeps its buffer.
  mOwner = other.mOwner;
  mData = other.mData;
  return *this;
}

u32 galGeometryData::GetVertexCount() const { return mData ? mData->mVertexCount : 0; }

galGeometryData::TStridedView galGeometryData::GetStream(u32 stream) const {
  TStridedView view;
  if (mData) {
    const gal::CGeometryData::TStream& s = mData->GetStream(stream);
    if (s.mType && s.mStride) {
      view.mStride = s.mStride;
      view.mType = s.mType;
      view.mElementSize = s.mElementSize;
      view.mBegin = s.mBegin;
      view.mEnd = s.mBegin ? s.mEnd : s.mBegin;
      return view;
    }
  }
  // Nothing locked: an empty run of the stream's own type.
  switch (stream) {
    case 8: view.mStride = view.mElementSize = 4, view.mType = dtl::TypeId<GVec4<unsigned char>>::Get(); break;
    case 9: view.mStride = view.mElementSize = 16, view.mType = dtl::TypeId<GVec4<float>>::Get(); break;
    default: view.mStride = view.mElementSize = 12, view.mType = dtl::TypeId<GVec3<float>>::Get(); break;
  }
  return view;
}

galGeometryData::TStridedView galGeometryData::GetPositions() const { return GetStream(1); }
galGeometryData::TStridedView galGeometryData::GetNormals() const { return GetStream(2); }
galGeometryData::TStridedView galGeometryData::GetBones() const { return GetStream(8); }
galGeometryData::TStridedView galGeometryData::GetWeights() const { return GetStream(9); }

// ---- galGeometry ----

galGeometry::galGeometry(gal::CGeometry* geometry) : mGeometry(geometry), mOwner(geometry) {}

galGeometry& galGeometry::operator=(const galGeometry& other) {
  mOwner = other.mOwner;
  mGeometry = other.mGeometry;
  return *this;
}

u32 galGeometry::GetFormat() const { return mGeometry ? mGeometry->GetFormat() : 0; }

int galGeometry::Lock() { return mGeometry ? mGeometry->Lock(gal::CGeometryBuffer::kLockWrite, -1) : 0; }

int galGeometry::Unlock() {
  return mGeometry ? mGeometry->Unlock(gal::CGeometry::kBVCompute, 0, 0, 0, 0, 0, 0, 0) : 0;
}

galGeometryData galGeometry::GetData() const {
  if (!mGeometry) return galGeometryData();
  return galGeometryData(mGeometry->GetVertexFormat(), mGeometry->GetBuffer());
}

}  // namespace qoz
