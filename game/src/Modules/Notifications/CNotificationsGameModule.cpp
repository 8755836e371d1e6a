#include "Modules/Notifications/CNotificationsGameModule.h"

#include <cmath>
#include <cstdio>

#include "Modules/Profile/CProfilesGameModule.h"
#include "Modules/Profile/OnlineProfileMessages.h"
#include "Data/CDeviceProfiles.h"
#include "Data/CGameParams.h"
#include "Data/CLanguagesList.h"
#include "Data/CTarvockFileRegistry.h"
#include "Data/DataReaders.h"
#include "FrontEnd/FrontEndSupport.h"
#include "Game/CChannel.h"
#include "Game/CChannelRegistry.h"
#include "Game/CSingleton.h"
#include "Game/OnlineMessages.h"
#include "Hud/NotificationMessages.h"
#include "Profile/ProfileMessages.h"
#include "Shop/CShopInventory.h"
#include "gfx/api/CAPI.h"
#include "gui/CControl.h"
#include "gut/CGameDataQuery.h"
#include "gut/CGameStates.h"
#include "qot/io/CFileSystem.h"
#include "res/CEditResRef.h"
#include "res/CRes.h"
#include "res/EditRes.h"
#include "res/ResFile.h"
#include "sal/crt.h"
#include "sal/paths.h"

