#pragma once
// CGuiDebugObj: the 2D-layer object behind the debug drawer. It collects a frame's debug geometry in
// four layers (0 world opaque, 1 world overlay, 2 world semitransparent, 3 screen), keeps the meshes
// of generated shapes for reuse by description, draws everything in a fixed order when its layer
// renders, and then empties itself. It also holds the debug text queues, the debug font and the
// texture views.
//
// Shapes are recycled by (kind, draw mode, description hash): a frame that draws what the previous
// one drew builds no meshes. Points, lines and triangles of one kind and layer share one vertex list
// and one draw.
#include "gal/CGeometry.h"
#include "gal/CParams.h"
#include "gal/CRenderPrimitive.h"
#include "gal/CShader.h"
#include "gal/galTexture.h"
#include "gfx/api/CGui.h"
#include "gfx/api/CGuiTextHandler.h"
#include "numeric/GColor.h"
#include "numeric/GMat.h"
#include "qot/dtl/rawPool.h"
#include "qot/dtl/vector.h"

namespace qoz::gfx {

class CGuiDebugObj : public CGuiObj {
 public:
  using TRef = dtl::CRefPtr<CGuiDebugObj>;

  enum ELayer : s32 { kWorldOpaque = 0, kWorldOverlay = 1, kWorldSemitransparent = 2, kScreen = 3, kLayerCount = 4 };
  enum ESimpleKind : s32 { kTriangles = 0, kLines = 1, kPoints = 2, kSimpleKindCount = 3 };
  // The shape kinds; 10 to 12 are the simple lists (simple kind + 10).
  enum EKind : s32 { kSphere = 0, kGeoSphere, kBox, kCapsule, kCylinder, kDisk, kCone, kArrow, kAxis, kGrid,
                     kTriangleList, kLineList, kPointList };
  enum ETextRow : u32 { kTextWorld = 0, kTextOverlay = 1, kTextScreen = 2, kTextRowCount = 3 };
  // Screen characters queued per frame at most (16-bit indices of four vertices each).
  static constexpr u32 kMaxScreenChars = 16383;
  static constexpr u32 kPrimitiveChunkBytes = 4096;

  // A generated shape of the frame.
  struct TPrimitive {
    gal::CRenderPrimitive::TRef mRender;
    gal::CGeometry::TRef mGeometry;
    GMat3x4<float> mTransform = GMat3x4<float>::Identity();
    gal::TPrimitiveTransforms mTransforms;
    s32 mKind = 0;
    s32 mDrawMode = 0;
    s32 mLayer = 0;
    u32 mHash = 0;
  };

  // One stream of LockSimplePrimitives: positions are three floats, colours one packed u32.
  struct TStreamWriter {
    u32 mStride = 0;
    u32 mElementSize = 0;
    u8* mFirst = nullptr;
  };

  struct TText2d {
    u32 mColour;
    float mX0, mY0, mX1, mY1;
    u8 mChar;
  };
  struct TText3dCamera {
    u32 mColour;
    GVec3<float> mPosition;
    float mSize;
    s32 mCentred;
    u32 mTextOffset;
  };

  struct TTexture {
    galTexture mTexture;
    float mX, mY, mWidth, mHeight;
    u8 mStay;
    u8 mShowAlpha;
  };

  CGuiDebugObj(const qot::HashStringNS& name, u8 persistent);
  ~CGuiDebugObj() override;
  static TRef Create(const qot::HashStringNS& name, u8 persistent);

  bool Render(gal::CRenderTarget* target) override;

  // Empties the frame's content; a persistent object only with force 1.
  void Clear(s32 force);

  // Room for `count` primitives of the simple kind in the layer; the writers point at the first new
  // vertex. False for a count of 0, a bad kind or layer, or when memory runs out.
  bool LockSimplePrimitives(u32 count, s32 kind, s32 layer, TStreamWriter& positions, TStreamWriter& colours);
  bool UnlockSimplePrimitives();

  // A shape of that kind built from the description (a record of gal::Primitives), coloured, from
  // the reuse cache when one with the same kind, draw mode and description is free. Null when the
  // mesh cannot be built.
  template <class TDesc>
  TPrimitive* AcquirePrimitive(s32 kind, s32 drawMode, s32 layer, const GColor<float>& colour, const TDesc& desc) {
    return Acquire(kind, drawMode, layer, colour, &desc, sizeof(TDesc), dtl::any(desc));
  }
  void AddPrimitive(TPrimitive* primitive);

  // Text (single-line bytes). Nothing is queued for a colour of alpha 0 or without the font.
  void AddText2D(const GVec2<float>& position, const char* text, s32 centred, const GColor<float>& colour, float scale);
  void AddText3D(const GVec3<float>& position, const char* text, float size, const GColor<float>& colour, s32 centred,
                 s32 overlay);
  CGuiTextHandler& GetTextHandler() { return mText; }

  void AddTexture(const galTexture& texture, const GVec2<float>& position, const GVec2<float>& size, u8 stay,
                  u8 showAlpha);
  void RemoveTexture(const galTexture& texture);
  void RemoveTransientTextures();

