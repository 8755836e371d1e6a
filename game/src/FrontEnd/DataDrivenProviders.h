#pragma once
// Providers whose values come straight from a data document instead of from code:
// - TDataDrivenInformationProvider: an information provider (the GUI's information displays) over a
//   list of elements, each a dictionary of values, with optional maximum values and values borrowed
//   from other GUI data providers ([provider name, key]).
// - TDataDrivenGameProvider: a GUI data provider over one dictionary; a value may be a weighted set
//   of alternatives ({ .weighted [ ... ] }), and each query then picks one, preferring those picked
//   less often and never repeating the previous pick.
// The data-driven provider library (CDataDrivenProviderLibrary.h) builds them from provider files.
#include "gui/widgets/IInformationProvider.h"
#include "gut/GuiServices.h"
#include "qot/dtl/pair.h"
#include "qot/dtl/string.h"
#include "qot/dtl/vector.h"
#include "qot/strings/HashString.h"
#include "res/resLock.h"

namespace qoz::game {

class TDataDrivenInformationProvider : public gui::IInformationProvider {
 public:
  // What a text field answers when it holds no text.
  static constexpr const char* kUndefined = "-UNDEFINED-";

  TDataDrivenInformationProvider(const qot::HashStringNS& name, const resLock& data);

  s32 GetCount() override;
  void SetCurrentItem(s32 index) override;
  float GetValue(const qot::HashStringNS& field) override;
  float GetMaxValue(const qot::HashStringNS& field) override;
  const char* GetText(const qot::HashStringNS& field) override;

  const qot::HashStringNS& GetName() const { return mName; }
  s32 GetCurrent() const { return mCurrent; }

 protected:
  // The current element's value of the field (an empty lock when there is none).
  resLock GetField(const qot::HashStringNS& field) const;

  qot::HashStringNS mName;
  resLock mData;
  s32 mCurrent = 0;

 private:
  // A borrowed text is copied here: the lender's text may go with the query that read it.
  dtl::string mBorrowed;
};

// A value that is a [provider name, key] pair borrows from that GUI data provider. False when the
// cell is no such pair or the provider is not registered.
bool ReadBorrowedFloat(const resLock& value, float& out);
bool ReadBorrowedText(const resLock& value, dtl::string& out);

class TDataDrivenGameProvider : public gui::IGameDataProvider {
 public:
  // A weighted set longer than this is refused: each pick walks the whole set, and a document can
  // arrive by content download.
  static constexpr u32 kMaxWeightedEntries = 1024;

  struct TWeightedSelector {
    dtl::vector<dtl::pair<resLock, u32>> mEntries;  // each alternative and how often it was picked
    s32 mLast = -1;                                 // the previous pick
  };

  TDataDrivenGameProvider(const qot::HashStringNS& name, const resLock& data);
  ~TDataDrivenGameProvider() override;

  // The dictionary is taken again and every pick count starts over (Load is the GUI save store's).
  void LoadData(const resLock& data);
  // The value of the key, an alternative picked when the key holds a weighted set; an empty lock for
  // the empty key or without data.
  resLock GetEntry(const qot::HashStringNS& key);

  qot::HashStringNS GetName() override;
  // [name, key, index]: the key, and the index when given (kept in the query's kind).
  void BindQuery(gui::CGameDataQuery* query, const resLock& description) override;
  bool GetBool(const gui::CGameDataQuery& query) override;
  float GetFloat(const gui::CGameDataQuery& query) override;
  const char* GetString(const gui::CGameDataQuery& query) override;
  GColor<float> GetColor(const gui::CGameDataQuery& query) override;

  const TWeightedSelector* FindSelector(const qot::HashStringNS& key) const;

 private:
  struct TData;
  TData* mData = nullptr;
};

}  // namespace qoz::game
