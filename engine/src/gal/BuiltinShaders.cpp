#include "gal/BuiltinShaders.h"

#include "gal/CProgram.h"
#include "gal/CRenderAPI.h"
#include "gal/CRenderManager.h"
#include "gal/CShader.h"
#include "gal/gles20/gles20.h"
#include "qot/modules/Services.h"
#include "sal/gpu_device.h"

namespace qoz::gal {

namespace {

// The pass logic, character for character as the shaders have always carried it.
const char* const kDebugDiffuseOpaque =
    "(    If ( HasTexture ( Get Texture ) )    (        Switch ( get BlendMode )            0   ( If ( "
    "Eq ( Get DepthMode ) 0 ) ( Return +5 ) Else ( Return +9 ) )           1   ( Return +6 )            "
    "2   ( Return +7 )            3   ( Return +8 )                ( Return -1 )    )    Else    (       "
    " Switch ( get BlendMode )            0   ( If ( Eq ( Get DepthMode ) 0 ) ( Return +0 ) Else ( "
    "Return +4 ) )           1   ( Return +1 )            2   ( Return +2 )            3   ( Return +3 ) "
    "               ( Return -1 )    ) )";
const char* const kSimpleDiffuseOpaque =
    "(   If( HasTexture ( get Diffuse ) )   (       If ( NEq ( Get BlendMode ) None )           ( Return "
    "-1 )       Else           ( Return +0 )   )   Else       ( Return -1 ))";
const char* const kSimpleDiffuseBlend =
    "(   If( HasTexture ( get Diffuse ) )   (       If ( NEq ( Get BlendMode ) None )       (           "
    "Switch ( get BlendType )               Additive ( Return +2 )                        ( Return +1 )  "
    "     )       Else           ( Return -1 )   )   Else       ( Return -1 ))";
const char* const kGuiDiffuseOpaque =
    "(   Switch ( get BlendMode )        0   ( Return +0 )           1   ( Return +1 )           2   ( "
    "Return +2 )           ( Return -1 )        )";
const char* const kBlitLogic = "( Return +0 )";

const qot::HashStringConst kTexture("Texture");
const qot::HashStringConst kDiffuse("Diffuse");
const qot::HashStringConst kBlendMode("BlendMode");
const qot::HashStringConst kDepthMode("DepthMode");
const qot::HashStringConst kBlendType("BlendType");
const qot::HashStringConst kNone("None");
const qot::HashStringConst kModulate("Modulate");
const qot::HashStringConst kDiffuseOpaque("DiffuseOpaque");
const qot::HashStringConst kDiffuseBlend("DiffuseBlend");
const qot::HashStringConst kBlit("Blit");

// Program descriptions over the back end's built-in sources, each with its one variation of key 0.
enum EProgram : u8 { kColoured, kTexturedColoured, kCopy, kDiffuseProgram, kProgramCount };

struct TProgramDef {
  u32 mPixel;
  u32 mVertex;
  u32 mAttributes;
  const qot::HashStringConst* mParameter;  // null: the program reads no parameter
};

const TProgramDef kPrograms[kProgramCount] = {
    {0, 1, 0x22, nullptr},     // "Position", "Color0"
    {2, 3, 0x62, &kTexture},   // "Position", "Color0", "TexUV0"
    {4, 6, 0x42, &kTexture},   // "Position", "TexUV0"
    {5, 6, 0x42, &kDiffuse},
};

// Render states A to K. Every one writes colour, has stencil off with both faces at Keep and Always.
enum EState : u8 { A, B, C, D, E, F, G, H, I, J, K, kStateCount };

struct TStateDef {
  u8 mDepthWrite;
  u32 mDepthFunc;
  u32 mBlendMode;
  u8 mAlphaTest;
  u32 mCullFace;
};

constexpr u32 kLess = 1, kLEqual = 4, kAlways = 7;
constexpr u32 kBlendModulate = 0, kBlendAdditive = 1, kBlendNone = 4;
constexpr u32 kCullBack = 0, kCullNone = 2;

const TStateDef kStates[kStateCount] = {
    {1, kLEqual, kBlendNone, 0, kCullBack},      // A opaque
    {0, kLEqual, kBlendModulate, 0, kCullBack},  // B blended
    {0, kLEqual, kBlendAdditive, 0, kCullBack},  // C additive
    {1, kLEqual, kBlendNone, 1, kCullBack},      // D alpha-tested
    {0, kAlways, kBlendNone, 0, kCullBack},      // E overlay
    {1, kLess, kBlendNone, 0, kCullBack},        // F opaque, less
    {0, kLess, kBlendModulate, 0, kCullBack},    // G blended, less
    {0, kLess, kBlendAdditive, 0, kCullBack},    // H additive, less
    {1, kAlways, kBlendNone, 0, kCullNone},      // I copy
    {0, kAlways, kBlendModulate, 0, kCullBack},  // J overlay blended
    {0, kAlways, kBlendAdditive, 0, kCullBack},  // K overlay additive
};

TPixelMode State(EState which) {
  const TStateDef& d = kStates[which];
  const TStencilFace keep;
  return TPixelMode(d.mDepthWrite, d.mDepthFunc, d.mBlendMode, d.mAlphaTest, d.mCullFace, 1, 0, keep, keep);
}

enum EValue : u8 { kNoValue, kZero, kNoneId, kModulateId };

struct TPropertyDef {
  const qot::HashStringConst* mName;
  u32 mType;  // 0 "Texture2D", 9 "Unsigned", 10 "StrId"
  EValue mValue;
};

struct TVariationDef {
  EProgram mProgram;
  EState mState;
};

struct TPassDef {
  const qot::HashStringConst* mName;
  const char* const* mLogic;
};

struct TShaderDef {
  const char* mName;
  TPropertyDef mProperties[3];
  u32 mPropertyCount;
  EProgram mPrograms[2];
  u32 mProgramCount;
  TVariationDef mVariations[10];
  u32 mVariationCount;
  TPassDef mPasses[2];
  u32 mPassCount;
};

const TShaderDef kDebugDef = {
    "Debug",
    {{&kBlendMode, 9, kZero}, {&kDepthMode, 9, kZero}, {&kTexture, 0, kNoValue}},
    3,
    {kColoured, kTexturedColoured},
    2,
    {{kColoured, A}, {kColoured, B}, {kColoured, C}, {kColoured, D}, {kColoured, E},
     {kTexturedColoured, A}, {kTexturedColoured, B}, {kTexturedColoured, C}, {kTexturedColoured, D},
     {kTexturedColoured, E}},
    10,
    {{&kDiffuseOpaque, &kDebugDiffuseOpaque}},
    1,
};

const TShaderDef kSimpleDef = {
    "Simple",
    {{&kDiffuse, 0, kNoValue}, {&kBlendMode, 10, kNoneId}, {&kBlendType, 10, kModulateId}},
    3,
    {kDiffuseProgram},
    1,
    {{kDiffuseProgram, F}, {kDiffuseProgram, G}, {kDiffuseProgram, H}},
    3,
    {{&kDiffuseOpaque, &kSimpleDiffuseOpaque}, {&kDiffuseBlend, &kSimpleDiffuseBlend}},
    2,
};

const TShaderDef kBlitDef = {
    "Blit",
    {{&kTexture, 0, kNoValue}},
    1,
    {kCopy},
    1,
    {{kCopy, I}},
    1,
    {{&kBlit, &kBlitLogic}},
    1,
};

const TShaderDef kGuiDef = {
    "Gui",
    {{&kBlendMode, 9, kZero}, {&kTexture, 0, kNoValue}},
    2,
    {kTexturedColoured},
    1,
    {{kTexturedColoured, E}, {kTexturedColoured, J}, {kTexturedColoured, K}},
    3,
    {{&kDiffuseOpaque, &kGuiDiffuseOpaque}},
    1,
};

dtl::any PropertyValue(EValue value) {
  switch (value) {
    case kZero: return dtl::any(u32(0));
    case kNoneId: return dtl::any(qot::HashStringNS(kNone.Get()));
    case kModulateId: return dtl::any(qot::HashStringNS(kModulate.Get()));
    default: return dtl::any();
  }
}

CProgram::TRef MakeProgram(CRenderManager* manager, const TProgramDef& def) {
  const char* pixel = nullptr;
  const char* vertex = nullptr;
  u32 pixelLength = 0, vertexLength = 0;
  if (!gles20::GetBuiltinShaderSource(def.mPixel, pixel, pixelLength) ||
      !gles20::GetBuiltinShaderSource(def.mVertex, vertex, vertexLength))
    return CProgram::TRef();
  CProgramDesc description;
  if (def.mParameter) description.AddName(qot::HashStringCS(def.mParameter->GetText()));
  if (!description.AddVariation(0, CProgramDesc::CVariationDesc(pixel, pixelLength, vertex, vertexLength,
                                                                def.mAttributes)))
    return CProgram::TRef();
  return CProgram::FindOrCreate(manager, description, 0);
}

bool LoadBuiltin(CResource* resource, const TShaderDef& def) {
  if (!resource || resource->GetKind() != Resource::kShader) return false;
  CShader* shader = static_cast<CShader*>(resource);
  if (shader->IsLoaded()) return true;
  CRenderAPI* api = qot::GetRenderAPI();
  CRenderManager* manager = api ? api->GetRenderManager() : nullptr;
  if (!manager) return false;

  bool ok = shader->BeginLoad() != 0;
  // A declaration that fails leaves its parameter out; the programs and logic that need it fail.
  for (u32 i = 0; i < def.mPropertyCount; ++i) {
    const TPropertyDef& property = def.mProperties[i];
    shader->AddProperty(property.mName->Get(), Shader::kLocal, property.mType, PropertyValue(property.mValue));
  }
  CProgram::TRef programs[kProgramCount];
  for (u32 i = 0; i < def.mProgramCount && ok; ++i) {
    programs[def.mPrograms[i]] = MakeProgram(manager, kPrograms[def.mPrograms[i]]);
    ok = programs[def.mPrograms[i]] != nullptr;
  }
  for (u32 i = 0; i < def.mVariationCount && ok; ++i) {
    const TVariationDef& variation = def.mVariations[i];
    ok = shader->AddVariationWithState(CProgram::TRefConst(programs[variation.mProgram].get()),
                                       State(variation.mState), false) == s32(i);
  }
  for (u32 i = 0; i < def.mPassCount && ok; ++i)
    ok = shader->LoadPassFromText(def.mPasses[i].mName->Get(), *def.mPasses[i].mLogic);
  if (!ok) {
    sal::GpuLog("built-in shader \"%s\" could not be built", def.mName);
    shader->Unload();
  }
  return ok;
}

}  // namespace

bool ReloadShaderDebug(CResource* resource, const dtl::any&) { return LoadBuiltin(resource, kDebugDef); }
bool ReloadShaderSimple(CResource* resource, const dtl::any&) { return LoadBuiltin(resource, kSimpleDef); }
bool ReloadShaderBlit(CResource* resource, const dtl::any&) { return LoadBuiltin(resource, kBlitDef); }
bool ReloadShaderGui(CResource* resource, const dtl::any&) { return LoadBuiltin(resource, kGuiDef); }

bool CRenderManager::CreateBuiltinShaders() {
  static bool (*const kLoaders[kBuiltinShaderCount])(CResource*, const dtl::any&) = {
      &ReloadShaderDebug, &ReloadShaderSimple, &ReloadShaderBlit, &ReloadShaderGui};
  static const char* const kNames[kBuiltinShaderCount] = {"Debug", "Simple", "Blit", "Gui"};
  bool ok = true;
  for (u32 i = 0; i < kBuiltinShaderCount; ++i) {
    // A shader whose first load fails is dropped: its field stays null.
    mBuiltinShaders[i] = CShader::Create(kNames[i], TResourceLoader(kLoaders[i]), dtl::any(), true);
    ok = mBuiltinShaders[i] && ok;
  }
  return ok;
}

}  // namespace qoz::gal
