#pragma once
// The drawing area tree of the GUI: a layout owns one root canvas on its 2D layer and every control a
// nested canvas inside it, opened in drawing order, so the first control lies at the back. A canvas
// knows its origin and clip rectangle (in layout units) and whether anything in its tree changed since
// the last flush. Canvases come from the GUI system's pool.
//
// Drawing into a canvas (rectangles, sprites, texts) and putting the tree onto its 2D layer come with
// the GUI's drawing; until then a canvas keeps its areas and says once, at the first flush of a tree
// with content, that layouts are not drawn yet.
#include "gfx/api/GuiHandles.h"
#include "qot/dtl/vector.h"

namespace qoz::gui {

struct CContext;
class CGuiSystem;

class CCanvas {
 public:
  struct TArea {
    float mX = 0.0f;
    float mY = 0.0f;
    float mWidth = 0.0f;
    float mHeight = 0.0f;
  };

  CCanvas() = default;
  ~CCanvas();
  CCanvas(const CCanvas&) = delete;
  CCanvas& operator=(const CCanvas&) = delete;

  // A root canvas: origin at the area's corner, clip the whole area.
  void Init(CContext* context, const gfxGuiLayer& layer, const TArea& area);

  // Opens a nested canvas inside the innermost open one (this one when none is open) copying its
  // origin and clip, and answers it (null when the pool is exhausted). PopClip closes the innermost.
  CCanvas* PushClip();
  void PopClip();

  // Places the canvas: origin at (x, y) relative to its parent's origin, clipped to both.
  void SetArea(float x, float y, float width, float height);
  // Releases every nested canvas and marks the tree changed.
  void Clear();
  // The owner has drawn it for this frame.
  void EndDraw();
  // Hands a changed tree to its layer; an unchanged tree costs this check only.
  void Flush();
  // Moves the whole tree onto another layer.
  void SetLayer(const gfxGuiLayer& layer);

  const gfxGuiLayer& GetLayer() const { return mLayer; }
  float GetOriginX() const { return mOriginX; }
  float GetOriginY() const { return mOriginY; }
  const TArea& GetClip() const { return mClip; }
  u32 GetChildCount() const { return mChildren.size(); }
  CCanvas* GetChild(u32 i) const { return i < mChildren.size() ? mChildren[i] : nullptr; }
  bool IsChanged() const { return mChanged; }
  // How often the owner has ended a frame of drawing, and the tree was flushed while changed.
  u32 GetDrawCount() const { return mDraws; }
  u32 GetFlushCount() const { return mFlushes; }

 private:
  void MarkChanged();
  CCanvas* Innermost();
  // Depth first over this canvas and every canvas nested in it; the walk never recurses.
  template <class TFn>
  void ForEachInTree(const TFn& fn);

  CContext* mContext = nullptr;
  CCanvas* mParent = nullptr;
  gfxGuiLayer mLayer;
  float mOriginX = 0.0f;
  float mOriginY = 0.0f;
  TArea mClip;
  dtl::vector<CCanvas*> mChildren;
  dtl::vector<CCanvas*> mOpen;  // nested canvases opened through this one and not closed, innermost last
  bool mChanged = true;
  u32 mDraws = 0;
  u32 mFlushes = 0;
};

}  // namespace qoz::gui
