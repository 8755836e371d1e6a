#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "gut/ServicePorts.h"
#include "qot/streams/CMemInputStream.h"
#include "res/CRes.h"
#include "res/ResFile.h"
#include "res/resLock.h"
#include "sal/ports.h"

namespace {
using namespace qoz;

constexpr const char* kVariable = "QOZ_SERVICE_PORTS_TEST_PORT";
constexpr const char* kSettings =
    "{ .Profile { .LIVE { .Url \"\" .Port 0 } .LOCAL { .Url \"http://127.0.0.1/online\" .Port 8310 } }"
    "  .Avatars { .LIVE { .Host \"\" } .LOCAL { .Host \"127.0.0.1:8310/web/avatars\" } }"
    "  .Signed { .LOCAL { .Port -1 } } .List [ { .Port 9 } ] }";

TEST(ServicePorts, EveryPortAndHostOfTheSettingsTakesTheVariablesPort) {
  qot::CMemInputStream in(kSettings, u32(std::strlen(kSettings)));
  res::CRes doc;
  ASSERT_TRUE(res::ParseTextToRes(&in, doc));
  const resLock root(&doc);

  unsetenv(kVariable);
  // Unset: the very tree.
  EXPECT_EQ(gut::OverrideServicePorts(root, kVariable).res, &doc);

  setenv(kVariable, "41234", 1);
  const resLock moved = gut::OverrideServicePorts(root, kVariable);
  unsetenv(kVariable);
  ASSERT_TRUE(moved.IsValid());
  EXPECT_NE(moved.res, &doc);
  EXPECT_EQ(moved.DictFind("Profile").DictFind("LOCAL").DictFind("Port").AsUInt(0), 41234u);
  // A service configured with no port stays without one, and its address is not touched.
  EXPECT_EQ(moved.DictFind("Profile").DictFind("LIVE").DictFind("Port").AsUInt(7), 0u);
  EXPECT_STREQ(moved.DictFind("Profile").DictFind("LOCAL").DictFind("Url").AsString(""), "http://127.0.0.1/online");
  EXPECT_STREQ(moved.DictFind("Avatars").DictFind("LOCAL").DictFind("Host").AsString(""), "127.0.0.1:41234/web/avatars");
  EXPECT_STREQ(moved.DictFind("Avatars").DictFind("LIVE").DictFind("Host").AsString("x"), "");
  EXPECT_EQ(moved.DictFind("Signed").DictFind("LOCAL").DictFind("Port").AsInt(0), 41234);
  EXPECT_EQ(moved.DictFind("List").Item(0u).DictFind("Port").AsUInt(0), 41234u);
  // The original is left as it was.
  EXPECT_EQ(root.DictFind("Profile").DictFind("LOCAL").DictFind("Port").AsUInt(0), 8310u);
}

}  // namespace
