#include "Modules/FrontEnd/CSystemInfoProvider.h"

#include "App/AppInternal.h"
#include "Game/BundleInfo.h"
#include "Data/CDeviceProfiles.h"
#include "Profile/CUserProfile.h"
#include "Profile/ProfileTypes.h"
#include "gut/CGameDataQuery.h"
#include "qot/mem/CreateObjects.h"
#include "qot/tick/Screen.h"
#include "res/EType.h"
#include "sal/crt.h"
#include "sal/device.h"

namespace qoz::game {

namespace {

const qot::HashStringConst kVersionNumber("version_number");
const qot::HashStringConst kIosVersion("ios_version");
const qot::HashStringConst kAndroidVersion("android_version");
const qot::HashStringConst kDevice("device");
const qot::HashStringConst kDataVersion("data_version");
const qot::HashStringConst kGameCenterId("gamecenter_id");
const qot::HashStringConst kFacebookId("facebook_id");
const qot::HashStringConst kWeiboId("weibo_id");
const qot::HashStringConst kExtra("extra");
const qot::HashStringConst kHardwareId("hw_id");
const qot::HashStringConst kDpi("dpi");
const qot::HashStringConst kReferenceDpi("reference_dpi");
const qot::HashStringConst kPerformanceIndex("performance_index");
const qot::HashStringConst kIsIos("is_ios");
const qot::HashStringConst kIsAndroid("is_android");

void CopyDeviceText(int kind, char (&out)[CSystemInfoProvider::kTextSize]) {
  const char* text = sal::GetDeviceInfoString(kind);
  sal::SPrintf(out, s32(sizeof(out)), "%s", text ? text : "");
}

}  // namespace

struct CSystemInfoProvider::TData {
  qot::HashStringNS mName;
  char mOsVersion[kTextSize] = {};
  char mMachine[kTextSize] = {};
  char mModel[kTextSize] = {};
  qot::HashStringCS mDeviceId;
  dtl::vector<char*> mDataVersions;
  // The answers' buffers: one shared by "version_number", "device" and "data_version", one for "extra".
  char mText[kTextSize] = {};
  char mExtra[kExtraSize] = {};

