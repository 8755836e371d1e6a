#pragma once
// qoz::CRestModule: a game module that owns REST requests and drives them from its update. Requests
// added during an update (from a result handler) wait for the next one, so a request takes at least
// three updates: start, answer handled, removal. Init, the type id and the name belong to the
// derived module.
#include "gut/IGameModule.h"
#include "gut/online/CRestApi.h"
#include "qot/dtl/vector.h"

namespace qoz {

class CRestModule : public IGameModule {
 public:
  CRestModule() = default;
  ~CRestModule() override;

  // The module owns the request from now on.
  void AddRequest(CRestApi* request);
  // A GET made and added; false when the request could not be made.
  bool RequestGet(const char* url, u16 port, s32 timeOut, s32 tag, const CRestApi::THandler& handler);

  // Drops every request, sent or not, without calling handlers.
  void End() override;
  void Update(u32 ms) override;

  u32 GetRunningCount() const { return mRunning.size(); }
  u32 GetAddedCount() const { return mAdded.size(); }
  // For tests: a running request by its place.
  CRestApi* GetRunning(u32 i) const { return i < mRunning.size() ? mRunning[i] : nullptr; }
  CRestApi* GetAdded(u32 i) const { return i < mAdded.size() ? mAdded[i] : nullptr; }

 protected:
  void DropRequests();

 private:
  dtl::vector<CRestApi*> mRunning;
  dtl::vector<CRestApi*> mAdded;
  dtl::vector<CRestApi*> mDoomed;
  bool mUpdating = false;
};

// Appends "/" and the text with every byte outside the unreserved set percent-encoded, so that an
// id or a text cannot add path segments, a query or a fragment of its own.
void AppendUrlSegment(dtl::string& url, const char* text);

}  // namespace qoz
