#pragma once
// qoz::comMultiplayer: the game's handle on a multiplayer back end, the object that connects the
// game to one way of finding and hosting matches. A back end creates game sessions and match
// browsers, runs quick match and reports its own state to its listeners. Back ends are created by
// name through a registry of factories, so that the multiplayer module picks them from its
// configuration.
#include "com/comMatchServer.h"
#include "com/comParty.h"
#include "com/game_session/CGameSession.h"
#include "qot/dtl/CRefCount.h"
#include "qot/dtl/CRefPtr.h"
#include "qot/dtl/delegate.h"
#include "qot/dtl/string.h"
#include "qot/dtl/vector.h"
#include "qot/input/TInputEvent.h"
#include "qot/ptable/CPropTable.h"
#include "qot/strings/HashString.h"
#include "res/resLock.h"

namespace qoz {

class comMultiplayer;

// The game's hook for a back end's progress texts.
class comMultiplayerCallBackInterface {
 public:
  virtual ~comMultiplayerCallBackInterface() = default;
  virtual void OnMultiplayerCallback(const char* text, s32 a, s32 b) = 0;
};

namespace com {

class CMultiplayer : public dtl::CRefCount {
 public:
  enum EResult : s32 {
    eResult_Ready = 0,
    eResult_ConnectionError = 1,
    eResult_NoMatches = 2,
    eResult_DuplicateLogin = 3,
    eResult_Informative = 4,
    eResult_Closed = 5,
    eResult_PartyQuickMatchInvitation = 6,
  };
  // What GetTimeout is asked for.
  enum ETimeout : s32 {
    eTimeout_CreateGame = 0,
    eTimeout_JoinGame = 1,
    eTimeout_QuickMatch = 2,
    eTimeout_CloseSessions = 3,
    eTimeout_LoadGame = 4,
    eTimeout_CloseBackEnds = 5,
    eTimeout_ConnectServices = 6,
  };
  // (back end, result, key, text, extra).
  using TListener =
      dtl::delegate<void(comMultiplayer&, EResult, const HashStringCS&, const HashStringCS&, const HashStringCS&)>;
  using TSessionOwner = comGameSession::TResultDelegate;

  CMultiplayer() = default;
  ~CMultiplayer() override;
  CMultiplayer(const CMultiplayer&) = delete;
  CMultiplayer& operator=(const CMultiplayer&) = delete;

