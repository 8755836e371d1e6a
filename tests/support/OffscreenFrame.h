#pragma once
// Frames drawn offscreen and checked against golden images: the main target is pointed at a pooled
// colour target (and a depth target when asked) of the frame's size, cleared, drawn by the caller,
// read back with the top row first; a golden comparison allows llvmpipe's edge rounding and writes
// the frame it drew next to the test when it does not match.
#include <gtest/gtest.h>
#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "gal/CRenderAPI.h"
#include "gal/CRenderManager.h"
#include "gal/CRenderTarget.h"
#include "numeric/GColor.h"
#include "qot/modules/Services.h"
#include "qot/tick/Screen.h"

namespace qoz::test {

// False when the targets cannot be had or read; rgba holds width x height RGBA texels.
template <class TDraw>
bool DrawOffscreen(gal::CRenderTarget* target, gal::CRenderManager* manager, s32 width, s32 height,
                   u32 depthFormat, const GColor<float>& clear, const TDraw& draw, std::vector<u8>& rgba) {
  gal::CTexture::TRef color = manager->GetTarget(width, height, 2, 0, 0, 0, 0, 0);
  gal::CTexture::TRef depth =
      depthFormat ? manager->GetTarget(width, height, depthFormat, 0, 0, 0, 0, 0) : gal::CTexture::TRef();
  if (!color || !target->PushState()) return false;
  target->SetTargets(color.get(), depth.get());
  target->SetViewport(gal::TViewport{0, 0, width, height});
  bool ok = target->Validate();
  if (ok) {
    target->Clear(clear, 1.0f, 0, 255);
    draw();
    std::vector<u8> bottomUp(size_t(width) * height * 4, 0);
    gal::CRenderTarget::TReadBack rect;
    rect.width = width;
    rect.height = height;
    rect.buffer = bottomUp.data();
    ok = target->ReadPixels(rect);
    rgba.assign(bottomUp.size(), 0);
    const size_t row = size_t(width) * 4;
    for (s32 y = 0; y < height; ++y)
      std::memcpy(rgba.data() + size_t(y) * row, bottomUp.data() + size_t(height - 1 - y) * row, row);
  }
  target->SetTargets(nullptr, nullptr);
  manager->ReleaseTarget(color.get());
  if (depth) manager->ReleaseTarget(depth.get());
  target->PopState();
  return ok;
}

// The render API's main target with the surface and the virtual screen set to a frame's size (the 2D
// layers draw in pixels of the virtual screen) and a frame begun; End ends the frame and puts the
// sizes back. Frames are drawn offscreen on a black clear and read back top row first.
class OffscreenScreen {
 public:
  struct TRGB {
    int r, g, b;
  };
  ~OffscreenScreen() { End(); }
  // False when there is no main target or the frame cannot begin.
  bool Begin(s32 width, s32 height) {
    gal::CRenderAPI* api = qot::GetRenderAPI();
    if (!api || !api->GetMainTarget()) return false;
    mTarget = api->GetMainTarget();
    mManager = api->GetRenderManager();
    mWidth = width, mHeight = height;
    mSurface = GVec2<int>(qot::GetSurfaceWidth(), qot::GetSurfaceHeight());
    mVirtual = GVec2<int>(qot::GetVirtualWidth(), qot::GetVirtualHeight());
    mSized = true;
    qot::SetScreenSize(width, height);
    qot::SetVirtualScreenSize(width, height);
    mBegun = mTarget->BeginFrame(0);
    return mBegun;
  }
  void End() {
    if (mBegun) mTarget->EndFrame(nullptr);
    if (mSized) {
      qot::SetScreenSize(mSurface.x, mSurface.y);
      qot::SetVirtualScreenSize(mVirtual.x, mVirtual.y);
    }
    mBegun = mSized = false;
  }
  template <class TDraw>
  bool Draw(const TDraw& draw, std::vector<u8>& rgba) const {
    return mTarget && DrawOffscreen(mTarget, mManager, mWidth, mHeight, 0, GColor<float>(0.0f, 0.0f, 0.0f, 1.0f),
                                    draw, rgba);
  }
  TRGB At(const std::vector<u8>& rgba, int x, int y) const {
    const u8* p = &rgba[(size_t(y) * size_t(mWidth) + size_t(x)) * 4];
    return TRGB{p[0], p[1], p[2]};
  }

 private:
  gal::CRenderTarget* mTarget = nullptr;
  gal::CRenderManager* mManager = nullptr;
  s32 mWidth = 0, mHeight = 0;
  GVec2<int> mSurface, mVirtual;
  bool mSized = false, mBegun = false;
};

// Fails the test unless at most one pixel in 200 differs from the golden image by more than 8 in a
// channel; then the frame is written to `actual` for inspection.
inline void ExpectGolden(const std::vector<u8>& frame, s32 width, s32 height, const std::string& golden,
                         const std::string& actual) {
  int w = 0, h = 0, channels = 0;
  std::unique_ptr<u8, void (*)(void*)> expected(stbi_load(golden.c_str(), &w, &h, &channels, 4), &stbi_image_free);
  u32 differing = 0;
  int worst = 0;
  if (expected && w == width && h == height) {
    for (size_t i = 0; i < frame.size(); i += 4) {
      int pixelWorst = 0;
      for (size_t c = 0; c < 3; ++c)
        pixelWorst = std::max(pixelWorst, std::abs(int(frame[i + c]) - int(expected.get()[i + c])));
      if (pixelWorst > 8) ++differing;
      worst = std::max(worst, pixelWorst);
    }
  }
  const bool matches = expected && w == width && h == height && differing <= u32(width * height / 200);
  if (!matches) stbi_write_png(actual.c_str(), width, height, 4, frame.data(), width * 4);
  EXPECT_TRUE(expected) << "no golden image at " << golden << "; the frame drawn is in " << actual;
  EXPECT_TRUE(matches) << differing << " pixels differ by more than 8 (worst " << worst << "); the frame drawn is in "
                       << actual;
}

}  // namespace qoz::test
