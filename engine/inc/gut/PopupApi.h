#pragma once
// Pop-up layouts opened and closed by file id. The GUI system shows them; it loads after the
// application framework and installs itself here as the pop-up host. Until it does, opening and
// closing answer false and report once that pop-ups are not available yet, so a flow that walks
// through its pop-ups still advances, showing nothing.
#include "qot/io/CFileId.h"

namespace qoz::gut::popups {

class IPopupHost {
 public:
  virtual ~IPopupHost() = default;
  virtual bool OpenPopup(const qot::io::CFileId& layout) = 0;
  virtual bool ClosePopup(const qot::io::CFileId& layout) = 0;
};

// Null uninstalls.
void SetPopupHost(IPopupHost* host);
IPopupHost* GetPopupHost();

bool OpenPopup(const qot::io::CFileId& layout);
bool ClosePopup(const qot::io::CFileId& layout);

}  // namespace qoz::gut::popups
