#include "Social/CURLServicesExecutor.h"

#include <cstdio>

#include "Data/DataReaders.h"
#include "Social/ntp/CNTP.h"
#include "Social/url/CURLFileServices.h"
#include "Social/url/CURLLinkServices.h"
#include "gut/CGameApp.h"
#include "gut/CGameModuleManager.h"
#include "gut/CGameStates.h"
#include "gut/CSettings.h"

namespace qoz::social {

namespace {

using NS = qot::HashStringNS;
using namespace queue;

const qot::HashStringConst kOk("URL_Service_OK");
const qot::HashStringConst kError("URL_Service_Error");
const qot::HashStringConst kNtpDone("NTP_Done");
const qot::HashStringConst kAddress("HTTPGetAddress");
const qot::HashStringConst kPort("HTTPGetPort");
const qot::HashStringConst kDestination("HTTPGetDestinationFile");
const qot::HashStringConst kServerFile("HTTPGetServerFile");
const qot::HashStringConst kServerPath("HTTPGetServerAbsolutePath");
const qot::HashStringConst kTimeStamp("HTTPGetTimeStamp");
const qot::HashStringConst kURLAddress("URLAddress");

CSettings* Settings() { return url::CURLService::GetSettings(); }

template <class T>
T* Module() {
  CGameApp* app = CGameApp::GetInstance();
  CGameModuleManager* modules = app ? app->GetModuleManager() : nullptr;
  return modules ? modules->FindModule<T>() : nullptr;
}

// The service's module is missing: the request ends now instead of waiting for an answer.
void Missing(CPriorityQueues& queue, const char* what) {
  std::fprintf(stderr, "social queue: %s is not set up: the request ends\n", what);
  queue.FinishRequest();
}

}  // namespace

bool CURLServicesExecutor::Serves(u32 service) {
  return service == CPriorityQueues::kHTTPGet || service == CPriorityQueues::kHTTPCheck ||
         service == CPriorityQueues::kURLExpander || service == CPriorityQueues::kURLShortener ||
         service == CPriorityQueues::kNTP;
}

void CURLServicesExecutor::Execute(CPriorityQueues& queue, u32 service) {
  const CPriorityQueues::TList& list = queue.GetList(service);
  if (list.empty()) return;
  TObject* first = list.front();
  const NS type = first->GetType();
  CSettings* settings = Settings();
  switch (service) {
    case CPriorityQueues::kHTTPGet: {
      if (type != THTTPGet::TypeName()) return;
      const auto& r = static_cast<const THTTPGet&>(*first);
      queue.BeginRequest(service);
      if (settings) {
        settings->SetString(kAddress.Get(), r.mAddress.c_str());
        settings->SetInt(kPort.Get(), r.mPort);
        settings->SetString(kDestination.Get(), r.mDestinationFile.c_str());
        settings->SetString(kServerFile.Get(), r.mServerFile.c_str());
        settings->SetString(kServerPath.Get(), r.mServerPath.c_str());
        settings->SetString(kTimeStamp.Get(), r.mTimeStamp.c_str());
      }
      if (auto* module = Module<url::CURLFileDownloader>()) module->OnDoGetFile();
      else Missing(queue, "the URL file downloader");
      return;
    }
    case CPriorityQueues::kHTTPCheck: {
      if (type != THTTPCheck::TypeName()) return;
      const auto& r = static_cast<const THTTPCheck&>(*first);
      queue.BeginRequest(service);
      if (settings) {
        settings->SetString(kAddress.Get(), r.mAddress.c_str());
        settings->SetInt(kPort.Get(), r.mPort);
        settings->SetString(kServerFile.Get(), r.mServerFile.c_str());
        settings->SetString(kServerPath.Get(), r.mServerPath.c_str());
      }
      if (auto* module = Module<url::CURLFileChecker>()) module->OnDoCheckFile();
      else Missing(queue, "the URL file checker");
      return;
    }
    case CPriorityQueues::kURLExpander: {
      if (type != TURLExpander::TypeName()) return;
      queue.BeginRequest(service);
      if (settings) settings->SetString(kURLAddress.Get(), static_cast<const TURLExpander&>(*first).mAddress.c_str());
      if (auto* module = Module<url::CURLExpander>()) module->OnDoExpandURL();
      else Missing(queue, "the URL expander");
      return;
    }
    case CPriorityQueues::kURLShortener: {
      if (type != TURLShortener::TypeName()) return;
      queue.BeginRequest(service);
      if (settings) settings->SetString(kURLAddress.Get(), static_cast<const TURLShortener&>(*first).mAddress.c_str());
      if (auto* module = Module<url::CURLShortener>()) module->ShortenURL();
      else Missing(queue, "the URL shortener");
      return;
    }
    case CPriorityQueues::kNTP: {
      if (type != TNTP::TypeName()) return;
      ntp::CNTP::GetInstance()->Request();
      queue.BeginRequest(service);
      if (CGameStates* states = game::GetGameStatesService()) states->RaiseAction(kNtpDone.Get());
      return;
    }
    default:
      return;
  }
}

IRequestService::ECompletion CURLServicesExecutor::OnCompletion(CPriorityQueues& queue, const NS& action,
                                                                const NS& request) {
  const bool ok = action == kOk.Get();
  const bool error = action == kError.Get();
  if (request == THTTPGet::TypeName() || request == TURLExpander::TypeName()) {
    if (ok) return kConsumed;
    // A failed download or expansion goes through the retry rules at once; the states see it too.
    if (error) queue.OnRequestError("", "");
    return kNoMatch;
  }
  if (request == THTTPCheck::TypeName() || request == TURLShortener::TypeName()) return ok || error ? kPassed : kNoMatch;
  if (request == TNTP::TypeName() && action == kNtpDone.Get()) return kConsumed;
  return kNoMatch;
}

}  // namespace qoz::social
