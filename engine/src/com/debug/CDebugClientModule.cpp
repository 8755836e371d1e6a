#include "com/debug/CDebugClientModule.h"

#include <cstring>

#include "com/debug/CDebugMgr_NetClient.h"
#include "com/debug/DebugServerStartup.h"
#include "gal/CTexture.h"
#include "gfx/api/DebugDrawer.h"
#include "gui/guiAPI.h"
#include "gut/CEngine.h"
#include "gut/CGameApp.h"
#include "gut/CGameDataQuery.h"
#include "gut/CGameModuleManager.h"
#include "gut/CGameStates.h"
#include "gut/CSettings.h"
#include "gut/CTranslate.h"
#include "qot/debug/CDebugService_ClientScreen.h"
#include "qot/debug/CRegistryDebugService.h"
#include "qot/debug/assert.h"
#include "qot/mem/CreateObjects.h"
#include "qot/tick/Screen.h"
#include "res/CEditResRef.h"
#include "res/EditRes.h"
#include "qot/io/CFileSystem.h"
#include "sal/crt.h"
#include "sal/render_names.h"
#include "sal/clock.h"

namespace qoz::gut {

namespace {

using NS = qot::HashStringNS;
using namespace qot::dbg;

constexpr const char* kStatesFile = "data/DebugClient.states.qzb";
constexpr const char* kServiceType = "_QOZ_RemoteControlv02._tcp";
constexpr const char* kSelectedKey = "ServiceDbg_selected_option";
constexpr s32 kFontSmall = 1010;
constexpr s32 kFontLarge = 1014;
constexpr const char* kFontSmallFile = "data/fonts/Develop10.font";
constexpr const char* kFontLargeFile = "data/fonts/Develop14.font";

CDebugClientModule::TStateObserver gObserver = nullptr;

template <class T, class... Args>
T* Create(Args&&... args) {
  return cfg::CreateObject<T>(0, cfg::TMemoryMonitorInfo(), static_cast<Args&&>(args)...);
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// A resource of the game's package under its packed name (".bin" after the document's own), else the
// file itself.
resFileId PackedOrPlain(const char* path) {
  char packed[256];
  sal::SPrintf(packed, s32(sizeof packed), "%s.bin", path);
  return qot::io::FileExists(resFileId(packed).GetFileId()) ? resFileId(packed) : resFileId(path);
}

// The "Dbg_Services" a found service publishes, at most kMaxPublishedNames of them.
const dtl::vector<NS>* PublishedNames(const qotNetServiceDesc& desc) {
  return desc.mUserData.FindValue<dtl::vector<NS>>(NS("Dbg_Services"));
}

}  // namespace

// The provider part: "DebugClientModule", whose one key is the list's selection.
class CDebugClientModule::CProvider : public gui::IGameDataProvider {
 public:
  explicit CProvider(CDebugClientModule* module) : mModule(module) {}
  NS GetName() override { return NS("DebugClientModule"); }
  void BindQuery(gui::CGameDataQuery* query, const resLock& description) override {
    if (query) query->mKey = description.Item(1u).AsId(NS());
  }
  using IGameDataProvider::GetFloat;
  using IGameDataProvider::SetFloat;
  float GetFloat(const gui::CGameDataQuery& query) override {
    return query.mKey == NS(kSelectedKey) ? float(mModule->mSelected) : 0.0f;
  }
  void SetFloat(const gui::CGameDataQuery& query, float value) override {
    if (query.mKey != NS(kSelectedKey)) return;
    // The GUI counts its options from 1; a value that is no option number selects nothing.
    const u32 option = value >= 1.0f && value < 4294967040.0f ? u32(value) : 0u;
    mModule->mSelected = option - 1u;
  }
  u32 GetChangeStamp() override { return 0; }

