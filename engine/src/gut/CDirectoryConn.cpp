#include "gut/CDirectoryConn.h"

#include "gut/CGameApp.h"
#include "gut/ConfigFileLocator.h"
#include "qot/debug/assert.h"
#include "qot/modules/Services.h"
#include "res/CResManager.h"
#include "res/EType.h"

namespace qoz::gut {
namespace {

constexpr const char* kDefaultFile = "DirectoryConn.cfg";
constexpr u32 kMaxFilePath = 512;

qot::HashStringNS IdOf(const resLock& cell) { return cell.AsId(qot::HashStringNS()); }

TDirectoryClientHooks gHooks;

}  // namespace

void SetDirectoryClientHooks(const TDirectoryClientHooks& hooks) { gHooks = hooks; }

bool ReadDirectoryConfig(const resLock& root, TDirectoryConfig& out) {
  out = TDirectoryConfig();
  if (root.GetType() != res::TYPE_DICT) return false;
  out.mCountry = IdOf(root.DictFind("Country"));
  out.mLanguage = IdOf(root.DictFind("Language"));
  out.mProgram = IdOf(root.DictFind("Program"));
  out.mSubkey = IdOf(root.DictFind("Subkey"));
  const resLock servers = root.DictFind("IpPort");
  if (servers.GetType() != res::TYPE_ARRAY) return true;
  out.mServers.reserve(servers.GetSize());
  for (u32 i = 0; i < servers.GetSize(); ++i) {
    const resLock server = servers.Item(i);
    TDirectoryIpPort entry;
    entry.mIp = IdOf(server.DictFind("Ip"));
    entry.mPort = server.DictFind("Port").AsUInt(0);
    out.mServers.push_back(entry);
  }
  return true;
}

resLock GetDirectoryConnConfig(const qot::CCommandLine& commandLine) {
  const CGameApp* app = CGameApp::GetInstance();
  resLock root;
  LocateConfigFile(commandLine, app ? app->GetConfigRoot() : resLock(), "FileDirectoryConn", kDefaultFile, root);
  return root;
}

CDirectoryConn::~CDirectoryConn() {
  mClient.reset();
  mStarted = false;
}

void CDirectoryConn::StartAgain() {
  if (mClient && gHooks.mRestart) gHooks.mRestart(mClient.get());
}

s32 CDirectoryConn::GetClientResult() const { return mClient && gHooks.mResult ? gHooks.mResult(mClient.get()) : 2; }

bool CDirectoryConn::Connect() {
  CGameApp* app = CGameApp::GetInstance();
  const resLock root = app ? GetDirectoryConnConfig(app->GetCommandLine()) : resLock();
  if (!root.IsValid()) {
    // Without the option the file is optional; a file the option names is meant to be there.
    if (app && app->GetCommandLine().HasOption("FileDirectoryConn") && !mConfigReported) {
      mConfigReported = true;
      char path[kMaxFilePath];
      app->GetCommandLine().GetOptionString("FileDirectoryConn", path, s32(sizeof path), "");
      QOZ_ASSERT_MSG(false, "directory configuration: \"%s\" (-FileDirectoryConn) could not be read", path);
    }
    return mStarted;
  }
  ReadDirectoryConfig(root, mConfig);
  if (mConfig.mServers.empty() || mStarted) return mStarted;
  if (gHooks.mStart) {
    dtl::CRefCount* client = gHooks.mStart(mConfig);
    mClient = dtl::CRefPtr<dtl::CRefCount>(client);
    // The start's own reference, now the service's.
    if (client) client->Release();
    mStarted = client != nullptr;
    return mStarted;
  }
  if (!mReported) {
    mReported = true;
    QOZ_ASSERT_MSG(false, "directory client: no client hooks installed (%u directory servers configured)",
                   mConfig.mServers.size());
  }
  return mStarted;
}

}  // namespace qoz::gut
