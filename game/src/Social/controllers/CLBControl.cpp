#include "Social/controllers/CLBControl.h"

#include <cinttypes>
#include <cmath>

#include "Social/CHelper.h"
#include "gui/CFont.h"
#include "gui/CText.h"
#include "gui/guiAPI.h"
#include "qot/mem/CreateObjects.h"
#include "res/EType.h"
#include "res/resFileId.h"
#include "sal/crt.h"

namespace qoz::social::controllers {

namespace {

using NS = qot::HashStringNS;
using TText = dtl::basic_string<char>;

// Names, not interned strings: these are read before the string manager exists.
const char* const kKinds[] = {"Score_Single", "Score_Multi", "Kills", "Deaths", "Headshots"};
// The labels are rendered white so that "HeaderTextColor" alone gives their colour: rendered dark
// grey, as they once were, every header colour drew them dark grey on the dark table.
const GColor<float> kLabelColour(1.0f, 1.0f, 1.0f, 1.0f);
const GColor<float> kRowColour(120.0f / 255, 120.0f / 255, 120.0f / 255, 30.0f / 255);
const GColor<float> kUserColour(1.0f, 1.0f, 0.0f, 30.0f / 255);
const GColor<float> kClear(0, 0, 0, 0);
constexpr s32 kAlignCentre = 1;

// A property's number as a finite, sane size: layout data may hold anything.
float Finite(float v, float def) { return std::isfinite(v) && std::fabs(v) < 1.0e6f ? v : def; }

u32 Utf8Length(const char* p) {
  const u8 c = u8(*p);
  u32 n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
  for (u32 i = 1; i < n; ++i)
    if (!p[i]) return i;
  return n;
}

// How far the text moves on for the character: its advance, as the text renderer lays it out (a
// glyph's drawn width alone leaves out the space beside it, and names measured so overran their cell
// to be cut by it, without their "..."); never less than the drawn width.
s32 FontGlyph(const void* font, const char* character) {
  const gui::CFont& face = *static_cast<const gui::CFont*>(font);
  const u8* p = reinterpret_cast<const u8*>(character);
  const u32 n = Utf8Length(character);
  u32 code = n == 1 ? p[0] : n == 2 ? p[0] & 0x1Fu : n == 3 ? p[0] & 0x0Fu : p[0] & 0x07u;
  for (u32 i = 1; i < n; ++i) code = (code << 6) | (p[i] & 0x3Fu);
  const s32 drawn = face.GetGlyphWidth(character);
  const u32 glyph = face.Lookup(code);
  if (glyph == gui::CFont::kNoGlyph || (glyph & gui::CFont::kIconFlag)) return drawn;
  const s32 advance = face.GetAdvance(glyph);
  return advance > drawn ? advance : drawn;
}

gfxGuiSpriteDesc RenderText(const char* text, s32 font, float width, float height, s32 effect,
                            const GColor<float>* colour = nullptr) {
  guiTextGen gen(font, text, s32(width), s32(height), kAlignCentre, effect);
  if (colour) gen.SetColor(colour->r, colour->g, colour->b, colour->a);
  return gen.GetSpriteDesc();
}

}  // namespace

gui::CCustomControlBase* CLBControl::Create() { return cfg::CreateObject<CLBControl>(0); }

void CLBControl::OnRegisterProperties() {
  RegisterProperty(kHeaderFont, NS("Header_Font"), 4.0f);
  RegisterProperty(kHeaderHeight, NS("Header_Height"), 20.0f);
  RegisterProperty(kColumnPadding, NS("ColumnPadding"), 5.0f);
  RegisterProperty(kRowPadding, NS("RowPadding"), 5.0f);
  RegisterProperty(kRankingId, NS("RankingId"), NS("Ranking ID"));
  RegisterProperty(kNickId, NS("NickId"), NS("Nick ID"));
  RegisterProperty(kScoreId, NS("ScoreId"), NS("Score ID"));
  RegisterProperty(kCyclic, NS("cyclic"), 1.0f);
  RegisterProperty(kSwipeHeader, NS("SwipeHeader"), 1.0f);
  RegisterProperty(kBulletOn, NS("BulletPointsOn"), NS());
  RegisterProperty(kBulletOff, NS("BulletPointsOff"), NS());
  RegisterProperty(kBulletWidth, NS("BulletPointsWidth"), 20.0f);
  RegisterProperty(kBulletHeight, NS("BulletPointsHeight"), 20.0f);
  RegisterProperty(kBulletY, NS("BulletPointsY"), 700.0f);
  RegisterProperty(kBulletSpace, NS("BulletPointsSpace"), 10.0f);
  RegisterProperty(kHeaderTextColor, NS("HeaderTextColor"), GColor<float>(1, 1, 1, 1));
  RegisterProperty(kRowsTextColor, NS("RowsTextColor"), GColor<float>(1, 1, 1, 1));
  RegisterProperty(kUserRowTextColor, NS("UserRowTextColor"), GColor<float>(1, 1, 1, 1));
  RegisterProperty(kHeaderBackground, NS("HeaderBackground"), NS());
  RegisterProperty(kRowsBackground, NS("RowsBackground"), NS());
  RegisterProperty(kUserRowBackground, NS("UserRowBackground"), NS());
  RegisterProperty(kArrowLeft, NS("ArrowLeft"), NS());
  RegisterProperty(kArrowRight, NS("ArrowRight"), NS());
  RegisterProperty(kArrowsWidth, NS("ArrowsWidth"), 32.0f);
  RegisterProperty(kArrowsHeight, NS("ArrowsHeight"), 32.0f);
  RegisterProperty(kLeaderboard, NS("Leaderboard"), NS());
  RegisterProperty(kSpaceBetweenTables, NS("SpaceBetweenTables"), 10.0f);
}

void CLBControl::ReadLook() {
  if (!GetHost()) return;
  TLook& l = mLook;
  l.mFont = Finite(GetFloat(kHeaderFont), 4);
  l.mHeaderHeight = Finite(GetFloat(kHeaderHeight), 20);
  l.mColumnPadding = Finite(GetFloat(kColumnPadding), 5);
  l.mRowPadding = Finite(GetFloat(kRowPadding), 5);
  l.mCyclic = GetFloat(kCyclic) == 1.0f;
  l.mSwipeHeader = GetFloat(kSwipeHeader) == 1.0f;
  l.mBulletWidth = Finite(GetFloat(kBulletWidth), 20);
  l.mBulletHeight = Finite(GetFloat(kBulletHeight), 20);
  l.mBulletY = Finite(GetFloat(kBulletY), 700);
  l.mBulletSpace = Finite(GetFloat(kBulletSpace), 10);
  l.mHeaderText = GetColor(kHeaderTextColor);
  l.mRowsText = GetColor(kRowsTextColor);
  l.mUserRowText = GetColor(kUserRowTextColor);
  l.mArrowsWidth = Finite(GetFloat(kArrowsWidth), 32);
  l.mArrowsHeight = Finite(GetFloat(kArrowsHeight), 32);
  l.mSpaceBetweenTables = Finite(GetFloat(kSpaceBetweenTables), 10);
  l.mKind = GetHashString(kLeaderboard);
}

GVec2<float> CLBControl::Size() const {
  if (mTestSize[0] >= 0.0f) return GVec2<float>(mTestSize[0], mTestSize[1]);
  const GVec2<float> size = GetSize();
  return GVec2<float>(Finite(size.x, 0), Finite(size.y, 0));
}

float CLBControl::RowHeight() const { return mLook.mHeaderHeight + mLook.mRowPadding; }

float CLBControl::ColumnWidth(float width, float padding, u32 columns) {
  if (columns == 0) return 0.0f;
  if (columns == 1) return width;
  return (width - padding) / float(columns);
}

void CLBControl::OnLoad(const resLock& entry) {
  ReadLook();
  const u32 names[kSpCount] = {kBulletOn, kBulletOff, kHeaderBackground, kRowsBackground, kUserRowBackground,
                               kArrowLeft, kArrowRight};
  for (u32 i = 0; i < kSpCount; ++i) {
    const NS name = GetHashString(names[i]);
    mSprites[i] = name.IsEmpty() ? gfxGuiSpriteDesc() : GetSprite(resFileId(name.c_str()));
  }
  mColumns.clear();
  const resLock columns = entry.DictFind("Columns");
  const u32 count = columns.GetType() == res::TYPE_ARRAY && columns.GetElemSize() == 0 ? columns.GetSize() : 0;
  for (u32 i = 0; i < count && i < kMaxColumns; ++i) {
    const resLock cell = columns.Item(i);
    const NS id = cell.GetType() == res::TYPE_ID || cell.GetType() == res::TYPE_STRING ? NS(cell.AsString("")) : NS();
    mColumns.push_back(id == NS("Ranking") ? kRanking : id == NS("Nick") ? kNick : id == NS("Score") ? kScore : kOther);
  }
  mColumnCount = mColumns.size();
  mWidthAtLoad = Size().x;
  mColumnWidth = ColumnWidth(mWidthAtLoad, mLook.mColumnPadding, mColumnCount);
  const resLock tables = entry.DictFind("Tables");
  mTablesDict = tables.GetType() == res::TYPE_DICT ? tables : resLock();
  SetFocusable(true);
}

void CLBControl::SetTitle(u32 table) const {
  const TText* title = mProvider.GetTitle(table);
  const guiControl label = guiAPI::Get().FindControl(NS("Leaderboard"));
  if (!title || !label.IsValid()) return;
  // A title is a text key in the player's language (a key without a text shows as it stands).
  const CHelper* helper = CHelper::Exists() ? CHelper::GetInstance() : nullptr;
  const char* text = helper ? helper->Translate(NS(title->c_str())) : nullptr;
  label.SetStringProperty(NS("text"), qot::HashStringCS(text ? text : title->c_str()));
}

namespace {

float TextWidth(const char* text, CLBControl::TGlyphWidth glyph, const void* font, s32 defaultWidth) {
  float total = 0.0f;
  for (const char* p = text; *p; p += Utf8Length(p)) {
    const s32 w = glyph(font, p);
    total += float(w == 0 ? defaultWidth : w);
  }
  return total;
}

}  // namespace

TText CLBControl::ScoreText(u64 score, float width, TGlyphWidth glyph, const void* font, s32 defaultWidth) {
  char text[32];
  sal::SPrintf(text, s32(sizeof text), "%" PRIu64, score);
  if (score < 1000 || !glyph || !font || TextWidth(text, glyph, font, defaultWidth) <= width) return TText(text);
  static const char kLetters[] = "KMBTPE";
  double figure = double(score);
  u32 unit = 0;
  // Up a letter while the figure, rounded to one decimal, would read 1000 or more.
  while (unit < sizeof kLetters - 1 && (unit == 0 || figure >= 999.95)) figure /= 1000.0, ++unit;
  sal::SPrintf(text, s32(sizeof text), "%.1f%c", figure, kLetters[unit - 1]);
  if (TextWidth(text, glyph, font, defaultWidth) <= width) return TText(text);
  sal::SPrintf(text, s32(sizeof text), "%.0f%c", figure, kLetters[unit - 1]);
  return TText(text);
}

TText CLBControl::ShortenName(const char* name, float width, TGlyphWidth glyph, const void* font, s32 defaultWidth) {
  const char* text = name ? name : "";
  if (!glyph || !font) return TText(text);
  const auto widthOf = [&](const char* c) {
    const s32 w = glyph(font, c);
    return float(w == 0 ? defaultWidth : w);
  };
  if (TextWidth(text, glyph, font, defaultWidth) <= width) return TText(text);
  const float dots = 3.0f * widthOf(".");
  if (dots >= width) return TText(text) + "...";
  float used = 0.0f;
  const char* end = text;
  for (const char* p = text; *p; p += Utf8Length(p)) {
    const float w = widthOf(p);
    if (used + w + dots >= width) break;
    used += w;
    end = p + Utf8Length(p);
  }
  return TText(text, u32(end - text)) + "...";
}

void CLBControl::BuildTables() {
  const CHelper* helper = CHelper::Exists() ? CHelper::GetInstance() : nullptr;
  const NS ids[3] = {GetHost() ? GetHashString(kRankingId) : NS("Ranking ID"),
                     GetHost() ? GetHashString(kNickId) : NS("Nick ID"),
                     GetHost() ? GetHashString(kScoreId) : NS("Score ID")};
  const s32 font = s32(mLook.mFont);
  const bool canRender = guiAPI::IsAvailable();
  for (u32 i = 0; i < 3; ++i) {
    const char* label = helper ? helper->Translate(ids[i]) : ids[i].c_str();
    mHeaderLabels[i] = canRender ? RenderText(label ? label : "", font, mColumnWidth, mLook.mHeaderHeight, 1, &kLabelColour)
                                 : gfxGuiSpriteDesc();
  }
  mLoading = false;
  const dtl::CRefPtr<gui::CFont> face = canRender ? guiAPI::Get().GetFont(font) : dtl::CRefPtr<gui::CFont>();
  mTables.clear();
  mBuiltScores.clear();
  const u32 count = mProvider.GetTableCount();
  mTables.resize(count);
  char number[32];
  for (u32 t = 0; t < count; ++t) {
    const dtl::vector<u64>& scores = *mProvider.GetScores(t);
    const dtl::vector<TText>& names = *mProvider.GetNames(t);
    const dtl::vector<u32>& ranks = *mProvider.GetRanks(t);
    TTables& table = mTables[t];
    u32 rows = 0;
    if (!scores.empty() && scores.size() == names.size() && scores.size() == ranks.size()) rows = scores.size();
    for (u32 r = 0; r < rows; ++r) {
      sal::SPrintf(number, s32(sizeof number), "%u", ranks[r]);
      table.mRanks.push_back(canRender ? RenderText(number, font, mColumnWidth, mLook.mHeaderHeight, 0) : gfxGuiSpriteDesc());
      const TText nick = ShortenName(names[r].c_str(), mColumnWidth, face.get() ? &FontGlyph : nullptr, face.get(),
                                     face.get() ? face->GetMaxGlyphWidth() : 0);
      table.mNicks.push_back(canRender ? RenderText(nick.c_str(), font, mColumnWidth, mLook.mHeaderHeight, 0)
                                       : gfxGuiSpriteDesc());
      // The whole 64-bit score (a score past 2^31 must not show negative or wrapped), in its short
      // form when its digits would be cut by the cell.
      const TText score = ScoreText(scores[r], mColumnWidth, face.get() ? &FontGlyph : nullptr, face.get(),
                                    face.get() ? face->GetMaxGlyphWidth() : 0);
      if (t == 0) mBuiltScores.push_back(score);
      table.mScores.push_back(canRender ? RenderText(score.c_str(), font, mColumnWidth, mLook.mHeaderHeight, 0)
                                        : gfxGuiSpriteDesc());
    }
    table.mHeight = float(rows + 1) * RowHeight();
    const u32* user = mProvider.GetUserRow(t);
    table.mUserRow = user && *user <= rows ? *user : 0;
  }
}

void CLBControl::Tick() {
  ReadLook();
  const GVec2<float> size = Size();
  if (!mTouching) {
    Step(size.x, size.y);
    Invalidate();
  }
  const NS kind = mLook.mKind;
  if (!kind.IsEmpty() && kind != mCurrentKind && mTablesDict.IsValid()) {
    const resLock entry = mTablesDict.DictFind(kind.c_str());
    if (entry.IsValid()) {
      mLoading = true;
      mCurrentKind = kind;
      for (const char* k : kKinds)
        if (sal::StrICmp(kind.c_str(), k) == 0) {
          mTables.clear();
          mProvider.Load(entry, mTableCount);
          mAnimation = kIdle;
          mOffset = mScroll = 0.0f;
        }
    }
  }
  if (!mLoading) return;
  if (mProvider.IsLoading()) {
    mProvider.Update();
    return;
  }
  if (mProvider.GetTableCount() > 0) {
    mCurrentTable = 0;
    BuildTables();
    Invalidate();
    SetTitle(0);
  }
}

void CLBControl::Step(float w, float h) {
  if (mTables.empty()) {
    mAnimation = kIdle;
    mOffset = mScroll = 0.0f;
    return;
  }
  const u32 count = mTables.size();
  if (mCurrentTable >= count) mCurrentTable = 0;
  const float tableHeight = mTables[mCurrentTable].mHeight;
  switch (mAnimation) {
    case kIdle:
      mHorizontalDrag = mVerticalDrag = false;
      if (mOffset < 0.0f) {
        const bool last = mCurrentTable + 1 == count;
        mAnimation = (-mOffset < w / 4 || (!mLook.mCyclic && last)) ? kSnapFromLeft : kSwipeNext;
        mSpeed[0] = 0.1f;
      } else if (mOffset > 0.0f) {
        const bool first = mCurrentTable == 0;
        mAnimation = (mOffset < w / 4 || (!mLook.mCyclic && first)) ? kSnapFromRight : kSwipePrevious;
        mSpeed[0] = 0.1f;
      } else {
        if (mScroll > 0.0f) mAnimation = kBounceTop;
        else if (mScroll < 0.0f && mScroll + tableHeight < h) mAnimation = kBounceBottom;
        mSpeed[1] = 0.1f;
      }
      break;
    case kBounceTop:
      mScroll -= mSpeed[1];
      mSpeed[1] /= 0.6f;
      if (mScroll < 0.0f) mScroll = 0.0f, mAnimation = kIdle;
      break;
    case kBounceBottom:
      mScroll += mSpeed[1];
      mSpeed[1] /= 0.6f;
      if (mScroll > 0.0f) {
        mScroll = 0.0f, mAnimation = kIdle;
      } else if (mScroll + tableHeight > h) {
        mScroll = h - tableHeight, mAnimation = kIdle;
      }
      break;
    case kSwipeNext:
      mOffset -= mSpeed[0];
      mSpeed[0] = kSwipeStep;
      if (mOffset < -w) {
        mAnimation = kIdle, mOffset = 0.0f, mSpeed[0] = 0.0f;
        mCurrentTable = (mCurrentTable + 1) % count;
        mScroll = 0.0f;
        SetTitle(mCurrentTable);
      }
      break;
    case kSwipePrevious:
      mOffset += mSpeed[0];
      mSpeed[0] = kSwipeStep;
      if (mOffset > w) {
        mAnimation = kIdle, mOffset = 0.0f, mSpeed[0] = 0.0f;
        mCurrentTable = mCurrentTable == 0 ? count - 1 : mCurrentTable - 1;
        mScroll = 0.0f;
        SetTitle(mCurrentTable);
      }
      break;
    case kSnapFromLeft:
      mOffset += mSpeed[0];
      mSpeed[0] /= 0.6f;
      if (mOffset > 0.0f) mOffset = 0.0f, mAnimation = kIdle;
      break;
    case kSnapFromRight:
      mOffset -= mSpeed[0];
      mSpeed[0] /= 0.6f;
      if (mOffset < 0.0f) mOffset = 0.0f, mAnimation = kIdle;
      break;
    default:
      mAnimation = kIdle;
      break;
  }
}

bool CLBControl::OnTouchDown(s32 x, s32 y, const void*) {
  mTouching = true;
  mGrab[0] = float(x) - mOffset;
  mGrab[1] = float(y) - mScroll;
  mLastTouch[0] = float(x), mLastTouch[1] = float(y);
  mSpeed[0] = mSpeed[1] = 0.0f;
  return true;
}

bool CLBControl::OnTouchMove(s32 x, s32 y, const void*) {
  if (!mTouching) return true;
  const float fx = float(x), fy = float(y);
  mDragDelta[0] = mGrab[0] - fx, mDragDelta[1] = mGrab[1] - fy;
  mSpeed[0] = mLastTouch[0] - fx, mSpeed[1] = mLastTouch[1] - fy;
  mLastTouch[0] = fx, mLastTouch[1] = fy;
  if (!mHorizontalDrag && !mVerticalDrag) {
    const float dx = std::fabs(fx - mGrab[0]);
    const float dy = std::fabs(fy - mGrab[1]);
    if (dx <= kDirectionDistance) return true;
    if (dx >= dy) mHorizontalDrag = true;
    else mVerticalDrag = true;
  }
  if (mHorizontalDrag) {
    mOffset = fx - mGrab[0];
    mScroll = 0.0f;
  } else {
    mScroll = fy - mGrab[1];
    mOffset = 0.0f;
  }
  Invalidate();
  return true;
}

bool CLBControl::OnTouchUp(s32, s32, const void*) {
  mTouching = false;
  mAnimation = kIdle;
  return false;
}

bool CLBControl::OnTouchOver(s32, s32, const void*) { return true; }

void CLBControl::DrawCells(const guiCanvas& canvas, const TTables& table, u32 row, float x, float y, bool user) {
  const float step = mColumnWidth + mLook.mColumnPadding;
  const gfxGuiSpriteDesc& background = mSprites[user ? kSpUserRow : kSpRows];
  const bool hasBackground = background.mWidth > 0.0f;
  const GColor<float>& text = user ? mLook.mUserRowText : mLook.mRowsText;
  for (u32 c = 0; c < mColumnCount; ++c) {
    const float cx = x + mLook.mColumnPadding / 2 + float(c) * step;
    if (hasBackground) {
      canvas.DrawSpriteAt(cx + (mColumnWidth - background.mWidth) / 2, y + (mLook.mHeaderHeight - background.mHeight) / 2,
                          background, GColor<float>(1, 1, 1, 1), 0.0f);
    } else {
      canvas.DrawRect(cx, y, mColumnWidth, mLook.mHeaderHeight, user ? kUserColour : kRowColour);
    }
    const dtl::vector<gfxGuiSpriteDesc>* texts = mColumns[c] == kRanking ? &table.mRanks
                                                 : mColumns[c] == kNick  ? &table.mNicks
                                                 : mColumns[c] == kScore ? &table.mScores
                                                                         : nullptr;
    if (texts && row < texts->size()) canvas.DrawSpriteAt(cx, y, (*texts)[row], text, 0.0f);
  }
}

void CLBControl::DrawTable(const guiCanvas& canvas, u32 index, float offsetX, bool header) {
  if (index >= mTables.size()) return;
  const TTables& table = mTables[index];
  const GVec2<float> size = Size();
  const float rowH = RowHeight();
  const float step = mColumnWidth + mLook.mColumnPadding;
  if (header) {
    const float hx = mLook.mSwipeHeader ? offsetX : 0.0f;
    const gfxGuiSpriteDesc& background = mSprites[kSpHeader];
    for (u32 c = 0; c < mColumnCount; ++c) {
      const float cx = hx + mLook.mColumnPadding / 2 + float(c) * step;
      if (background.mWidth > 0.0f)
        canvas.DrawSpriteAt(cx + (mColumnWidth - background.mWidth) / 2, (mLook.mHeaderHeight - background.mHeight) / 2,
                            background, GColor<float>(1, 1, 1, 1), 0.0f);
      else canvas.DrawRect(cx, 0.0f, mColumnWidth, mLook.mHeaderHeight, kClear);
      const u32 kind = u32(mColumns[c]);
      if (kind < 3) canvas.DrawSpriteAt(cx, 0.0f, mHeaderLabels[kind], mLook.mHeaderText, 0.0f);
    }
  }
  const u32 rows = table.mRanks.size();
  const float scroll = index == mCurrentTable ? mScroll : 0.0f;
  float top = rowH, bottom = size.y;
  // The player's row: in place when in sight, else pinned and the scrolling area one row shorter.
  float userY = 0.0f;
  const s32 pinned = table.mUserRow > 0 ? PlaceUserRow(table.mUserRow, rowH, scroll, size.y, userY) : 0;
  if (pinned < 0) top += rowH;
  if (pinned > 0) bottom -= rowH;
  if (index == mCurrentTable) mPinned = pinned, mDrawnRows = 0;
  if (bottom > top && rows > 0) {
    guiCanvas clip = canvas.PushClipRelative(0.0f, 0.0f, 0.0f, top, size.x * 3 + mLook.mSpaceBetweenTables * 2, bottom);
    const guiCanvas& into = clip.IsValid() ? clip : canvas;
    // Only the rows in sight: row r lies at rowH * (r + 1) + scroll.
    const float firstF = std::floor((top - scroll) / rowH) - 1.0f;
    const u32 first = firstF < 0.0f ? 0 : u32(firstF);
    for (u32 r = first; r < rows; ++r) {
      const float y = rowH * float(r + 1) + scroll;
      if (y >= bottom) break;
      if (y + rowH <= top || r + 1 == table.mUserRow) continue;
      DrawCells(into, table, r, offsetX, y, false);
      if (index == mCurrentTable) ++mDrawnRows;
    }
    if (clip.IsValid()) canvas.PopClip();
  }
  if (table.mUserRow > 0 && table.mUserRow <= rows) DrawCells(canvas, table, table.mUserRow - 1, offsetX, userY, true);
}

s32 CLBControl::PlaceUserRow(u32 userRow, float rowHeight, float scroll, float height, float& y) {
  y = rowHeight * float(userRow) + scroll;
  if (y < rowHeight) {
    y = rowHeight;
    return -1;
  }
  if (y + rowHeight > height) {
    y = height - rowHeight;
    return 1;
  }
  return 0;
}

void CLBControl::Draw(const guiCanvas& canvas) {
  ReadLook();
  const GVec2<float> size = Size();
  if (size.x != mWidthAtLoad || mLoading) return;
  canvas.Clear();
  const u32 count = mTables.size();
  if (count == 0) return;
  // Bullets: a centred row of one per table.
  const float bw = mLook.mBulletWidth, space = mLook.mBulletSpace;
  const float rowWidth = float(count) * bw + float(count - 1) * space;
  const float start = size.x / 2 - rowWidth / 2 + space / 2;
  for (u32 i = 0; i < count; ++i) {
    const gfxGuiSpriteDesc& bullet = mSprites[i == mCurrentTable ? kSpBulletOn : kSpBulletOff];
    if (bullet.mWidth > 0.0f)
      canvas.DrawSprite(bullet, start + float(i) * (bw + space), mLook.mBulletY, bw, mLook.mBulletHeight,
                        GColor<float>(1, 1, 1, 1), 0.0f);
  }
  // Arrows in a band one arrow wider than the control on each side.
  const gfxGuiSpriteDesc& left = mSprites[kSpArrowLeft];
  const gfxGuiSpriteDesc& right = mSprites[kSpArrowRight];
  if (left.mWidth > 0.0f && right.mWidth > 0.0f) {
    const float y = (size.y - mLook.mArrowsHeight) / 2;
    canvas.DrawSprite(left, -left.mWidth + 5, y, mLook.mArrowsWidth, mLook.mArrowsHeight, GColor<float>(1, 1, 1, 1), 0.0f);
    canvas.DrawSprite(right, size.x + right.mWidth - 5 - mLook.mArrowsWidth, y, mLook.mArrowsWidth, mLook.mArrowsHeight,
                      GColor<float>(1, 1, 1, 1), 0.0f);
  }
  DrawTable(canvas, mCurrentTable, mOffset, true);
  const float away = size.x + mLook.mSpaceBetweenTables;
  if (mOffset < 0.0f) {
    const bool wraps = mCurrentTable + 1 == count;
    if (!wraps || mLook.mCyclic) DrawTable(canvas, (mCurrentTable + 1) % count, mOffset + away, true);
  } else if (mOffset > 0.0f) {
    const bool wraps = mCurrentTable == 0;
    if (!wraps || mLook.mCyclic) DrawTable(canvas, wraps ? count - 1 : mCurrentTable - 1, mOffset - away, true);
  }
}

}  // namespace qoz::social::controllers
