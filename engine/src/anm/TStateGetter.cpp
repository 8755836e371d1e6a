#include "anm/TStateGetter.h"

namespace qoz::anm {

TStateGetter::TStateGetter(const CAnimPlayerRef& player) : mAnim(player) {}
TStateGetter::TStateGetter(const CRootPlayerRef& player) : mRoot(player) {}
TStateGetter::TStateGetter(const CFadeQueueRef& queue) : mQueue(queue) {}

TPlayState* TStateGetter::State() const {
  if (CAnimPlayer* p = mAnim.Get()) return p->GetState();
  if (CRootPlayer* p = mRoot.Get()) return p->GetState();
  if (CFadeQueue* q = mQueue.Get()) return q->GetState();
  return nullptr;
}

void TStateGetter::SetTime(int ms) {
  if (TPlayState* s = State()) s->clock.SetTime(ms);
}

void TStateGetter::SetSpeed(float speed) {
  if (TPlayState* s = State()) s->params.speed = speed;
}

float TStateGetter::GetSpeed() const {
  const TPlayState* s = State();
  return s ? s->params.speed : 0.0f;
}

float TStateGetter::GetTime() const {
  const TPlayState* s = State();
  return s ? s->clock.GetTime() : 0.0f;
}

int TStateGetter::GetTimeLeft() const {
  TPlayState* s = State();
  return s ? s->clock.GetTimeLeft(s->params.speed) : 0;
}

bool TStateGetter::IsFinished() const {
  TPlayState* s = State();
  return !s || (!s->params.loop && s->clock.GetTimeLeft(s->params.speed) <= 0);
}

u32 TStateGetter::GetLength() const {
  const TPlayState* s = State();
  return s ? u32(s->clock.GetLength()) : 0;
}

u32 TStateGetter::GetFrameCount() const {
  const TPlayState* s = State();
  return s && s->clock.GetLastFrame() ? s->clock.GetLastFrame() + 1 : 0;
}

CAnimResRef TStateGetter::GetHeaderRes() const {
  const TPlayState* s = State();
  return s && s->animation.IsValid() ? CAnimResRef(s->animation->GetHeaderOwner()) : CAnimResRef();
}

}  // namespace qoz::anm
