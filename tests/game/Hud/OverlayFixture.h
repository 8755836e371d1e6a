#pragma once
// The HUD overlays over the real GUI (HudTest's headless fixture): elements made straight from a
// configuration text, drawing through a drawer that records every call before the HUD carpet draws
// it, and a camera of the test's in place of the engine's main camera.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Data/CStatsTable.h"
#include "Data/StatIds.h"
#include "Entities/CEntity.h"
#include "Entities/CEntityDesc.h"
#include "Entities/EntityMessages.h"
#include "Game/CTagList.h"
#include "Hud/HudProjection.h"
#include "gfx/api/CScnCam.h"
#include "gfx/api/CWorld.h"
#include "game/Data/DataTestRes.h"
#include "game/Hud/HudFixture.h"

namespace qoz::test {

using V2 = GVec2<float>;
using V3 = GVec3<float>;

struct TDrawCall {
  enum EKind { kSprite, kClipped, kFill, kNumber, kSeparator, kMode } kind;
  V2 at;
  V2 size;  // the sprite's or the rectangle's
  GColor<float> colour;
  float angle = 0.0f;
  V2 scale{1.0f, 1.0f};
  s32 value = 0;
  V2 clipMax;

  TDrawCall(EKind k, const V2& p, const V2& s, const GColor<float>& c, float a = 0.0f, const V2& sc = V2(1, 1))
      : kind(k), at(p), size(s), colour(c), angle(a), scale(sc) {}
};

// Records each call and passes it on to the HUD carpet.
class RecordingDrawer : public game::IHUDDrawer {
 public:
  explicit RecordingDrawer(game::IHUDDrawer* inner) : mInner(inner) {}
  void GetAtlasName(qot::HashStringNS& out) const override { mInner->GetAtlasName(out); }
  void GetAlternateAtlasName(qot::HashStringNS& out) const override { mInner->GetAlternateAtlasName(out); }
  float GetAlternateAtlasScale() const override { return mInner->GetAlternateAtlasScale(); }
  void DrawSprite(const V2& p, const gfxGuiSpriteDesc& s, const GColor<float>& c, float angle, const V2& scale,
                  float rot) override {
    calls.push_back(TDrawCall(TDrawCall::kSprite, p, V2(s.mWidth, s.mHeight), c, angle, scale));
    mInner->DrawSprite(p, s, c, angle, scale, rot);
  }
  void DrawSpriteClipped(const V2& lo, const V2& hi, const V2& p, const gfxGuiSpriteDesc& s,
                         const GColor<float>& c) override {
    TDrawCall call{TDrawCall::kClipped, p, V2(s.mWidth, s.mHeight), c};
    call.clipMax = hi;
    calls.push_back(call);
    mInner->DrawSpriteClipped(lo, hi, p, s, c);
  }
  void FillRect(const V2& p, s32 w, s32 h, const GColor<float>& c) override {
    calls.push_back(TDrawCall(TDrawCall::kFill, p, V2(float(w), float(h)), c));
    mInner->FillRect(p, w, h, c);
  }
  float DrawNumber(const V2& p, s32 v, const GColor<float>& c, s32 font, s32 digits, bool two) override {
    TDrawCall call{TDrawCall::kNumber, p, V2(), c};
    call.value = v;
    calls.push_back(call);
    return mInner->DrawNumber(p, v, c, font, digits, two);
  }
  float DrawString(const V2& p, const char* t, const GColor<float>& c, s32 font) override {
    return mInner->DrawString(p, t, c, font);
  }
  float DrawSeparator(const V2& p, const GColor<float>& c, s32 font, bool colon) override {
    calls.push_back(TDrawCall(TDrawCall::kSeparator, p, V2(), c));
    return mInner->DrawSeparator(p, c, font, colon);
  }
  void MakeTextSprite(gfxGuiSpriteDesc& out, const char* text, s32 width, s32 font, s32 effect, s32* size) override {
    texts.push_back(text ? text : "");
    mInner->MakeTextSprite(out, text, width, font, effect, size);
  }
  s32 GetFontLineHeight(s32 font) const override { return mInner->GetFontLineHeight(font); }
  s32 GetFontId(s32 font) const override { return mInner->GetFontId(font); }
  void SetAlpha(float a) override { mInner->SetAlpha(a); }
  void MeasureNumber(V2& out, s32 v, s32 font, s32 digits, bool two) const override {
    mInner->MeasureNumber(out, v, font, digits, two);
  }
  void MeasureString(V2& out, const char* t, s32 font) const override { mInner->MeasureString(out, t, font); }
  V2 GetReferenceResolution() const override { return mInner->GetReferenceResolution(); }
  V2 GetScale() const override { return mInner->GetScale(); }
  float GetReferenceDpi() const override { return mInner->GetReferenceDpi(); }
  float GetDpiScale() const override { return mInner->GetDpiScale(); }
  void DrawQuesito(float x, float y, const gfxGuiSpriteDesc& s, float w, float h, float fill, bool inv) override {
    mInner->DrawQuesito(x, y, s, w, h, fill, inv);
  }
  void SetSpriteMode(s32 mode) override {
    TDrawCall call{TDrawCall::kMode, V2(), V2(), GColor<float>()};
    call.value = mode;
    calls.push_back(call);
    mInner->SetSpriteMode(mode);
  }

