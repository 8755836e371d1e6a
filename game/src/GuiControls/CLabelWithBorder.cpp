#include "GuiControls/CLabelWithBorder.h"

#include "Data/DataReaders.h"
#include "GuiControls/CGUIAssetsCache.h"
#include "GuiControls/GuiStyles.h"
#include "gut/GuiServices.h"
#include "qot/mem/CreateObjects.h"

namespace qoz::game {
namespace {

using NS = qot::HashStringNS;
using CS = qot::HashStringCS;

// A font number from a layout, held to the slots' range.
s32 FontSlot(float value) {
  const u32 slot = ClampFloatToUInt(value);
  return slot > 0x7FFFFFFFu ? 0x7FFFFFFF : s32(slot);
}

}  // namespace

gui::CCustomControlBase* CLabelWithBorder::Create() { return cfg::CreateObject<CLabelWithBorder>(0); }

void CLabelWithBorder::OnRegisterProperties() {
  RegisterProperty(PROP_TEXT, NS("text"), CS());
  RegisterProperty(PROP_FONT, NS("font"), 0.0f);
  RegisterProperty(PROP_EFFECT, NS("effect"), NS("none"));
  RegisterProperty(PROP_COLOR, NS("color"), GColor<float>(1, 1, 1, 1));
  RegisterProperty(PROP_ALIGN, NS("align"), NS("center"));
  RegisterProperty(PROP_VALIGN, NS("valign"), NS("bottom"));
  RegisterProperty(PROP_PICTURE, NS("picture"), NS());
  RegisterProperty(PROP_PICTURE_COLOR, NS("picturecolor"), GColor<float>(1, 1, 1, 1));
  RegisterProperty(PROP_PICTURE_MARGIN_X, NS("picturemarginx"), 4.0f);
  RegisterProperty(PROP_PICTURE_MARGIN_Y, NS("picturemarginy"), 0.0f);
}

void CLabelWithBorder::Build() {
  mBuild = false;
  const CS key = GetHashStringCS(PROP_TEXT);
  const gui::CTranslate* translate = guiAPI::Get().GetTranslate();
  const char* text = translate ? translate->Translate(key.c_str()) : key.c_str();
  const s32 font = FontSlot(GetFloat(PROP_FONT));
  {
    guiTextGen measure(font, text, ClampFloatToInt(GetSize().x), kBoxHeight, TEXT_ALIGN_LEFT, TEXT_EFFECT_NONE);
    measure.GetSize(mTextWidth, mTextHeight);
  }
  const s32 box = mTextWidth > 0x7FFFFFFF - kWidthSlack ? 0x7FFFFFFF : mTextWidth + kWidthSlack;
  mText.SetFont(font);
  mText.SetText(text);
  mText.SetBox(box, kBoxHeight);
  mText.SetAlignment(TEXT_ALIGN_CENTER);
  mText.SetEffect(ParseTextEffect(GetHashString(PROP_EFFECT)));
  mTextSprite = mText.GetSpriteDesc();
  const NS picture = GetHashString(PROP_PICTURE);
  if (!picture.IsEmpty()) mBorder = CGUIAssetsCache::Get()->GetSprite(resFileId(picture.c_str()));
}

void CLabelWithBorder::Draw(const guiCanvas& canvas) {
  if (mBuild) Build();
  canvas.Clear();
  const GVec2<float> size = GetSize();
  const float mx = GetFloat(PROP_PICTURE_MARGIN_X), my = GetFloat(PROP_PICTURE_MARGIN_Y);
  const float tw = float(mTextWidth), th = float(mTextHeight);
  const NS align = GetHashString(PROP_ALIGN), valign = GetHashString(PROP_VALIGN);
  float x = (size.x - tw) * 0.5f;
  if (align == NS("left")) x = mx;
  else if (align == NS("right")) x = size.x - tw - mx;
  // As the layouts know it: "bottom" (the default) centres the line, any name but "top" and "bottom"
  // sets it on the bottom margin.
  float y = size.y - th - my;
  if (valign == NS("top")) y = my;
  else if (valign == NS("bottom")) y = (size.y - th) * 0.5f;
  if (!mBorder.mTexture.IsEmpty()) DrawNineSlice(canvas, x - mx, y - my, tw + 2 * mx, th + 2 * my, mBorder, true);
  canvas.DrawSpriteAt(x, y, mTextSprite, GColor<float>(1, 1, 1, 1), 0.0f);
}

}  // namespace qoz::game
