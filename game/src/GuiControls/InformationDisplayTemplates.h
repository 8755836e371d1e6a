#pragma once
// The item templates of the information display: the records a template holds (its conditions, its
// preferred item size and its positioned elements) and the reader that fills them from a layout
// entry or a template file.
//
// Templates are data, often downloaded with a shop's configuration: every array the reader walks is
// cut at a fixed number of entries, conditions nest only so deep, and an image path that leaves the
// resource tree reads as no image.
#include "gfx/api/CGuiSprite.h"
#include "numeric/GColor.h"
#include "qot/dtl/pair.h"
#include "qot/dtl/vector.h"
#include "qot/ptable/CPropTable.h"
#include "qot/strings/HashString.h"
#include "res/resFileId.h"
#include "res/resLock.h"

namespace qoz::game::infodisplay {

// How a condition compares the item's value with its operand.
enum EConditionOp : s32 { COND_EQ = 0, COND_NOT = 1, COND_GT = 2, COND_GTEQ = 3, COND_LT = 4, COND_LTEQ = 5 };

// What a stat shows of its value.
enum EStatMode : s32 {
  STAT_NUMBER = 0,
  STAT_TWO_NUMBERS = 1,
  STAT_BAR = 2,
  STAT_IMAGE = 3,
  STAT_TEXT = 4,
  STAT_TIME = 5,
  STAT_RATING = 6,
};

// A stat's text effect: the text effect codes, with 4 for "glow".
constexpr s32 kStatEffectGlow = 4;

struct TCondition {
  s32 mOperator = COND_EQ;
  qot::HashStringNS mKey;
  qot::HashStringNS mText;  // empty when the operand is a number
  float mNumber = 0.0f;
};
struct TConditionGroup {
  dtl::vector<TCondition> mConditions;
};

struct TBox {
  s32 mX = 0, mY = 0, mWidth = 0, mHeight = 0;
  s32 mStyle = 0;
  GColor<float> mColor{0, 0, 0, 0};
  GColor<float> mBorderColor{1, 1, 1, 1};
  s32 mBorder = 1;
  s32 mLayer = 0;
};

// An icon and a cooldown icon share one record.
struct TIcon {
  resFileId mImage;
  s32 mX = 0, mY = 0, mWidth = 0, mHeight = 0;
  s32 mLayer = 0;
  GColor<float> mColor{1, 1, 1, 1};
};
using TCoolDown = TIcon;

struct TSpinner {
  s32 mX = 0, mY = 0, mWidth = 0, mHeight = 0;
  float mSecondsPerFrame = 0.0f;
  dtl::vector<dtl::pair<resFileId, gfxGuiSpriteDesc>> mFrames;  // sprites filled on first use
  s32 mLayer = 0;
  // Shared by every item the template draws.
  float mFrameTime = 0.0f;
  u32 mLastClock = 0;
  u32 mFrame = 0;
};

struct TLevelBar {
  qot::HashStringNS mKey;
  s32 mX = 0, mY = 0, mWidth = 0, mHeight = 0;
  float mSecondsToFill = 0.5f;
  s32 mLayer = 0;
  GColor<float> mBackground{0, 0, 0, 0};
  resFileId mProgressImage;
  resFileId mCurrentImage;
  s32 mDelay = 0;  // updates
};

struct TLiveImage {
  s32 mX = 0, mY = 0, mWidth = 0, mHeight = 0;
  s32 mLayer = 0;
  qot::HashStringNS mTexture;
};

struct TButton {
  s32 mX = 0, mY = 0, mWidth = 0, mHeight = 0;
  qot::HashStringCS mText;  // translated
  resFileId mImagePressed;
  resFileId mImageReleased;
  s32 mPressedOffset = 0;
  s32 mFont = 0;
  qot::HashStringNS mAction;
  s32 mLayer = 0;
};

struct TStat {
  qot::HashStringNS mKey;
  resFileId mIcon;
  s32 mIconWidth = 0, mIconHeight = 0;
  s32 mEffect = 0;
  GColor<float> mEffectColor{1, 1, 1, 1};
  s32 mMode = STAT_NUMBER;
  s32 mX = 0, mY = 0, mWidth = 0, mHeight = 0;
  s32 mAlign = 0;
  s32 mVAlign = 0;
  GColor<float> mColor{1, 1, 1, 1};
  bool mTranslate = true;
  s32 mFont = -1;  // the control's font
  s32 mCount = 0;
  s32 mLayer = 0;
  float mScale = 1.0f;
  bool mCut = false;  // a text kept on one line within the width, ended by "..." when cut
};

struct TTemplate {
  s32 mItemWidth = -1;
  s32 mItemHeight = -1;
  dtl::vector<TConditionGroup> mConditions;
  dtl::vector<TBox> mBoxes;
  dtl::vector<TIcon> mIcons;
  dtl::vector<TStat> mStats;
  dtl::vector<TButton> mButtons;
  dtl::vector<TCoolDown> mCoolDowns;
  dtl::vector<TSpinner> mSpinners;
  dtl::vector<TLevelBar> mLevelBars;
  dtl::vector<TLiveImage> mLiveImages;
  resFileId mSource;  // empty for the layout entry's templates
};
using TTemplateList = dtl::vector<TTemplate>;

// Hostile data is cut here; the richest shop template uses a few dozen elements.
constexpr u32 kMaxTemplates = 256;        // per source
constexpr u32 kMaxElements = 256;         // per element array of one template
constexpr u32 kMaxSpinnerFrames = 64;
constexpr u32 kMaxConditions = 256;       // per template, over all its groups
constexpr u32 kMaxConditionDepth = 8;     // arrays inside arrays of "if"

// What one read needs besides the cell, and the layer range it widens.
struct TReadContext {
  CPropTable mParams;
  s32 mOffsetX = 0;
  s32 mOffsetY = 0;
  float mControlAlpha = 1.0f;  // the alpha a stat's colour takes when it gives none
  s32 mLowestLayer = 0;
  s32 mHighestLayer = 0;
};

// The typed readers: a value written as [ param NAME ] is taken from the parameters under NAME
// (converted to the reader's type; the default when absent or of another type), any other cell is
// read as it stands, with the default for a missing cell or one of another type.
s32 ReadInt(const resLock& cell, const CPropTable& params, s32 def);
float ReadFloat(const resLock& cell, const CPropTable& params, float def);
// Texts keep their spelling; ids ignore case.
qot::HashStringCS ReadText(const resLock& cell, const CPropTable& params, const qot::HashStringCS& def);
bool ReadBool(const resLock& cell, const CPropTable& params, bool def);
qot::HashStringNS ReadId(const resLock& cell, const CPropTable& params, const qot::HashStringNS& def);
GColor<float> ReadColor(const resLock& cell, const CPropTable& params, const GColor<float>& def);
// A path outside the resource tree gives the default.
resFileId ReadFileId(const resLock& cell, const CPropTable& params, const resFileId& def);

// Fills one template from its cell; elements are shifted by the context's offset.
void ReadTemplate(const resLock& cell, TReadContext& context, TTemplate& out);

// Erases the templates the source replaces (a file replaces every file's templates, the layout
// entry its own), then appends the cell's "template" and the elements of its "templates".
void LoadTemplatesFrom(TTemplateList& list, const resLock& cell, TReadContext& context, const resFileId& source);

// Reads every template of a display again: those of the entry (or of the file its "templates"
// names, written as a file or as [ file [ x y ] ]), then those of the extra template file, shifted by
// its offset. An unreadable file adds nothing but still replaces the earlier file's templates.
void LoadTemplates(TTemplateList& list, const resLock& entry, TReadContext& context, const qot::HashStringNS& templateFile,
                   float fileOffsetX, float fileOffsetY);
// The extra template file alone, shifted by its offset: it replaces the earlier file's templates and
// keeps the entry's (an empty name only removes the file's).
void LoadTemplateFile(TTemplateList& list, const qot::HashStringNS& templateFile, TReadContext& context,
                      float fileOffsetX, float fileOffsetY);

}  // namespace qoz::game::infodisplay
