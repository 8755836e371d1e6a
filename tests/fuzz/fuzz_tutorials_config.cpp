// The tutorial configuration may come with downloaded content (data/qzb/tutorials.config or a live
// event's tutorials): whatever a document holds (a binary resource or its text form), read twice as
// the configuration (the second load replacing the first's sequences), then as a saved state, every
// sequence, slide and buy rule stays within its bounds and every answer is a text.
#include <cstdint>
#include <cstdlib>

#include "FrontEnd/CTutorialGameModule.h"
#include "FuzzGameDocument.h"
#include "res/CEditResRef.h"
#include "res/CRes.h"
#include "res/EType.h"
#include "res/EditRes.h"

using namespace qoz;
using namespace qoz::game;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  res::CRes resource;
  if (!fuzzres::ReadGameDocument(data, size, resource)) return 0;
  const resLock root(&resource);
  CTutorialGameModule::TData tutorials;
  for (int load = 0; load < 2; ++load) {
    tutorials.LoadConfiguration(root);
    if (tutorials.mProviders.size() > CTutorialGameModule::kMaxSequences) abort();
    if (tutorials.mCompletedOnBuy.size() > CTutorialGameModule::kMaxBuyRules) abort();
    for (const auto& rule : tutorials.mCompletedOnBuy)
      if (rule.second.size() > CTutorialGameModule::kMaxTutorialsPerItem) abort();
    for (const auto& entry : tutorials.mProviders) {
      CTutorialProvider* slides = entry.second;
      if (!slides) continue;
      const s32 count = slides->GetCount();
      if (count < 0 || u32(count) > CTutorialProvider::kMaxSlides) abort();
      for (s32 i = -1; i <= count; ++i) {
        slides->SetCurrentItem(i);
        slides->SetHighlightObject(i);
        for (const char* key : {"file", "slide", "ingame", "event_remaining_time", ""}) {
          slides->GetValue(qot::HashStringNS(key));
          if (!slides->GetText(qot::HashStringNS(key))) abort();
        }
        slides->GetSlideIndexProvider()->SetCurrentItem(i);
        slides->GetSlideIndexProvider()->GetValue(qot::HashStringNS("active"));
      }
    }
  }
  tutorials.UnSerialize(root);
  if (tutorials.mCompleted.size() > CTutorialGameModule::kMaxTutorials) abort();
  tutorials.LoadState(root);
  res::EditRes tree;
  res::CEditResRef saved = tree.GetRoot();
  if (saved.SetType(res::TYPE_DICT)) tutorials.SaveState(saved);
  return 0;
}
