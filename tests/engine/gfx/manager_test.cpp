// The graphics resource manager: resources shared by the content of their files, geometry option
// words, the reloads the file system reports (and the files it need not read again), the purge,
// materials from the pool, visual types, scene actions and the handle of a shut-down manager.
#include <cstdio>
#include <fstream>
#include <string>

#include "GfxFixture.h"
#include "engine/sal/TempDir.h"
#include "gal/CRenderManager.h"
#include "gal/ProceduralGeometry.h"
#include "gfx/api/CAPI.h"
#include "gfx/api/CManager.h"
#include "gfx/api/Handles.h"
#include "gfx/api/CRenderer.h"
#include "gfx/api/CScene.h"
#include "gfx/api/CScnAction.h"
#include "qot/io/CFileSystem.h"
#include "qot/modules/Services.h"
#include "res/CResManager.h"

namespace qoz::test {
namespace {

const std::string kRed = "{ .SizeX 1 .SizeY 1 .Format R8G8B8A8 .Mips [ [!4 ff0000ff ] ] }";
const std::string kBlue = "{ .SizeX 1 .SizeY 1 .Format R8G8B8A8 .Mips [ [!4 0000ffff ] ] }";
const std::string kWide = "{ .SizeX 2 .SizeY 1 .Format R8G8B8A8 .Mips [ [!4 00ff00ff00ff00ff ] ] }";
const std::string kMesh =
    "{ .VertexFormat 2 .Subsets [ { .MtlID Stone .RangeIdx [ 0 3 ] .RangeVtx [ 0 3 ] } ] .Indices [!2 000001000200 ] "
    ".Vertices [!12 000000000000000000000000 0000803f0000000000000000 000000000000803f00000000 ] }";

class GfxManager : public GfxTest {
 protected:
  void SetUp() override {
    GfxTest::SetUp();
    mFiles = new qot::io::CStdFileSystem(qot::io::CPath::Normalize(mDir.Path().c_str()));
    qot::io::CFileSystem::Instance()->Mount(qot::io::CPath::Normalize("cache"), 20, mFiles);
    mManager = gfx::CManager::Get();
    ASSERT_NE(mManager, nullptr);
  }
  void TearDown() override {
    mManager->PurgeUnused();
    qot::io::CFileSystem::Instance()->Unmount(mFiles);
    delete mFiles;
    GfxTest::TearDown();
  }
  void Write(const std::string& name, const std::string& text) {
    std::ofstream(mDir / name, std::ios::binary | std::ios::trunc) << text;
  }
  static resFileId Id(const std::string& name) { return resFileId(("cache/" + name).c_str()); }
  static void Changed(std::initializer_list<std::pair<std::string, sal_enums::EFileUpdateType>> entries) {
    qot::io::TFileChangeList list;
    for (const auto& e : entries) list.push_back(qot::io::TFileChange(Id(e.first).GetFileId(), e.second));
    qot::io::CFileSystem::Instance()->NotifyListeners(list);
  }

