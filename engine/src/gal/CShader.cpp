#include "gal/CShader.h"

#include <cstring>

#include "gal/CRenderAPI.h"
#include "gal/CRenderManager.h"
#include "gal/CTexture.h"
#include "gal/ObjectPools.h"
#include "gal/RenderStates.h"
#include "gal/Stats.h"
#include "numeric/GColor.h"
#include "numeric/GMat.h"
#include "qot/mem/CreateObjects.h"
#include "qot/modules/Services.h"
#include "qot/ptable/CPropDef.h"
#include "qot/ptable/CPropTable.h"
#include "qot/streams/CMemInputStream.h"
#include "res/CRes.h"
#include "res/EType.h"
#include "res/ResFile.h"
#include "res/ResToPropTable.h"
#include "res/resLock.h"
#include "sal/gpu_device.h"
#include "sal/render_names.h"

namespace qoz::gal {

namespace {

using TTextureRef = dtl::CRefPtrConst<CTexture>;

const qot::HashStringConst kProfiles("Profiles");
const qot::HashStringConst kGles20("gles20");
const qot::HashStringConst kProperties("Properties");
const qot::HashStringConst kPixelModes("PixelModes");
const qot::HashStringConst kVariations("Variations");
const qot::HashStringConst kPasses("Passes");
const qot::HashStringConst kPrefetchLogic("PrefetchLogic");
const qot::HashStringConst kPrograms("Programs");
const qot::HashStringConst kDebugMode("DebugMode");
const qot::HashStringConst kBakeMode("BakeMode");
const qot::HashStringConst kReturn("Return");

u32 gShaderSerial = 0;

const qot::HashStringConst kShaderType("Shader");

CRenderManager* Manager() {
  CRenderAPI* api = qot::GetRenderAPI();
  return api ? api->GetRenderManager() : nullptr;
}

// The value type of a property type code; null past "StrId".
const CPropType* ValueType(u32 type) {
  switch (type) {
    case 0:
    case 1: return CPropTypeBuilder<TTextureRef>::Value();
    case 2: return CPropTypeBuilder<float>::Value();
    case 3: return CPropTypeBuilder<GVec2<float>>::Value();
    case 4: return CPropTypeBuilder<GVec3<float>>::Value();
    case 5: return CPropTypeBuilder<GVec4<float>>::Value();
    case 6: return CPropTypeBuilder<GColor<float>>::Value();
    case 7: return CPropTypeBuilder<GMat3x3<float>>::Value();
    case 8: return CPropTypeBuilder<GMat4x4<float>>::Value();
    case 9: return CPropTypeBuilder<u32>::Value();
    case 10: return CPropTypeBuilder<qot::HashStringNS>::Value();
    default: return nullptr;
  }
}

bool StartsWith(const char* text, const char* prefix) { return std::strncmp(text, prefix, std::strlen(prefix)) == 0; }

// A property's value from its description cell, by type; empty when the cell gives none.
bool ReadPropertyValue(const resLock& cell, u32 type, dtl::any& out) {
  out.reset();
  if (!cell.IsValid()) return true;
  switch (type) {
    case 0:
      if (cell.GetType() == res::TYPE_ID) {
        out = Shader::EDefaultTexture(GetDefaultTextureIndex(cell.GetId()));
      } else if (cell.GetType() == res::TYPE_DICT) {
        CPropTable table;
        if (!res::ResToPropTable(cell, table, 1, 1)) return false;
        out = table;
      }
      return true;
    case 1: return true;
    case 2: out = cell.AsFloat(0.0f); return true;
    case 3: out = cell.AsVec2(GVec2<float>(0, 0)); return true;
    case 4: out = cell.AsVec3(GVec3<float>(0, 0, 0)); return true;
    case 5: out = cell.AsVec4(GVec4<float>(0, 0, 0, 0)); return true;
    case 6: {
      const GVec4<float> v = cell.GetSize() == 4 ? cell.AsVec4(GVec4<float>(0, 0, 0, 0)) : GVec4<float>(0, 0, 0, 0);
      GColor<float> colour;
      colour.r = v.x, colour.g = v.y, colour.b = v.z, colour.a = v.w;
      out = colour;
      return true;
    }
    case 7: out = cell.AsMat3x3(GMat3x3<float>::Identity()); return true;
    case 8: out = cell.AsMat4x4(GMat4x4<float>::Identity()); return true;
    case 9: out = cell.AsUInt(0); return true;
    case 10: out = cell.AsId(qot::HashStringNS()); return true;
    default: return false;
  }
}

template <class T>
bool WriteValue(CParams& block, u32 slot, const dtl::any& value) {
  const T* v = value.get<T>();
  if (!v) return false;
  block.SetRawValue(slot, v, true);
  return true;
}

// Every "Return" in a logic tree: its first argument, read as a number, is a variation index (-1, and
// anything that is no number, returns none). Bounded by the tree's cells and depth.
struct TReturnWalk {
  u32* used;
  u32* debug;
  bool debugPass;
  u32 visited = 0;
  bool ok = true;