  std::vector<TDrawCall> Of(TDrawCall::EKind kind) const {
    std::vector<TDrawCall> out;
    for (const TDrawCall& c : calls)
      if (c.kind == kind) out.push_back(c);
    return out;
  }

  std::vector<TDrawCall> calls;
  std::vector<std::string> texts;

 private:
  game::IHUDDrawer* mInner;
};

inline gfxScnCam& TestCamera() {
  static gfxScnCam camera;
  return camera;
}
inline gfxScnCam ReadTestCamera() { return TestCamera(); }

struct TestEntity {
  game::CEntity entity;
  game::CStatsTable* stats = nullptr;
  TestEntity(s32 type, s32 id, std::initializer_list<const char*> descTags = {},
             std::initializer_list<const char*> tags = {}) {
    entity.mId = id;
    entity.mDescription = cfg::CreateObject<game::CEntityDesc>(0);
    entity.mDescription->mType = type;
    for (const char* t : descTags) entity.mDescription->AddTag(game::CEntityDesc::TName(t), 0);
    stats = cfg::CreateObject<game::CStatsTable>(0, {}, "test");
    entity.AddComponent(stats);
    stats->RegisterCallbacks(&entity.mChannel);
    if (tags.size()) {
      auto* list = cfg::CreateObject<game::CTagList>(0);
      for (const char* t : tags) list->Add(game::CTagList::TTag(t));
      entity.AddComponent(list);
    }
  }
};

struct OverlayDeleter {
  void operator()(game::CHUDElement* e) const { cfg::DestroyObject(0, e); }
};

// A 480 x 320 HUD; the camera stands at the origin looking along +y with z up, a vertical field of
// view of 90 degrees: a point 10 ahead and 5 up lands a quarter of the height above the centre.
class OverlayTest : public HudTest {
 protected:
  void SetUp() override {
    HudTest::SetUp();
    game::InitStatIds();
    LoadHud("{ .resolution [ 480 320 ] .Layout @\"hud_layout.txt\" .Elements { .default { } } }", "{ .default { } }");
    mDrawer = std::make_unique<RecordingDrawer>(mHud->GetCarpet()->GetDrawer());
    mCamera = dtl::CRefPtr<gfx::CScnCam>(gfx::CWorld::CreateCamera(NS("hudcam"), nullptr));
    mCamera->SetProjection(float(M_PI / 2), 1.5f, 0.1f, 1000.0f, gfx::CScnCam::kVertical);
    mCamera->SetLookAt(V3(0, 0, 0), V3(0, 10, 0), V3(0, 0, 1));
    TestCamera() = gfxScnCam(mCamera.get());
    game::SetHUDCameraSource(&ReadTestCamera);
  }
  void TearDown() override {
    mElements.clear();
    game::SetHUDCameraSource(nullptr);
    TestCamera() = gfxScnCam();
    mCamera = nullptr;
    mDrawer.reset();
    HudTest::TearDown();
  }
  template <class T>
  T* Make(game::THUDElementCreator maker, const std::string& config) {
    mDocs.push_back(std::make_unique<datatest::TextRes>(config));
    EXPECT_TRUE(mDocs.back()->ok) << config;
    game::CHUDElement* e = maker("overlay", 0, mDocs.back()->root(), mLevel.get(), resLock(), mDrawer.get());
    mElements.emplace_back(e);
    return static_cast<T*>(e);
  }
  void Created(TestEntity& e, const V3& at = V3()) {
    mLevel->SendMessage(game::TMsgEntityCreated{0, &e.entity, game::CPositionDesc(at)});
  }
  // One frame of the element: the calls it made.
  std::vector<TDrawCall> Frame(game::CHUDElement* e, u32 ms) {
    mDrawer->calls.clear();
    mHud->GetCarpet()->BeginFrame();
    e->Update(ms);
    return mDrawer->calls;
  }

  std::unique_ptr<RecordingDrawer> mDrawer;
  dtl::CRefPtr<gfx::CScnCam> mCamera;
  std::vector<std::unique_ptr<datatest::TextRes>> mDocs;
  std::vector<std::unique_ptr<game::CHUDElement, OverlayDeleter>> mElements;
};

}  // namespace qoz::test
