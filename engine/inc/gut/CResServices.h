#pragma once
// The owners of the editor user interface's resource editors and viewers: the application creates
// both services at start-up and keeps them until it ends; a service destroys what it holds when it is
// destroyed. The editors and viewers themselves are tools of their own, and none is made here.
#include "gut/IAppService.h"
#include "qot/dtl/vector.h"

namespace qoz::gut::eui {

class CResourceEditor {
 public:
  virtual ~CResourceEditor() = default;
};

class CResourceViewer {
 public:
  virtual ~CResourceViewer() = default;
};

}  // namespace qoz::gut::eui

namespace qoz {

class CResEditorService : public TAppService<CResEditorService> {
 public:
  CResEditorService() = default;
  // Destroys every editor it holds, in order, through the engine allocator.
  ~CResEditorService() override;
  qot::HashStringNS GetName() override { return qot::HashStringNS("CResEditorService"); }
  // The editors in the order they were added; the service owns them (made with cfg::CreateObject).
  dtl::vector<gut::eui::CResourceEditor*>& GetEditors() { return mEditors; }

 private:
  dtl::vector<gut::eui::CResourceEditor*> mEditors;
};

class CResViewerService : public TAppService<CResViewerService> {
 public:
  CResViewerService() = default;
  ~CResViewerService() override;
  qot::HashStringNS GetName() override { return qot::HashStringNS("CResViewerService"); }
  dtl::vector<gut::eui::CResourceViewer*>& GetViewers() { return mViewers; }

 private:
  dtl::vector<gut::eui::CResourceViewer*> mViewers;
};

}  // namespace qoz
