#pragma once
// What a program is made from: the names of the parameters it reads and its variations, each a pair
// of GLSL sources with the vertex streams the vertex shader reads, keyed by transform kind (bits 0-15)
// and the alpha-test switch (bit 16). Read from a shader description's program entry:
//   { .Properties [ "Tint" "Diffuse" ]
//     .Variations { .rigid { .VS "..." .FS "..." .Streams [ "g_vPosData" ] }
//                   .rigid_alphatest { ... } } }
#include "qot/dtl/set.h"
#include "qot/dtl/sorted_vector.h"
#include "qot/dtl/vector.h"
#include "qot/strings/HashString.h"

namespace qoz {
class resLock;
}

namespace qoz::gal {

using TInternalVariation = u32;

namespace Variation {
enum : u32 { kNone = 0, kObj2World = 1, kRigid = 2, kSkinning = 3, kAlphaTest = 0x10000 };
}

// The key of a variation name: 1 for "o2w", else 2 for "rigid", else 3 for "skinning", else 0; plus
// 0x10000 when it holds "alphatest".
TInternalVariation VariationKeyFromName(const char* name);
// Keys compare by their low 16 bits, and among equal low bits a key below 0x10000 comes first.
struct TVariationLess {
  static u32 Rank(u32 key) { return ((key & 0xFFFFu) << 1) | (key >= 0x10000u ? 1u : 0u); }
  bool operator()(u32 a, u32 b) const { return Rank(a) < Rank(b); }
};

// "None" 0, "Error" 1, "White" 2, "Black" 3, "Normal" 4, "Checker" 5, "ColoredMipmap" 6, else 1.
u32 GetDefaultTextureIndex(const qot::HashStringNS& name);

class CProgramDesc {
 public:
  class CVariationDesc {
   public:
    CVariationDesc() = default;
    CVariationDesc(const char* pixel, u32 pixelLength, const char* vertex, u32 vertexLength, u32 attributeMask);

    const char* GetPixelSource() const { return mPixelSource.data(); }
    const char* GetVertexSource() const { return mVertexSource.data(); }
    u32 GetPixelLength() const { return mPixelLength; }
    u32 GetVertexLength() const { return mVertexLength; }
    u32 GetAttributeMask() const { return mAttributeMask; }

   private:
    // Each text is kept with a zero after its bytes, which the lengths do not count.
    dtl::vector<char> mPixelSource;
    dtl::vector<char> mVertexSource;
    u32 mPixelLength = 0;
    u32 mVertexLength = 0;
    u32 mAttributeMask = 0;
  };

  // Parameter names in the order of their texts, letter case kept and compared.
  struct TNameLess {
    bool operator()(const qot::HashStringCS& a, const qot::HashStringCS& b) const;
  };
  using TNames = dtl::set<qot::HashStringCS, TNameLess>;

  void AddName(const qot::HashStringCS& name);
  // False, with nothing added, when a variation of an equal key is there (the first one stays).
  bool AddVariation(TInternalVariation key, const CVariationDesc& variation);
  // The variation of the key; with exactly one variation, that one whatever the key; else null.
  const CVariationDesc* FindVariation(TInternalVariation key) const;
  u32 GetVariationCount() const { return mVariations.size(); }
  const TNames& GetNames() const { return mNames; }

  // Reads "Properties" and "Variations"; false when "Variations" is missing or a variation lacks its
  // "VS", "FS" or "Streams" (earlier variations stay).
  bool LoadDescription(const resLock& description);

 private:
  TNames mNames;
  dtl::sorted_vector<u32, CVariationDesc, TVariationLess> mVariations;
};

}  // namespace qoz::gal
