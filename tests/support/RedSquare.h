#pragma once
// A frame callback that paints a 16 x 16 red square 8 pixels from the left and 4 from the top of the
// main render target, so a captured frame shows where its rows and crop went.
#include "gal/CRenderAPI.h"
#include "gal/CRenderTarget.h"
#include "gfx/api/CAPI.h"
#include "numeric/GColor.h"

namespace qoz::test {

struct TRedSquare {
  void Draw(unsigned) {
    gal::CRenderTarget* target = gfx::CAPI::Get()->GetRenderAPI()->GetMainTarget();
    target->SetScissor(gal::TViewport{8, 4, 16, 16});
    target->Clear(GColor<float>(1.0f, 0.0f, 0.0f, 1.0f), 1.0f, 0, 1);
    gal::TViewport full;
    target->GetViewport(full);
    target->SetScissor(full);
    ++draws;
  }
  int draws = 0;
};

}  // namespace qoz::test
