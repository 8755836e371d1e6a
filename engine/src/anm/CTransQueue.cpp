#include "anm/CTransQueue.h"

namespace qoz::anm {

CTransQueue::TInfo CTransQueue::Adjust(const TInfo& request, TPlayState* current) const {
  TInfo r = request;
  if (!current) {
    r.fade.transitionPoint = -1.0f;
    r.fade.startWeight = 0.0f;
    r.fade.fadeLength = 0.0f;
    r.fade.rootBlend = 1;
    return r;
  }
  const float limit = current->clock.Normalize(mFadeLimit);
  if (limit < r.fade.fadeLength) r.fade.fadeLength = limit;
  return r;
}

int CTransQueue::GetTimeToHead(TPlayState* current) const {
  if (mRequests.empty()) return kNoTimeLimit;
  const TInfo head = Adjust(mRequests[0], current);
  if (head.fade.transitionPoint < 0 || !current) return 0;
  // The target is scaled by the speed here and again by GetTimeTo: the times stay as they always were.
  const int target = ToInt(head.fade.transitionPoint * float(current->clock.GetEnd()));
  const int t = current->clock.GetTimeTo(target, current->params.speed);
  if (t < 0 && current->params.loop) return ToInt(s64(t) + current->clock.GetLength());
  return t;
}

u32 CTransQueue::Find(int playId) const {
  for (u32 i = 0; i < mRequests.size(); ++i)
    if (mRequests[i].playId == playId) return i;
  return mRequests.size();
}

}  // namespace qoz::anm
