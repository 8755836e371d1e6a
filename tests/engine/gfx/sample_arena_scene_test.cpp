// The sample arena's scene as the game ships it: its scene file, group files, shaders and generated
// meshes read through the scene graph, as the packed documents would be (each text document stands
// where its binary form goes).
#include <filesystem>
#include <fstream>
#include <sstream>

#include "GfxFixture.h"
#include "gfx/api/CScene.h"
#include "gfx/api/CScnCam.h"
#include "gfx/api/CScnGrp.h"
#include "gfx/api/CScnObj.h"
#include "qot/tasks/CQueueManager.h"

namespace qoz::test {
namespace {

TEST_F(GfxTest, TheSampleArenaSceneLoadsItsGroupsMaterialsAndMeshes) {
  const std::filesystem::path root = std::filesystem::temp_directory_path() / "qoz_gfx_arena";
  std::filesystem::remove_all(root);
  for (const char* doc : {"levels/arena_scene", "levels/arena_floor", "levels/arena_walls", "levels/arena_cover", "levels/arena_init", "levels/arena_start",
                          "shaders/arena/lit", "shaders/arena/sky"}) {
    const std::filesystem::path to = root / (std::string(doc) + ".bin");
    std::filesystem::create_directories(to.parent_path());
    std::ifstream in(std::string(QOZ_TEST_DATA) + "/../../data/" + doc + ".txt", std::ios::binary);
    ASSERT_TRUE(in) << doc;
    std::ofstream(to, std::ios::binary) << in.rdbuf();
  }
  qot::io::CStdFileSystem files(qot::io::CPath::Normalize(root.string().c_str()));
  qot::io::CFileSystem::Instance()->Mount(qot::io::CPath::Normalize("data"), 10, &files);

  EXPECT_EQ(mScene.Load(resFileId("data/levels/arena_scene.bin"), 0, true), 1);
  ASSERT_EQ(Scene().GetGroupCount(), 3u);
  u32 objects = 0, visuals = 0, materials = 0;
  for (u32 g = 0; g < Scene().GetGroupCount(); ++g) {
    gfx::CScnGrp* group = Scene().GetGroupAt(g);
    EXPECT_TRUE(group->IsLoaded() || group->GetFirstChild());
    for (gfx::CScnFrame* f = group; f; f = gfx::CScnFrame::Next(group, f)) {
      gfx::CScnObj* o = gfx::CScnFrame::AsObject(f);
      if (!o) continue;
      ++objects;
      visuals += o->GetVisualCount();
      for (u32 v = 0; v < o->GetVisualCount(); ++v) {
        materials += o->GetVisualAt(v)->GetMaterialCount();
        EXPECT_NE(o->GetVisualAt(v)->GetBoundingBox(), nullptr);
      }
    }
  }
  EXPECT_EQ(objects, 9u);
  EXPECT_EQ(visuals, 9u);
  EXPECT_EQ(materials, 9u);
  EXPECT_EQ(Scene().FindGroup(HS("Cover"))->GetLayer(), 1);
  dtl::CRefPtr<gfx::CScnCam> camera = Scene().FindCamera(HS("default"));
  ASSERT_TRUE(camera);
  EXPECT_FLOAT_EQ(camera->GetFar(), 200.0f);
  EXPECT_EQ(Scene().GetTriggerCount(), 2u);

  // As the level loads it: the groups' contents deferred, then its "init" trigger prepared in the
  // background until ready and run, which loads them; "start" enables and shows the groups.
  Scene().Unload(resFileId());
  ASSERT_EQ(mScene.Load(resFileId("data/levels/arena_scene.bin"), 2, true), 1);
  const gfxScnTrigger init = mScene.FindTrigger(HS("init"));
  const gfxScnTrigger start = mScene.FindTrigger(HS("start"));
  ASSERT_TRUE(init && start);
  EXPECT_FALSE(Scene().FindGroup(HS("Walls"))->IsLoaded());
  EXPECT_EQ(init.StartPreparation(), 1);
  for (int i = 0; i < 100 && !init.IsReady(); ++i) qot::CQueueManager::Update(qot::GetQueueManager());
  EXPECT_EQ(init.IsReady(), 1);
  EXPECT_EQ(init.Execute(), 1);
  for (const char* name : {"Floor", "Walls", "Cover"}) EXPECT_TRUE(Scene().FindGroup(HS(name))->IsLoaded()) << name;
  gfx::CScnGrp* cover = Scene().FindGroup(HS("Cover"));
  cover->SetEnabled(false);
  cover->SetFlags(cover->GetFlags() & ~u32(gfx::kFlagVisible));
  const u32 others = cover->GetFlags() & ~u32(gfx::kFlagVisible | gfx::kFlagEnabled);
  EXPECT_EQ(start.Execute(), 1);
  EXPECT_TRUE(cover->GetFlags() & gfx::kFlagEnabled);
  EXPECT_TRUE(cover->GetFlags() & gfx::kFlagVisible);
  EXPECT_EQ(cover->GetFlags() & ~u32(gfx::kFlagVisible | gfx::kFlagEnabled), others);

  Scene().Unload(resFileId());
  qot::io::CFileSystem::Instance()->Unmount(&files);
  std::filesystem::remove_all(root);
}

}  // namespace
}  // namespace qoz::test
