// One owner's message subscriptions on a registry.
#include "qot/mem/CreateObjects.h"
#include "qot/net/qotNetMsgReg.h"
#include "qot/ptable/CPropTable.h"

namespace qoz {

namespace res {
class CRes;
}

namespace qot {

void CNetMsgDescContainer::Detach() {
  if (!mAttached) return;
  for (const TResponse& response : mResponses) response.mDesc.RemoveHandler(response.mHandler);
  mResponses.clear();
  mDescs = dtl::map<HashStringNS, qotNetMsgDesc>();
  mDefaultHandler.reset();
  mRegistry = qotNetMsgReg();
  mAttached = 0;
}

}  // namespace qot

namespace {

void Release(qot::CNetMsgDescContainer* container) {
  if (container && --container->mRefCount == 0) {
    container->Detach();
    cfg::DestroyObject(0, container);
  }
}

}  // namespace

qotNetMsgDescContainer::qotNetMsgDescContainer(const qotNetMsgDescContainer& other) : mContainer(other.mContainer) {
  if (mContainer) ++mContainer->mRefCount;
}

qotNetMsgDescContainer& qotNetMsgDescContainer::operator=(const qotNetMsgDescContainer& other) {
  if (other.mContainer) ++other.mContainer->mRefCount;
  qot::CNetMsgDescContainer* old = mContainer;
  mContainer = other.mContainer;
  Release(old);
  return *this;
}

qotNetMsgDescContainer::~qotNetMsgDescContainer() { Release(mContainer); }

bool qotNetMsgDescContainer::Attach(const qotNetMsgReg& registry) {
  if (!mContainer) {
    mContainer = cfg::CreateObject<qot::CNetMsgDescContainer>(0);
    if (!mContainer) return false;
    mContainer->mRefCount = 1;
  }
  // Attached first so that Detach lets go of everything an earlier registry had.
  mContainer->mAttached = 1;
  mContainer->Detach();
  mContainer->mAttached = registry.IsValid() ? 1 : 0;
  if (mContainer->mAttached) mContainer->mRegistry = registry;
  return mContainer->mAttached != 0;
}

void qotNetMsgDescContainer::SetDefaultHandler(const TNetMsgHandler& handler) {
  if (!mContainer) return;
  if (mContainer->mDefaultHandler)
    for (const auto& response : mContainer->mResponses)
      if (response.mHandler == mContainer->mDefaultHandler) response.mDesc.RemoveHandler(response.mHandler);
  mContainer->mDefaultHandler = handler;
}

bool qotNetMsgDescContainer::Register(const HashStringNS& name, const dtl::TTypeIdInfo* type, s32 size) {
  if (!mContainer) return false;
  qotNetMsgDesc& entry = mContainer->mDescs[name];
  if (!entry.IsValid()) entry = mContainer->mRegistry.FindMsg(name, type, size);
  return true;
}

bool qotNetMsgDescContainer::RegisterMsg(const HashStringNS& name) { return Register(name, nullptr, 0); }
bool qotNetMsgDescContainer::RegisterMsgRes(const HashStringNS& name) {
  return Register(name, dtl::TypeId<res::CRes>::Get(), qot::kNetMsgVariable);
}
bool qotNetMsgDescContainer::RegisterMsgPropTable(const HashStringNS& name) {
  return Register(name, dtl::TypeId<CPropTable>::Get(), qot::kNetMsgVariable);
}
bool qotNetMsgDescContainer::RegisterMsgTyped(const HashStringNS& name, const dtl::TTypeIdInfo* type, s32 size) {
  return Register(name, type, size);
}

void qotNetMsgDescContainer::SubscribeWith(const HashStringNS& name, const dtl::TTypeIdInfo* type, s32 size,
                                           const TNetMsgHandler& handler) {
  if (!mContainer || !handler) return;
  qotNetMsgDesc& entry = mContainer->mDescs[name];
  if (!entry.IsValid()) entry = mContainer->mRegistry.FindMsg(name, type, size);
  entry.AddHandler(handler);
  mContainer->mResponses.push_back(qot::CNetMsgDescContainer::TResponse{entry, handler});
}

void qotNetMsgDescContainer::Subscribe(const HashStringNS& name, const TNetMsgHandler& handler) {
  SubscribeWith(name, nullptr, 0, handler);
}
void qotNetMsgDescContainer::SubscribeData(const HashStringNS& name, const TNetMsgHandler& handler) {
  SubscribeWith(name, nullptr, qot::kNetMsgVariable, handler);
}
void qotNetMsgDescContainer::SubscribeRes(const HashStringNS& name, const TNetMsgHandler& handler) {
  SubscribeWith(name, dtl::TypeId<res::CRes>::Get(), qot::kNetMsgVariable, handler);
}
void qotNetMsgDescContainer::SubscribePropTable(const HashStringNS& name, const TNetMsgHandler& handler) {
  SubscribeWith(name, dtl::TypeId<CPropTable>::Get(), qot::kNetMsgVariable, handler);
}
void qotNetMsgDescContainer::SubscribeTyped(const HashStringNS& name, const dtl::TTypeIdInfo* type, s32 size,
                                            const TNetMsgHandler& handler) {
  SubscribeWith(name, type, size, handler);
}

// The default-handler forms: nothing while no default handler is set.
void qotNetMsgDescContainer::Subscribe(const HashStringNS& name) {
  if (mContainer) Subscribe(name, mContainer->mDefaultHandler);
}
void qotNetMsgDescContainer::SubscribeData(const HashStringNS& name) {
  if (mContainer) SubscribeData(name, mContainer->mDefaultHandler);
}
void qotNetMsgDescContainer::SubscribeRes(const HashStringNS& name) {
  if (mContainer) SubscribeRes(name, mContainer->mDefaultHandler);
}
void qotNetMsgDescContainer::SubscribePropTable(const HashStringNS& name) {
  if (mContainer) SubscribePropTable(name, mContainer->mDefaultHandler);
}
void qotNetMsgDescContainer::SubscribeTyped(const HashStringNS& name, const dtl::TTypeIdInfo* type, s32 size) {
  if (mContainer) SubscribeTyped(name, type, size, mContainer->mDefaultHandler);
}

const qotNetMsgDesc& qotNetMsgDescContainer::GetMsgDesc(const HashStringNS& name) {
  if (!mContainer) return qotNetMsgDesc::sEmpty;
  return mContainer->mDescs[name];
}

bool qotNetMsgDescContainer::HasMsg(const HashStringNS& name) { return GetMsgDesc(name).IsValid(); }

}  // namespace qoz
