#include "gut/app/CDownloadNewContentModule.h"

#include "gfx/api/CAPI.h"
#include "gfx/api/GuiHandles.h"
#include "gut/CGameApp.h"
#include "gut/CGameStates.h"
#include "gut/CSaveStore.h"
#include "gut/GuiServices.h"
#include "qot/debug/assert.h"
#include "qot/hash/md5.h"
#include "qot/io/CFileSystem.h"
#include "qot/io/CPackagerFileSystem.h"
#include "qot/mem/CreateObjects.h"
#include "qot/modules/Services.h"
#include "qot/network.h"
#include "qot/ptable/CPropTable.h"
#include "qot/tasks/CQueueManager.h"
#include "res/CResManager.h"
#include "res/EditRes.h"
#include "res/ResModule.h"
#include "sal/ports.h"
#include "sal/device.h"
#include "sal/file.h"
#include "sal/paths.h"

namespace qoz::gut::app {
namespace {

using NS = qot::HashStringNS;
using CS = qot::HashStringCS;
using qot::io::CFileId;
using qot::io::CPath;

constexpr const char* kErrorAction = "DownloadingNewContentData_Error";
constexpr const char* kTempSuffix = ".part";
// A name leaves room for the temporary suffix within the file system's 255 bytes a name.
constexpr u32 kMaxFileName = 255 - 5;
constexpr u32 kMaxLanguage = 32;

bool gPlainLoopback = false;
CDownloadNewContentModule::TFreeSpaceFn gFreeSpace = nullptr;

u64 FreeSpace() { return gFreeSpace ? gFreeSpace() : sal::GetFreeDiskSpace(); }

template <class T, class... Args>
T* Create(Args&&... args) {
  return cfg::CreateObject<T>(0, cfg::TMemoryMonitorInfo(), static_cast<Args&&>(args)...);
}

char Lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

bool StartsWithNoCase(const char* text, const char* prefix) {
  for (; *prefix; ++text, ++prefix)
    if (Lower(*text) != *prefix) return false;
  return true;
}

bool IsPlainFileName(const char* name) { return qot::io::CFileName::IsPlain(name, kMaxFileName); }

bool IsPlainLanguage(const char* code) {
  if (!code) return false;
  u32 n = 0;
  for (const char* p = code; *p; ++p, ++n) {
    const char c = *p;
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    if (!ok || n >= kMaxLanguage) return false;
  }
  return true;
}

// https (checked by the TLS socket), or plain http to the loopback address when tests allow it.
bool IsAllowedUrl(const char* url) {
  if (!url) return false;
  if (StartsWithNoCase(url, "https://")) {
    const char c = url[8];
    return c && c != '/' && c != ':' && c != '?';
  }
  if (gPlainLoopback && StartsWithNoCase(url, "http://127.0.0.1")) {
    const char c = url[16];
    return c == '\0' || c == ':' || c == '/';
  }
  return false;
}

s32 HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = Lower(c);
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Exactly 32 hexadecimal digits of either case, first byte first.
bool ParseDigest(const char* text, qot::THashValue<4>& out) {
  out = qot::THashValue<4>();
  if (!text) return false;
  for (u32 i = 0; i < 32; ++i)
    if (!text[i] || HexDigit(text[i]) < 0) return false;
  if (text[32]) return false;
  for (u32 i = 0; i < 16; ++i) {
    const u32 byte = u32(HexDigit(text[2 * i]) << 4 | HexDigit(text[2 * i + 1]));
    out.mWords[i >> 2] |= byte << ((i & 3) * 8);
  }
  return true;
}

void DigestText(const qot::THashValue<4>& digest, char out[33]) {
  static const char kHex[] = "0123456789abcdef";
  for (u32 i = 0; i < 16; ++i) {
    out[2 * i] = kHex[digest.Byte(i) >> 4];
    out[2 * i + 1] = kHex[digest.Byte(i) & 15];
  }
  out[32] = '\0';
}

bool IsZero(const qot::THashValue<4>& digest) { return digest == qot::THashValue<4>(); }

dtl::string NativePath(const CFileId& id) {
  const char* path = id.GetFullPath();
  return dtl::string(path ? path : "");
}

bool NativeSize(const dtl::string& path, u32& size) {
  salHandle file;
  if (path.empty() || !sal::FileOpen(file, path.c_str(), sal::FILE_MODE_READ)) return false;
  size = sal::FileGetSize(file);
  sal::FileClose(file);
  return true;
}

CPath CachesFolder() { return CPath::Normalize(sal::GetCachePath()); }

// A file argument: a resource file id, a hashed name or a text; without a folder it lies in the
// caches folder.
CFileId ArgFileId(const CPropTable& args, const char* name) {
  const NS key(name);
  resFileId id;
  if (const resFileId* f = args.FindValue<resFileId>(key)) id = *f;
  else if (const NS* n = args.FindValue<NS>(key)) id = resFileId(n->c_str());
  else if (const CS* c = args.FindValue<CS>(key)) id = resFileId(c->c_str());
  else if (const char* const* t = args.FindValue<const char*>(key)) id = resFileId(*t ? *t : "");
  CFileId file = id.GetFileId();
  if (!file.IsEmpty() && file.GetPath().IsEmpty()) file.SetPath(CachesFolder());
  return file;
}

NS ArgId(const CPropTable& args, const char* name) {
  const NS key(name);
  if (const NS* n = args.FindValue<NS>(key)) return *n;
  if (const CS* c = args.FindValue<CS>(key)) return NS(c->c_str());
  if (const char* const* t = args.FindValue<const char*>(key)) return NS(*t ? *t : "");
  return NS();
}

bool ArgUInt(const CPropTable& args, const char* name, u32& out) {
  const NS key(name);
  if (const u32* v = args.FindValue<u32>(key)) {
    out = *v;
    return true;
  }
  return false;
}

// The resource through the application's engine, else the resource manager; then the same file name
// in the caches folder.
resLock LockOne(const CFileId& id) {
  if (id.IsEmpty()) return resLock();
  const resFileId file(id);
  if (CGameApp* app = CGameApp::GetInstance())
    if (CEngine* engine = app->GetEngine()) return engine->LockResource(file);
  res::CResManager* manager = qot::GetResManager();
  return manager ? resLock(manager->Load(file)) : resLock();
}

resLock LockConfig(const CFileId& id) {
  resLock lock = LockOne(id);
  if (lock.IsValid()) return lock;
  const CFileId cached(CachesFolder(), id.GetFileName());
  return cached == id ? lock : LockOne(cached);
}

CGameStates* AppStates() {
  CGameApp* app = CGameApp::GetInstance();
  return app ? app->GetService<CGameStates>() : nullptr;
}

struct TMounted {
  qot::io::IFileSystem* mPackage = nullptr;
  TFile mFile;
};

}  // namespace

// The run's state; also the persistent data provider of the downloaded-files list.
struct CDownloadNewContentModule::TData : gui::IGameDataProvider {
  qot::HashStringNS GetName() override { return NS(kName); }
  bool IsPersistent() override { return true; }
  void OnRegister(gui::CGameDataManager* manager) override { mManager = manager; }

