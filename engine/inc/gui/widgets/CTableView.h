#pragma once
// "tableview": a grid of text cells from a game-data provider ("tableprovider"), with leading title
// rows that stay in place, alternating row colours, a selectable row and a body that scrolls with
// momentum. The provider is asked through queries whose key names the value and whose mData holds the
// index: "cell" with the cell's index (column + columns x row) for its text; the value named by
// "columnwidth" with a column's index for a fixed width; the value named by "align" with a cell's
// index for "left", "right" or centre.
#include "gfx/api/CGuiSprite.h"
#include "gui/CControl.h"
#include "qot/dtl/string.h"
#include "qot/dtl/vector.h"

namespace qoz::gui {

class IGameDataProvider;

class CTableView : public CControl {
 public:
  enum : u32 {
    kFont = 10,
    kTitleFont,
    kOuterBorder,
    kInnerBorder,
    kBgColor,
    kBorderColor,
    kTextColor,
    kTitleBgColor,
    kTitleTextColor,
    kTableProvider,
    kInnerMargin,
    kVirtualHeight,
    kOffset,
    kSelectedOption,
    kOnSelect,
    kUseSelection,
    kSelectedBgColor,
    kSelectedColor,
    kVAlign,
    kTextOffsetY,
    kSingleLine,
    kRows,
    kColumns,
    kTitleRows,
    kBgColor2,
    kTextColor2,
    kAlign,
    kColumnWidth
  };
  // Rows x columns beyond this are taken as an empty table: the counts come from layout data.
  static constexpr u32 kMaxCells = 1u << 16;
  static constexpr float kOverscroll = 64.0f;

  struct TCell {
    gfxGuiSpriteDesc mImage;
    s32 mTextWidth = 0, mTextHeight = 0;
    dtl::string mText;
  };

  const char* GetClassName() const override { return "CTableView"; }
  void RegisterProperties() override;
  void OnPropertiesRegistered() override;
  void Init(const resLock& entry, CContext* context, CGameDataManager* data) override;
  void Draw(CCanvas& canvas) override;
  void Tick() override;
  bool OnKeyDown(s32 code) override {
    (void)code;
    return false;
  }
  bool OnTouchDown(s32 x, s32 y, const void* touch) override;
  bool OnTouchUp(s32 x, s32 y, const void* touch) override;
  bool OnTouchMove(s32 x, s32 y, const void* touch) override;
  bool OnTap(s32 x, s32 y, const void* touch) override;
  void CollectActions(dtl::vector<qot::HashStringNS>& names) override;
  void CollectActionProperties(dtl::vector<s32>& indices) override;
  static CControl* Make();

  // ---- reading, for tests ----
  const dtl::vector<TCell>& GetCells() const { return mCells; }
  const dtl::vector<u32>& GetColumnWidths() const { return mColumnWidths; }
  const dtl::vector<u32>& GetRowHeights() const { return mRowHeights; }
  s32 GetSelectedRow() const { return mSelectedRow; }
  float GetVelocity() const { return mVelocity; }
  bool IsScrollable() const { return mScrollable; }
  // Step 4 of the layout on its own: natural (or fixed, where fixed[i]) widths into the widths shown.
  static void FitColumns(dtl::vector<u32>& widths, const dtl::vector<bool>& fixed, s64 available);

 private:
  void BindProvider();
  void RebuildCells();
  void LayOut();
  const char* TextOf(const qot::HashStringNS& name, u32 index) const;
  float NumberOf(const qot::HashStringNS& name, u32 index) const;
  s32 CellAlignment(u32 index) const;
  s32 CellFont(u32 index) const;
  float BorderWidth() const;
  // The row under y with the drawing's geometry; -1 for none.
  s32 RowAt(float y) const;
  void ClampTarget(float& target) const;

  dtl::vector<TCell> mCells;
  dtl::vector<u32> mColumnWidths;
  dtl::vector<u32> mRowHeights;
  u32 mRows = 0, mColumns = 0, mTitleRows = 0, mTitleCells = 0;
  IGameDataProvider* mProvider = nullptr;
  u32 mProviderStamp = 0;
  bool mLayoutNeeded = true;
  bool mScrollable = false;
  float mDownY = 0.0f, mLastY = 0.0f, mDragStart = 0.0f, mTravel = 0.0f, mVelocity = 0.0f;
  s32 mSelectedRow = -1;
};

}  // namespace qoz::gui
