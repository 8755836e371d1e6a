#pragma once
// The texels of a generated lighting texture ("Generic": diffuse lobes in red, specular in green).
#include "qot/types.h"

namespace qoz {
class CPropTable;
}

namespace qoz::gal {

// A new engine buffer of width x height R8G8B8 texels, or null (with the reason in the platform log)
// when the description is not "Generic", its "Size" is below 2 or wider than the device's largest
// texture.
u8* GenerateLightingTexels(const CPropTable& description, u32& width, u32& height);

}  // namespace qoz::gal
