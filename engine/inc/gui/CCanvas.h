#pragma once
// The drawing surface of the GUI. Controls never draw at once: they record textured quads, and the
// root canvas of a layout turns the quads of its whole tree into one sprite batch on its 2D layer. A
// quad stays in the batch until the control that recorded it clears its canvas and draws again, so a
// control only redraws when something about it changed, and the batch is rebuilt only on frames
// where something was recorded or cleared.
//
// Canvases form trees: a layout owns one root, every control a nested canvas inside it, and a control
// may open further nested canvases to clip parts of its drawing. Drawing and clip operations go to the
// innermost open canvas. Nested canvases are reused by position across redraws (the first one opened
// after a flush is the first one opened before it), so steady redraws take nothing from the pool.
//
// Coordinates are screen units; a canvas's clip rectangle is relative to its origin and its maximum is
// inclusive: a quad is clipped to (origin + min) .. (origin + max + 1).
#include "gfx/api/CGuiSprite.h"
#include "gfx/api/CGuiSpriteBatch.h"
#include "gfx/api/GuiHandles.h"
#include "numeric/GColor.h"
#include "qot/dtl/vector.h"

namespace qoz::gui {

struct CContext;
class CGuiSystem;

class CCanvas {
 public:
  // An area as the layout hands it out: origin at (mX, mY), clip (0, 0) .. (mWidth, mHeight).
  struct TArea {
    float mX = 0.0f;
    float mY = 0.0f;
    float mWidth = 0.0f;
    float mHeight = 0.0f;
  };
  struct TCanvasComponent {
    CCanvas* mNested = nullptr;
    gfxGuiSprite mSprite;
    u32 mMode = 1;
    u8 mByte = 0;
  };
  struct TStats {
    u32 mRequested = 0;  // draw calls that reached the quad emitter
    u32 mRecorded = 0;   // quads that survived clipping
  };
  enum EGradient : u32 { kGradientLeftToRight = 0, kGradientRightToLeft, kGradientBottomToTop, kGradientTopToBottom };

  CCanvas() = default;
  ~CCanvas();
  CCanvas(const CCanvas&) = delete;
  CCanvas& operator=(const CCanvas&) = delete;

  void Init(CContext* context, const gfxGuiLayer& layer, float x, float y, float minX, float minY, float maxX,
            float maxY);
  void Init(CContext* context, const gfxGuiLayer& layer, const TArea& area) {
    Init(context, layer, area.mX, area.mY, 0.0f, 0.0f, area.mWidth, area.mHeight);
  }

  // ---- drawing (into the innermost open canvas, positions relative to its origin) ----
  void DrawSprite(const gfxGuiSpriteDesc& desc, float x, float y, float width, float height,
                  const GColor<float>& colour, float angle);
  void DrawRect(float x, float y, float width, float height, const GColor<float>& colour);
  // Kinds: EGradient; any other kind records nothing.
  void DrawGradientRect(float x, float y, float width, float height, u32 kind, const GColor<float>& colour);
  void DrawSpriteAt(float x, float y, const gfxGuiSpriteDesc& desc, const GColor<float>& colour, float angle);
  void DrawSpriteRect(float x, float y, const gfxGuiSpriteDesc& desc, float width, float height,
                      const GColor<float>& colour, float angle);
  // A clock-hand wipe of the description centred on (cx, cy): direction 1 shows the part from the
  // progress angle on to 12 o'clock, any other direction the part from 12 o'clock to it. Eight quads,
  // not clipped to the canvas.
  void DrawRadial(float cx, float cy, const gfxGuiSpriteDesc& desc, float width, float height, float progress,
                  s32 direction, const GColor<float>& colour);

  // ---- clipping and nesting ----
  // Opens a nested canvas with that absolute origin and exactly that clip; null when the pool is empty.
  CCanvas* PushClip(float x, float y, float minX, float minY, float maxX, float maxY);
  // Origin moved by (dx, dy); the clip cut to the innermost canvas's (an empty cut is kept empty).
  CCanvas* PushClipRelative(float dx, float dy, float minX, float minY, float maxX, float maxY);
  // The innermost canvas's origin and clip.
  CCanvas* PushClipCopy();
  CCanvas* PushClip() { return PushClipCopy(); }
  // False when no nested canvas was open.
  bool PopClip();
  void SetMode(u32 mode);
  // Origin and clip of this canvas and, recursively, of every canvas nested in it.
  void SetArea(float x, float y, float minX, float minY, float maxX, float maxY);
  void SetLayer(const gfxGuiLayer& layer);

  // ---- clearing and publishing ----
  // Resets the innermost open canvas: its nested canvases go back to the pool, its quads are dropped.
  void Clear();
  // Rebuilds the root's batch when anything in the tree changed; then every canvas of the tree starts
  // opening its nested canvases from the first again.
  void Flush();
  // The root's batch, made on first use and put on the root's layer.
  gfxGuiSpriteBatch GetBatch();

  // ---- reading ----
  const gfxGuiLayer& GetLayer() const { return mLayer; }
  float GetOriginX() const { return mOriginX; }
  float GetOriginY() const { return mOriginY; }
  float GetClipMinX() const { return mMinX; }
  float GetClipMinY() const { return mMinY; }
  float GetClipMaxX() const { return mMaxX; }
  float GetClipMaxY() const { return mMaxY; }
  // The clip as an area: its minimum and its extent.
  TArea GetClip() const { return TArea{mMinX, mMinY, mMaxX - mMinX, mMaxY - mMinY}; }
  u32 GetMode() const { return mMode; }
  const dtl::vector<TCanvasComponent>& GetComponents() const { return mComponents; }
  // The nested canvases among the components, in order.
  u32 GetChildCount() const;
  CCanvas* GetChild(u32 i) const;
  CCanvas* GetParent() const { return mParent; }
  CCanvas* GetOpenChild() const { return mOpenChild; }
  bool IsDirty() const { return mDirty; }
  bool IsChanged() const { return IsTreeDirty(); }
  // Null on nested canvases and when it could not be had.
  const TStats* GetStats() const { return mStats; }

 private:
  CCanvas* Innermost();
  CCanvas* Root();
  CGuiSystem* System() const;
  // Empties this canvas (not its open child): nested canvases back to the pool.
  void Reset();
  bool IsTreeDirty() const;
  void Rebuild(gfxGuiSpriteBatch& batch);
  // Records a quad set up by the caller on the innermost canvas.
  void Record(const gfxGuiSprite& sprite);

  dtl::vector<TCanvasComponent> mComponents;
  CCanvas* mOpenChild = nullptr;
  CCanvas* mParent = nullptr;
  gfxGuiSpriteBatch mBatch;
  CContext* mContext = nullptr;
  gfxGuiLayer mLayer;
  float mOriginX = 0.0f;
  float mOriginY = 0.0f;
  float mMinX = 0.0f;
  float mMinY = 0.0f;
  float mMaxX = 0.0f;
  float mMaxY = 0.0f;
  u32 mMode = 1;
  s32 mOpened = 0;
  s32 mAllocated = 0;
  bool mDirty = true;
  TStats* mStats = nullptr;
};

}  // namespace qoz::gui
