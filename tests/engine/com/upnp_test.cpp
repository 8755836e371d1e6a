// UPnP port mapping against a fake router on 127.0.0.1: the search, the description, the status
// and the mapping actions through the edge cases of the protocol, and the bounds on what devices
// of the network can make it do. Runs on the test clock (the search collects answers for 5 s).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "ComTest.h"
#include "FakeGateway.h"
#include "com/upnp/CUPNP.h"
#include "qot/net/http/qotNetConnectionHttp.h"
#include "qot/mem/CreateObjects.h"
#include "qot/random.h"
#include "sal/net/interfaces.h"

namespace {
using namespace qoz;
using namespace qoz::qot;

struct TReport {
  CUPNP::EResult result;
  float fraction;
};

struct UPnP : test::ComTest {
  std::unique_ptr<test::FakeGateway> gw = std::make_unique<test::FakeGateway>();
  test::FakeGateway* gateway = gw.get();
  std::unique_ptr<CUPNP> upnp;
  std::vector<TReport> reports;

  void OnReport(CUPNP*, CUPNP::EResult r, float f) { reports.push_back({r, f}); }

  void SetUp() override {
    ComTest::SetUp();
    UseTestClock(10);
    setenv("QOZ_CONNECTION_TYPE", "2", 1);
    Machine({"127.0.0.5"});
    SeedRandom(1234);
    ASSERT_TRUE(gateway->Start());
  }
  void TearDown() override {
    upnp.reset();
    gateway->Stop();
    unsetenv("QOZ_CONNECTION_TYPE");
    ComTest::TearDown();
  }
  void Machine(const std::vector<const char*>& addresses) {
    static const char* const kNames[] = {"eth0", "eth1", "eth2", "eth3"};
    std::vector<sal::TInterfaceEntry> entries = {{"lo", "127.0.0.1", true}};
    for (size_t i = 0; i < addresses.size() && i < 4; ++i) entries.push_back({kNames[i], addresses[i], false});
    sal::SetInterfaceTables(entries.data(), u32(entries.size()));
  }
  // Made after the test laid out the gateway->
  void Make(u32 maxAttempts = 8) {
    upnp = std::make_unique<CUPNP>();
    ASSERT_TRUE(upnp->Init());
    TUPNPSettings settings;
    settings.mSearchUrl = gateway->SearchUrl().c_str();
    settings.mMaxAttemptsPerPort = maxAttempts;
    upnp->SetSettings(settings);
    upnp->AddListener(CUPNP::TListener(this, &UPnP::OnReport));
  }
  bool Finished() const {
    for (const TReport& r : reports)
      if (r.result == CUPNP::eResult_Finished) return true;
    return false;
  }
  bool Open(const std::vector<u16>& ports) {
    dtl::vector<u16> list;
    for (u16 p : ports) list.push_back(p);
    upnp->OpenPorts(list);
    return Pump([&] { return Finished(); }, 6000);
  }
};

TEST_F(UPnP, OnACellularConnectionNothingIsAsked) {
  setenv("QOZ_CONNECTION_TYPE", "8", 1);
  Make();
  dtl::vector<u16> ports;
  ports.push_back(5000);
  upnp->OpenPorts(ports);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].result, CUPNP::eResult_Finished);
  EXPECT_EQ(reports[0].fraction, 0.0f);
  Rounds(50);
  EXPECT_TRUE(gateway->Searches().empty());
  EXPECT_EQ(upnp->GetExternalPort(5000), 0xFFFF);
}

