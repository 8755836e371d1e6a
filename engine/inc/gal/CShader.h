#pragma once
// The material program: typed properties that live in the three parameter blocks, a logic per render
// pass that picks a variation index, and variations that pair programs with a pixel mode. Loaded from
// a shader description:
//   { .Profiles { .gles20 {
//       .Properties [ [ "Tint" "color" 1 [ 1 1 1 1 ] ] [ "Diffuse" "Texture2D" 1 White ] ]
//       .PixelModes { .Opaque { .DepthWrite true } }
//       .Variations [ [ Plain Opaque ] ]
//       .Passes { .Main [ ( Return 0 ) ] }
//       .Programs { .Plain { .Properties [ "Tint" ] .Variations { .rigid { .VS "..." .FS "..." .Streams [ ... ] } } } }
//   } } }
// Variation i is element i of "Variations": only those a pass returns are built, and each keeps its
// position, so an index a logic returns always names the variation the description gave it.
#include "gal/CParams.h"
#include "gal/CPixelMode.h"
#include "gal/CProgram.h"
#include "gal/CResource.h"
#include "gal/ShaderLogic.h"
#include "qot/cmd/Types.h"
#include "qot/dtl/CRefPtr.h"
#include "qot/dtl/set.h"
#include "qot/dtl/vector.h"

namespace qoz {
class resLock;
}

namespace qoz::gal {

class CRenderManager;

namespace Shader {
// A "Texture2D" property's value by name: "None" 0 sets no texture.
enum EDefaultTexture : u32 { kNone = 0, kError, kWhite, kBlack, kNormal, kChecker, kColoredMipmap };

class CProperty {
 public:
  qot::HashStringNS mName;
  u32 mTable = kNoTable;
  s32 mSlot = -1;
  u32 mType = 255;

  struct TLess {
    bool operator()(const CProperty& a, const CProperty& b) const { return a.mName < b.mName; }
  };
};

// Parameter type codes by name ("Texture2D" 0 .. "StrId" 10), without case; 255 for any other name.
u32 PropertyTypeFromName(const char* name);
}  // namespace Shader

class CShader : public CResource {
 public:
  using TRef = dtl::CRefPtr<CShader>;

  class CVariation {
   public:
    CPixelMode::TRef mPixelMode;
    dtl::vector<CProgram::TRefConst> mPrograms;
    u8 mDebugOnly = 0;
  };

  struct TPass {
    qot::Types::TProgram mLogic;
    qot::Types::TProgram mPrefetch;
    u32 mUsed[3] = {0, 0, 0};
  };

  // Variation indices a description may use: below this.
  static constexpr u32 kMaxVariations = 2208;
  static constexpr u32 kMaxPasses = 32;

  CShader(const qot::HashStringNS& name, u32 serial);
  ~CShader() override;

  static TRef Create(const qot::HashStringNS& name, const TResourceLoader& loader, const dtl::any& argument,
                     bool loadNow);
  static CShader* Find(const qot::HashStringNS& name);
  static bool ReloadAll();
  static bool InvalidateAll();
  static u32 GetLiveCount();
  // At the last reference: destroyed and given back to the kind's pool.
  void Destroy() override;
  // A loader delegate over LoadDescription whose argument is a resLock on the description's root.
  static bool DescriptionLoader(CResource* resource, const dtl::any& argument);

  // Every loader starts with it: an empty shader marked loaded. Always 1.
  int BeginLoad();
  bool LoadDescription(const resLock& root);
  bool LoadPass(const qot::HashStringNS& pass, const resLock& logic, const resLock& prefetch);
  bool LoadPassFromText(const qot::HashStringNS& pass, const char* text);
  // value: empty for none, else a value of the type's slot (a "Texture2D" also takes a
  // Shader::EDefaultTexture or a CPropTable describing a generated texture).
  bool AddProperty(const qot::HashStringNS& name, u32 table, u32 type, const dtl::any& value);
  bool AddVariation(const CProgramDesc& description, const CPixelMode::TRef& pixelMode, bool debugOnly);
  // The new variation's index, or -1 without a program.
  s32 AddVariationWithState(const CProgram::TRefConst& program, const TPixelMode& state, bool debugOnly);
  // The program of a variation for a program key (0 to 3) and its pixel mode; null for an index or key
  // the shader does not have, or a variation no pass returned.
  const CProgram* GetProgram(s32 variation, u32 key, const CPixelMode** pixelMode = nullptr) const;
  u32 GetRequiredVertexFormat() const;

  void Unload() override;

  CParams* GetParams() const { return mParams.get(); }
  u32 GetSerial() const { return mSerial; }
  u32 GetPassMask() const { return mPassMask; }
  const TPass& GetPass(u32 index) const { return mPasses[index < kMaxPasses ? index : 0]; }
  u32 GetVariationCount() const { return mVariations.size(); }
  const CVariation& GetVariation(u32 i) const { return mVariations[i]; }
  u32 GetPropertyMask(u32 table) const { return table < 3 ? mPropertyMasks[table] : 0; }
  u32 GetUsedUnion(u32 table) const { return table < 3 ? mUsedUnion[table] : 0; }
  const Shader::CProperty* FindProperty(const qot::HashStringNS& name) const;
  u32 GetPropertyCount() const { return mProperties.size(); }

 private:
  bool BuildVariation(CVariation& variation, const CProgramDesc& description, const CPixelMode::TRef& pixelMode,
                      bool debugOnly);
  void FreePasses();
  bool LoadProfile(const resLock& root);

  CParams::TRef mParams;
  u32 mSerial;
  dtl::vector<CVariation> mVariations;
  u32 mPassMask = 0;
  TPass mPasses[kMaxPasses];
  u32 mPropertyMasks[3] = {0, 0, 0};
  u32 mUsedUnion[3] = {0, 0, 0};
  dtl::set<Shader::CProperty, Shader::CProperty::TLess> mProperties;
};

}  // namespace qoz::gal
