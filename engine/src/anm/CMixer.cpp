#include "anm/CMixer.h"

#include "anm/CAPI.h"
#include "anm/CMemPoolManager.h"
#include "anm/CPropRegistry.h"

namespace qoz::anm {
namespace {

// The entries a group at pos owns, kept inside the table.
u32 Children(const CPropTable& t, u32 pos) {
  const u32 n = HeaderChildCount(t, pos);
  const u32 room = t.Size() - pos - 1;
  return n < room ? n : room;
}

bool IsHeader(const CPropTable& t, u32 pos) {
  return t.IsType<unsigned>(pos) || t.IsType<anmPropHeader>(pos) || t.IsType<anmBoneHeader>(pos);
}

// The group's node name and weight: a bone header's own; other headers have no name and weight 1.
void GroupOf(const CPropTable& t, u32 pos, const qot::HashStringNS*& name, float& weight) {
  static const qot::HashStringNS kNone;
  const anmBoneHeader* bone = t.GetValue<anmBoneHeader>(pos);
  name = bone ? &bone->name : &kNone;
  weight = bone ? bone->weight : 1.0f;
}

}  // namespace

void CMixer::OnRelease() {
  CAPI* api = GetAPI();
  if (api && api->GetPoolManager()) api->GetPoolManager()->Release(CMemPoolManager::kMixers, this);
}

void CMixer::SetInputs(const CPropTable& destination, const CPropTable& source) {
  if (!destination.SharesBodyWith(mDestination) || !source.SharesBodyWith(mSource)) mDirty = 1;
  mDestination = destination;
  mSource = source;
}

void CMixer::Rebuild() {
  const bool empty = mDestination.IsEmpty() || mSource.IsEmpty();
  if (!mDirty) {
    if (empty) return;
    if (mDestinationLayout == mDestination.GetValues()->GetChangeCounter() &&
        mSourceLayout == mSource.GetValues()->GetChangeCounter())
      return;
  }
  mBinds.Clear();
  CAPI* api = GetAPI();
  const CPropRegistry* registry = api ? api->GetPropRegistry() : nullptr;
  const CPropTable& dst = mDestination;
  const CPropTable& src = mSource;
  for (u32 d = 0; registry && d < dst.Size(); d += Children(dst, d) + 1) {
    if (!IsHeader(dst, d)) continue;
    const qot::HashStringNS* dstName;
    float unused;
    GroupOf(dst, d, dstName, unused);
    // The first source group of the same definition and node name.
    u32 s = 0;
    const qot::HashStringNS* srcName = nullptr;
    float weight = 0;
    for (; s < src.Size(); s += Children(src, s) + 1) {
      if (src.GetDef(s) != dst.GetDef(d)) continue;
      GroupOf(src, s, srcName, weight);
      if (*srcName == *dstName) break;
    }
    if (s >= src.Size() || !(weight > 0)) continue;
    for (u32 dc = d + 1; dc <= d + Children(dst, d); ++dc) {
      for (u32 sc = s + 1; sc <= s + Children(src, s); ++sc) {
        if (src.GetDef(sc) != dst.GetDef(dc)) continue;
        const qot::HashStringNS& property = dst.GetName(dc);
        // Only values of the record's own type are written by its operations.
        const u32 record = registry->FindRecord(property);
        if (record >= registry->GetRecordCount() || registry->GetType(record) != dst.GetType(dc)) break;
        int g = mBinds.FindGrp(property);
        if (g < 0) g = mBinds.AddGrp(property, 1);
        if (g >= 0) mBinds.GetGrp(u32(g))->binds.push_back(TBindMixer{int(sc), int(dc), weight});
        break;
      }
    }
  }
  mDirty = 0;
  if (!dst.IsEmpty()) mDestinationLayout = dst.GetValues()->GetChangeCounter();
  if (!src.IsEmpty()) mSourceLayout = src.GetValues()->GetChangeCounter();
}

void CMixer::Blend(float weight) {
  if (mDestination.IsEmpty() || mSource.IsEmpty()) return;
  Rebuild();
  CAPI* api = GetAPI();
  const CPropRegistry* registry = api ? api->GetPropRegistry() : nullptr;
  if (!registry || !(weight > 0)) return;
  ptable& dst = *mDestination.GetValues();
  const ptable& src = *mSource.GetValues();
  for (u32 i = 0; i < mBinds.Size(); ++i) {
    const CBindList<TBindMixer>::TInfo* g = mBinds.GetGrp(i);
    if (!g || g->binds.empty() || u32(g->record) >= registry->GetRecordCount()) continue;
    const TFrameOps& ops = registry->GetOperations(u32(g->record));
    const TArray<const TBindMixer> binds(g->binds.data(), g->binds.size());
    if (weight >= 1) ops.blendTables(dst, src, binds);
    else ops.blendTablesWithFade(dst, src, binds, weight);
  }
  ++mDestination.GetBody()->mValueCounter;
}

}  // namespace qoz::anm