TEST_F(UPnP, TwoPortsWaitForTheGatewayThenGoOneAfterTheOther) {
  Make();
  ASSERT_TRUE(Open({5000, 5001}));
  // Four searches, each one datagram in the protocol's lines.
  const std::vector<std::string> searches = gateway->Searches();
  ASSERT_EQ(searches.size(), 4u);
  EXPECT_EQ(searches[0], "M-SEARCH * HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(gateway->ssdpPort) +
                             "\r\nUser-Agent: QVA-Qozavia\r\nST: urn:schemas-upnp-org:device:InternetGatewayDevice:1"
                             "\r\nMAN: \"ssdp:discover\"\r\nMX: 5\r\n\r\n");
  EXPECT_NE(searches[3].find("ST: upnp:rootdevice\r\n"), std::string::npos);
  // Only the first mapping goes out until it told the lease and the address that work.
  EXPECT_EQ(gateway->Actions(), (std::vector<std::string>{"GetStatusInfo", "AddPortMapping 5000",
                                                         "GetSpecificPortMappingEntry 5000", "AddPortMapping 5001",
                                                         "GetSpecificPortMappingEntry 5001"}));
  std::vector<std::string> adds = gateway->Bodies("AddPortMapping");
  ASSERT_EQ(adds.size(), 2u);
  // The writer indents; the elements and their order are what counts.
  for (std::string& a : adds) a.erase(std::remove_if(a.begin(), a.end(), [](char c) { return c == '\n' || c == '\t'; }), a.end());
  EXPECT_NE(adds[0].find("<u:AddPortMapping xmlns:u=\"urn:schemas-upnp-org:service:WANIPConnection:1\">"
                         "<NewRemoteHost/><NewExternalPort>5000</NewExternalPort>"
                         "<NewProtocol>UDP</NewProtocol><NewInternalPort>5000</NewInternalPort>"
                         "<NewInternalClient>127.0.0.5</NewInternalClient><NewEnabled>1</NewEnabled>"
                         "<NewPortMappingDescription>MPTheQuillbrawler</NewPortMappingDescription>"
                         "<NewLeaseDuration>2700</NewLeaseDuration></u:AddPortMapping>"),
            std::string::npos)
      << adds[0];
  EXPECT_NE(adds[1].find("<NewLeaseDuration>2700</NewLeaseDuration>"), std::string::npos);
  // 0.3 when the gateway answered, then the rest shared by the ports, then the end.
  ASSERT_EQ(reports.size(), 4u);
  EXPECT_FLOAT_EQ(reports[0].fraction, 0.3f);
  EXPECT_FLOAT_EQ(reports[1].fraction, 0.65f);
  EXPECT_FLOAT_EQ(reports[2].fraction, 1.0f);
  EXPECT_EQ(reports[3].result, CUPNP::eResult_Finished);
  EXPECT_EQ(upnp->GetExternalPort(5000), 5000);
  EXPECT_EQ(upnp->GetExternalPort(5001), 5001);
  EXPECT_EQ(upnp->GetExternalPort(5002), 0xFFFF);

  // The same network is not searched twice; the known gateway maps at once.
  upnp->Discover();
  Rounds(20);
  EXPECT_EQ(gateway->Searches().size(), 4u);
  reports.clear();
  ASSERT_TRUE(Open({5002}));
  EXPECT_EQ(gateway->Searches().size(), 4u);
  EXPECT_EQ(upnp->GetExternalPort(5002), 5002);
}

TEST_F(UPnP, ConflictTakesARandomExternalPortAndPermanentOnlyDropsTheLease) {
  gateway->addErrors = {718, 725};
  Make();
  ASSERT_TRUE(Open({5000, 5001}));
  const u16 external = upnp->GetExternalPort(5000);
  EXPECT_NE(external, 5000);
  EXPECT_GE(external, 1024);
  EXPECT_LE(external, 65530);
  EXPECT_EQ(gateway->Mappings().count(external), 1u);
  EXPECT_EQ(upnp->GetExternalPort(5001), 5001);
  const std::vector<std::string> adds = gateway->Bodies("AddPortMapping");
  ASSERT_EQ(adds.size(), 4u);
  EXPECT_NE(adds[0].find("NewLeaseDuration"), std::string::npos);
  EXPECT_NE(adds[1].find("NewLeaseDuration"), std::string::npos);
  // After 725 every mapping is permanent.
  EXPECT_EQ(adds[2].find("NewLeaseDuration"), std::string::npos);
  EXPECT_EQ(adds[3].find("NewLeaseDuration"), std::string::npos);
}

