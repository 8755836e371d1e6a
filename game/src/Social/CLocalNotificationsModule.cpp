#include "Social/CLocalNotificationsModule.h"

#include <climits>
#include <cstdio>
#include <ctime>

#include "Data/DataReaders.h"
#include "Social/CCommunityManagerModule.h"
#include "Social/CHelper.h"
#include "Social/CPriorityQueues.h"
#include "gut/CGameApp.h"
#include "gut/CGameModuleManager.h"
#include "gut/CGameStates.h"
#include "qot/mem/CreateObjects.h"
#include "qot/ptable/CPropTable.h"
#include "res/CRes.h"
#include "res/EType.h"
#include "res/resFileId.h"
#include "res/resLock.h"
#include "sal/clock.h"
#include "sal/crt.h"
#include "sal/file.h"
#include "sal/local_notifications.h"
#include "sal/paths.h"

namespace qoz::social::notifications {

namespace {

using NS = qot::HashStringNS;

const qot::HashStringConst kModuleName("CLocalNotificationsModule");
// Texts read from the document are bounded: the store keeps no more of them anyway.
constexpr u32 kMaxText = sal::kLocalNotificationMaxTextBytes;

CLocalNotification* gFacade = nullptr;
CLocalNotificationsListener* gListener = nullptr;
s32 gIconBadge = 0;
utils::SNotificationDate::TNowSource gNow = nullptr;

// A cell's text: a string as written, an id as its interned text; null for any other cell or a text
// beyond the bound.
const char* CellText(const resLock& cell) {
  const char* text = nullptr;
  if (cell.GetType() == res::TYPE_STRING) text = cell.AsString(nullptr);
  else if (cell.GetType() == res::TYPE_ID) text = cell.AsId(NS()).c_str();
  return text && sal::StrLen(text) <= kMaxText ? text : nullptr;
}

TText Translated(const char* key) {
  if (!key || !key[0]) return TText();
  const char* text = CHelper::GetInstance()->Translate(NS(key));
  return TText(text ? text : key);
}

bool ReadUnsigned(const resLock& cell, u32& out) {
  if (cell.GetType() == res::TYPE_UINT || (cell.GetType() == res::TYPE_INT && cell.GetInt() >= 0)) {
    out = cell.GetUInt();
    return true;
  }
  return false;
}

s32 Clamp(s64 value) { return value > INT_MAX ? INT_MAX : value < INT_MIN ? INT_MIN : s32(value); }

bool IsLeap(s64 year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }
s32 DaysInMonth(s64 year, s32 month) {
  static constexpr s32 kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeap(year) ? 29 : kDays[(month - 1) % 12];
}

}  // namespace

// ---- the date ----

namespace utils {

void SNotificationDate::SetNowSource(TNowSource source) { gNow = source; }

s64 SNotificationDate::Now() { return gNow ? gNow() : sal::GetUnixTime(); }

void SNotificationDate::SetToNow() { FromUnixTime(Now()); }

void SNotificationDate::FromUnixTime(s64 seconds) {
  const time_t t = time_t(seconds);
  std::tm local{};
  if (!localtime_r(&t, &local)) return;
  mComponents[0] = local.tm_year + 1900;
  mComponents[1] = local.tm_mon + 1;
  mComponents[2] = local.tm_mday;
  mComponents[3] = local.tm_hour;
  mComponents[4] = local.tm_min;
  mComponents[5] = local.tm_sec;
}

namespace {

// The calendar fields of the date, summer time left to the calendar.
std::tm ToCalendar(const s32 (&c)[6]) {
  std::tm local{};
  local.tm_year = c[0] - 1900;
  local.tm_mon = c[1] - 1;
  local.tm_mday = c[2];
  local.tm_hour = c[3];
  local.tm_min = c[4];
  local.tm_sec = c[5];
  local.tm_isdst = -1;
  return local;
}

}  // namespace

s64 SNotificationDate::ToUnixTime() const {
  std::tm local = ToCalendar(mComponents);
  return s64(mktime(&local));
}

void SNotificationDate::AddComponent(u32 index, s32 amount) {
  if (index > 5) return;
  if (index >= 2) {
    // Days and below are lengths of time on the calendar of the time zone; the sum is taken in 64
    // bits, so a huge amount moves the date far but never wraps.
    std::tm local = ToCalendar(mComponents);
    if (index == 2) {
      const s64 day = s64(local.tm_mday) + amount;
      // A day step keeps the wall-clock time across a change of summer time.
      local.tm_mday = int(day > INT_MAX / 2 ? INT_MAX / 2 : day < INT_MIN / 2 ? INT_MIN / 2 : day);
      const time_t t = mktime(&local);
      if (t != time_t(-1)) FromUnixTime(s64(t));
      return;
    }
    const s64 unit = index == 3 ? 3600 : index == 4 ? 60 : 1;
    FromUnixTime(ToUnixTime() + s64(amount) * unit);
    return;
  }
  // Years and months: the month moves, the day stays unless the month is shorter.
  s64 months = s64(mComponents[0]) * 12 + (mComponents[1] - 1) + (index == 0 ? s64(amount) * 12 : s64(amount));
  if (months < 0) months = 0;
  if (months > s64(9999) * 12 + 11) months = s64(9999) * 12 + 11;
  mComponents[0] = s32(months / 12);
  mComponents[1] = s32(months % 12) + 1;
  const s32 last = DaysInMonth(mComponents[0], mComponents[1]);
  if (mComponents[2] > last) mComponents[2] = last;
}

}  // namespace utils

// ---- the facade ----

CLocalNotification* CLocalNotification::GetInstance() {
  if (!gFacade) gFacade = cfg::CreateObject<CLocalNotification>(0);
  return gFacade;
}

void CLocalNotification::DestroyInstance() {
  cfg::DestroyObject(0, gFacade);
  gFacade = nullptr;
}

bool CLocalNotification::Exists() { return gFacade != nullptr; }

s32 CLocalNotification::GetApplicationIconBadgeNumber() { return gIconBadge; }
void CLocalNotification::SetApplicationIconBadgeNumber(s32 number) { gIconBadge = number; }

bool CLocalNotification::ExistsInBundle(const char* name) {
  if (!name) return false;
  const char* bundle = sal::GetBundlePath();
  char path[1024];
  const s32 written = sal::SPrintf(path, s32(sizeof(path)), "%s%s", bundle ? bundle : "", name);
  if (written < 0 || written >= s32(sizeof(path))) return false;
  // A name that climbs out of the bundle names nothing in it.
  if (sal::StrStr(name, "..")) return false;
  return name[0] == '\0' ? true : sal::PathExists(path);
}

s64 CLocalNotification::Schedule(const char* name, const char* replacedName, const char* body, const char* action,
                                 const char* sound, const char* launchImage, s32 badge,
                                 const utils::SNotificationDate& date, const TTexts& keys, const TTexts& values) {
  Cancel(replacedName);
  sal::TLocalNotification entry;
  entry.mFireDate = date.ToUnixTime();
  entry.mBody = body;
  entry.mAction = action;
  entry.mSound = sound && ExistsInBundle(sound) ? sound : "default";
  const s64 sum = s64(sal::GetScheduledLocalNotificationsBadgeSum()) + (badge == 0 ? 1 : badge);
  entry.mBadge = Clamp(sum);
  entry.mLaunchImage = launchImage && launchImage[0] && ExistsInBundle(launchImage) ? launchImage : "";
  // The owner goes first: the store keeps a bounded number of pairs, and a notification that lost it
  // could never be cancelled by the game. Custom pairs beyond the room are left out.
  const bool named = keys.size() == values.size();
  const char* infoKeys[sal::kLocalNotificationMaxUserInfo];
  const char* infoValues[sal::kLocalNotificationMaxUserInfo];
  u32 count = 0;
  infoKeys[count] = kOwnerKey, infoValues[count++] = kOwner;
  if (named) {
    infoKeys[count] = kNameKey, infoValues[count++] = name ? name : "";
    for (u32 i = 0; i < keys.size() && count < sal::kLocalNotificationMaxUserInfo; ++i)
      infoKeys[count] = keys[i].c_str(), infoValues[count++] = values[i].c_str();
    if (keys.size() + 2 > sal::kLocalNotificationMaxUserInfo)
      std::fprintf(stderr, "local notifications: \"%s\" keeps %u of its %u custom entries\n", name ? name : "",
                   sal::kLocalNotificationMaxUserInfo - 2, keys.size());
  }
  entry.mUserInfoCount = count;
  entry.mUserInfoKeys = infoKeys;
  entry.mUserInfoValues = infoValues;
  return sal::ScheduleLocalNotificationEntry(entry);
}

void CLocalNotification::Cancel(const char* name) {
  if (!name) return;
  sal::CancelFirstLocalNotificationWhere(kOwnerKey, kOwner, kNameKey, name);
}

void CLocalNotification::CancelAll() {
  gIconBadge = 0;
  sal::CancelLocalNotificationsWhere(kOwnerKey, kOwner);
}

// ---- the listener ----

bool CLocalNotificationsListener::IsOwn(const CPropTable& notification) {
  const CPropTable* info = notification.FindValue<CPropTable>(NS("userInfo"));
  const qot::HashStringCS* owner = info ? info->FindValue<qot::HashStringCS>(NS(CLocalNotification::kOwnerKey)) : nullptr;
  return owner && owner->c_str() && sal::StrCmp(owner->c_str(), CLocalNotification::kOwner) == 0;
}

bool CLocalNotificationsListener::OnLocalNotification(const CPropTable& notification) {
  if (!IsOwn(notification)) return false;
  CLocalNotification::SetApplicationIconBadgeNumber(0);
  if (mDelegate) mDelegate(notification);
  return true;
}

void InstallLocalNotificationsListener(TLocalNotificationDelegate delegate) {
  DestroyLocalNotificationsListener();
  gListener = cfg::CreateObject<CLocalNotificationsListener>(0, cfg::TMemoryMonitorInfo(), delegate);
  if (!gListener) return;
  sal::AddLocalNotificationListener(gListener);
  // The platform's remote-notification registration asks nobody here (no push back end of its own).
  // What launched the game: the notifications that came due while it did not run.
  const u32 launch = sal::GetLaunchLocalNotificationCount();
  for (u32 i = 0; i < launch && gListener; ++i) {
    CPropTable notification;
    if (sal::GetLaunchLocalNotification(i, notification)) gListener->OnLocalNotification(notification);
  }
}

void DestroyLocalNotificationsListener() {
  if (!gListener) return;
  sal::RemoveLocalNotificationListener(gListener);
  cfg::DestroyObject(0, gListener);
  gListener = nullptr;
}

CLocalNotificationsListener* GetLocalNotificationsListener() { return gListener; }

// ---- the module ----

CLocalNotificationsModule::~CLocalNotificationsModule() { mTemplates.clear(); }

TTypeKey CLocalNotificationsModule::GetTypeId() { return dtl::TypeId<CLocalNotificationsModule>::Id(); }

NS CLocalNotificationsModule::GetName() { return kModuleName.Get(); }

int CLocalNotificationsModule::Init() {
  mFacade = CLocalNotification::GetInstance();
  if (CGameStates* states = game::GetGameStatesService()) {
    states->RegisterTrigger(NS(kScheduleTrigger), gut::TTriggerCallback(gut::TTriggerCallback::TWithTable(
                                                      this, &CLocalNotificationsModule::OnScheduleTrigger)));
    mTrigger = true;
  }
  return 1;
}

void CLocalNotificationsModule::End() {
  if (mTrigger)
    if (CGameStates* states = game::GetGameStatesService()) states->UnregisterTrigger(NS(kScheduleTrigger));
  mTrigger = false;
  DestroyLocalNotificationsListener();
  CLocalNotification::DestroyInstance();
  mFacade = nullptr;
}

void CLocalNotificationsModule::LoadConfiguration(const char* fileName, TLocalNotificationDelegate delegate) {
  char path[resFileId::kMaxFullPath + 1];
  const s32 written = sal::SPrintf(path, s32(sizeof(path)), "data/qzb/%s", fileName ? fileName : "");
  res::CRes document;
  if (written < 0 || written >= s32(sizeof(path)) || !CHelper::LoadResFile(resFileId(path), document)) {
    LoadConfiguration(resLock(), delegate);
    return;
  }
  LoadConfiguration(resLock(&document), delegate);
}

void CLocalNotificationsModule::LoadConfiguration(const resLock& root, TLocalNotificationDelegate delegate) {
  const resLock configuration = root.DictFind("NotificationsConfiguration");
  const resLock list = configuration.GetType() == res::TYPE_DICT ? configuration.DictFind("LocalNotifications") : resLock();
  const u32 count = list.GetType() == res::TYPE_ARRAY && list.GetElemSize() == 0 ? list.GetSize() : 0;
  for (u32 i = 0; i < count; ++i) ReadTemplate(list.Item(i));
  CLocalNotification::GetInstance()->CancelAll();
  InstallLocalNotificationsListener(delegate);
}

void CLocalNotificationsModule::ReadTemplate(const resLock& element) {
  if (element.GetType() != res::TYPE_DICT) return;
  const resLock nameCell = element.DictFind("Name");
  const NS name = nameCell.GetType() == res::TYPE_ID && CellText(nameCell) ? nameCell.AsId(NS()) : NS();
  // The first entry of a name wins.
  if (mTemplates.find(name) != mTemplates.end()) return;
  utils::SNotificationInfo info;
  const resLock title = element.DictFind("Title");
  if (title.GetType() == res::TYPE_ID) info.mTitle = Translated(CellText(title));
  info.mButtonText = Translated(CellText(element.DictFind("ButtonText")));
  info.mBody = Translated(CellText(element.DictFind("Body")));
  if (const char* image = CellText(element.DictFind("ImageName"))) info.mImageName = image;
  if (const char* sound = CellText(element.DictFind("SoundName"))) info.mSoundName = sound;
  const resLock badge = element.DictFind("BadgeCount");
  if (badge.IsValid()) {
    u32 value = 0;
    info.mBadgeCount = ReadUnsigned(badge, value) ? Clamp(s64(value)) : 0;
  }
  const resLock offset = element.DictFind("OffsetDate");
  if (offset.GetType() == res::TYPE_DICT) {
    static constexpr struct {
      const char* mKey;
      u32 mComponent;
    } kOrder[] = {{"Second", 5}, {"Minute", 4}, {"Hour", 3}, {"Day", 2}, {"Month", 1}, {"Year", 0}};
    for (const auto& step : kOrder) {
      u32 value = 0;
      if (!ReadUnsigned(offset.DictFind(step.mKey), value)) continue;
      info.mDate.AddComponent(step.mComponent, Clamp(s64(value)));
      info.mOffsets[step.mComponent] = Clamp(s64(value));
    }
  }
  const resLock custom = element.DictFind("CustomData");
  const u32 customCount = custom.GetType() == res::TYPE_ARRAY && custom.GetElemSize() == 0 ? custom.GetSize() : 0;
  for (u32 i = 0; i < customCount; ++i) {
    const resLock pair = custom.Item(i);
    if (pair.GetType() != res::TYPE_DICT) continue;
    const char* key = CellText(pair.DictFind("Key"));
    const char* object = CellText(pair.DictFind("Object"));
    if (!key || !object) continue;
    info.mCustomKeys.push_back(TText(key));
    info.mCustomValues.push_back(TText(object));
  }
  mTemplates[name] = info;
}

s64 CLocalNotificationsModule::ScheduleNotification(const char* name, const char* replacedName, const char* body,
                                                    const char* action, const char* sound, const char* launchImage,
                                                    s32 badge, s32 years, s32 months, s32 days, s32 hours,
                                                    s32 minutes, s32 seconds, const TTexts& keys,
                                                    const TTexts& values) {
  utils::SNotificationDate date;
  date.SetToNow();
  const s32 offsets[6] = {years, months, days, hours, minutes, seconds};
  for (u32 i = 0; i < 6; ++i) date.AddComponent(i, offsets[i]);
  const s64 id = CLocalNotification::GetInstance()->Schedule(name, replacedName, body, action, sound, launchImage,
                                                             badge, date, keys, values);
  char when[32];
  const time_t t = time_t(date.ToUnixTime());
  std::tm local{};
  if (!localtime_r(&t, &local) || !std::strftime(when, sizeof(when), "%Y-%m-%d %H:%M:%S", &local)) when[0] = '\0';
  if (id > 0) std::printf("local notifications: \"%s\" scheduled for %s\n", name ? name : "", when);
  else std::printf("local notifications: \"%s\" could not be scheduled\n", name ? name : "");
  std::fflush(stdout);
  return id;
}

const utils::SNotificationInfo* CLocalNotificationsModule::FindTemplate(const TName& name) const {
  auto it = mTemplates.find(name);
  return it == mTemplates.end() ? nullptr : &it->second;
}

bool CLocalNotificationsModule::ScheduleTemplate(const TName& name) {
  const utils::SNotificationInfo* info = FindTemplate(name);
  CGameApp* app = CGameApp::GetInstance();
  CGameModuleManager* modules = app ? app->GetModuleManager() : nullptr;
  auto* manager = modules ? modules->FindModule<CCommunityManagerModule>() : nullptr;
  if (!info || !manager || !manager->GetQueue()) {
    std::fprintf(stderr, "local notifications: no template \"%s\" to schedule, or no community manager\n", name.c_str());
    return false;
  }
  const char* texts[5] = {name.c_str(), info->mBody.c_str(), info->mButtonText.c_str(), info->mSoundName.c_str(),
                          info->mImageName.c_str()};
  manager->ScheduleLocalNotification(name.c_str(), texts, info->mBadgeCount, info->mOffsets, &info->mCustomKeys,
                                     &info->mCustomValues);
  return true;
}

void CLocalNotificationsModule::OnScheduleTrigger(const CPropTable& arguments) {
  ScheduleTemplate(game::GetPropHashString(NS("name"), arguments, NS()));
}

}  // namespace qoz::social::notifications
