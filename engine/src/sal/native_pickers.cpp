#include "sal/native_pickers.h"

namespace qoz::sal {

namespace {
INativePickers* gPickers = nullptr;
}

INativePickers* GetNativePickers() { return gPickers; }
void SetNativePickers(INativePickers* pickers) { gPickers = pickers; }

}  // namespace qoz::sal
