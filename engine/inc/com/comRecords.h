#pragma once
// The online layer's plain records: achievement, achievement progress, image, score and the four
// leaderboard name kinds. Their producers (the community back ends and the query results) create,
// initialise and fill them, then only read them.
#include "com/comHandle.h"
#include "com/comUser.h"
#include "qot/dtl/vector.h"
#include "qot/strings/HashString.h"
#include "sal/TDateTime.h"

namespace qoz {

class comImage;

namespace com {

class CImage : public CComObject {
 public:
  ~CImage() override;
  void End() override;
  bool Init();
  // The back ends' stand-in for a picture they could not get: one pixel, its bytes the text "RGBA".
  bool InitPlaceholder();
  // Copies count bytes; the old bytes go first. Width and height say how the bytes are read.
  bool SetData(const u8* bytes, u32 count);

  s32 mWidth = 0;
  s32 mHeight = 0;
  u8* mData = nullptr;
};

class CAchievement : public CComObject {
 public:
  bool Init(const qot::HashStringNS& id, const qot::HashStringNS& title);
  virtual qot::HashStringNS GetTitle() const { return mTitle; }
  virtual qot::HashStringNS GetId() const { return mId; }
  virtual qot::HashStringNS GetAchievedDesc() const { return mAchievedDesc; }
  virtual qot::HashStringNS GetUnachievedDesc() const { return mUnachievedDesc; }
  virtual s32 GetMaxPoints() const { return mMaxPoints; }
  virtual bool IsHidden() const { return mHidden; }
  virtual comImage GetImage() const;

  qot::HashStringNS mTitle;
  qot::HashStringNS mId;
  qot::HashStringNS mAchievedDesc;
  qot::HashStringNS mUnachievedDesc;
  s32 mMaxPoints = 0;
  bool mHidden = false;
  dtl::CRefPtr<CImage> mImage;
};

class CAchievementProgress : public CComObject {
 public:
  bool Init();

  qot::HashStringNS mId;
  float mProgress = 0.0f;
  bool mHidden = false;
  bool mCompleted = false;
  sal::TDateTime mDate;
};

class CScore : public CComObject {
 public:
  // Called once on a new record: columns zero values and as many empty texts (none for 0 or less).
  bool Init(s32 columns);
  // An index past the columns is ignored: the page that fills a score reads its column count
  // from the answer, and a short row must not write past the record.
  void SetValue(u32 index, u64 value);
  void SetFormattedValue(u32 index, const qot::HashStringNS& text);

  dtl::vector<u64> mValues;
  dtl::vector<qot::HashStringNS> mFormattedValues;
  comUser mUser;
  sal::TDateTime mDate;
  s32 mRank = 0;
};

// The four leaderboard name kinds hold only the active flag; a back end's subclass adds the id
// and the display text.
class CLeaderboardName : public CComObject {
 public:
  bool Init() {
    End();
    mActive = true;
    return true;
  }
  virtual qot::HashStringNS GetText() const { return qot::HashStringNS(); }
  virtual qot::HashStringNS GetId() const { return qot::HashStringNS(); }
};
class CLeaderboardCategory : public CLeaderboardName {};
class CLeaderboardPlayerScope : public CLeaderboardName {};
class CLeaderboardRange : public CLeaderboardName {};
class CLeaderboardTimeScope : public CLeaderboardName {};

}  // namespace com

class comImage : public comHandle<com::CImage> {
 public:
  using comHandle::comHandle;
};

class comAchievement : public comHandle<com::CAchievement> {
 public:
  using comHandle::comHandle;
  qot::HashStringNS GetId() const { return mObject ? mObject->GetId() : qot::HashStringNS(); }
};

class comAchievementProgress : public comHandle<com::CAchievementProgress> {
 public:
  using comHandle::comHandle;
  qot::HashStringNS GetId() const { return mObject ? mObject->mId : qot::HashStringNS(); }
  float GetProgress() const { return mObject ? mObject->mProgress : 0.0f; }
  sal::TDateTime GetDate() const { return mObject ? mObject->mDate : sal::TDateTime(); }
};

class comScore : public comHandle<com::CScore> {
 public:
  using comHandle::comHandle;
  comUser GetUser() const { return mObject ? mObject->mUser : comUser(); }
  s32 GetRank() const { return mObject ? mObject->mRank : 0; }
  const dtl::vector<u64>* GetValues() const { return mObject ? &mObject->mValues : nullptr; }
  const dtl::vector<qot::HashStringNS>* GetFormattedValues() const {
    return mObject ? &mObject->mFormattedValues : nullptr;
  }
};

template <class T>
class comLeaderboardName : public comHandle<T> {
 public:
  using comHandle<T>::comHandle;
  qot::HashStringNS GetId() const { return this->mObject ? this->mObject->GetId() : qot::HashStringNS(); }
};
using comLeaderboardCategory = comLeaderboardName<com::CLeaderboardCategory>;
using comLeaderboardPlayerScope = comLeaderboardName<com::CLeaderboardPlayerScope>;
using comLeaderboardRange = comLeaderboardName<com::CLeaderboardRange>;
using comLeaderboardTimeScope = comLeaderboardName<com::CLeaderboardTimeScope>;

}  // namespace qoz
