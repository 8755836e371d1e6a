#pragma once
// The slides of one tutorial sequence, for a tutorial screen: CTutorialProvider serves the slide list
// (the slide ids, typically pictures, "slide" numbers, whether a match runs, the live event's
// countdown) and owns a CSlideIndexProvider serving the row of slide indicators, the shown slide's
// entry "active". Both are entered in the information-provider registry under the names the
// sequence's description gives:
//   { .tutorial_provider <name> .slide_idx_provider <name>
//     .slides { <GUI tag or default> [ <slide id> ... ] } .updated_on_ref_time <bool> }
// The slides of the first of the device profile's GUI tags that "slides" has are taken, else
// "default". A description can come by content download: its slides are bounded.
#include "gui/widgets/IInformationProvider.h"
#include "qot/dtl/vector.h"
#include "qot/strings/HashString.h"
#include "res/resLock.h"

namespace qoz::game {

class CSlideIndexProvider final : public gui::IInformationProvider {
 public:
  ~CSlideIndexProvider() override;
  s32 GetCount() override { return s32(mCount); }
  void SetCurrentItem(s32 index) override { mCurrent = u32(index); }
  float GetValue(const qot::HashStringNS& field) override;
  void SetNumObjects(u32 count) { mCount = count; }
  void SetSelectedSlide(u32 slide) { mSelectedSlide = slide; }

 private:
  u32 mCurrent = 0;
  u32 mSelectedSlide = 0;
  u32 mCount = 0;
};

class CTutorialProvider final : public gui::IInformationProvider {
 public:
  // Slides one sequence keeps: far beyond a screen's worth, and the bound on downloaded content.
  static constexpr u32 kMaxSlides = 256;
  // Device GUI tags tried before "default".
  static constexpr u32 kMaxTags = 64;

  struct TData {
    dtl::vector<qot::HashStringNS> mSlides;
  };

  CTutorialProvider();
  ~CTutorialProvider() override;

  // Reads the description, then registers both providers; false, with nothing registered, for a
  // description without either provider name, without "slides", or whose "slides" has neither a tag
  // of the device nor "default".
  bool Load(const resLock& description);

  s32 GetCount() override;
  void SetCurrentItem(s32 index) override { mCurrent = u32(index); }
  // The view's highlighted slide: the indicator row follows it.
  void SetHighlightObject(s32 index) override;
  float GetValue(const qot::HashStringNS& field) override;
  const char* GetText(const qot::HashStringNS& field) override;

  // The slide list of "slides" for a device with these GUI tags: the first tag "slides" holds, else
  // "default"; an empty lock when neither is there.
  static resLock ChooseSlides(const resLock& slides, const dtl::vector<const char*>& tags);

  bool IsUpdatedOnReferenceTime() const { return mUpdatedOnRefTime; }
  CSlideIndexProvider* GetSlideIndexProvider() const { return mSlideIndex; }
  const TData& GetData() const { return mData; }

 private:
  u32 mCurrent = 0;
  CSlideIndexProvider* mSlideIndex = nullptr;  // owned
  TData mData;
  bool mUpdatedOnRefTime = false;
};

// "<d>d <hh>h <mm>m <ss>s" of a number of seconds (90061 → "1d 01h 01m 01s") into out.
void FormatRemainingTime(u32 seconds, char* out, u32 size);

}  // namespace qoz::game