  bool mActive = false;
  bool mCancelRequested = false;
  bool mError = false;
  u32 mTotalBytes = 0;
  u32 mPresentBytes = 0;
  u32 mDownloadedBytes = 0;
  u32 mCurrentBytes = 0;
  u32 mBuckets[5] = {};
  s32 mBucketIndex = 0;
  s32 mBucketMs = 0;
  s32 mFilledBuckets = 0;
  bool mStartNext = false;
  salHandle mOutput;
  dtl::string mOutputPath;
  qot::MD5 mDigest;
  dtl::string mLanguage;
  dtl::vector<TFile> mPending;
  dtl::vector<TFile> mMountable;
  dtl::vector<TFile> mDownloaded;
  dtl::vector<TMounted> mMounted;
  NS mSuccessAction;
  NS mCancelAction;
  dtl::vector<CPath> mSearchFolders;
  s32 mSilenceMs = kSilenceMs;
  u32 mMaxTries = 0;
  u32 mTries = 0;
  bool mHttp11 = false;
  CGameStates* mStates = nullptr;
  gui::CGameDataManager* mManager = nullptr;

  // The folder is the first search folder that holds the file, else the caches folder.
  CFileId Locate(const char* name) const {
    for (const CPath& folder : mSearchFolders) {
      const CFileId id(folder, qot::io::CFileName(name));
      u32 size = 0;
      if (NativeSize(NativePath(id), size)) return id;
    }
    return CFileId(CachesFolder(), qot::io::CFileName(name));
  }

  bool ParseEntry(const resLock& entry, const char* baseUrl, TFile& out) const {
    if (!CDownloadNewContentModule::ReadFileEntry(entry, baseUrl, out)) return false;
    out.mFileId = Locate(out.mFileId.GetFileName().GetFullName().c_str());
    return true;
  }

  const TFile* FindDownloaded(const qot::io::CFileName& name) const {
    for (const TFile& f : mDownloaded)
      if (f.mFileId.GetFileName() == name) return &f;
    return nullptr;
  }

  bool IsValid(const TFile& file) const {
    u32 size = 0;
    if (!NativeSize(NativePath(file.mFileId), size)) return false;
    if (file.mSize == 0) return true;
    if (size != file.mSize) return false;
    // Without a digest in the configuration the size is all there is to check.
    if (IsZero(file.mDigest)) return true;
    const TFile* known = FindDownloaded(file.mFileId.GetFileName());
    return known && known->mSize == file.mSize && known->mDigest == file.mDigest;
  }

