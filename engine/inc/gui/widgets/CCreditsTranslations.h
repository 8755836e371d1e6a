#pragma once
// "credits" (CCreditsTranslations): a column of translated lines rolling upward through the control,
// as end credits do. The lines come from one translated text broken into lines ("text"), or from the
// numbered keys "prefix" + "%03d" from "first_number" to "last_number". A line that reads as the name
// of one of the layout entry's "images" shows that picture instead. The user may drag the column;
// once every line has left the top it starts again from the bottom ("repeat") or raises "END".
#include "gfx/api/CGuiSprite.h"
#include "gui/CControl.h"

namespace qoz::gui {

class CControlFactory;
class CFontManager;
class CTranslate;
void RegisterCreditsWidget(CControlFactory* factory);

class CCreditsTranslations : public CControl {
 public:
  enum : u32 {
    kFont = 10, kPrefix, kFirstNumber, kLastNumber, kText, kRepeat, kSpeed, kLimit, kScrollArrows, kArrowUp,
    kArrowDown, kEffect, kTitleColor, kColor, kAlign, kMoveAlert, kExtraHeight
  };
  // Far more keys than any credits roll has: a layout asking for billions is cut there.
  static constexpr u32 kMaxNumberedLines = 4096;
  struct TLine {
    dtl::vector<char> mText;  // NUL-terminated
    gfxGuiSpriteDesc mSprite;  // the rendered text (once visible) or the picture
    s32 mY = 0, mHeight = 0;
    GColor<float> mColour;
    bool mPicture = false;
    bool mRendered = false;
  };
  struct TImage {
    qot::HashStringNS mName;
    u32 mLength = 0;
    gfxGuiSpriteDesc mSprite;
  };

  const char* GetClassName() const override { return "CCreditsTranslations"; }
  void RegisterProperties() override;
  void Init(const resLock& entry, CContext* context, CGameDataManager* data) override;
  void Draw(CCanvas& canvas) override;
  void Tick() override;
  bool OnTouchDown(s32 x, s32 y, const void* touch) override;
  bool OnTouchUp(s32 x, s32 y, const void* touch) override;
  bool OnTouchMove(s32 x, s32 y, const void* touch) override;
  void CollectActions(dtl::vector<qot::HashStringNS>& names) override;

  s32 GetScroll() const { return mScroll; }
  s32 GetTotalHeight() const { return mTotal; }
  const dtl::vector<TLine>& GetLines() const { return mLines; }
  const gfxGuiSpriteDesc& GetArrowUp() const { return mArrowUp; }
  bool IsDragging() const { return mDragging; }
  static CControl* Make();

 private:
  CTranslate* Translator() const;
  CFontManager* Fonts() const;
  s32 StartScroll() const;
  void BuildLines();
  void AddLine(const char* begin, const char* end, s32 y, s32 height, const GColor<float>& colour);
  void MatchPictures();
  void LoadArrows();
  void RenderLine(TLine& line, float width);

  dtl::vector<TLine> mLines;
  dtl::vector<TImage> mImages;
  CGameDataManager* mData = nullptr;
  s32 mScroll = 0, mRemainder = 0, mTotal = 0;
  bool mRebuild = true;
  u32 mChangeTime = 0;
  qot::HashStringCS mTextKey;
  bool mDragging = false;
  s32 mGrab = 0, mDownY = 0;
  float mLastHeight = -1.0f;
  s32 mEffectCode = 6, mAlignCode = 1;
  gfxGuiSpriteDesc mArrowUp, mArrowDown;
};

}  // namespace qoz::gui