TEST_F(UPnP, ARefusedAddressMakesWayForTheNextOnTheGatewaysSubnet) {
  Machine({"10.0.0.2", "127.0.0.5", "127.0.0.6"});
  gateway->addErrors = {402};
  Make();
  ASSERT_TRUE(Open({5000}));
  const std::vector<std::string> adds = gateway->Bodies("AddPortMapping");
  ASSERT_EQ(adds.size(), 2u);
  EXPECT_EQ(test::FakeGateway::Element(adds[0], "NewInternalClient"), "127.0.0.5");
  EXPECT_EQ(test::FakeGateway::Element(adds[1], "NewInternalClient"), "127.0.0.6");
  EXPECT_EQ(upnp->GetExternalPort(5000), 5000);
}

TEST_F(UPnP, AMappingOfAnotherClientIsRefused) {
  gateway->otherClient = "127.0.0.99";
  Make();
  ASSERT_TRUE(Open({5000}));
  EXPECT_EQ(upnp->GetExternalPort(5000), 0xFFFF);
  EXPECT_TRUE(upnp->GetOpeningPorts().empty());
}

// A read-back that names no client, or internal port 0, does not show the mapping is ours: the port
// is refused and leaves the opening list, and the request still ends.
TEST_F(UPnP, AReadBackNamingNoClientIsARefusal) {
  struct TCase {
    bool withoutClient;
    int port;
  };
  for (const TCase c : {TCase{true, -1}, TCase{false, 0}}) {
    SCOPED_TRACE(c.withoutClient ? "no client" : "port 0");
    gateway->readBackWithoutClient = c.withoutClient;
    gateway->readBackPort = c.port;
    reports.clear();
    Make();
    ASSERT_TRUE(Open({5000}));
    EXPECT_EQ(gateway->Actions().back(), "GetSpecificPortMappingEntry 5000");
    EXPECT_EQ(upnp->GetExternalPort(5000), 0xFFFF);
    EXPECT_TRUE(upnp->GetOpeningPorts().empty());
    upnp.reset();
  }
}

TEST_F(UPnP, AFailedDeleteStillCountsAsDeleted) {
  gateway->deleteError = 714;
  Make();
  ASSERT_TRUE(Open({5000}));
  upnp->ClosePorts();
  EXPECT_EQ(upnp->GetClosingPorts().size(), 1u);
  ASSERT_TRUE(Pump([&] { return upnp->GetClosingPorts().empty(); }, 3000));
  EXPECT_EQ(gateway->Actions().back(), "DeletePortMapping 5000");
  EXPECT_EQ(upnp->GetExternalPort(5000), 0xFFFF);
}

TEST_F(UPnP, AGatewayThatAlwaysConflictsIsAskedABoundedNumberOfTimes) {
  gateway->alwaysConflict = true;
  Make(4);
  ASSERT_TRUE(Open({5000}));
  EXPECT_EQ(gateway->Bodies("AddPortMapping").size(), 4u);
  EXPECT_EQ(upnp->GetExternalPort(5000), 0xFFFF);
}

TEST_F(UPnP, LocationsAndControlPointsOffTheLocalNetworkAreNotAsked) {
  struct TCase {
    std::vector<std::string> locations;
    std::string controlUrl;
    std::string urlBase;
    size_t requests;
    bool mapped;
  };
  const TCase cases[] = {
      {{"http://10.9.8.7:%d/desc.xml", "https://127.0.0.1:%d/desc.xml", "http://localhost:%d/desc.xml",
        "http://127.0.0.1.5:%d/d", "http://127.0.0.1:0/d", "http://127.0.0.1:%d0000/d", "ftp://127.0.0.1/d", "http://"},
       "/ctl",
       "",
       0,
       false},
      // The control point must be on the description's host, whatever the description says.
      {{"http://127.0.0.1:%d/desc.xml"}, "http://127.0.0.2:%d/ctl", "", 1, false},
      // A base elsewhere is not taken: the description's own address is.
      {{"http://127.0.0.1:%d/desc.xml"}, "ctl", "http://127.0.0.3:%d/", 4, true},
      {{"http://127.0.0.1:%d/desc.xml"}, "ctl", "http://127.0.0.1:%d/", 4, true},
  };
  for (const TCase& c : cases) {
    reports.clear();
    upnp.reset();
    gw = std::make_unique<test::FakeGateway>();
    gateway = gw.get();
    gateway->locations = c.locations;
    gateway->controlUrl = c.controlUrl;
    gateway->urlBase = c.urlBase;
    ASSERT_TRUE(gateway->Start());
    Make();
    ASSERT_TRUE(Open({5000}));
    EXPECT_EQ(gateway->Requests().size(), c.requests) << c.controlUrl;
    if (c.mapped) {
      EXPECT_NE(gateway->Requests()[1].find("POST /ctl "), std::string::npos);
    }
    EXPECT_EQ(upnp->GetExternalPort(5000), c.mapped ? 5000 : 0xFFFF);
  }
}

