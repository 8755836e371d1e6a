#pragma once
// Render-state blocks of shader descriptions: a dictionary of named states read into a pixel mode.
//   { .DepthFunc LEqual .BlendMode Modulate .CullFace None .StencilMode { .Func Equal .DepthPass Incr }
//     .AlphaTest true .DepthWrite false .StencilEnabled true .ColorWrite true }
// Every key is optional; an absent key keeps the state's value, except inside a face block, whose
// absent keys take the defaults Func "Always" and the operations "Keep".
#include "gal/TPixelMode.h"

namespace qoz {
class resLock;
}

namespace qoz::gal {

// 1 with the block applied to state; 0, state untouched, when a value name is outside its table.
int ReadRenderStates(const resLock& block, TPixelMode& state);
int ReadStencilFace(const resLock& block, TStencilFace& face);

// The codes of the names, without case; -1 for a name outside the table.
s32 CompareFunctionFromName(const char* name);
s32 StencilOperationFromName(const char* name);
s32 BlendModeFromName(const char* name);
s32 CullFaceFromName(const char* name);

}  // namespace qoz::gal