  // Packs a colour as r | g << 8 | b << 16 | a << 24, each channel held to [0, 1] first.
  static u32 PackColour(const GColor<float>& colour);
  // The column after the text: a tab to the next multiple of 4, a printable byte 1, others 0.
  static u32 EndColumn(const char* text);

  // What the frame holds (tests and diagnostics).
  bool HasContent() const { return mHasContent; }
  u32 GetLayerSize(s32 layer) const { return layer >= 0 && layer < kLayerCount ? mLayers[layer].size() : 0; }
  const TPrimitive* GetLayerPrimitive(s32 layer, u32 i) const { return i < GetLayerSize(layer) ? mLayers[layer][i] : nullptr; }
  u32 GetReuseCacheSize() const { return mReuse.size(); }
  u32 GetPrimitivesBuilt() const { return mAll.size(); }
  // Shapes held in the object's pool of primitives (every one built and not yet destroyed).
  u32 GetPooledPrimitives() const { return mPrimitivePool.count(); }
  u32 GetSimpleVertexCount(s32 kind, s32 layer) const;
  // The packed colour of a vertex of a simple list; 0 past its end.
  u32 GetSimpleColour(s32 kind, s32 layer, u32 vertex) const;
  u32 GetText2DCount() const { return mText2d.size(); }
  const TText2d* GetText2D(u32 i) const { return i < mText2d.size() ? &mText2d[i] : nullptr; }
  u32 GetText3DCount(u32 row) const { return row < 2 ? mText3dCamera[row].size() : 0; }
  u32 GetTextureViewCount() const { return mTextures.size(); }
  // The text primitives of a row holding text this frame, and the quads of each.
  u32 GetTextPrimitivesUsed(u32 row) const { return row < kTextRowCount ? mTextUsed[row] : 0; }
  u32 GetTextQuads(u32 row, u32 i) const;
  bool IsPersistent() const { return mPersistent != 0; }

 private:
  struct TSimpleList {
    dtl::vector<GVec3<float>> mPositions;
    dtl::vector<u32> mColours;
    TPrimitive* mPrimitive = nullptr;  // made at the first draw of the list
    u8 mLocked = 0;
  };
  struct TTextPrimitive {
    gal::CRenderPrimitive::TRef mRender;
    gal::CGeometry::TRef mGeometry;
    GMat3x4<float> mTransform = GMat3x4<float>::Identity();
    gal::TPrimitiveTransforms mTransforms;
  };

  TPrimitive* Acquire(s32 kind, s32 drawMode, s32 layer, const GColor<float>& colour, const void* bytes, u32 size,
                      const dtl::any& desc);
  bool InitPrimitive(TPrimitive& p, s32 kind, s32 drawMode, s32 layer, const dtl::any& desc);
  void FreePrimitive(TPrimitive* p);
  void Colour(TPrimitive& p, u32 packed);
  bool UploadSimpleList(s32 kind, s32 layer);
  void DrawLayerShapes(gal::CRenderTarget& target, s32 layer, const GVec3<float>* eye, u32 sortKey, const char* tag);
  // Draws the layer's lists, triangles, lines and points in that order, with the keys from firstKey
  // on; answers the key after them.
  u32 DrawSimpleLists(gal::CRenderTarget& target, s32 layer, u32 firstKey, const char* tag);

  void PrepareTexts(gal::CRenderTarget& target, CScnCam& camera);
  void PrepareTexts3D(gal::CRenderTarget& target, CScnCam& camera, u32 row);
  void DrawTextString3D(u32 row, const char* text, float scale, s32 centred, u32 colour, const GMat3x4<float>& transform);
  void BuildText2D();
  TTextPrimitive* CreateTextPrimitive(u32 row);
  void ResetTextPrimitives();
  void DrawTexts(gal::CRenderTarget& target, u32 row, u32 sortKey, const char* tag);
  void DrawTextures(gal::CRenderTarget& target);
  // Forgets the queued texts without drawing them.
  void DropTextQueues();

  u8 mPersistent = 0;
  gal::CShader::TRef mShader;
  gal::CParams::TRef mLayerParams[kLayerCount];
  bool mHasContent = false;
  dtl::vector<TPrimitive*> mLayers[kLayerCount];
  dtl::vector<TPrimitive*> mReuse;
  dtl::vector<TPrimitive*> mAll;
  dtl::rawPool mPrimitivePool;
  TSimpleList mSimple[kSimpleKindCount][kLayerCount];

  CGuiTextHandler mText;
  dtl::vector<TText2d> mText2d;
  dtl::vector<TText3dCamera> mText3dCamera[2];
  dtl::vector<char> mChars;
  gal::CParams::TRef mTextParams[kTextRowCount];
  dtl::vector<TTextPrimitive*> mTextPrimitives[kTextRowCount];
  u32 mTextUsed[kTextRowCount] = {};

  dtl::vector<TTexture> mTextures;
  gal::CShader::TRef mViewerShader;
  gal::CParams::TRef mViewerParams;
  s32 mViewerPass = -1;
  bool mViewerReported = false;
};

}  // namespace qoz::gfx
