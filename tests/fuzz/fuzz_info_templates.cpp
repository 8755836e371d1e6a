// Item templates of the information display come with layouts and downloaded template files: whatever
// the document holds, reading its templates stays within the element bounds, and every image it keeps
// is a path inside the resource tree.
#include <cstdint>

#include "FuzzGameDocument.h"
#include "GuiControls/InformationDisplayTemplates.h"
#include "gui/CAssetManager.h"

using namespace qoz;
using namespace qoz::game::infodisplay;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  res::CRes resource;
  if (!fuzzres::ReadGameDocument(data, size, resource)) return 0;
  TReadContext context;
  context.mParams.Add(qot::HashStringNS("count"), s32(3));
  context.mParams.Add(qot::HashStringNS("icon"), qot::HashStringNS("../outside.png"));
  TTemplateList list;
  // Read twice: the second read replaces the first one's templates of the same source.
  LoadTemplatesFrom(list, resLock(&resource), context, resFileId());
  LoadTemplatesFrom(list, resLock(&resource), context, resFileId());
  if (list.size() > kMaxTemplates) __builtin_trap();
  for (const TTemplate& t : list) {
    if (t.mBoxes.size() > kMaxElements || t.mIcons.size() > kMaxElements || t.mStats.size() > kMaxElements ||
        t.mButtons.size() > kMaxElements)
      __builtin_trap();
    u32 conditions = 0;
    for (const TConditionGroup& group : t.mConditions) conditions += group.mConditions.size();
    if (conditions > kMaxConditions) __builtin_trap();
    for (const TIcon& icon : t.mIcons)
      if (!gui::IsResourcePath(icon.mImage)) __builtin_trap();
    for (const TSpinner& spinner : t.mSpinners)
      if (spinner.mFrames.size() > kMaxSpinnerFrames) __builtin_trap();
  }
  return 0;
}
