#pragma once
// The game's reference time ("RemoteTimeModule"): Unix seconds taken from the time server once it
// has answered, otherwise from the device clock but never earlier than the last reference time
// known. It runs on with the game clock between synchronisations, is kept in the save file
// (provider "ShopOnlineProvider": "reference_time" and "elapsed_msecs") and shown by the provider
// "ReferenceTimeProvider" (text "reference_time", colour green from the server, red otherwise).
//
// Asked with TMsgQueryRefTime, followed with TMsgRefTimeUpdated (once per whole second), and
// fetched by the states with the trigger "TARVOCK_GetOnlineServerTime", which raises
// "TARVOCK_OnlineServerTimeRetrieved_OK" or "_ERR". The shop's TMsgGetOnlineServerTimeRequest is
// answered with TMsgGetOnlineServerTimeResponse under its own id. The server's address is
// "RemoteTimeServerSettings" of the online settings: "Url" + "/time" + "ServerVersion", "Port".
// A fetch also asks the network time client (the request queue's NTP service, where it is set up):
// its time, once it answers, is the server's time and the time server's later word is only passed
// on; without its answer the time server's stands, and without either the device clock, as above.
#include "Game/WeakPtr.h"
#include "gut/GuiServices.h"
#include "gut/online/CRestProfileModule.h"
#include "sal/TDateTime.h"

namespace qoz::game {

struct TMsgGetOnlineServerTimeRequest;
struct TMsgOnAppToForeground;
struct TMsgQueryRefTime;

class CTarvockRemoteTimeModule final : public CRestTimeModule, public CWeakRefTarget {
 public:
  static constexpr const char* kName = "RemoteTimeModule";
  static constexpr const char* kTrigger = "TARVOCK_GetOnlineServerTime";
  static constexpr u64 kSaveMarkMs = 180000;
  // How long a fetch waits for the network time client when no time server is configured.
  static constexpr u32 kNetworkWaitMs = 10000;

  // The clocks the module reads: the engine's millisecond clock and the device's Unix seconds.
  // Tests install their own; null restores the system's.
  using TMsClock = u64 (*)();
  using TUnixClock = s64 (*)();
  static void SetClocks(TMsClock ms, TUnixClock unix);

  class TData final : public gui::IGameDataProvider {
   public:
    class TReferenceTimeProvider final : public gui::IGameDataProvider {
     public:
      qot::HashStringNS GetName() override { return qot::HashStringNS("ReferenceTimeProvider"); }
      const char* GetString(const gui::CGameDataQuery& query) override;
      GColor<float> GetColor(const gui::CGameDataQuery& query) override;
      void Show(bool fromServer, u32 time);

      bool mFromServer = false;
      sal::TDateTime mDateTime;
      char mText[64] = {};
      u64 mLastSaveMark = 0;
    };

    TData();
    qot::HashStringNS GetName() override { return qot::HashStringNS("ShopOnlineProvider"); }
    bool IsPersistent() override { return true; }
    bool Load(const resLock& dictionary) override;
    void Save(res::CEditResRef& dictionary) override;

    // The reference time plus the elapsed milliseconds, to the nearest second (halves up).
    u32 Current() const;
    void SynchronizeReferenceTime();
    // The time server's answer; true when it carried a usable "serverTime".
    bool SynchronizeServerTime(res::CEditResRef& response, bool error);
    void Update(u64 now);
    void MarkChanged() { Touch(); }

    u32 mServerTime = 0;
    u32 mReferenceTime = 0;
    s32 mElapsed = 0;
    u64 mLastTick = 0;
    TReferenceTimeProvider mDisplay;
  };

  CTarvockRemoteTimeModule();
  ~CTarvockRemoteTimeModule() override;

  int Init() override;
  void End() override;
  void Update(u32 ms) override;
  TTypeKey GetTypeId() override { return dtl::TypeId<CTarvockRemoteTimeModule>::Id(); }
  qot::HashStringNS GetName() override { return qot::HashStringNS(kName); }
  void OnRestTime(res::CEditResRef& response, bool error, s32 tag) override;

  // The server's address, as Init reads it from the online settings. A plain-HTTP address of
  // another machine is refused: the module then asks nobody and every fetch fails.
  void ConfigureServer(const char* url, u16 port, const char* serverVersion);
  bool IsConfigured() const { return mConfigured; }

  void OnGetOnlineServerTime();
  void OnQueryRefTime(const TMsgQueryRefTime* msg);
  void OnAppToForeground(const TMsgOnAppToForeground* msg);
  void OnServerTimeRequest(const TMsgGetOnlineServerTimeRequest* msg);

  TData& GetData() { return mData; }
  s32 GetPendingRequest() const { return mPending; }

 private:
  // A GET of "/time" under the id; false (nothing sent) when no server is configured.
  bool Fetch(s32 id);
  void Answer(s32 id, bool failed, u32 time);
  // The network time client, through the request queue when it is set up there: asked (false
  // without it), and its answer taken as the server's time once it has one.
  bool AskNetworkTime();
  void TakeNetworkTime();
  void WaitNetworkTime(u32 ms);

  TData mData;
  dtl::string mUrl;
  s32 mPending = -1;
  bool mConfigured = false;
  bool mTrigger = false;
  bool mRegistered = false;
  bool mNetworkTimeAsked = false;
  s32 mAnsweredByNetwork = -1;
  u32 mNetworkWaitMs = 0;
  // The server time came from the network time client.
  bool mNetworkTime = false;
};

}  // namespace qoz::game
