#pragma once
// A pixel and a vertex program linked together, with the parameters they read from the three
// parameter blocks of a render primitive (0 global, 1 local, 2 primitive). Programs are shared: one per
// description variation, parameter layout and pair of sources, linked once (on first use unless the
// statistics ask otherwise). A program that fails to link is written to "save/invalid_programs.log"
// when the statistics ask for it, and stays invalid.
#include "gal/CProgramDesc.h"
#include "gal/CShaderSource.h"
#include "qot/dtl/CRefPtr.h"
#include "qot/dtl/vector.h"
#include "qot/hash/THashValue.h"
#include "sal/Handle.h"

namespace qoz::gal {

class CParams;
class CRenderManager;

class CProgram : public dtl::CRefCount {
 public:
  using TRef = dtl::CRefPtr<CProgram>;
  using TRefConst = dtl::CRefPtrConst<CProgram>;

  struct TProperty {
    qot::HashStringCS mName;
    u32 mBlock = 0;
    u8 mSlot = 0;
  };

  // Standard-uniform bits the batcher tests.
  enum : u32 { kUsesObj2World = 1u << 0, kUsesSkinPalette = 1u << 3 };
  static constexpr u8 kNoMainTexture = 255;

  // The shared program for the description's variation of that key; null when the description has
  // no such variation or the program cannot be built.
  static TRef FindOrCreate(CRenderManager* manager, const CProgramDesc& description, TInternalVariation key);
  static u32 GetLiveCount();

  CProgram(CRenderManager* manager, const CProgramDesc& description, const CProgramDesc::CVariationDesc& variation,
           const qot::THashValue<4>& key);
  ~CProgram() override;

  // Links a valid, unlinked program; a failure makes it invalid for good.
  void Link();
  // One value pointer per property (texture properties: the texture's back-end handle), the values
  // fed into the running CRC register. Answers the valid flag; nothing is gathered for an invalid one.
  bool GatherValues(CParams* const blocks[3], const void** values, u32& crc) const;

  bool IsValid() const { return mValid != 0; }
  bool IsLinked() const { return !mGpuProgram.IsEmpty(); }
  u32 GetId() const { return mId; }
  u32 GetAttributeMask() const { return mAttributeMask; }
  u32 GetStandardMask() const { return mStandardMask; }
  u32 GetUsedMask(u32 block) const { return block < 3 ? mUsedMasks[block] : 0; }
  u32 GetPropertyCount() const { return mProperties.size(); }
  const TProperty& GetProperty(u32 i) const { return mProperties[i]; }
  u8 GetTypeCount(u32 type) const { return type < 11 ? mTypeCounts[type] : 0; }
  u8 GetMainTexture() const { return mMainTexture; }
  u8 GetMainTextureSizeProperty() const { return mMainTextureSize; }
  const sal::Handle& GetGpuProgram() const { return mGpuProgram; }
  const CPixelProgram* GetPixelProgram() const { return mPixelProgram.get(); }
  const CVertexProgram* GetVertexProgram() const { return mVertexProgram.get(); }
  const qot::THashValue<4>& GetKey() const { return mKey; }

 private:
  bool Matches(const qot::THashValue<4>& key, const CProgramDesc::CVariationDesc& variation) const;
  void LogInvalid() const;

  CRenderManager* mManager;
  u32 mAttributeMask;
  u32 mStandardMask = 0;
  u32 mId = 0;
  CPixelProgram::TRef mPixelProgram;
  CVertexProgram::TRef mVertexProgram;
  sal::Handle mGpuProgram;
  dtl::vector<TProperty> mProperties;
  u8 mTypeCounts[11] = {};
  u32 mUsedMasks[3] = {0, 0, 0};
  u8 mMainTexture = kNoMainTexture;
  u8 mMainTextureSize = 0;
  u8 mValid = 1;
  qot::THashValue<4> mKey;
};

}  // namespace qoz::gal