TEST_F(UPnP, MappingsOfALostConnectionAreDeletedWhenTheSameNetworkComesBack) {
  Make();
  ASSERT_TRUE(Open({5000}));
  upnp->OnConnectionType(8);
  EXPECT_EQ(upnp->GetStalePorts().size(), 1u);
  EXPECT_EQ(upnp->GetExternalPort(5000), 0xFFFF);
  upnp->OnConnectionType(2);
  EXPECT_TRUE(upnp->GetStalePorts().empty());
  ASSERT_TRUE(Pump([&] { return upnp->GetClosingPorts().empty(); }, 3000));
  EXPECT_EQ(gateway->Actions().back(), "DeletePortMapping 5000");
  EXPECT_TRUE(gateway->Mappings().empty());
  // The per-network value lives as long as the instance, for the network it was set on.
  upnp->SetNetworkValue(42);
  EXPECT_EQ(upnp->GetNetworkValue(), 42);
  setenv("QOZ_CONNECTION_TYPE", "8", 1);
  EXPECT_EQ(upnp->GetNetworkValue(), -1);
}

TEST_F(UPnP, ASearchFloodedWithLocationsFetchesABoundedNumber) {
  gateway->locations.clear();
  for (int i = 0; i < 100; ++i) gateway->locations.push_back("http://127.0.0.1:%d/d" + std::to_string(i) + ".xml");
  Make();
  ASSERT_TRUE(Open({5000}));
  size_t gets = 0;
  for (const std::string& r : gateway->Requests()) gets += r.rfind("GET ", 0) == 0;
  EXPECT_EQ(gets, 8u);
  // Among them the gateway is still found and used.
  EXPECT_EQ(upnp->GetExternalPort(5000), 5000);
}

// A router whose description never ends is left once the reply passes its cap: the discovery ends
// without a gateway, and what the router got out stays short of the HTTP layer's own bound.
TEST_F(UPnP, ARouterWhoseDescriptionNeverEndsIsLeftAtTheReplyCap) {
  gateway->endlessDescription = true;
  Make();
  ASSERT_TRUE(Open({5000}));
  EXPECT_EQ(upnp->GetExternalPort(5000), 0xFFFF);
  Rounds(50);
  EXPECT_GT(gateway->endlessSent.load(), 0u);
  EXPECT_LT(gateway->endlessSent.load(), size_t(GetHttpLimits().mMaxBodyBytes));
}

TEST_F(UPnP, AnAddressIndexPastTheGatewaysListFallsBackToTheFirst) {
  CUPNPPort* port = cfg::CreateObject<CUPNPPort>(0);
  qotNetUPNPPort hold(port);
  port->mInternalPort = port->mExternalPort = 5000;
  port->mGateway.mControlUrl = ("http://127.0.0.1:" + std::to_string(gateway->httpPort) + "/ctl").c_str();
  port->mGateway.mServiceType = "urn:schemas-upnp-org:service:WANIPConnection:1";
  port->mGateway.mLocalAddresses.push_back(HashStringNS("127.0.0.5"));
  port->SendAddPortMapping(1, 3);
  EXPECT_EQ(port->mAddressIndex, 0);
  ASSERT_TRUE(Pump([&] { return !gateway->Bodies("AddPortMapping").empty(); }, 2000));
  EXPECT_EQ(test::FakeGateway::Element(gateway->Bodies("AddPortMapping")[0], "NewInternalClient"), "127.0.0.5");
}

}  // namespace
