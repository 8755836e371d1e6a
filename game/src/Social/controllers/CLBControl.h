#pragma once
// Layout type "LBTable" (registered by the community manager): leaderboard tables side by side,
// one shown at a time. A header row with the column labels, the rows (rank, player, score), the
// local player's row highlighted and pinned under the header or at the bottom when it is scrolled
// out of sight, one bullet per table and two arrows. The player scrolls a table vertically and
// swipes a quarter of the width or more to go to the next or previous table ("cyclic" wraps).
//
// The set of tables is the "Leaderboard" property's kind: its definitions are the layout's
// "Tables" / <kind> array, its data the leaderboard provider's (CLBProvider). Each row's three
// texts are rendered once when the tables are built; a frame draws only the rows in sight.
#include "Social/providers/CLBProvider.h"
#include "gfx/api/CGuiSprite.h"
#include "gui/CCustomControlBase.h"
#include "res/resLock.h"

namespace qoz::social::controllers {

class CLBControl final : public gui::CCustomControlBase {
 public:
  enum EProperty : u32 {
    kHeaderFont = 0, kHeaderHeight, kColumnPadding, kRowPadding, kRankingId, kNickId, kScoreId, kCyclic,
    kSwipeHeader, kBulletOn, kBulletOff, kBulletWidth, kBulletHeight, kBulletY, kBulletSpace, kHeaderTextColor,
    kRowsTextColor, kUserRowTextColor, kHeaderBackground, kRowsBackground, kUserRowBackground, kArrowLeft,
    kArrowRight, kArrowsWidth, kArrowsHeight, kLeaderboard, kSpaceBetweenTables, kPropertyCount
  };
  enum EAnimation : s32 {
    kIdle = 0, kBounceTop = 3, kBounceBottom = 4, kSwipeNext = 5, kSwipePrevious = 6, kSnapFromLeft = 7,
    kSnapFromRight = 8
  };
  enum ECOLS_TYPE : s32 { kRanking = 0, kNick = 1, kScore = 2, kOther = 3 };
  enum ESprite : u32 { kSpBulletOn = 0, kSpBulletOff, kSpHeader, kSpRows, kSpUserRow, kSpArrowLeft, kSpArrowRight, kSpCount };
  static constexpr u32 kMaxColumns = 16;
  // A swipe decides its direction once the finger is this far across.
  static constexpr float kDirectionDistance = 20.0f;
  static constexpr float kSwipeStep = 20.0f;

  struct TTables {
    dtl::vector<gfxGuiSpriteDesc> mRanks, mNicks, mScores;
    float mHeight = 0.0f;
    u32 mUserRow = 0;
  };

  static gui::CCustomControlBase* Create();
  static constexpr const char* kLayoutType = "LBTable";

  void OnLoad(const resLock& entry) override;
  void OnRegisterProperties() override;
  void Draw(const guiCanvas& canvas) override;
  void Tick() override;
  bool OnTouchDown(s32 x, s32 y, const void* touch) override;
  bool OnTouchUp(s32 x, s32 y, const void* touch) override;
  bool OnTouchMove(s32 x, s32 y, const void* touch) override;
  bool OnTouchOver(s32 x, s32 y, const void* touch) override;
  const char* GetTypeName() const override { return "CLBControl"; }

  // ---- pure pieces (tests, bench) ----
  static float ColumnWidth(float width, float padding, u32 columns);
  // The longest prefix of the name that fits the width with "..." after it (the whole name when it
  // fits); glyph widths from the function, a width of 0 counting as defaultWidth.
  using TGlyphWidth = s32 (*)(const void* font, const char* character);
  static dtl::basic_string<char> ShortenName(const char* name, float width, TGlyphWidth glyph, const void* font,
                                             s32 defaultWidth);
  // The score as its digits when they fit the width, else in a short form whose figure stays below
  // 1000 with one decimal and its thousands letter ("9.0B" for 9,000,000,000; "12.3K"), without the
  // decimal when that form still does not fit. Widths measured as ShortenName measures them.
  static dtl::basic_string<char> ScoreText(u64 score, float width, TGlyphWidth glyph, const void* font,
                                           s32 defaultWidth);
  // Where the player's row (1-based) goes with the table scrolled by scroll in a control of that
  // height: in place (0), pinned under the header (-1) or at the bottom (1); y receives its top.
  static s32 PlaceUserRow(u32 userRow, float rowHeight, float scroll, float height, float& y);
  // One animation step on the state, with the control's width and height.
  void Step(float width, float height);

  // The properties' values, read from the host at each load, update and draw (a control without a
  // host, as in tests, keeps these).
  struct TLook {
    float mFont = 4, mHeaderHeight = 20, mColumnPadding = 5, mRowPadding = 5;
    bool mCyclic = true, mSwipeHeader = true;
    float mBulletWidth = 20, mBulletHeight = 20, mBulletY = 700, mBulletSpace = 10;
    GColor<float> mHeaderText = GColor<float>(1, 1, 1, 1), mRowsText = GColor<float>(1, 1, 1, 1),
                  mUserRowText = GColor<float>(1, 1, 1, 1);
    float mArrowsWidth = 32, mArrowsHeight = 32, mSpaceBetweenTables = 10;
    qot::HashStringNS mKind;
  };
  TLook mLook;

  // ---- state, for tests ----
  s32 mAnimation = kIdle;
  bool mLoading = false;
  bool mTouching = false;
  bool mHorizontalDrag = false, mVerticalDrag = false;
  float mDragDelta[2] = {};
  float mLastTouch[2] = {};
  float mSpeed[2] = {};
  float mGrab[2] = {};
  float mOffset = 0.0f;
  float mScroll = 0.0f;
  u32 mColumnCount = 0;
  u32 mTableCount = 0;
  u32 mCurrentTable = 0;
  gfxGuiSpriteDesc mHeaderLabels[3];
  gfxGuiSpriteDesc mSprites[kSpCount];
  dtl::vector<TTables> mTables;
  dtl::vector<ECOLS_TYPE> mColumns;
  float mColumnWidth = 0.0f;
  providers::CLBProvider mProvider;
  resLock mTablesDict;
  qot::HashStringNS mCurrentKind;
  float mWidthAtLoad = 0.0f;
  // What the last frame drew: rows in place, whether the player's row was pinned (-1 top, 1 bottom).
  u32 mDrawnRows = 0;
  s32 mPinned = 0;
  // Test hooks: a size without a host and the texts of the built rows.
  float mTestSize[2] = {-1.0f, -1.0f};
  dtl::vector<dtl::basic_string<char>> mBuiltScores;

  void BuildTables();

 private:
  GVec2<float> Size() const;
  void ReadLook();
  float RowHeight() const;
  void SetTitle(u32 table) const;
  void DrawTable(const guiCanvas& canvas, u32 table, float offsetX, bool header);
  void DrawCells(const guiCanvas& canvas, const TTables& table, u32 row, float x, float y, bool user);
};

}  // namespace qoz::social::controllers
