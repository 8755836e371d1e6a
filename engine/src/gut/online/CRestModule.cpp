#include "gut/online/CRestModule.h"

#include "qot/mem/CreateObjects.h"

namespace qoz {

void AppendUrlSegment(dtl::string& url, const char* text) {
  static const char kHex[] = "0123456789ABCDEF";
  url.push_back('/');
  for (const char* p = text ? text : ""; *p; ++p) {
    const u8 c = static_cast<u8>(*p);
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
        c == '.' || c == '~') {
      url.push_back(char(c));
    } else {
      url.push_back('%');
      url.push_back(kHex[c >> 4]);
      url.push_back(kHex[c & 15]);
    }
  }
}

CRestModule::~CRestModule() { DropRequests(); }

void CRestModule::DropRequests() {
  // Taken out first: a request's destructor may end up here again through its connection.
  dtl::vector<CRestApi*> running, added;
  running.swap(mRunning);
  added.swap(mAdded);
  // A handler that ends the module runs inside a request's poll: that request, and the others,
  // go when the update's walk is over.
  if (mUpdating) {
    for (CRestApi* r : running) mDoomed.push_back(r);
    for (CRestApi* r : added) mDoomed.push_back(r);
    return;
  }
  for (CRestApi* r : running) cfg::DestroyObject(0, r);
  for (CRestApi* r : added) cfg::DestroyObject(0, r);
}

void CRestModule::AddRequest(CRestApi* request) {
  if (request) mAdded.push_back(request);
}

bool CRestModule::RequestGet(const char* url, u16 port, s32 timeOut, s32 tag, const CRestApi::THandler& handler) {
  CRestApi* request = cfg::CreateObject<CRestApi>(0);
  if (!request) return false;
  request->PrepareGet(url, port, timeOut, tag, handler);
  AddRequest(request);
  return true;
}

void CRestModule::End() { DropRequests(); }

void CRestModule::Update(u32 ms) {
  for (CRestApi* r : mAdded) mRunning.push_back(r);
  mAdded.clear();
  // Handlers may add requests (they wait in mAdded); End from a handler empties both lists, which
  // stops the walk.
  mUpdating = true;
  for (u32 i = 0; i < mRunning.size();) {
    CRestApi* r = mRunning[i];
    if (r->Poll(ms)) {
      ++i;
      continue;
    }
    mRunning.erase(mRunning.begin() + i);
    cfg::DestroyObject(0, r);
  }
  mUpdating = false;
  dtl::vector<CRestApi*> doomed;
  doomed.swap(mDoomed);
  for (CRestApi* r : doomed) cfg::DestroyObject(0, r);
}

}  // namespace qoz
