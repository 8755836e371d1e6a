#include "Modules/Profile/COnlineStorageModule.h"

#include "App/AppMessages.h"
#include "Modules/Profile/CProfilesGameModule.h"
#include "App/CTarvockGameApp.h"
#include "Modules/Online/OnlineSupport.h"
#include "Data/CLanguagesList.h"
#include "Game/BundleInfo.h"
#include "Game/CChannel.h"
#include "Game/CChannelRegistry.h"
#include "Profile/CUserProfile.h"
#include "Shop/CoinTypes.h"
#include "qot/mem/CreateObjects.h"
#include "res/CEditResRef.h"
#include "res/CRes.h"
#include "res/EType.h"
#include "res/EditRes.h"
#include "sal/crt.h"

namespace qoz::game {

namespace {

using NS = qot::HashStringNS;

const char* Text(const resLock& cell) { return cell.GetType() == res::TYPE_STRING ? cell.AsString("") : ""; }
const char* Text(const resLock& dict, const char* key) { return Text(dict.DictFind(key)); }
bool Flag(const resLock& dict, const char* key) { return dict.DictFind(key).AsBool(false); }

// The answer as a resource, read by locks; an empty lock when it cannot be converted.
resLock Lock(const res::CEditResRef& response, res::CRes& holder) {
  if (response.IsEmpty() || !response.ToRes(holder)) return resLock();
  return resLock(&holder);
}

// A fresh dictionary with the profile's full or reduced save; false when the save failed.
bool SaveInto(const CUserProfile* profile, res::EditRes& tree, s32 full) {
  res::CEditResRef root = tree.GetRoot();
  if (!root.SetType(res::TYPE_DICT)) return false;
  return profile && profile->Save(root, full);
}

void AddText(res::CEditResRef& dict, const char* key, const char* text) {
  dict.AddPair(NS(key), res::StrData(text ? text : ""));
}

// The caller's proof of a token: the issuer's signature and this device, whose profile it is.
void AddProof(res::CEditResRef& body, const TTokenProof& proof, s32 type, const char* token) {
  if (proof.mSignature.IsEmpty()) return;
  const auto added = body.AddPair(NS("proof"), res::TYPE_DICT);
  if (!added.ok) return;
  res::CEditResRef cell = added.value;
  qot::HashStringCS device;
  GetDeviceUniqueId(device);
  AddText(cell, "type", TokenTypeName(type));
  AddText(cell, "token", token);
  AddText(cell, "signature", proof.mSignature.c_str());
  AddText(cell, "device", device.c_str());
}

// The secret the services gave this device's profile, which every write to it carries: a device's
// requests are all for its own profile.
void AddSecret(res::CEditResRef& body) {
  const CProfilesGameModule* profiles = CProfilesGameModule::GetInstance();
  if (profiles && !profiles->GetOnlineSecret().IsEmpty()) AddText(body, "secret", profiles->GetOnlineSecret().c_str());
}

// The device's own secret when the request is for its own online profile, else "".
const char* OwnSecretFor(const qot::HashStringCS& id) {
  const CProfilesGameModule* profiles = CProfilesGameModule::GetInstance();
  return profiles && !id.IsEmpty() && profiles->GetOnlineUserId() == id ? profiles->GetOnlineSecret().c_str() : "";
}

const char* LanguageIso() {
  if (!CSingleton<CLanguagesList>::Exists()) return "";
  const CLanguagesList* languages = CLanguagesList::Get();
  const char* iso = languages->GetIsoCode(languages->GetCurrentLanguage());
  return iso ? iso : "";
}

// A character field of a record, up to its first NUL or its end.
dtl::string Field(const char* text, u32 capacity) {
  u32 n = 0;
  while (n < capacity && text[n]) ++n;
  return dtl::string(text, n);
}

CUserProfile* NewProfile() { return cfg::CreateObject<CUserProfile>(0); }
void DestroyProfile(CUserProfile* profile) {
  if (profile) cfg::DestroyObject(0, profile);
}

s32 TokenTypeOfKey(const resLock& key) {
  const NS id = key.GetId();
  for (s32 t = 0; t < s32(kTokenTypeCount); ++t)
    if (id == NS(TokenTypeName(t))) return t;
  return TOKEN_TYPE_NONE;
}

}  // namespace

// ---- orders ----

COnlineProfileOrder* COnlineProfileOrder::Create(const resLock& name, const resLock& value) {
  if (!value.IsValid()) return nullptr;
  const NS id = name.GetId();
  s32 kind = kNone;
  if (id == NS("add_gold")) kind = kAddGold;
  else if (id == NS("add_cash")) kind = kAddCash;
  else if (id == NS("reset_primarytoken")) kind = kResetPrimaryToken;
  if (kind == kNone) return nullptr;
  if (kind == kResetPrimaryToken && GetPrimaryTokenType() == TOKEN_TYPE_NONE) return nullptr;
  COnlineProfileOrder* order = cfg::CreateObject<COnlineProfileOrder>(0);
  if (!order) return nullptr;
  order->mKind = kind;
  if (kind == kResetPrimaryToken) {
    order->mTokenType = GetPrimaryTokenType();
  } else if (!online::ReadUnsigned(value, order->mAmount)) {
    order->mAmount = 0;
  }
  return order;
}

void COnlineProfileOrder::Destroy(COnlineProfileOrder* order) {
  if (order) cfg::DestroyObject(0, order);
}

void COnlineProfileOrder::Apply() {
  if (mApplied) return;
  if (mKind == kResetPrimaryToken) {
    CProfilesGameModule* profiles = CProfilesGameModule::GetInstance();
    if (mTokenType != TOKEN_TYPE_NONE && profiles && profiles->GetUserProfile())
      profiles->GetUserProfile()->SetToken(mTokenType, qot::HashStringCS(""));
  } else if (mKind == kAddGold || mKind == kAddCash) {
    if (CChannel* application = ApplicationChannel()) {
      TMsgAddCoins coins;
      coins.mAmount = mAmount;
      coins.mCoinType = mKind == kAddGold ? COIN_TYPE_PREMIUM : COIN_TYPE_GRIND;
      coins.mSource = mKind == kAddGold ? COIN_SOURCE_SUPPORT_PREMIUM : COIN_SOURCE_SUPPORT_CASH;
      coins.mExtra = 0;
      application->SendMessage(coins);
    }
  }
  mApplied = true;
}

// ---- the module ----

COnlineStorageModule::COnlineStorageModule() = default;

COnlineStorageModule::~COnlineStorageModule() { End(); }

void COnlineStorageModule::ConfigureServer(const char* url, u16 port, const char* serverVersion,
                                           const char* gameVersion) {
  mConfigured = online::CheckServerUrl(url, "online profiles");
  Configure(mConfigured ? url : "", port, serverVersion, gameVersion);
  SetTimeOut(kTimeOut);
  // Answers are bounded before they are parsed: one profile, or a list of five.
  SetMaxAnswerBytes(kMaxProfileBytes);
}

int COnlineStorageModule::Init() {
  resLock settings;
  CTarvockGameApp::GetOnlineSettings(settings, CTarvockGameApp::GetInstance(), CTarvockGameApp::kProfileOnlineSettings);
  ConfigureServer(settings.DictFind("Url").AsString(""), u16(settings.DictFind("Port").AsUInt(0)),
                  settings.DictFind("ServerVersion").AsString(""), GetBundleShortVersion());
  if (CChannel* application = ApplicationChannel()) {
    application->RegisterCallback<TMsgRegisterOnlineProfileRequest>(this, &COnlineStorageModule::OnRegister);
    application->RegisterCallback<TMsgUpdateOnlineProfileRequest>(this, &COnlineStorageModule::OnUpdate);
    application->RegisterCallback<TMsgGetOnlineProfileRequest>(this, &COnlineStorageModule::OnGet);
    application->RegisterCallback<TMsgAddTokenOnlineProfileRequest>(this, &COnlineStorageModule::OnAddToken);
    application->RegisterCallback<TMsgMergeOnlineProfileRequest>(this, &COnlineStorageModule::OnMerge);
    application->RegisterCallback<TMsgAddFriendsOnlineProfileRequest>(this, &COnlineStorageModule::OnAddFriends);
    application->RegisterCallback<TMsgGetFriendsOnlineProfileRequest>(this, &COnlineStorageModule::OnGetFriends);
    application->RegisterCallback<TMsgGetOnlineProfileStatsRequest>(this, &COnlineStorageModule::OnGetStats);
    application->RegisterCallback<TMsgOnlineOrdersProcessedRequest>(this, &COnlineStorageModule::OnOrdersProcessed);
    application->RegisterCallback<TMsgGetOnlineRentingAlertsConfigRequest>(this, &COnlineStorageModule::OnGetAlerts);
    application->RegisterCallback<TMsgUpdateOnlineRentalTimeRequest>(this, &COnlineStorageModule::OnRentalTime);
    mHandlers = true;
  }
  return 1;
}

void COnlineStorageModule::End() {
  // Their answers never arrive: no response is sent for them.
  DropRequests();
  if (!mHandlers) return;
  mHandlers = false;
  if (CChannel* application = ApplicationChannel()) application->RemoveAllCallbacks(this);
}

bool COnlineStorageModule::Usable(s32 tag, void (COnlineStorageModule::*answer)(res::CEditResRef&, bool, s32)) {
  if (mConfigured) return true;
  res::EditRes none;
  res::CEditResRef root = none.GetRoot();
  (this->*answer)(root, true, tag);
  return false;
}

// ---- requests ----

void COnlineStorageModule::OnRegister(const TMsgRegisterOnlineProfileRequest* msg) {
  if (!msg->mProfile || !Usable(msg->mRequestId, &COnlineStorageModule::OnRestRegister)) return;
  res::EditRes full, reduced;
  SaveInto(msg->mProfile, full, 1);
  SaveInto(msg->mProfile, reduced, 0);
  // A device bound to an earlier profile registers again with that profile's secret, when it holds it.
  const CProfilesGameModule* profiles = CProfilesGameModule::GetInstance();
  RestRegister(msg->mRequestId, full.GetRoot(), reduced.GetRoot(), msg->mDeviceId.c_str(),
               profiles ? profiles->GetOnlineSecret().c_str() : "");
}

void COnlineStorageModule::OnUpdate(const TMsgUpdateOnlineProfileRequest* msg) {
  res::EditRes full, reduced;
  if (msg->mProfile) {
    SaveInto(msg->mProfile, full, 1);
    SaveInto(msg->mProfile, reduced, 0);
  } else {
    full.GetRoot().SetType(res::TYPE_DICT);
    reduced.GetRoot().SetType(res::TYPE_DICT);
  }
  qot::HashStringCS device;
  GetDeviceUniqueId(device);
  if (msg->mProfileId.IsEmpty() || !Usable(msg->mRequestId, &COnlineStorageModule::OnRestSaveProfile)) return;
  const CProfilesGameModule* profiles = CProfilesGameModule::GetInstance();
  RestSaveProfile(msg->mRequestId, msg->mProfileId.c_str(), full.GetRoot(), reduced.GetRoot(), device.c_str(),
                  profiles ? profiles->GetOnlineSecret().c_str() : "");
}

void COnlineStorageModule::OnGet(const TMsgGetOnlineProfileRequest* msg) {
  if (msg->mKind == 1 && msg->mCount != 1) {
    if (!Usable(msg->mRequestId, &COnlineStorageModule::OnRestReducedProfiles)) return;
    res::EditRes body;
    res::CEditResRef root = body.GetRoot();
    root.SetType(res::TYPE_DICT);
    const auto ids = root.AddPair(NS("ids"), res::TYPE_ARRAY);
    if (!ids.ok) return;
    res::CEditResRef list = ids.value;
    const u32 count = msg->mCount < 0 ? 0 : msg->mCount > s32(kOnlineProfileIds) ? kOnlineProfileIds : u32(msg->mCount);
    for (u32 i = 0; i < count; ++i) list.Add(res::StrData(msg->mIds[i].c_str()));
    SetMaxAnswerBytes(kMaxListBytes);
    RestGetReducedProfiles(msg->mRequestId, root);
    SetMaxAnswerBytes(kMaxProfileBytes);
    return;
  }
  if ((msg->mKind != 0 && msg->mKind != 1) || msg->mIds[0].IsEmpty()) return;
  if (!Usable(msg->mRequestId, &COnlineStorageModule::OnRestProfile)) return;
  if (msg->mKind != 0) {
    RestGetReducedProfile(msg->mRequestId, msg->mIds[0].c_str());
    return;
  }
  // The full form is served to the owner only: this device's own profile carries its secret, any
  // other is answered in its reduced form.
  RestGetProfile(msg->mRequestId, msg->mIds[0].c_str(), OwnSecretFor(msg->mIds[0]));
}

void COnlineStorageModule::OnAddToken(const TMsgAddTokenOnlineProfileRequest* msg) {
  if (msg->mTokenType == TOKEN_TYPE_NONE || msg->mToken.IsEmpty() || msg->mProfileId.IsEmpty()) return;
  if (!Usable(msg->mRequestId, &COnlineStorageModule::OnRestToken)) return;
  res::EditRes body;
  res::CEditResRef root = body.GetRoot();
  root.SetType(res::TYPE_DICT);
  const auto set = root.AddPair(NS("set"), res::TYPE_DICT);
  if (!set.ok) return;
  res::CEditResRef pair = set.value;
  AddText(pair, TokenTypeName(msg->mTokenType), msg->mToken.c_str());
  const bool primary = msg->mTokenType == GetPrimaryTokenType();
  if (primary) {
    const auto unset = root.AddPair(NS("unset"), res::TYPE_DICT);
    if (unset.ok) {
      res::CEditResRef cell = unset.value;
      AddText(cell, "uniqueDeviceId", "1");
    }
  }
  AddProof(root, msg->mProof, msg->mTokenType, msg->mToken.c_str());
  AddSecret(root);
  RestPostToken(msg->mRequestId, msg->mProfileId.c_str(), root, primary);
}

void COnlineStorageModule::OnMerge(const TMsgMergeOnlineProfileRequest* msg) {
  if (msg->mChoice != 0 && msg->mChoice != 1) return;
  if (msg->mProfileId.IsEmpty() || msg->mOtherProfileId.IsEmpty()) return;
  if (!Usable(msg->mRequestId, &COnlineStorageModule::OnRestMerge)) return;
  res::EditRes body;
  res::CEditResRef root = body.GetRoot();
  root.SetType(res::TYPE_DICT);
  if (msg->mProfile) {
    res::EditRes full;
    if (SaveInto(msg->mProfile, full, 1)) {
      root.AddPair(NS("profile"), full.GetRoot());
      AddText(root, "lang", LanguageIso());
      res::EditRes reduced;
      if (SaveInto(msg->mProfile, reduced, 0)) root.AddPair(NS("profilereduced"), reduced.GetRoot());
    }
  }
  AddProof(root, msg->mProof, msg->mTokenType, msg->mToken.c_str());
  AddSecret(root);
  RestMerge(msg->mRequestId, msg->mProfileId.c_str(), msg->mOtherProfileId.c_str(), msg->mChoice, root);
}

void COnlineStorageModule::OnAddFriends(const TMsgAddFriendsOnlineProfileRequest* msg) {
  if (msg->mTokenType == TOKEN_TYPE_NONE || !msg->mTokens) return;
  if (!Usable(msg->mRequestId, &COnlineStorageModule::OnRestAddFriends)) return;
  res::EditRes body;
  res::CEditResRef root = body.GetRoot();
  root.SetType(res::TYPE_DICT);
  const auto tokens = root.AddPair(NS("tokens"), res::TYPE_ARRAY);
  if (!tokens.ok) return;
  res::CEditResRef list = tokens.value;
  for (u32 i = 0; i < msg->mTokens->size(); ++i) list.Add(res::StrData((*msg->mTokens)[i].c_str()));
  AddSecret(root);
  RestAddFriends(msg->mRequestId, msg->mProfileId.c_str(), TokenTypeName(msg->mTokenType), root);
}

void COnlineStorageModule::OnGetFriends(const TMsgGetFriendsOnlineProfileRequest* msg) {
  if (msg->mProfileId.IsEmpty() || !Usable(msg->mRequestId, &COnlineStorageModule::OnRestFriends)) return;
  // The friends' list is the player's own: read with his secret.
  RestGetFriends(msg->mRequestId, msg->mProfileId.c_str(), OwnSecretFor(msg->mProfileId));
}

void COnlineStorageModule::OnGetStats(const TMsgGetOnlineProfileStatsRequest* msg) {
  if (msg->mProfileId.IsEmpty() || !Usable(msg->mRequestId, &COnlineStorageModule::OnRestGetStats)) return;
  // The operator's orders come only with the owner's secret: the answer marks them as handed over.
  RestGetStats(msg->mRequestId, msg->mProfileId.c_str(), OwnSecretFor(msg->mProfileId));
}

void COnlineStorageModule::OnOrdersProcessed(const TMsgOnlineOrdersProcessedRequest* msg) {
  if (msg->mProfileId.IsEmpty() || !Usable(msg->mRequestId, &COnlineStorageModule::OnRestStats)) return;
  const CProfilesGameModule* profiles = CProfilesGameModule::GetInstance();
  RestPostStats(msg->mRequestId, msg->mProfileId.c_str(), profiles ? profiles->GetOnlineSecret().c_str() : "");
}

void COnlineStorageModule::OnGetAlerts(const TMsgGetOnlineRentingAlertsConfigRequest* msg) {
  if (!Usable(msg->mRequestId, &COnlineStorageModule::OnRestGetAlerts)) return;
  RestGetAlerts(msg->mRequestId);
}

void COnlineStorageModule::OnRentalTime(const TMsgUpdateOnlineRentalTimeRequest* msg) {
  if (!Usable(msg->mRequestId, &COnlineStorageModule::OnRestSetAlerts)) return;
  res::EditRes body;
  res::CEditResRef root = body.GetRoot();
  root.SetType(res::TYPE_DICT);
  AddText(root, "JPushID", msg->mOnlineUserId.c_str());
  AddText(root, "ItemID", Field(msg->mItemId, sizeof msg->mItemId).c_str());
  root.AddPair(NS("expireDate"), msg->mExpireDate);
  AddText(root, "language", Field(msg->mLanguage, sizeof msg->mLanguage).c_str());
  AddText(root, "ItemName", Field(msg->mItemName, sizeof msg->mItemName).c_str());
  // The alert is set for the player's own online profile, with its secret.
  RestSetAlerts(msg->mRequestId, root, OwnSecretFor(msg->mOnlineUserId));
}

// ---- answers ----

bool COnlineStorageModule::ReadProfileRecord(const resLock& record, qot::HashStringCS& id, CUserProfile*& profile) {
  id = qot::HashStringCS();
  profile = nullptr;
  if (!record.IsValid()) return false;
  const char* text = Text(record, "_id");
  if (!text[0]) return false;
  resLock data = record.DictFind("profile");
  if (!data.IsValid()) data = record.DictFind("profilereduced");
  if (!data.IsValid()) return false;
  CUserProfile* loaded = NewProfile();
  if (!loaded) return false;
  if (!loaded->Load(data, 1)) {
    DestroyProfile(loaded);
    return false;
  }
  id = qot::HashStringCS(text);
  profile = loaded;
  return true;
}

void COnlineStorageModule::OnRestRegister(res::CEditResRef& response, bool error, s32 tag) {
  res::CRes holder;
  const resLock answer = Lock(response, holder);
  TMsgRegisterOnlineProfileResponse out;
  out.mRequestId = tag;
  if (error) {
    out.mResult = Flag(answer, "wrong_mac") ? 2 : 1;
  } else {
    out.mProfileId = qot::HashStringCS(Text(answer, "_id"));
    out.mSecret = qot::HashStringCS(Text(answer, "secret"));
    out.mResult = out.mProfileId.IsEmpty() ? 1 : 0;
  }
  if (CChannel* application = ApplicationChannel()) application->SendMessage(out);
}

void COnlineStorageModule::OnRestSaveProfile(res::CEditResRef& response, bool error, s32 tag) {
  res::CRes holder;
  const resLock answer = Lock(response, holder);
  TMsgUpdateOnlineProfileResponse out;
  out.mRequestId = tag;
  if (!error) out.mProfileId = qot::HashStringCS(Text(answer, "_id"));
  out.mResult = error || out.mProfileId.IsEmpty() ? 1 : 0;
  if (CChannel* application = ApplicationChannel()) application->SendMessage(out);
}

namespace {
// What the handler left of the profiles it was handed is the module's to destroy.
void SendProfiles(TMsgGetOnlineProfileResponse& out) {
  if (CChannel* application = ApplicationChannel()) application->SendMessage(out);
  for (CUserProfile*& profile : out.mProfiles) {
    DestroyProfile(profile);
    profile = nullptr;
  }
}
}  // namespace

void COnlineStorageModule::OnRestProfile(res::CEditResRef& response, bool error, s32 tag) {
  res::CRes holder;
  const resLock answer = Lock(response, holder);
  TMsgGetOnlineProfileResponse out;
  out.mRequestId = tag;
  out.mCount = 1;
  if (error) out.mResult = Flag(answer, "not_found") ? 2 : 1;
  else out.mResult = ReadProfileRecord(answer, out.mIds[0], out.mProfiles[0]) ? 0 : 1;
  SendProfiles(out);
}

void COnlineStorageModule::OnRestReducedProfiles(res::CEditResRef& response, bool error, s32 tag) {
  TMsgGetOnlineProfileResponse out;
  out.mRequestId = tag;
  out.mResult = 1;
  res::CRes holder;
  const resLock answer = error ? resLock() : Lock(response, holder);
  const resLock list = answer.GetType() == res::TYPE_DICT && answer.GetSize() > 0 ? answer.DictVal(0) : resLock();
  if (list.GetType() == res::TYPE_ARRAY && list.GetElemSize() == 0) {
    out.mResult = 0;
    // Only five are kept: reading stops there, so a long list costs no more than five profiles.
    for (u32 i = 0; i < list.GetSize() && out.mCount < s32(kOnlineProfileIds); ++i) {
      qot::HashStringCS id;
      CUserProfile* profile = nullptr;
      if (!ReadProfileRecord(list.Item(i), id, profile)) {
        out.mResult = 1;
        break;
      }
      out.mIds[out.mCount] = id;
      out.mProfiles[out.mCount] = profile;
      ++out.mCount;
    }
  }
  SendProfiles(out);
}

void COnlineStorageModule::OnRestToken(res::CEditResRef& response, bool error, s32 tag) {
  TMsgAddTokenOnlineProfileResponse out;
  out.mRequestId = tag;
  out.mResult = 2;
  res::CRes holder;
  const resLock answer = error ? resLock() : Lock(response, holder);
  if (!error && answer.IsValid()) {
    resLock data = answer.DictFind("profilereduced");
    if (!data.IsValid()) data = answer.DictFind("profile");
    bool done = false;
    if (data.IsValid()) {
      out.mResult = 1;
      out.mProfile = NewProfile();
      if (out.mProfile) out.mProfile->Load(data, 0);
      out.mProfileId = qot::HashStringCS(Text(answer, "_id"));
      if (out.mProfileId.IsEmpty()) {
        out.mResult = 2;
        done = true;
      }
    } else {
      out.mResult = Flag(answer, "conflict") ? 2 : 0;
    }
    if (!done) {
      const resLock set = answer.DictFind("set");
      const s32 type = set.GetType() == res::TYPE_DICT && set.GetSize() == 1 ? TokenTypeOfKey(set.DictKey(0))
                                                                           : TOKEN_TYPE_NONE;
      const char* token = type == TOKEN_TYPE_NONE ? "" : Text(set.DictVal(0));
      if (type == TOKEN_TYPE_NONE || !token[0]) {
        out.mResult = 2;
      } else {
        out.mTokenType = type;
        out.mToken = qot::HashStringCS(token);
      }
    }
  }
  if (CChannel* application = ApplicationChannel()) application->SendMessage(out);
  DestroyProfile(out.mProfile);
}

void COnlineStorageModule::OnRestFriends(res::CEditResRef& response, bool error, s32 tag) {
  TMsgGetFriendsOnlineProfileResponse out;
  out.mRequestId = tag;
  res::CRes holder;
  const resLock answer = error ? resLock() : Lock(response, holder);
  TFriendTokens tokens;
  if (answer.GetType() == res::TYPE_DICT && answer.DictFind("_id").IsValid()) {
    out.mResult = 0;
    out.mTokens = &tokens;
    for (u32 i = 0; i < answer.GetSize(); ++i) {
      const s32 type = TokenTypeOfKey(answer.DictKey(i));
      const resLock list = answer.DictVal(i);
      if (type == TOKEN_TYPE_NONE || list.GetType() != res::TYPE_ARRAY || list.GetElemSize() != 0) continue;
      dtl::vector<qot::HashStringCS>& into = tokens[ETokenType(type)];
      for (u32 j = 0; j < list.GetSize(); ++j) into.push_back(qot::HashStringCS(Text(list.Item(j))));
    }
  }
  if (CChannel* application = ApplicationChannel()) application->SendMessage(out);
}

void COnlineStorageModule::OnRestAddFriends(res::CEditResRef& response, bool error, s32 tag) {
  res::CRes holder;
  const resLock answer = error ? resLock() : Lock(response, holder);
  TMsgAddFriendsOnlineProfileResponse out;
  out.mRequestId = tag;
  out.mResult = !error && answer.DictFind("_id").IsValid() ? 0 : 1;
  if (CChannel* application = ApplicationChannel()) application->SendMessage(out);
}

void COnlineStorageModule::OnRestMerge(res::CEditResRef& response, bool error, s32 tag) {
  res::CRes holder;
  const resLock answer = error ? resLock() : Lock(response, holder);
  TMsgMergeOnlineProfileResponse out;
  out.mRequestId = tag;
  if (!error) out.mProfileId = qot::HashStringCS(Text(answer, "_id"));
  out.mResult = out.mProfileId.IsEmpty() ? 1 : 0;
  if (CChannel* application = ApplicationChannel()) application->SendMessage(out);
}

void COnlineStorageModule::OnRestGetStats(res::CEditResRef& response, bool error, s32 tag) {
  TMsgGetOnlineProfileStatsResponse out;
  out.mRequestId = tag;
  res::CRes holder;
  const resLock answer = error ? resLock() : Lock(response, holder);
  dtl::svector<COnlineProfileOrder*> orders;
  if (!error) {
    out.mResult = 0;
    out.mProfileId = qot::HashStringCS(Text(answer, "_id"));
    out.mLastIp = res::StrData(Text(answer, "last_ip"));
    out.mRegion = res::StrData(Text(answer, "region"));
    u32 registered = 0;
    out.mRegisterTimestamp = online::ReadUnsigned(answer.DictFind("register_timestamp"), registered) ? registered : 0;
    const resLock segments = answer.DictFind("segments");
    if (segments.GetType() == res::TYPE_ARRAY && segments.GetElemSize() == 0)
      for (u32 i = 0; i < segments.GetSize(); ++i) out.mSegments.push_back(dtl::basic_string<char>(Text(segments.Item(i))));
    const resLock chartboost = answer.DictFind("Chartboost_Campaign");
    if (chartboost.IsValid()) out.mChartboostCampaign = res::StrData(Text(chartboost));
    const resLock price = answer.DictFind("Price_Campaign");
    if (price.IsValid()) out.mPriceCampaign = res::StrData(Text(price));
    const resLock named = answer.DictFind("orders");
    if (named.GetType() == res::TYPE_DICT)
      for (u32 i = 0; i < named.GetSize(); ++i)
        if (COnlineProfileOrder* order = COnlineProfileOrder::Create(named.DictKey(i), named.DictVal(i)))
          orders.push_back(order);
    if (!orders.empty()) out.mOrders = &orders;
  }
  if (CChannel* application = ApplicationChannel()) application->SendMessage(out);
  // The handler takes the orders it keeps out of the list; the rest go now.
  for (COnlineProfileOrder* order : orders) COnlineProfileOrder::Destroy(order);
}

void COnlineStorageModule::OnRestStats(res::CEditResRef& response, bool error, s32 tag) {
  res::CRes holder;
  const resLock answer = error ? resLock() : Lock(response, holder);
  TMsgOnlineOrdersProcessedResponse out;
  out.mRequestId = tag;
  out.mResult = !error && Text(answer, "_id")[0] ? 0 : 1;
  if (CChannel* application = ApplicationChannel()) application->SendMessage(out);
}

void COnlineStorageModule::OnRestUnused2(res::CEditResRef&, bool, s32) {}

void COnlineStorageModule::OnRestGetAlerts(res::CEditResRef& response, bool error, s32 tag) {
  res::CRes holder;
  const resLock answer = error ? resLock() : Lock(response, holder);
  TMsgGetOnlineRentingAlertsConfigResponse out;
  out.mRequestId = tag;
  if (answer.IsValid()) {
    out.mResult = 0;
    out.mConfig = &answer;
  }
  if (CChannel* application = ApplicationChannel()) application->SendMessage(out);
}

void COnlineStorageModule::OnRestSetAlerts(res::CEditResRef&, bool error, s32 tag) {
  TMsgUpdateOnlineRentalTimeResponse out;
  out.mRequestId = tag;
  out.mResult = error ? 1 : 0;
  if (CChannel* application = ApplicationChannel()) application->SendMessage(out);
}

}  // namespace qoz::game
