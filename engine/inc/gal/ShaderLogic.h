#pragma once
// Shader logic: the commands a pass's logic (a program of the engine's command language) runs with
// besides the base ones. A logic looks at parameter values and the geometry's vertex format and
// returns the variation index its pass draws with:
//   ( If ( HasTexture ( Get Diffuse ) ) [ ( Return 1 ) ] )
//   ( SelectLOD ( Get LOD 2 ) 10.0 [ ( Return 0 ) ] [ ( Return 2 ) ] )
// "Get" (name [, table]) reads a parameter of table 0 (global), 1 (the shader's own, the default) or 2
// (primitive); "HasTexture", "IsValid" and "HasAlpha" test textures (and colours); "HasSemantics"
// tests the vertex format against a mask or a list of stream names; "SelectLOD" runs the branch of
// the first threshold above its value; "AddVariation" asks for a variation to be prepared.
#include "qot/types.h"

namespace qoz::qot {
class Types;
}

namespace qoz::gal {

class CParams;

namespace Shader {
enum ETable : u32 { kGlobal = 0, kLocal = 1, kPrimitive = 2, kNoTable = 3 };
}

// The context a logic compiles against (the blocks only) and runs with.
struct CLogicData {
  static constexpr u32 kVariationRequestBits = 1024;

  CParams* mBlocks[3] = {nullptr, nullptr, nullptr};
  u32 mVertexFormat = 0;
  u32 mVariationRequests[kVariationRequestBits / 32] = {};

  bool IsVariationRequested(u32 index) const {
    return index < kVariationRequestBits && ((mVariationRequests[index >> 5] >> (index & 31)) & 1u);
  }
  void ClearVariationRequests() {
    for (u32& word : mVariationRequests) word = 0;
  }
};

// Adds the seven logic commands to a command set whose owner data is a CCompilerData.
void AddShaderLogicCommands(qot::Types& commands);

}  // namespace qoz::gal
