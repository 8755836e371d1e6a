#pragma once
// Asks that the engine's next frame be drawn whole: someone reads it back (a capture, a test's
// frame). A run that spares itself the drawing of frames nobody sees draws this one, with everything
// that goes into it. The request holds until the end of the next frame render of the engine.
namespace qoz::gut {

void RequestFrame();
bool IsFrameRequested();

}  // namespace qoz::gut
