#pragma once
// The type catalogue with the JSON and XML converters, made once: for targets that read answers as
// JSON without bringing the resource module up.
#include "qot/ptable/CUtilTypes.h"
#include "res/FormatConvert.h"

namespace qoz::fuzz {

inline void FormatTypes() {
  static qot::CUtilTypes* types = [] {
    auto* t = new qot::CUtilTypes();
    qot::FillFormatConverters(*t);
    return t;
  }();
  (void)types;
}

}  // namespace qoz::fuzz
