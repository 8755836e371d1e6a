#include <gtest/gtest.h>

#include "PresentationFixture.h"

namespace qoz::test {
namespace {

// ---- texture parameters and animated objects of a description ----

// A shader with a texture parameter "Diffuse" (default white) beside a float "Gloss", and textures
// of one texel each.
class DressedPresentation : public Presentation {
 protected:
  using TTexture = dtl::CRefPtrConst<gal::CTexture>;
  void SetUp() override {
    Presentation::SetUp();
    std::ifstream shader(std::string(QOZ_TEST_DATA) + "/gfx/desc/lit.shd", std::ios::binary);
    ASSERT_TRUE(shader.good());
    WriteFile("lit.shd", std::string(std::istreambuf_iterator<char>(shader), {}));
    WriteFile("red.tex", "{ .SizeX 1 .SizeY 1 .Format R8G8B8A8 .Mips [ [!4 ff0000ff ] ] }");
    WriteFile("blue.tex", "{ .SizeX 1 .SizeY 1 .Format R8G8B8A8 .Mips [ [!4 0000ffff ] ] }");
    // Three visuals of the same shader, the second with a gloss of its own.
    WriteFile("dressed.obj",
              "{ .Scene { .Childs { .Hero { .Type Object .Properties { .Flags [ Visible Enabled ] }"
              "  .Visuals {"
              "    .skin { .Materials { .a { .ShaderType @\"lit.shd\" } } .Mesh { .PrimType Box } }"
              "    .badge { .Materials { .b { .ShaderType @\"lit.shd\" .ShaderParams { .Gloss 4 } } }"
              "             .Mesh { .PrimType Box } }"
              "    .trim { .Materials { .c { .ShaderType @\"lit.shd\" } } .Mesh { .PrimType Box } } } } } } }");
    WriteFile("gear.vis",
              "{ .scene { .childs [ { .visuals [ { .Materials { .m { .ShaderType @\"lit.shd\" } }"
              "                                    .Mesh { .PrimType Box } } ] } ] } }");
    ASSERT_TRUE(LoadEntities(
        "dressed.txt",
        "{ .entities {"
        "  .dressed { .type player .visuals @\"dressed.obj\""
        "             .shader_params { .Diffuse @\"red.tex\" .Gloss @\"blue.tex\" .Bump @\"blue.tex\""
        "                              .Mask @\"missing.tex\" } }"
        "  .plain { .type enemy .visuals @\"dressed.obj\" } } }"));
  }
  static TTexture Texture(const char* file) { return TTexture(gfx::CManager::Get()->GetTexture(resFileId(file))); }
  static const gal::CTexture* White() {
    return gfx::CAPI::GetRenderManager()->GetDefaultTexture(gal::CRenderManager::kWhite);
  }
  // Each material's "Diffuse" texture, visual by visual, and its gloss.
  struct Look {
    const gal::CTexture* diffuse;
    float gloss;
    bool operator==(const Look&) const = default;
    friend std::ostream& operator<<(std::ostream& out, const Look& l) {
      const char* name = l.diffuse == White() ? "white" : l.diffuse == Texture("red.tex").get() ? "red"
                         : l.diffuse == Texture("blue.tex").get()                               ? "blue"
                                                                                                 : "other";
      return out << name << "/" << l.gloss;
    }
  };
  static std::vector<Look> Looks(const gfxVisual& visual) {
    std::vector<Look> out;
    for (u32 m = 0; m < visual.Get()->GetMaterialCount(); ++m) {
      const gfx::CMaterial::TRef material = visual.Get()->GetMaterialAt(m);
      const s32 diffuse = material->Find<TTexture>(HS("Diffuse"));
      const s32 gloss = material->Find<float>(HS("Gloss"));
      out.push_back({diffuse < 0 ? nullptr : material->GetValue<TTexture>(u32(diffuse)).get(),
                     gloss < 0 ? -1.0f : material->GetValue<float>(u32(gloss))});
    }
    return out;
  }
  static std::vector<Look> Looks(const gfxScnObj& object) {
    std::vector<Look> out;
    for (u32 v = 0; v < object.GetVisualCount(); ++v) {
      const std::vector<Look> some = Looks(object.GetVisual(v));
      out.insert(out.end(), some.begin(), some.end());
    }
    return out;
  }
};

TEST_F(DressedPresentation, TheDescriptionsTexturesGoOnEveryMaterialOfTheObjectAndNoFurther) {
  const TTexture red = Texture("red.tex");
  ASSERT_TRUE(red);
  ASSERT_NE(red.get(), White());
  // One of the same model before and one after the dressed one: their materials share blocks of
  // equal contents with it until it writes its own.
  CEntity* before = Create("plain", 1);
  CEntity* dressed = Create("dressed", 2);
  CEntity* after = Create("plain", 3);
  ASSERT_TRUE(before && dressed && after);
  const gfxScnObj& object = dressed->GetComponent<CEntityCarpet>()->GetSceneObject();
  ASSERT_FALSE(object.IsEmpty());
  ASSERT_EQ(object.GetVisualCount(), 3u);
  // Every material of every visual takes the texture by its parameter's name; a texture entry named
  // after a parameter of another type, one no material has, and a file that does not read leave
  // everything as it was.
  EXPECT_EQ(Looks(object), (std::vector<Look>{{red.get(), 2.0f}, {red.get(), 4.0f}, {red.get(), 2.0f}}));
  const std::vector<Look> undressed{{White(), 2.0f}, {White(), 4.0f}, {White(), 2.0f}};
  EXPECT_EQ(Looks(before->GetComponent<CEntityCarpet>()->GetSceneObject()), undressed);
  EXPECT_EQ(Looks(after->GetComponent<CEntityCarpet>()->GetSceneObject()), undressed);

  // Visuals added later take the message's table, or the entity's own when the message has none.
  CAddVisualsDesc desc;
  TMsgAddVisuals add = AddFirstSet("{ .on_item { .untagged @\"gear.vis\" } }", desc);
  dressed->mChannel.SendMessage(add);
  ASSERT_EQ(object.GetVisualCount(), 4u);
  EXPECT_EQ(Looks(object.GetVisual(3)), (std::vector<Look>{{red.get(), 2.0f}}));
  TextRes blueText("{ .Diffuse @\"blue.tex\" }");
  ASSERT_TRUE(blueText.ok);
  CShaderParamsDesc blue;
  ASSERT_TRUE(blue.Load(blueText.root()));
  add.mShaderParams = &blue;
  dressed->mChannel.SendMessage(add);
  after->mChannel.SendMessage(add);
  ASSERT_EQ(object.GetVisualCount(), 5u);
  EXPECT_EQ(Looks(object.GetVisual(4)), (std::vector<Look>{{Texture("blue.tex").get(), 2.0f}}));
  // The entity's own table stays its own: the earlier visuals keep red.
  EXPECT_EQ(Looks(object.GetVisual(3)), (std::vector<Look>{{red.get(), 2.0f}}));
  // An entity without a table of its own takes the message's, and nothing without one.
  const gfxScnObj& plain = after->GetComponent<CEntityCarpet>()->GetSceneObject();
  ASSERT_EQ(plain.GetVisualCount(), 4u);
  EXPECT_EQ(Looks(plain.GetVisual(3)), (std::vector<Look>{{Texture("blue.tex").get(), 2.0f}}));
  add.mShaderParams = nullptr;
  after->mChannel.SendMessage(add);
  ASSERT_EQ(plain.GetVisualCount(), 5u);
  EXPECT_EQ(Looks(plain.GetVisual(4)), (std::vector<Look>{{White(), 2.0f}}));
}

TEST_F(DressedPresentation, AModelWhoseContentsDoNotLoadIsSaid) {
  // A box has one sub-mesh: a second material has nothing to draw and the visual is refused.
  WriteFile("broken.obj",
            "{ .Scene { .Childs { .Hero { .Type Object .Properties { .Flags [ Visible Enabled ] }"
            "  .Visuals { .skin { .Materials { .a { .ShaderType @\"lit.shd\" } .b { .ShaderType @\"lit.shd\" } }"
            "                     .Mesh { .PrimType Box } } } } } } }");
  ASSERT_TRUE(LoadEntities("broken.txt", "{ .entities { .broken { .type enemy .visuals @\"broken.obj\" } } }"));
  mAsserts.Clear();
  CEntity* broken = Create("broken", 1);
  ASSERT_NE(broken, nullptr);
  EXPECT_TRUE(broken->GetComponent<CEntityCarpet>()->GetSceneObject().IsEmpty());
  EXPECT_EQ(mSide.group.GetFrame().Get()->GetFirstChild(), nullptr);
  ASSERT_EQ(mAsserts.Reports().size(), 1u);
  EXPECT_NE(mAsserts.Reports()[0].message.find("broken.obj"), std::string::npos) << mAsserts.Reports()[0].message;
  EXPECT_NE(mAsserts.Reports()[0].message.find("\"broken\""), std::string::npos) << mAsserts.Reports()[0].message;
  // The same model good again: shown, nothing said.
  mAsserts.Clear();
  ASSERT_NE(Create("plain", 2), nullptr);
  EXPECT_TRUE(mAsserts.Reports().empty());
}

TEST_F(Presentation, AnimatedObjectsPlayLoopingUnderTheBody) {
  WriteFile("wave.anm", Walk(3, 0, 0));
  WriteFile("flag.obj",
            "{ .Scene { .Childs { .Flag { .Type Object .Properties { .Flags [ Visible Enabled ] }"
            "  .Childs { .Cloth { .Type Frame .Properties { .Position [ 0 0 2 ] } } } } } } }");
  WriteFile("lamp.obj",
            "{ .Scene { .Childs { .Lamp { .Type Object .Properties { .Flags [ Visible Enabled ] }"
            "  .Childs { .Glass { .Type Frame } } } } } }");
  ASSERT_TRUE(LoadEntities(
      "bearers.txt",
      "{ .entities {"
      "  .bearer { .type player .visuals @\"headless.obj\""
      "            .animated_objects [ { .object @\"flag.obj\" .animation @\"wave.anm\" }"
      "                                { .object @\"lamp.obj\" .animation @\"still.anm\" } ] }"
      "  .unseen { .type dummy .animated_objects [ { .object @\"flag.obj\" .animation @\"wave.anm\" } ] } } }"));
  CEntity* bearer = Create("bearer", 1, {1, 2, 0});
  ASSERT_NE(bearer, nullptr);
  const gfxScnObj& object = bearer->GetComponent<CEntityCarpet>()->GetSceneObject();
  ASSERT_FALSE(object.IsEmpty());
  // In the description's order, taken out of the group and hung under the body, named after the
  // entity.
  EXPECT_EQ(Tree(mSide.group.GetFrame().Get()->GetFirstChild()),
            "bearer (object)\n"
            "  Torso\n"
            "  bearer (object)\n"
            "    Cloth\n"
            "  bearer (object)\n"
            "    Glass\n");
  gfx::CScnFrame* torso = object.GetFrame().Get()->GetFirstChild();
  ASSERT_NE(torso, nullptr);
  gfx::CScnObj* flag = gfx::CScnFrame::AsObject(torso->GetNextSibling());
  ASSERT_NE(flag, nullptr);
  gfx::CScnObj* lamp = gfx::CScnFrame::AsObject(flag->GetNextSibling());
  ASSERT_NE(lamp, nullptr);
  // They go where the body goes.
  PostUpdate(16);
  TVec cloth;
  gfxScnFrame(flag->GetFirstChild()).GetWorldPosition(cloth);
  EXPECT_NEAR(cloth.x, 1.0f, 1e-4f);
  EXPECT_NEAR(cloth.y, 2.0f, 1e-4f);

  // The flag waves from the start at speed 1 and, at the end of its second, goes round again.
  gfx::CAnimLayerList* list = flag->GetCurrentAnimLayerList();
  ASSERT_NE(list, nullptr);
  ASSERT_NE(list->GetBase(), nullptr);
  EXPECT_FALSE(list->GetBase()->IsIdle());
  const anm::TStateGetter wave = list->GetAnimation().GetInfo();
  ASSERT_FALSE(wave.IsEmpty());
  EXPECT_FLOAT_EQ(wave.GetSpeed(), 1.0f);
  EXPECT_FLOAT_EQ(wave.GetTime(), 0.0f);
  ASSERT_EQ(wave.GetLength(), 1000u);
  list->Update(1250);
  EXPECT_FALSE(list->GetBase()->IsIdle());
  EXPECT_FALSE(list->GetAnimation().GetInfo().IsFinished());
  EXPECT_NEAR(list->GetAnimation().GetInfo().GetTime(), 250.0f, 1.0f);
  // An animation that does not read leaves its object hanging there, still.
  gfx::CAnimLayerList* still = lamp->GetCurrentAnimLayerList();
  EXPECT_TRUE(!still || !still->GetBase() || still->GetBase()->IsIdle());

  // Hidden with the body, gone with it.
  bearer->mChannel.SendMessage(TMsgSetVisible{false});
  EXPECT_FALSE(gfxScnObj(flag).IsVisible());
  EXPECT_FALSE(gfxScnObj(lamp).IsVisible());
  Level()->SendMessage(TMsgDestroyEntity{1, ENTITY_TYPE_PLAYER});
  EXPECT_EQ(mSide.group.GetFrame().Get()->GetFirstChild(), nullptr);

  // Without a model of its own an entity hangs nothing anywhere.
  ASSERT_NE(Create("unseen", 2), nullptr);
  EXPECT_EQ(mSide.group.GetFrame().Get()->GetFirstChild(), nullptr);
}

}  // namespace
}  // namespace qoz::test
