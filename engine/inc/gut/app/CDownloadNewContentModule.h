#pragma once
// qoz::gut::app::CDownloadNewContentModule ("DownloadNewContent"): fetches extra game content over
// HTTP after installation, checks every file by size and MD5 digest, remembers what it downloaded in
// "save/download.dat" and mounts the downloaded packages under "data". The states files drive it
// through its script functions; each check answers with a named action.
//
// What a download configuration names is outside data. A server must be reached over https (the
// TLS socket checks the chain and the host name); plain http is refused, except to 127.0.0.1 when
// SetPlainHttpLoopbackAllowed is on (tests). "file" is a plain file name of the caches folder, a
// mounted file needs its "size" and "md5", and "md5" is exactly 32 hexadecimal digits. A file is
// received under a temporary name and renamed into place only once the answer was a 200 of the
// expected size and digest, so a failed, cut or cancelled transfer leaves the old copy intact.
#include "gut/IGameModule.h"
#include "qot/dtl/string.h"
#include "qot/dtl/vector.h"
#include "qot/hash/THashValue.h"
#include "qot/io/CFileId.h"
#include "qot/net/http/qotNetConnectionHttp.h"
#include "qot/ptable/CPropTable.h"
#include "res/resLock.h"

namespace qoz::gut::app {

// One file of the content.
struct TFile {
  dtl::string mUri;
  qot::io::CFileId mFileId;
  qot::THashValue<4> mDigest;  // all zero: none
  u32 mSize = 0;               // 0: not given
  bool mDelayWrite = false;
  bool mMount = false;
  bool mLocalized = false;
};

class CDownloadNewContentModule final : public IGameModule {
 public:
  static constexpr const char* kName = "DownloadNewContent";
  static constexpr s32 kSilenceMs = 10000;
  static constexpr u32 kCapabilityMargin = 2097152;
  static constexpr const char* kSaveFile = "save/download.dat";

  // Registers the script functions with the application's game states and reads the downloaded-files
  // record.
  CDownloadNewContentModule();
  // Takes the script functions back, unmounts what it mounted (last first).
  ~CDownloadNewContentModule() override;

  int Init() override;
  void End() override;
  void Update(u32 ms) override;
  TTypeKey GetTypeId() override { return dtl::TypeId<CDownloadNewContentModule>::Id(); }
  qot::HashStringNS GetName() override { return qot::HashStringNS(kName); }

  // A file id whose folder is the caches folder (the downloaded-content folder).
  static qot::io::CFileId GetDownloadFolder();
  u32 GetTotalBytes() const;
  u32 GetDownloadedBytes() const;
  u32 GetPresentBytes() const;
  // Bytes per second over the complete one-second periods kept; 0 before the first.
  u32 GetDownloadSpeed() const;
  // The language of localized packages; a code other than letters, digits, "-" and "_" is refused.
  void SetLanguage(const char* code);
  const char* GetLanguage() const;

  bool IsActive() const;
  u32 GetPendingCount() const;
  u32 GetMountedCount() const;
  const TFile& GetMounted(u32 i) const;
  const dtl::vector<TFile>& GetDownloaded() const;
  const qot::io::CFileId& GetConfigFile() const { return mConfigFile; }
  const qotHttpRequest& GetRequest() const { return mRequest; }

  // Plain http to 127.0.0.1 (tests with a local server); off by default.
  static void SetPlainHttpLoopbackAllowed(bool allowed);
  // Where the free disk space is read from (tests); null restores the platform's.
  using TFreeSpaceFn = u64 (*)();
  static void SetFreeSpaceSource(TFreeSpaceFn source);

  // Every check below is also a script function of the same name.
  void SetDownloadConfigFiles(const CPropTable& args);
  void StartDownload(const CPropTable& args);
  void VerifyDownload(const CPropTable& args);
  void MountDownload(const CPropTable& args);
  void CheckDownloadSize(const CPropTable& args);
  void CheckDownloadCapability(const CPropTable& args);
  void CheckInternetReachability();
  void UserCancelDownload();
  void ResetTries(const CPropTable& args);
  void IncreaseTries(const CPropTable& args);
  void CheckAvailableRAM(const CPropTable& args);

  // The readers of outside documents. One entry of a configuration (with a base URL: a file to
  // fetch, whose URL must be one the module may reach), in the caches folder; false when it is refused.
  static bool ReadFileEntry(const resLock& entry, const char* baseUrl, TFile& out);
  // The "downloaded_files" array of the record: entries with a plain name and a well-formed digest,
  // each name once, appended to out.
  static void ReadRecord(const resLock& list, dtl::vector<TFile>& out);

  struct TData;

 private:
  void RegisterTriggers();
  void UnregisterTriggers();
  void Raise(const char* action);
  void Raise(const qot::HashStringNS& action);
  void SetEnabled(bool enabled);
  bool LoadConfiguration(const qot::io::CFileId& config, const qot::io::CFileId& extra);
  bool Verify(const qot::io::CFileId& config, const qot::io::CFileId& extra);
  bool VerifyList(const qot::io::CFileId& file, bool required);
  void MountAll();
  void Mount(const TFile& file);
  void UnmountAll();
  void StartNextFile();
  void ReleaseConnection();
  void Fail();
  void OnHttp(qotNetConnectionHttp& connection, qotNetConnectionHttp::EResult result, qotHttpResult* http, void* user);
  void OnBody(qotHttpResult& http);
  void OnComplete(qotHttpResult& http);
  void ResetRun();
  void SaveRecord();
  void LoadRecord();

  TData* mData = nullptr;
  qotNetConnectionHttp mConnection;
  qotHttpRequest mRequest;
  qot::io::CFileId mConfigFile;
  qot::io::CFileId mExtraFile;
};

}  // namespace qoz::gut::app
