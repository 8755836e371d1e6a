#include "gfx/api/RenderPresetConfig.h"

#include "res/EType.h"

namespace qoz::gfx {

namespace {

bool IdIs(const qot::HashStringNS& id, const char* name) { return id == qot::HashStringNS(name); }

}  // namespace

GColor<float> GetReflectionClearColor(const TRenderPresetParams& settings) { return settings.mReflectionClearColor; }

bool LoadRenderPresetConfig(const resLock& config, TRenderPresetParams& settings) {
  const resLock sorter = config.DictFind("BlendSorter");
  if (sorter.IsValid()) {
    if (sorter.GetType() != res::TYPE_ID) return false;
    const qot::HashStringNS id = sorter.GetId();
    if (IdIs(id, "SortByZ")) settings.mBlendSorter = 1;
    else if (IdIs(id, "SortByLayer")) settings.mBlendSorter = 3;
    else if (IdIs(id, "None")) settings.mBlendSorter = 0;
    else return false;
  }
  const resLock reflection = config.DictFind("Reflection");
  settings.mReflectionEnabled = reflection.DictFind("Enabled").AsBool(settings.mReflectionEnabled != 0) ? 1 : 0;
  settings.mReflectionScale = reflection.DictFind("Scale").AsFloat(settings.mReflectionScale);
  // Three numbers keep the alpha there was.
  settings.mReflectionClearColor = reflection.DictFind("ClearColor").AsColor(settings.mReflectionClearColor);
  const resLock shadows = config.DictFind("Shadows");
  if (shadows.IsValid()) {
    const qot::HashStringNS type = shadows.DictFind("Type").AsId(qot::HashStringNS());
    if (IdIs(type, "ShadowMap")) settings.mShadowTechnique = 1;
    else if (IdIs(type, "Plannar")) settings.mShadowTechnique = 2;
    else if (IdIs(type, "None")) settings.mShadowTechnique = 0;
    else return false;
  }
  return true;
}

}  // namespace qoz::gfx
