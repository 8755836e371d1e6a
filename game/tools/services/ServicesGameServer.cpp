#include "ServicesGameServer.h"

#include <cjson/cJSON.h>

#include <chrono>
#include <map>
#include <memory>
#include <vector>

#include "ServicesDirectory.h"
#include "ServicesGame.h"
#include "qot/modules/IModule.h"
#include "qot/modules/Services.h"
#include "qot/mem/memory.h"
#include "qot/net/CNetMsgBuffer.h"
#include "qot/net/Net.h"
#include "qot/net/NetUpdate.h"
#include "qot/net/qotNetConnection.h"
#include "qot/net/qotNetData.h"
#include "qot/dtl/TypeId.h"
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

// A listener's life on the service thread: its clients, bounded in number, and those idle too
// long without having authenticated closed.
struct TListener {
  explicit TListener(int idle) : idleMs(idle) {}
  qotNetConnection server;
  std::map<qot::CNetConnection*, TClient> clients;
  std::vector<qotNetConnection> toClose;
  bool listening = false, failed = false;
  int idleMs;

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
  // The client a message came from, its clock set again; null for a connection not among them.
  TClient* Heard(const qotNetResponseParams* params) {
    auto found = clients.find(params->mConnection.Get());
    if (found == clients.end()) return nullptr;
    found->second.lastMs = NowMs();
    return &found->second;
  }
  bool Listen(uint16_t port, qotQueueManager& queues, int64_t deadline) {
    if (server.Listen(port, qotNetConnection::TResultDelegate(this, &TListener::OnResult), 0))
      while (!listening && !failed && NowMs() < deadline) {
        qot::NetUpdate();
        qot::CQueueManager::Update(queues);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    return listening && server.GetPort() != 0;
  }
  void CloseIdle() {
    const int64_t now = NowMs();
    for (auto& [connection, client] : clients)
      if (client.peer.player.empty() && now - client.lastMs > idleMs) toClose.push_back(qotNetConnection(connection));
    for (const qotNetConnection& c : toClose) server.CloseClient(c);
    toClose.clear();
  }
  void End() {
    clients.clear();
    server.Reset();
  }
};

struct TRun : TListener {
  TRun(CGameCenterService& s, int idle) : TListener(idle), service(s) {}
  CGameCenterService& service;
  qotNetMsgDesc request, answer;

  void OnRequest(qotNetResponseParams* params) {
    TClient* client = Heard(params);
    if (!client) return;
    cJSON* request = ReadGameRequest(params->mData.GetBuffer(), u32(params->mData.GetSize()));
    cJSON* reply = service.Handle(client->peer, request ? request : nullptr);
    cJSON_Delete(request);
    qot::CDynamicMemOutputStream out;
    if (WriteAnswer(reply, out))
      params->mConnection.Send(answer, qotNetData::CreateWithData(nullptr, qot::kNetMsgVariable, out.mData, s32(out.mSize)),
                               qot::kNetSendTcp);
    cJSON_Delete(reply);
  }
};

// The directory's clients never authenticate: each is closed once idle.
struct TDirectoryRun : TListener {
  TDirectoryRun(CDirectoryService& s, int idle) : TListener(idle), service(s) {}
  CDirectoryService& service;
  qotNetMsgDesc version, all, versionAnswer, versionError, allAnswer;

  void OnRequest(qotNetResponseParams* params) {
    if (!Heard(params)) return;
    const qotNetData& data = params->mData;
    res::CRes tree;
    if (!data.IsValid() || data.GetTypeId() != dtl::TypeId<res::CRes>::Get() || !data.ToRes(tree) ||
        resLock(&tree).GetType() != res::TYPE_DICT)
      return;
    res::EditRes edit(tree);
    cJSON* request = cJSON_CreateObject();
    std::string answerName;
    cJSON* reply = qot::EditResChildrenToJSON(request, edit.GetRoot())
                       ? service.Handle(std::string(params->mDesc.GetName().c_str()), request, answerName)
                       : nullptr;
    cJSON_Delete(request);
    res::EditRes out;
    res::CRes answer;
    if (reply && qot::JSONNodeToEditRes(&out, reply) && res::EditRes::ToRes(out, answer)) {
      const qotNetMsgDesc& desc = answerName == "MsgResponseSendMeVersion"        ? versionAnswer
                                  : answerName == "MsgResponseSendMeVersionError" ? versionError
                                                                                  : allAnswer;
      params->mConnection.Send(desc, qotNetData::CreateFromRes(answer, 0, false), qot::kNetSendTcp);
    }
    cJSON_Delete(reply);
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
    TRun run(mService, mIdleMs);
    // Each listening socket has its own allowance: on a machine busy with other work the first one may
    // take most of a shared one, and the directory would then be refused although nothing failed.
    constexpr int64_t kListenAllowanceMs = 15000;
    if (!run.Listen(port, queues, NowMs() + kListenAllowanceMs)) {
      mError = "cannot listen on 127.0.0.1:" + std::to_string(port);
      mState = -1;
    } else {
      run.request = run.server.FindMsg(qot::HashStringNS("GCRequest"), nullptr, qot::kNetMsgVariable);
      run.answer = run.server.FindMsg(qot::HashStringNS("GCAnswer"), nullptr, qot::kNetMsgVariable);
      run.request.AddHandler(TNetMsgHandler(&run, &TRun::OnRequest));
      mPort = uint16_t(run.server.GetPort());
      std::unique_ptr<TDirectoryRun> directory;
      if (mDirectory) {
        const dtl::TTypeIdInfo* tree = dtl::TypeId<res::CRes>::Get();
        directory = std::make_unique<TDirectoryRun>(*mDirectory, mIdleMs);
        TDirectoryRun& d = *directory;
        if (!d.Listen(mDirectoryPort, queues, NowMs() + kListenAllowanceMs)) {
          mError = "cannot listen for the directory on 127.0.0.1:" + std::to_string(mDirectoryPort);
          mState = -1;
        } else {
          d.version = d.server.FindMsg(qot::HashStringNS("MsgSendMeVersion"), tree, qot::kNetMsgVariable);
          d.all = d.server.FindMsg(qot::HashStringNS("MsgSendMeAllIpAndPort"), tree, qot::kNetMsgVariable);
          d.version.AddHandler(TNetMsgHandler(&d, &TDirectoryRun::OnRequest));
          d.all.AddHandler(TNetMsgHandler(&d, &TDirectoryRun::OnRequest));
          d.versionAnswer = d.server.FindMsg(qot::HashStringNS("MsgResponseSendMeVersion"), tree, qot::kNetMsgVariable);
          d.versionError =
              d.server.FindMsg(qot::HashStringNS("MsgResponseSendMeVersionError"), tree, qot::kNetMsgVariable);
          d.allAnswer = d.server.FindMsg(qot::HashStringNS("MsgResponseSendMeAllIpAndPort"), tree, qot::kNetMsgVariable);
          mDirectoryPort = uint16_t(d.server.GetPort());
        }
      }
      if (mState == 0) mState = 1;
      int64_t lastSweep = NowMs();
      while (!mStop && mState == 1) {
        qot::NetUpdate();
        qot::CQueueManager::Update(queues);
        if (NowMs() - lastSweep > 200 || !run.toClose.empty() || (directory && !directory->toClose.empty())) {
          run.CloseIdle();
          if (directory) directory->CloseIdle();
          lastSweep = NowMs();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      if (directory) directory->End();
    }
    run.End();
  }
  qot::NetShutdown();
  qot::SetQueueManager(qotQueueManager());
}

}  // namespace quill::services
