#include "gfx/api/AnimLayerFades.h"

#include <cmath>

namespace qoz::gfx {
namespace {

int NotNegative(int v) { return v > 0 ? v : 0; }
int Smaller(int a, int b) { return a < b ? a : b; }

// Ramp positions are kept pre-divided by the ramp's own speed; a different player speed rescales.
int TicksLeft(const anm::TFadeRamp& ramp, float speed) {
  const int left = ramp.GetEnd() - ramp.GetPosition();
  const float s = std::fabs(speed);
  if (!(s > 0)) return anm::kNoTimeLimit;
  if (s == ramp.GetSpeed()) return left;
  return anm::ToInt(float(left) * ramp.GetSpeed() / s);
}

}  // namespace

void TLayerFades::Reset() {
  mIn.Init(1.0f, 0, 0);
  mOut.Init(0.0f, 0, 0);
}

void TLayerFades::Play(int length, int fadeIn, int fadeOut) {
  length = NotNegative(length);
  const int in = Smaller(NotNegative(fadeIn), length);
  const int out = Smaller(NotNegative(fadeOut), length);
  mIn.Init(in < 1 ? 1.0f : 0.0f, 0, in);
  mOut.Init(0.0f, length - out, out);
}

void TLayerFades::FadeOut(int ticks) {
  const float v = mOut.GetWeight();
  if (!(v < 1.0f)) return;
  mOut.Init(ticks > 0 ? v : 1.0f, 0, NotNegative(ticks));
}

void TLayerFades::Advance(int ms, float speed) {
  mIn.Advance(ms, speed);
  mOut.Advance(ms, speed);
}

float TLayerFades::GetFactor() const {
  const float in = mIn.GetWeight();
  const float out = 1.0f - mOut.GetWeight();
  const float f = in < out ? in : out;
  return f > 0 ? (f < 1 ? f : 1.0f) : 0.0f;
}

int TLayerFades::GetNextEventTime(int playerNext, float speed) const {
  if (IsFadedOut()) return anm::kNoTimeLimit;
  int t = playerNext;
  for (const anm::TFadeRamp* ramp : {&mIn, &mOut})
    if (ramp->GetPosition() < ramp->GetEnd()) t = Smaller(t, TicksLeft(*ramp, speed));
  return t;
}

void BlendLayerRoot(anmTransform& into, const anmTransform& layer, float weight) {
  if (!(weight > 0)) return;
  if (weight >= 1) {
    into = layer;
    return;
  }
  into.position = into.position + (layer.position - into.position) * weight;
  numeric::TQuaternion<float> q = layer.rotation;
  if (numeric::Dot(into.rotation, q) < 0) q = -q;
  into.rotation = into.rotation + (q - into.rotation) * weight;
  numeric::Normalize(into.rotation);
}

}  // namespace qoz::gfx
