#pragma once
// Materials and the common head of every visual description, read from and written to resource
// dictionaries:
//   material:  { .ShaderType @"shaders/lit.shd" .ShaderParams { .Tint [ 1 0 0 1 ] .Diffuse @"t.tex" } }
//   visual:    { .type visStd .Materials { .body { ...material... } .glass { ... } } ... }
// A parameter value is read by the type the shader declares for it; names the shader does not
// declare are ignored. The writers serve the tools that save edited scenes.
#include "gfx/api/CMaterial.h"
#include "qot/tasks/CTaskQueue.h"
#include "res/CEditResRef.h"
#include "res/resLock.h"

namespace qoz::gfx {

class CVisual;

// Fills the material's declared parameters from the "ShaderParams" dictionary. False for an inline
// texture table that cannot be converted or a parameter of a type with no description form.
bool LoadMaterialParams(const resLock& params, CMaterial& material);
// "shadertype" and "shaderparams" into the dictionary; true.
bool SaveMaterial(const CMaterial& material, res::CEditResRef& dict);

// The "Materials" list onto the visual, in order. False at the first material whose shader is not
// a file id that loads, or that cannot be made; the materials before it stay.
bool LoadVisualMaterials(const resLock& description, CVisual& visual, const resLock& parent,
                         const qotTaskQueue& queue);
// "type" and "Materials"; false when a material could not be written.
bool SaveVisualHeader(const CVisual& visual, res::CEditResRef& dict);

}  // namespace qoz::gfx
