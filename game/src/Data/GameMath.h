#pragma once
// Orientation math, a ray test, a segment projection, 16-bit floats and random numbers shared by the
// entity, level, action, projectile and rendering code.
//
// Z is up, and an unrotated model faces the reference axis (0, -1, 0). A heading turns the reference
// axis about +Z towards +X (heading a faces (sin a, -cos a, 0)); an elevation turns it towards +Z.
// Trigonometry runs in double on the float arguments and rounds back to float.
#include "numeric/GVec.h"
#include "numeric/TQuaternion.h"
#include "qot/types.h"

namespace qoz::game {

using TMathVec2 = GVec2<float>;
using TMathVec3 = GVec3<float>;
using TMathQuat = numeric::TQuaternion<float>;

void QuatFromAngleZ(TMathQuat& out, float angle);
void QuatFromElevation(TMathQuat& out, float angle);
// The reference axis turned by the rotation.
void RotateReferenceAxis(TMathVec3& out, const TMathQuat& q);
float AngleZOfQuat(const TMathQuat& q);
// The shortest rotation from the reference axis onto the unit direction v.
void QuatFromDownTo(TMathQuat& out, const TMathVec3& v);
float AngleOfVector(const TMathVec3& v);
float ElevationOfVector(const TMathVec3& v);
void DirectionFromAngle(TMathVec3& out, float angle);
// b - a, and x, brought into [-pi, pi].
float AngleDifference(float a, float b);
float WrapAngle(float x);
// The unit direction of a heading and an elevation: the inverse of AngleOfVector and ElevationOfVector.
void MakeRotationFromAngles(TMathVec3& out, float heading, float elevation);
// The shortest rotation that turns the unit vector a onto the unit vector b.
void QuatFromTo(TMathQuat& out, const TMathVec3& a, const TMathVec3& b);

// Hits only the front face (where c0, c1, c2 wind the way of the normal), edges and tmax included;
// t is in units of the direction's length and is written only on a hit.
bool RayTriangleIntersect(const TMathVec3& origin, const TMathVec3& direction, const TMathVec3& c0, const TMathVec3& c1,
                          const TMathVec3& c2, float tmax, float& t);
// The point of the segment a-b nearest to p; a for a segment of zero length.
void ClosestPointOnSegment(TMathVec3& out, const TMathVec3& a, const TMathVec3& b, const TMathVec3& p);

// Rounded to nearest, ties away from zero; every NaN becomes 0xFE00. Nothing for null or count 0.
u16* ConvertFloatToHalf(u16* out, const float* in, u32 count);
// Exact; every NaN becomes the bit pattern 0xFFC00000.
float* ConvertHalfToFloat(float* out, const u16* in, u32 count);

// The C library's generator (rand, 0 to 2^31 - 1), seeded from the clock in seconds.
void SeedRandom();
// The same generator from a given seed: the same numbers every run.
void SeedRandom(u32 seed);
// Where the functions below take their numbers: rand unless another source of the same range
// (0 to 2^31 - 1) is installed, so that a test can drive draws no seed reaches. Answers the source
// it replaces; null restores rand.
using TRandomSource = int (*)();
TRandomSource SetRandomSource(TRandomSource source);
// [0, 1)
float RandomUnit();
// [a, b) for a < b.
float RandomFloat(float a, float b);
// [low, high] for low <= high; low == high consumes no random number.
int RandomInt(int low, int high);
// [centre - spread, centre + spread) for the pair {centre, spread}.
float RandomAround(const TMathVec2& centreSpread);

}  // namespace qoz::game
