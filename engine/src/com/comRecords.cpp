#include "com/comRecords.h"

#include "qot/mem/CreateObjects.h"
#include "qot/mem/memory.h"

namespace qoz::com {

// Bytes given before Init are the record's too: they go with it, or with the next Init.
CImage::~CImage() { qot::mem::FreeArray(mData, nullptr); }

void CImage::End() {
  if (!mActive) return;
  qot::mem::FreeArray(mData, nullptr);
  mData = nullptr;
  mActive = false;
}

bool CImage::Init() {
  End();
  qot::mem::FreeArray(mData, nullptr);
  mWidth = 0;
  mHeight = 0;
  mData = nullptr;
  mActive = true;
  return true;
}

bool CImage::InitPlaceholder() {
  Init();
  mWidth = 1;
  mHeight = 1;
  return SetData(reinterpret_cast<const u8*>("RGBA"), 4);
}

bool CImage::SetData(const u8* bytes, u32 count) {
  qot::mem::FreeArray(mData, nullptr);
  mData = nullptr;
  if (!bytes || count == 0) return true;
  mData = static_cast<u8*>(qot::mem::AllocArray(count, count, 0, nullptr));
  if (!mData) return false;
  for (u32 i = 0; i < count; ++i) mData[i] = bytes[i];
  return true;
}

bool CAchievement::Init(const qot::HashStringNS& id, const qot::HashStringNS& title) {
  End();
  mAchievedDesc = qot::HashStringNS();
  mUnachievedDesc = qot::HashStringNS();
  mMaxPoints = 0;
  mHidden = false;
  mImage.reset();
  mActive = true;
  mId = id;
  mTitle = title;
  return true;
}

comImage CAchievement::GetImage() const { return comImage(mImage.get()); }

bool CAchievementProgress::Init() {
  End();
  mId = qot::HashStringNS();
  mProgress = 0.0f;
  mHidden = false;
  mCompleted = false;
  mDate = sal::TDateTime();
  mActive = true;
  return true;
}

bool CScore::Init(s32 columns) {
  End();
  mActive = true;
  for (s32 i = 0; i < columns; ++i) {
    mValues.push_back(0);
    mFormattedValues.push_back(qot::HashStringNS());
  }
  return true;
}

void CScore::SetValue(u32 index, u64 value) {
  if (index < mValues.size()) mValues[index] = value;
}

void CScore::SetFormattedValue(u32 index, const qot::HashStringNS& text) {
  if (index < mFormattedValues.size()) mFormattedValues[index] = text;
}

}  // namespace qoz::com
