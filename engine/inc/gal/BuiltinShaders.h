#pragma once
// The four shaders that exist without a file: "Debug" (vertex-coloured, with or without a texture),
// "Simple" (a textured surface, opaque or blended), "Blit" (the full-screen copy) and "Gui" (textured
// and vertex-coloured, drawn over everything). Each loader builds in code what a description would
// hold: properties, programs from the back end's built-in sources, variations and pass logic. The
// render manager makes them at start-up and the same loaders rebuild them after a context loss.
#include "gal/CResource.h"

namespace qoz::gal {

bool ReloadShaderDebug(CResource* resource, const dtl::any& argument);
bool ReloadShaderSimple(CResource* resource, const dtl::any& argument);
bool ReloadShaderBlit(CResource* resource, const dtl::any& argument);
bool ReloadShaderGui(CResource* resource, const dtl::any& argument);

}  // namespace qoz::gal
