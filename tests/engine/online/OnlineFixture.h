#pragma once
// The runtime as the program starts it, a GUI data manager for the save store, and the services of
// quillbrawler_services run in this process on a free 127.0.0.1 port (their database in the
// scratch folder), with a bounded pump that steps the network, the tasks and a module.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "Services.h"
#include "ServicesServer.h"
#include "gut/IGameModule.h"
#include "qot/net/NetUpdate.h"
#include "qot/tasks/CQueueManager.h"
#include "res/CEditResRef.h"
#include "res/EditRes.h"
#include "res/FormatConvert.h"
#include "sal/clock.h"
#include "support/FakeGuiSystem.h"
#include "support/GutRuntime.h"

namespace qoz::test {

struct TServicesInProcess {
  quill::services::CServices services;
  std::unique_ptr<quill::services::CServicesServer> server;
  std::thread thread;
  unsigned port = 0;

  bool Start(const std::string& db) {
    std::string error;
    if (!services.Open(db, error)) return false;
    services.SetAdminToken("test-token");
    server = std::make_unique<quill::services::CServicesServer>(services);
    if (!server->ListenHttp(0, error)) return false;
    port = server->HttpPort();
    thread = std::thread([this] { server->Run(); });
    return true;
  }
  void Stop() {
    if (server) server->Stop();
    if (thread.joinable()) thread.join();
    server.reset();
  }
  ~TServicesInProcess() { Stop(); }
  // An /admin/ call made directly on the services.
  std::string Admin(const char* method, const std::string& path, const std::string& body) {
    quill::services::THttpRequest r;
    const std::string text = std::string(method) + " " + path + " HTTP/1.1\r\nAuthorization: Bearer test-token\r\n" +
                             "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    quill::services::ParseHttpRequest(text.data(), text.size(), r);
    return services.Handle(r).body;
  }
};

class OnlineTest : public RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    gui = std::make_unique<FakeGuiSystem>();
  }
  void TearDown() override {
    svc.Stop();
    gui.reset();
    qot::io::SetGameInstance(-1);
    RuntimeTest::TearDown();
  }
  void StartServices() { ASSERT_TRUE(svc.Start(mTmp / "services.db")); }
  std::string Base(const char* prefix) const { return "http://127.0.0.1:" + std::to_string(svc.port) + prefix; }

  // Steps the network and the tasks, then the module with `ms`, until done holds; at most `rounds`
  // rounds of about a millisecond.
  bool Pump(IGameModule& module, const std::function<bool()>& done, u32 ms = 1, int rounds = 5000) {
    for (int i = 0; i < rounds && !done(); ++i) {
      qot::NetUpdate();
      qot::CQueueManager::Update(qot::GetQueueManager());
      module.Update(ms);
      sal::SleepMs(1);
    }
    return done();
  }

  TServicesInProcess svc;
  std::unique_ptr<FakeGuiSystem> gui;
};

// A JSON text as an editable tree.
struct TJsonTree {
  res::EditRes tree;
  explicit TJsonTree(const char* json) { qot::JSONToEditRes(&tree, json); }
  res::CEditResRef Root() { return tree.GetRoot(); }
};

inline std::string ToJson(const res::CEditResRef& cell) {
  char buffer[8192];
  return qot::EditResToJSONText(buffer, sizeof buffer, cell, false) ? buffer : "";
}

}  // namespace qoz::test
