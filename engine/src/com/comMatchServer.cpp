#include "com/comMatchServer.h"

namespace qoz {

namespace {
// What a browser without a list, and an empty handle, answer.
const dtl::vector<CPropTable>& NoMatches() {
  static const dtl::vector<CPropTable> none;
  return none;
}
}  // namespace

const dtl::vector<CPropTable>& com::IMatchBrowser::GetResults() const { return NoMatches(); }

const dtl::vector<CPropTable>& comMatchBrowser::GetResults() const {
  return mBrowser ? mBrowser->GetResults() : NoMatches();
}

}  // namespace qoz
