#include "qot/tick/Screen.h"

#include <cmath>

namespace qoz::qot {
namespace {

struct TScreenParams {
  int mRequestedWidth = 0;
  int mRequestedHeight = 0;
  EScreenOrientation mRequestedOrientation = EScreenOrientation_Unset;
  int mSurfaceWidth = 0;
  int mSurfaceHeight = 0;
  EScreenOrientation mSurfaceOrientation = EScreenOrientation_Unset;
  u8 mFlip = 0;
  int mRotationMode = 0;
  float mRotation[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
};

TScreenParams gScreen;
TSurfaceSizeQuery gSurfaceQuery = nullptr;

EScreenOrientation OrientationOf(int width, int height) {
  return height < width ? EScreenOrientation_Landscape : EScreenOrientation_Portrait;
}

bool OrientationsDiffer() {
  return gScreen.mRequestedOrientation != EScreenOrientation_Unset &&
         gScreen.mRequestedOrientation != gScreen.mSurfaceOrientation;
}

void SetIdentity(float* m) {
  for (int i = 0; i < 16; ++i) m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
}

void UpdateRotation() {
  const bool differ = OrientationsDiffer();
  gScreen.mRotationMode = (gScreen.mFlip ? 2 : 0) + (differ ? 1 : 0);
  float* m = gScreen.mRotation;
  SetIdentity(m);
  if (gScreen.mRotationMode == 0) return;

  const float degrees = 90.0f * float(gScreen.mRotationMode);
  const float theta = degrees * float(M_PI) / 180.0f;
  // A turn about z as the quaternion (0, 0, sin(theta/2), cos(theta/2)) gives it.
  const float z = std::sin(theta * 0.5f);
  const float w = std::cos(theta * 0.5f);
  const float c = 1.0f - 2.0f * z * z;
  const float s = 2.0f * z * w;
  m[0] = c;
  m[1] = -s;
  m[4] = s;
  m[5] = c;
}

// The surface as seen in the requested orientation.
void OrientedSurface(int& width, int& height) {
  width = gScreen.mSurfaceWidth;
  height = gScreen.mSurfaceHeight;
  if (OrientationsDiffer()) {
    width = gScreen.mSurfaceHeight;
    height = gScreen.mSurfaceWidth;
  }
}

}  // namespace

void SetSurfaceSizeQuery(TSurfaceSizeQuery query) { gSurfaceQuery = query; }

void SetVirtualScreenSize(int width, int height) {
  gScreen.mRequestedWidth = width;
  gScreen.mRequestedHeight = height;
  gScreen.mRequestedOrientation = OrientationOf(width, height);
  UpdateRotation();
}

void SetScreenSize(int width, int height) {
  if (width == gScreen.mSurfaceWidth && height == gScreen.mSurfaceHeight) return;
  if (gSurfaceQuery) gSurfaceQuery(width, height);
  gScreen.mSurfaceWidth = width;
  gScreen.mSurfaceHeight = height;
  gScreen.mSurfaceOrientation = OrientationOf(width, height);
  UpdateRotation();
}

void SetScreenFlip(bool flip) {
  gScreen.mFlip = flip ? 1 : 0;
  UpdateRotation();
}

bool GetScreenFlip() { return gScreen.mFlip != 0; }

int GetSurfaceWidth() { return gScreen.mSurfaceWidth; }
int GetSurfaceHeight() { return gScreen.mSurfaceHeight; }
EScreenOrientation GetSurfaceOrientation() { return gScreen.mSurfaceOrientation; }
EScreenOrientation GetRequestedOrientation() { return gScreen.mRequestedOrientation; }

int GetScreenWidth() {
  int w, h;
  OrientedSurface(w, h);
  return w;
}

int GetScreenHeight() {
  int w, h;
  OrientedSurface(w, h);
  return h;
}

float GetScreenAspect() {
  int w, h;
  OrientedSurface(w, h);
  // Before the platform has reported a surface there is no shape; a square keeps projections sane.
  return h != 0 ? float(w) / float(h) : 1.0f;
}

int GetVirtualWidth() {
  return gScreen.mRequestedOrientation != EScreenOrientation_Unset ? gScreen.mRequestedWidth
                                                                   : gScreen.mSurfaceWidth;
}

int GetVirtualHeight() {
  return gScreen.mRequestedOrientation != EScreenOrientation_Unset ? gScreen.mRequestedHeight
                                                                   : gScreen.mSurfaceHeight;
}

int GetScreenRotationMode() { return gScreen.mRotationMode; }
const float* GetScreenRotationMatrix() { return gScreen.mRotation; }

TScreenPointF VirtualToScreen(TScreenPointF p) {
  if (gScreen.mRequestedOrientation == EScreenOrientation_Unset) return p;
  // A zero design size cannot be scaled from; leave the point as it is.
  if (gScreen.mRequestedWidth == 0 || gScreen.mRequestedHeight == 0) return p;
  int sw, sh;
  OrientedSurface(sw, sh);
  return TScreenPointF{p.x * float(sw) / float(gScreen.mRequestedWidth),
                       p.y * float(sh) / float(gScreen.mRequestedHeight)};
}

TScreenPoint ScreenToVirtual(TScreenPoint p) {
  if (gScreen.mRequestedOrientation == EScreenOrientation_Unset) return p;
  int sw, sh;
  OrientedSurface(sw, sh);
  // Touches can arrive before the platform reports its surface; there is nothing to divide by yet.
  if (sw == 0 || sh == 0) return p;
  return TScreenPoint{int(s64(p.x) * gScreen.mRequestedWidth / sw), int(s64(p.y) * gScreen.mRequestedHeight / sh)};
}

TScreenPointF DeviceToScreen(TScreenPointF p) {
  const float w = float(gScreen.mSurfaceWidth);
  const float h = float(gScreen.mSurfaceHeight);
  if (gScreen.mSurfaceWidth == 0 || gScreen.mSurfaceHeight == 0) return p;
  TScreenPointF r = p;
  switch (gScreen.mRotationMode) {
    case 1:
      r.x = w * (h - p.y) / h;
      r.y = h * p.x / w;
      break;
    case 2:
      r.x = w - p.x;
      r.y = h - p.y;
      break;
    case 3:
      r.x = w * p.y / h;
      r.y = h * (w - p.x) / w;
      break;
    default:
      break;
  }
  if (OrientationsDiffer()) {
    r.x *= h / w;
    r.y *= w / h;
  }
  return r;
}

void ResetScreenParameters() {
  gScreen = TScreenParams();
  gSurfaceQuery = nullptr;
}

}  // namespace qoz::qot
