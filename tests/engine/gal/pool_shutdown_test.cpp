// References to pooled graphics objects that are still held when the "gal" module shuts down: their
// release afterwards must neither touch freed memory nor the pools of a module started again.
#include <gtest/gtest.h>

#include <cstdlib>

#include "gal/CBakedTexture.h"
#include "gal/CRenderAPI.h"
#include "gal/CRenderManager.h"
#include "gal/CShader.h"
#include "gal/CTexture.h"
#include "gal/GalModule.h"
#include "gal/ObjectPools.h"
#include "gal/galTexture.h"
#include "qot/cmd/Types.h"
#include "qot/modules/Services.h"
#include "qot/ptable/CPropHolder.h"
#include "qot/strings/CHStrMgr.h"

namespace qoz::test {
namespace {

class PoolShutdown : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    qot::CHStrMgr::Init();
    CreatePropHolder();
    qot::Types::RegisterAll();
  }
  static void TearDownTestSuite() {
    qot::Types::UnregisterAll();
    DestroyPropHolder();
    qot::CHStrMgr::Shutdown();
  }
  void SetUp() override { ASSERT_EQ(gal::CountDetachedPools(), 0u); }
  void TearDown() override {
    if (qot::GetRenderAPI()) gal::GetModule().Shutdown();
    EXPECT_EQ(gal::CountDetachedPools(), 0u);
  }

  static gal::CTexture::TRef Texture(const char* name) {
    gal::CTexture::TRef texture = gal::CTexture::Create(name, gal::TResourceLoader(), dtl::any(), false);
    EXPECT_TRUE(texture);
    if (texture) {
      EXPECT_TRUE(texture->Setup2D(4, 4, 1, 2, 0, 0, 0, 0, 1.0f, nullptr));
    }
    return texture;
  }
};

TEST_F(PoolShutdown, ReferencesHeldAcrossShutdownAreReleasedSafelyAfterIt) {
  gal::CGalModule& module = gal::GetModule();
  module.Init();
  ASSERT_NE(qot::GetRenderAPI(), nullptr);
  gal::CTexture::TRef texture = Texture("held");
  galTexture handle;
  handle.InitCreated(Texture("handle only").get());
  gal::CBakedTexture::TRef baked = gal::CBakedTexture::Create("baked", gal::TResourceLoader(), dtl::any(), false);
  ASSERT_TRUE(baked);
  // Shaders are not held here: even an empty one owns its parameter block, and what a dropped object
  // owns is never released (no destructor runs once the device is gone), which the leak check reports.

  module.Shutdown();
  EXPECT_EQ(gal::CTexture::GetLiveCount(), 0u);
  EXPECT_EQ(gal::CShader::GetLiveCount(), 0u);
  EXPECT_EQ(gal::CTexture::Find("held"), nullptr);
  EXPECT_GE(gal::CountDetachedPools(), 2u);

  // Each release gives back memory the references still kept alive; a pool goes with its last item.
  texture.reset();
  EXPECT_FALSE(handle.IsEmpty());
  handle = galTexture();
  EXPECT_TRUE(handle.IsEmpty());
  baked.reset();
  EXPECT_EQ(gal::CountDetachedPools(), 0u);
}

TEST_F(PoolShutdown, ReleasesAfterARestartLeaveTheNewPoolsAlone) {
  gal::CGalModule& module = gal::GetModule();
  module.Init();
  gal::CTexture::TRef old = Texture("same name");
  galTexture oldHandle;
  oldHandle.InitCreated(Texture("old handle").get());
  module.Shutdown();

  module.Init();
  ASSERT_NE(qot::GetRenderAPI(), nullptr);
  // The module's own default textures.
  const u32 base = gal::CTexture::GetLiveCount();
  gal::CTexture::TRef fresh = Texture("same name");
  galTexture freshHandle;
  freshHandle.InitCreated(Texture("fresh handle").get());
  ASSERT_EQ(gal::CTexture::GetLiveCount(), base + 2);
  EXPECT_EQ(gal::CTexture::Find("same name"), fresh.get());

  old.reset();
  oldHandle = galTexture();
  EXPECT_EQ(gal::CountDetachedPools(), 0u);
  EXPECT_EQ(gal::CTexture::GetLiveCount(), base + 2);
  EXPECT_EQ(gal::CTexture::Find("same name"), fresh.get());
  EXPECT_TRUE(fresh->IsLoaded());
  EXPECT_EQ(freshHandle.GetWidth(), 4u);
  // The new module's textures still work on its device after the old ones went.
  EXPECT_TRUE(gal::CTexture::ReloadAll());

  fresh.reset();
  freshHandle = galTexture();
  EXPECT_EQ(gal::CTexture::GetLiveCount(), base);
  module.Shutdown();
  EXPECT_EQ(gal::CountDetachedPools(), 0u);
}

}  // namespace
}  // namespace qoz::test
