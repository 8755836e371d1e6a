#include "FrontEnd/CProgressBarProvider.h"

#include "Data/GameTranslate.h"

namespace qoz::game {

CProgressBarProvider::CProgressBarProvider(const TName& name) { Register(name, this); }

namespace {

// Values past 4 294 967 of the owner's unit would wrap in thousandths: they are held at the top.
u32 Thousandths(u32 n) { return n > 0xFFFFFFFFu / 1000u ? 0xFFFFFFFFu / 1000u * 1000u : n * 1000u; }

}  // namespace

void CProgressBarProvider::SetValue(u32 n) {
  mValue = Thousandths(n);
  MarkChanged();
}

void CProgressBarProvider::SetMaximum(u32 n) {
  mMaximum = Thousandths(n);
  MarkChanged();
}

const char* CProgressBarProvider::GetMaximumText() const { return TranslateGameText("max_level_reached"); }

}  // namespace qoz::game
