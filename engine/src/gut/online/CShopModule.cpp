#include "gut/online/CShopModule.h"

#include <cstdio>

#include "gut/CGameDataQuery.h"
#include "gut/online/CRestProfileModule.h"
#include "qot/debug/assert.h"
#include "qot/mem/CreateObjects.h"
#include "res/EType.h"
#include "res/EditRes.h"
#include "res/FormatConvert.h"
#include "res/StrData.h"
#include "sal/crt.h"

namespace qoz {

namespace {

enum ERequest : s32 { eRequest_Products = 1, eRequest_Buy = 2, eRequest_Restore = 3 };

dtl::string* Copy(const char* text) {
  dtl::string* s = cfg::CreateObject<dtl::string>(0);
  if (s) *s = text ? text : "";
  return s;
}

void Free(dtl::string*& s) {
  if (s) cfg::DestroyObject(0, s);
  s = nullptr;
}

}  // namespace

TInAppProductInfo::~TInAppProductInfo() {
  Free(mPrice);
  Free(mSecond);
  Free(mThird);
}

// ---------------------------------------------------------------------------------------------

CInappPurchaseDelegate::~CInappPurchaseDelegate() {
  if (mData) cfg::DestroyObject(0, mData);
}

void CInappPurchaseDelegate::CreateQueues() {
  if (!mData) mData = cfg::CreateObject<TData>(0);
}

namespace {

TStoreReceipt Receipt(const char* productId, const TStoreReceipt* receipt) {
  TStoreReceipt r;
  if (receipt) r = *receipt;
  r.mProductId = productId ? productId : "";
  return r;
}

}  // namespace

void CInappPurchaseDelegate::OnPurchased(s32 state, const char* productId, const TStoreReceipt* receipt) {
  if (mData && state == 1) mData->mPurchased.push_back(Receipt(productId, receipt));
}
void CInappPurchaseDelegate::OnBuyResult4(const char* productId) {
  if (mData) mData->mCancelled.push_back(dtl::string(productId ? productId : ""));
}
// A failure names the purchase under way when the store reports it.
void CInappPurchaseDelegate::OnBuyResult5(const char* text) {
  if (mData)
    mData->mFailed.push_back(
        dtl::pair<dtl::string, dtl::string>(dtl::string(mModule->GetPurchaseUnderWay()), dtl::string(text ? text : "")));
}
void CInappPurchaseDelegate::OnBuyResult5Second(const char* text) {
  if (mData)
    mData->mFailedSecond.push_back(
        dtl::pair<dtl::string, dtl::string>(dtl::string(mModule->GetPurchaseUnderWay()), dtl::string(text ? text : "")));
}
void CInappPurchaseDelegate::OnBuyResult10(const char* productId) {
  if (mData) mData->mDeferred.push_back(dtl::string(productId ? productId : ""));
}
void CInappPurchaseDelegate::OnProductData(const char* productId, const char* title, const char* description,
                                           const char* price, const char* second, const char* third, bool valid) {
  if (!mData) return;
  TProductInfo info;
  info.mId = productId ? productId : "";
  info.mTitle = title ? title : "";
  info.mDescription = description ? description : "";
  info.mPrice = price ? price : "";
  info.mSecond = second ? second : "";
  info.mThird = third ? third : "";
  info.mValid = valid ? 1 : 0;
  mData->mProducts.push_back(info);
}
void CInappPurchaseDelegate::OnRestored(const char* productId, const TStoreReceipt* receipt) {
  if (mData) mData->mRestored.push_back(Receipt(productId, receipt));
}
void CInappPurchaseDelegate::OnRestoreFinished() {
  if (mData) ++mData->mRestoresFinished;
}
void CInappPurchaseDelegate::OnRestoreFailed() {
  if (mData) ++mData->mRestoresFailed;
}

// ---------------------------------------------------------------------------------------------

const char* CShopProvider::GetString(const gui::CGameDataQuery& query) {
  TInAppProductInfo* info = mModule->GetProductInfo(qot::HashStringCS(query.mKey.c_str()));
  if (!info) info = mModule->FindProduct(query.mKey.c_str());
  return info ? info->GetPrice() : "";
}

// ---------------------------------------------------------------------------------------------

CShopModule::CShopModule() {
  mProvider = cfg::CreateObject<CShopProvider>(0, cfg::TMemoryMonitorInfo(), this);
  mDelegate = cfg::CreateObject<CInappPurchaseDelegate>(0, cfg::TMemoryMonitorInfo(), this);
  mManager = GetGameDataManager();
  if (mManager && mProvider) mManager->RegisterProvider(mProvider);
}

CShopModule::~CShopModule() {
  DropRequests();
  // The manager may have gone with the GUI; it is asked only while it is still the current one.
  if (mManager && mManager == GetGameDataManager()) mManager->UnregisterProvider(mProvider);
  cfg::DestroyObject(0, mProvider);
  cfg::DestroyObject(0, mDelegate);
  for (auto& p : mCatalogue) cfg::DestroyObject(0, p.second);
}

void CShopModule::Configure(const TStoreSettings& settings, const TBuyResultDelegate& onResult) {
  mOnResult = onResult;
  mUrl = settings.mUrl ? settings.mUrl : "";
  if (IsPlainHttpToOtherHost(mUrl.c_str()))
    QOZ_ASSERT_MSG(false, "store address \"%s\" is plain HTTP to another machine: its traffic is not encrypted",
                   mUrl.c_str());
  mPort = settings.mPort;
  mTimeOut = settings.mTimeOut;
  mDeviceId = settings.mDeviceId ? settings.mDeviceId : "";
  if (mDelegate) mDelegate->CreateQueues();
  const bool first = !mStarted;
  mStarted = true;
  // Products added before the store layer started are asked for now.
  if (first)
    for (const auto& p : mCatalogue) RequestProductData(p.first.c_str());
}

void CShopModule::Update(u32 ms) {
  CRestModule::Update(ms);
  Drain();
}

const char* CShopModule::NameOf(const char* productId) const {
  for (const auto& n : mNames)
    if (n.second == qot::HashStringCS(productId)) return n.first.c_str();
  return productId ? productId : "";
}

const char* CShopModule::ProductIdOf(const qot::HashStringCS& name) const {
  const qot::HashStringCS* id = mNames.get(name);
  return id ? id->c_str() : nullptr;
}

void CShopModule::Drain() {
  CInappPurchaseDelegate::TData* data = mDelegate ? mDelegate->GetData() : nullptr;
  if (!data) return;
  // Taken out first: reports that arrive while the game hears of these wait for the next update.
  CInappPurchaseDelegate::TData d;
  d.mPurchased.swap(data->mPurchased);
  d.mCancelled.swap(data->mCancelled);
  d.mFailed.swap(data->mFailed);
  d.mFailedSecond.swap(data->mFailedSecond);
  d.mDeferred.swap(data->mDeferred);
  d.mRestored.swap(data->mRestored);
  d.mRestoresFinished = data->mRestoresFinished;
  data->mRestoresFinished = 0;
  d.mRestoresFailed = data->mRestoresFailed;
  data->mRestoresFailed = 0;
  d.mProducts.swap(data->mProducts);
  const qot::HashStringCS none;
  const auto tell = [&](const char* name, EBuyResult result, const char* productId, s32 code, const char* text) {
    if (!mOnResult.is_null()) mOnResult(name, result, qot::HashStringCS(productId), code, qot::HashStringCS(text));
  };
  const auto vouched = [&](const TStoreReceipt& r, EBuyResult result) {
    mReported = &r;
    tell(NameOf(r.mProductId.c_str()), result, r.mProductId.c_str(), 0, "");
    mReported = nullptr;
  };
  for (const TStoreReceipt& r : d.mPurchased) vouched(r, eBuyResult_Completed);
  for (const dtl::string& id : d.mCancelled) tell(NameOf(id.c_str()), eBuyResult_Cancelled, id.c_str(), -1, "");
  for (const auto* queue : {&d.mFailed, &d.mFailedSecond})
    for (const auto& f : *queue) {
      const char* productId = ProductIdOf(qot::HashStringCS(f.first.c_str()));
      tell(f.first.c_str(), eBuyResult_Failed, productId ? productId : "", kBuyFailedCode, f.second.c_str());
    }
  for (const dtl::string& id : d.mDeferred) tell(NameOf(id.c_str()), eBuyResult_Deferred, id.c_str(), -1, "");
  for (const TStoreReceipt& r : d.mRestored) vouched(r, eBuyResult_Restored);
  for (u32 i = 0; i < d.mRestoresFinished; ++i) tell("", eBuyResult_RestoreFinished, "", 0, "");
  for (u32 i = 0; i < d.mRestoresFailed; ++i) tell("", eBuyResult_Failed, "", kRestoreFailedCode, "");
  for (const auto& p : d.mProducts)
    SetProductInfo(p.mId.c_str(), p.mPrice.c_str(), p.mSecond.c_str(), p.mThird.c_str(), p.mValid != 0);
}

void CShopModule::StorePost(const dtl::string& url, const char* bodyJson, s32 tag,
                            void (CShopModule::*handler)(res::CEditResRef&, bool, s32)) {
  CRestApi* request = cfg::CreateObject<CRestApi>(0);
  if (!request) return;
  res::EditRes body;
  qot::JSONToEditRes(&body, bodyJson);
  request->PreparePost(url.c_str(), mPort, mTimeOut, tag, CRestApi::THandler(this, handler), body.GetRoot());
  AddRequest(request);
}

void CShopModule::AddProduct(const char* productId, const char* storeData, bool flag) {
  (void)storeData;
  (void)flag;
  const qot::HashStringCS id(productId ? productId : "");
  if (id.IsEmpty() || mCatalogue.contains(id)) return;
  TInAppProductInfo* info = cfg::CreateObject<TInAppProductInfo>(0);
  if (!info) return;
  mCatalogue.insert(id, info);
  if (mStarted) RequestProductData(productId);
}

void CShopModule::RequestProductData(const char* productId) {
  res::EditRes body;
  res::CEditResRef root = body.GetRoot();
  const auto ids = root.AddPair(qot::HashStringNS("ids"), res::TYPE_ARRAY);
  if (!ids.ok) return;
  res::CEditResRef list = ids.value;
  list.Add(res::StrData(productId));
  dtl::string url = mUrl;
  url.append("/products");
  CRestApi* request = cfg::CreateObject<CRestApi>(0);
  if (!request) return;
  request->PreparePost(url.c_str(), mPort, mTimeOut, eRequest_Products,
                       CRestApi::THandler(this, &CShopModule::OnProductsAnswer), root);
  AddRequest(request);
  ++mProductRequests;
}

void CShopModule::RegisterProduct(const qot::HashStringCS& name, const char* productId, bool flag) {
  if (name.IsEmpty() || mNames.contains(name)) return;
  mNames.insert(name, qot::HashStringCS(productId ? productId : ""));
  AddProduct(productId, nullptr, flag);
}

void CShopModule::SetProductInfo(const char* productId, const char* price, const char* second, const char* third,
                                 bool valid) {
  TInAppProductInfo** found = mCatalogue.get(qot::HashStringCS(productId ? productId : ""));
  if (!found) return;
  TInAppProductInfo* info = *found;
  Free(info->mPrice);
  Free(info->mSecond);
  Free(info->mThird);
  info->mPrice = Copy(price);
  info->mSecond = Copy(second);
  info->mThird = Copy(third);
  info->mValid = valid ? 1 : 0;
  if (mProvider) mProvider->Changed();
}

TInAppProductInfo* CShopModule::FindProduct(const char* productId) {
  TInAppProductInfo** found = mCatalogue.get(qot::HashStringCS(productId ? productId : ""));
  return found ? *found : nullptr;
}

TInAppProductInfo* CShopModule::GetProductInfo(const qot::HashStringCS& name) {
  const char* id = ProductIdOf(name);
  return id ? FindProduct(id) : nullptr;
}

void CShopModule::Buy(const qot::HashStringCS& name) {
  const char* productId = ProductIdOf(name);
  CInappPurchaseDelegate::TData* data = mDelegate ? mDelegate->GetData() : nullptr;
  const auto refuse = [&](const char* why) {
    if (data) data->mFailed.push_back(dtl::pair<dtl::string, dtl::string>(dtl::string(name.c_str()), dtl::string(why)));
  };
  if (!mStarted || !data) return refuse("the store is not started");
  if (!productId) return refuse("unknown product");
  if (!mPurchase.empty()) return refuse("a purchase is under way");
  mPurchase = name.c_str();
  dtl::string url = mUrl;
  url.append("/buy");
  AppendUrlSegment(url, mDeviceId.c_str());
  AppendUrlSegment(url, productId);
  StorePost(url, "{}", eRequest_Buy, &CShopModule::OnBuyAnswer);
}

void CShopModule::RestorePurchases() {
  // One restore at a time: the one under way answers for both.
  if (mRestoring) return;
  // A store never started cannot be asked: the player hears that nothing was restored.
  if (!mStarted) {
    if (mDelegate) mDelegate->OnRestoreFailed();
    return;
  }
  mRestoring = true;
  dtl::string url = mUrl;
  url.append("/restore");
  AppendUrlSegment(url, mDeviceId.c_str());
  StorePost(url, "{}", eRequest_Restore, &CShopModule::OnRestoreAnswer);
}

void CShopModule::OnProductsAnswer(res::CEditResRef& response, bool error, s32) {
  if (error) return;
  const res::CEditResRef products = response.Find("products");
  for (u32 i = 0; i < products.GetSize(); ++i) {
    const res::CEditResRef p = products.Item(i);
    const char* id = p.Find("id").AsString("");
    // Only what was asked: data for a product never added is dropped when drained.
    mDelegate->OnProductData(id, p.Find("title").AsString(""), p.Find("description").AsString(""),
                             p.Find("price").AsString(""), p.Find("currency").AsString(""),
                             p.Find("locale").AsString(""), p.Find("valid").AsBool(false));
  }
}

TStoreReceipt CShopModule::Vouched(const res::CEditResRef& answer, const char* productId) {
  TStoreReceipt r;
  r.mProductId = productId ? productId : "";
  // Texts longer than any receipt of the store are not kept: they could not verify.
  const auto take = [&](const char* key, dtl::string& out) {
    const char* text = answer.Find(key).AsString("");
    if (sal::StrLen(text) <= kMaxStoreReceipt) out = text;
  };
  take("transaction", r.mTransaction);
  take("receipt", r.mReceipt);
  take("signature", r.mSignature);
  return r;
}

void CShopModule::OnBuyAnswer(res::CEditResRef& response, bool error, s32) {
  const char* productId = ProductIdOf(qot::HashStringCS(mPurchase.c_str()));
  const char* id = productId ? productId : "";
  const s32 result = error ? s32(eBuyResult_Failed) : response.Find("result").AsInt(eBuyResult_Failed);
  switch (result) {
    case eBuyResult_Completed: {
      const TStoreReceipt receipt = Vouched(response, id);
      mDelegate->OnPurchased(1, id, &receipt);
      break;
    }
    case eBuyResult_Cancelled: mDelegate->OnBuyResult4(id); break;
    case eBuyResult_Deferred: mDelegate->OnBuyResult10(id); break;
    default: {
      // The store's own code (or why there was none) travels in the text.
      char text[64];
      if (error) std::snprintf(text, sizeof text, "%s", response.Find("SERVER_ERROR").AsString("no answer from the store"));
      else std::snprintf(text, sizeof text, "%d", response.Find("code").AsInt(0));
      mDelegate->OnBuyResult5(text);
      break;
    }
  }
  mPurchase.clear();
}

void CShopModule::OnRestoreAnswer(res::CEditResRef& response, bool error, s32) {
  mRestoring = false;
  // A store that did not answer restored nothing: saying the purchases are back would be false.
  if (error) {
    mDelegate->OnRestoreFailed();
    return;
  }
  const res::CEditResRef restored = response.Find("restored");
  for (u32 i = 0; i < restored.GetSize(); ++i) {
    const res::CEditResRef entry = restored.Item(i);
    // An entry is the product's id alone, or the product with what the store vouches for it.
    if (entry.GetType() == res::TYPE_DICT) {
      const char* product = entry.Find("product").AsString("");
      const TStoreReceipt receipt = Vouched(entry, product);
      mDelegate->OnRestored(product, &receipt);
    } else {
      mDelegate->OnRestored(entry.AsString(""));
    }
  }
  mDelegate->OnRestoreFinished();
}

}  // namespace qoz
