#include "Social/facebook/CFacebookPublisher.h"

#include <cstdio>
#include <cstdlib>

#include "Data/DataReaders.h"
#include "Game/BundleInfo.h"
#include "Social/CCommunityManagerModule.h"
#include "Social/CHelper.h"
#include "Social/PlayerPhotos.h"
#include "Social/SocialConfig.h"
#include "Social/facebook/CFacebookPublisherInternal.h"
#include "gal/CTexture.h"
#include "gfx/api/CAPI.h"
#include "gut/CGameApp.h"
#include "gut/CGameModuleManager.h"
#include "gut/CGameStates.h"
#include "gut/PopupApi.h"
#include "qot/io/CFileId.h"
#include "qot/io/CFileSystem.h"
#include "qot/mem/CreateObjects.h"
#include "qot/net/Net.h"
#include "res/CRes.h"
#include "res/resFileId.h"
#include "sal/crt.h"
#include "sal/device.h"
#include "sal/file.h"
#include "sal/paths.h"
#include "sal/social_accounts.h"

namespace qoz::social::facebook {

namespace {

using NS = qot::HashStringNS;
using TText = CFacebookPublisher::TText;

CFacebookPublisher* gInstance = nullptr;
s32 gSystemMajor = -1;

const qot::HashStringConst kUser("User");
const qot::HashStringConst kPublishOk("FacebookPublish_Ok");
const qot::HashStringConst kPublishError("FacebookPublish_Error");

// What a picture texture's loader carries: the tag and whose pixels (the record is found again by
// id at each load, so that a record that moved or went is never read through a stale pointer).
struct TPictureTag {
  NS mTag;
  TText mId;
  bool mOwn = false;
};

TText Text(const char* text) { return TText(text ? text : ""); }

// The byte-wise percent-encoding into a 1024-byte buffer: a longer value is cut after 341 bytes.
TText Encoded(const TText& value) {
  char buffer[1024];
  qot::UrlEncode(buffer, s32(sizeof buffer), value.c_str());
  return TText(buffer);
}

}  // namespace

CFacebookPublisher::TAttachmentNone::TAttachmentNone(const char* caption, const char* description) {
  mCaption = Text(caption), mDescription = Text(description);
}
CFacebookPublisher::TAttachmentImage::TAttachmentImage(const char* picture, const char* caption, const char* description)
    : mPicture(Text(picture)) {
  mCaption = Text(caption), mDescription = Text(description);
}
CFacebookPublisher::TAttachmentMP3::TAttachmentMP3(const char* caption, const char* description, const char* source)
    : mSource(Text(source)) {
  mCaption = Text(caption), mDescription = Text(description);
}
CFacebookPublisher::TAttachmentSWF::TAttachmentSWF(const char* source, const char* picture, const char* caption,
                                                   const char* description)
    : mSource(Text(source)), mPicture(Text(picture)) {
  mCaption = Text(caption), mDescription = Text(description);
}

CFacebookPublisher* CFacebookPublisher::GetInstance() {
  if (!gInstance) gInstance = cfg::CreateObject<CFacebookPublisher>(0);
  return gInstance;
}

bool CFacebookPublisher::Exists() { return gInstance != nullptr; }

void CFacebookPublisher::DestroyInstance() {
  CFacebookPublisher* publisher = gInstance;
  if (!publisher) return;
  publisher->Shutdown();
  gInstance = nullptr;
  cfg::DestroyObject(0, publisher);
}

CFacebookPublisher::~CFacebookPublisher() { Shutdown(); }

// ---- configuration ----

void CFacebookPublisher::LoadConfiguration(const char* fileName) {
  char path[resFileId::kMaxFullPath + 1];
  const s32 n = sal::SPrintf(path, s32(sizeof path), "data/qzb/%s", fileName ? fileName : "");
  res::CRes document;
  if (n < 0 || n >= s32(sizeof path) || !CHelper::LoadResFile(resFileId(path), document)) {
    LoadConfiguration(resLock());
    return;
  }
  LoadConfiguration(resLock(&document));
}

void CFacebookPublisher::LoadConfiguration(const resLock& root) {
  cfg::DestroyObject(0, mOwnUser);
  mOwnUser = cfg::CreateObject<TFriend>(0);
  const resLock section = config::Dict(root, "FacebookConfiguration");
  if (!section.IsValid()) return;
  const char* bundleId = game::GetBundleInfo("FacebookAppID");
  if (bundleId && bundleId[0]) mAppId = bundleId;
  else if (!config::ReadText(section.DictFind("APIKey"), mAppId)) mAppId.clear();
  config::ReadText(section.DictFind("Secret"), mSecret);
  mPopUpLayout = config::ReadId(section.DictFind("PopUpUI"));
  const NS when = config::ReadId(section.DictFind("WhenToCallPopUp"));
  if (when == NS("WhenQueued")) mPopUpTiming = kPopUpWhenQueued;
  else if (when == NS("WhenExecuted")) mPopUpTiming = kPopUpWhenExecuted;
  else if (when == NS("Never")) mPopUpTiming = kPopUpNever;
  const resLock actions = config::Dict(section, "Actions");
  if (actions.IsValid()) {
    mLoginAction = config::ReadId(actions.DictFind("ActionWhenLogin"));
    mPostAction = config::ReadId(actions.DictFind("ActionWhenPost"));
    mLogoutAction = config::ReadId(actions.DictFind("ActionWhenLogout"));
    mIdAction = config::ReadId(actions.DictFind("ActionWhenID"));
    mFriendsAction = config::ReadId(actions.DictFind("ActionWhenFriends"));
    mTimeOutAction = config::ReadId(actions.DictFind("ActionWhenTimeOut"));
    mInvitedAction = config::ReadId(actions.DictFind("ActionWhenInvited"));
  }
  u32 seconds = 0;
  if (config::ReadUnsigned(section.DictFind("SecondsToWaitForUserID"), seconds)) mUserIdWaitLimit = config::SecondsToMs(seconds);
  if (config::ReadUnsigned(section.DictFind("SecondsToWaitForUserFriends"), seconds))
    mFriendsWaitLimit = config::SecondsToMs(seconds);
  const resLock resize = config::Dict(section, "Resize");
  if (resize.IsValid()) {
    u32 width = 0, height = 0;
    config::ReadUnsigned(resize.DictFind("Width"), width);
    config::ReadUnsigned(resize.DictFind("Height"), height);
    // A side no picture may have keeps the pictures at their own size.
    if (width > kMaxPictureSide || height > kMaxPictureSide) width = height = 0;
    mPictureWidth = width;
    mPictureHeight = height;
  }
}

// ---- the back end ----

s32 CFacebookPublisher::GetSystemMajorVersion() {
  if (gSystemMajor < 0) {
    const char* version = sal::GetDeviceInfoString(sal::DEVICE_INFO_OS_VERSION);
    gSystemMajor = version ? std::atoi(version) : 0;
  }
  return gSystemMajor;
}

void CFacebookPublisher::SetSystemMajorVersion(s32 major) { gSystemMajor = major; }

namespace {
bool ServiceAvailable() {
  sal::ISocialAccounts* accounts = sal::GetSocialAccounts();
  return CFacebookPublisher::GetSystemMajorVersion() >= 6 && accounts && accounts->IsAvailable();
}
}  // namespace

void CFacebookPublisher::CreateBackEnd() {
  if (ServiceAvailable()) mBackEnd = cfg::CreateObject<CFacebookPublisherInternal_Native_And_SDK>(0);
  else mBackEnd = cfg::CreateObject<CFacebookPublisherInternal_SDK>(0);
  if (mBackEnd) mBackEnd->setup();
}

bool CFacebookPublisher::EnsureBackEnd() {
  if (!mBackEnd) {
    CreateBackEnd();
    return mBackEnd != nullptr;
  }
  if (!mBackEnd->isDoingNothing()) return true;
  const bool available = ServiceAvailable();
  const bool combined = mBackEnd->GetKind() == CFacebookPublisherInternal::kNativeAndSDK;
  if (combined == available) return true;
  cfg::DestroyObject(0, mBackEnd);
  mBackEnd = nullptr;
  CreateBackEnd();
  return mBackEnd != nullptr;
}

void CFacebookPublisher::SessionRequest(s32 task, const TParams* params) {
  if (!EnsureBackEnd()) return;
  TParams credentials;
  credentials.push_back({TText("apikey"), mAppId});
  credentials.push_back({TText("secretkey"), mSecret});
  mBackEnd->createSessionWithCredentials(credentials, task, params);
}

bool CFacebookPublisher::IsLoggedIn() { return EnsureBackEnd() && mBackEnd->isLoggedIn(); }

void CFacebookPublisher::Connect() { SessionRequest(kTaskConnect, nullptr); }

void CFacebookPublisher::Disconnect() {
  if (EnsureBackEnd()) mBackEnd->logout();
}

void CFacebookPublisher::RequestUserCredentials() { SessionRequest(kTaskUserCredentials, nullptr); }

void CFacebookPublisher::RequestFriends(bool onlineStatus, bool profilePicture) {
  mFriends.clear();
  mIndex.clear();
  TParams params;
  params.push_back({TText("OnlineStatus"), TText(onlineStatus ? "YES" : "NO")});
  params.push_back({TText("ProfilePicture"), TText(profilePicture ? "YES" : "NO")});
  SessionRequest(kTaskFriends, &params);
}

void CFacebookPublisher::BuildPostParams(const TText& appId, const TAttachment* attachment, const char* name,
                                         const char* link, const char* recipient, const queue::TTextPairs* properties,
                                         const queue::TTextPair* actionLink, TParams& out) {
  out.clear();
  out.push_back({TText("app_id"), appId});
  out.push_back({TText("link"), Text(link)});
  out.push_back({TText("name"), Text(name)});
  if (attachment && attachment->kind() >= 0 && attachment->kind() <= 3) {
    out.push_back({TText("caption"), attachment->mCaption});
    out.push_back({TText("description"), attachment->mDescription});
    switch (attachment->kind()) {
      case 1:
        out.push_back({TText("picture"), static_cast<const TAttachmentImage*>(attachment)->mPicture});
        break;
      case 2:
        out.push_back({TText("source"), static_cast<const TAttachmentMP3*>(attachment)->mSource});
        break;
      case 3:
        out.push_back({TText("picture"), static_cast<const TAttachmentSWF*>(attachment)->mPicture});
        out.push_back({TText("source"), static_cast<const TAttachmentSWF*>(attachment)->mSource});
        break;
      default:
        break;
    }
  }
  if (actionLink) {
    const bool both = !actionLink->first.empty() && !actionLink->second.empty();
    out.push_back({TText("actions"),
                   both ? "[{name:'" + actionLink->first + "',link:'" + actionLink->second + "'}]" : TText()});
  }
  if (properties && !properties->empty()) {
    TText text = "[";
    for (u32 i = 0; i < properties->size(); ++i) {
      if (i) text += ",";
      text += "{text:'" + Encoded((*properties)[i].first) + "',href:'" + Encoded((*properties)[i].second) + "'}";
    }
    text += "]";
    out.push_back({TText("properties"), text});
  }
  if (recipient && recipient[0]) out.push_back({TText("to"), TText(recipient)});
}

void CFacebookPublisher::Publish(const TAttachment* attachment, const char* name, const char* link, bool showDialog,
                                 const char* recipient, const queue::TTextPairs* properties,
                                 const queue::TTextPair* actionLink) {
  // Every post goes through a dialog, whatever the caller asked.
  (void)showDialog;
  TParams params;
  BuildPostParams(mAppId, attachment, name, link, recipient, properties, actionLink, params);
  SessionRequest(kTaskPublish, &params);
}

void CFacebookPublisher::Invite(const char* windowTitle, const char* message) {
  TParams params;
  params.push_back({TText("Message"), Text(message)});
  params.push_back({TText("WindowTitle"), Text(windowTitle)});
  SessionRequest(kTaskInvite, &params);
}

// ---- friends ----

s32 CFacebookPublisher::StatusOf(const char* presence) {
  if (!presence) return kUnknown;
  if (sal::StrCmp(presence, "active") == 0) return kActive;
  if (sal::StrCmp(presence, "offline") == 0) return kOffline;
  if (sal::StrCmp(presence, "idle") == 0) return kIdle;
  return kUnknown;
}

CFacebookPublisher::TFriend* CFacebookPublisher::Find(const char* id) {
  auto it = mIndex.find(Text(id));
  return it == mIndex.end() ? nullptr : &mFriends[it->second];
}

const CFacebookPublisher::TFriend* CFacebookPublisher::FindFriend(const char* id) const {
  auto it = mIndex.find(Text(id));
  return it == mIndex.end() ? nullptr : &mFriends[it->second];
}

void CFacebookPublisher::AddFriend(const char* name, const char* id) {
  if (TFriend* record = Find(id)) {
    if (name && name[0]) record->mName = name;
    return;
  }
  TFriend record;
  record.mName = Text(name);
  record.mId = Text(id);
  record.mStatus = kUnknown;
  mIndex[record.mId] = mFriends.size();
  mFriends.push_back(record);
}

void CFacebookPublisher::AddFriendWithStatus(const char* name, const char* id, const char* presence) {
  AddFriend(name, id);
  if (TFriend* record = Find(id)) record->mStatus = StatusOf(presence);
}

void CFacebookPublisher::GetFriends(queue::TTextPairs& out) const {
  out.clear();
  for (const TFriend& record : mFriends) out.push_back({record.mName, record.mId});
}

const char* CFacebookPublisher::GetFriendName(const char* id) const {
  const TFriend* record = FindFriend(id);
  return record ? record->mName.c_str() : "";
}

void CFacebookPublisher::StampCommunityManager() {
  CGameApp* app = CGameApp::GetInstance();
  CGameModuleManager* modules = app ? app->GetModuleManager() : nullptr;
  if (auto* manager = modules ? modules->FindModule<CCommunityManagerModule>() : nullptr) manager->StampProvider();
}

void CFacebookPublisher::SetFriendsRequestPending(bool pending) {
  mFriendsRequestPending = pending;
  StampCommunityManager();
}

// ---- pictures ----

s32 CFacebookPublisher::RequestProfilePicture(const char* id) {
  if (!EnsureBackEnd()) return 0;
  AddFriend("", id);
  mBackEnd->taskGetImageForProfileId(id);
  return 1;
}

bool CFacebookPublisher::StorePicture(const char* id, const u8* png, u32 size) {
  // The id names the file: only an id of digits, never a path of the network's choosing.
  if (!sdk::IsDigitsId(id) || !png || size == 0 || size > sdk::kMaxPictureBytes) return false;
  photos::TImage image;
  dtl::vector<u8> encoded;
  if (!photos::Decode(png, size, image) || !photos::Resize(image, mPictureWidth, mPictureHeight) ||
      !photos::EncodePng(image, encoded))
    return false;
  char path[1024], temporary[1040];
  const s32 n = sal::SPrintf(path, s32(sizeof path), "%s%s", sal::GetCachePath(), id);
  if (n <= 0 || n >= s32(sizeof path)) return false;
  sal::SPrintf(temporary, s32(sizeof temporary), "%s.part", path);
  salHandle file;
  if (!sal::FileOpen(file, temporary, sal::FILE_MODE_WRITE)) return false;
  const bool written = sal::FileWrite(file, encoded.data(), s32(encoded.size())) == s32(encoded.size());
  sal::FileClose(file);
  if (written && sal::FileRename(temporary, path)) return true;
  sal::FileDelete(temporary);
  return false;
}

void CFacebookPublisher::LoadPicture(TFriend& record, bool own) {
  if (!sdk::IsDigitsId(record.mId.c_str())) return;
  char path[1024];
  const s32 n = sal::SPrintf(path, s32(sizeof path), "%s%s", sal::GetCachePath(), record.mId.c_str());
  if (n <= 0 || n >= s32(sizeof path)) return;
  salHandle file;
  if (!sal::FileOpen(file, path, sal::FILE_MODE_READ)) return;
  const u32 size = sal::FileGetSize(file);
  dtl::vector<u8> bytes;
  bool ok = size > 0 && size <= photos::kMaxBytes;
  if (ok) {
    bytes.resize(size);
    ok = sal::FileRead(file, bytes.data(), s32(size)) == s32(size);
  }
  sal::FileClose(file);
  photos::TImage image;
  if (!ok || !photos::Decode(bytes.data(), bytes.size(), image)) return;
  photos::Premultiply(image);
  record.mWidth = image.mWidth;
  record.mHeight = image.mHeight;
  if (image.mPixels.empty()) return;
  record.mPixels.swap(image.mPixels);
  char name[256];
  sal::SPrintf(name, s32(sizeof name), "FbID:%s", record.mId.c_str());
  TPictureTag tag{kUser.Get(), record.mId, own};
  record.mTexture = gfx::CAPI::GetManager().CreateTexture(
      NS(name), gfxManager::TTextureLoader(this, &CFacebookPublisher::UploadPicture), dtl::any(tag));
}

bool CFacebookPublisher::UploadPicture(galTexture texture, const dtl::any& parameter) {
  const TPictureTag* tag = parameter.get<TPictureTag>();
  if (!tag || tag->mTag.IsEmpty()) return false;
  if (tag->mTag != kUser.Get()) return true;
  const TFriend* record = tag->mOwn ? mOwnUser : FindFriend(tag->mId.c_str());
  if (!record || record->mId != tag->mId) return false;
  const u64 bytes = u64(record->mWidth) * u64(record->mHeight) * 4;
  if (bytes == 0 || bytes > record->mPixels.size()) return false;
  const gal::gles20::TMipEntry level{record->mPixels.data(), record->mPixels.data() + bytes};
  return texture.Upload2D(GVec2<u32>(record->mWidth, record->mHeight), 2, &level, false);
}

galTexture CFacebookPublisher::GetFriendTexture(const char* id) {
  TFriend* record = Find(id);
  if (!record) return galTexture();
  if (record->mTexture.IsEmpty()) LoadPicture(*record, false);
  return record->mTexture;
}

galTexture CFacebookPublisher::GetUserTexture(const char* id) {
  if (!mOwnUser) return galTexture();
  if (mOwnUser->mTexture.IsEmpty()) {
    mOwnUser->mId = Text(id);
    LoadPicture(*mOwnUser, true);
  }
  return mOwnUser->mTexture;
}

// ---- pop-up and events ----

void CFacebookPublisher::OpenPopUp() {
  if (mPopUpOpen || mPopUpLayout.IsEmpty()) return;
  const qot::io::CFileId file(mPopUpLayout.c_str());
  if (!qot::io::FileExists(file)) return;
  gut::popups::OpenPopup(file);
  mPopUpOpen = true;
}

void CFacebookPublisher::ClosePopUp() {
  if (!mPopUpOpen) return;
  gut::popups::ClosePopup(qot::io::CFileId(mPopUpLayout.c_str()));
  mPopUpOpen = false;
}

void CFacebookPublisher::RaiseAction(const TName& action) const {
  if (action.IsEmpty()) return;
  if (CGameStates* states = game::GetGameStatesService()) states->RaiseAction(action);
}

void CFacebookPublisher::NotifyPublishOk() const {
  if (CGameStates* states = game::GetGameStatesService()) states->QueueAction(kPublishOk.Get(), 0);
}

void CFacebookPublisher::NotifyPublishError() const {
  if (CGameStates* states = game::GetGameStatesService()) states->QueueAction(kPublishError.Get(), 0);
}

namespace {
// A texture a layout still holds may be reloaded after the publisher let its records go.
void Detach(CFacebookPublisher::TFriend& record) {
  if (gal::CTexture* texture = const_cast<gal::CTexture*>(record.mTexture.GetTexture().get()))
    texture->SetLoader(gal::TResourceLoader(), dtl::any());
}
}  // namespace

void CFacebookPublisher::Shutdown() {
  for (TFriend& record : mFriends) Detach(record);
  if (mOwnUser) Detach(*mOwnUser);
  mUserId.clear();
  mUserName.clear();
  mAccessToken.clear();
  mFriends.clear();
  mSecondFriends.clear();
  mIndex.clear();
  cfg::DestroyObject(0, mOwnUser);
  mOwnUser = nullptr;
  cfg::DestroyObject(0, mBackEnd);
  mBackEnd = nullptr;
}

}  // namespace qoz::social::facebook
