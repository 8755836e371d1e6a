#pragma once
// The match browser and the match-server entry a host holds while its match is registered with a
// remote match-making server. Only the interfaces the sessions call are here; the browsers
// themselves come with the multiplayer back ends.
#include "qot/dtl/CRefCount.h"
#include "qot/dtl/CRefPtr.h"
#include "qot/net/qotNetData.h"
#include "qot/net/qotNetInt64.h"
#include "qot/ptable/CPropTable.h"

namespace qoz {

namespace com {

class IMatchServer : public dtl::CRefCount {
 public:
  // Each is sent only while the browser's server connection is up.
  virtual void AnnounceNewPlayer(const qotNetData& player) = 0;
  virtual void AnnouncePlayerLost(const qotNetData& player) = 0;
  virtual void AnnouncePlayerUpdated(const qotNetData& player) = 0;
  virtual void AnnounceMatch(CPropTable& match) = 0;
  // Writes "MatchId" (a new one when invalid) and "ServerId" into the table and sends it.
  virtual qotNetInt64 CreateMatch(CPropTable& match) = 0;
};

class IMatchBrowser : public dtl::CRefCount {
 public:
  virtual bool IsConnected() const = 0;
  virtual bool BeginSearch(bool clear) = 0;
  virtual void StopSearch() = 0;
};

}  // namespace com

class comMatchServer {
 public:
  comMatchServer() = default;
  explicit comMatchServer(com::IMatchServer* server) : mServer(server) {}
  bool IsValid() const { return mServer.get() != nullptr; }
  void AnnounceNewPlayer(const qotNetData& player) const {
    if (mServer) mServer->AnnounceNewPlayer(player);
  }
  void AnnouncePlayerLost(const qotNetData& player) const {
    if (mServer) mServer->AnnouncePlayerLost(player);
  }
  void AnnouncePlayerUpdated(const qotNetData& player) const {
    if (mServer) mServer->AnnouncePlayerUpdated(player);
  }
  void AnnounceMatch(CPropTable& match) const {
    if (mServer) mServer->AnnounceMatch(match);
  }
  qotNetInt64 CreateMatch(CPropTable& match) const { return mServer ? mServer->CreateMatch(match) : qotNetInt64(); }
  void Reset() { mServer.reset(); }

 private:
  dtl::CRefPtr<com::IMatchServer> mServer;
};

class comMatchBrowser {
 public:
  comMatchBrowser() = default;
  explicit comMatchBrowser(com::IMatchBrowser* browser) : mBrowser(browser) {}
  bool IsValid() const { return mBrowser.get() != nullptr; }
  bool IsConnected() const { return mBrowser && mBrowser->IsConnected(); }
  void Reset() { mBrowser.reset(); }
  com::IMatchBrowser* Get() const { return mBrowser.get(); }

 private:
  dtl::CRefPtr<com::IMatchBrowser> mBrowser;
};

}  // namespace qoz
