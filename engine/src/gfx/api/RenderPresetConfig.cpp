#include "gfx/api/RenderPresetConfig.h"

#include <cstring>

#include "res/EType.h"

namespace qoz::gfx {

namespace {

bool IdIs(const qot::HashStringNS& id, const char* name) { return id == qot::HashStringNS(name); }

}  // namespace

GColor<float> GetReflectionClearColor(const TRenderPresetParams& settings) {
  float alpha = 0.0f;
  std::memcpy(&alpha, &settings.mWord15, sizeof alpha);
  return GColor<float>(settings.mReflectionValues[0], settings.mReflectionValues[1], settings.mReflectionValues[2],
                       alpha);
}

bool LoadRenderPresetConfig(const resLock& config, TRenderPresetParams& settings) {
  const resLock sorter = config.DictFind("BlendSorter");
  if (sorter.IsValid()) {
    if (sorter.GetType() != res::TYPE_ID) return false;
    const qot::HashStringNS id = sorter.GetId();
    if (IdIs(id, "SortByZ")) settings.mWord7 = 1;
    else if (IdIs(id, "SortByLayer")) settings.mWord7 = 3;
    else if (IdIs(id, "None")) settings.mWord7 = 0;
    else return false;
  }
  const resLock reflection = config.DictFind("Reflection");
  settings.mReflectionEnabled = reflection.DictFind("Enabled").AsBool(settings.mReflectionEnabled != 0) ? 1 : 0;
  settings.mWord16 = reflection.DictFind("Scale").AsFloat(settings.mWord16);
  // Three numbers keep the alpha there was.
  const GColor<float> color = reflection.DictFind("ClearColor").AsColor(GetReflectionClearColor(settings));
  settings.mReflectionValues[0] = color.r;
  settings.mReflectionValues[1] = color.g;
  settings.mReflectionValues[2] = color.b;
  std::memcpy(&settings.mWord15, &color.a, sizeof color.a);
  const resLock shadows = config.DictFind("Shadows");
  if (shadows.IsValid()) {
    const qot::HashStringNS type = shadows.DictFind("Type").AsId(qot::HashStringNS());
    if (IdIs(type, "ShadowMap")) settings.mWord17 = 1;
    else if (IdIs(type, "Plannar")) settings.mWord17 = 2;
    else if (IdIs(type, "None")) settings.mWord17 = 0;
    else return false;
  }
  return true;
}

}  // namespace qoz::gfx