  virtual void Stop();
  virtual qot::HashStringNS GetName() const = 0;
  virtual bool HasAttribute(const qot::HashStringNS& attribute) const {
    (void)attribute;
    return true;
  }
  // Milliseconds, -1 for none.
  virtual s32 GetTimeout(s32 operation) const;
  virtual void DestroyGameSession(const comGameSession& session) = 0;
  virtual bool CreateHostSession(comGameSession& out, const CPropTable& match, const CPropTable& player,
                                 const TSessionOwner& owner, comGameSessionCallBackInterface* callbacks) = 0;
  virtual bool CreateHostSessionRemote(comGameSession& out, const CPropTable& match, const CPropTable& player,
                                       const TSessionOwner& owner, comGameSessionCallBackInterface* callbacks) = 0;
  virtual bool CreateClientSession(comGameSession& out, const CPropTable& match, const CPropTable& player,
                                   const TSessionOwner& owner, comGameSessionCallBackInterface* callbacks) = 0;
  virtual bool CreateClientSessionById(comGameSession& out, const CPropTable& match, const CPropTable& player,
                                       const TSessionOwner& owner, comGameSessionCallBackInterface* callbacks) = 0;
  virtual bool QuickMatch(comGameSession& out, const CPropTable& match, const CPropTable& player,
                          const TSessionOwner& owner, comGameSessionCallBackInterface* callbacks) = 0;
  virtual bool QuickMatchInvitedParty(comGameSession& out, const CPropTable& match, const CPropTable& player,
                                      const TSessionOwner& owner, comGameSessionCallBackInterface* callbacks) {
    (void)out, (void)match, (void)player, (void)owner, (void)callbacks;
    return false;
  }
  virtual void GetParty(comParty& out) const { out = comParty(); }
  virtual bool GetServerInfo(qotNetInt64& id, dtl::string& address, s32& port) const {
    id = qotNetInt64();
    address.clear();
    port = -1;
    return false;
  }
  virtual bool QuickMatchCancel() = 0;
  // 0 disconnected, 1 high, 2 medium, 3 low.
  virtual s32 GetConnectionQuality() const { return 1; }
  virtual void OnEnterBackground() {}
  virtual void OnEnterForeground() {}
  // The text of one debug-table column of a connection row: the back end's own row (the invalid id)
  // or a player's (its id and its back-end number).
  virtual const char* GetDebugRowText(const qotNetInt64& player, s32 number, s32 column) const {
    (void)player, (void)number, (void)column;
    return nullptr;
  }
  virtual const char* GetDebugColumnName(s32 column) const {
    (void)column;
    return nullptr;
  }
  virtual s32 GetDebugColumnWidth(s32 column) const {
    (void)column;
    return 50;
  }
  virtual void SetParam(s32 a, s32 b) { (void)a, (void)b; }
  virtual s32 GetParam(s32 a) const {
    (void)a;
    return 0;
  }
  virtual bool CreateMatchBrowser(comMatchBrowser& out, const CPropTable& search,
                                  const IMatchBrowser::TResultDelegate& listener) = 0;
  virtual void SetDevelopMode(bool on) { mDevelop = on; }
  virtual bool OnInputEvent(const qot::input::TInputEvent& event) {
    (void)event;
    return false;
  }
  virtual void RequestClose() = 0;

  // Stop, then starts listening with the owner's delegate and interface. True.
  bool Init(const TListener& owner, comMultiplayerCallBackInterface* callbacks);
  // Calls each listener registered when the pass starts and still registered when its turn comes,
  // holding a reference on the back end meanwhile.
  void Notify(EResult result, const HashStringCS& key, const HashStringCS& text, const HashStringCS& extra);
  void NotifyCallbacks(const char* text, s32 a, s32 b);
  void AddListener(const TListener& listener);
  void RemoveListener(const TListener& listener);

  bool IsStarted() const { return mStarted; }
  bool IsDevelopMode() const { return mDevelop; }
  // The traffic to the back end's server (zero unless the back end fills it).
  const comNetStats& GetStats() const { return mStats; }

 protected:
  void SetStats(const comNetStats& stats) { mStats = stats; }

 private:
  comNetStats mStats;
  bool mDevelop = false;
  dtl::vector<comMultiplayerCallBackInterface*> mCallbacks;
  comMultiplayerCallBackInterface* mOwnerCallbacks = nullptr;
  bool mStarted = false;
  TListener mOwner;
  dtl::vector<TListener> mListeners;
};

// Makes back ends of one name. Factories are static objects that register themselves once.
class CMultiplayerFactory {
 public:
  struct TCreate {
    resLock mConfig;
    bool mDevelop = false;
    bool mRemote = false;
    CPropTable mLocalPlayer;
    CPropTable mBase;
    CPropTable mOutput;
    CMultiplayer::TListener mOwner;
    comMultiplayerCallBackInterface* mCallbacks = nullptr;
  };
  virtual ~CMultiplayerFactory() = default;
  virtual qot::HashStringNS GetName() const = 0;
  virtual bool IsAvailable() const = 0;
  // A new back end (one reference held by the caller's handle), or null.
  virtual CMultiplayer* Create(const TCreate& args) = 0;

  // Pushes the factory at the head of the registry (once: a factory already listed stays put).
  static void RegisterFactory(CMultiplayerFactory* factory);
  static void UnregisterFactory(CMultiplayerFactory* factory);
  static CMultiplayerFactory* GetFirst();
  CMultiplayerFactory* GetNext() const { return mNext; }

