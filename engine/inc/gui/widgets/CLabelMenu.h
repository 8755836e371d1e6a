#pragma once
// Menus: a row or column of items; a tap on an item selects it and sends its action, arrow keys move
// the selection. CMenuBase holds the selection, the placing of items, touch and key handling and the
// "options" of the layout entry; CLabelMenu ("labelmenu") makes each item a translated text label.
//
// An option of a label menu is an id (translated), a string (translated when the language has it),
// or a two-element array [text, action]; an option without an action sends "onselect".
#include "gui/CControl.h"
#include "qot/dtl/string.h"
#include "qot/dtl/vector.h"

namespace qoz::res {
class CEditResRef;
}

namespace qoz::gui {

class CTranslate;

class CMenuBase : public CControl {
 public:
  enum : u32 { kSelectedOption = 10, kOnSelect, kHorizontal, kSeparation };
  // Key codes of the arrows and of the confirming keys.
  enum : s32 { kKeyUp = 12, kKeyDown = 13, kKeyLeft = 14, kKeyRight = 15, kKeyConfirm = 16, kKeyConfirm2 = 19 };
  // A layout's options beyond this build no more items: each one is a texture.
  static constexpr u32 kMaxOptions = 1024;

  void Init(const resLock& entry, CContext* context, CGameDataManager* data) override;
  void Draw(CCanvas& canvas) override;
  bool OnKeyDown(s32 code) override;
  bool OnKeyUp(s32 code) override;
  bool OnTap(s32 x, s32 y, const void* touch) override;
  void CollectActions(dtl::vector<qot::HashStringNS>& names) override;
  void CollectActionProperties(dtl::vector<s32>& indices) override;

  virtual u32 GetOptionCount() const { return mCount; }
  virtual void GetItemSize(u32 index, float& width, float& height) const = 0;
  virtual void ClearOptions() = 0;
  virtual void DrawItem(u32 index, bool selected, CCanvas& canvas) = 0;
  virtual void AddOption(u32 index, const resLock& value) = 0;
  virtual void OptionsLoaded() = 0;
  virtual qot::HashStringNS GetOptionAction(u32 index) const;

  // The top-left corner of the item.
  void GetItemPosition(u32 index, float& x, float& y) const;
  u32 GetSelectedIndex() const;
  bool IsActivated() const { return mActivated; }

 protected:
  void RegisterMenuProperties();

 private:
  // Moves the selection one item on (or back) when it can; false at the ends.
  bool Step(s32 direction);
  resLock mOptions;
  bool mActivated = false;
  u32 mCount = 0;
};

class CLabelMenu : public CMenuBase {
 public:
  enum : u32 { kFont = 14, kAlign, kVAlign, kEffect, kTextColor, kSelectedTextColor, kUppercase, kOffsetX, kOffsetY };

  class COption {
   public:
    virtual ~COption() = default;
    const char* GetText() const { return mText.c_str(); }
    bool HasText() const { return !mText.empty(); }
    s32 GetImageHeight() const { return s32(mImage.mHeight); }
    s32 GetImageWidth() const { return s32(mImage.mWidth); }
    const gfxGuiSpriteDesc& GetImage() const { return mImage; }
    s32 GetLineHeight() const { return mLineHeight; }
    s32 GetMeasuredWidth() const { return mWidth; }

    dtl::string mText;
    dtl::string mSource;        // the layout's own text of a string option, shown when no language has it
    bool mFromId = false;       // the layout named the option by an id
    qot::HashStringNS mKey;     // translation key
    qot::HashStringNS mAction;  // empty: the menu's "onselect"
    gfxGuiSpriteDesc mImage;
    s32 mWidth = 0;
    s32 mLineHeight = 0;
  };

  const char* GetClassName() const override { return "CLabelMenu"; }
  void RegisterProperties() override;
  void Init(const resLock& entry, CContext* context, CGameDataManager* data) override;
  void Draw(CCanvas& canvas) override;
  void Tick() override;

  void GetItemSize(u32 index, float& width, float& height) const override;
  void ClearOptions() override;
  void DrawItem(u32 index, bool selected, CCanvas& canvas) override;
  void AddOption(u32 index, const resLock& value) override;
  void OptionsLoaded() override;
  qot::HashStringNS GetOptionAction(u32 index) const override;
  // Null past the end.
  const COption* GetOption(u32 index) const { return index < mItems.size() ? &mItems[index] : nullptr; }
  u32 GetRebuildCount() const { return mRebuilds; }
  // Writes "options" into a layout entry being edited: one [text, action] per option, the text as
  // the layout gave it (an id, or a string with its own case), so loading it again gives the same menu.
  void SaveOptions(res::CEditResRef& entry) const;
  static CControl* Make();

 private:
  CTranslate* Translator() const;
  void Rebuild();
  void RenderOption(COption& option, float boxWidth, float boxHeight);

  dtl::vector<COption> mItems;
  s32 mLargestLine = 0;  // the largest line height of the options, kept as they change
  float mBuiltWidth = -1.0f, mBuiltHeight = -1.0f;
  u32 mLanguageStamp = 0;
  u32 mRebuilds = 0;
  CGameDataManager* mData = nullptr;
};

}  // namespace qoz::gui
