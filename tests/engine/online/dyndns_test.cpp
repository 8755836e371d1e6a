// The dynamic-DNS client against the /dyndns/ service of quillbrawler_services run in the test: the
// first update claims a name, another password is refused (a code the cloud server gives up on), an
// unchanged address answers "nochg", names resolve through the service, and what cannot be a name or
// an address is refused before or by the service.
#include "OnlineFixture.h"
#include "com/kit/CDNConfig.h"
#include "qot/net/NetUpdate.h"
#include "qot/tasks/CQueueManager.h"
#include "sal/clock.h"

namespace qoz::test {
namespace {

using com::kit::DynDNS;

class DynDnsTest : public OnlineTest {
 protected:
  DynDNS::TConfigDynDNS Config() {
    DynDNS::TConfigDynDNS c;
    c.mServer = Base("").c_str();
    return c;
  }
  void Run(const std::function<bool()>& done) {
    for (int i = 0; i < 5000 && !done(); ++i) {
      qot::NetUpdate();
      qot::CQueueManager::Update(qot::GetQueueManager());
      sal::SleepMs(1);
    }
  }
  s32 Update(DynDNS& client, const char* name, const char* ip, const char* password) {
    if (!client.UpdateHostIP(name, ip, password)) return client.GetResultCode() + 100;
    Run([&] {
      client.Update();
      return client.IsCompleted();
    });
    return client.IsCompleted() ? client.GetResultCode() : -1;
  }
};

TEST_F(DynDnsTest, NamesAreClaimedUpdatedAndResolvedThroughTheService) {
  StartServices();
  DynDNS client;
  client.SetConfig(Config());
  const struct {
    const char* name;
    const char* ip;
    const char* password;
    s32 code;
  } table[] = {
      {"mesh.quillbrawler.test", "10.0.0.1", "first-password", DynDNS::kResultGood},
      {"mesh.quillbrawler.test", "10.0.0.1", "first-password", DynDNS::kResultNoChange},
      {"mesh.quillbrawler.test", "10.0.0.2", "another-password", DynDNS::kResultBadAuth},
      {"mesh.quillbrawler.test", "10.0.0.3", "first-password", DynDNS::kResultGood},
      {"bad/name", "10.0.0.3", "first-password", DynDNS::kResultRefusedName},
      {"other.quillbrawler.test", "10.0.0.4", "", DynDNS::kResultBadAuth},
      // Refused before anything is sent: not a dotted IPv4 text.
      {"other.quillbrawler.test", "10.0.0", "pw", 100 + DynDNS::kResultRefusedName},
  };
  for (const auto& row : table) EXPECT_EQ(Update(client, row.name, row.ip, row.password), row.code) << row.name << " " << row.ip;
  ASSERT_TRUE(client.StartResolve("mesh.quillbrawler.test"));
  Run([&] { return !client.IsResolving(); });
  u32 address = 0;
  ASSERT_TRUE(client.GetResolved(&address));
  EXPECT_EQ(address, 0x0A000003u);
  // An unknown name finds nothing, and the last address found stays.
  ASSERT_TRUE(client.StartResolve("nobody.quillbrawler.test"));
  Run([&] { return !client.IsResolving(); });
  ASSERT_TRUE(client.GetResolved(&address));
  EXPECT_EQ(address, 0x0A000003u);
  // Without a service no update can be made.
  DynDNS alone;
  EXPECT_EQ(Update(alone, "mesh.quillbrawler.test", "10.0.0.1", "pw"), 100 + DynDNS::kResultUnreachable);
}

}  // namespace
}  // namespace qoz::test