namespace qoz::game {

namespace {

using NS = qot::HashStringNS;

constexpr float kIndicatorIn = 500.0f, kIndicatorVisible = 1500.0f, kIndicatorOut = 500.0f;
// When the game parameters do not say (a missing or unusable value).
constexpr float kBannerIn = 400.0f, kBannerVisible = 2500.0f, kBannerOut = 400.0f;

constexpr const char* kBackgrounds[6] = {
    "data/gui/uncompressed/HUD_achivement_mision_complete_panel.tex",
    "data/gui/uncompressed/HUD_mision_complete_panel.tex",
    "data/gui/uncompressed/HUD_levelup_lateral_panel.tex",
    "data/gui/uncompressed/HUD_blue_panel_attention.tex",
    "data/gui/uncompressed/HUD_achivement_mision_complete_panel.tex",
    "data/gui/uncompressed/HUD_event_tier_complete.tex",
};

void Raise(const NS& action) {
  if (action.IsEmpty()) return;
  if (CGameStates* states = GetGameStatesService()) states->RaiseAction(action);
}

float Param(const char* name, float def) {
  const CGameParams* params = CGameParams::Get();
  const float value = params ? params->GetParamByName(name) : 0.0f;
  return std::isfinite(value) && value > 0.0f ? value : def;
}

// elapsed / time, past 1 for a time of 0.
float Progress(u32 elapsed, float time) { return time > 0.0f ? float(elapsed) / time : 2.0f; }

bool IsNumberText(const char* text) {
  if (!text || !*text) return false;
  const char* p = text + (*text == '-' ? 1 : 0);
  if (!*p) return false;
  for (; *p; ++p)
    if (*p < '0' || *p > '9') return false;
  return true;
}

void CopyText(char* out, u32 size, const char* text) {
  if (!out || size == 0) return;
  u32 n = 0;
  for (; text && text[n] && n + 1 < size; ++n) out[n] = text[n];
  // Never end inside a UTF-8 sequence.
  if (text && text[n])
    while (n > 0 && (static_cast<unsigned char>(out[n]) & 0xC0) == 0x80) --n;
  out[n] = '\0';
}

}  // namespace

void FormatNotificationText(const char* format, const char* argument, char* out, u32 size) {
  if (!out || size == 0) return;
  out[0] = '\0';
  if (!format) return;
  const char* arg = argument ? argument : "";
  // First pass: the conversions the format asks for; more than one, or one of another kind, and the
  // text is shown as it stands.
  u32 conversions = 0;
  bool plain = true;
  for (const char* p = format; *p; ++p) {
    if (*p != '%') continue;
    const char c = p[1];
    if (c == '%') {
      ++p;
      continue;
    }
    ++conversions;
    const bool number = c == 'd' || c == 'i' || c == 'u';
    if (!(c == 's' || (number && IsNumberText(arg)))) plain = false;
    if (c) ++p;
  }
  const bool substitute = plain && conversions == 1;
  u32 n = 0;
  const auto put = [&](const char* text, u32 length) {
    for (u32 i = 0; i < length && n + 1 < size; ++i) out[n++] = text[i];
  };
  for (const char* p = format; *p; ++p) {
    if (*p == '%' && p[1] == '%') {
      put("%", 1);
      ++p;
    } else if (*p == '%' && substitute && p[1]) {
      put(arg, sal::StrLen(arg));
      ++p;
    } else {
      put(p, 1);
    }
  }
  // Cut at a character boundary when the buffer filled up.
  if (n + 1 >= size)
    while (n > 0 && (static_cast<unsigned char>(out[n - 1]) & 0xC0) == 0x80 &&
           (static_cast<unsigned char>(out[n - 1]) & 0xE0) != 0xC0)
      --n;
  out[n] = '\0';
}

// ---- the providers ----

float CNotificationsGameModule::TData::TInformation::GetValue(const TKey& key) {
  if (!mShown) return 0.0f;
  if (key == NS("achievement")) return mShown->mType == 0 ? 1.0f : 0.0f;
  if (key == NS("mission")) return mShown->mType == 1 ? 1.0f : 0.0f;
  if (key == NS("event")) return mShown->mType == 5 ? 1.0f : 0.0f;
  return 0.0f;
}

const char* CNotificationsGameModule::TData::TInformation::GetText(const TKey& key) {
  if (!mShown) return key.c_str();
  if (key == NS("icon")) return mShown->mIcon;
  if (key == NS("text")) return mShown->mText;
  if (key == NS("background") && mShown->mType >= 0 && mShown->mType < 6) return kBackgrounds[mShown->mType];
  return key.c_str();
}

const char* CNotificationsGameModule::TData::TextFor(const NS& key) {
  CRentalAlerts& rental = mOwner->mRental;
  if (rental.GetCurrentItem() != CRentalAlerts::kNoItem) {
    const bool title = key == NS("RentalNotificationTitle");
    const bool message = key == NS("RentalNotificationMessage");
    const bool name = key == NS("RentalNotificationItemName");
    const bool picture = key == NS("RentalNotificationItemPicture");
    if (title || message || name || picture) {
      const CLanguagesList* languages = CLanguagesList::Get();
      const s32 language = languages ? languages->GetCurrentLanguage() : -1;
      const TRentalAlert* alert = rental.CurrentAlert();
      const CShopInventory* shop = CSingleton<CShopInventory>::Get();
      const CShopDesc* item = shop ? shop->FindItemById(u32(rental.GetCurrentItem())) : nullptr;
      if (title) {
        if (!alert || language < 0) return "";
        const auto found = alert->mTitle.find(u32(language));
        return found == alert->mTitle.end() ? "" : found->second.c_str();
      }
      if (message) {
        if (!alert || language < 0 || !item) return "";
        const auto found = alert->mMessage.find(u32(language));
        if (found == alert->mMessage.end()) return "";
        const char* display = item->GetDisplayName();
        const char* translated = frontend::Translate(display ? display : "");
        dtl::string text = found->second.first;
        text += translated ? translated : "";
        text += found->second.second;
        CopyText(mBuffer, sizeof mBuffer, text.c_str());
        return mBuffer;
      }
      if (!item) return "";
      const char* value = name ? item->GetDisplayName() : item->GetIcon();
      return value ? value : "";
    }
  }
  CLocationNotifications* location = mOwner->mSelectedLocation;
  if (key == NS("url")) return location ? location->GetUrl("") : "";
  if (key == NS("text")) return location ? location->GetText("") : "";
  if (key == NS("title")) return location ? location->GetTitle("") : "";
  return key.c_str();
}

const char* CNotificationsGameModule::TData::GetString(const gui::CGameDataQuery& query) { return TextFor(query.mKey); }

bool CNotificationsGameModule::TData::Load(const resLock& dictionary) {
  mOwner->mRental.Read(dictionary);
  const resLock located = dictionary.DictFind("located_notifications");
  if (located.GetType() == res::TYPE_DICT) {
    const u32 count = located.GetSize() < kMaxDefinitions ? located.GetSize() : kMaxDefinitions;
    for (u32 i = 0; i < count; ++i) {
      const resLock key = located.DictKey(i);
      if (key.GetType() != res::TYPE_ID) continue;
      for (CLocatedNotification* notification : mOwner->mLocated)
        if (notification->GetName() == key.GetId()) notification->LoadState(located.DictVal(i));
    }
  }
  return true;
}

void CNotificationsGameModule::TData::Save(res::CEditResRef& dictionary) {
  mOwner->mRental.Write(dictionary);
  if (mOwner->mLocated.empty()) return;
  const auto located = dictionary.AddPair(NS("located_notifications"), res::TYPE_DICT);
  if (!located.ok) return;
  res::CEditResRef states = located.value;
  for (CLocatedNotification* notification : mOwner->mLocated) {
    const auto entry = states.AddPair(notification->GetName(), res::TYPE_DICT);
    if (!entry.ok) continue;
    res::CEditResRef state = entry.value;
    if (!notification->SaveState(state)) states.ErasePair(notification->GetName());
  }
  if (states.GetSize() == 0) dictionary.ErasePair(NS("located_notifications"));
}

// ---- the module ----

CNotificationsGameModule::CNotificationsGameModule() : mData(this) {
  FillTimings();
  if (CChannel* application = ApplicationChannel())
    application->RegisterCallback<TMsgGetOnlineNotificationsConfigResponse>(this,
                                                                            &CNotificationsGameModule::OnNotificationsConfig);
  if (CGameStates* states = GetGameStatesService())
    states->RegisterTrigger(NS("TARVOCK_GetOnlineNotificationsConfig"),
                            gut::TTriggerCallback(gut::TTriggerCallback::TPlain(
                                this, &CNotificationsGameModule::GetOnlineNotificationsConfig)));
}

CNotificationsGameModule::~CNotificationsGameModule() {
  if (mHandlers || mTriggers || mListener || mRegistered) End();
  if (CGameStates* states = GetGameStatesService()) states->UnregisterTrigger(NS("TARVOCK_GetOnlineNotificationsConfig"));
  if (CChannel* application = ApplicationChannel()) application->RemoveAllCallbacks(this);
  DestroyLocated();
}

void CNotificationsGameModule::FillTimings() {
  for (u32 type = 0; type < kTypeCount; ++type) {
    const bool indicator = type >= 6 && type <= 8;
    mInTime[type] = indicator ? kIndicatorIn : Param("notification_in_time", kBannerIn);
    mVisibleTime[type] = indicator ? kIndicatorVisible : Param("notification_visible_time", kBannerVisible);
    mOutTime[type] = indicator ? kIndicatorOut : Param("notification_out_time", kBannerOut);
  }
}

void CNotificationsGameModule::SetUpGui() {
  const guiAPI gui = guiAPI::Get();
  if (!gui.IsValid()) return;
  mNotificationControl = mNotificationLayout.IsValid() ? mNotificationLayout.FindControl(NS("NotificationControl")) : guiControl();
  mFullScreenControl =
      mNotificationLayout.IsValid() ? mNotificationLayout.FindControl(NS("FullScreenNotificationControl")) : guiControl();
  mSynchWaiting = mSynchLayout.IsValid() ? mSynchLayout.FindControl(NS("synch_waiting")) : guiControl();
  mSynchOk = mSynchLayout.IsValid() ? mSynchLayout.FindControl(NS("synch_ok")) : guiControl();
  mSynchError = mSynchLayout.IsValid() ? mSynchLayout.FindControl(NS("synch_error")) : guiControl();
  if (mFullScreenControl.IsValid()) mFullScreenControl.SetFocusable(false);
  for (const guiControl* control : {&mSynchWaiting, &mSynchOk, &mSynchError})
    if (control->IsValid()) {
      control->SetFocusable(control == &mSynchError);
      control->SetBoolProperty(NS("visible"), false);
    }
  // The banners wait off screen, put there at once: a move would slide them out from their layout
  // places across the first frames (over whatever the screen shows then).
  float w = 0.0f, h = 0.0f;
  if (gui::CControl* banner = mNotificationControl.Get()) {
    mNotificationControl.GetSize(w, h);
    banner->SetPosition(-w, mRestY, true);
  }
  if (gui::CControl* banner = mFullScreenControl.Get()) {
    mFullScreenControl.GetSize(w, h);
    banner->SetPosition(mFullRestX, 2.0f * mFullRestY + h, true);
  }
}

int CNotificationsGameModule::Init() {
  FillTimings();
  gui::IInformationProvider::Register(NS(kProviderName), &mData.mInformation);
  if (gui::CGameDataManager* manager = GetGameDataManager()) manager->RegisterProvider(&mData);
  mRegistered = true;
  if (gfx::CAPI::IsAvailable()) {
    const gfxGui layers = gfx::CAPI::GetGui();
    for (const char* name : {"SynchNotifications", kName})
      if (gfxGuiLayer layer = layers.CreateLayer(NS(name), 1)) layer.MoveToTop();
  }
  const guiAPI gui = guiAPI::Get();
  if (gui.IsValid()) {
    mNotificationLayout = gui.LoadLayout(NS(kName), resFileId("data/gui/ui/notification.ui.bin"));
    mSynchLayout = gui.LoadLayout(NS("SynchNotifications"), resFileId("data/gui/ui/synch_notification.ui.bin"));
  }
  if (mNotificationLayout.IsValid()) {
    if (guiControl control = mNotificationLayout.FindControl(NS("NotificationControl")); control.IsValid())
      control.GetPosition(mRestX, mRestY);
    if (guiControl control = mNotificationLayout.FindControl(NS("FullScreenNotificationControl")); control.IsValid())
      control.GetPosition(mFullRestX, mFullRestY);
  }
  SetUpGui();
  if (CChannel* application = ApplicationChannel()) {
    application->RegisterCallback<TMsgShowNotification>(this, &CNotificationsGameModule::OnShowNotification);
    application->RegisterCallback<TMsgRentalItemEvent>(this, &CNotificationsGameModule::OnRentalItemEvent);
    application->RegisterCallback<TMsgGetOnlineRentingAlertsConfigResponse>(this,
                                                                            &CNotificationsGameModule::OnRentingAlertsConfig);
    application->RegisterCallback<TMsgUpdateOnlineRentalTimeResponse>(this, &CNotificationsGameModule::OnRentalTimeResponse);
    application->RegisterCallback<TMsgGUIReconfigured>(this, &CNotificationsGameModule::OnGuiReconfigured);
    mHandlers = true;
  }
  if (CGameStates* states = GetGameStatesService()) {
    using TPlain = gut::TTriggerCallback::TPlain;
    using TTable = gut::TTriggerCallback::TWithTable;
    const struct {
      const char* mName;
      void (CNotificationsGameModule::*mBody)();
    } plain[] = {
        {"TARVOCK_ShowSynchNotifications", &CNotificationsGameModule::ShowSynchNotifications},
        {"TARVOCK_HideSynchNotifications", &CNotificationsGameModule::HideSynchNotifications},
        {"TARVOCK_ShowNextRentalNotifications", &CNotificationsGameModule::ShowNextRentalNotifications},
        {"TARVOCK_GetOnlineRentingAlertsConfig", &CNotificationsGameModule::GetOnlineRentingAlertsConfig},
        {"TARVOCK_CloseNotificationOnLocation", &CNotificationsGameModule::CloseNotificationOnLocation},
        {"TARVOCK_ClearSelectedNotificationOnLocation", &CNotificationsGameModule::ClearSelectedNotificationOnLocation},
    };
    for (const auto& trigger : plain)
      states->RegisterTrigger(NS(trigger.mName), gut::TTriggerCallback(TPlain(this, trigger.mBody)));
    states->RegisterTrigger(NS("TARVOCK_CheckNotificationOnLocation"),
                            gut::TTriggerCallback(TTable(this, &CNotificationsGameModule::CheckNotificationOnLocation)));
    mTriggers = true;
    states->AddEventListener(gut::CStateGraph::TListener(this, &CNotificationsGameModule::OnStateEvent));
    mListener = true;
  }
  resFileId file;
  if (CTarvockFileRegistry::Get()->GetFile(kConfigEntry, &file)) {
    LoadConfigurationFile(file);
    qot::io::CFileId cached = file.GetFileId();
    if (cached.SetPath(sal::GetCachePath(), true)) LoadDownloadedConfiguration(resFileId(cached));
  }
  return 1;
}

void CNotificationsGameModule::End() {
  if (mHandlers)
    if (CChannel* application = ApplicationChannel()) {
      application->RemoveCallback<TMsgShowNotification>(this, &CNotificationsGameModule::OnShowNotification);
      application->RemoveCallback<TMsgRentalItemEvent>(this, &CNotificationsGameModule::OnRentalItemEvent);
      application->RemoveCallback<TMsgGetOnlineRentingAlertsConfigResponse>(this,
                                                                            &CNotificationsGameModule::OnRentingAlertsConfig);
      application->RemoveCallback<TMsgUpdateOnlineRentalTimeResponse>(this, &CNotificationsGameModule::OnRentalTimeResponse);
      application->RemoveCallback<TMsgGUIReconfigured>(this, &CNotificationsGameModule::OnGuiReconfigured);
    }
  mHandlers = false;
  if (CGameStates* states = GetGameStatesService()) {
    if (mTriggers)
      for (const char* name :
           {"TARVOCK_ShowSynchNotifications", "TARVOCK_HideSynchNotifications", "TARVOCK_ShowNextRentalNotifications",
            "TARVOCK_GetOnlineRentingAlertsConfig", "TARVOCK_CloseNotificationOnLocation",
            "TARVOCK_ClearSelectedNotificationOnLocation", "TARVOCK_CheckNotificationOnLocation"})
        states->UnregisterTrigger(NS(name));
    if (mListener) states->RemoveEventListener(gut::CStateGraph::TListener(this, &CNotificationsGameModule::OnStateEvent));
  }
  mTriggers = mListener = false;
  if (mRegistered) {
    gui::IInformationProvider::Unregister(&mData.mInformation);
    if (gui::CGameDataManager* manager = GetGameDataManager()) manager->UnregisterProvider(&mData);
  }
  mRegistered = false;
  // The layouts are the module's: unloading alone would leave them to nobody.
  if (guiAPI::Get().IsValid()) {
    mNotificationLayout.Destroy();
    mSynchLayout.Destroy();
  }
  mNotificationLayout = mSynchLayout = guiLayout();
  mNotificationControl = mFullScreenControl = mSynchWaiting = mSynchOk = mSynchError = guiControl();
  mData.mInformation.mShown = nullptr;
  DestroyLocated();
}

void CNotificationsGameModule::Update(u32 ms) {
  UpdateIndicators(ms);
  UpdateBanners(ms);
}

int CNotificationsGameModule::OnKey(const qot::input::TInputEvent& event) {
  if (event.mKind != qot::input::EInputEventKind_Button) return 0;
  const auto& key = static_cast<const qot::input::TInputEventButton&>(event);
  // The developer bit keeps the player's own keys of the same codes (Delete is 60 in a match) away.
  if (key.mAction != qot::input::EButtonAction_Pressed || !(key.mModifiers & 1)) return 0;
  if (key.mKey < kKeyIndicatorWaiting || key.mKey > kKeyIndicatorFailed) return 0;
  TMsgShowNotification show;
  show.mKind = 6 + (key.mKey - kKeyIndicatorWaiting);
  OnShowNotification(&show);
  return 0;
}

// ---- banners and indicators ----

void CNotificationsGameModule::OnShowNotification(const TMsgShowNotification* msg) {
  const s32 type = msg->mKind;
  if (type < 0 || type > 9) return;
  if (type == 9) {
    mBanners.clear();
    SetShown(nullptr);
    return;
  }
  TNotification* entry = nullptr;
  if (type >= 6) {
    if (!mIndicators.empty() && mIndicators[0].mPhase != -1 && mIndicators[0].mType == type) {
      TNotification& first = mIndicators[0];
      if (first.mPhase == 2) first.mPhase = 0;
      else if (first.mPhase == 1) first.mElapsed = 0;
      return;
    }
    const bool keepWaiting = !mIndicators.empty() && mIndicators[0].mType == 6 &&
                             float(mIndicators[0].mElapsed) < mVisibleTime[6];
    if (!keepWaiting) {
      mIndicators.clear();
      for (const guiControl* control : {&mSynchWaiting, &mSynchOk, &mSynchError})
        if (control->IsValid()) control->SetBoolProperty(NS("visible"), false);
    }
    // A sender that floods the queue loses its oldest waiting entries, never memory.
    if (mIndicators.size() >= kMaxQueued) mIndicators.erase(mIndicators.begin() + 1);
    mIndicators.push_back(TNotification());
    entry = &mIndicators.back();
    entry->mPhase = type == 6 ? 0 : 1;
  } else {
    if (mBanners.size() >= kMaxQueued) return;
    const bool showing = mData.mInformation.mShown != nullptr;
    mBanners.push_back(TNotification());
    // The queue may have moved: the banner on screen is still its first entry.
    if (showing) mData.mInformation.mShown = &mBanners[0];
    entry = &mBanners.back();
    entry->mPhase = 0;
  }
  entry->mType = type;
  if (msg->mArgument && msg->mText) {
    const char* format = frontend::Translate(msg->mText);
    const char* argument = frontend::Translate(msg->mArgument);
    FormatNotificationText(format, argument, entry->mText, sizeof entry->mText);
    if (msg->mIcon) FormatNotificationText(msg->mIcon, argument, entry->mIcon, sizeof entry->mIcon);
  }
}

guiControl CNotificationsGameModule::IndicatorControl(s32 type) const {
  return type == 6 ? mSynchWaiting : type == 7 ? mSynchOk : mSynchError;
}

void CNotificationsGameModule::UpdateIndicators(u32 ms) {
  if (mIndicators.empty()) return;
  TNotification& n = mIndicators[0];
  const u32 type = Index(n.mType);
  if (mIndicators.size() > 1 && n.mPhase == 1 && float(n.mElapsed) > mVisibleTime[type]) {
    n.mPhase = 2;
    n.mElapsed = u32(mOutTime[type]);
  }
  n.mElapsed += ms;
  float opacity = 1.0f;
  if (n.mPhase == 0) {
    const float progress = Progress(n.mElapsed, mInTime[type]);
    opacity = progress;
    if (progress > 1.0f) {
      n.mElapsed = 0;
      n.mPhase = 1;
      opacity = 1.0f;
    }
  } else if (n.mPhase == 1) {
    if (n.mType == 7 && float(n.mElapsed) >= mVisibleTime[type]) {
      n.mElapsed = 0;
      n.mPhase = 2;
    }
  } else if (n.mPhase == 2) {
    const float progress = Progress(n.mElapsed, mOutTime[type]);
    opacity = 1.0f - progress;
    if (progress > 1.0f) n.mPhase = -1;
  }
  const guiControl control = IndicatorControl(n.mType);
  if (n.mPhase == -1) {
    if (control.IsValid()) control.SetBoolProperty(NS("visible"), false);
    mIndicators.erase(mIndicators.begin());
    return;
  }
  for (s32 other = 6; other <= 8; ++other)
    if (other != n.mType)
      if (const guiControl c = IndicatorControl(other); c.IsValid()) c.SetBoolProperty(NS("visible"), false);
  if (control.IsValid()) {
    control.SetBoolProperty(NS("visible"), true);
    control.SetAlpha(opacity < 0.0f ? 0.0f : opacity > 1.0f ? 1.0f : opacity);
  }
}

void CNotificationsGameModule::SetShown(const TNotification* shown) {
  mData.mInformation.mShown = shown;
  mData.mInformation.MarkChanged();
  mData.MarkChanged();
}

void CNotificationsGameModule::UpdateBanners(u32 ms) {
  if (mBanners.empty()) return;
  TNotification& n = mBanners[0];
  if (mData.mInformation.mShown != &n) {
    SetShown(&n);
    std::printf("quillbrawler: notification banner %d \"%s\"\n", n.mType, n.mText);
    std::fflush(stdout);
  }
  const u32 type = Index(n.mType);
  n.mElapsed += ms;
  float t = 1.0f;
  if (n.mPhase == 0) {
    t = Progress(n.mElapsed, mInTime[type]);
    if (t > 1.0f) {
      n.mElapsed = 0;
      n.mPhase = 1;
      t = 1.0f;
    }
  } else if (n.mPhase == 1) {
    if (float(n.mElapsed) >= mVisibleTime[type]) {
      n.mElapsed = 0;
      n.mPhase = 2;
    }
    t = 0.0f;
  } else if (n.mPhase == 2) {
    t = Progress(n.mElapsed, mOutTime[type]);
    if (t > 1.0f) n.mPhase = -1;
  }
  if (n.mPhase == -1) {
    mBanners.erase(mBanners.begin());
    SetShown(nullptr);
    return;
  }
  const float s = 1.0f - (t > 1.0f ? 1.0f : t);
  const float u = t > 1.0f ? 1.0f : t;
  if (n.mType == 3) {
    if (!mFullScreenControl.IsValid()) return;
    float w = 0.0f, h = 0.0f;
    mFullScreenControl.GetSize(w, h);
    const float off = 2.0f * mFullRestY + h;
    float y = mFullRestY;
    if (n.mPhase == 0) {
      y = s * s * off + 2.0f * s * u * mFullRestY + u * u * mFullRestY;
      mFullScreenControl.SetAlpha(u);
    } else if (n.mPhase == 2) {
      y = s * s * mFullRestY + 2.0f * s * u * off + u * u * off;
    } else {
      mFullScreenControl.SetAlpha(1.0f);
    }
    mFullScreenControl.SetPosition(mFullRestX, y);
    return;
  }
  if (!mNotificationControl.IsValid()) return;
  float w = 0.0f, h = 0.0f;
  mNotificationControl.GetSize(w, h);
  float x = mRestX;
  if (n.mPhase == 0) x = s * s * -w + 2.0f * s * u * mRestX + u * u * mRestX;
  else if (n.mPhase == 2) x = s * s * mRestX + 2.0f * s * u * -w + u * u * -w;
  mNotificationControl.SetPosition(x, mRestY);
}

void CNotificationsGameModule::OnGuiReconfigured(const TMsgGUIReconfigured*) { SetUpGui(); }

void CNotificationsGameModule::ShowSynchNotifications() {
  if (!mSynchLayout.IsValid() || !gfx::CAPI::IsAvailable()) return;
  const gfxGuiLayer layer = gfx::CAPI::GetGui().FindLayer(NS("SynchNotifications"));
  for (u32 i = 0; i < layer.GetObjectCount(); ++i) layer.GetObject(i).SetVisible(1);
  if (mSynchError.IsValid()) mSynchError.SetFocusable(true);
}

void CNotificationsGameModule::HideSynchNotifications() {
  if (!mSynchLayout.IsValid() || !gfx::CAPI::IsAvailable()) return;
  const gfxGuiLayer layer = gfx::CAPI::GetGui().FindLayer(NS("SynchNotifications"));
  for (u32 i = 0; i < layer.GetObjectCount(); ++i) layer.GetObject(i).SetVisible(0);
  if (mSynchError.IsValid()) mSynchError.SetFocusable(false);
}

// ---- located notifications ----

CLocationNotifications* CNotificationsGameModule::FindLocation(const NS& name) const {
  const auto found = mLocations.find(name);
  return found == mLocations.end() ? nullptr : found->second;
}

void CNotificationsGameModule::DestroyLocated() {
  for (auto& location : mLocations) delete location.second;
  mLocations.clear();
  mSelectedLocation = nullptr;
  for (CLocatedNotification* notification : mLocated) delete notification;
  mLocated.clear();
}

void CNotificationsGameModule::RebuildLocations() {
  for (auto& location : mLocations) delete location.second;
  mLocations.clear();
  mSelectedLocation = nullptr;
  for (CLocatedNotification* notification : mLocated)
    for (u32 i = 0; i < notification->GetLocationCount(); ++i) {
      const NS name = notification->GetLocation(i);
      CLocationNotifications*& list = mLocations[name];
      if (!list) list = new CLocationNotifications;
      list->Add(notification);
    }
}

void CNotificationsGameModule::LoadConfiguration(const resLock& document) {
  const resLock definitions = document.DictFind("located_notifications");
  if (definitions.GetType() != res::TYPE_DICT) return;
  const u32 count = definitions.GetSize() < kMaxDefinitions ? definitions.GetSize() : kMaxDefinitions;
  for (u32 i = 0; i < count; ++i) {
    const resLock key = definitions.DictKey(i);
    if (key.GetType() != res::TYPE_ID) continue;
    const NS name = key.GetId();
    s32 index = -1;
    for (u32 k = 0; k < mLocated.size(); ++k)
      if (mLocated[k]->GetName() == name) index = s32(k);
    CLocatedNotification* loaded = new CLocatedNotification;
    if (!loaded->Load(name, definitions.DictVal(i))) {
      delete loaded;
      loaded = nullptr;
    }
    // A definition that fails to load still takes the old one of its name away.
    if (index >= 0) {
      delete mLocated[u32(index)];
      if (loaded) mLocated[u32(index)] = loaded;
      else mLocated.erase(mLocated.begin() + index);
    } else if (loaded && mLocated.size() < kMaxDefinitions) {
      mLocated.push_back(loaded);
    } else {
      delete loaded;
    }
  }
  RebuildLocations();
}

void CNotificationsGameModule::LoadConfigurationFile(const resFileId& file) {
  resLock document;
  if (OpenResLock(document, file)) LoadConfiguration(document);
}

bool CNotificationsGameModule::LoadDownloadedConfiguration(const resFileId& file) {
  qot::io::CFileSystem* files = qot::io::CFileSystem::Instance();
  u32 bytes = 0;
  if (!files || !files->GetFileSize(file.GetFileId(), &bytes)) return false;
  if (bytes > kMaxConfigBytes) {
    std::fprintf(stderr, "notifications: the downloaded configuration is %u bytes, more than %u: not read\n", bytes,
                 kMaxConfigBytes);
    return false;
  }
  resLock document;
  if (!OpenResLock(document, file)) return false;
  LoadConfiguration(document);
  return true;
}

void CNotificationsGameModule::CheckNotificationOnLocation(const CPropTable& arguments) {
  const NS location = GetPropHashString(NS("location"), arguments, NS());
  const NS none = GetPropHashString(NS("on_none_pending"), arguments, NS());
  if (location.IsEmpty()) return;
  CLocationNotifications* list = FindLocation(location);
  if (!list) {
    Raise(none);
    return;
  }
  if (list != mSelectedLocation) {
    mSelectedLocation = list;
    list->ResetSelection();
  }
  if (list->SelectNext()) {
    list->Show();
    mData.MarkChanged();
  } else {
    mSelectedLocation = nullptr;
    Raise(none);
  }
}

void CNotificationsGameModule::CloseNotificationOnLocation() {
  if (mSelectedLocation) mSelectedLocation->Hide();
}

void CNotificationsGameModule::ClearSelectedNotificationOnLocation() { mSelectedLocation = nullptr; }

void CNotificationsGameModule::OnStateEvent(GameStates::EEventType kind, const NS& name) {
  if (kind != GameStates::kStateEntered || name == mCurrentState) return;
  if (mSelectedLocation && mSelectedLocation->ClosesOnStateChange(true)) {
    mSelectedLocation->Hide();
    mSelectedLocation = nullptr;
  }
  mCurrentState = name;
}

// ---- online configuration ----

void CNotificationsGameModule::GetOnlineNotificationsConfig() {
  CChannel* application = ApplicationChannel();
  if (mPendingNotificationsConfig >= 0 || !application) return;
  mPendingNotificationsConfig = s32(NextRequestId());
  application->SendMessage(TMsgGetOnlineNotificationsConfigRequest{mPendingNotificationsConfig});
}

void CNotificationsGameModule::OnNotificationsConfig(const TMsgGetOnlineNotificationsConfigResponse* msg) {
  if (mPendingNotificationsConfig < 0 || msg->mRequestId != mPendingNotificationsConfig) return;
  mPendingNotificationsConfig = -1;
  resFileId file;
  if (!GetGameDataManager() || !CTarvockFileRegistry::Get()->GetFile(kConfigEntry, &file)) return;
  if (msg->mResult != 0 || !msg->mConfig.IsValid()) {
    Raise(NS("TARVOCK_GetOnlineNotificationsConfig_ERR"));
    return;
  }
  qot::io::CFileId cached = file.GetFileId();
  res::EditRes tree(msg->mConfig);
  res::CRes flat;
  const bool flattened = res::EditRes::ToRes(tree, flat);
  // A copy too large to be read at the next start is not kept either.
  const u32 bytes = flattened ? res::CRes::BlockBytes(flat.GetCellCount(), flat.GetPtrCount(), flat.GetStrPtrCount(),
                                                       flat.GetRawBytes(), flat.GetStrBytes())
                              : 0;
  const bool written = bytes != 0 && bytes <= kMaxConfigBytes && cached.SetPath(sal::GetCachePath(), true) &&
                       res::SaveResFile(resFileId(cached), flat, res::ECompressionType::NONE);
  Raise(NS(written ? "TARVOCK_GetOnlineNotificationsConfig_OK" : "TARVOCK_GetOnlineNotificationsConfig_ERR"));
}

// ---- rental alerts ----

void CNotificationsGameModule::SendRentalTimeUpdate(s32 item, u32 end, CChannel* channel) {
  CProfilesGameModule* profiles = CProfilesGameModule::GetInstance();
  const CShopInventory* shop = CSingleton<CShopInventory>::Get();
  const CShopDesc* desc = shop && item != CRentalAlerts::kNoItem ? shop->FindItemById(u32(item)) : nullptr;
  if (!profiles || profiles->GetOnlineUserId().IsEmpty() || !desc || !channel) return;
  TMsgUpdateOnlineRentalTimeRequest request;
  request.mRequestId = s32(NextRequestId());
  request.mOnlineUserId = profiles->GetOnlineUserId();
  request.mExpireDate = end;
  const CLanguagesList* languages = CLanguagesList::Get();
  const char* iso = languages ? languages->GetIsoCode(languages->GetCurrentLanguage()) : nullptr;
  CopyText(request.mLanguage, sizeof request.mLanguage, iso ? iso : "");
  const char* key = desc->GetDisplayName() ? desc->GetDisplayName() : "";
  CopyText(request.mItemId, sizeof request.mItemId, key);
  CopyText(request.mItemName, sizeof request.mItemName, frontend::Translate(key));
  mPendingRentalTime = request.mRequestId;
  channel->SendMessage(request);
}

void CNotificationsGameModule::OnRentalItemEvent(const TMsgRentalItemEvent* msg, CChannel* channel) {
  if (mRental.OnEvent(msg->mEvent, msg->mItemId, msg->mNow, msg->mExpiry))
    SendRentalTimeUpdate(msg->mItemId, msg->mExpiry, channel);
}

void CNotificationsGameModule::ShowNextRentalNotifications() {
  if (mRental.Next()) {
    mData.MarkChanged();
    Raise(NS("TARVOCK_RentalNotifications_AVAILABLE"));
  } else {
    Raise(NS("TARVOCK_RentalNotifications_NOT_AVAILABLE"));
  }
}

void CNotificationsGameModule::GetOnlineRentingAlertsConfig() {
  CChannel* application = ApplicationChannel();
  if (mPendingRentingAlerts >= 0 || !application) return;
  mPendingRentingAlerts = s32(NextRequestId());
  application->SendMessage(TMsgGetOnlineRentingAlertsConfigRequest{mPendingRentingAlerts});
}

void CNotificationsGameModule::OnRentingAlertsConfig(const TMsgGetOnlineRentingAlertsConfigResponse* msg) {
  if (mPendingRentingAlerts < 0 || msg->mRequestId != mPendingRentingAlerts) return;
  mPendingRentingAlerts = -1;
  if (msg->mResult != 0 || !msg->mConfig || !msg->mConfig->IsValid()) {
    Raise(NS("TARVOCK_GetOnlineRentingAlertsConfig_ERR"));
    return;
  }
  mData.Load(*msg->mConfig);
  mData.MarkChanged();
  Raise(NS("TARVOCK_GetOnlineRentingAlertsConfig_OK"));
}

void CNotificationsGameModule::OnRentalTimeResponse(const TMsgUpdateOnlineRentalTimeResponse* msg) {
  if (msg->mRequestId == mPendingRentalTime) mPendingRentalTime = -1;
}

}  // namespace qoz::game
