#include "res/HttpResults.h"

#include <cstring>

#include "qot/mem/CreateObjects.h"
#include "qot/net/http/qotHttpResult.h"
#include "res/CEditResRef.h"
#include "res/CRes.h"
#include "res/CResLock.h"
#include "res/EType.h"
#include "res/EditRes.h"
#include "res/FormatConvert.h"
#include "res/StrData.h"

namespace qoz::res {

namespace {

using qot::CHttpResult;
using qot::HashStringNS;

class CHttpResultJSON final : public CHttpResult {
 public:
  void Clear() override {}
  void GetEditRes(EditRes* resource) override {
    if (!resource || mBody.empty()) return;
    // Only the body's bytes: it carries no NUL of its own.
    dtl::string text(reinterpret_cast<const char*>(mBody.data()), mBody.size());
    // The exchange itself succeeded, so the body's fault is told through the error text; a
    // status error already there is the more telling one and stays.
    if (!qot::JSONToEditRes(resource, text.c_str()) && mError.empty()) mError = "malformed JSON body";
  }
};

class CHttpResultXML final : public CHttpResult {
 public:
  void Clear() override {}
  bool Parse(EditRes* target) override {
    mScratch.assign(mBody.begin(), mBody.end());
    mScratch.push_back(0);
    qot::TXMLDocument* document = qot::CreateXMLDocument();
    if (!document) return false;
    const bool parsed = qot::ParseXML(reinterpret_cast<char*>(mScratch.data()), document) == 1;
    if (parsed && target) qot::XMLToEditRes(target, document);
    qot::DestroyXMLDocument(document);
    // Without a target the connection only asks whether a body without a length is whole yet.
    if (!parsed && target && mError.empty()) mError = "malformed XML body";
    return parsed;
  }

  dtl::vector<u8> mScratch;
};

constexpr u32 kMaxMCastAnswers = 64;

char Lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

bool SameIgnoringCase(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b)
    if (Lower(*a) != Lower(*b)) return false;
  return *a == *b;
}

class CHttpResultMCAST final : public CHttpResult {
 public:
  void Clear() override {}
  void SetRes(CRes* resource) override { mLock = resource ? CResLock(resource) : CResLock(); }
  bool GetRes(CResLock& lock) override {
    lock = mLock;
    return true;
  }

  bool RecordAnswer(const dtl::vector<HashStringNS>& names, const u8* bytes, u32 size) override {
    const char* text = reinterpret_cast<const char*>(bytes);
    dtl::string lower(text, size);
    for (u32 i = 0; i < lower.size(); ++i) lower[i] = Lower(lower[i]);
    dtl::vector<dtl::string> values;
    for (const HashStringNS& name : names) {
      dtl::string key(name.c_str());
      for (u32 i = 0; i < key.size(); ++i) key[i] = Lower(key[i]);
      dtl::string value;
      const u32 at = key.empty() ? dtl::string::npos : lower.find(key.c_str());
      if (at != dtl::string::npos) {
        u32 start = at + key.size() + 1;
        while (start < size && (text[start] == ' ' || text[start] == '\t')) ++start;
        u32 end = start < size ? lower.find("\r\n", start) : dtl::string::npos;
        if (end == dtl::string::npos) end = start < size ? size : start;
        if (start < end) value.assign(text + start, end - start);
      }
      values.push_back(value);
    }
    CEditResRef root = mEdit.GetRoot();
    CEditResRef responses = root.Find("Responses");
    // Anyone on the network may answer a search, as often as it likes: past this many distinct
    // answers the rest are not kept (each one re-exports the whole list).
    if (!responses.IsEmpty() && responses.GetSize() >= kMaxMCastAnswers) return false;
    if (!responses.IsEmpty()) {
      for (u32 r = 0; r < responses.GetSize(); ++r) {
        const CEditResRef known = responses.Item(r);
        bool same = true;
        for (u32 k = 0; k < names.size() && same; ++k) {
          if (values[k].empty()) continue;
          const CEditResRef cell = known.Find(names[k].c_str());
          same = !cell.IsEmpty() && SameIgnoringCase(cell.AsString(""), values[k].c_str());
        }
        if (same) return false;
      }
    } else {
      root.SetType(TYPE_DICT);
      const auto added = root.AddPair(CEditResRef::TId("Responses"), TYPE_ARRAY);
      if (!added.ok) return false;
      responses = added.value;
    }
    const auto entry = responses.Add(TYPE_DICT);
    if (!entry.ok) return false;
    CEditResRef dict = entry.element;
    for (u32 k = 0; k < names.size(); ++k)
      if (!values[k].empty()) dict.AddPair(names[k], StrData(values[k].c_str(), values[k].size()));
    CRes* exported = cfg::CreateObject<CRes>(0, cfg::TMemoryMonitorInfo(), true);
    if (exported) {
      CResLock hold(exported);
      if (EditRes::ToRes(mEdit, *exported)) SetRes(exported);
    }
    return true;
  }

  EditRes mEdit;
  CResLock mLock;
};

CHttpResult* MakeResult(s32 kind) {
  switch (kind) {
    case qot::eHttpResult_JSON: return cfg::CreateObject<CHttpResultJSON>(0);
    case qot::eHttpResult_XML: return cfg::CreateObject<CHttpResultXML>(0);
    case qot::eHttpResult_MCAST: return cfg::CreateObject<CHttpResultMCAST>(0);
    default: return nullptr;
  }
}

}  // namespace

void InstallHttpResultKinds() { qot::SetHttpResultFactory(&MakeResult); }

}  // namespace qoz::res
