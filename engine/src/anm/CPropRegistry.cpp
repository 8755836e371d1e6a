#include "anm/CPropRegistry.h"

#include "anm/AnmKeys.h"
#include "anm/codecs/CRawCodec.h"

namespace qoz::anm {

template <class T>
CPropRegistry::TTypeData CPropRegistry::MakeTypeData() {
  TTypeData d;
  d.type = CPropTypeBuilder<T>::Value();
  d.ops = MakeFrameOps<T>();
  d.rawCreator = &CRawCodec<T, T>::Create;
  d.staticCreator = &CRawStaticCodec<T, T>::Create;
  return d;
}

template CPropRegistry::TTypeData CPropRegistry::MakeTypeData<float>();
template CPropRegistry::TTypeData CPropRegistry::MakeTypeData<GVec3<unsigned char>>();
template CPropRegistry::TTypeData CPropRegistry::MakeTypeData<GVec3<float>>();
template CPropRegistry::TTypeData CPropRegistry::MakeTypeData<GMat4x4<float>>();
template CPropRegistry::TTypeData CPropRegistry::MakeTypeData<numeric::TQuaternion<float>>();
// Registered by the graphics module for its colour track.
template CPropRegistry::TTypeData CPropRegistry::MakeTypeData<GColor<float>>();

CPropRegistry::CPropRegistry() {
  mRecords.reserve(10);
  mTypes.reserve(7);
  AddType(MakeTypeData<float>());
  AddType(MakeTypeData<GVec3<unsigned char>>());
  const int vec3 = int(AddType(MakeTypeData<GVec3<float>>()));
  AddType(MakeTypeData<GMat4x4<float>>());
  const int quat = int(AddType(MakeTypeData<numeric::TQuaternion<float>>()));

  const struct {
    const qot::HashStringNS& group;
    const qot::HashStringNS& property;
    int type;
  } builtIn[] = {
      {keys::kPositions, keys::kPositions, vec3}, {keys::kRotations, keys::kRotations, quat},
      {keys::kBonePos, keys::kPositions, vec3},   {keys::kBoneRot, keys::kRotations, quat},
      {keys::kScales, keys::kScales, vec3},
  };
  for (const auto& r : builtIn) mRecords.push_back(TRecord{r.group, r.property, r.type});
  Register(keys::kFov, keys::kFov, CPropTypeBuilder<float>::Value());
  Register(keys::kAspectRatio, keys::kAspectRatio, CPropTypeBuilder<float>::Value());

  AddTypeName(keys::kFloat, CPropTypeBuilder<float>::Value());
  AddTypeName(keys::kVec3ub, CPropTypeBuilder<GVec3<unsigned char>>::Value());
  AddTypeName(keys::kVec3f, CPropTypeBuilder<GVec3<float>>::Value());
  AddTypeName(keys::kMat4x4f, CPropTypeBuilder<GMat4x4<float>>::Value());
}

u32 CPropRegistry::FindRecord(const qot::HashStringNS& group) const {
  for (u32 i = 0; i < mRecords.size(); ++i)
    if (mRecords[i].group == group) return i;
  return mRecords.size();
}

u32 CPropRegistry::FindType(const CPropType* type) const {
  for (u32 i = 0; i < mTypes.size(); ++i)
    if (mTypes[i].type == type) return i;
  return mTypes.size();
}

u32 CPropRegistry::AddType(const TTypeData& data) {
  const u32 at = FindType(data.type);
  if (at < mTypes.size()) return at;
  mTypes.push_back(data);
  return mTypes.size() - 1;
}

void CPropRegistry::AddTypeName(const qot::HashStringNS& name, const CPropType* type) {
  mTypeNames.push_back(name, type);
}

int CPropRegistry::Register(const qot::HashStringNS& group, const qot::HashStringNS& property, const CPropType* type) {
  const u32 typeIndex = FindType(type);
  if (typeIndex >= mTypes.size()) return 0;
  if (FindRecord(group) < mRecords.size()) return 0;
  return mRecords.push_back(TRecord{group, property, int(typeIndex)}) ? 1 : 0;
}

int CPropRegistry::RegisterByTypeName(const qot::HashStringNS& group, const qot::HashStringNS& property,
                                      const qot::HashStringNS& typeName) {
  const CPropType* const* type = mTypeNames.find_value(typeName);
  if (!type) return 0;
  Register(group, property, *type);
  return 1;
}

}  // namespace qoz::anm
