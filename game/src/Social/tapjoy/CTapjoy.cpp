#include "Social/tapjoy/CTapjoy.h"

#include <cstdio>

#include "App/AppMessages.h"
#include "Modules/Sound/SoundMessages.h"
#include "Data/DataReaders.h"
#include "Game/CChannelRegistry.h"
#include "Social/CHelper.h"
#include "gui/guiAPI.h"
#include "gut/CGameStates.h"
#include "qot/io/CFileId.h"
#include "qot/io/CFileSystem.h"
#include "qot/mem/CreateObjects.h"
#include "res/CRes.h"
#include "res/EType.h"
#include "res/resFileId.h"
#include "res/resLock.h"

namespace qoz::social::tapjoy {

namespace {

using NS = qot::HashStringNS;

const char* const kTransitionNames[kTransitionCount] = {"BottomToTop", "TopToBottom", "LeftToRight",
                                                        "RightToLeft", "FadeEffect",  "Expand",
                                                        "Flip",        "PageCurl",    "None"};

CTapjoy* gInstance = nullptr;
CTJPublisherAppDelegate* gDelegate = nullptr;
COfferWallClient* gClient = nullptr;
TServiceEndpointSource gSource = nullptr;
s32 gOrientation = kLandscapeLeft;

// The pop-up's file id: a layout path of the configuration.
qot::io::CFileId PopUpFile(const NS& layout) { return qot::io::CFileId(layout.c_str()); }

const char* ViewKindName(u32 kind) { return kind == IOfferWallObserver::kFullScreenAd ? "full-screen ad" : "offer wall"; }

}  // namespace

s32 TransitionCode(s32 index, s32 orientation) {
  switch (index) {
    case kBottomToTop: return orientation == kPortraitUpsideDown ? 0 : 1;
    case kTopToBottom: return orientation == kPortraitUpsideDown ? 1 : 0;
    case kLeftToRight: return orientation == kLandscapeRight ? 2 : 3;
    case kRightToLeft: return orientation == kLandscapeRight ? 3 : 2;
    case kFadeEffect: return 4;
    case kExpand: return 10;
    case kFlip: return 12;
    case kPageCurl: return 14;
    default: return -1;
  }
}

s32 GetDeviceOrientation() { return gOrientation; }
void SetDeviceOrientation(s32 orientation) { gOrientation = orientation; }

// ---- the facade ----

CTapjoy* CTapjoy::GetInstance() {
  if (!gInstance) gInstance = cfg::CreateObject<CTapjoy>(0);
  return gInstance;
}

bool CTapjoy::Exists() { return gInstance != nullptr; }

void CTapjoy::Shutdown() {
  if (gDelegate) {
    gDelegate->RemoveObservers();
    cfg::DestroyObject(0, gDelegate);
    gDelegate = nullptr;
  }
  if (gClient) {
    cfg::DestroyObject(0, gClient);
    gClient = nullptr;
  }
  CTapjoy* instance = gInstance;
  gInstance = nullptr;
  if (instance) cfg::DestroyObject(0, instance);
}

void CTapjoy::SetEndpointSource(TServiceEndpointSource source) { gSource = source; }

COfferWallClient* CTapjoy::GetClient() { return gClient; }

CTapjoy::CTapjoy() = default;

void CTapjoy::LoadConfiguration(const char* fileName) {
  if (!fileName || !fileName[0]) return;
  char path[resFileId::kMaxFullPath + 1];
  if (std::snprintf(path, sizeof path, "data/qzb/%s", fileName) >= int(sizeof path)) return;
  res::CRes document;
  if (!CHelper::LoadResFile(resFileId(path), document)) return;
  LoadConfiguration(resLock(&document));
}

void CTapjoy::LoadConfiguration(const resLock& root) {
  const resLock config = root.DictFind(kConfiguration);
  if (config.GetType() != res::TYPE_DICT) return;
  const resLock transition = config.DictFind("Transition");
  const NS name = transition.GetType() == res::TYPE_ID ? transition.AsId(NS()) : NS(kTransitionNames[kNoTransition]);
  for (s32 i = 0; i < kTransitionCount; ++i)
    if (name == NS(kTransitionNames[i])) {
      mTransition = i;
      break;
    }
  const resLock colour = config.DictFind("ViewColor");
  if (colour.GetType() == res::TYPE_ARRAY && colour.GetElemSize() == 0 && colour.GetSize() >= 3)
    for (u32 i = 0; i < 3; ++i) {
      const resLock item = colour.Item(i);
      const u32 type = item.GetType();
      mViewColor[i] = type == res::TYPE_UINT || type == res::TYPE_INT ? item.AsUInt(255)
                      : type == res::TYPE_FLOAT                       ? u32(item.AsFloat(255.0f))
                                                                      : 255u;
    }
  const resLock layout = config.DictFind("PopUpUI");
  mPopUpLayout = layout.GetType() == res::TYPE_ID       ? layout.AsId(NS())
                 : layout.GetType() == res::TYPE_STRING ? NS(layout.AsString(""))
                                                        : NS();
  const resLock timing = config.DictFind("WhenToCallPopUp");
  if (timing.GetType() == res::TYPE_ID) {
    const NS when = timing.AsId(NS());
    if (when == NS("WhenQueued")) mPopUpTiming = 1;
    else if (when == NS("WhenExecuted")) mPopUpTiming = 2;
    else if (when == NS("Never")) mPopUpTiming = 0;
  }
}

void CTapjoy::Connect() {
  if (!gDelegate) {
    gClient = cfg::CreateObject<COfferWallClient>(0);
    if (gClient) gDelegate = cfg::CreateObject<CTJPublisherAppDelegate>(0, cfg::TMemoryMonitorInfo(), *gClient);
    if (gDelegate) gDelegate->AddObservers();
  }
  if (gClient && gClient->ReadEndpoint(gSource, "offer wall") && !gClient->Connect())
    std::printf("offer wall: the connection request could not be made\n");
  mConnected = true;
}

void CTapjoy::ShowOffers() {
  OpenPopUp();
  NotifyDismissed();
  if (!gClient) {
    std::printf("offer wall: not connected: the offer wall is not shown\n");
    NotifyShowFailed();
    return;
  }
  if (!gClient->HasEndpoint()) {
    std::printf("offer wall: the service has no address: the offer wall is not shown\n");
    NotifyShowFailed();
    return;
  }
  gClient->SetTransitionEffect(TransitionCode(mTransition, GetDeviceOrientation()));
  // A view already up is the one asked for; else a request that could not be made will not open one.
  if (!gClient->ShowOffers() && !gClient->IsViewUp()) {
    std::printf("offer wall: the request could not be made: the offer wall is not shown\n");
    NotifyShowFailed();
  }
}

void CTapjoy::NotifyShowFailed() {
  if (game::CChannel* application = game::ApplicationChannel()) {
    application->DelayMessage(game::TMsgRaiseAction{NS(kShowFailedAction)}, 0);
  } else if (CGameStates* states = game::GetGameStatesService()) {
    states->RaiseAction(NS(kShowFailedAction));
  }
}

void CTapjoy::ShowFullScreenAd() {
  OpenPopUp();
  NotifyDismissed();
  if (gClient) gClient->RequestFullScreenAd();
  else std::printf("offer wall: not connected: no full-screen ad is asked\n");
}

void CTapjoy::RequestTapPoints() {
  if (mPointsRequestPending) return;
  if (gClient) gClient->RequestBalance();
}

int CTapjoy::NotifyDismissed() {
  CGameStates* states = game::GetGameStatesService();
  return states ? states->RaiseAction(NS(kDismissedAction)) : 0;
}

void CTapjoy::OpenPopUp() {
  if (mPopUpOpen || mPopUpLayout.IsEmpty()) return;
  const qot::io::CFileId file = PopUpFile(mPopUpLayout);
  if (!qot::io::FileExists(file)) return;
  guiAPI::Get().OpenPopup(file);
  mPopUpOpen = true;
}

void CTapjoy::ClosePopUp() {
  if (!mPopUpOpen) return;
  guiAPI::Get().ClosePopup(PopUpFile(mPopUpLayout));
  mPopUpOpen = false;
}

// ---- the delegate ----

CTJPublisherAppDelegate* CTJPublisherAppDelegate::Get() { return gDelegate; }

void CTJPublisherAppDelegate::AddObservers() {
  mMoneyToAdd = 0;
  mClient.SetObserver(this);
}

void CTJPublisherAppDelegate::RemoveObservers() { mClient.SetObserver(nullptr); }

void CTJPublisherAppDelegate::OnTapPoints(u32 points) {
  std::printf("Tap Points: %u\n", points);
  CTapjoy::GetInstance()->SetPointsRequestPending(false);
  // One spend at a time: a second spend of the same points sent before the first is answered would
  // be refused, and a refusal overtaking the first spend's confirmation would take the points at the
  // service without crediting them. The points of this balance stay with the service for the next.
  if (mMoneyToAdd != 0) return;
  mMoneyToAdd = points;
  if (points != 0 && !mClient.Spend(points)) {
    // Nothing went out: the points stay with the service for the next balance.
    mMoneyToAdd = 0;
  }
}

void CTJPublisherAppDelegate::OnSpendAnswer(bool confirmed, u32 spent) {
  if (mMoneyToAdd == 0) return;
  // Only a spend the service confirmed for the amount asked becomes coins; after a failed one the
  // points are still the player's at the service and come again with the next balance.
  if (confirmed && spent == mMoneyToAdd) {
    if (game::CChannel* application = game::ApplicationChannel()) {
      application->SendMessage(game::TMsgAddCoins{mMoneyToAdd, game::COIN_TYPE_PREMIUM, kCoinSourceTapjoy, 0});
      game::TMsgQueryCoins balance{game::COIN_TYPE_PREMIUM};
      application->SendMessage(balance);
      std::printf("offer wall: %u tap points credited as Premium coins (Premium balance %d)\n", mMoneyToAdd,
                  balance.mBalance);
    }
  } else {
    std::printf("offer wall: the spend of %u tap points was not confirmed: no coins\n", mMoneyToAdd);
  }
  mMoneyToAdd = 0;
}

void CTJPublisherAppDelegate::OnTapPointsEarned(u32 points) { std::printf("Tap Points: %u\n", points); }

void CTJPublisherAppDelegate::OnOfferWallClosed() {
  CTapjoy::GetInstance()->ClosePopUp();
  mClient.RequestBalance();
}

void CTJPublisherAppDelegate::OnFullScreenAdReady() { mClient.ShowFullScreenAd(); }

void CTJPublisherAppDelegate::OnOfferWallFailed() {
  CTapjoy::GetInstance()->ClosePopUp();
  CTapjoy::NotifyShowFailed();
}

void CTJPublisherAppDelegate::OnNoFullScreenAd() {
  // The platform's alert, as this platform shows one: a line with its title, text and button.
  std::printf("alert: Error: No Full Screen Ad available [OK]\n");
}

void CTJPublisherAppDelegate::OnViewEvent(u32 event, u32 kind) {
  static const char* const kEvents[] = {"will appear", "did appear", "will disappear", "did disappear"};
  std::printf("offer wall: %s %s\n", ViewKindName(kind), event < 4 ? kEvents[event] : "?");
  game::CChannel* application = game::ApplicationChannel();
  if (!application) return;
  if (event == kDidAppear) {
    application->DelayMessage(game::TMsgSetSoundDeviceVolume{0.0f}, 0);
  } else if (event == kDidDisappear) {
    application->DelayMessage(game::TMsgSetSoundDeviceVolume{1.0f}, 0);
    application->DelayMessage(game::TMsgRaiseAction{NS(kViewClosedAction)}, 0);
  }
}

}  // namespace qoz::social::tapjoy
