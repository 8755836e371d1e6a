#include "GuiControls/InformationDisplayTemplates.h"

#include <cmath>

#include "Data/DataReaders.h"
#include "GuiControls/GuiStyles.h"
#include "gui/CAssetManager.h"
#include "gut/GuiServices.h"
#include "res/EType.h"
#include "sal/crt.h"

namespace qoz::game::infodisplay {
namespace {

using NS = qot::HashStringNS;
using CS = qot::HashStringCS;

bool IsText(const resLock& cell) { return cell.GetType() == res::TYPE_STRING || cell.GetType() == res::TYPE_ID; }

// The parameter a [ param NAME ] cell names, else the empty name.
NS ParamName(const resLock& cell) {
  if (cell.GetType() != res::TYPE_ARRAY || cell.GetSize() != 2) return NS();
  const resLock first = cell.Item(0u), second = cell.Item(1u);
  if (first.GetType() != res::TYPE_ID || second.GetType() != res::TYPE_ID) return NS();
  if (first.AsId(NS()) != NS("param")) return NS();
  return second.AsId(NS());
}

// A number of the parameters as a float: integer entries convert, anything else is absent.
bool ParamNumber(const CPropTable& params, const NS& name, double& out) {
  if (const float* f = params.FindValue<float>(name)) {
    out = *f;
  } else if (const s32* i = params.FindValue<s32>(name)) {
    out = *i;
  } else if (const u32* u = params.FindValue<u32>(name)) {
    out = *u;
  } else {
    return false;
  }
  return std::isfinite(out);
}

s32 ClampToInt(double value) {
  if (!(value > -2147483648.0)) return value != value ? 0 : s32(-2147483647 - 1);
  if (value >= 2147483647.0) return 2147483647;
  return s32(value);
}

// The element's position: what the data gives plus the source's offset, kept in 32 bits.
s32 Shift(s32 value, s32 offset) { return ClampToInt(double(value) + double(offset)); }

void Widen(TReadContext& context, s32 layer) {
  if (layer < context.mLowestLayer) context.mLowestLayer = layer;
  if (layer > context.mHighestLayer) context.mHighestLayer = layer;
}

// Each element of an array cell, cut at kMaxElements; other cells have none.
template <class Fn>
void EachElement(const resLock& array, u32 limit, Fn fn) {
  if (array.GetType() != res::TYPE_ARRAY) return;
  const u32 count = array.GetSize() < limit ? array.GetSize() : limit;
  for (u32 i = 0; i < count; ++i) {
    const resLock element = array.Item(i);
    if (element.GetType() == res::TYPE_DICT) fn(element);
  }
}

void ReadRect(const resLock& cell, TReadContext& context, s32& x, s32& y, s32& width, s32& height) {
  x = Shift(ReadInt(cell.DictFind("x"), context.mParams, 0), context.mOffsetX);
  y = Shift(ReadInt(cell.DictFind("y"), context.mParams, 0), context.mOffsetY);
  width = ReadInt(cell.DictFind("width"), context.mParams, 0);
  height = ReadInt(cell.DictFind("height"), context.mParams, 0);
}

TIcon ReadIcon(const resLock& cell, TReadContext& context) {
  TIcon icon;
  ReadRect(cell, context, icon.mX, icon.mY, icon.mWidth, icon.mHeight);
  icon.mImage = ReadFileId(cell.DictFind("file"), context.mParams, resFileId());
  icon.mLayer = ReadInt(cell.DictFind("layer"), context.mParams, 0);
  icon.mColor = ReadColor(cell.DictFind("color"), context.mParams, GColor<float>(1, 1, 1, 1));
  return icon;
}

s32 ParseOperator(const resLock& cell) {
  struct TName {
    const char* mText;
    s32 mOp;
  };
  static constexpr TName kNames[] = {{"eq", COND_EQ}, {"not", COND_NOT}, {"gt", COND_GT},
                                     {"lt", COND_LT}, {"gteq", COND_GTEQ}, {"lteq", COND_LTEQ}};
  const char* text = cell.AsString(nullptr);
  if (!text) return COND_EQ;
  for (const TName& name : kNames)
    if (sal::StrICmp(text, name.mText) == 0) return name.mOp;
  return COND_EQ;
}

TCondition MakeCondition(s32 op, const NS& key, const resLock& operand) {
  TCondition condition;
  condition.mOperator = op;
  condition.mKey = key;
  if (IsText(operand)) condition.mText = operand.AsId(NS());
  const float number = operand.AsFloat(0.0f);
  condition.mNumber = std::isfinite(number) ? number : 0.0f;
  return condition;
}

void ReadConditions(const resLock& cell, TTemplate& out, u32& budget, u32 depth) {
  if (budget == 0) return;
  if (cell.GetType() == res::TYPE_ARRAY) {
    if (depth >= kMaxConditionDepth) return;
    const u32 count = cell.GetSize() < kMaxConditions ? cell.GetSize() : kMaxConditions;
    for (u32 i = 0; i < count && budget > 0; ++i) ReadConditions(cell.Item(i), out, budget, depth + 1);
    return;
  }
  if (cell.GetType() != res::TYPE_DICT) return;
  TConditionGroup group;
  for (u32 i = 0; i < cell.GetSize() && budget > 0; ++i) {
    const NS key = cell.DictKey(i).AsId(NS());
    const resLock value = cell.DictVal(i);
    if (value.GetType() != res::TYPE_ARRAY) {
      group.mConditions.push_back(MakeCondition(COND_EQ, key, value));
      --budget;
      continue;
    }
    for (u32 k = 0; k + 1 < value.GetSize() && budget > 0; k += 2) {
      group.mConditions.push_back(MakeCondition(ParseOperator(value.Item(k)), key, value.Item(k + 1)));
      --budget;
    }
  }
  out.mConditions.push_back(group);
}

s32 ParseStatEffect(const NS& name) {
  static constexpr const char* kNames[] = {"none", "stroke", "strong", "blur", "glow", "bigstroke", "shadow"};
  if (name.IsEmpty()) return 0;
  for (s32 i = 0; i < 7; ++i)
    if (name == NS(kNames[i])) return i;
  return 0;
}

s32 ParseStatMode(const char* text) {
  static constexpr const char* kNames[] = {"number", "twonumbers", "statsbar", "image", "text", "time", "rating"};
  for (s32 i = 0; i < 7; ++i)
    if (sal::StrICmp(text, kNames[i]) == 0) return i;
  return STAT_NUMBER;
}

const char* Translate(const char* key) {
  const gui::CTranslate* translate = guiAPI::Get().GetTranslate();
  const char* text = translate ? translate->Translate(key) : nullptr;
  return text ? text : key;
}

}  // namespace

// ---- typed readers ----

s32 ReadInt(const resLock& cell, const CPropTable& params, s32 def) {
  const NS param = ParamName(cell);
  if (!param.IsEmpty()) {
    double value = 0.0;
    return ParamNumber(params, param, value) ? ClampToInt(value) : def;
  }
  const u32 type = cell.GetType();
  if (type == res::TYPE_FLOAT) {
    const float value = cell.AsFloat(0.0f);
    return std::isfinite(value) ? ClampToInt(value) : def;
  }
  if (type != res::TYPE_INT && type != res::TYPE_UINT) return def;
  return cell.AsInt(def);
}

float ReadFloat(const resLock& cell, const CPropTable& params, float def) {
  const NS param = ParamName(cell);
  double value = 0.0;
  if (!param.IsEmpty()) {
    if (!ParamNumber(params, param, value)) return def;
  } else {
    const u32 type = cell.GetType();
    if (type != res::TYPE_FLOAT && type != res::TYPE_INT && type != res::TYPE_UINT) return def;
    value = cell.AsFloat(def);
  }
  const float result = float(value);
  return std::isfinite(result) ? result : def;
}

CS ReadText(const resLock& cell, const CPropTable& params, const CS& def) {
  const NS param = ParamName(cell);
  if (!param.IsEmpty()) {
    const NS* value = params.FindValue<NS>(param);
    return value ? CS(value->c_str()) : def;
  }
  if (!IsText(cell)) return def;
  const char* text = cell.AsString(nullptr);
  return text ? CS(text) : def;
}

bool ReadBool(const resLock& cell, const CPropTable& params, bool def) {
  const NS param = ParamName(cell);
  if (!param.IsEmpty()) {
    if (const bool* value = params.FindValue<bool>(param)) return *value;
    if (const NS* id = params.FindValue<NS>(param)) {
      if (*id == NS("true")) return true;
      if (*id == NS("false")) return false;
    }
    return def;
  }
  const u32 type = cell.GetType();
  if (IsText(cell)) {
    const NS id = cell.AsId(NS());
    if (id == NS("true")) return true;
    if (id == NS("false")) return false;
    return def;
  }
  if (type != res::TYPE_INT && type != res::TYPE_UINT && type != res::TYPE_FLOAT) return def;
  return cell.AsBool(def);
}

NS ReadId(const resLock& cell, const CPropTable& params, const NS& def) {
  const NS param = ParamName(cell);
  if (!param.IsEmpty()) {
    const NS* value = params.FindValue<NS>(param);
    return value ? *value : def;
  }
  return IsText(cell) ? cell.AsId(def) : def;
}

GColor<float> ReadColor(const resLock& cell, const CPropTable& params, const GColor<float>& def) {
  const NS param = ParamName(cell);
  if (!param.IsEmpty()) {
    const GColor<float>* value = params.FindValue<GColor<float>>(param);
    return value ? *value : def;
  }
  const GColor<float> colour = cell.AsColor(def);
  for (u32 k = 0; k < 4; ++k)
    if (!std::isfinite(colour[k])) return def;
  return colour;
}

resFileId ReadFileId(const resLock& cell, const CPropTable& params, const resFileId& def) {
  const NS param = ParamName(cell);
  resFileId file;
  if (!param.IsEmpty()) {
    if (const resFileId* value = params.FindValue<resFileId>(param)) file = *value;
    else if (const NS* path = params.FindValue<NS>(param)) file = resFileId(path->c_str());
    else return def;
  } else if (cell.GetType() == res::TYPE_FILEID) {
    file = cell.AsFileId(def);
  } else if (IsText(cell)) {
    file = resFileId(cell.AsId(NS()).c_str());
  } else {
    return def;
  }
  return gui::IsResourcePath(file) ? file : def;
}

// ---- templates ----

void ReadTemplate(const resLock& cell, TReadContext& context, TTemplate& out) {
  const CPropTable& params = context.mParams;
  u32 conditionBudget = kMaxConditions;
  ReadConditions(cell.DictFind("if"), out, conditionBudget, 0);

  const resLock size = cell.DictFind("size");
  if (size.GetType() == res::TYPE_DICT) {
    const resLock w = size.DictFind("itemwidth"), h = size.DictFind("itemheight");
    out.mItemWidth = w.GetType() == res::TYPE_INT || w.GetType() == res::TYPE_UINT ? w.AsInt(-1) : -1;
    out.mItemHeight = h.GetType() == res::TYPE_INT || h.GetType() == res::TYPE_UINT ? h.AsInt(-1) : -1;
  }

  EachElement(cell.DictFind("boxes"), kMaxElements, [&](const resLock& e) {
    TBox box;
    ReadRect(e, context, box.mX, box.mY, box.mWidth, box.mHeight);
    box.mStyle = ParseBoxStyle(ReadId(e.DictFind("mode"), params, NS("plain")));
    box.mColor = ReadColor(e.DictFind("color"), params, GColor<float>(0, 0, 0, 0));
    box.mBorderColor = ReadColor(e.DictFind("bordercolor"), params, GColor<float>(1, 1, 1, 1));
    box.mBorder = ReadInt(e.DictFind("border"), params, 1);
    box.mLayer = ReadInt(e.DictFind("layer"), params, 0);
    out.mBoxes.push_back(box);
    Widen(context, box.mLayer);
  });

  // "images" is the older name, read only when the entry has no "icons" at all.
  resLock icons = cell.DictFind("icons");
  if (!icons.IsValid()) icons = cell.DictFind("images");
  EachElement(icons, kMaxElements, [&](const resLock& e) {
    out.mIcons.push_back(ReadIcon(e, context));
    Widen(context, out.mIcons.back().mLayer);
  });
  EachElement(cell.DictFind("cooldowns"), kMaxElements, [&](const resLock& e) {
    out.mCoolDowns.push_back(ReadIcon(e, context));
    Widen(context, out.mCoolDowns.back().mLayer);
  });

  EachElement(cell.DictFind("spinners"), kMaxElements, [&](const resLock& e) {
    TSpinner spinner;
    ReadRect(e, context, spinner.mX, spinner.mY, spinner.mWidth, spinner.mHeight);
    spinner.mSecondsPerFrame = ReadFloat(e.DictFind("speed"), params, 0.0f);
    spinner.mLayer = ReadInt(e.DictFind("layer"), params, 0);
    const resLock files = e.DictFind("files");
    if (files.GetType() == res::TYPE_ARRAY) {
      const u32 count = files.GetSize() < kMaxSpinnerFrames ? files.GetSize() : kMaxSpinnerFrames;
      for (u32 i = 0; i < count; ++i)
        spinner.mFrames.push_back(dtl::make_pair(ReadFileId(files.Item(i), params, resFileId()), gfxGuiSpriteDesc()));
    }
    out.mSpinners.push_back(spinner);
    Widen(context, spinner.mLayer);
  });

  EachElement(cell.DictFind("level_bars"), kMaxElements, [&](const resLock& e) {
    TLevelBar bar;
    ReadRect(e, context, bar.mX, bar.mY, bar.mWidth, bar.mHeight);
    bar.mLayer = ReadInt(e.DictFind("layer"), params, 0);
    bar.mCurrentImage = ReadFileId(e.DictFind("current_lvl_texture"), params, resFileId());
    bar.mProgressImage = ReadFileId(e.DictFind("lvl_progress_texture"), params, resFileId());
    bar.mBackground = ReadColor(e.DictFind("bg_color"), params, GColor<float>(0, 0, 0, 0));
    bar.mKey = ReadId(e.DictFind("stat"), params, NS());
    bar.mDelay = ClampToInt(double(ReadFloat(e.DictFind("delay"), params, 0.0f)) * 30.0);
    const float speed = ReadFloat(e.DictFind("speed"), params, 0.5f);
    bar.mSecondsToFill = speed > 0.0f ? speed : 0.5f;
    out.mLevelBars.push_back(bar);
    Widen(context, bar.mLayer);
  });

  // Live images do not widen the layer range.
  EachElement(cell.DictFind("liveimages"), kMaxElements, [&](const resLock& e) {
    TLiveImage image;
    ReadRect(e, context, image.mX, image.mY, image.mWidth, image.mHeight);
    image.mLayer = ReadInt(e.DictFind("layer"), params, 0);
    image.mTexture = ReadId(e.DictFind("name"), params, NS());
    out.mLiveImages.push_back(image);
  });

  EachElement(cell.DictFind("buttons"), kMaxElements, [&](const resLock& e) {
    TButton button;
    ReadRect(e, context, button.mX, button.mY, button.mWidth, button.mHeight);
    const CS text = ReadText(e.DictFind("text"), params, CS());
    if (!text.IsEmpty()) button.mText = CS(Translate(text.c_str()));
    button.mImagePressed = ReadFileId(e.DictFind("image_on"), params, resFileId());
    button.mImageReleased = ReadFileId(e.DictFind("image_off"), params, resFileId());
    button.mPressedOffset = ReadInt(e.DictFind("pressed_offset"), params, 0);
    button.mFont = ReadInt(e.DictFind("font"), params, 0);
    button.mAction = ReadId(e.DictFind("action"), params, NS());
    button.mLayer = ReadInt(e.DictFind("layer"), params, 0);
    out.mButtons.push_back(button);
    Widen(context, button.mLayer);
  });

  EachElement(cell.DictFind("stats"), kMaxElements, [&](const resLock& e) {
    TStat stat;
    const GColor<float> byControl(1, 1, 1, context.mControlAlpha);
    stat.mIcon = ReadFileId(e.DictFind("icon"), params, resFileId());
    stat.mIconWidth = ReadInt(e.DictFind("subrect_width"), params, 0);
    stat.mIconHeight = ReadInt(e.DictFind("subrect_height"), params, 0);
    stat.mEffect = ParseStatEffect(ReadId(e.DictFind("effect"), params, NS()));
    stat.mEffectColor = ReadColor(e.DictFind("effect_color"), params, byControl);
    stat.mColor = ReadColor(e.DictFind("color"), params, byControl);
    stat.mKey = ReadId(e.DictFind("stat"), params, NS());
    ReadRect(e, context, stat.mX, stat.mY, stat.mWidth, stat.mHeight);
    stat.mMode = ParseStatMode(ReadText(e.DictFind("mode"), params, CS()).c_str());
    stat.mAlign = ParseTextAlign(ReadId(e.DictFind("alignment"), params, NS("left")));
    stat.mVAlign = ParseTextVAlign(ReadId(e.DictFind("valignment"), params, NS("top")));
    stat.mTranslate = ReadBool(e.DictFind("translate"), params, true);
    stat.mFont = ReadInt(e.DictFind("font"), params, -1);
    stat.mCount = ReadInt(e.DictFind("count"), params, 0);
    stat.mLayer = ReadInt(e.DictFind("layer"), params, 0);
    stat.mScale = ReadFloat(e.DictFind("scale"), params, 1.0f);
    stat.mCut = ReadBool(e.DictFind("cut"), params, false);
    out.mStats.push_back(stat);
    Widen(context, stat.mLayer);
  });
}

void LoadTemplatesFrom(TTemplateList& list, const resLock& cell, TReadContext& context, const resFileId& source) {
  const bool fromFile = !source.IsEmpty();
  u32 kept = 0;
  for (u32 i = 0; i < list.size(); ++i) {
    if (list[i].mSource.IsEmpty() == fromFile) {
      if (kept != i) list[kept] = list[i];
      ++kept;
    }
  }
  list.resize(kept);
  if (cell.GetType() != res::TYPE_DICT) return;

  u32 added = 0;
  auto append = [&](const resLock& entry) {
    if (added >= kMaxTemplates) return;
    ++added;
    list.push_back(TTemplate());
    list.back().mSource = source;
    ReadTemplate(entry, context, list.back());
  };
  const resLock single = cell.DictFind("template");
  if (single.GetType() == res::TYPE_DICT) append(single);
  EachElement(cell.DictFind("templates"), kMaxTemplates, append);
}

namespace {

void LoadFile(TTemplateList& list, const resFileId& file, TReadContext& context) {
  resLock root;
  if (gui::IsResourcePath(file)) OpenResLock(root, file);
  LoadTemplatesFrom(list, root, context, file);
}

}  // namespace

void LoadTemplates(TTemplateList& list, const resLock& entry, TReadContext& context, const NS& templateFile,
                   float fileOffsetX, float fileOffsetY) {
  const resLock templates = entry.DictFind("templates");
  resFileId source;
  context.mOffsetX = context.mOffsetY = 0;
  if (templates.GetType() == res::TYPE_FILEID) {
    source = templates.AsFileId(resFileId());
  } else if (templates.GetType() == res::TYPE_ARRAY && templates.GetSize() == 2 &&
             templates.Item(0u).GetType() == res::TYPE_FILEID) {
    source = templates.Item(0u).AsFileId(resFileId());
    const resLock offset = templates.Item(1u);
    context.mOffsetX = ClampToInt(ReadFloat(offset.Item(0u), CPropTable(), 0.0f));
    context.mOffsetY = ClampToInt(ReadFloat(offset.Item(1u), CPropTable(), 0.0f));
  }
  list.clear();
  if (!source.IsEmpty()) LoadFile(list, source, context);
  else LoadTemplatesFrom(list, entry, context, resFileId());
  if (!templateFile.IsEmpty()) LoadTemplateFile(list, templateFile, context, fileOffsetX, fileOffsetY);
  context.mOffsetX = context.mOffsetY = 0;
}

void LoadTemplateFile(TTemplateList& list, const NS& templateFile, TReadContext& context, float fileOffsetX,
                      float fileOffsetY) {
  context.mOffsetX = ClampToInt(std::isfinite(fileOffsetX) ? fileOffsetX : 0.0f);
  context.mOffsetY = ClampToInt(std::isfinite(fileOffsetY) ? fileOffsetY : 0.0f);
  if (!templateFile.IsEmpty()) {
    LoadFile(list, resFileId(templateFile.c_str()), context);
  } else {
    u32 kept = 0;
    for (u32 i = 0; i < list.size(); ++i)
      if (list[i].mSource.IsEmpty()) {
        if (kept != i) list[kept] = list[i];
        ++kept;
      }
    list.resize(kept);
  }
  context.mOffsetX = context.mOffsetY = 0;
}

}  // namespace qoz::game::infodisplay
