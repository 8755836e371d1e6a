#include "Social/CFriends.h"

#include <cstdio>

#include "Data/DataReaders.h"
#include "Social/CCommunityManagerModule.h"
#include "Social/CHelper.h"
#include "Social/IGameCenter.h"
#include "com/comQueryResults.h"
#include "com/module/CCommunityModule.h"
#include "gal/CTexture.h"
#include "gfx/api/CAPI.h"
#include "gut/CGameApp.h"
#include "gut/CGameModuleManager.h"
#include "gut/CGameStates.h"
#include "qot/mem/CreateObjects.h"
#include "res/CRes.h"
#include "res/EType.h"
#include "res/resLock.h"
#include "sal/clock.h"
#include "sal/crt.h"

namespace qoz::social {

namespace {

using NS = qot::HashStringNS;

const qot::HashStringConst kUser("User");
const qot::HashStringConst kImage("Image");
CFriends* gInstance = nullptr;

// The text cut to the bound at a character boundary (a UTF-8 continuation byte is never first).
dtl::basic_string<char> Bounded(const char* text) {
  if (!text) return dtl::basic_string<char>();
  u32 length = sal::StrLen(text);
  if (length > CFriends::kMaxText) {
    length = CFriends::kMaxText;
    while (length > 0 && (u8(text[length]) & 0xC0) == 0x80) --length;
  }
  return dtl::basic_string<char>(text, length);
}

// A whole number that is not negative.
bool IsCount(const resLock& cell) {
  return cell.GetType() == res::TYPE_UINT || (cell.GetType() == res::TYPE_INT && cell.AsInt(-1) >= 0);
}

struct TIndexEntry {
  const dtl::basic_string<char>* mId;
  u32 mIndex;
};

}  // namespace

// ---- a friend ----

bool CFriends::TFriend::SetImage(u32 width, u32 height, u32 bytesPerPixel, const u8* pixels) {
  const u64 n = u64(width) * u64(height) * u64(bytesPerPixel);
  if (n == 0 || !pixels || !mPixels.empty()) return false;
  // The texture reads 4 bytes a pixel whatever was given: any other width is refused.
  if (bytesPerPixel != 4 || width > kMaxPictureSide || height > kMaxPictureSide) return false;
  mPixels.resize(u32(n));
  for (u32 i = 0; i < u32(n); ++i) mPixels[i] = pixels[i];
  mWidth = width;
  mHeight = height;
  char name[256];
  sal::SPrintf(name, s32(sizeof name), "GCID:%s", mId.c_str());
  mTexture = gfx::CAPI::GetManager().CreateTexture(NS(name), gfxManager::TTextureLoader(this, &TFriend::LoadTexture),
                                                  dtl::any(kUser.Get()));
  return true;
}

CFriends::TFriend::~TFriend() {
  // Whoever shows the picture may keep its texture after a refresh: a reload after a context loss
  // must not come back to this record.
  if (gal::CTexture* texture = const_cast<gal::CTexture*>(mTexture.GetTexture().get()))
    texture->SetLoader(gal::TResourceLoader(), dtl::any());
}

bool CFriends::TFriend::LoadTexture(galTexture texture, const dtl::any& parameter) {
  const NS* id = parameter.get<NS>();
  if (!id) return false;
  if (*id != kUser.Get()) return true;
  const u64 bytes = u64(mWidth) * u64(mHeight) * 4;
  if (bytes == 0 || bytes > mPixels.size()) return false;
  const gal::gles20::TMipEntry level{mPixels.data(), mPixels.data() + bytes};
  return texture.Upload2D(GVec2<u32>(mWidth, mHeight), 2, &level, false);
}

// ---- the catalogue ----

CFriends* CFriends::GetInstance() {
  if (!gInstance) gInstance = cfg::CreateObject<CFriends>(0);
  return gInstance;
}

bool CFriends::Exists() { return gInstance != nullptr; }

void CFriends::DestroyInstance() {
  cfg::DestroyObject(0, gInstance);
  gInstance = nullptr;
}

CFriends::~CFriends() {
  Clear();
  cfg::DestroyObject(0, mLocalPlayer);
  mLocalPlayer = nullptr;
}

void CFriends::Clear() {
  for (TFriend* record : mFriends) cfg::DestroyObject(0, record);
  mFriends.clear();
  mIndex.clear();
}

void CFriends::Touch() {
  const u32 now = u32(sal::GetTimeMs());
  mStamp = now > mStamp ? now : mStamp + 1;
}

void CFriends::Load(const char* fileName) {
  if (!fileName) {
    Load(resLock());
    return;
  }
  char path[resFileId::kMaxFullPath + 1];
  std::snprintf(path, sizeof path, "data/qzb/%s", fileName);
  res::CRes document;
  Load(CHelper::LoadResFile(resFileId(path), document) ? resLock(&document) : resLock());
}

void CFriends::Load(const resLock& root) {
  if (!mLocalPlayer) mLocalPlayer = cfg::CreateObject<TFriend>(0);
  const resLock configuration = root.DictFind("FriendsConfiguration");
  if (configuration.GetType() != res::TYPE_DICT) return;
  const resLock action = configuration.DictFind("Actions").DictFind("ActionWhenFriends");
  if (action.GetType() == res::TYPE_ID) mActionWhenFriends = action.AsId(NS());
  const resLock resize = configuration.DictFind("Resize");
  const u32 width = resize.DictFind("Width").AsUInt(0), height = resize.DictFind("Height").AsUInt(0);
  // A photo larger than the cache takes would never be kept: such a size keeps the photos' own.
  if (width > kMaxPictureSide || height > kMaxPictureSide) {
    std::fprintf(stderr, "friends: \"FriendsConfiguration\"/\"Resize\" %u x %u is past %u a side; photos keep their size\n",
                 width, height, kMaxPictureSide);
    return;
  }
  mResizeWidth = width;
  mResizeHeight = height;
}

void CFriends::Refresh() {
  Clear();
  CHelper* helper = CHelper::Exists() ? CHelper::GetInstance() : nullptr;
  gut::CCommunityModule* communities = helper ? helper->Communities() : nullptr;
  if (!communities) {
    Touch();
    return;
  }
  RefreshFrom(communities->GetFriends(helper->GetCommunityIndex(CHelper::kGameCenter)));
}

void CFriends::RefreshFrom(const comFriendsList& list) {
  Clear();
  const u32 count = list.GetCount() < kMaxFriends ? list.GetCount() : kMaxFriends;
  for (u32 i = 0; i < count; ++i) {
    const comUser* user = list.GetFriend(i);
    if (!user || !user->IsFriend()) continue;
    const resLock extra(const_cast<res::CRes*>(user->GetExtraInfo()));
    const resLock csid = extra.DictFind("CSID");
    const char* id = csid.GetType() == res::TYPE_STRING ? csid.AsString("") : user->GetId().c_str();
    // A cut identifier would name somebody else.
    if (!id || sal::StrLen(id) > kMaxText) continue;
    TFriend* record = cfg::CreateObject<TFriend>(0);
    if (!record) break;
    record->mName = Bounded(user->GetName().c_str());
    record->mId = dtl::basic_string<char>(id);
    const resLock image = extra.DictFind(kImage.Get());
    if (image.GetType() == res::TYPE_DICT) {
      const resLock width = image.DictFind("Width"), height = image.DictFind("Height"), bpp = image.DictFind("BPP"),
                    data = image.DictFind("Data");
      const resLock::TByteRange bytes =
          data.GetType() == res::TYPE_ARRAY && data.GetElemSize() == 1 ? data.AsTypedArray(resLock::TByteRange()) : resLock::TByteRange();
      const bool complete = IsCount(width) && IsCount(height) && IsCount(bpp) && bytes.mBegin;
      if (complete) {
        const u64 needed = u64(width.AsUInt(0)) * u64(height.AsUInt(0)) * u64(bpp.AsUInt(0));
        // Fewer bytes than the picture needs is an incomplete picture.
        if (needed <= u64(bytes.mEnd - bytes.mBegin))
          record->SetImage(width.AsUInt(0), height.AsUInt(0), bpp.AsUInt(0), bytes.mBegin);
      }
    } else {
      GameCenter_LoadPlayerPhoto(id);
    }
    mFriends.push_back(record);
  }
  // The first friend of each identifier answers for it: sorted by identifier, then position.
  dtl::vector<TIndexEntry> entries;
  for (u32 i = 0; i < mFriends.size(); ++i) entries.push_back({&mFriends[i]->mId, i});
  dtl::heap_sort(entries.begin(), entries.end(), [](const TIndexEntry& a, const TIndexEntry& b) {
    return *a.mId < *b.mId || (!(*b.mId < *a.mId) && a.mIndex < b.mIndex);
  });
  for (u32 i = 0; i < entries.size(); ++i)
    if (i == 0 || *entries[i - 1].mId < *entries[i].mId) mIndex.insert(*entries[i].mId, entries[i].mIndex);
  Touch();
}

CFriends::TFriend* CFriends::Find(const char* id) const {
  if (!id) return nullptr;
  const auto found = mIndex.find(dtl::basic_string<char>(id));
  return found == mIndex.end() ? nullptr : mFriends[found->second];
}

void CFriends::RaiseActionWhenFriends() const {
  if (mActionWhenFriends.IsEmpty()) return;
  if (CGameStates* states = game::GetGameStatesService()) states->RaiseAction(mActionWhenFriends);
}

void CFriends::SetRequestPending(bool pending) {
  mRequestPending = pending;
  CGameApp* app = CGameApp::GetInstance();
  CGameModuleManager* modules = app ? app->GetModuleManager() : nullptr;
  if (CCommunityManagerModule* module = modules ? modules->FindModule<CCommunityManagerModule>() : nullptr)
    module->StampProvider();
}

u32 CFriends::GetFriendList(dtl::vector<dtl::pair<qot::HashStringCS, qot::HashStringCS>>& out) const {
  out.clear();
  for (const TFriend* record : mFriends)
    out.push_back(dtl::pair<qot::HashStringCS, qot::HashStringCS>(qot::HashStringCS(record->mName.c_str()),
                                                                   qot::HashStringCS(record->mId.c_str())));
  return out.size();
}

const char* CFriends::GetFriendName(const char* id) const {
  const TFriend* record = Find(id);
  return record ? record->mName.c_str() : "";
}

bool CFriends::LoadCachedInto(TFriend& record) {
  u32 width = 0, height = 0, bytesPerPixel = 0;
  char* pixels = nullptr;
  if (!GameCenter_LoadCachedPhoto(record.mId.c_str(), width, height, bytesPerPixel, pixels)) return false;
  record.SetImage(width, height, bytesPerPixel, reinterpret_cast<const u8*>(pixels));
  cfg::DestroyObjects<char>(0, pixels);
  return true;
}

galTexture CFriends::GetFriendImage(const char* id) {
  TFriend* record = Find(id);
  if (!record) return galTexture();
  if (record->mTexture.IsEmpty()) LoadCachedInto(*record);
  return record->mTexture;
}

galTexture CFriends::GetLocalPlayerImage(const char* id) {
  if (!mLocalPlayer) return galTexture();
  mLocalPlayer->mId = dtl::basic_string<char>(id ? id : "");
  if (mLocalPlayer->mTexture.IsEmpty()) LoadCachedInto(*mLocalPlayer);
  return mLocalPlayer->mTexture;
}

bool CFriends::ReloadFriendImage(const char* id) {
  TFriend* record = Find(id);
  if (!record) return false;
  LoadCachedInto(*record);
  return true;
}

void CFriends::OnPhotoCached(const char* id) {
  const TFriend* record = Find(id);
  // A friend that shows a picture already keeps it: nothing he shows changed.
  if (record && record->mPixels.empty()) Touch();
}

}  // namespace qoz::social
