#include "gfx/visuals/EffectVisuals.h"

#include "gfx/desc/EffectDesc.h"
#include "gfx/visuals/CVisualBoneTail.h"
#include "gfx/visuals/CVisualLensFlare.h"
#include "gfx/visuals/CVisualRay.h"
#include "gfx/visuals/CVisualTail.h"
#include "gfx/visuals/CVisualTrace.h"

namespace qoz::gfx {

namespace {

template <class T, bool (*Reader)(const resLock&, T&, const resLock&, const qotTaskQueue&)>
bool Read(const resLock& description, CVisual& visual, const resLock& parent, const qotTaskQueue& queue) {
  return Reader(description, static_cast<T&>(visual), parent, queue);
}

template <class T, bool (*Writer)(const T&, res::CEditResRef&)>
bool Save(const CVisual& visual, res::CEditResRef& dict) {
  return Writer(static_cast<const T&>(visual), dict);
}

template <class T>
constexpr TEffectKind Kind(bool (*read)(const resLock&, CVisual&, const resLock&, const qotTaskQueue&),
                           bool (*save)(const CVisual&, res::CEditResRef&)) {
  return TEffectKind{&T::GetKindName, &T::Create, &T::Create, &T::Delete, read, save};
}

const TEffectKind kKinds[] = {
    Kind<CVisualTrace>(&Read<CVisualTrace, &LoadTraceDesc>, &Save<CVisualTrace, &SaveTraceDesc>),
    Kind<CVisualTail>(&Read<CVisualTail, &LoadTailDesc>, nullptr),
    Kind<CVisualRay>(&Read<CVisualRay, &LoadRayDesc>, &Save<CVisualRay, &SaveRayDesc>),
    Kind<CVisualBoneTail>(&Read<CVisualBoneTail, &LoadBoneTailDesc>, nullptr),
    Kind<CVisualLensFlare>(&Read<CVisualLensFlare, &LoadLensFlareDesc>,
                           &Save<CVisualLensFlare, &SaveLensFlareDesc>),
};

}  // namespace

const TEffectKind* FindEffectKind(const qot::HashStringNS& kind) {
  for (const TEffectKind& k : kKinds)
    if (k.mName() == kind) return &k;
  return nullptr;
}

const TEffectKind* GetEffectKinds(u32& count) {
  count = u32(sizeof(kKinds) / sizeof(kKinds[0]));
  return kKinds;
}

}  // namespace qoz::gfx