  TempDir mDir;
  qot::io::CStdFileSystem* mFiles = nullptr;
  gfx::CManager* mManager = nullptr;
};

// Counts the loads a resource announces.
struct TLoads {
  int loaded = 0;
  void On(const gal::CResource*, gal::Resource::EEvent e) { loaded += e == gal::Resource::kLoaded; }
  gal::TResourceListener Listener() { return gal::TResourceListener(this, &TLoads::On); }
};

TEST_F(GfxManager, FilesOfEqualContentShareOneTextureAndOptionWordsSplitGeometries) {
  Write("a.tex", kRed);
  Write("b.tex", kRed);
  Write("c.tex", kBlue);
  gal::CTexture::TRef a = mManager->GetTexture(Id("a.tex"));
  gal::CTexture::TRef b = mManager->GetTexture(Id("b.tex"));
  gal::CTexture::TRef c = mManager->GetTexture(Id("c.tex"));
  ASSERT_TRUE(a && c);
  EXPECT_EQ(a.get(), b.get());
  EXPECT_NE(a.get(), c.get());
  EXPECT_EQ(a->GetName(), HS("cache/a.tex"));
  EXPECT_EQ(mManager->GetTexture(Id("a.tex")).get(), a.get());
  EXPECT_EQ(mManager->GetTextureCache().Size(), 2u);

  // Missing or unreadable files give nothing, and nothing is cached for them.
  Write("bad.tex", "{ .SizeX 4 .SizeY 4 .Format R8G8B8A8 .Mips [ [!4 00 ] ] }");
  EXPECT_FALSE(mManager->GetTexture(Id("missing.tex")));
  EXPECT_FALSE(mManager->GetTexture(Id("bad.tex")));
  EXPECT_FALSE(mManager->GetTexture(resFileId()));
  EXPECT_EQ(mManager->GetTextureCache().Size(), 2u);

  // A cached texture whose file went away keeps the zero digest; it stands for no missing file.
  Write("gone.tex", kWide);
  gal::CTexture::TRef gone = mManager->GetTexture(Id("gone.tex"));
  ASSERT_TRUE(gone);
  std::remove((mDir / "gone.tex").c_str());
  Changed({{"gone.tex", sal_enums::FILE_UPDATE_CHANGED}});
  EXPECT_FALSE(mManager->GetTexture(Id("missing.tex")));

  Write("tri.mesh", kMesh);
  gal::CGeometry::TRef all = mManager->GetGeometry(Id("tri.mesh"), 0xFFFFFFFFu);
  gal::CGeometry::TRef positions = mManager->GetGeometry(Id("tri.mesh"), gal::VertexFormat::kPosition);
  ASSERT_TRUE(all && positions);
  EXPECT_NE(all.get(), positions.get());
  EXPECT_EQ(mManager->GetGeometry(Id("tri.mesh"), 0xFFFFFFFFu).get(), all.get());
  EXPECT_EQ(all->GetVertexCount(), 3u);
  EXPECT_EQ(mManager->GetGeometryCache().Size(), 2u);
}

TEST_F(GfxManager, AChangedFileIsReadOnceAndAnUnchangedOneIsNotReadAgain) {
  Write("changing.tex", kRed);
  Write("steady.tex", kBlue);
  gal::CTexture::TRef changing = mManager->GetTexture(Id("changing.tex"));
  gal::CTexture::TRef steady = mManager->GetTexture(Id("steady.tex"));
  ASSERT_TRUE(changing && steady);
  TLoads changingLoads, steadyLoads;
  changing->AddListener(changingLoads.Listener());
  steady->AddListener(steadyLoads.Listener());
  // What the resource system caches shows which files were read.
  res::CResManager* resources = qot::GetResManager();
  ASSERT_NE(resources, nullptr);

  // A material whose parameter holds the texture hears of the reload.
  gfx::CMaterial::TRef material = gfx::CMaterial::Create();
  gal::CParams::TRef params(gal::CParams::Create());
  const s32 slot = params->Add(HS("DiffuseMap"), dtl::CRefPtrConst<gal::CTexture>(changing), true);
  ASSERT_GE(slot, 0);
  material->SetParams(params, false);
  gal::CParams::EndFrameAll();
  ASSERT_EQ(params->GetDirtyMask(), 0u);

  // Another kind of change, and a file of an extension the manager does not reload, change nothing.
  Write("changing.tex", kWide);
  Changed({{"changing.tex", sal_enums::FILE_UPDATE_ADDED}, {"changing.txt", sal_enums::FILE_UPDATE_CHANGED}});
  EXPECT_EQ(changingLoads.loaded, 0);
  EXPECT_EQ(changing->GetWidth(), 1);

  while (resources->ReleaseUnused(-1) != 0) {
  }
  const u32 cached = resources->GetCachedCount();
  // The unchanged file's loader runs, finds the same digest and does not read it.
  Changed({{"STEADY.TEX", sal_enums::FILE_UPDATE_CHANGED}});
  EXPECT_EQ(steadyLoads.loaded, 1);
  EXPECT_EQ(resources->GetCachedCount(), cached);
  Changed({{"changing.tex", sal_enums::FILE_UPDATE_CHANGED}});
  EXPECT_EQ(changingLoads.loaded, 1);
  EXPECT_EQ(resources->GetCachedCount(), cached + 1);
  EXPECT_EQ(changing->GetWidth(), 2);
  EXPECT_EQ(params->GetDirtyMask(), 1u << slot);
  // The texture is now found under its new content.
  EXPECT_EQ(mManager->GetTexture(Id("changing.tex")).get(), changing.get());
  Write("again.tex", kWide);
  EXPECT_EQ(mManager->GetTexture(Id("again.tex")).get(), changing.get());
  changing->RemoveListener(changingLoads.Listener());
  steady->RemoveListener(steadyLoads.Listener());
}

TEST_F(GfxManager, ProceduralGeometryTakesItsValuesInTheManagersOrder) {
  namespace P = gal::Primitives;
  // primitive, then buffer option, primitive type, vertex format: a cone of triangles, a box of lines.
  gal::CGeometry::TRef cone = mManager->CreateGeometry(HS("cone"), P::kCone, 0, gal::pg::kTriangles,
                                                       gal::VertexFormat::kPosition, dtl::any(1.0f));
  ASSERT_TRUE(cone);
  EXPECT_TRUE(cone->IsLoaded());
  EXPECT_EQ(cone->GetVertexCount(), 8u);
  EXPECT_EQ(cone->GetIndexCount(), 30u);
  gal::CGeometry::TRef box =
      mManager->CreateGeometry(HS("box"), P::kBox, 0, gal::pg::kLines, gal::VertexFormat::kPosition, dtl::any());
  ASSERT_TRUE(box);
  EXPECT_EQ(box->GetPrimitiveType(), u32(gal::pg::kLines));
  EXPECT_EQ(box->GetIndexCount(), 24u);
  // A size the mesh cannot be built with gives nothing.
  EXPECT_FALSE(mManager->CreateGeometry(HS("flat"), P::kCone, 0, gal::pg::kTriangles, gal::VertexFormat::kPosition,
                                        dtl::any(P::TCone{1, 1, 0})));
}

TEST_F(GfxManager, PurgeUnusedKeepsWhatIsStillHeldElsewhere) {
  Write("held.tex", kRed);
  Write("dropped.tex", kBlue);
  Write("tri.mesh", kMesh);
  gal::CTexture::TRef held = mManager->GetTexture(Id("held.tex"));
  const u32 droppedSerial = mManager->GetTexture(Id("dropped.tex"))->GetSerial();
  mManager->GetGeometry(Id("tri.mesh"), 1);
  ASSERT_EQ(mManager->GetTextureCache().Size(), 2u);

  mManager->PurgeUnused();
  EXPECT_EQ(mManager->GetTextureCache().Size(), 1u);
  EXPECT_EQ(mManager->GetGeometryCache().Size(), 0u);
  EXPECT_EQ(mManager->GetTexture(Id("held.tex")).get(), held.get());
  gal::CTexture::TRef again = mManager->GetTexture(Id("dropped.tex"));
  ASSERT_TRUE(again);
  EXPECT_NE(again->GetSerial(), droppedSerial);
}

TEST_F(GfxManager, ManyEntriesStaySortedAndFoundAfterReloadsMoveTheirKeys) {
  // Past sixteen entries the cache sorts itself; keys moved by reloads are found again.
  std::vector<gal::CTexture::TRef> held;
  for (int i = 0; i < 40; ++i) {
    const std::string name = "t" + std::to_string(i) + ".tex";
    Write(name, "{ .SizeX 1 .SizeY 1 .Format R8G8B8A8 .Sources [ s" + std::to_string(i) +
                    " ] .Mips [ [!4 ff0000ff ] ] }");
    held.push_back(mManager->GetTexture(Id(name)));
    ASSERT_TRUE(held.back());
  }
  EXPECT_GT(mManager->GetTextureCache().SortedCount(), 16u);
  Write("t7.tex", "{ .SizeX 1 .SizeY 1 .Format R8G8B8A8 .Sources [ moved ] .Mips [ [!4 ff0000ff ] ] }");
  Changed({{"t7.tex", sal_enums::FILE_UPDATE_CHANGED}});
  for (int i = 0; i < 40; ++i)
    EXPECT_EQ(mManager->GetTexture(Id("t" + std::to_string(i) + ".tex")).get(), held[i].get()) << i;
  EXPECT_EQ(mManager->GetTextureCache().Size(), 40u);
}

TEST_F(GfxManager, BakedTexturesAreCachedByContentAndReloadWithTheirTextureFile) {
  Write("bake.tex", "{ .ID Lightmap .SizeX 1 .SizeY 1 .Format R8G8B8A8 .Mips [ [!4 ff0000ff ] ] }");
  gal::CBakedTexture::TRef baked = mManager->GetBakedTexture(Id("bake.tex"));
  ASSERT_TRUE(baked);
  EXPECT_EQ(baked->GetId(), HS("Lightmap"));
  EXPECT_TRUE(baked->IsReady());
  EXPECT_EQ(mManager->GetBakedTexture(Id("bake.tex")).get(), baked.get());
  Write("bake.tex", "{ .ID Lightmap2 .SizeX 2 .SizeY 1 .Format R8G8B8A8 .Mips [ [!4 00ff00ff00ff00ff ] ] }");
  Changed({{"bake.tex", sal_enums::FILE_UPDATE_CHANGED}});
  EXPECT_EQ(baked->GetId(), HS("Lightmap2"));
  EXPECT_EQ(baked->GetTexture()->GetWidth(), 2);

  // The context goes and comes back: the file did not change, but the texture must be read again.
  EXPECT_TRUE(mManager->UnloadDeviceResources());
  EXPECT_FALSE(baked->GetTexture());
  mManager->ReloadDeviceResources();
  ASSERT_TRUE(baked->GetTexture());
  EXPECT_EQ(baked->GetTexture()->GetWidth(), 2);
  EXPECT_TRUE(baked->IsReady());
}

TEST_F(GfxManager, AChangedSceneFileLoadsItsSceneAgain) {
  Write("level.scene", "{ .Cameras { .Main { .fov 1.2 .aspectratio 1.5 .near 0.5 .far 500 } } }");
  ASSERT_EQ(Scene().Load(Id("level.scene"), 0), 1);
  ASSERT_TRUE(Scene().FindCamera(HS("Main")));
  Write("level.scene", "{ .Cameras { .Side { .fov 1.0 .aspectratio 1.5 .near 0.5 .far 500 } } }");
  Changed({{"level.scene", sal_enums::FILE_UPDATE_REMOVED}});
  EXPECT_FALSE(Scene().FindCamera(HS("Side")));
  Changed({{"level.scene", sal_enums::FILE_UPDATE_CHANGED}});
  EXPECT_TRUE(Scene().FindCamera(HS("Side")));
  EXPECT_FALSE(Scene().FindCamera(HS("Main")));
}

TEST_F(GfxManager, AChangedTriggerOrSequenceFileIsReadAgainIntoWhatItMade) {
  Write("t.tgr", "[ { .LoadGroup { .Groups [ X ] } } ]");
  const std::string shot = "{ .Actions [ { .LoadGroup { .Groups [ X ] } } ] }";
  Write("s.seq", "{ .Shots { .A " + shot + " } }");
  const dtl::CRefPtr<gfx::CScnTrigger> trigger = Scene().GetOrCreateTrigger(HS("T"), Id("t.tgr"));
  const dtl::CRefPtr<gfx::CScnTrigger> plain = Scene().GetOrCreateTrigger(HS("Plain"), resFileId());
  const dtl::CRefPtr<gfx::CScnSequence> sequence = Scene().GetOrCreateSequence(HS("S"), Id("s.seq"));
  ASSERT_TRUE(trigger && plain && sequence);
  ASSERT_EQ(trigger->GetActionCount(), 1u);
  ASSERT_EQ(sequence->GetShotCount(), 1u);
  Write("t.tgr", "[ { .LoadGroup { .Groups [ X ] } } { .LoadGroup { .Groups [ Y ] } } ]");
  Write("s.seq", "{ .Shots { .A " + shot + " .B " + shot + " } .Loop true }");
  Changed({{"t.tgr", sal_enums::FILE_UPDATE_CHANGED}, {"s.seq", sal_enums::FILE_UPDATE_CHANGED}});
  EXPECT_EQ(trigger->GetActionCount(), 2u);
  EXPECT_EQ(plain->GetActionCount(), 0u);
  EXPECT_EQ(sequence->GetShotCount(), 2u);
  EXPECT_TRUE(sequence->IsLooping());
  // The triggers and sequences stay the scene's own: reading again makes none.
  EXPECT_EQ(Scene().GetTriggerCount(), 2u);
  EXPECT_EQ(Scene().GetSequenceCount(), 1u);
}

TEST_F(GfxManager, MaterialsComeFromThePoolAndVisualTypesAnswerByName) {
  const u32 before = gfx::CMaterial::GetLiveCount();
  gfx::CMaterial::TRef m = mManager->CreateMaterial(gal::CShader::TRef(), resRef());
  ASSERT_TRUE(m);
  EXPECT_EQ(gfx::CMaterial::GetLiveCount(), before + 1);
  m.reset();
  EXPECT_EQ(gfx::CMaterial::GetLiveCount(), before);

  // The standard visual is asked for by an empty type name; every built-in kind is made by its name.
  EXPECT_EQ(mManager->CreateVisual(resRef(), HS())->GetType(), HS("visStd"));
  for (const char* kind : {"visPS", "visRay", "visTail", "visTRACE", "visBoneTail", "visLENSFLARE"})
    EXPECT_EQ(mManager->CreateVisual(resRef(), HS(kind))->GetType(), HS(kind));
  EXPECT_FALSE(mManager->CreateVisual(resRef(), HS("visNothing")));
  EXPECT_TRUE(mManager->CreateVisual(resRef(), HS("visTest")));
}

// A texture loader given through the handle: uploads the 2 x 1 texels its argument holds.
struct TUpload {
  static inline int calls = 0;
  static inline bool managed = false;
  static bool Load(galTexture texture, const dtl::any& argument) {
    ++calls;
    managed = texture.IsManaged();
    const std::vector<u8>* texels = argument.get<std::vector<u8>>();
    if (!texels) return false;
    const gal::gles20::TMipEntry level{texels->data(), texels->data() + texels->size()};
    return texture.Upload2D(GVec2<u32>(2, 1), 2, &level, false);
  }
};

TEST_F(GfxManager, TextureHandlesTellCachedFromMadeAndCountTheirHolders) {
  Write("a.tex", kRed);
  const gfxManager handle(mManager);
  {
    const galTexture managed = handle.GetTexture(Id("a.tex"));
    ASSERT_FALSE(managed.IsEmpty());
    EXPECT_TRUE(managed.IsManaged());
    EXPECT_EQ(managed.GetTexture().get(), mManager->GetTexture(Id("a.tex")).get());
    EXPECT_EQ(managed.GetTexture()->GetRefCount(), 3);  // the cache, the handle and the temporary
    mManager->PurgeUnused();
    EXPECT_EQ(mManager->GetTextureCache().Size(), 1u);
  }
  mManager->PurgeUnused();
  EXPECT_EQ(mManager->GetTextureCache().Size(), 0u);
  const galTexture missing = handle.GetTexture(Id("missing.tex"));
  EXPECT_TRUE(missing.IsEmpty());
  EXPECT_FALSE(missing.IsManaged());

  // A made texture is loaded at once by the caller's loader, with a created handle; it is not cached.
  TUpload::calls = 0;
  const std::vector<u8> texels = {1, 2, 3, 4, 5, 6, 7, 8};
  const galTexture made = handle.CreateTexture(HS("made"), gfxManager::TTextureLoader(&TUpload::Load), dtl::any(texels));
  ASSERT_FALSE(made.IsEmpty());
  EXPECT_FALSE(made.IsManaged());
  EXPECT_FALSE(TUpload::managed);
  EXPECT_EQ(TUpload::calls, 1);
  EXPECT_EQ(made.GetWidth(), 2);
  EXPECT_EQ(made.GetTexture()->GetRefCount(), 2);
  EXPECT_EQ(mManager->GetTextureCache().Size(), 0u);

  // Its surface exists: a second load refuses without asking the caller; after a context loss the
  // caller's loader builds it again.
  gal::CTexture* texture = gal::CTexture::Find(HS("made"));
  ASSERT_EQ(texture, made.GetTexture().get());
  EXPECT_FALSE(texture->Load());
  EXPECT_EQ(TUpload::calls, 1);
  EXPECT_TRUE(texture->Invalidate());
  EXPECT_EQ(made.GetWidth(), 0);
  EXPECT_TRUE(texture->Load());
  EXPECT_EQ(TUpload::calls, 2);
  EXPECT_EQ(made.GetWidth(), 2);

  // A loader that fails, or none, makes nothing.
  EXPECT_TRUE(handle.CreateTexture(HS("unmade"), gfxManager::TTextureLoader(&TUpload::Load), dtl::any()).IsEmpty());
  EXPECT_EQ(TUpload::calls, 3);
  EXPECT_TRUE(handle.CreateTexture(HS("unmade"), gfxManager::TTextureLoader(), dtl::any(texels)).IsEmpty());
  EXPECT_EQ(gal::CTexture::Find(HS("unmade")), nullptr);
}

TEST_F(GfxManager, AGlobalParameterSetThroughATextureHandleIsATextureParameter) {
  using TTextureParam = dtl::CRefPtrConst<gal::CTexture>;
  Write("a.tex", kRed);
  Write("b.tex", kBlue);
  const gfxManager handle(mManager);
  const galTexture a = handle.GetTexture(Id("a.tex"));
  const galTexture b = handle.GetTexture(Id("b.tex"));
  ASSERT_FALSE(a.IsEmpty() || b.IsEmpty());
  gal::CParams* globals = gfx::CAPI::GetRenderManager()->GetGlobalParams();
  ASSERT_NE(globals, nullptr);
  const HS name("ManagerTestMap");

  EXPECT_TRUE(handle.SetGlobalParam(CPropDef(name, CPropTypeBuilder<galTexture>::Value()), &a));
  const s32 slot = globals->Find<TTextureParam>(name);
  ASSERT_GE(slot, 0);
  EXPECT_EQ(globals->GetValue<TTextureParam>(u32(slot)).get(), a.GetTexture().get());
  EXPECT_LT(globals->Find<galTexture>(name), 0);

  // The by-reference form points at the handle; the same slot takes the new texture.
  const galTexture* pointer = &b;
  EXPECT_TRUE(handle.SetGlobalParam(CPropDef(name, CPropTypeBuilder<galTexture>::Ref()), &pointer));
  EXPECT_EQ(globals->Find<TTextureParam>(name), slot);
  EXPECT_EQ(globals->GetValue<TTextureParam>(u32(slot)).get(), b.GetTexture().get());

  // An empty handle clears it, so the block holds no texture past the test.
  const galTexture none;
  EXPECT_TRUE(handle.SetGlobalParam(CPropDef(name, CPropTypeBuilder<galTexture>::Value()), &none));
  EXPECT_EQ(globals->GetValue<TTextureParam>(u32(slot)).get(), nullptr);
}

TEST_F(GfxManager, AShutDownManagerAnswersEveryHandleOperationWithNothing) {
  Write("a.tex", kRed);
  dtl::CRefPtr<gfx::CManager> alone(cfg::CreateObject<gfx::CManager>(0));
  gfxManager handle(alone.get());
  EXPECT_TRUE(handle.GetTexture(Id("a.tex")).IsEmpty());
  EXPECT_TRUE(handle.CreateTexture(HS("made"), gfxManager::TTextureLoader(&TUpload::Load), dtl::any()).IsEmpty());
  EXPECT_TRUE(handle.GetResource(Id("a.tex")).IsEmpty());
  EXPECT_FALSE(handle.CreateVisual(Id("a.tex")));
  EXPECT_FALSE(handle.SetGlobalParam(CPropDef(), nullptr));
  EXPECT_TRUE(gfxManager().GetTexture(Id("a.tex")).IsEmpty());
  EXPECT_FALSE(gfxManager(mManager).GetTexture(Id("a.tex")).IsEmpty());
  alone->Shutdown();
  EXPECT_FALSE(alone->FindAction(HS("LoadGroup")));
}

// ---- scene actions ----

struct TParam {
  const char* name;
  const CPropType* type;
};

template <class T>
const CPropType* Type() {
  return CPropTypeBuilder<T>::Value();
}

TEST_F(GfxManager, TheElevenSceneActionsCarryTheirParameterTablesInOrder) {
  using TNames = dtl::vector<HS>;
  using gfx::CScnAnimEntity;
  using TV3 = GVec3<float>;
  struct TAction {
    const char* name;
    bool prepared;
    std::vector<TParam> params;
  };
  const std::vector<TAction> actions = {
      {"SetAnimation", true,
       {{"Anim", Type<HS>()}, {"Entity", Type<CScnAnimEntity>()}, {"Object", Type<HS>()}, {"Speed", Type<float>()},
        {"Delay", Type<s32>()}, {"AnimTypes", Type<u32>()}, {"Events", Type<gfx::TScnEvents>()}}},
      {"LoadGroup", true, {{"Groups", Type<TNames>()}}},
      {"UnloadGroup", false, {{"Groups", Type<TNames>()}}},
      {"StopAnimation", false, {{"Entity", Type<CScnAnimEntity>()}, {"AnimTypes", Type<u32>()}}},
      {"SetAnimSpeed", false, {{"Entity", Type<CScnAnimEntity>()}, {"Speed", Type<float>()}, {"AnimTypes", Type<u32>()}}},
      {"SetFlags", false,
       {{"Groups", Type<TNames>()}, {"Object", Type<HS>()}, {"Visuals", Type<TNames>()}, {"Flags", Type<u32>()},
        {"FlagsValue", Type<u32>()}}},
      {"EnableGroup", false, {{"Groups", Type<TNames>()}, {"DisableOthers", Type<bool>()}}},
      {"SetActiveCamera", false, {{"Group", Type<HS>()}, {"Camera", Type<HS>()}}},
      {"SetTransform", false,
       {{"Group", Type<HS>()}, {"Camera", Type<HS>()}, {"Position", Type<TV3>()},
        {"Rotation", Type<numeric::TQuaternion<float>>()}}},
      {"SetCameraProperties", false,
       {{"Group", Type<HS>()}, {"Camera", Type<HS>()}, {"Eye", Type<TV3>()}, {"Up", Type<TV3>()}, {"LookAt", Type<TV3>()},
        {"Fov", Type<float>()}, {"Aspect", Type<float>()}, {"Near", Type<float>()}, {"Far", Type<float>()}}},
      {"InitPhyCharacter", false, {{"Group", Type<HS>()}, {"Object", Type<HS>()}, {"Gravity", Type<TV3>()}}},
  };
  EXPECT_EQ(mManager->GetActions().size(), actions.size());
  for (const TAction& a : actions) {
    gfx::CScnAction::TConstRef action = mManager->FindAction(HS(a.name));
    ASSERT_TRUE(action) << a.name;
    EXPECT_EQ(action->GetName(), HS(a.name));
    const CPropTable& table = action->GetParameters();
    ASSERT_EQ(table.Size(), a.params.size()) << a.name;
    for (u32 i = 0; i < table.Size(); ++i) {
      EXPECT_EQ(table.GetName(i), HS(a.params[i].name)) << a.name << " " << i;
      EXPECT_EQ(table.GetType(i), a.params[i].type) << a.name << " " << a.params[i].name;
    }
    EXPECT_FALSE(action->GetExecute().is_null()) << a.name;
    EXPECT_FALSE(action->GetUndo().is_null()) << a.name;
    EXPECT_EQ(action->GetPrepare().is_null(), !a.prepared) << a.name;
    EXPECT_EQ(action->GetIsReady().is_null(), !a.prepared) << a.name;
    // No built-in kind updates or ends.
    EXPECT_TRUE(action->GetUpdate().is_null() && action->GetEnd().is_null());
  }
  EXPECT_FALSE(mManager->FindAction(HS("NoSuchAction")));

  // Defaults that are not zero or empty.
  const CPropTable& anim = mManager->FindAction(HS("SetAnimation"))->GetParameters();
  EXPECT_EQ(*anim.FindValue<float>(HS("Speed")), 1.0f);
  EXPECT_EQ(*anim.FindValue<CScnAnimEntity>(HS("Entity")), CScnAnimEntity());
  const CPropTable& camera = mManager->FindAction(HS("SetCameraProperties"))->GetParameters();
  EXPECT_EQ(*camera.FindValue<TV3>(HS("Up")), TV3(0, 0, 1));
  EXPECT_EQ(*camera.FindValue<TV3>(HS("LookAt")), TV3(1, 0, 0));
  EXPECT_EQ(*camera.FindValue<float>(HS("Fov")), 0.0f);
  const numeric::TQuaternion<float> rotation =
      *mManager->FindAction(HS("SetTransform"))->GetParameters().FindValue<numeric::TQuaternion<float>>(HS("Rotation"));
  EXPECT_EQ(rotation.w, 1.0f);
  EXPECT_EQ(rotation.x, 0.0f);
  EXPECT_EQ(*mManager->FindAction(HS("InitPhyCharacter"))->GetParameters().FindValue<TV3>(HS("Gravity")),
            TV3(0, 0, -5));
  EXPECT_EQ(*mManager->FindAction(HS("SetAnimSpeed"))->GetParameters().FindValue<float>(HS("Speed")), 1.0f);
  EXPECT_FALSE(*mManager->FindAction(HS("EnableGroup"))->GetParameters().FindValue<bool>(HS("DisableOthers")));

  // Without the group it names, "InitPhyCharacter" fails; its Undo answers true.
  dtl::any state;
  const gfx::CScnAction::TConstRef character = mManager->FindAction(HS("InitPhyCharacter"));
  EXPECT_FALSE(character->GetExecute()(mScene, character->GetName(), character->GetParameters(), state));
  EXPECT_TRUE(character->GetUndo()(mScene, character->GetName(), character->GetParameters(), state));
}

// Action descriptions may hold animation entities, event lists and texture handles; none of them has
// a text form of its own, in either form.
TEST_F(GfxManager, TheActionValueTypesWriteTheGenericText) {
  Write("a.tex", kRed);
  const galTexture texture = gfxManager(mManager).GetTexture(Id("a.tex"));
  const gfx::CScnAnimEntity entity{HS("Hero"), 3};
  const gfx::TScnEvents events;
  struct TCase {
    const CPropType* value;
    const CPropType* ref;
    const void* data;
  };
  const TCase cases[] = {
      {CPropTypeBuilder<gfx::CScnAnimEntity>::Value(), CPropTypeBuilder<gfx::CScnAnimEntity>::Ref(), &entity},
      {CPropTypeBuilder<gfx::TScnEvents>::Value(), CPropTypeBuilder<gfx::TScnEvents>::Ref(), &events},
      {CPropTypeBuilder<galTexture>::Value(), CPropTypeBuilder<galTexture>::Ref(), &texture},
  };
  for (const TCase& c : cases) {
    char text[64] = {};
    ASSERT_NE(c.value->ToStr(text, sizeof text, c.data), nullptr);
    EXPECT_STREQ(text, "qoz::dtl::TToStr not specialized for this type.");
    char viaRef[64] = {};
    ASSERT_NE(c.ref->ToStr(viaRef, sizeof viaRef, c.data), nullptr);
    EXPECT_STREQ(viaRef, text);
  }

  // A table holding a handle holds a reference on its texture, and its copy one more.
  const s32 before = texture.GetTexture()->GetRefCount();
  CPropTable table;
  table.Add(HS("Map"), texture);
  EXPECT_EQ(texture.GetTexture()->GetRefCount(), before + 1);
  {
    const CPropTable copy = table.Clone();
    EXPECT_EQ(texture.GetTexture()->GetRefCount(), before + 2);
    EXPECT_TRUE(copy.FindValue<galTexture>(HS("Map"))->IsManaged());
  }
  EXPECT_EQ(texture.GetTexture()->GetRefCount(), before + 1);
}

}  // namespace
}  // namespace qoz::test
