#pragma once
// The debug client: a game module that turns this run into a remote-debugging client. It browses the
// local network for published debug servers, connects to the one chosen in its list (or to the
// address typed into the global settings), subscribes the client services of "Dbg_Client" and, once
// subscribed, shows the remote screen over the whole local screen and forwards the local input. Its
// own states file ("data/DebugClient.states.qzb") drives the screens: the module registers three
// triggers on it and raises four actions.
//
// The module is also the GUI data provider "DebugClientModule" (the list's selection) and owns the
// provider "ServicesProvider", the two-column table of the applications found.
//
// Everything runs on the main thread: module operations, the render callback, the browser's reports
// and the manager's delegates and message handlers.
#include "com/zeroconf/qotNetService.h"
#include "gal/galTexture.h"
#include "gut/GuiServices.h"
#include "gut/IGameModule.h"
#include "qot/debug/CDebugMgr.h"
#include "qot/dtl/delegate.h"
#include "qot/dtl/vector.h"

namespace qoz {
class CGameStates;
class CSettings;
class CTranslate;
}  // namespace qoz

namespace qoz::qot::dbg {
class CDebugMgr_NetClient;
class CDebugService_Client;
struct TMyTextureInfoScreenClientModule;
}  // namespace qoz::qot::dbg

namespace qoz::gui {
class CServicesProvider;
}

namespace qoz::gut {

class CDebugClientModule : public IGameModule {
 public:
  enum EState : u32 {
    kBrowsing = 0,
    kConnecting = 1,
    kSubscribing = 2,
    kSubscribed = 3,
    kBrowseFailed = 4,
    kFailed = 5,
  };
  static constexpr u32 kNoSelection = 0xFFFFFFFFu;
  // What a server's answer, or a published table, may make the module read: more entries, or longer
  // names, are not a debug server speaking.
  static constexpr u32 kMaxResponseEntries = 64;
  static constexpr u32 kMaxNameLength = 255;
  static constexpr u32 kMaxPublishedNames = 64;

  using TListener = dtl::delegate<void()>;
  // Told of each change of the connection state, once per change.
  using TStateObserver = void (*)(EState state, const char* name);

  CDebugClientModule();
  ~CDebugClientModule() override;

  int Init() override;
  void End() override;
  void Update(u32 ms) override;
  int OnKey(const qot::input::TInputEvent& event) override;
  int OnTouch(const qot::input::TInputEvent& event) override;
  int OnAccelerometer(const qot::input::TInputEvent& event) override;
  int OnStick(const qot::input::TInputEvent& event) override;
  TTypeKey GetTypeId() override { return GetClassType(); }
  qot::HashStringNS GetName() override;
  static TTypeKey GetClassType() { return dtl::TypeId<CDebugClientModule>::Id(); }

  // The triggers of the states file.
  void DoSelectService();
  void DoExternConnect();
  void DoMenu();

  // The browser's, the manager's and the Screen service's reports (public for tools and tests that
  // feed them directly).
  void OnBrowserEvent(qotNetServiceBrowser& browser, qotNetServiceDesc* desc, NetServiceBrowser::EResult result);
  void OnConnectionResult(u32 result);
  void OnSubscribeResponse(qotNetConnection& connection, resLock& response);
  void OnPublishedServicesChanged(const qotNetServiceDesc& desc);
  void OnScreenFrame(const qot::dbg::TMyTextureInfoScreenClientModule& frame);
  void DrawReceiveStats(unsigned elapsed);

  // The port of a "PortConfig_DgbClient" text: 1 to 65535 in decimal, with nothing else but blanks
  // around it; 0 for anything else.
  static u16 ParsePort(const char* text);
  // Bytes a frame of that size and format holds; 0 for an unknown format or a size that overflows.
  static u32 FrameBytes(u32 width, u32 height, const qot::HashStringNS& format);
  // The statistics line for one second's figures; false (nothing to draw) when both are 0.
  static bool FormatReceiveStats(char* out, u32 size, s32 frames, u32 bytes);

  // Listeners are called, in order, when the list of found services may have changed.
  void AddListener(const TListener& listener);
  void RemoveListener(const TListener& listener);