  void DiscardOutput() {
    if (mOutput.mType) sal::FileClose(mOutput);
    if (!mOutputPath.empty()) sal::FileDelete(mOutputPath.c_str());
    mOutputPath.clear();
  }

  // The body received so far goes to the open file and into its digest.
  bool WriteBody(qotHttpResult& http) {
    u32 n = 0;
    const u8* bytes = http.GetBody(n);
    if (!n) return true;
    if (s32(n) != sal::FileWrite(mOutput, bytes, s32(n))) return false;
    mDigest.Update(bytes, n);
    mBuckets[mBucketIndex] += n;
    return true;
  }

  // Downloads always land in the caches folder, which is searched first: a copy shipped in the
  // bundle folder is never written over (it may be read-only).
  static CFileId DownloadTarget(const TFile& file) { return CFileId(CachesFolder(), file.mFileId.GetFileName()); }

  bool OpenOutput(const TFile& file) {
    DiscardOutput();
    mOutputPath = NativePath(DownloadTarget(file));
    if (mOutputPath.empty()) return false;
    mOutputPath.append(kTempSuffix);
    return sal::FileOpen(mOutput, mOutputPath.c_str(), sal::FILE_MODE_WRITE);
  }

  void ClearCounters() {
    mTotalBytes = mPresentBytes = mDownloadedBytes = mCurrentBytes = 0;
    for (u32& b : mBuckets) b = 0;
    mBucketIndex = mBucketMs = mFilledBuckets = 0;
  }
};

// --- Settings ------------------------------------------------------------------------------------

void CDownloadNewContentModule::SetPlainHttpLoopbackAllowed(bool allowed) { gPlainLoopback = allowed; }
void CDownloadNewContentModule::SetFreeSpaceSource(TFreeSpaceFn source) { gFreeSpace = source; }

qot::io::CFileId CDownloadNewContentModule::GetDownloadFolder() { return CFileId(CachesFolder(), qot::io::CFileName()); }

// --- Life ----------------------------------------------------------------------------------------

CDownloadNewContentModule::CDownloadNewContentModule() {
  mData = Create<TData>();
  if (!mData) return;
  mData->mSearchFolders.push_back(CachesFolder());
  mData->mSearchFolders.push_back(CPath::Normalize(sal::GetBundlePath()));
  mData->mSuccessAction = NS("DownloadingNewContentData_Finished");
  mData->mCancelAction = NS("DownloadingNewContentData_Cancel");
  if (gui::CGameDataManager* data = GetGameDataManager()) data->RegisterProvider(mData);
  RegisterTriggers();
  LoadRecord();
}

CDownloadNewContentModule::~CDownloadNewContentModule() {
  UnregisterTriggers();
  ReleaseConnection();
  if (!mData) return;
  mData->DiscardOutput();
  UnmountAll();
  if (mData->mManager && mData->mManager == GetGameDataManager()) mData->mManager->UnregisterProvider(mData);
  cfg::DestroyObject(0, mData);
  mData = nullptr;
}

void CDownloadNewContentModule::RegisterTriggers() {
  CGameStates* states = AppStates();
  if (!states || !mData) return;
  mData->mStates = states;
  using TWith = gut::TTriggerCallback::TWithTable;
  using TPlain = gut::TTriggerCallback::TPlain;
  states->RegisterTrigger(NS("SetDownloadConfigFiles"), TWith(this, &CDownloadNewContentModule::SetDownloadConfigFiles));
  states->RegisterTrigger(NS("StartDownload"), TWith(this, &CDownloadNewContentModule::StartDownload));
  states->RegisterTrigger(NS("VerifyDownload"), TWith(this, &CDownloadNewContentModule::VerifyDownload));
  states->RegisterTrigger(NS("MountDownload"), TWith(this, &CDownloadNewContentModule::MountDownload));
  states->RegisterTrigger(NS("CheckDownloadSize"), TWith(this, &CDownloadNewContentModule::CheckDownloadSize));
  states->RegisterTrigger(NS("CheckDownloadCapability"), TWith(this, &CDownloadNewContentModule::CheckDownloadCapability));
  states->RegisterTrigger(NS("CheckInternetReachability"), TPlain(this, &CDownloadNewContentModule::CheckInternetReachability));
  states->RegisterTrigger(NS("UserCancelDownload"), TPlain(this, &CDownloadNewContentModule::UserCancelDownload));
  states->RegisterTrigger(NS("ResetTries"), TWith(this, &CDownloadNewContentModule::ResetTries));
  states->RegisterTrigger(NS("IncreaseTries"), TWith(this, &CDownloadNewContentModule::IncreaseTries));
  states->RegisterTrigger(NS("CheckAvailableRAM"), TWith(this, &CDownloadNewContentModule::CheckAvailableRAM));
}

void CDownloadNewContentModule::UnregisterTriggers() {
  if (!mData || !mData->mStates) return;
  CGameStates* states = AppStates();
  // A service that is gone took the triggers with it.
  if (states == mData->mStates) {
    for (const char* name : {"SetDownloadConfigFiles", "StartDownload", "VerifyDownload", "MountDownload",
                             "CheckDownloadSize", "CheckDownloadCapability", "CheckInternetReachability",
                             "UserCancelDownload", "ResetTries", "IncreaseTries", "CheckAvailableRAM"})
      states->UnregisterTrigger(NS(name));
  }
  mData->mStates = nullptr;
}

int CDownloadNewContentModule::Init() {
  if (CGameApp* app = CGameApp::GetInstance())
    if (CEngine* engine = app->GetEngine()) engine->FreezeScene(true);
  const gfxGuiLayer scene = gfx::CAPI::GetGui().FindLayer(NS("SceneDraw"));
  for (u32 i = 0; i < scene.GetObjectCount(); ++i) scene.GetObject(i).SetVisible(0);
  qot::CQueueManager::SetTimeBudget(100);
  return 1;
}

void CDownloadNewContentModule::End() {
  const gfxGuiLayer scene = gfx::CAPI::GetGui().FindLayer(NS("SceneDraw"));
  for (u32 i = 0; i < scene.GetObjectCount(); ++i) scene.GetObject(i).SetVisible(1);
  if (CGameApp* app = CGameApp::GetInstance())
    if (CEngine* engine = app->GetEngine()) engine->FreezeScene(false);
  qot::CQueueManager::SetTimeBudget(10);
  ResetRun();
}

void CDownloadNewContentModule::ResetRun() {
  ReleaseConnection();
  if (!mData) return;
  mData->DiscardOutput();
  mData->mPending.clear();
  mData->mMountable.clear();
  mData->ClearCounters();
  mData->mActive = mData->mCancelRequested = mData->mError = false;
  mData->mStartNext = false;
}

// The connection goes with its last handle; a report under way holds its own until it returns.
void CDownloadNewContentModule::ReleaseConnection() {
  mConnection.Reset();
  mRequest.Reset();
}

void CDownloadNewContentModule::SetEnabled(bool enabled) {
  CGameApp* app = CGameApp::GetInstance();
  CGameModuleManager* modules = app ? app->GetModuleManager() : nullptr;
  if (!modules) return;
  const u32 index = modules->FindModule(this);
  if (index == CGameModuleManager::kNoModule) return;
  if (enabled) modules->EnableModule(index);
  else modules->DisableModule(index);
}

void CDownloadNewContentModule::Raise(const char* action) { Raise(NS(action)); }

void CDownloadNewContentModule::Raise(const NS& action) {
  if (!mData || action.IsEmpty()) return;
  CGameStates* states = AppStates();
  if (states && states == mData->mStates) states->RaiseAction(action);
}

// --- Figures -------------------------------------------------------------------------------------

u32 CDownloadNewContentModule::GetTotalBytes() const { return mData ? mData->mTotalBytes : 0; }
u32 CDownloadNewContentModule::GetDownloadedBytes() const {
  return mData ? mData->mDownloadedBytes + mData->mCurrentBytes : 0;
}
u32 CDownloadNewContentModule::GetPresentBytes() const { return mData ? mData->mPresentBytes : 0; }

u32 CDownloadNewContentModule::GetDownloadSpeed() const {
  if (!mData) return 0;
  // Five buckets: at most four complete ones besides the one being filled.
  const s32 count = mData->mFilledBuckets < 4 ? mData->mFilledBuckets : 4;
  if (count <= 0) return 0;
  u64 sum = 0;
  for (s32 k = 1; k <= count; ++k) sum += mData->mBuckets[(mData->mBucketIndex + 5 - k) % 5];
  return u32(sum / u64(count));
}

bool CDownloadNewContentModule::IsActive() const { return mData && mData->mActive; }
u32 CDownloadNewContentModule::GetPendingCount() const { return mData ? mData->mPending.size() : 0; }
u32 CDownloadNewContentModule::GetMountedCount() const { return mData ? mData->mMounted.size() : 0; }
const TFile& CDownloadNewContentModule::GetMounted(u32 i) const { return mData->mMounted[i].mFile; }
const dtl::vector<TFile>& CDownloadNewContentModule::GetDownloaded() const { return mData->mDownloaded; }
const char* CDownloadNewContentModule::GetLanguage() const { return mData ? mData->mLanguage.c_str() : ""; }

// --- Configurations ------------------------------------------------------------------------------

bool CDownloadNewContentModule::LoadConfiguration(const CFileId& config, const CFileId& extra) {
  TData& d = *mData;
  d.mPending.clear();
  const resLock root = LockConfig(config);
  if (root.GetType() != res::TYPE_DICT) return false;
  const resLock list = root.DictFind("ExtraContent");
  const resLock base = root.DictFind("BaseUrl");
  if (!list.IsValid() || !base.IsValid()) return false;
  d.mSuccessAction = root.DictFind("OnSuccess").AsId(NS("DownloadingNewContentData_Finished"));
  d.mCancelAction = root.DictFind("OnCancel").AsId(NS("DownloadingNewContentData_Cancel"));
  const char* baseUrl = base.AsString("");
  // The web service may listen elsewhere than the settings say: a test's own, on a free port.
  char moved[1024];
  if (baseUrl[0] && sal::OverrideAddressPort(sal::kServicesPortVariable, baseUrl, moved, sizeof moved)) baseUrl = moved;
  d.mHttp11 = root.DictFind("Http11").AsBool(false);
  if (!baseUrl[0] || list.GetType() != res::TYPE_ARRAY) return false;

  dtl::vector<resLock> lists;
  lists.push_back(list);
  const resLock extraRoot = extra.IsEmpty() ? resLock() : LockConfig(extra);
  if (extraRoot.GetType() == res::TYPE_DICT) {
    const resLock extraList = extraRoot.DictFind("ExtraContent");
    if (extraList.GetType() == res::TYPE_ARRAY) lists.push_back(extraList);
  }
  for (const resLock& files : lists) {
    for (u32 i = 0; i < files.GetSize(); ++i) {
      TFile file;
      // One entry that cannot be trusted spoils the run: nothing of it is fetched or mounted.
      if (!d.ParseEntry(files.Item(i), baseUrl, file)) {
        d.mPending.clear();
        return false;
      }
      d.mTotalBytes += file.mSize;
      if (file.mSize != 0 && d.IsValid(file)) d.mPresentBytes += file.mSize;
      else d.mPending.push_back(file);
    }
  }
  return true;
}

bool CDownloadNewContentModule::VerifyList(const CFileId& id, bool required) {
  const resLock root = LockConfig(id);
  if (!root.IsValid()) return !required;
  if (root.GetType() != res::TYPE_DICT) return false;
  const resLock files = root.DictFind("ExtraContent");
  if (files.GetType() != res::TYPE_ARRAY) return false;
  for (u32 i = 0; i < files.GetSize(); ++i) {
    TFile file;
    if (!mData->ParseEntry(files.Item(i), nullptr, file) || !mData->IsValid(file)) return false;
    if (file.mMount && file.mFileId.GetExtension() == CS("pakh")) mData->mMountable.push_back(file);
  }
  return true;
}

bool CDownloadNewContentModule::Verify(const CFileId& config, const CFileId& extra) {
  mData->mMountable.clear();
  if (config.IsEmpty()) return false;
  return VerifyList(config, true) && (extra.IsEmpty() || VerifyList(extra, false));
}

// --- Mounting ------------------------------------------------------------------------------------

void CDownloadNewContentModule::Mount(const TFile& file) {
  TData& d = *mData;
  for (const TMounted& m : d.mMounted)
    if (m.mFile.mFileId == file.mFileId && m.mFile.mDigest == file.mDigest) return;
  CGameApp* app = CGameApp::GetInstance();
  dtl::string platform(app ? app->GetPlatform().c_str() : "");
  if (file.mLocalized && !d.mLanguage.empty()) {
    platform.append("_");
    platform.append(d.mLanguage.c_str());
  }
  CFileId header = file.mFileId;
  header.SetExtension(CS("pak"));
  qot::io::CPackagerFileSystem* package =
      qot::io::CPackagerFileSystem::Open(header, CPath::Normalize(platform.c_str()), d.mSearchFolders);
  if (!package) return;
  qot::io::CFileSystem::Instance()->Mount(CPath::Normalize("data"), file.mLocalized ? 2 : 0, package);
  TMounted mounted;
  mounted.mPackage = package;
  mounted.mFile = file;
  d.mMounted.push_back(mounted);
}

void CDownloadNewContentModule::MountAll() {
  const dtl::vector<TFile> files = mData->mMountable;
  for (const TFile& f : files) Mount(f);
}

void CDownloadNewContentModule::UnmountAll() {
  qot::io::CFileSystem* files = qot::io::CFileSystem::Peek();
  for (u32 i = mData->mMounted.size(); i-- > 0;) {
    if (files) files->UnmountAndDestroy(mData->mMounted[i].mPackage);
    else cfg::DestroyObject(0, mData->mMounted[i].mPackage);
  }
  mData->mMounted.clear();
}

void CDownloadNewContentModule::SetLanguage(const char* code) {
  if (!mData || !IsPlainLanguage(code)) return;
  if (mData->mLanguage == dtl::string(code)) return;
  mData->mLanguage = code;
  bool localized = false;
  for (const TMounted& m : mData->mMounted) localized = localized || m.mFile.mLocalized;
  if (!localized) return;
  dtl::vector<TFile> files;
  for (const TMounted& m : mData->mMounted) files.push_back(m.mFile);
  UnmountAll();
  for (const TFile& f : files) Mount(f);
  static bool reported = false;
  if (!reported) {
    reported = true;
    QOZ_ASSERT_MSG(false, "reloading the GUI's layouts: no GUI system runs");
  }
}

// --- The record ----------------------------------------------------------------------------------

bool CDownloadNewContentModule::ReadFileEntry(const resLock& entry, const char* baseUrl, TFile& out) {
  if (entry.GetType() != res::TYPE_DICT) return false;
  const char* name = entry.DictFind("file").AsString("");
  if (!IsPlainFileName(name)) return false;
  out = TFile();
  out.mFileId = CFileId(CachesFolder(), qot::io::CFileName(name));
  const resLock md5 = entry.DictFind("md5");
  if (md5.IsValid() && !ParseDigest(md5.AsString(nullptr), out.mDigest)) return false;
  out.mSize = entry.DictFind("size").AsUInt(0);
  out.mDelayWrite = entry.DictFind("delaywrite").AsBool(false);
  out.mMount = entry.DictFind("mount").AsBool(false);
  out.mLocalized = entry.DictFind("localized").AsBool(false);
  // What gets mounted is checked byte for byte.
  if (out.mMount && (out.mSize == 0 || IsZero(out.mDigest))) return false;
  if (baseUrl) {
    out.mUri = entry.DictFind("BaseUrl").AsString(baseUrl);
    out.mUri.append(entry.DictFind("uri").AsString(""));
    if (!IsAllowedUrl(out.mUri.c_str())) return false;
  }
  return true;
}

void CDownloadNewContentModule::ReadRecord(const resLock& list, dtl::vector<TFile>& out) {
  if (list.GetType() != res::TYPE_ARRAY) return;
  for (u32 i = 0; i < list.GetSize(); ++i) {
    const resLock entry = list.Item(i);
    const char* name = entry.DictFind("file").AsString("");
    if (!IsPlainFileName(name)) continue;
    TFile file;
    file.mFileId = CFileId(CachesFolder(), qot::io::CFileName(name));
    bool known = false;
    for (const TFile& f : out) known = known || f.mFileId.GetFileName() == file.mFileId.GetFileName();
    if (known) continue;
    const resLock md5 = entry.DictFind("md5");
    if (md5.IsValid() && !ParseDigest(md5.AsString(nullptr), file.mDigest)) continue;
    file.mSize = entry.DictFind("size").AsUInt(0);
    file.mMount = entry.DictFind("mount").AsBool(false);
    file.mLocalized = entry.DictFind("localized").AsBool(false);
    out.push_back(file);
  }
}

void CDownloadNewContentModule::LoadRecord() {
  res::CRes record;
  resLock list;
  if (CSaveStore::LoadFile(resFileId(kSaveFile), record)) {
    list = resLock(&record).DictFind("downloaded_files");
  } else if (CSaveStore::LoadFile(resFileId("save/settings.dat"), record)) {
    list = resLock(&record).DictFind(kName).DictFind("downloaded_files");
  }
  ReadRecord(list, mData->mDownloaded);
  for (TFile& f : mData->mDownloaded) f.mFileId = mData->Locate(f.mFileId.GetFileName().GetFullName().c_str());
}

void CDownloadNewContentModule::SaveRecord() {
  res::EditRes tree;
  res::CEditResRef root = tree.GetRoot();
  res::CEditResRef list = root.AddPair(NS("downloaded_files"), res::TYPE_ARRAY).value;
  for (const TFile& f : mData->mDownloaded) {
    if (f.mSize == 0 || IsZero(f.mDigest)) continue;
    res::CEditResRef entry = list.Add(res::TYPE_DICT).element;
    const qot::io::CFileName::TString name = f.mFileId.GetFileName().GetFullName();
    entry.AddPair(NS("file"), res::StrData(name.c_str()));
    entry.AddPair(NS("size"), f.mSize);
    entry.AddPair(NS("mount"), NS(f.mMount ? "true" : "false"));
    entry.AddPair(NS("localized"), NS(f.mLocalized ? "true" : "false"));
    char digest[33];
    DigestText(f.mDigest, digest);
    entry.AddPair(NS("md5"), res::StrData(digest));
  }
  res::CRes flat;
  if (res::EditRes::ToRes(tree, flat)) CSaveStore::WriteFile(resFileId(kSaveFile), flat);
}

// --- A run ---------------------------------------------------------------------------------------

void CDownloadNewContentModule::Fail() {
  mData->mCancelRequested = false;
  mData->mError = true;
  ReleaseConnection();
  mData->DiscardOutput();
}

void CDownloadNewContentModule::StartNextFile() {
  TData& d = *mData;
  ReleaseConnection();
  d.DiscardOutput();
  d.mStartNext = false;
  if (d.mPending.empty()) return;
  const TFile& file = d.mPending.back();
  qot::THttpRequestDesc desc;
  desc.mProtocol = d.mHttp11 ? "HTTP/1.1" : "HTTP/1.0";
  desc.mTimeOut = file.mSize == 0 ? 5000 : file.mSize <= 262144 ? 15000 : 60000;
  desc.mMaxAttempts = 3;
  desc.mSpare = 1000;
  const bool made = IsAllowedUrl(file.mUri.c_str()) && qot::StartHttpRequest(mRequest, file.mUri.c_str(), desc) &&
                    mConnection.Request(mRequest, qotNetConnectionHttp::TResultDelegate(this, &CDownloadNewContentModule::OnHttp),
                                        0, nullptr, 0);
  d.mDigest.Init();
  d.mCurrentBytes = 0;
  if (!made) {
    ReleaseConnection();
    d.mActive = false;
    Raise(kErrorAction);
    // Nothing more will come for this run: the scene is not left frozen.
    SetEnabled(false);
    return;
  }
  if (!file.mDelayWrite && !d.OpenOutput(file)) Fail();
}

void CDownloadNewContentModule::OnHttp(qotNetConnectionHttp& connection, qotNetConnectionHttp::EResult result,
                                       qotHttpResult* http, void*) {
  if (!mData || connection.Get() != mConnection.Get() || mData->mError || mData->mPending.empty()) return;
  TData& d = *mData;
  d.mSilenceMs = kSilenceMs;
  switch (result) {
    case qotNetConnectionHttp::eResult_Connected: {
      // A new attempt reads a new answer: what an earlier one wrote is thrown away.
      const TFile& file = d.mPending.back();
      d.mDigest.Init();
      d.mCurrentBytes = 0;
      if (!file.mDelayWrite && !d.OpenOutput(file)) {
        Fail();
        return;
      }
      connection.Start();
      break;
    }
    case qotNetConnectionHttp::eResult_MoreData:
      if (http) OnBody(*http);
      break;
    case qotNetConnectionHttp::eResult_Complete:
      if (http) OnComplete(*http);
      break;
    default:
      // Failures, time-outs and answers other than 200: nothing of this answer is kept.
      Fail();
      break;
  }
}

void CDownloadNewContentModule::OnBody(qotHttpResult& http) {
  TData& d = *mData;
  const TFile& file = d.mPending.back();
  // A body longer than the file is refused as soon as it shows, whether announced or received.
  if (file.mSize != 0 && (http.GetContentLength() > s32(file.mSize) || u32(http.GetReceived()) > file.mSize)) {
    Fail();
    return;
  }
  if (file.mDelayWrite) return;
  if (!d.WriteBody(http)) {
    Fail();
    return;
  }
  d.mCurrentBytes = u32(http.GetReceived());
  http.ClearBody();
}

void CDownloadNewContentModule::OnComplete(qotHttpResult& http) {
  TData& d = *mData;
  const TFile file = d.mPending.back();
  const u32 received = u32(http.GetReceived());
  if (file.mSize != 0 && received != file.mSize) {
    Fail();
    return;
  }
  if (file.mDelayWrite && !d.OpenOutput(file)) {
    Fail();
    return;
  }
  if (!d.WriteBody(http)) {
    Fail();
    return;
  }
  http.ClearBody();
  sal::FileClose(d.mOutput);
  qot::THashValue<4> digest;
  d.mDigest.Final(digest);
  if (!IsZero(file.mDigest) && digest != file.mDigest) {
    Fail();
    return;
  }
  // Only now does the new copy take the old one's place.
  const dtl::string target = NativePath(TData::DownloadTarget(file));
  if (!sal::FileRename(d.mOutputPath.c_str(), target.c_str())) {
    Fail();
    return;
  }
  d.mOutputPath.clear();
  d.mDownloadedBytes += file.mSize;
  d.mCurrentBytes = 0;
  bool replaced = false;
  TFile done = file;
  done.mFileId = TData::DownloadTarget(file);
  for (TFile& known : d.mDownloaded)
    if (known.mFileId.GetFileName() == done.mFileId.GetFileName()) {
      known = done;
      replaced = true;
      break;
    }
  if (!replaced && done.mSize != 0) d.mDownloaded.push_back(done);
  d.mPending.pop_back();
  SaveRecord();
  ReleaseConnection();
  if (!d.mPending.empty()) d.mStartNext = true;
}

void CDownloadNewContentModule::Update(u32 ms) {
  if (!mData) return;
  TData& d = *mData;
  if (d.mStartNext) StartNextFile();
  if (s32(ms) > d.mSilenceMs) {
    d.mSilenceMs = kSilenceMs;
    if (!IsNetworkAvailable()) d.mError = true;
  } else {
    d.mSilenceMs -= s32(ms);
  }
  if (d.mBucketMs + s32(ms) < 1000) {
    d.mBucketMs += s32(ms);
  } else {
    d.mBucketIndex = (d.mBucketIndex + 1) % 5;
    d.mBuckets[d.mBucketIndex] = 0;
    d.mBucketMs = s32(ms);
    if (d.mFilledBuckets < 5) ++d.mFilledBuckets;
  }
  if (d.mError) {
    SetEnabled(false);
    // A module not in the manager has no End to run: the run is reset here.
    ResetRun();
    Raise(kErrorAction);
    return;
  }
  if (d.mActive && (d.mPending.empty() || d.mCancelRequested)) {
    const bool cancelled = d.mCancelRequested;
    const NS success = d.mSuccessAction;
    const NS cancel = d.mCancelAction;
    SetEnabled(false);
    ResetRun();
    if (Verify(mConfigFile, mExtraFile)) {
      MountAll();
      d.mMountable.clear();
      Raise(cancelled ? cancel : success);
    } else {
      d.mMountable.clear();
      Raise(kErrorAction);
    }
  }
}

// --- Script functions ----------------------------------------------------------------------------

void CDownloadNewContentModule::SetDownloadConfigFiles(const CPropTable& args) {
  mConfigFile = ArgFileId(args, "file");
  mExtraFile = ArgFileId(args, "extra");
}

void CDownloadNewContentModule::StartDownload(const CPropTable& args) {
  if (!mData) return;
  mConfigFile = ArgFileId(args, "file");
  mExtraFile = ArgFileId(args, "extra");
  if (mConfigFile.IsEmpty() || mData->mActive) return;
  mData->ClearCounters();
  mData->mError = false;
  if (LoadConfiguration(mConfigFile, mExtraFile)) {
    mData->mActive = true;
    mData->mCancelRequested = false;
    if (!mData->mPending.empty()) StartNextFile();
  } else {
    mData->mError = true;
  }
  // A start that failed at once has already said so and stays off.
  if (mData->mActive || mData->mError) SetEnabled(true);
}

void CDownloadNewContentModule::VerifyDownload(const CPropTable& args) {
  if (!mData) return;
  CFileId config = ArgFileId(args, "file");
  CFileId extra = ArgFileId(args, "extra");
  if (config.IsEmpty()) {
    config = mConfigFile;
    extra = mExtraFile;
  }
  bool ok = Verify(config, extra);
  if (ok && !mData->mMounted.empty()) {
    ok = mData->mMounted.size() == mData->mMountable.size();
    for (u32 i = 0; ok && i < mData->mMounted.size(); ++i)
      ok = mData->mMounted[i].mFile.mFileId == mData->mMountable[i].mFileId &&
           mData->mMounted[i].mFile.mDigest == mData->mMountable[i].mDigest;
  }
  mData->mMountable.clear();
  Raise(ok ? "VERIFY_OK" : "VERIFY_ERROR");
}

void CDownloadNewContentModule::MountDownload(const CPropTable& args) {
  if (!mData) return;
  const CFileId config = ArgFileId(args, "file");
  const CFileId extra = ArgFileId(args, "extra");
  const bool ok = Verify(config, extra);
  if (ok) MountAll();
  mData->mMountable.clear();
  Raise(ok ? "MOUNT_OK" : "MOUNT_FAIL");
}

void CDownloadNewContentModule::CheckDownloadSize(const CPropTable& args) {
  u32 size = 0;
  ArgUInt(args, "size", size);
  Raise(u64(size) < FreeSpace() ? "CheckInInternetAvailable" : "NotEnoughFreeSpace");
}

void CDownloadNewContentModule::CheckDownloadCapability(const CPropTable& args) {
  if (!mData) return;
  const CFileId config = ArgFileId(args, "file");
  const CFileId extra = ArgFileId(args, "extra");
  if (config.IsEmpty() || mData->mActive) return;
  if (LoadConfiguration(config, extra)) {
    u64 needed = kCapabilityMargin;
    for (const TFile& f : mData->mPending) needed += f.mSize;
    Raise(needed < FreeSpace() ? "CheckInInternetAvailable" : "NotEnoughFreeSpace");
  } else {
    // A flow waiting for the answer must not wait for ever on a configuration it cannot read.
    Raise(kErrorAction);
  }
  mData->mPending.clear();
}

void CDownloadNewContentModule::CheckInternetReachability() {
  Raise(IsNetworkAvailable() ? "Download" : "InternetUnreachable");
}

void CDownloadNewContentModule::UserCancelDownload() {
  if (mData) mData->mCancelRequested = true;
}

void CDownloadNewContentModule::ResetTries(const CPropTable& args) {
  if (!mData) return;
  u32 value = 0;
  mData->mMaxTries = ArgUInt(args, "maxValue", value) ? value : 0;
  mData->mTries = 0;
}

void CDownloadNewContentModule::IncreaseTries(const CPropTable& args) {
  if (!mData) return;
  ++mData->mTries;
  Raise(mData->mTries < mData->mMaxTries ? ArgId(args, "onSuccess") : ArgId(args, "onMaxExceded"));
}

void CDownloadNewContentModule::CheckAvailableRAM(const CPropTable&) { Raise("VERIFY_RAM_OK"); }

}  // namespace qoz::gut::app
