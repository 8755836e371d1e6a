#pragma once
// The names the graphics layer reads in shader sources and descriptions: vertex attributes by stream,
// the standard transform uniforms, parameter types and pixel formats.
#include "sal/types.h"

namespace qoz::sal {

// Stream 1..12 to its GLSL attribute name ("g_vPosData" ...); null outside.
const char* AttributeNameOfStream(u32 stream);
// The stream of an attribute name, compared with case; 13 for any other name.
u32 StreamFromAttributeName(const char* name);
// 0..4 for "g_mObj2World", "g_mWorld2Cam", "g_mWorld2View", "g_mSkinPal", "g_vDebugColor", without case;
// 5 otherwise.
u32 StandardUniformIndex(const char* name);
// 0..10 for "Texture2D", "TextureCUBE", "float", "vec2", "vec3", "vec4", "color", "mat3x3", "mat4x4",
// "Unsigned", "StrId", without case; 255 otherwise.
u32 ParamTypeFromName(const char* name);
// The pixel format value 0..19 of a name, without case; 0 for any other name.
u32 PixelFormatFromName(const char* name);

}  // namespace qoz::sal
