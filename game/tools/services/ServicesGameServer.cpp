#include "ServicesGameServer.h"

#include <cjson/cJSON.h>

#include <chrono>
#include <map>
#include <vector>

#include "ServicesGame.h"
#include "qot/modules/IModule.h"
#include "qot/modules/Services.h"
#include "qot/mem/memory.h"
#include "qot/net/CNetMsgBuffer.h"
#include "qot/net/Net.h"
#include "qot/net/NetUpdate.h"
#include "qot/net/qotNetConnection.h"
#include "qot/net/qotNetData.h"
#include "qot/net/qotNetMsgReg.h"
#include "qot/ptable/CPropHolder.h"
#include "qot/streams/CDynamicMemOutputStream.h"
#include "qot/streams/CMemInputStream.h"
#include "qot/tasks/CQueueManager.h"
#include "res/EditRes.h"
#include "res/FormatConvert.h"
#include "res/ResFile.h"
#include "res/ResModule.h"
#include "res/EType.h"
#include "res/resLock.h"

namespace quill::services {

using namespace qoz;

namespace {

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

cJSON* ReadGameRequest(const uint8_t* bytes, uint32_t size) {
  if (!bytes || size == 0) return nullptr;
  qot::CMemInputStream in(bytes, size);
  res::CRes tree;
  if (!res::LoadResStream(&in, tree) || resLock(&tree).GetType() != res::TYPE_DICT) return nullptr;
  res::EditRes edit(tree);
  cJSON* out = cJSON_CreateObject();
  if (!qot::EditResChildrenToJSON(out, edit.GetRoot())) {
    cJSON_Delete(out);
    return nullptr;
  }
  return out;
}

namespace {

bool WriteAnswer(const cJSON* answer, qot::CDynamicMemOutputStream& out) {
  res::EditRes edit;
  return qot::JSONNodeToEditRes(&edit, answer) && res::SaveEditResStream(&out, edit, res::ECompressionType::NONE);
}

struct TClient {
  TGamePeer peer;
  int64_t lastMs = 0;
};

// The listener's life on the service thread.
struct TRun {
  CGameCenterService& service;
  qotNetConnection server;
  qotNetMsgDesc request, answer;
  std::map<qot::CNetConnection*, TClient> clients;
  std::vector<qotNetConnection> toClose;
  bool listening = false, failed = false;
  int idleMs = CGameServiceServer::kIdleMs;

  void OnResult(qotNetConnection&, qotNetConnection& other, NetConnection::EResult result) {
    if (result == NetConnection::eResult_Connected) listening = true;
    if (result == NetConnection::eResult_Error || result == NetConnection::eResult_CouldNotConnect) failed = true;
    if (result == NetConnection::eResult_NewClient && other.IsValid()) {
      if (int(clients.size()) >= CGameServiceServer::kMaxConnections) {
        toClose.push_back(other);
        return;
      }
      clients[other.Get()].lastMs = NowMs();
    }
    if (result == NetConnection::eResult_ClientLost && other.IsValid()) clients.erase(other.Get());
  }

  void OnRequest(qotNetResponseParams* params) {
    auto found = clients.find(params->mConnection.Get());
    if (found == clients.end()) return;
    found->second.lastMs = NowMs();
    cJSON* request = ReadGameRequest(params->mData.GetBuffer(), u32(params->mData.GetSize()));
    cJSON* reply = service.Handle(found->second.peer, request ? request : nullptr);
    cJSON_Delete(request);
    qot::CDynamicMemOutputStream out;
    if (WriteAnswer(reply, out))
      params->mConnection.Send(answer, qotNetData::CreateWithData(nullptr, qot::kNetMsgVariable, out.mData, s32(out.mSize)),
                               qot::kNetSendTcp);
    cJSON_Delete(reply);
  }

  void CloseIdle() {
    const int64_t now = NowMs();
    for (auto& [connection, client] : clients)
      if (client.peer.player.empty() && now - client.lastMs > idleMs) toClose.push_back(qotNetConnection(connection));
    for (const qotNetConnection& c : toClose) server.CloseClient(c);
    toClose.clear();
  }
};

}  // namespace

bool CGameServiceServer::Start(uint16_t port, std::string& error) {
  Stop();
  mStop = false;
  mState = 0;
  mThread = std::thread(&CGameServiceServer::Run, this, port);
  while (mState == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  if (mState < 0) {
    mThread.join();
    error = mError;
    return false;
  }
  return true;
}

void CGameServiceServer::Stop() {
  mStop = true;
  if (mThread.joinable()) mThread.join();
}

void CGameServiceServer::Run(uint16_t port) {
  // The engine's runtime lives on this thread only: nothing else in the program uses it.
  static bool sRuntime = false;
  if (!sRuntime) {
    qot::mem::RegisterDefaultFactories();
    qot::mem::InstallAllocators();
    CreatePropHolder();
    res::GetModule();
    qot::LoadModules("res");
    sRuntime = true;
  }
  qotQueueManager queues;
  if (!qot::CreateQueueManager(queues, 1)) {
    mError = "no task queues for the game service";
    mState = -1;
    return;
  }
  qot::SetQueueManager(queues);
  qot::SetMaxNetFrameLength(kMaxRequestBytes);
  qot::SetNetListenLoopback(true);
  if (qot::NetInit() != 1) {
    mError = "the engine's network did not start";
    qot::SetQueueManager(qotQueueManager());
    mState = -1;
    return;
  }
  {
    TRun run{mService, {}, {}, {}, {}, {}, false, false, mIdleMs};
    const int64_t deadline = NowMs() + 5000;
    if (run.server.Listen(port, qotNetConnection::TResultDelegate(&run, &TRun::OnResult), 0)) {
      while (!run.listening && !run.failed && NowMs() < deadline) {
        qot::NetUpdate();
        qot::CQueueManager::Update(queues);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    }
    if (!run.listening || run.server.GetPort() == 0) {
      mError = "cannot listen on 127.0.0.1:" + std::to_string(port);
      mState = -1;
    } else {
      run.request = run.server.FindMsg(qot::HashStringNS("GCRequest"), nullptr, qot::kNetMsgVariable);
      run.answer = run.server.FindMsg(qot::HashStringNS("GCAnswer"), nullptr, qot::kNetMsgVariable);
      run.request.AddHandler(TNetMsgHandler(&run, &TRun::OnRequest));
      mPort = uint16_t(run.server.GetPort());
      mState = 1;
      int64_t lastSweep = NowMs();
      while (!mStop) {
        qot::NetUpdate();
        qot::CQueueManager::Update(queues);
        if (NowMs() - lastSweep > 200 || !run.toClose.empty()) {
          run.CloseIdle();
          lastSweep = NowMs();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    }
    run.clients.clear();
    run.server.Reset();
  }
  qot::NetShutdown();
  qot::SetQueueManager(qotQueueManager());
}

}  // namespace quill::services
