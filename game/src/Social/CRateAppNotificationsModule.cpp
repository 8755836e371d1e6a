#include "Social/CRateAppNotificationsModule.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cerrno>
#include <string>

#include "Data/DataReaders.h"
#include "Social/CHelper.h"
#include "Social/PlatformUtilities.h"
#include "gut/CGameDataQuery.h"
#include "gut/CGameStates.h"
#include "gut/PopupApi.h"
#include "qot/io/CFileId.h"
#include "qot/mem/CreateObjects.h"
#include "res/CRes.h"
#include "res/EType.h"
#include "res/resFileId.h"
#include "res/resLock.h"
#include "sal/Handle.h"
#include "sal/clock.h"
#include "sal/crt.h"
#include "sal/file.h"
#include "sal/paths.h"

namespace qoz::social::notifications {

namespace {

using NS = qot::HashStringNS;

const qot::HashStringConst kModuleName("CRateAppNotificationsModule");
constexpr s64 kDay = 86400;
constexpr u32 kMaxText = 1024;

CRatingPrompt* gPrompt = nullptr;
CRatingPrompt::TClock gClock = nullptr;

s64 Now() { return gClock ? gClock() : sal::GetUnixTime(); }

const char* CellText(const resLock& cell) {
  const char* text = nullptr;
  if (cell.GetType() == res::TYPE_STRING) text = cell.AsString(nullptr);
  else if (cell.GetType() == res::TYPE_ID) text = cell.AsId(NS()).c_str();
  return text && sal::StrLen(text) <= kMaxText ? text : nullptr;
}

u32 ReadUnsigned(const resLock& cell, u32 def) {
  if (cell.GetType() == res::TYPE_UINT || (cell.GetType() == res::TYPE_INT && cell.GetInt() >= 0)) return cell.GetUInt();
  return def;
}

std::string CountersPath() {
  const char* folder = sal::GetSavePath();
  return std::string(folder ? folder : "") + CRatingPrompt::kCountersFile;
}

// A decimal number of the line, whole and within its range; false otherwise.
bool ParseNumber(const char* text, s64 low, s64 high, s64& out) {
  if (!text[0]) return false;
  char* end = nullptr;
  errno = 0;
  const long long value = std::strtoll(text, &end, 10);
  if (errno != 0 || *end != '\0' || value < low || value > high) return false;
  out = s64(value);
  return true;
}

}  // namespace

// ---- the prompt ----

CRatingPrompt* CRatingPrompt::GetInstance() {
  if (!gPrompt) gPrompt = cfg::CreateObject<CRatingPrompt>(0);
  return gPrompt;
}

void CRatingPrompt::DestroyInstance() {
  cfg::DestroyObject(0, gPrompt);
  gPrompt = nullptr;
}

bool CRatingPrompt::Exists() { return gPrompt != nullptr; }

CRatingPrompt::~CRatingPrompt() { Hide(); }

void CRatingPrompt::SetClock(TClock clock) { gClock = clock; }

bool CRatingPrompt::ParseCounters(const char* text, u32 size, TCounters& out) {
  out = TCounters();
  if (!text || size > kMaxCountersBytes) return false;
  u32 start = 0;
  while (start < size) {
    u32 end = start;
    while (end < size && text[end] != '\n') ++end;
    char line[160];
    const u32 length = end - start;
    if (length < sizeof(line)) {
      std::memcpy(line, text + start, length);
      line[length] = '\0';
      char* space = std::strchr(line, ' ');
      if (space) {
        *space = '\0';
        const char* key = line;
        const char* value = space + 1;
        s64 number = 0;
        if (!std::strcmp(key, "first_use") && ParseNumber(value, 0, s64(1) << 40, number)) out.mFirstUse = number;
        else if (!std::strcmp(key, "uses") && ParseNumber(value, 0, 0xFFFFFFFFll, number)) out.mUses = u32(number);
        else if (!std::strcmp(key, "events") && ParseNumber(value, 0, 0xFFFFFFFFll, number)) out.mEvents = u32(number);
        else if (!std::strcmp(key, "declined") && ParseNumber(value, 0, 1, number)) out.mDeclined = number == 1;
        else if (!std::strcmp(key, "rated") && ParseNumber(value, 0, 1, number)) out.mRated = number == 1;
        else if (!std::strcmp(key, "reminder") && ParseNumber(value, 0, s64(1) << 40, number)) out.mReminderRequest = number;
        else if (!std::strcmp(key, "version") && std::strlen(value) < sizeof(out.mVersion))
          std::memcpy(out.mVersion, value, std::strlen(value) + 1);
      }
    }
    start = end + 1;
  }
  return true;
}

u32 CRatingPrompt::FormatCounters(const TCounters& c, char* out, u32 size) {
  const int written = std::snprintf(out, size, "first_use %lld\nuses %u\nevents %u\ndeclined %d\nrated %d\nreminder %lld\nversion %s\n",
                                    static_cast<long long>(c.mFirstUse), c.mUses, c.mEvents, c.mDeclined ? 1 : 0,
                                    c.mRated ? 1 : 0, static_cast<long long>(c.mReminderRequest), c.mVersion);
  return written < 0 || u32(written) >= size ? 0u : u32(written);
}

void CRatingPrompt::LoadCounters() {
  mCounters = TCounters();
  salHandle file;
  const std::string path = CountersPath();
  if (!sal::FileOpen(file, path.c_str(), sal::FILE_MODE_READ)) return;
  char text[kMaxCountersBytes];
  const u32 size = sal::FileGetSize(file);
  // A file beyond the bound is not the prompt's: counting starts again.
  const int read = size <= kMaxCountersBytes ? sal::FileRead(file, text, int(size)) : -1;
  sal::FileClose(file);
  if (read < 0 || !ParseCounters(text, u32(read), mCounters))
    std::fprintf(stderr, "rate prompt: %s is not readable; its counters start again\n", path.c_str());
}

void CRatingPrompt::SaveCounters() const {
  char text[kMaxCountersBytes];
  const u32 size = FormatCounters(mCounters, text, sizeof(text));
  const std::string path = CountersPath();
  if (!size || !sal::FileWritePrivate(path.c_str(), text, int(size)))
    std::fprintf(stderr, "rate prompt: %s could not be written\n", path.c_str());
}

void CRatingPrompt::SetUp(const TRatingPromptSetup& setup) {
  mSetup = setup;
  mSetUpDone = true;
  LoadCounters();
  // A new version of the game asks again.
  qot::HashStringCS version;
  Platform_GetBundleVersion(version);
  const char* current = version.c_str() ? version.c_str() : "";
  if (std::strcmp(current, mCounters.mVersion) != 0) {
    const u32 length = u32(std::strlen(current));
    mCounters = TCounters();
    if (length < sizeof(mCounters.mVersion)) std::memcpy(mCounters.mVersion, current, length + 1);
  }
}

bool CRatingPrompt::ShouldShow(s64 now) const {
  if (!mSetUpDone) return false;
  if (mDebug) return true;
  if (mCounters.mDeclined || mCounters.mRated || mCounters.mFirstUse == 0) return false;
  if (now - mCounters.mFirstUse < s64(mSetup.mDaysUntilPrompt) * kDay) return false;
  if (mCounters.mUses < mSetup.mUsesUntilPrompt) return false;
  if (mSetup.mSignificantEventsUntilPrompt >= 0 && mCounters.mEvents < u32(mSetup.mSignificantEventsUntilPrompt))
    return false;
  if (mCounters.mReminderRequest != 0 && now - mCounters.mReminderRequest < s64(mSetup.mDaysBeforeReminding) * kDay)
    return false;
  return true;
}

void CRatingPrompt::AppLaunched() {
  if (!mSetUpDone) return;
  const s64 now = Now();
  if (mCounters.mFirstUse == 0) mCounters.mFirstUse = now;
  if (mCounters.mUses < 0xFFFFFFFFu) ++mCounters.mUses;
  SaveCounters();
  std::printf("rate prompt: use %u, %lld days since the first (asks after %u uses and %u days)\n", mCounters.mUses,
              static_cast<long long>((now - mCounters.mFirstUse) / kDay), mSetup.mUsesUntilPrompt,
              mSetup.mDaysUntilPrompt);
  std::fflush(stdout);
  if (ShouldShow(now)) Show();
}

TPromptText CRatingPrompt::Text(const TPromptText& text) const {
  const TPromptText translated = mTranslate ? mTranslate(text.c_str()) : text;
  // "%@" is the application's name; the text is never a format.
  TPromptText out;
  for (u32 i = 0; i < translated.size(); ++i) {
    if (translated[i] == '%' && i + 1 < translated.size() && translated[i + 1] == '@') {
      out.append(kApplicationName);
      ++i;
    } else {
      out.push_back(translated[i]);
    }
  }
  return out;
}

void CRatingPrompt::Show() {
  if (mShown) return;
  mShownTexts[0] = Text(mSetup.mTitle);
  mShownTexts[1] = Text(mSetup.mMessage);
  mShownTexts[2] = Text(mSetup.mCancelButton);
  mShownTexts[3] = Text(mSetup.mRateButton);
  mShownTexts[4] = Text(mSetup.mRemindButton);
  if (gui::CGameDataManager* manager = GetGameDataManager()) {
    manager->RegisterProvider(this);
    mRegistered = true;
  }
  if (CGameStates* states = game::GetGameStatesService()) {
    states->AddActionFilter(CGameStates::TFilter(&CRatingPrompt::Filter));
    mFiltering = true;
  }
  Touch();
  gut::popups::OpenPopup(qot::io::CFileId(kLayout));
  mShown = true;
  std::printf("rate prompt: \"%s\" shown: \"%s\" [%s] [%s] [%s]\n", mShownTexts[0].c_str(), mShownTexts[1].c_str(),
              mShownTexts[2].c_str(), mShownTexts[3].c_str(), mShownTexts[4].c_str());
  std::fflush(stdout);
}

void CRatingPrompt::Hide() {
  if (mShown) gut::popups::ClosePopup(qot::io::CFileId(kLayout));
  mShown = false;
  if (mFiltering)
    if (CGameStates* states = game::GetGameStatesService()) states->RemoveActionFilter(CGameStates::TFilter(&CRatingPrompt::Filter));
  mFiltering = false;
  if (mRegistered)
    if (gui::CGameDataManager* manager = GetGameDataManager()) manager->UnregisterProvider(this);
  mRegistered = false;
}

bool CRatingPrompt::Filter(const qot::HashStringNS& action) { return gPrompt && gPrompt->OnAction(action); }

bool CRatingPrompt::OnAction(const qot::HashStringNS& action) {
  if (!mShown) return false;
  if (action == NS(kRateAction)) {
    mCounters.mRated = true;
    char application[32];
    sal::SPrintf(application, s32(sizeof(application)), "%d", mSetup.mAppId);
    Platform_OpenStorePage(application);
  } else if (action == NS(kCancelAction)) {
    mCounters.mDeclined = true;
  } else if (action == NS(kRemindAction)) {
    mCounters.mReminderRequest = Now();
  } else {
    return false;
  }
  std::printf("rate prompt: answered %s\n", action.c_str());
  std::fflush(stdout);
  SaveCounters();
  Hide();
  return true;
}

const char* CRatingPrompt::GetString(const gui::CGameDataQuery& query) {
  static constexpr const char* kKeys[5] = {"title", "message", "cancel", "rate", "remind"};
  for (u32 i = 0; i < 5; ++i)
    if (query.mKey == NS(kKeys[i])) return mShownTexts[i].c_str();
  return "";
}

// ---- the module ----

CRateAppNotificationsModule::~CRateAppNotificationsModule() {
  // The prompt lives with the module that set it up.
  CRatingPrompt::DestroyInstance();
}

TTypeKey CRateAppNotificationsModule::GetTypeId() { return dtl::TypeId<CRateAppNotificationsModule>::Id(); }

NS CRateAppNotificationsModule::GetName() { return kModuleName.Get(); }

int CRateAppNotificationsModule::Init() {
  mAppId = -1;
  return 1;
}

void CRateAppNotificationsModule::LoadConfiguration(const char* fileName, bool debug) {
  char path[resFileId::kMaxFullPath + 1];
  const s32 written = sal::SPrintf(path, s32(sizeof(path)), "data/qzb/%s", fileName ? fileName : "");
  res::CRes document;
  if (written < 0 || written >= s32(sizeof(path)) || !CHelper::LoadResFile(resFileId(path), document)) return;
  LoadConfiguration(resLock(&document), debug);
}

void CRateAppNotificationsModule::LoadConfiguration(const resLock& root, bool debug) {
  const resLock configuration = root.DictFind("NotificationsConfiguration");
  const resLock rate = configuration.GetType() == res::TYPE_DICT ? configuration.DictFind("RateApplication") : resLock();
  const auto text = [&](const char* key, const char* def) {
    const char* value = CellText(rate.DictFind(key));
    return value ? value : def;
  };
  const char* message = text("LocalizedMessageText", kDefaultMessage);
  const char* title = text("LocalizedMessageTitle", kDefaultTitle);
  const char* cancel = text("LocalizedCancelButton", kDefaultCancel);
  const char* rateButton = text("LocalizedRateButton", kDefaultRate);
  const char* remind = text("LocalizedRemindMeButton", kDefaultRemind);
  const u32 days = ReadUnsigned(rate.DictFind("DaysUntilPrompt"), 30);
  const u32 uses = ReadUnsigned(rate.DictFind("UsesUntilPrompt"), 20);
  const u32 remindDays = ReadUnsigned(rate.DictFind("DaysToRemind"), 1);
  const resLock significant = rate.DictFind("SignificalUntilPrompt");
  const s32 events = significant.GetType() == res::TYPE_UINT || significant.GetType() == res::TYPE_INT ? significant.GetInt() : -1;
  const resLock appId = rate.DictFind("AppId");
  if (appId.GetType() != res::TYPE_UINT) {
    std::fprintf(stderr, "rate prompt: no \"AppId\" in \"RateApplication\": the prompt is not set up\n");
    return;
  }
  mAppId = appId.GetInt();
  SetUpRatingPrompt(mAppId, title, message, cancel, rateButton, remind, days, uses, remindDays, events, debug);
}

void CRateAppNotificationsModule::SetUpRatingPrompt(s32 appId, const char* title, const char* message,
                                                    const char* cancel, const char* rate, const char* remind,
                                                    u32 daysUntilPrompt, u32 usesUntilPrompt, u32 daysBeforeReminding,
                                                    s32 significantEventsUntilPrompt, bool debug) {
  CRatingPrompt* prompt = CRatingPrompt::GetInstance();
  prompt->SetDebug(debug);
  TRatingPromptSetup setup;
  setup.mAppId = appId;
  setup.mTitle = title ? title : "";
  setup.mMessage = message ? message : "";
  setup.mCancelButton = cancel ? cancel : "";
  setup.mRateButton = rate ? rate : "";
  setup.mRemindButton = remind ? remind : "";
  setup.mDaysUntilPrompt = daysUntilPrompt;
  setup.mUsesUntilPrompt = usesUntilPrompt;
  setup.mDaysBeforeReminding = daysBeforeReminding;
  setup.mSignificantEventsUntilPrompt = significantEventsUntilPrompt;
  prompt->SetTranslation(&CRateAppNotificationsModule::TranslateForRatingPrompt);
  prompt->SetUp(setup);
  prompt->AppLaunched();
}

TPromptText CRateAppNotificationsModule::TranslateForRatingPrompt(const char* text) {
  if (!text || !text[0]) return TPromptText();
  const char* translated = CHelper::GetInstance()->Translate(NS(text));
  return TPromptText(translated ? translated : text);
}

}  // namespace qoz::social::notifications
