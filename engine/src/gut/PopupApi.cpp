#include "gut/PopupApi.h"

#include "qot/debug/assert.h"

namespace qoz::gut::popups {
namespace {

IPopupHost* gHost = nullptr;
bool gReported = false;

void ReportMissingHost() {
  if (gReported) return;
  gReported = true;
  QOZ_ASSERT_MSG(false, "pop-up layouts: no GUI system is running");
}

}  // namespace

void SetPopupHost(IPopupHost* host) { gHost = host; }
IPopupHost* GetPopupHost() { return gHost; }

bool OpenPopup(const qot::io::CFileId& layout) {
  if (!gHost) {
    ReportMissingHost();
    return false;
  }
  return gHost->OpenPopup(layout);
}

bool ClosePopup(const qot::io::CFileId& layout) {
  if (!gHost) {
    ReportMissingHost();
    return false;
  }
  return gHost->ClosePopup(layout);
}

}  // namespace qoz::gut::popups
