#pragma once
// "Bindings": the debug server's exposer "dnlExposerRemote". Every report of the engine's
// inspector becomes a message to the subscribed debug clients; attaches, images and the file-system
// root are kept and sent to each new subscriber. Clients read and change the objects the service
// sent them ("RequestActions", "RequestProperties", "DoSetProperties", "DoBindingAction"), answer
// its questions ("QueryUserValueRes", "IsInsideLayoutEditRes") and fire the event handlers it
// announced. Values travel in the remote form (CServerRemoteForm.h): objects under per-session
// handles, so a request can only reach an object this service sent. File ids arriving from a client
// are confined to the data root.
//
// "RegisterImage": u32 n, the name and its NUL (n bytes), u32 width, u32 height, u32 c, then c bytes:
// the width x height x 4 pixel bytes through the compressed stream (zlib level 1). All little-endian.
#include "qot/bindings/CExpose.h"
#include "qot/debug/CDebugService.h"
#include "qot/debug/CServerRemoteForm.h"

namespace qoz::qot::dbg {

class CDebugService_ServerBindings : public CDebugService_Server, public IExposer {
 public:
  static constexpr u32 kWaitMs = 10000;
  static constexpr u32 kWaitStepMs = 10;
  // Waits running one inside another at most: a wait reads the clients' links, so each request
  // that asks again would wait inside the last one, as deep as a client sends them.
  static constexpr u32 kMaxWaitDepth = 4;

  CDebugService_ServerBindings() = default;
  ~CDebugService_ServerBindings() override;

  bool Init(CDebugMgr* manager);
  void Shutdown() { Detach(); }
  void Detach() override;
  void OnSubscribed(qotNetConnection& connection) override;

  // IExposer.
  int ShowMsgBox(const HashStringNS& text, const HashStringNS& caption, int buttons, int icon) override;
  bool QueryUserValue(CPropTable& request, const HashStringNS& message) override;
  void RegisterImage(unsigned int width, unsigned int height, const GVec4<unsigned char>* pixels,
                     const HashStringNS& name) override;
  void UnRegisterImage(const HashStringNS& name) override;
  void Attach(const qotBB_Attach& attach) override;
  void Detach(const HashStringNS& attachId) override;
  void RefreshAttach(const HashStringNS& attachId, const CPropTable& params, int flag) override;
  void SendAttachCmd(const HashStringNS& attachId, const CPropTable& command) override;
  void RefreshBinding(const qotBindedObj& object) override;
  void RefreshBindingsType(u32 type) override;
  void DeleteBindedObj(const qotBindedObj& object) override;
  void DeleteBindedObj(const void* object) override;
  void FocusAttachedControl(const HashStringNS& attachId) override;
  void StartLoadingLock(const qotBB& info) override;
  void StopLoadingLock() override;
  void BeginLayoutEdit() override;
  void EndLayoutEdit() override;
  bool IsInsideLayoutEdit() override;
  qotBindedObj GetFileSystemRoot() override;
  void SetFileSystemRoot(const qotBindedObj& root) override;
  HashStringNS GetExposerName() override { return HashStringNS(); }

  // Sends "DettachBinding" for every stored attach, then forgets them.
  void DetachAll();
  // The stored attach (or sub-attach, "parent::child") of that id; null when none.
  CPropTable* FindAttach(const HashStringNS& id);

  // The record of an image, as sent.
  static bool BuildImageRecord(const HashStringNS& name, u32 width, u32 height, const u8* pixels,
                               dtl::vector<u8>& out);
  // A file id a client sent: kept when relative and inside the data root, else empty.
  static bool IsConfinedPath(const char* path);

  // The requests and handler messages as they arrive (public for the fuzz target and tests).
  void OnRequestActions(qotNetConnection& from, resLock& root);
  void OnRequestProperties(qotNetConnection& from, resLock& root);
  void OnDoSetProperties(qotNetConnection& from, resLock& root);
  void OnDoBindingAction(qotNetConnection& from, resLock& root);
  void OnQueryUserValueRes(qotNetConnection& from, resLock& root);
  void OnIsInsideLayoutEditRes(qotNetConnection& from, const u8* bytes, s32 size);
  void OnAttachEvent(qotNetConnection& from, resLock& root);
  void OnPropertyChanged(qotNetConnection& from, resLock& root);
  void OnActionChanged(qotNetConnection& from, resLock& root);
  void OnTreeNodeEvent(qotNetConnection& from, resLock& root);
  void OnExposerEvent(qotNetConnection& from, resLock& root);

  CServerRemoteForm& GetRemoteForm() { return mForm; }
  const dtl::vector<qotBB_Attach>& GetAttaches() const { return mAttaches; }
  u32 GetImageCount() const { return mImages.size(); }

 private:
  struct TImage {
    HashStringNS mName;
    u32 mWidth = 0;
    u32 mHeight = 0;
    dtl::vector<u8> mPixels;
  };
  struct TMessages;

  bool HasSubscribers() const { return !mSubscribers.empty(); }
  // Writes the table in remote form under the name and sends it; to everybody for an invalid
  // connection. False (nothing sent) when the table was refused.
  bool SendTable(const qotNetMsgDesc& desc, CPropTable& table, const HashStringNS& name, const qotNetConnection* to,
                 const HashStringNS& attachPath = HashStringNS());
  void SendText(const qotNetMsgDesc& desc, const HashStringNS& text);
  void SendAttach(const qotNetMsgDesc& desc, const HashStringNS& id, const CPropTable& attach);
  void SendImage(const TImage& image, const qotNetConnection* to);
  // A received resource as a table read back from the remote form; false to drop it.
  bool LoadRequest(const resLock& root, CPropTable& out);
  qotBindedObj FindObject(const CPropTable& request) const;
  // Waits, pumping the network, until `answered` says so, no subscriber is left or kWaitMs pass.
  template <class F>
  void Wait(F&& answered);
  void ConfineFileIds(CPropTable& table, u32 depth);
  HashStringNS FindParentAttach(const void* body);

  bool mInitialised = false;
  TMessages* mMsgs = nullptr;
  CServerRemoteForm mForm;
  dtl::vector<qotBB_Attach> mAttaches;
  dtl::vector<TImage> mImages;
  qotBindedObj mFileSystemRoot;
  qotBindedProperty mUserValue;
  bool mUserValueAnswered = false;
  bool mLayoutEdit = false;
  bool mLayoutEditAnswered = false;
  // Waits running now, one inside another.
  u32 mWaitDepth = 0;
};

}  // namespace qoz::qot::dbg
