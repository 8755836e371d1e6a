#include "Entities/MovementSmoothing.h"

#include <cmath>

#include "Entities/EntityTypes.h"

namespace qoz::game {

float SmoothingRatePerMs(s32 entityType) { return entityType == ENTITY_TYPE_PLAYER ? 0.03f : 0.015f; }

TMathVec3 SmoothedPosition(const TMathVec3& from, const TMathVec3& to, float h) {
  if (!(h < 1.0f)) return to;
  if (!(h > 0.0f)) return from;
  return from * (1.0f - h) + to * h;
}

TMathQuat YawPitchRotation(float yaw, float pitch) {
  TMathQuat turn, tilt;
  QuatFromAngleZ(turn, yaw);
  QuatFromElevation(tilt, pitch);
  return turn * tilt;
}

float BodyYawForAim(float body, float aim, float twistLimit, bool& resetTorso, bool& keepBody) {
  keepBody = false;
  if (resetTorso) {
    resetTorso = false;
    return aim;
  }
  // A limit below nothing (or no number) from data is no twist at all: the body faces the aim
  // rather than turning past it.
  if (!(twistLimit > 0.0f)) twistLimit = 0.0f;
  const float m = AngleDifference(body, aim);
  if (std::fabs(m) < twistLimit) {
    keepBody = true;
    return body;
  }
  return WrapAngle(m > 0.0f ? aim - twistLimit : aim + twistLimit);
}

}  // namespace qoz::game
