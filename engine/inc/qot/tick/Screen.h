#pragma once
// Screen parameters: the drawable surface as the platform reports it, the design resolution the game
// asked for, and the quarter turn between them that drawing and touch input both follow.
#include "qot/types.h"

namespace qoz::qot {

struct TScreenPoint {
  int x = 0;
  int y = 0;
};

struct TScreenPointF {
  float x = 0.0f;
  float y = 0.0f;
};

enum EScreenOrientation : s32 {
  EScreenOrientation_Unset = 0,
  EScreenOrientation_Portrait = 1,
  EScreenOrientation_Landscape = 2,
};

// The platform's answer to "how large is the drawing view really"; it may replace both values.
using TSurfaceSizeQuery = void (*)(int& width, int& height);
void SetSurfaceSizeQuery(TSurfaceSizeQuery query);

void SetVirtualScreenSize(int width, int height);
void SetScreenSize(int width, int height);
void SetScreenFlip(bool flip);
bool GetScreenFlip();

int GetSurfaceWidth();
int GetSurfaceHeight();
EScreenOrientation GetSurfaceOrientation();
EScreenOrientation GetRequestedOrientation();

int GetScreenWidth();
int GetScreenHeight();
float GetScreenAspect();
int GetVirtualWidth();
int GetVirtualHeight();

// Quarter turns from the surface to the screen: 0 none, 1 90 degrees, 2 180, 3 270.
int GetScreenRotationMode();
// 16 floats, row after row.
const float* GetScreenRotationMatrix();

TScreenPointF VirtualToScreen(TScreenPointF p);
TScreenPoint ScreenToVirtual(TScreenPoint p);
TScreenPointF DeviceToScreen(TScreenPointF p);

// Back to the state at program start (all sizes 0, no flip, identity); for tests and restarts.
void ResetScreenParameters();

}  // namespace qoz::qot
