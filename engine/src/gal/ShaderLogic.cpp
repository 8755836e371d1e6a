#include "gal/ShaderLogic.h"

#include "gal/CBakedTexture.h"
#include "gal/CParams.h"
#include "gal/CRenderManager.h"
#include "gal/CTexture.h"
#include "gal/galGeometry.h"
#include "numeric/GColor.h"
#include "qot/cmd/Types.h"
#include "qot/ptable/CPropDef.h"
#include "res/EType.h"
#include "res/resLock.h"
#include "sal/gpu_device.h"

namespace qoz::gal {

namespace {

using qot::CBuildCommand;
using qot::Types;
using TWord = Types::TWord;
using TTextureRef = dtl::CRefPtrConst<CTexture>;
using TBakedRef = dtl::CRefPtr<CBakedTexture>;
using TGetConstant = dtl::pair<u32, Shader::ETable>;

template <class T>
const dtl::TTypeIdInfo* Type() {
  return dtl::TypeId<T>::Get();
}

const CLogicData* RunData() { return static_cast<const CLogicData*>(Types::sRun.context.const_object()); }

// Compiles argument arg into child index child; its result type, or null.
const dtl::TTypeIdInfo* Arg(CBuildCommand& node, u32 child, const resLock& fn, u32 arg) {
  CBuildCommand* c = node.GetChild(child);
  if (!CBuildCommand::Compile(c, fn.Item(arg))) return nullptr;
  return c->GetResultType();
}

bool IsScalar(const resLock& cell, u32 type) { return cell.GetType() == type && cell.cell->GetCount() == 0; }

// ---- Get ----

template <class T>
const T& Neutral() {
  static const T sValue{};
  return sValue;
}

template <class T>
const T& ReadSlot() {
  const TGetConstant& at = *static_cast<const TGetConstant*>(Types::Constant(Types::Operands()[0]));
  const CLogicData* data = RunData();
  const CParams* block = data && at.second < 3 ? data->mBlocks[at.second] : nullptr;
  // A block that lost the slot since the logic compiled reads a neutral value.
  if (!block || at.first >= block->GetSlotCount() || !CPropTypeBuilder<T>::Is(CPropDef(block->GetDefinition(at.first)).GetType()))
    return Neutral<T>();
  return *static_cast<const T*>(block->GetRawValue(at.first));
}

template <class T>
TWord RunGetValue() {
  return TWord(ReadSlot<T>());
}
template <>
TWord RunGetValue<s32>() {
  return u32(ReadSlot<s32>());
}
template <class T>
TWord RunGetAddress() {
  return reinterpret_cast<TWord>(&ReadSlot<T>());
}

bool BuildGet(const resLock& fn, CBuildCommand& node) {
  const u32 n = fn.GetSize();
  if (n < 1 || n > 2) return false;
  const resLock name = fn.Item(0u);
  if (!name.IsValid() || !IsScalar(name, res::TYPE_ID)) return false;
  u32 table = Shader::kLocal;
  if (n == 2) {
    const resLock cell = fn.Item(1u);
    if (!cell.IsValid() || !(IsScalar(cell, res::TYPE_UINT) || IsScalar(cell, res::TYPE_INT))) return false;
    table = cell.GetUInt();
  }
  if (table > 2) return false;
  const CLogicData* data = node.GetContext().get_const<CLogicData>();
  const CParams* block = data ? data->mBlocks[table] : nullptr;
  if (!block) return false;
  const qot::HashStringNS id = name.GetId();
  for (u32 slot = 0; slot < block->GetSlotCount(); ++slot) {
    const CPropDef definition(block->GetDefinition(slot));
    if (definition.GetName() != id) continue;
    const CPropType* type = definition.GetType();
    Types::TRunFn run = nullptr;
    const dtl::TTypeIdInfo* result = nullptr;
    if (CPropTypeBuilder<u32>::Is(type)) run = &RunGetValue<u32>, result = Type<u32>();
    else if (CPropTypeBuilder<s32>::Is(type)) run = &RunGetValue<s32>, result = Type<s32>();
    else if (CPropTypeBuilder<float>::Is(type)) run = &RunGetAddress<float>, result = Type<float>();
    else if (CPropTypeBuilder<qot::HashStringNS>::Is(type))
      run = &RunGetAddress<qot::HashStringNS>, result = Type<qot::HashStringNS>();
    else if (CPropTypeBuilder<TTextureRef>::Is(type)) run = &RunGetAddress<TTextureRef>, result = Type<TTextureRef>();
    else if (CPropTypeBuilder<TBakedRef>::Is(type)) run = &RunGetAddress<TBakedRef>, result = Type<TBakedRef>();
    if (!run) return false;
    if (slot < 32) {
      const CCompilerData* record = node.GetOwnerData().get<CCompilerData>();
      if (record) const_cast<CCompilerData*>(record)->mMasks[table] |= 1u << slot;
    }
    node.GetResultStorage() = TGetConstant(slot, Shader::ETable(table));
    node.SetResult(run, result);
    return true;
  }
  return false;
}

// ---- texture tests ----

TWord RunHasTexture() {
  const TTextureRef* texture = reinterpret_cast<const TTextureRef*>(Types::RunChild(Types::Operands()[0]));
  return texture && texture->get() ? 1u : 0u;
}

TWord RunBakedReady() {
  const TBakedRef* baked = reinterpret_cast<const TBakedRef*>(Types::RunChild(Types::Operands()[0]));
  return baked && baked->get() && baked->get()->IsReady() ? 1u : 0u;
}

TWord RunTextureHasAlpha() {
  const TTextureRef* texture = reinterpret_cast<const TTextureRef*>(Types::RunChild(Types::Operands()[0]));
  return texture && texture->get() && texture->get()->HasAlpha() ? 1u : 0u;
}

TWord RunColorHasAlpha() {
  const GColor<float>* colour = reinterpret_cast<const GColor<float>*>(Types::RunChild(Types::Operands()[0]));
  return colour && colour->a >= 1.0f ? 1u : 0u;
}

bool BuildHasTexture(const resLock& fn, CBuildCommand& node) {
  if (fn.GetSize() != 1) return false;
  const dtl::TTypeIdInfo* type = Arg(node, 0, fn, 0);
  if (type == Type<TTextureRef>()) node.SetResult(&RunHasTexture, Type<bool>());
  else if (type == Type<TBakedRef>()) node.SetResult(&RunBakedReady, Type<bool>());
  else return false;
  return true;
}

bool BuildIsValid(const resLock& fn, CBuildCommand& node) {
  if (fn.GetSize() != 1 || Arg(node, 0, fn, 0) != Type<TBakedRef>()) return false;
  node.SetResult(&RunBakedReady, Type<bool>());
  return true;
}

bool BuildHasAlpha(const resLock& fn, CBuildCommand& node) {
  if (fn.GetSize() != 1) return false;
  const dtl::TTypeIdInfo* type = Arg(node, 0, fn, 0);
  if (type == Type<TTextureRef>()) node.SetResult(&RunTextureHasAlpha, Type<bool>());
  else if (type == Type<GColor<float>>()) node.SetResult(&RunColorHasAlpha, Type<bool>());
  else return false;
  return true;
}

// ---- vertex format ----

TWord RunHasSemantics() {
  const u32 mask = *static_cast<const u32*>(Types::Constant(Types::Operands()[0]));
  const CLogicData* data = RunData();
  return data && (data->mVertexFormat & mask) == mask ? 1u : 0u;
}

bool BuildHasSemantics(const resLock& fn, CBuildCommand& node) {
  if (fn.GetSize() != 1) return false;
  const resLock arg = fn.Item(0u);
  u32 mask = 0;
  if (IsScalar(arg, res::TYPE_UINT) || IsScalar(arg, res::TYPE_INT)) {
    mask = arg.GetUInt();
  } else if (arg.IsValid() && arg.cell->IsCellArray()) {
    for (u32 i = 0; i < arg.GetSize(); ++i) {
      const resLock item = arg.Item(i);
      if (!IsScalar(item, res::TYPE_ID)) return false;
      const u32 bit = GetSemanticFormatBit(item.GetId());
      if (!bit) return false;
      mask |= bit;
    }
  }
  node.GetResultStorage() = mask;
  node.SetResult(&RunHasSemantics, Type<bool>());
  return true;
}

// ---- SelectLOD ----

TWord RunSelectLOD() {
  const TWord* ops = Types::Operands();
  const dtl::vector<float>& thresholds = *static_cast<const dtl::vector<float>*>(Types::Constant(ops[0]));
  const u32 count = thresholds.size();
  // The children's offsets: the value, one branch per threshold, the default.
  const TWord valueAt = ops[1];
  TWord branches[65];
  for (u32 i = 0; i <= count && i < 65; ++i) branches[i] = ops[2 + i];
  const float value = *reinterpret_cast<const float*>(Types::RunChild(valueAt));
  for (u32 i = 0; i < count; ++i)
    if (value < thresholds[i]) return Types::RunChild(branches[i]);
  return Types::RunChild(branches[count]);
}

bool BuildSelectLOD(const resLock& fn, CBuildCommand& node) {
  const u32 n = fn.GetSize();
  // value, (threshold, branch) pairs, default; at most 64 pairs.
  if (n < 2 || n % 2 != 0 || (n - 2) / 2 > 64) return false;
  if (Arg(node, 0, fn, 0) != Type<float>()) return false;
  dtl::vector<float> thresholds;
  u32 child = 1;
  for (u32 k = 1; k + 1 < n; k += 2) {
    const resLock threshold = fn.Item(k);
    if (!threshold.IsValid() || !IsScalar(threshold, res::TYPE_FLOAT)) return false;
    thresholds.push_back(threshold.GetFloat());
    if (Arg(node, child++, fn, k + 1) != Type<void>()) return false;
  }
  if (Arg(node, child, fn, n - 1) != Type<void>()) return false;
  node.GetResultStorage() = thresholds;
  node.SetResult(&RunSelectLOD, Type<void>());
  return true;
}

// ---- AddVariation ----

TWord RunAddVariation() {
  const s32 value = s32(u32(Types::RunChild(Types::Operands()[0])));
  // Only what the request mask holds is written.
  if (value < 0 || u32(value) >= CLogicData::kVariationRequestBits) return 0;
  if (CLogicData* data = static_cast<CLogicData*>(Types::sRun.context.object()))
    data->mVariationRequests[u32(value) >> 5] |= 1u << (u32(value) & 31);
  return 0;
}

bool BuildAddVariation(const resLock& fn, CBuildCommand& node) {
  if (fn.GetSize() != 1 || Arg(node, 0, fn, 0) != Type<s32>()) return false;
  node.SetResult(&RunAddVariation, Type<void>());
  return true;
}

}  // namespace

void AddShaderLogicCommands(qot::Types& commands) {
  commands.AddCommand("Get", &BuildGet);
  commands.AddCommand("HasTexture", &BuildHasTexture);
  commands.AddCommand("IsValid", &BuildIsValid);
  commands.AddCommand("HasSemantics", &BuildHasSemantics);
  commands.AddCommand("SelectLOD", &BuildSelectLOD);
  commands.AddCommand("AddVariation", &BuildAddVariation);
  commands.AddCommand("HasAlpha", &BuildHasAlpha);
}

}  // namespace qoz::gal