  void Walk(const resLock& cell, u32 depth) {
    if (!ok || !cell.IsValid()) return;
    if (++visited > qot::Types::kMaxNodes || depth > qot::Types::kMaxDepth) {
      ok = false;
      return;
    }
    const u32 type = cell.GetType();
    if (type == res::TYPE_FUNCTION) {
      const res::FnHnd fn = cell.cell->Val<res::FnHnd>(*cell.res);
      if (fn.mName == kReturn && cell.GetSize() >= 1) {
        const s32 value = cell.Item(0u).AsInt(-1);
        if (value != -1) {
          const u32 index = u32(value);
          if (index >= CShader::kMaxVariations) {
            sal::GpuLog("shader description: a pass returns a variation index past 2208");
            ok = false;
            return;
          }
          used[index >> 5] |= 1u << (index & 31);
          if (debugPass) debug[index >> 5] |= 1u << (index & 31);
          else debug[index >> 5] &= ~(1u << (index & 31));
        }
      }
    }
    if (type == res::TYPE_FUNCTION || (type == res::TYPE_ARRAY && cell.cell->IsCellArray())) {
      for (u32 i = 0; i < cell.GetSize() && ok; ++i) Walk(cell.Item(i), depth + 1);
    }
  }
};

}  // namespace

u32 Shader::PropertyTypeFromName(const char* name) { return sal::ShaderParamTypeFromName(name); }

CShader::CShader(const qot::HashStringNS& name, u32 serial) : CResource(name, Resource::kShader), mSerial(serial) {
  mParams = CParams::Create();
  ++Stats().mLiveShaders;
}

CShader::~CShader() {
  Unload();
  mParams.reset();
  mVariations.free_mem();
  mProperties.free_mem();
  --Stats().mLiveShaders;
}

CShader::TRef CShader::Create(const qot::HashStringNS& name, const TResourceLoader& loader, const dtl::any& argument,
                              bool loadNow) {
  TRef shader(CreatePooled<CShader>(kShaderType, 1, 36224, "CShader", name, gShaderSerial++));
  if (!shader) return TRef();
  shader->SetLoader(loader, argument);
  if (loadNow && !shader->Load()) return TRef();
  return shader;
}

void CShader::Destroy() { DestroyPooled(kShaderType, this); }
CShader* CShader::Find(const qot::HashStringNS& name) {
  return static_cast<CShader*>(FindPooledResource(kShaderType, name));
}
bool CShader::ReloadAll() { return ReloadPooledResources(kShaderType); }
bool CShader::InvalidateAll() { return InvalidatePooledResources(kShaderType); }
u32 CShader::GetLiveCount() { return CountPooledObjects(kShaderType); }

bool CShader::DescriptionLoader(CResource* resource, const dtl::any& argument) {
  const resLock* root = argument.get<resLock>();
  if (!resource || resource->GetKind() != Resource::kShader || !root) return false;
  return static_cast<CShader*>(resource)->LoadDescription(*root);
}

int CShader::BeginLoad() {
  Unload();
  mLoaded = true;
  ++mChangeCounter;
  return 1;
}

void CShader::FreePasses() {
  for (TPass& pass : mPasses) {
    pass.mLogic.free_mem();
    pass.mPrefetch.free_mem();
    pass.mUsed[0] = pass.mUsed[1] = pass.mUsed[2] = 0;
  }
}

void CShader::Unload() {
  mVariations.free_mem();
  FreePasses();
  for (u32 t = 0; t < 3; ++t) mPropertyMasks[t] = mUsedUnion[t] = 0;
  if (mParams) mParams->Clear();
  mProperties.clear();
  mPassMask = 0;
  CResource::Unload();
}

const Shader::CProperty* CShader::FindProperty(const qot::HashStringNS& name) const {
  Shader::CProperty key;
  key.mName = name;
  const Shader::CProperty* found = mProperties.find(key);
  return found != mProperties.end() ? found : nullptr;
}

bool CShader::AddProperty(const qot::HashStringNS& name, u32 table, u32 type, const dtl::any& value) {
  const CPropType* valueType = ValueType(type);
  if (!valueType || name.IsEmpty()) return false;
  const CPropDef definition(name, valueType);
  if (!definition.IsValid()) return false;
  CRenderManager* manager = Manager();
  CParams* block = nullptr;
  if (table == Shader::kGlobal) block = manager ? manager->GetGlobalParams() : nullptr;
  else if (table == Shader::kLocal) block = mParams.get();
  else if (table == Shader::kPrimitive) block = manager ? manager->GetDefaultPrimitiveParams() : nullptr;
  if (!block) return false;
  if (const Shader::CProperty* existing = FindProperty(name))
    return existing->mTable == table && block->GetDefinition(u32(existing->mSlot)) == definition.GetIndex();

  const bool known = block->FindSlot(definition.GetIndex()) >= 0;
  const s32 slot = block->AddSlot(definition.GetIndex());
  if (slot < 0) return false;
  if (!value.empty() && !known) {
    bool written = true;
    if (type == 0) {
      TTextureRef texture;
      if (const Shader::EDefaultTexture* which = value.get<Shader::EDefaultTexture>()) {
        static const char* const kNames[7] = {"", "Error", "White", "Black", "Normal", "Checker", "ColoredMipmaps"};
        if (*which != Shader::kNone && *which < 7) texture = CTexture::Find(kNames[*which]);
      } else if (const CPropTable* description = value.get<CPropTable>()) {
        if (!manager) return false;
        texture = manager->GetGeneratedTexture(*description);
        // A generated texture that cannot be made leaves the property without its texture: refused.
        if (!texture) return false;
      } else {
        written = WriteValue<TTextureRef>(*block, u32(slot), value);
      }
      if (!value.get<TTextureRef>()) block->SetRawValue(u32(slot), &texture, true);
    } else {
      switch (type) {
        case 1: written = WriteValue<TTextureRef>(*block, u32(slot), value); break;
        case 2: written = WriteValue<float>(*block, u32(slot), value); break;
        case 3: written = WriteValue<GVec2<float>>(*block, u32(slot), value); break;
        case 4: written = WriteValue<GVec3<float>>(*block, u32(slot), value); break;
        case 5: written = WriteValue<GVec4<float>>(*block, u32(slot), value); break;
        case 6: written = WriteValue<GColor<float>>(*block, u32(slot), value); break;
        case 7: written = WriteValue<GMat3x3<float>>(*block, u32(slot), value); break;
        case 8: written = WriteValue<GMat4x4<float>>(*block, u32(slot), value); break;
        case 9: written = WriteValue<u32>(*block, u32(slot), value); break;
        case 10: written = WriteValue<qot::HashStringNS>(*block, u32(slot), value); break;
      }
    }
    if (!written) sal::GpuLog("shader property: a value of another type than the property's is ignored");
  }
  if (slot < 32) mPropertyMasks[table] |= 1u << slot;
  Shader::CProperty property;
  property.mName = name;
  property.mTable = table;
  property.mSlot = slot;
  property.mType = type;
  mProperties.insert(property);
  if (manager) manager->SetParamInfo(name, table, slot, type);
  return true;
}

bool CShader::BuildVariation(CVariation& variation, const CProgramDesc& description, const CPixelMode::TRef& mode,
                             bool debugOnly) {
  variation.mPixelMode = mode;
  variation.mPrograms.clear();
  variation.mDebugOnly = debugOnly ? 1 : 0;
  const u32 alphaTest = mode && mode->GetMode().mAlphaTest ? Variation::kAlphaTest : 0u;
  for (u32 kind = 0; kind < 4; ++kind) {
    CProgram::TRef program = CProgram::FindOrCreate(Manager(), description, kind | alphaTest);
    if (!program) return false;
    variation.mPrograms.push_back(CProgram::TRefConst(program.get()));
  }
  return true;
}

bool CShader::AddVariation(const CProgramDesc& description, const CPixelMode::TRef& pixelMode, bool debugOnly) {
  CVariation* variation = mVariations.push_back(CVariation());
  return variation && BuildVariation(*variation, description, pixelMode, debugOnly);
}

s32 CShader::AddVariationWithState(const CProgram::TRefConst& program, const TPixelMode& state, bool debugOnly) {
  if (!program) return -1;
  CVariation variation;
  variation.mPixelMode = CPixelMode::FindOrCreate(state);
  variation.mPrograms.push_back(program);
  variation.mDebugOnly = debugOnly ? 1 : 0;
  if (!mVariations.push_back(variation)) return -1;
  return s32(mVariations.size()) - 1;
}

const CProgram* CShader::GetProgram(s32 index, u32 key, const CPixelMode** pixelMode) const {
  if (pixelMode) *pixelMode = nullptr;
  if (index < 0 || u32(index) >= mVariations.size()) return nullptr;
  const CVariation& variation = mVariations[u32(index)];
  if (pixelMode) *pixelMode = variation.mPixelMode.get();
  if (variation.mPrograms.empty()) return nullptr;
  if (variation.mPrograms.size() < 2) return variation.mPrograms[0].get();
  return key < variation.mPrograms.size() ? variation.mPrograms[key].get() : nullptr;
}

u32 CShader::GetRequiredVertexFormat() const {
  u32 format = 0;
  for (const CVariation& variation : mVariations) {
    if (variation.mDebugOnly) continue;
    for (const CProgram::TRefConst& program : variation.mPrograms)
      if (program) format |= program->GetAttributeMask();
  }
  return format;
}

bool CShader::LoadPass(const qot::HashStringNS& name, const resLock& logic, const resLock& prefetch) {
  CRenderManager* manager = Manager();
  if (!manager) return false;
  const s32 index = manager->RegisterPass(name);
  if (index < 0 || u32(index) >= kMaxPasses) return false;
  mPassMask |= 1u << u32(index);
  TPass& pass = mPasses[index];
  pass.mLogic.free_mem();
  pass.mPrefetch.free_mem();
  CLogicData context;
  context.mBlocks[Shader::kGlobal] = manager->GetGlobalParams();
  context.mBlocks[Shader::kLocal] = mParams.get();
  context.mBlocks[Shader::kPrimitive] = manager->GetDefaultPrimitiveParams();
  CCompilerData& record = manager->GetCompilerData();
  record = CCompilerData();
  qot::Types& commands = manager->GetCommandSet();
  bool ok = commands.CompileProgram(logic, dtl::any_ptr(&context), pass.mLogic);
  if (ok && prefetch.IsValid()) ok = commands.CompileProgram(prefetch, dtl::any_ptr(&context), pass.mPrefetch);
  for (u32 t = 0; t < 3; ++t) {
    pass.mUsed[t] = record.mMasks[t];
    mUsedUnion[t] |= record.mMasks[t];
  }
  record = CCompilerData();
  return ok;
}

bool CShader::LoadPassFromText(const qot::HashStringNS& pass, const char* text) {
  if (!text) return false;
  res::CRes resource;
  qot::CMemInputStream in(text, u32(std::strlen(text)));
  if (!res::ParseTextToRes(&in, resource)) return false;
  return LoadPass(pass, resLock(&resource), resLock());
}

bool CShader::LoadDescription(const resLock& root) {
  BeginLoad();
  if (LoadProfile(root)) return true;
  // A failed load leaves the shader empty and unloaded.
  Unload();
  return false;
}

bool CShader::LoadProfile(const resLock& root) {
  if (!root.IsValid()) return false;
  const resLock profiles = root.DictFind(kProfiles);
  if (!profiles.IsValid()) return false;
  // This back end reads its own profile ("ogl" and "dx11" belong to others).
  const resLock profile = profiles.DictFind(kGles20);
  if (!profile.IsValid()) return false;

  const resLock properties = profile.DictFind(kProperties);
  for (u32 i = 0; i < properties.GetSize(); ++i) {
    const resLock entry = properties.Item(i);
    const qot::HashStringNS name(entry.Item(0u).AsString(""));
    const u32 type = Shader::PropertyTypeFromName(entry.Item(1u).AsString(nullptr));
    if (type > 10) {
      sal::GpuLog("shader description: a property of an unknown type");
      return false;
    }
    const u32 table = entry.Item(2u).AsUInt(0);
    dtl::any value;
    if (!ReadPropertyValue(entry.Item(3u), type, value) || !AddProperty(name, table, type, value)) {
      Unload();
      return false;
    }
  }

  const resLock modesCell = profile.DictFind(kPixelModes);
  if (!modesCell.IsValid()) return false;
  dtl::vector<dtl::pair<qot::HashStringNS, CPixelMode::TRef>> modes;
  for (u32 i = 0; i < modesCell.GetSize(); ++i) {
    TPixelMode state;
    if (!ReadRenderStates(modesCell.DictVal(i), state)) {
      Unload();
      return false;
    }
    modes.push_back(dtl::pair<qot::HashStringNS, CPixelMode::TRef>(modesCell.DictKey(i).AsId(qot::HashStringNS()),
                                                                   CPixelMode::FindOrCreate(state)));
  }

  const resLock variations = profile.DictFind(kVariations);
  if (!variations.IsValid()) return false;
  u32 used[kMaxVariations / 32] = {};
  u32 debug[kMaxVariations / 32] = {};

  const resLock passes = profile.DictFind(kPasses);
  if (!passes.IsValid()) return false;
  const resLock prefetch = profile.DictFind(kPrefetchLogic);
  for (u32 i = 0; i < passes.GetSize(); ++i) {
    const qot::HashStringNS name = passes.DictKey(i).AsId(qot::HashStringNS());
    const bool debugPass = StartsWith(name.GetText(), "Debug");
    if ((debugPass && !Stats().mDebugPasses) || (StartsWith(name.GetText(), "Bake") && !Stats().mBakePasses)) continue;
    const resLock logic = passes.DictVal(i);
    if (!LoadPass(name, logic, prefetch.DictFind(name))) {
      Unload();
      return false;
    }
    TReturnWalk walk{used, debug, debugPass};
    walk.Walk(logic, 0);
    if (!walk.ok) {
      Unload();
      return false;
    }
  }

  const resLock programs = profile.DictFind(kPrograms);
  if (!programs.IsValid()) return false;
  u32 highest = 0;
  for (u32 i = 0; i < kMaxVariations; ++i)
    if ((used[i >> 5] >> (i & 31)) & 1u) highest = i + 1;
  // Unused positions stay empty, so every index keeps naming its own element.
  if (!mVariations.resize(highest, CVariation())) {
    Unload();
    return false;
  }
  for (u32 i = 0; i < highest; ++i) {
    if (!((used[i >> 5] >> (i & 31)) & 1u)) continue;
    const resLock element = variations.Item(i);
    const qot::HashStringNS programName = element.Item(0u).AsId(qot::HashStringNS());
    const qot::HashStringNS modeName = element.Item(1u).AsId(qot::HashStringNS());
    const resLock programCell = element.IsValid() ? programs.DictFind(programName) : resLock();
    const CPixelMode::TRef* mode = nullptr;
    for (const auto& entry : modes)
      if (entry.first == modeName) mode = &entry.second;
    CProgramDesc description;
    if (!programCell.IsValid() || !mode || !description.LoadDescription(programCell) ||
        !BuildVariation(mVariations[i], description, *mode, ((debug[i >> 5] >> (i & 31)) & 1u) != 0)) {
      sal::GpuLog("shader description: a variation a pass returns cannot be built");
      Unload();
      return false;
    }
  }

  CRenderManager* manager = Manager();
  if (manager && Stats().mDebugPasses) {
    const resLock names = profile.DictFind(kDebugMode);
    for (u32 i = 0; i < names.GetSize(); ++i) manager->AddDebugMode(names.Item(i).AsId(qot::HashStringNS()));
  }
  if (manager && Stats().mBakePasses) {
    const resLock names = profile.DictFind(kBakeMode);
    for (u32 i = 0; i < names.GetSize(); ++i) manager->AddBakeMode(names.Item(i).AsId(qot::HashStringNS()));
  }
  return true;
}

}  // namespace qoz::gal
