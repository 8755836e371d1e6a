#pragma once
// Pop-up layouts opened and closed by file id, as the application framework reaches them. The GUI
// system's pop-up stack (gui/CPopup.h) is the host: the GUI loads after the framework and installs it
// while it runs. Without a GUI, opening and closing answer false and report once that there is no
// GUI to show them, so a flow that walks through its pop-ups still advances, showing nothing.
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