  void FreeVersions() {
    for (u32 i = 0; i < mDataVersions.size(); ++i) cfg::DestroyObjects<char>(0, mDataVersions[i]);
    mDataVersions.clear();
  }
};

CSystemInfoProvider::CSystemInfoProvider(const char* name) {
  mData = cfg::CreateObject<TData>(0);
  if (!mData) return;
  mData->mName = qot::HashStringNS(name ? name : "");
  CopyDeviceText(sal::DEVICE_INFO_OS_VERSION, mData->mOsVersion);
  CopyDeviceText(sal::DEVICE_INFO_MODEL, mData->mMachine);
  CopyDeviceText(sal::DEVICE_INFO_LOCALIZED_MODEL, mData->mModel);
  if (gui::CGameDataManager* manager = GetGameDataManager()) manager->RegisterProvider(this);
}

CSystemInfoProvider::~CSystemInfoProvider() {
  // The manager it registered with may have gone with the GUI: only the GUI's present one is asked.
  if (gui::CGameDataManager* manager = GetGameDataManager(); manager && manager == mManager)
    manager->UnregisterProvider(this);
  if (!mData) return;
  mData->FreeVersions();
  cfg::DestroyObject(0, mData);
}

void CSystemInfoProvider::SetDataVersions(const resLock& versions) {
  if (!mData) return;
  mData->FreeVersions();
  if (versions.GetType() != res::TYPE_ARRAY || versions.GetElemSize() != 0) return;
  for (u32 i = 0; i < versions.GetSize(); ++i) {
    const char* text = versions.Item(i).AsString("");
    const u32 length = sal::StrLen(text);
    char* copy = cfg::CreateObjects<char>(0, length + 1);
    if (!copy) continue;
    sal::MemCopy(copy, text, length);
    copy[length] = '\0';
    if (!mData->mDataVersions.push_back(copy)) cfg::DestroyObjects<char>(0, copy);
  }
  Touch();
}

u32 CSystemInfoProvider::GetDataVersionCount() const { return mData ? mData->mDataVersions.size() : 0; }

qot::HashStringNS CSystemInfoProvider::GetName() { return mData ? mData->mName : qot::HashStringNS(); }

void CSystemInfoProvider::BindQuery(gui::CGameDataQuery* query, const resLock& description) {
  if (!query) return;
  query->mKey = description.Item(1u).AsId(qot::HashStringNS());
  query->mKind = description.GetSize() >= 3 ? description.Item(2u).AsInt(0) : 0;
}

bool CSystemInfoProvider::GetBool(const gui::CGameDataQuery& query) { return query.mKey == kIsIos.Get(); }

float CSystemInfoProvider::GetFloat(const gui::CGameDataQuery& query) {
  const qot::HashStringNS& key = query.mKey;
  if (key == kDpi.Get()) return float(sal::GetDeviceDpi());
  if (key == kReferenceDpi.Get()) return CDeviceProfiles::Get()->GetScreenDpi();
  if (key == kPerformanceIndex.Get()) return float(CDeviceProfiles::Get()->GetPerformanceIndex());
  if (key == kIsAndroid.Get()) return GetBool(query) ? 1.0f : 0.0f;
  return 0.0f;
}

const char* CSystemInfoProvider::GetString(const gui::CGameDataQuery& query) {
  if (!mData) return "";
  const qot::HashStringNS& key = query.mKey;
  if (key == kVersionNumber.Get()) {
    // The GUI reads every answer as a C text: a missing version shows as "", never as null.
    FormatVersion(GetBundleShortVersion(), GetBundleVersion(), mData->mText);
    return mData->mText;
  }
  if (key == kIosVersion.Get() || key == kAndroidVersion.Get()) return mData->mOsVersion;
  if (key == kDevice.Get()) {
    sal::SPrintf(mData->mText, s32(kTextSize), "%s(%s)", mData->mMachine, mData->mModel);
    return mData->mText;
  }
  if (key == kDataVersion.Get()) {
    JoinVersions(mData->mDataVersions, mData->mText);
    return mData->mText;
  }
  if (key == kGameCenterId.Get() || key == kFacebookId.Get() || key == kWeiboId.Get()) {
    const s32 kind = key == kGameCenterId.Get() ? TOKEN_TYPE_GAME_CENTER
                     : key == kFacebookId.Get() ? TOKEN_TYPE_FACEBOOK
                                                : TOKEN_TYPE_WEIBO;
    const CUserProfile* user = CUserProfile::GetDeviceProfile();
    sal::SPrintf(mData->mText, s32(kTextSize), "%s", user ? user->GetToken(kind).c_str() : "");
    return mData->mText;
  }
  if (key == kExtra.Get()) {
    FormatScreenClass(sal::GetDeviceDpi(), qot::GetSurfaceWidth(), qot::GetSurfaceHeight(), mData->mExtra);
    return mData->mExtra;
  }
  if (key == kHardwareId.Get()) {
    GetDeviceUniqueId(mData->mDeviceId);
    return mData->mDeviceId.c_str();
  }
  return "";
}

void CSystemInfoProvider::FormatScreenClass(s32 dpi, s32 width, s32 height, char (&out)[kExtraSize]) {
  static const char* const kSizes[] = {"small,", "normal,", "large,", "xlarge,", ""};
  static const char* const kDensities[] = {"ldpi", "mdpi", "hdpi", "xhdpi", ""};
  const EScreenSize size = GetScreenSizeClass(dpi, width, height);
  const EPixelDensity density = GetPixelDensityClass(dpi);
  sal::SPrintf(out, s32(kExtraSize), "%s%s", kSizes[u32(size) <= 4 ? u32(size) : 4u],
               kDensities[u32(density) <= 4 ? u32(density) : 4u]);
}

bool CSystemInfoProvider::FormatVersion(const char* shortVersion, const char* buildVersion, char (&out)[kTextSize]) {
  out[0] = '\0';
  if (!shortVersion) return false;
  if (buildVersion && buildVersion[0])
    sal::SPrintf(out, s32(kTextSize), "%s (%s)", shortVersion, buildVersion);
  else
    sal::SPrintf(out, s32(kTextSize), "%s", shortVersion);
  return true;
}

void CSystemInfoProvider::JoinVersions(const dtl::vector<char*>& versions, char (&out)[kTextSize]) {
  out[0] = '\0';
  u32 used = 0;
  for (u32 i = 0; i < versions.size() && used + 1 < kTextSize; ++i) {
    const int written =
        sal::SPrintf(out + used, s32(kTextSize - used), i == 0 ? "%s" : "; %s", versions[i] ? versions[i] : "");
    if (written < 0) break;
    used += u32(written);
  }
}

}  // namespace qoz::game
