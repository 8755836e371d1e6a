#pragma once
// The matrices cameras and render phases are built from: perspective, off-centre and orthographic
// projections, look-at views, planar reflection and the oblique near plane of mirrored cameras,
// translation and scale, and spherical-harmonic lighting as shader constants.
//
// Matrices are row-major with points as column vectors (translation in the last column); eye space
// is right-handed and the eye looks down its negative z axis. A builder that would divide by zero
// (a field of view of 0, an aspect of 0, left = right, bottom = top, near = far, an eye on its
// target or up along the view direction) reports an assertion, leaves the output untouched and
// answers false.
#include "numeric/GMat.h"
#include "numeric/GVec.h"
#include "qot/types.h"

namespace qoz::gfx {

bool BuildPerspectiveFovY(float fovY, float aspect, float nearZ, float farZ, GMat4x4<float>& out);
bool BuildPerspectiveFovX(float fovX, float aspect, float nearZ, float farZ, GMat4x4<float>& out);
bool BuildFrustum(float left, float right, float bottom, float top, float nearZ, float farZ, GMat4x4<float>& out);
// The depth row ends in +(n + f)/(f - n), the sign every consumer of these matrices expects.
bool BuildOrtho(float left, float right, float bottom, float top, float nearZ, float farZ, GMat4x4<float>& out);
bool BuildLookAt(const GVec3<float>& eye, const GVec3<float>& target, const GVec3<float>& up, GMat4x4<float>& out);
bool BuildLookAt(const GVec3<float>& eye, const GVec3<float>& target, const GVec3<float>& up, GMat3x4<float>& out);
// Plane (a, b, c, d) with a unit normal: a·x + b·y + c·z + d = 0.
void BuildPlaneReflection(const GVec4<float>& plane, GMat3x4<float>& out);
// Replaces the projection's depth row so its near plane is the world plane seen through view. False,
// projection untouched, when the eye is not on the plane's front side (or the projection cannot
// carry the plane).
bool ApplyObliqueNearPlane(const GVec4<float>& plane, const GMat3x4<float>& view, GMat4x4<float>& projection);
void BuildTranslation(const GVec3<float>& v, GMat4x4<float>& out);
void BuildScale(const GVec3<float>& v, GMat4x4<float>& out);
// Pixel coordinates of a width x height screen (origin top left, y down) to clip space:
// x' = 2x/W - 1, y' = 1 - 2y/H; a side of 0 or less collapses to 0.
GMat4x4<float> BuildPixelProjection(int width, int height);

// Nine coefficients of three channels, coefficient by coefficient (r, g, b of coefficient 0 first).
struct TSHConstants {
  // Per channel (red, green, blue): (c1, c2, c3, c0).
  GVec4<float> mLinear[3];
  // Per channel: (c8 - c6, c4, c7, 0, -c8 - c6, c5, 0, 0, 2·c6).
  float mQuadratic[3][9];
};
void SHToShaderConstants(const float coefficients[27], TSHConstants& out);

}  // namespace qoz::gfx
