#include "gfx/api/TRenderQueue.h"

#include "gal/CParams.h"
#include "gal/CRenderManager.h"
#include "gal/CRenderTarget.h"
#include "gfx/api/CAPI.h"
#include "gfx/api/CRenderer.h"
#include "gfx/api/CScnObj.h"
#include "gfx/api/Flags.h"
#include "qot/debug/assert.h"

namespace qoz::gfx {

namespace {

const qot::HashStringConst kForceZ("ForceZ");
const qot::HashStringConst kEye("_Eye");

bool HasBit(u32 mask, s32 bit) { return bit >= 0 && bit < 32 && ((mask >> u32(bit)) & 1u) != 0; }

// A stride below a pointer's size (a 32-bit caller's 4) would read pointers out of halves of two, and
// an end before the begin would count round to billions: such a range draws nothing.
u32 ObjectCount(const gal::TTypedRange<CScnObj*>& objects) {
  if (objects.mBegin == objects.mEnd) return 0;
  const bool sound = objects.mBegin && objects.mEnd > objects.mBegin && objects.mStride >= sizeof(CScnObj*);
  QOZ_ASSERT_MSG(sound, "TRenderParams: the object range needs a begin before its end and a stride of a pointer or more");
  return sound ? objects.Count() : 0;
}

}  // namespace

void PrepareObjects(const TRenderParams& params, gal::CRenderTarget& target) {
  const gal::TTypedRange<CScnObj*>& objects = params.mObjects;
  const u32 count = ObjectCount(objects);
  if (count == 0) return;
  if (objects.mStride == sizeof(CScnObj*)) {
    CScnObj* const* first = &objects[0];
    CScnObj::PrepareForRender(first, first + count, target);
    return;
  }
  for (u32 i = 0; i < count; ++i) CScnObj::PrepareForRender(&objects[i], &objects[i] + 1, target);
}

void TRenderQueue::FindForceZ() {
  if (mForceZPass != -1) return;
  if (gal::CRenderManager* manager = CAPI::GetRenderManager()) mForceZPass = manager->FindPass(kForceZ.Get());
}

void TRenderQueue::Fill(const TRenderParams& params, s32 pass0, s32 pass1, s32 pass2, u32 mode2, u32 mode) {
  for (TRenderBucket& bucket : mBuckets) {
    bucket.mObjects.clear();
    bucket.mPass = -1;
    bucket.mSortMode = 0;
    bucket.mLayerMask = 0xFFFFFFFFu;
  }
  mBuckets[0].mPass = pass0;
  mBuckets[0].mSortMode = mode;
  mBuckets[1].mPass = pass1;
  mBuckets[1].mSortMode = mode;
  if (mode == CScnObj::kSortByLayer && mForceZPass != -1) {
    mBuckets[0].mLayerMask = mBuckets[1].mLayerMask = ~kForceZLayerMask;
    const s32 split[3] = {mForceZPass, pass0, pass1};
    for (u32 b = 2; b < 5; ++b) {
      mBuckets[b].mPass = split[b - 2];
      mBuckets[b].mLayerMask = kForceZLayerMask;
    }
    mBuckets[5].mPass = pass2;
    mBuckets[5].mSortMode = mode2;
  } else {
    mBuckets[2].mPass = pass2;
    mBuckets[2].mSortMode = mode2;
  }

  const gal::TTypedRange<CScnObj*>& objects = params.mObjects;
  const u32 count = ObjectCount(objects);
  for (u32 i = 0; i < count; ++i) {
    CScnObj* object = objects[i];
    if (!object) continue;
    const u32 flags = object->GetFlags();
    if (!(flags & kFlagVisible)) continue;
    const u32 passes = object->GetPassMask();
    const s32 layer = s32((flags & kLayerMask) >> kLayerShift);
    for (TRenderBucket& bucket : mBuckets) {
      if (bucket.mPass == -1 || !HasBit(passes, bucket.mPass) || !HasBit(bucket.mLayerMask, layer)) continue;
      // Out of memory the object is left out of this bucket only; the frame goes on.
      bucket.mObjects.push_back(object);
    }
  }
}

void TRenderQueue::SetEye(gal::CRenderTarget& target, const GVec3<float>& eye) {
  gal::CParams* context = target.GetContextParams();
  if (!context) return;
  // The block may have been rebuilt since the slot was found (a lost device): check it still
  // holds "_Eye" before writing through it.
  const u16 definition = CPropDef(kEye.Get(), CPropTypeBuilder<GVec3<float>>::Value()).GetIndex();
  if (mEyeSlot >= 0 && u32(mEyeSlot) < context->GetSlotCount() && context->GetDefinition(u32(mEyeSlot)) == definition) {
    context->SetValue<GVec3<float>>(u32(mEyeSlot), eye, true);
    return;
  }
  mEyeSlot = context->Add<GVec3<float>>(kEye.Get(), eye, true);
}

bool TRenderQueue::Render(const GVec3<float>& eye, const GMat3x4<float>& view, const GMat4x4<float>& projection,
                          gal::CRenderTarget& target, const TRenderParams& params, s32 pass0, s32 pass1, s32 pass2,
                          u32 mode2, u32 mode) {
  PrepareObjects(params, target);
  SetEye(target, eye);
  FindForceZ();
  Fill(params, pass0, pass1, pass2, mode2, mode);
  target.SetView(view);
  target.SetProjection(projection);
  for (TRenderBucket& bucket : mBuckets) {
    if (bucket.mPass == -1 || !target.BeginPass(bucket.mPass)) continue;
    CScnObj::SubmitList(bucket.mObjects.begin(), bucket.mObjects.end(), target, bucket.mSortMode);
    target.EndPass();
  }
  return true;
}

}  // namespace qoz::gfx
