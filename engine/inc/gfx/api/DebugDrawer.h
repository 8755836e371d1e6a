#pragma once
// qoz::gfxDebugDrawer: the engine-wide interface for immediate debug drawing. Every call adds content
// for the current frame to one debug object (gfx/api/CGuiDebugObj.h), which draws it when its layer
// renders and then forgets it. An empty drawer accepts every call and does nothing.
//
// Layers: a world call with the overlay flag goes over everything; otherwise a colour of alpha
// exactly 1 is drawn opaque and any other alpha semitransparent. Screen calls take pixel positions,
// origin top left, y down. A part of a call whose colour has alpha 0 or less is not drawn; an outline
// equal to its fill is drawn as the fill alone.
#include "gfx/api/CGuiDebugObj.h"
#include "gfx/api/GuiHandles.h"
#include "numeric/TQuaternion.h"

namespace qoz {

class gfxDebugDrawer : public gfxGuiObj {
 public:
  using TColor = GColor<float>;

  gfxDebugDrawer() = default;
  explicit gfxDebugDrawer(gfx::CGuiDebugObj* object) : gfxGuiObj(object) {}
  // Empty when given an object of another kind.
  explicit gfxDebugDrawer(const gfxGuiObj& object) : gfxGuiObj(dynamic_cast<gfx::CGuiDebugObj*>(object.Get())) {}
  gfxDebugDrawer(const gfxDebugDrawer&) = default;
  gfxDebugDrawer& operator=(const gfxDebugDrawer&) = default;
  virtual ~gfxDebugDrawer() = default;

  virtual void DrawPoint2D(const GVec2<float>& p, const TColor& colour) const;
  virtual void DrawLine2D(const GVec2<float>& from, const GVec2<float>& to, const TColor& colour) const;
  virtual void DrawTriangle2D(const GVec2<float>& p0, const GVec2<float>& p1, const GVec2<float>& p2,
                              const TColor& outline, const TColor& fill) const;
  virtual void DrawRect2D(const GVec2<float>& min, const GVec2<float>& max, const TColor& outline,
                          const TColor& fill) const;
  virtual void DrawPoint(const GVec3<float>& p, const TColor& colour, int overlay) const;
  virtual void DrawLine(const GVec3<float>& from, const GVec3<float>& to, const TColor& colour, int overlay) const;
  virtual void DrawTriangle(const GVec3<float>& p0, const GVec3<float>& p1, const GVec3<float>& p2,
                            const TColor& outline, const TColor& fill, int overlay) const;
  virtual void DrawAlignedBox(const GVec3<float>& a, const GVec3<float>& b, const TColor& outline, const TColor& fill,
                              int overlay) const;
  virtual void DrawArrowDir(const GVec3<float>& origin, const GVec3<float>& direction, float length,
                            const TColor& colour, int overlay, int solid) const;
  virtual void DrawArrow(const GMat3x4<float>& transform, float length, const TColor& colour, int overlay,
                         int solid) const;
  virtual void DrawAxis(const GMat3x4<float>& transform, float size, const TColor& x, const TColor& y,
                        const TColor& z, int overlay, int asArrows, int solid) const;
  virtual void DrawAxisQuat(const GVec3<float>& position, const numeric::TQuaternion<float>& rotation, float size,
                            const TColor& x, const TColor& y, const TColor& z, int overlay, int asArrows,
                            int solid) const;
  virtual void DrawGrid(const GVec3<float>& centre, const GVec3<float>& a, const GVec3<float>& b, float extent1,
                        float extent2, u32 cells1, u32 cells2, const TColor& outline, const TColor& fill,
                        int overlay) const;
  virtual void DrawQuad(const GVec3<float>& p0, const GVec3<float>& p1, const GVec3<float>& p2,
                        const GVec3<float>& p3, const TColor& outline, const TColor& fill, int overlay) const;
  virtual void DrawQuadTransformed(const GMat3x4<float>& transform, const GVec3<float>& p0, const GVec3<float>& p1,
                                   const GVec3<float>& p2, const GVec3<float>& p3, const TColor& outline,
                                   const TColor& fill, int overlay) const;
  virtual void DrawBox(const GMat3x4<float>& transform, const GVec3<float>& min, const GVec3<float>& max,
                       const TColor& outline, const TColor& fill, int overlay) const;
  virtual void DrawBoxHalfExtents(const GMat3x4<float>& transform, const GVec3<float>& halfExtents,
                                  const TColor& outline, const TColor& fill, int overlay) const;
  virtual void DrawGeoSphereAt(const GVec3<float>& position, float radius, const TColor& outline, const TColor& fill,
                               int overlay) const;
  virtual void DrawGeoSphere(const GMat3x4<float>& transform, float radius, const TColor& outline,
                             const TColor& fill, int overlay) const;
  virtual void DrawSphereAt(const GVec3<float>& position, float radius, const TColor& outline, const TColor& fill,
                            int overlay, u32 segments) const;
  virtual void DrawSphere(const GMat3x4<float>& transform, float radius, const TColor& outline, const TColor& fill,
                          int overlay, u32 segments) const;
  virtual void DrawCapsule(const GMat3x4<float>& transform, float radius, float height, const TColor& outline,
                           const TColor& fill, int overlay) const;
  virtual void DrawCylinder(const GMat3x4<float>& transform, float radius1, float radius2, float height, bool cap1,
                            bool cap2, const TColor& outline, const TColor& fill, int overlay) const;
  virtual void DrawDisk(const GMat3x4<float>& transform, float radius, const TColor& outline, const TColor& fill,
                        int overlay) const;
  virtual void DrawText2D(const GVec2<float>& position, const char* text, int centred, const TColor& colour,
                          float scale) const;
  virtual void DrawText3D(const GVec3<float>& position, const char* text, float size, const TColor& colour,
                          int centred, int overlay) const;
  virtual u32 GetCharWidth() const;
  virtual u32 GetCharHeight() const;
  virtual GVec2<float> GetScreenSize() const;
  virtual GVec2<float> GetCharSize() const;