 private:
  CMultiplayerFactory* mNext = nullptr;
};

}  // namespace com

class comMultiplayer {
 public:
  using EResult = com::CMultiplayer::EResult;

  // The first handle makes sure the back ends of this program are registered.
  comMultiplayer();
  explicit comMultiplayer(com::CMultiplayer* object);

  bool IsValid() const { return mObject.get() != nullptr; }
  com::CMultiplayer* Get() const { return mObject.get(); }
  void Reset() { mObject.reset(); }
  bool operator==(const comMultiplayer& other) const { return mObject.get() == other.mObject.get(); }
  bool operator!=(const comMultiplayer& other) const { return !(*this == other); }

  // Whether a factory of that name answers that it is available.
  static bool IsAvailable(const qot::HashStringNS& name);
  // The first back end a factory of that name creates; false (out empty) when none does.
  static bool Create(comMultiplayer& out, const qot::HashStringNS& name, const com::CMultiplayerFactory::TCreate& args);

  // An empty handle answers false, 0, null, the empty text, an empty party, or 50 for the width.
  void Stop() const;
  qot::HashStringNS GetName() const;
  bool HasAttribute(const qot::HashStringNS& attribute) const;
  s32 GetTimeout(s32 operation) const;
  void DestroyGameSession(const comGameSession& session) const;
  bool CreateHostSession(comGameSession& out, const CPropTable& match, const CPropTable& player,
                         const com::CMultiplayer::TSessionOwner& owner, comGameSessionCallBackInterface* cb) const;
  bool CreateHostSessionRemote(comGameSession& out, const CPropTable& match, const CPropTable& player,
                               const com::CMultiplayer::TSessionOwner& owner, comGameSessionCallBackInterface* cb) const;
  bool CreateClientSession(comGameSession& out, const CPropTable& match, const CPropTable& player,
                           const com::CMultiplayer::TSessionOwner& owner, comGameSessionCallBackInterface* cb) const;
  bool CreateClientSessionById(comGameSession& out, const CPropTable& match, const CPropTable& player,
                               const com::CMultiplayer::TSessionOwner& owner, comGameSessionCallBackInterface* cb) const;
  bool QuickMatch(comGameSession& out, const CPropTable& match, const CPropTable& player,
                  const com::CMultiplayer::TSessionOwner& owner, comGameSessionCallBackInterface* cb) const;
  bool QuickMatchInvitedParty(comGameSession& out, const CPropTable& match, const CPropTable& player,
                              const com::CMultiplayer::TSessionOwner& owner, comGameSessionCallBackInterface* cb) const;
  void GetParty(comParty& out) const;
  bool GetServerInfo(qotNetInt64& id, dtl::string& address, s32& port) const;
  bool QuickMatchCancel() const;
  s32 GetConnectionQuality() const;
  void OnEnterBackground() const;
  void OnEnterForeground() const;
  const char* GetDebugRowText(const qotNetInt64& player, s32 number, s32 column) const;
  // The back end's statistics record; null for an empty handle.
  const comNetStats* GetStats() const;
  const char* GetDebugColumnName(s32 column) const;
  s32 GetDebugColumnWidth(s32 column) const;
  void SetParam(s32 a, s32 b) const;
  s32 GetParam(s32 a) const;
  bool CreateMatchBrowser(comMatchBrowser& out, const CPropTable& search,
                          const com::IMatchBrowser::TResultDelegate& listener) const;
  void SetDevelopMode(bool on) const;
  bool OnInputEvent(const qot::input::TInputEvent& event) const;
  void RequestClose() const;
  void AddListener(const com::CMultiplayer::TListener& listener) const;
  void RemoveListener(const com::CMultiplayer::TListener& listener) const;

 private:
  dtl::CRefPtr<com::CMultiplayer> mObject;
};

}  // namespace qoz