  // The GUI provider "DebugClientModule" (null until made).
  gui::IGameDataProvider* GetProvider() const;
  gui::CServicesProvider* GetServicesProvider() const { return mServicesProvider; }
  const dtl::vector<qotNetServiceDesc>& GetFoundServices() const;
  EState GetState() const { return mState; }
  u32 GetSelected() const { return mSelected; }
  void SetSelected(u32 selected) { mSelected = selected; }
  const qotNetInt64& GetConnectedId() const { return mConnectedId; }
  qot::dbg::CDebugMgr_NetClient* GetManager() const { return mManager; }
  CSettings* GetSettings() const { return mSettings; }
  const dtl::vector<qot::dbg::CDebugService_Client*>& GetServices() const { return mServices; }
  const galTexture& GetScreenTexture() const { return mScreenTexture; }
  // Tests put a browser of their own (or none) in place of the one Init made.
  void SetBrowser(const qotNetServiceBrowser& browser) { mBrowser = browser; }
  // What Init reads in place of the application's configuration and states service (tools and
  // tests that run the module without an application); the states service stays the caller's.
  void UseConfiguration(const resLock& root) { mConfig = root; }
  void UseStates(CGameStates* states) { mGivenStates = states; }
  // Puts the module in a state without the connection that leads there (for tools and tests that
  // feed it a server's answers directly).
  void EnterState(EState state) { SetState(state); }
  // The request last sent ("MsgSuscribe"): its service names, in order.
  const dtl::vector<qot::HashStringNS>& GetLastRequest() const { return mLastRequest; }
  static const char* StateName(EState state);
  static void SetStateObserver(TStateObserver observer);

 private:
  class CProvider;

  void Reset();
  void SetState(EState state);
  void RaiseAction(const char* action);
  CGameStates* LiveStates() const;
  void NotifyListeners();
  void RemoveScreenTexture();
  void ConnectToFoundService(const qotNetInt64& id);
  void UnsubscribeResponses();
  void SendSubscribe(const dtl::vector<qot::HashStringNS>& names);
  void StopBrowser();
  void StartBrowser();
  bool LoadStates();
  void RegisterProvider();
  void UnregisterProvider();
  resLock ClientSection() const;
  static bool LoadScreenTexture(gal::CResource* texture, const dtl::any& description);

  CGameStates* mStates = nullptr;
  dtl::vector<qot::HashStringNS> mTriggers;
  qotNetServiceBrowser mBrowser;
  qotNetInt64 mConnectedId;
  qot::dbg::CDebugMgr_NetClient* mManager = nullptr;
  dtl::vector<qot::dbg::CDebugService_Client*> mServices;
  u32 mSelected = kNoSelection;
  EState mState = kBrowsing;
  dtl::vector<TListener> mListeners;
  dtl::vector<qot::HashStringNS> mServiceNames;
  gui::CServicesProvider* mServicesProvider = nullptr;
  CTranslate* mTranslate = nullptr;
  CSettings* mSettings = nullptr;
  bool mOwnsSettings = false;
  bool mOwnsStates = false;
  bool mOwnsTranslate = false;
  galTexture mScreenTexture;
  qotNetMsgDesc mSubscribeMsg;
  qotNetMsgDesc mResponseHandler;
  bool mRenderCallback = false;
  CProvider* mProvider = nullptr;
  gui::CGameDataManager* mProviderManager = nullptr;
  dtl::vector<qot::HashStringNS> mLastRequest;
  bool mStateReported = false;
  resLock mConfig;
  CGameStates* mGivenStates = nullptr;
  bool mNotifying = false;
};

// The game module the application adds when its configuration has "Dbg_Client".
IGameModule* CreateDebugClientModule();

}  // namespace qoz::gut

namespace qoz::gui {

// "ServicesProvider": the applications the debug client found, for a table control. Row 0 holds the
// titles; each further row an application's name and the services it publishes.
class CServicesProvider : public IGameDataProvider {
 public:
  struct TInfoData {
    char mServices[1024];
    char mName[256];
  };

  explicit CServicesProvider(gut::CDebugClientModule* module);
  ~CServicesProvider() override;

  qot::HashStringNS GetName() override;
  u32 GetChangeStamp() override { return mTimeStamp; }
  void BindQuery(CGameDataQuery* query, const resLock& description) override;
  using IGameDataProvider::GetFloat;
  using IGameDataProvider::GetString;
  float GetFloat(const CGameDataQuery& query) override;
  const char* GetString(const CGameDataQuery& query) override;

  // Rebuilds the rows from the module's list of found services.
  void Refresh();
  const dtl::vector<TInfoData>& GetRows() const { return mRows; }
  // The cell text at index row x 2 + column (the empty text outside the table).
  const char* GetCell(s64 index) const;

 private:
  u32 mTimeStamp = 0;
  gut::CDebugClientModule* mModule = nullptr;
  dtl::vector<TInfoData> mRows;
  CGameDataManager* mManager = nullptr;
};

}  // namespace qoz::gui