  gfx::CGuiDebugObj::TRef GetDebugObj() const { return gfx::CGuiDebugObj::TRef(Self()); }
  void Clear(int force = 0) const {
    if (gfx::CGuiDebugObj* s = Self()) s->Clear(force);
  }
  bool LockSimplePrimitives(u32 count, s32 kind, s32 layer, gfx::CGuiDebugObj::TStreamWriter& positions,
                            gfx::CGuiDebugObj::TStreamWriter& colours) const {
    gfx::CGuiDebugObj* s = Self();
    return s && s->LockSimplePrimitives(count, kind, layer, positions, colours);
  }
  bool UnlockSimplePrimitives() const {
    gfx::CGuiDebugObj* s = Self();
    return s && s->UnlockSimplePrimitives();
  }
  // Sets the debug font up once (mode 1 font A, else font B; effect 0 none, 1 outline, else shadow).
  bool InitText(s32 mode, const TColor& effectColour, s32 effect) const {
    gfx::CGuiDebugObj* s = Self();
    return s && s->GetTextHandler().InitText(mode, effectColour, effect);
  }
  // The engine's font: font B with a near-black outline of one pixel.
  bool SetupFont() const { return InitText(0, TColor(1, 1, 1, 0), 1); }
  void AddTexture(const galTexture& texture, const GVec2<float>& position, const GVec2<float>& size, u8 stay,
                  u8 showAlpha) const {
    if (gfx::CGuiDebugObj* s = Self()) s->AddTexture(texture, position, size, stay, showAlpha);
  }
  void RemoveTexture(const galTexture& texture) const {
    if (gfx::CGuiDebugObj* s = Self()) s->RemoveTexture(texture);
  }

 private:
  gfx::CGuiDebugObj* Self() const { return static_cast<gfx::CGuiDebugObj*>(mPtr.get()); }
  // Points, lines or triangles written vertex by vertex; positions of screen calls get z = 0.
  void Simple(s32 kind, s32 layer, const GVec3<float>* points, u32 count, u32 colour) const;
  // The fill of kind (0 triangles) and the outline edges (pairs of points).
  void FillAndOutline(const GVec3<float>* fill, u32 fillCount, const GVec3<float>* edges, u32 edgeCount,
                      const TColor& outline, const TColor& fillColour, int overlay, bool screen) const;
  template <class TDesc>
  void Shape(s32 kind, const TDesc& desc, const GMat3x4<float>& transform, const TColor& outline, const TColor& fill,
             int overlay, bool outlineFromFill) const;
};

}  // namespace qoz
