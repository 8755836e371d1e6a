#pragma once
// How the presentation turns the motor's fixed-tick placements into smooth motion: the glide towards
// the last placement and the body's turn under an aim that may twist the torso only so far.
#include "Data/GameMath.h"

namespace qoz::game {

// The share of a move covered per millisecond: players finish a move in about 33 ms, others in 67.
float SmoothingRatePerMs(s32 entityType);

// The glide's point after h of the move (h >= 1: arrived).
TMathVec3 SmoothedPosition(const TMathVec3& from, const TMathVec3& to, float h);

// Rotation by yaw about Z, then by pitch with the elevation's sense.
TMathQuat YawPitchRotation(float yaw, float pitch);

// Where the body faces for an aim: it stays put while the aim is within the twist limit, and
// otherwise trails the aim by exactly the limit. A pending torso reset turns the body onto the aim
// (and is consumed). keepBody answers whether the body stayed.
float BodyYawForAim(float body, float aim, float twistLimit, bool& resetTorso, bool& keepBody);

}  // namespace qoz::game
