#include "anm/CRootPlayer.h"

#include "anm/AnmKeys.h"
#include "anm/CAPI.h"
#include "anm/CCodecMgr.h"
#include "anm/CHeadManager.h"
#include "anm/CMemPoolManager.h"
#include "anm/CTransformUtil.h"
#include "anm/FrameOps.h"
#include "anm/THeaderNode.h"

namespace qoz::anm {
namespace {

const qot::HashStringConst kCharacterNode("Character");

}  // namespace

CRootPlayer::~CRootPlayer() {
  if (mCodecs) mCodecs->ReleaseTransform();
  mCodecs = nullptr;
}

void CRootPlayer::OnRelease() {
  CAPI* api = GetAPI();
  if (api && api->GetPoolManager()) api->GetPoolManager()->Release(CMemPoolManager::kRootPlayers, this);
}

void CRootPlayer::Set(const CAnimResRef& animation, const TPlayParams& params) {
  TPlayState state(animation, params);
  CCodecMgr* codecs = animation.IsValid() ? animation->GetCodecMgr() : nullptr;
  if (codecs) codecs->AcquireTransform();
  if (mCodecs) mCodecs->ReleaseTransform();
  mCodecs = codecs;
  mState = state;
  mHasPoseBase = false;
  Bind();
}

void CRootPlayer::Bind() {
  mPositionIndex = mRotationIndex = mScaleIndex = 0;
  mHasPosition = mHasRotation = mHasScale = false;
  const THeaderNode node = THeaderNode(mState.animation).Find(kCharacterNode);
  if (!node.IsValid()) return;
  u32 index = 0;
  if ((mHasPosition = node.GetChannelIndex(keys::kPositions, index))) mPositionIndex = int(index);
  if ((mHasRotation = node.GetChannelIndex(keys::kRotations, index))) mRotationIndex = int(index);
  if ((mHasScale = node.GetChannelIndex(keys::kScales, index))) mScaleIndex = int(index);
}

void CRootPlayer::Advance(int ms) { mState.clock.AdvancePlayer(ms, mState.params.speed, mState.params.loop != 0); }

void CRootPlayer::Sample(anmTransform& out, float frame) {
  out.position = mHasPosition && mCodecs ? mCodecs->GetPosition(frame, u32(mPositionIndex)) : GVec3<float>();
  out.rotation = mHasRotation && mCodecs ? mCodecs->GetRotation(frame, u32(mRotationIndex))
                                         : numeric::TQuaternion<float>::Identity();
  if (mHasPoseBase && (mHasPosition || mHasRotation)) {
    anmTransform t = mPoseBase;
    anmTransform::Compose(t, out);
    out.position = t.position;
    out.rotation = t.rotation;
  }
  if (mState.params.mirror && mHasPosition && mHasRotation && mState.animation.IsValid()) {
    CAPI* api = GetAPI();
    CHeadManager* heads = api ? api->GetHeadManager() : nullptr;
    const int header = mState.animation->GetHeaderIndex();
    // The owner's record, whose mirror data are those of the header's own nodes.
    const CTransformUtil::TValueSet mirror = heads ? heads->GetMirror(header) : CTransformUtil::TValueSet();
    if (u32(mRotationIndex) < mirror.rotations[0].mCount && u32(mPositionIndex) < mirror.positions[0].mCount)
      CTransformUtil::MirrorOnto(out.rotation, out.position, mirror.rotations[0].mData[mRotationIndex],
                                 mirror.positions[0].mData[mPositionIndex]);
  }
  if (mHasScale && mCodecs) out.scale = mCodecs->GetScale(frame, u32(mScaleIndex));
}

void CRootPlayer::SetPoseBase(const GVec3<float>& position, const numeric::TQuaternion<float>& rotation) {
  mPoseBase.position = position;
  mPoseBase.rotation = rotation;
  mHasPoseBase = true;
}

const anmTransform& CRootPlayer::GetRootTransform() {
  Sample(mCurrent, mState.GetFrame());
  const GVec3<float> p = mCurrent.position;
  const float* b = mBaseMatrix;
  mCurrent.position = GVec3<float>(b[0] * p.x + b[1] * p.y + b[2] * p.z, b[3] * p.x + b[4] * p.y + b[5] * p.z,
                                   b[6] * p.x + b[7] * p.y + b[8] * p.z) +
                      mBaseTranslation;
  mCurrent.rotation = mBaseRotation * mCurrent.rotation;
  return mCurrent;
}

anmTransform CRootPlayer::BlendRootTransform(const anmTransform& input, float w) {
  anmTransform out = input;
  const anmTransform r = GetRootTransform();
  if (!(w > 0)) return out;
  if (w >= 1) return r;
  if (mHasPosition) out.position = r.position * w + input.position * (1 - w);
  if (mHasRotation) out.rotation = Mix(input.rotation, r.rotation, w);
  return out;
}

void CRootPlayer::TakeRootMotion(anmTransform& out) {
  out = GetRootTransform();
  Rebase();
}

void CRootPlayer::TakeBlendedRootMotion(anmTransform& out, const anmTransform& input, float w) {
  out = BlendRootTransform(input, w > 0 ? (w < 1 ? w : 1.0f) : 0.0f);
  Rebase();
}

void CRootPlayer::Rebase() {
  if (mState.params.loop) mState.clock.Wrap();
  mState.clock.Advance(0, mState.params.speed);
  anmTransform t;
  Sample(t, mState.GetFrame());
  const numeric::TQuaternion<float>& q = t.rotation;
  mBaseRotation = numeric::Conjugate(q);
  const float x = q.x, y = q.y, z = q.z, w = q.w;
  const float m[9] = {1 - 2 * (y * y + z * z), 2 * (x * y + z * w),     2 * (x * z - y * w),
                      2 * (x * y - z * w),     1 - 2 * (x * x + z * z), 2 * (y * z + x * w),
                      2 * (x * z + y * w),     2 * (y * z - x * w),     1 - 2 * (x * x + y * y)};
  for (u32 i = 0; i < 9; ++i) mBaseMatrix[i] = m[i];
  const GVec3<float> p = t.position;
  mBaseTranslation = -GVec3<float>(m[0] * p.x + m[1] * p.y + m[2] * p.z, m[3] * p.x + m[4] * p.y + m[5] * p.z,
                                   m[6] * p.x + m[7] * p.y + m[8] * p.z);
  mCurrent = anmTransform::Identity();
}

anmTransform CRootPlayerRef::GetTransformAtFrame(float frame) const {
  CRootPlayer* p = Get();
  if (!p) return anmTransform::Identity();
  p->GetState()->clock.SetFrame(frame);
  return p->GetRootTransform();
}

CRootPlayerRef CreateRootPlayer(const CAnimResRef& animation, const TPlayParams& params) {
  CAPI* api = GetAPI();
  if (!animation.IsValid() || !api || !api->GetHeadManager() || !api->GetPoolManager()) return CRootPlayerRef();
  CRootPlayer* player = api->GetPoolManager()->Create<CRootPlayer>(CMemPoolManager::kRootPlayers);
  if (!player) return CRootPlayerRef();
  CRootPlayerRef ref(player, api->GetGeneration());
  player->Set(animation, params);
  return ref;
}

}  // namespace qoz::anm
