#pragma once
// The linked closure of a catalogue record (achievements and leaderboards link records by game name):
// depth first over the links in their order, each game name once, starting from the record's own name,
// so a cycle ends the walk. Names resolve to the first record of that name; links are resolved once
// per pass, and each walk is bounded by the links it meets.
#include "qot/dtl/map.h"
#include "qot/dtl/vector.h"
#include "qot/strings/HashString.h"
#include "gfx/api/CGuiSprite.h"
#include "qot/dtl/pair.h"
#include "res/CRes.h"
#include "res/EType.h"
#include "res/resLock.h"

namespace qoz::social {

namespace catalogue {

inline bool IsArray(const resLock& node) { return node.GetType() == res::TYPE_ARRAY && node.GetElemSize() == 0; }

// An id, or a text written in quotes (names with dots are); the empty id for anything else.
inline qot::HashStringNS IdOf(const resLock& node) {
  const u32 type = node.GetType();
  return type == res::TYPE_ID || type == res::TYPE_STRING ? node.AsId(qot::HashStringNS()) : qot::HashStringNS();
}
inline bool IsName(const resLock& node) { return node.GetType() == res::TYPE_ID || node.GetType() == res::TYPE_STRING; }

// Linked names as a record keeps them: in order, without the record's own name and without repeats.
template <class TLinks, class TNameAt>
void AppendLinks(u32 count, const TNameAt& nameAt, const qot::HashStringNS& own, TLinks& out) {
  dtl::map<qot::HashStringNS, bool> seen;
  for (u32 i = 0; i < count; ++i) {
    const qot::HashStringNS link = nameAt(i);
    if (link == own || seen.contains(link)) continue;
    seen[link] = true;
    out.push_back(link);
  }
}

inline void ReadLinks(const resLock& links, const qot::HashStringNS& own, dtl::vector<qot::HashStringNS>& out) {
  AppendLinks(IsArray(links) ? links.GetSize() : 0, [&links](u32 i) { return IdOf(links.Item(i)); }, own, out);
}

// The community document "data/qzb/<file>"; false when it is missing or empty.
bool LoadDocument(const char* fileName, res::CRes& document);
// A further document named by its full path as a text; false when it cannot be read.
bool LoadFurtherDocument(const resLock& path, res::CRes& document);

// A section of the document: its icon configurations, then the entries of each further document
// named in filesKey (under that document's root key sectionKey), then the section's own entries.
template <class TReadEntry>
void ReadSection(const resLock& root, const char* sectionKey, const char* filesKey,
                 dtl::vector<qot::HashStringNS>& configurations, const TReadEntry& readEntry) {
  const resLock section = root.DictFind(sectionKey);
  const resLock icons = section.DictFind("IconConfiguration");
  for (u32 i = 0, n = IsArray(icons) ? icons.GetSize() : 0; i < n; ++i) configurations.push_back(IdOf(icons.Item(i)));
  const auto readEntries = [&readEntry](const resLock& entries) {
    for (u32 i = 0, n = IsArray(entries) ? entries.GetSize() : 0; i < n; ++i)
      if (entries.Item(i).GetType() == res::TYPE_DICT) readEntry(entries.Item(i));
  };
  const resLock files = section.DictFind(filesKey);
  for (u32 i = 0, n = IsArray(files) ? files.GetSize() : 0; i < n; ++i) {
    res::CRes document;
    if (!LoadFurtherDocument(files.Item(i), document)) continue;
    readEntries(resLock(&document).DictFind(sectionKey));
  }
  readEntries(section.DictFind(sectionKey));
}

// The first record of each game name, built again after the catalogue changed.
class CNameIndex {
 public:
  void MarkStale() { mStale = true; }
  template <class TRecords>
  s32 Find(const TRecords& records, const qot::HashStringNS& name) {
    if (mStale) {
      mIndex.clear();
      for (u32 i = 0; i < records.size(); ++i)
        if (!mIndex.contains(records[i].mName)) mIndex[records[i].mName] = i;
      mStale = false;
    }
    const auto found = mIndex.find(name);
    return found == mIndex.end() ? -1 : s32(found->second);
  }

 private:
  dtl::map<qot::HashStringNS, u32> mIndex;
  bool mStale = true;
};

// The community type of an entry: 1 for "GlenwickLite", else 0 (Game Center).
s32 CommunityOf(const resLock& entry);
// The icon list of an entry's "Icons", with GUI sprites or empty ones.
void ReadIcons(const resLock& entry, bool withSprites, dtl::vector<dtl::pair<qot::HashStringNS, gfxGuiSpriteDesc>>& out);

template <class TRecords>
void ReleaseIcons(TRecords& records) {
  for (auto& record : records)
    for (auto& icon : record.mIcons) icon.second = gfxGuiSpriteDesc();
}

}  // namespace catalogue

class CLinkClosure {
 public:
  using TName = qot::HashStringNS;

  // Resolves the links of every record: name(i) is record i's game name, links(i) its linked names.
  template <class TNameOf, class TLinksOf>
  void Build(u32 count, const TNameOf& name, const TLinksOf& links) {
    dtl::map<TName, u32> first;
    for (u32 i = 0; i < count; ++i)
      if (first.find(name(i)) == first.end()) first[name(i)] = i;
    Reset(mFirst, count);
    Reset(mLinkStart, count + 1);
    mLinks.clear();
    for (u32 i = 0; i < count; ++i) {
      mFirst[i] = first[name(i)];
      mLinkStart[i] = mLinks.size();
      for (const TName& link : links(i)) {
        const auto found = first.find(link);
        if (found != first.end()) mLinks.push_back(found->second);
      }
    }
    mLinkStart[count] = mLinks.size();
    Reset(mStamp, count);
    mPass = 0;
  }

  // The closure of record i without the record itself, in walk order; valid until the next call.
  const dtl::vector<u32>& Collect(u32 record) {
    mOut.clear();
    if (++mPass == 0) {
      Reset(mStamp, mStamp.size());
      mPass = 1;
    }
    mStamp[mFirst[record]] = mPass;
    mStack.clear();
    mStack.push_back({record, mLinkStart[record]});
    while (!mStack.empty()) {
      TFrame& top = mStack.back();
      if (top.mNext == mLinkStart[top.mRecord + 1]) {
        mStack.pop_back();
        continue;
      }
      const u32 next = mLinks[top.mNext++];
      if (mStamp[next] == mPass) continue;
      mStamp[next] = mPass;
      mOut.push_back(next);
      mStack.push_back({next, mLinkStart[next]});
    }
    return mOut;
  }

 private:
  static void Reset(dtl::vector<u32>& list, u32 count) {
    list.clear();
    list.resize(count, 0u);
  }
  struct TFrame {
    u32 mRecord;
    u32 mNext;
  };
  dtl::vector<u32> mFirst;
  dtl::vector<u32> mLinkStart;
  dtl::vector<u32> mLinks;
  dtl::vector<u32> mStamp;
  dtl::vector<u32> mOut;
  dtl::vector<TFrame> mStack;
  u32 mPass = 0;
};

}  // namespace qoz::social