 private:
  CDebugClientModule* mModule;
};

CDebugClientModule::CDebugClientModule() {
  mProvider = Create<CProvider>(this);
  RegisterProvider();
}

CDebugClientModule::~CDebugClientModule() {
  UnregisterProvider();
  cfg::DestroyObject(0, mProvider);
  mProvider = nullptr;
  mScreenTexture = galTexture();
  mBrowser = qotNetServiceBrowser();
}

void CDebugClientModule::RegisterProvider() {
  gui::CGameDataManager* manager = GetGameDataManager();
  if (!manager || !mProvider || mProviderManager == manager) return;
  manager->RegisterProvider(mProvider);
  mProviderManager = manager;
}

void CDebugClientModule::UnregisterProvider() {
  // The GUI may have ended (and its manager with it) before the module: only the manager that is
  // still the GUI's is told.
  if (mProviderManager && mProviderManager == GetGameDataManager()) mProviderManager->UnregisterProvider(mProvider);
  mProviderManager = nullptr;
}

NS CDebugClientModule::GetName() { return NS("DebugClient"); }

gui::IGameDataProvider* CDebugClientModule::GetProvider() const { return mProvider; }

const char* CDebugClientModule::StateName(EState state) {
  static const char* const kNames[] = {"Browsing", "Connecting", "Subscribing", "Subscribed", "BrowseFailed", "Failed"};
  return u32(state) < 6 ? kNames[state] : "?";
}

void CDebugClientModule::SetStateObserver(TStateObserver observer) { gObserver = observer; }

void CDebugClientModule::SetState(EState state) {
  const bool changed = state != mState || !mStateReported;
  mState = state;
  mStateReported = true;
  if (changed && gObserver) gObserver(state, StateName(state));
}

CGameStates* CDebugClientModule::LiveStates() const {
  if (!mStates || mOwnsStates || mStates == mGivenStates) return mStates;
  // At the program's end the application may destroy its states service before the modules end (and
  // a lost connection may be reported meanwhile): only a service still there is told.
  CGameApp* app = CGameApp::GetInstance();
  return app && app->GetService<CGameStates>() == mStates ? mStates : nullptr;
}

void CDebugClientModule::RaiseAction(const char* action) {
  if (CGameStates* states = LiveStates()) states->RaiseAction(NS(action));
}

void CDebugClientModule::AddListener(const TListener& listener) {
  // Outside a pass the emptied entries go, so enabling the module again and again does not grow the
  // list; inside one they keep the positions the pass walks.
  if (!mNotifying) {
    u32 kept = 0;
    for (u32 i = 0; i < mListeners.size(); ++i)
      if (!mListeners[i].is_null()) mListeners[kept++] = mListeners[i];
    mListeners.resize(kept);
  }
  mListeners.push_back(listener);
}

void CDebugClientModule::RemoveListener(const TListener& listener) {
  // Emptied in place: a pass over the list skips it and keeps its positions.
  for (TListener& l : mListeners)
    if (l == listener) l.reset();
}

void CDebugClientModule::NotifyListeners() {
  const bool outer = !mNotifying;
  mNotifying = true;
  const u32 count = mListeners.size();
  for (u32 i = 0; i < count && i < mListeners.size(); ++i) {
    const TListener call = mListeners[i];
    if (!call.is_null()) call();
  }
  if (outer) mNotifying = false;
}

const dtl::vector<qotNetServiceDesc>& CDebugClientModule::GetFoundServices() const { return mBrowser.GetServices(); }

void CDebugClientModule::RemoveScreenTexture() {
  if (mScreenTexture.IsEmpty()) return;
  if (gfxDebugDrawer* drawer = qot::dbg::GetDebugDraw()) drawer->RemoveTexture(mScreenTexture);
  mScreenTexture = galTexture();
}

void CDebugClientModule::UnsubscribeResponses() {
  if (mManager && mResponseHandler.IsValid())
    mManager->UnregisterResHandler(mResponseHandler, TResHandler(this, &CDebugClientModule::OnSubscribeResponse));
  mResponseHandler = qotNetMsgDesc();
}

void CDebugClientModule::StopBrowser() {
  if (mBrowser.IsValid()) mBrowser.StopBrowse();
}

void CDebugClientModule::StartBrowser() {
  if (mBrowser.IsValid()) mBrowser.Browse();
}

void CDebugClientModule::Reset() {
  mBrowser = qotNetServiceBrowser();
  if (mManager) {
    UnsubscribeResponses();
    mManager->Disconnect();
  }
  for (TListener& l : mListeners) l.reset();
}

resLock CDebugClientModule::ClientSection() const {
  if (mConfig.IsValid()) return mConfig.DictFind("Dbg_Client");
  CGameApp* app = CGameApp::GetInstance();
  return app ? app->GetConfigRoot().DictFind("Dbg_Client") : resLock();
}

bool CDebugClientModule::LoadStates() {
  if (!mStates || !mStates->GetRootGraph()) return false;
  const resFileId file = PackedOrPlain(kStatesFile);
  mStates->LoadStates(file.GetFileId());
  return mStates->GetRootGraph()->GetStateCount() > 0;
}

int CDebugClientModule::Init() {
  Reset();
  RegisterProvider();
  CGameApp* app = CGameApp::GetInstance();
  gui::CGameDataManager* data = GetGameDataManager();

  mSettings = app ? app->GetService<CSettings>() : nullptr;
  if (!mSettings) {
    mSettings = Create<CSettings>(data, NS("GlobalSettings"), true);
    if (app && mSettings) app->AddService(mSettings);
    mOwnsSettings = mSettings != nullptr;
  }
  mTranslate = app ? app->GetService<CTranslate>() : nullptr;
  if (!mTranslate) {
    mTranslate = Create<CTranslate>(data);
    if (app && mTranslate) app->AddService(mTranslate);
    mOwnsTranslate = mTranslate != nullptr;
  }

  if (!mManager) mManager = Create<CDebugMgr_NetClient>();
  if (mManager && mManager->Init()) SetCurrentDebugMgr(mManager);

  const resLock services = ClientSection().DictFind("Services");
  CRegistryDebugService* registry = GetCurrentRegistry();
  if (registry && mManager && services.GetType() == res::TYPE_DICT) {
    for (u32 i = 0; i < services.GetSize(); ++i) {
      const resLock entry = services.DictVal(i);
      if (entry.DictFind("Enabled").AsUInt(0) == 0) continue;
      const NS name = services.DictKey(i).AsId(NS());
      // The registry's client creators make client services only.
      auto* service = static_cast<CDebugService_Client*>(registry->CreateClient(name, mManager));
      if (!service) continue;
      service->Configure(entry.DictFind("Params"));
      if (name == NS("Screen"))
        static_cast<CDebugService_ClientScreen*>(service)->SetFrameHandler(
            CDebugService_ClientScreen::TFrameHandler(this, &CDebugClientModule::OnScreenFrame));
      mServices.push_back(service);
      mServiceNames.push_back(name);
    }
  }

  if (guiAPI::IsAvailable()) {
    const guiAPI gui = guiAPI::Get();
    // A font missing from the data leaves its slot as it was: the layouts still draw, in another font.
    if (!gui.SetFont(kFontSmall, PackedOrPlain(kFontSmallFile)))
      QOZ_ASSERT_MSG(false, "debug client: the font \"%s\" cannot be loaded", kFontSmallFile);
    if (!gui.SetFont(kFontLarge, PackedOrPlain(kFontLargeFile)))
      QOZ_ASSERT_MSG(false, "debug client: the font \"%s\" cannot be loaded", kFontLargeFile);
  }

  mStates = mGivenStates ? mGivenStates : app ? app->GetService<CGameStates>() : nullptr;
  if (!mStates && app) {
    mStates = Create<CGameStates>(app->GetModuleManager());
    if (mStates) app->AddService(mStates);
    mOwnsStates = mStates != nullptr;
  }
  if (mStates && !LoadStates())
    QOZ_ASSERT_MSG(false, "debug client: the states file \"%s\" cannot be read", kStatesFile);

  if (app && app->GetEngine() && !mRenderCallback) {
    app->GetEngine()->AddRenderCallback(CEngine::TFrameCallback(this, &CDebugClientModule::DrawReceiveStats));
    mRenderCallback = true;
  }

  if (qotNetServiceBrowser::Create(mBrowser, "local", kServiceType,
                                   qot::INetServiceBrowser::TListener(this, &CDebugClientModule::OnBrowserEvent)))
    mBrowser.Browse();

  if (mStates) {
    const char* const triggers[3] = {"DebugClient_DoSelectService", "DebugClient_DoExternConnect", "DebugClient_DoMenu"};
    void (CDebugClientModule::*const bodies[3])() = {&CDebugClientModule::DoSelectService,
                                                     &CDebugClientModule::DoExternConnect, &CDebugClientModule::DoMenu};
    for (u32 i = 0; i < 3; ++i) {
      mStates->RegisterTrigger(NS(triggers[i]), TTriggerCallback(TTriggerCallback::TPlain(this, bodies[i])));
      mTriggers.push_back(NS(triggers[i]));
    }
  }

  if (!mServicesProvider) mServicesProvider = Create<gui::CServicesProvider>(this);

  mStateReported = false;
  SetState(kBrowsing);
  if (mStates) mStates->SetState(NS("Start_DebugClient"));
  return 1;
}

void CDebugClientModule::End() {
  if (guiAPI::IsAvailable()) guiAPI::Get().SetLayouts(dtl::vector<qot::io::CFileId>(), 0);
  RemoveScreenTexture();
  CGameApp* app = CGameApp::GetInstance();
  if (CGameStates* states = LiveStates())
    for (const NS& name : mTriggers) states->UnregisterTrigger(name);
  mTriggers.clear();
  StopBrowser();
  cfg::DestroyObject(0, mServicesProvider);
  mServicesProvider = nullptr;

  if (app && mRenderCallback && app->GetEngine())
    app->GetEngine()->RemoveRenderCallback(CEngine::TFrameCallback(this, &CDebugClientModule::DrawReceiveStats));
  // What the module made goes with it, application or not.
  IAppService* const owned[3] = {mOwnsSettings ? mSettings : nullptr, mOwnsTranslate ? mTranslate : nullptr,
                                 mOwnsStates ? mStates : nullptr};
  for (IAppService* service : owned) {
    if (!service) continue;
    if (app) app->RemoveService(service);
    cfg::DestroyObject(0, service);
  }
  mRenderCallback = false;
  mSettings = nullptr;
  mTranslate = nullptr;
  mStates = nullptr;
  mOwnsSettings = mOwnsTranslate = mOwnsStates = false;
  mConnectedId.Reset();

  for (CDebugService_Client* service : mServices) cfg::DestroyObject(0, service);
  mServices.clear();
  mServiceNames.clear();

  if (mManager) {
    UnsubscribeResponses();
    if (GetCurrentDebugMgr() == mManager) SetCurrentDebugMgr(nullptr);
    cfg::DestroyObject(0, mManager);
    mManager = nullptr;
  }
  Reset();
}

void CDebugClientModule::Update(u32) {
  if (mState == kBrowseFailed) RaiseAction("DebugClient_ConnectionError");
}

int CDebugClientModule::OnKey(const qot::input::TInputEvent& event) {
  if (mState != kSubscribed) return 0;
  int taken = 0;
  for (CDebugService_Client* service : mServices)
    if (service->IsEnabled() && service->SendKey(event)) taken = 1;
  return taken;
}

int CDebugClientModule::OnTouch(const qot::input::TInputEvent& event) {
  if (mState != kSubscribed) return 0;
  for (CDebugService_Client* service : mServices)
    if (service->IsEnabled()) service->SendMouse(event);
  return 0;
}

int CDebugClientModule::OnAccelerometer(const qot::input::TInputEvent& event) {
  if (mState != kSubscribed) return 0;
  int taken = 0;
  for (CDebugService_Client* service : mServices)
    if (service->IsEnabled() && service->SendAccelerometer(event)) taken = 1;
  return taken;
}

int CDebugClientModule::OnStick(const qot::input::TInputEvent& event) {
  if (mState != kSubscribed) return 0;
  for (CDebugService_Client* service : mServices)
    if (service->IsEnabled()) service->SendInput(event);
  return 0;
}

void CDebugClientModule::OnBrowserEvent(qotNetServiceBrowser&, qotNetServiceDesc* desc,
                                        NetServiceBrowser::EResult result) {
  switch (result) {
    case NetServiceBrowser::eFound:
      NotifyListeners();
      break;
    case NetServiceBrowser::eRemoved:
      if (mState == kSubscribed && desc && desc->mId == mConnectedId)
        for (CDebugService_Client* service : mServices) service->OnDisconnected();
      NotifyListeners();
      break;
    case NetServiceBrowser::eChanged:
      if (mState == kSubscribed && desc) OnPublishedServicesChanged(*desc);
      NotifyListeners();
      break;
    case NetServiceBrowser::eEnded:
      if (mState != kBrowsing) break;
      StopBrowser();
      SetState(kBrowseFailed);
      NotifyListeners();
      break;
  }
}

void CDebugClientModule::DoSelectService() {
  const dtl::vector<qotNetServiceDesc>& found = GetFoundServices();
  if (found.empty() || mSelected >= found.size()) return;
  ConnectToFoundService(found[mSelected].mId);
}

void CDebugClientModule::ConnectToFoundService(const qotNetInt64& id) {
  if (!mManager) return;
  if (mManager->IsInitialised()) mManager->Disconnect();
  if (!id.IsValid() || !mManager->IsInitialised()) return;
  const dtl::vector<qotNetServiceDesc>& found = GetFoundServices();
  const qotNetServiceDesc* service = nullptr;
  for (u32 i = 0; i < found.size() && !service; ++i)
    if (found[i].mId == id) service = &found[i];
  if (!service) return;
  // The list may change under the connection's reports: keep what is needed.
  const qotNetInt64 chosen = service->mId;
  if (!mManager->ConnectToService(*service,
                                  CDebugMgr_NetClient::TResultDelegate(this, &CDebugClientModule::OnConnectionResult)))
    return;
  mConnectedId = chosen;
  SetState(kConnecting);
  RaiseAction("DebugClient_Connecting");
}

u16 CDebugClientModule::ParsePort(const char* text) {
  if (!text) return 0;
  while (IsBlank(*text)) ++text;
  u32 value = 0;
  u32 digits = 0;
  for (; *text >= '0' && *text <= '9'; ++text, ++digits) {
    value = value * 10u + u32(*text - '0');
    if (value > 0xFFFFu) return 0;
  }
  while (IsBlank(*text)) ++text;
  return digits == 0 || *text != 0 ? 0 : u16(value);
}

void CDebugClientModule::DoExternConnect() {
  if (!mManager) return;
  const char* host = mSettings ? mSettings->GetString(NS("IpConfig_DgbClient")) : "";
  const u16 port = ParsePort(mSettings ? mSettings->GetString(NS("PortConfig_DgbClient")) : "");
  if (mManager->IsInitialised()) {
    UnsubscribeResponses();
    mManager->Disconnect();
  }
  // A port nobody could have meant (70000, "abc", empty) is refused: cut to 16 bits it would reach
  // another port than the one typed.
  if (port == 0) {
    mConnectedId.Reset();
    SetState(kFailed);
    RaiseAction("DebugClient_ConnectionError");
    return;
  }
  if (!mManager->Connect(host, port, CDebugMgr_NetClient::TResultDelegate(this, &CDebugClientModule::OnConnectionResult)))
    return;
  StopBrowser();
  SetState(kConnecting);
  RaiseAction("DebugClient_Connecting");
}

void CDebugClientModule::SendSubscribe(const dtl::vector<NS>& names) {
  if (!mManager) return;
  res::EditRes request;
  res::CEditResRef root = request.GetRoot();
  res::CEditResRef list = request.NewCell(res::TYPE_ARRAY);
  for (const NS& name : names) list.Add(res::StrData(name.c_str()));
  root.AddPairCell(NS("Services"), list);
  // A server that asks for a secret admits only a client that gives it.
  if (const char* secret = ClientSection().DictFind("Secret").AsString(nullptr))
    root.AddPair(NS("Secret"), res::StrData(secret));
  mLastRequest = names;
  res::CRes* resource = Create<res::CRes>(true);
  if (!resource) return;
  resource->AddRef();
  if (res::EditRes::ToRes(request, *resource)) mManager->SendResToAll(mSubscribeMsg, *resource, 0);
  resource->ReleaseRef();
}

void CDebugClientModule::OnConnectionResult(u32 result) {
  switch (result) {
    case CDebugMgr_NetClient::eConnected:
      if (mState != kConnecting || !mManager) break;
      mSubscribeMsg = mManager->GetMsgDescRes("MsgSuscribe");
      UnsubscribeResponses();
      mResponseHandler = mManager->RegisterResHandler(
          "MsgSuscribeResponse", TResHandler(this, &CDebugClientModule::OnSubscribeResponse), nullptr);
      for (CDebugService_Client* service : mServices) service->OnConnected();
      RaiseAction("DebugClient_Service_Connected");
      SendSubscribe(mServiceNames);
      SetState(kSubscribing);
      break;
    case CDebugMgr_NetClient::eCouldNotConnect:
    case CDebugMgr_NetClient::eLost:
      if (mState == kBrowsing || mState == kBrowseFailed) break;
      mConnectedId.Reset();
      for (CDebugService_Client* service : mServices) service->OnDisconnected();
      SetState(kFailed);
      RemoveScreenTexture();
      RaiseAction("DebugClient_ConnectionError");
      break;
    case CDebugMgr_NetClient::eOtherVersion:
      mConnectedId.Reset();
      SetState(kFailed);
      RaiseAction("DebugClient_VersionError");
      break;
    default:
      break;
  }
}

void CDebugClientModule::OnSubscribeResponse(qotNetConnection&, resLock& response) {
  if ((mState != kSubscribing && mState != kSubscribed) || !response.IsValid()) return;
  const resLock entries = response.DictFind("Services");
  const bool listed = entries.GetType() == res::TYPE_ARRAY;
  const u32 count = listed ? entries.GetSize() : 0;
  // More entries than any request names, or a name no service could have, is not a server's answer.
  if (count > kMaxResponseEntries) return;
  for (u32 i = 0; i < count; ++i) {
    const char* name = entries.Item(i).DictFind("Service").AsString("");
    if (sal::StrLen(name) > kMaxNameLength) return;
  }
  for (u32 i = 0; i < count; ++i) {
    const resLock entry = entries.Item(i);
    if (!entry.IsValid()) continue;
    const NS name(entry.DictFind("Service").AsString(""));
    if (entry.DictFind("Suscribed").AsInt(0) == 0) continue;
    for (u32 s = 0; s < mServices.size(); ++s)
      if (mServiceNames[s] == name) mServices[s]->SetEnabled(true);
  }
  SetState(kSubscribed);
}

void CDebugClientModule::OnPublishedServicesChanged(const qotNetServiceDesc& desc) {
  if (!(desc.mId == mConnectedId) || mServices.empty()) return;
  const dtl::vector<NS>* published = PublishedNames(desc);
  if (!published) return;
  const u32 listed = published->size() < kMaxPublishedNames ? published->size() : kMaxPublishedNames;
  dtl::vector<NS> request;
  for (u32 s = 0; s < mServices.size(); ++s) {
    bool present = false;
    for (u32 p = 0; p < listed && !present; ++p) present = (*published)[p] == mServiceNames[s];
    const bool enabled = mServices[s]->IsEnabled();
    if (present && !enabled) {
      request.push_back(mServiceNames[s]);
    } else if (!present && enabled) {
      mServices[s]->SetEnabled(false);
      if (mServiceNames[s] == NS("Screen")) RemoveScreenTexture();
    }
  }
  if (!request.empty()) SendSubscribe(request);
}

u32 CDebugClientModule::FrameBytes(u32 width, u32 height, const NS& format) {
  const s32 pixelFormat = sal::PixelFormatFromName(format.c_str());
  const u32 bits = pixelFormat > 0 ? gal::CTexture::FormatBits(u32(pixelFormat)) : 0;
  if (bits == 0 || bits % 8 != 0) return 0;
  const u64 bytes = u64(width) * u64(height) * u64(bits / 8);
  return bytes > 0xFFFFFFFFull ? 0 : u32(bytes);
}

bool CDebugClientModule::LoadScreenTexture(gal::CResource* resource, const dtl::any& description) {
  auto* texture = static_cast<gal::CTexture*>(resource);
  const TMyTextureInfoScreenClientModule* frame = description.get<TMyTextureInfoScreenClientModule>();
  if (!texture || !frame || !frame->mPixels) return false;
  // The frame's own pixel size: an R8G8B8 frame holds 3 bytes a pixel, not 4.
  const u32 bytes = FrameBytes(frame->mWidth, frame->mHeight, frame->mFormat);
  if (bytes == 0) return false;
  // The frame's rows come top first; the texture's first row is its bottom one (the debug drawer
  // shows render targets upright, whose rows come bottom first).
  dtl::vector<u8> rows;
  if (!rows.resize(bytes)) return false;
  const u32 pitch = bytes / frame->mHeight;
  for (u32 y = 0; y < frame->mHeight; ++y)
    std::memcpy(rows.data() + u64(y) * pitch, frame->mPixels + u64(frame->mHeight - 1 - y) * pitch, pitch);
  const gal::gles20::TMipEntry level{rows.data(), rows.data() + bytes};
  return texture->Setup2D(frame->mWidth, frame->mHeight, 1, u32(sal::PixelFormatFromName(frame->mFormat.c_str())), 1,
                          1, 0, 0, 1.0f, &level);
}

void CDebugClientModule::OnScreenFrame(const TMyTextureInfoScreenClientModule& frame) {
  if (mState != kSubscribed) return;
  RemoveScreenTexture();
  gal::CTexture::TRef texture =
      gal::CTexture::Create(NS("gui::CContext::Callback"), gal::TResourceLoader(&CDebugClientModule::LoadScreenTexture),
                            dtl::any(frame), true);
  if (!texture) return;
  mScreenTexture.InitCreated(texture.get());
  if (gfxDebugDrawer* drawer = qot::dbg::GetDebugDraw())
    drawer->AddTexture(mScreenTexture, GVec2<float>(0.0f, 0.0f),
                       GVec2<float>(float(qot::GetScreenWidth()), float(qot::GetScreenHeight())), 1, 0);
}

bool CDebugClientModule::FormatReceiveStats(char* out, u32 size, s32 frames, u32 bytes) {
  if (frames == 0 && bytes == 0) return false;
  sal::SPrintf(out, s32(size), "Recieve Fps %d %5.2f Mbits", frames, double(float(bytes) * 8.0f / 1048576.0f));
  return true;
}

void CDebugClientModule::DrawReceiveStats(unsigned) {
  for (u32 s = 0; s < mServices.size(); ++s) {
    if (mServiceNames[s] != NS("Screen")) continue;
    const auto* screen = static_cast<const CDebugService_ClientScreen*>(mServices[s]);
    if (!screen->GetDrawTraza()) continue;
    char line[256];
    if (!FormatReceiveStats(line, sizeof line, screen->GetFramesLastSecond(), screen->GetBytesLastSecond())) continue;
    if (gfxDebugDrawer* drawer = qot::dbg::GetDebugDraw())
      drawer->DrawText2D(GVec2<float>(3.0f, float(qot::GetScreenHeight()) - 18.0f), line, 0,
                         gfxDebugDrawer::TColor(0.87f, 0.27f, 0.13f, 1.0f), 1.0f);
  }
}

void CDebugClientModule::DoMenu() {
  if (mState == kBrowsing) return;
  RemoveScreenTexture();
  if (mManager && mManager->IsInitialised()) {
    UnsubscribeResponses();
    if (mState != kBrowseFailed) {
      mConnectedId.Reset();
      for (CDebugService_Client* service : mServices) service->OnDisconnected();
    }
    mManager->Disconnect();
  }
  NotifyListeners();
  StartBrowser();
  SetState(kBrowsing);
}

IGameModule* CreateDebugClientModule() { return Create<CDebugClientModule>(); }

}  // namespace qoz::gut

namespace qoz::gui {

namespace {
using NS = qot::HashStringNS;
}

CServicesProvider::CServicesProvider(gut::CDebugClientModule* module) : mModule(module) {
  mTimeStamp = u32(sal::GetTimeMs());
  if (mModule) mModule->AddListener(gut::CDebugClientModule::TListener(this, &CServicesProvider::Refresh));
  mManager = GetGameDataManager();
  if (mManager) mManager->RegisterProvider(this);
}

CServicesProvider::~CServicesProvider() {
  if (mModule) mModule->RemoveListener(gut::CDebugClientModule::TListener(this, &CServicesProvider::Refresh));
  if (mManager && mManager == GetGameDataManager()) mManager->UnregisterProvider(this);
}

NS CServicesProvider::GetName() { return NS("ServicesProvider"); }

void CServicesProvider::Refresh() {
  // Never the same stamp twice in a row: the table must see every change.
  const u32 now = u32(sal::GetTimeMs());
  mTimeStamp = now != mTimeStamp ? now : now + 1;
  mRows.clear();
  if (!mModule) return;
  const dtl::vector<qotNetServiceDesc>& found = mModule->GetFoundServices();
  for (u32 i = 0; i < found.size(); ++i) {
    TInfoData row;
    row.mServices[0] = 0;
    row.mName[0] = 0;
    // Names too long for their field are cut to it.
    sal::SPrintf(row.mName, s32(sizeof row.mName), "%s", found[i].mName.c_str());
    const auto* names = found[i].mUserData.FindValue<dtl::vector<NS>>(NS("Dbg_Services"));
    const u32 listed = !names ? 0
                       : names->size() < gut::CDebugClientModule::kMaxPublishedNames
                           ? names->size()
                           : gut::CDebugClientModule::kMaxPublishedNames;
    for (u32 n = 0; n < listed; ++n) {
      char entry[300];
      sal::SPrintf(entry, s32(sizeof entry), "%s / ", (*names)[n].c_str());
      if (sal::StrLen(row.mServices) + sal::StrLen(entry) + 1 <= sizeof row.mServices)
        sal::StrCat(row.mServices, s32(sizeof row.mServices), entry, -1);
    }
    mRows.push_back(row);
  }
}

void CServicesProvider::BindQuery(CGameDataQuery* query, const resLock& description) {
  if (!query) return;
  query->mKey = description.Item(1u).AsId(NS());
  if (query->mKey == NS("cell")) {
    const s64 row = description.Item(2u).AsInt(0);
    const s64 column = description.Item(3u).AsInt(0);
    query->mData = uintptr_t(intptr_t(row * 2 + column));
  }
}

float CServicesProvider::GetFloat(const CGameDataQuery& query) {
  const NS& key = query.mKey;
  if (key == NS("rows")) return 1.0f + float(mModule ? mModule->GetFoundServices().size() : 0u);
  if (key == NS("cols") || key == NS("columns")) return 2.0f;
  if (key == NS("titlerows")) return 1.0f;
  if (key == NS("columnwidth")) return 220.0f;
  return 0.0f;
}

const char* CServicesProvider::GetCell(s64 index) const {
  if (index < 0) return "";
  const s64 row = index / 2;
  const s64 column = index % 2;
  if (row == 0) return column == 0 ? "Applications" : "Published Services";
  if (!mModule || u64(row - 1) >= mRows.size()) return "";
  const TInfoData& data = mRows[u32(row - 1)];
  return column == 0 ? data.mName : data.mServices;
}

const char* CServicesProvider::GetString(const CGameDataQuery& query) {
  if (query.mKey != NS("cell")) return "";
  return GetCell(s64(intptr_t(query.mData)));
}

}  // namespace qoz::gui
