// The Linux text field: what it takes from the keyboard and the input method, what it gives back.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "sal/input/text_input.h"

namespace qoz::sal::input {
namespace {

class TextInputTest : public ::testing::Test {
 protected:
  void SetUp() override { field = CreateTextInput(); }
  void TearDown() override { DestroyTextInput(field); }
  // Types each text as the shell hands SDL's committed text on.
  void Type(std::initializer_list<const char*> texts) {
    for (const char* t : texts) OnTextTyped(t);
  }
  CTextInput* field = nullptr;
};

TEST_F(TextInputTest, TypedUtf8TextAndItsCompositionReachTheFieldBeingEdited) {
  EXPECT_FALSE(OnTextTyped("x"));  // nobody edits: the text goes nowhere
  ShowTextInput(field);
  ASSERT_TRUE(IsTextEntryActive());
  Type({"a", "é", "€", "😀"});
  EXPECT_STREQ(GetTextInputText(field), "aé€😀");
  EXPECT_EQ(GetTextInputCaret(field), 4);
  // The input method composes at the caret; nothing is in the text until it commits.
  OnTextComposition("か");
  EXPECT_STREQ(GetTextInputComposition(field), "か");
  EXPECT_STREQ(GetTextInputText(field), "aé€😀");
  OnTextTyped("かな");
  EXPECT_STREQ(GetTextInputComposition(field), "");
  EXPECT_STREQ(GetTextInputText(field), "aé€😀かな");
  // Editing keys move and delete whole characters.
  OnTextEditKey(kEditLeft);
  OnTextEditKey(kEditLeft);
  OnTextEditKey(kEditLeft);
  OnTextEditKey(kEditBackspace);  // the euro sign
  EXPECT_STREQ(GetTextInputText(field), "aé😀かな");
  OnTextEditKey(kEditDelete);  // the emoji
  EXPECT_STREQ(GetTextInputText(field), "aéかな");
  EXPECT_EQ(GetTextInputCaret(field), 2);
  OnTextEditKey(kEditHome);
  Type({"<"});
  OnTextEditKey(kEditEnd);
  Type({">"});
  EXPECT_STREQ(GetTextInputText(field), "<aéかな>");
  // While composing, the keys are the input method's.
  OnTextComposition("x");
  EXPECT_TRUE(OnTextEditKey(kEditBackspace));
  EXPECT_STREQ(GetTextInputText(field), "<aéかな>");
  OnTextComposition("");
  // Stray bytes of a malformed text are dropped; the characters around them stay.
  Type({"\xC3(\xE2\x82z\xED\xA0\x80"});
  EXPECT_STREQ(GetTextInputText(field), "<aéかな>(z");
  // Return ends the editing: the keyboard goes down, the text stays.
  EXPECT_TRUE(OnTextEditKey(kEditReturn));
  EXPECT_FALSE(IsTextInputEditing(field));
  EXPECT_FALSE(IsTextEntryActive());
  EXPECT_TRUE(IsTextInputShown(field));
  FocusTextInput(field);
  EXPECT_TRUE(IsTextInputEditing(field));
}

// The Linux field shows nothing of its own: what reads back is all the player sees, so nothing past it
// may stay in the field, where editing keys would work on characters nobody sees.
TEST_F(TextInputTest, WhatGoesPastTheMaximumLeavesTheFieldAndTheKeysEditWhatIsShown) {
  SetTextInputMaxLength(field, 3);
  ShowTextInput(field);
  Type({"ab"});
  // The input method commits two characters into the one place left: the second does not fit.
  EXPECT_TRUE(OnTextTyped("日本"));
  EXPECT_STREQ(GetTextInputText(field), "ab日");
  EXPECT_EQ(GetTextInputCaret(field), 3);
  OnTextEditKey(kEditBackspace);
  EXPECT_STREQ(GetTextInputText(field), "ab");
  // A text set longer than the maximum keeps what fits, and the caret stays in it.
  SetTextInputText(field, "wxyz");
  EXPECT_STREQ(GetTextInputText(field), "wxy");
  OnTextEditKey(kEditBackspace);
  EXPECT_STREQ(GetTextInputText(field), "wx");
  // The 255-byte bound holds too: with room for 200 characters, 127 two-byte ones fill the buffer
  // and a 128th is refused.
  SetTextInputMaxLength(field, 200);
  std::string full;
  for (int i = 0; i < 127; ++i) full += "é";
  SetTextInputText(field, (full + "éé").c_str());
  EXPECT_EQ(std::string(GetTextInputText(field)), full);
  EXPECT_FALSE(OnTextTyped("é"));
  EXPECT_TRUE(OnTextTyped("a"));
  EXPECT_EQ(std::string(GetTextInputText(field)), full + "a");
  OnTextEditKey(kEditBackspace);
  OnTextEditKey(kEditBackspace);
  EXPECT_EQ(GetTextInputCaret(field), 126);
}

TEST_F(TextInputTest, AFullFieldRefusesMoreAndTheFilterTakesOnlyWhatItHoldsWhole) {
  SetTextInputMaxLength(field, 5);
  ShowTextInput(field);
  Type({"a", "b", "c", "d", "e"});
  EXPECT_FALSE(OnTextTyped("f"));
  EXPECT_STREQ(GetTextInputText(field), "abcde");
  // Deleting is always allowed; a character beyond the BMP counts two units, as the phone counted.
  OnTextEditKey(kEditBackspace);
  OnTextEditKey(kEditBackspace);
  EXPECT_TRUE(OnTextTyped("😀"));
  EXPECT_FALSE(OnTextTyped("g"));
  EXPECT_STREQ(GetTextInputText(field), "abc😀");

  SetTextInputText(field, "");
  SetTextInputMaxLength(field, 128);
  SetTextInputFilter(field, "0123456789");
  const struct {
    const char* typed;
    bool taken;
  } cases[] = {{"7", true}, {"a", false}, {"123", true}, {"19", false}, {"", false}};
  for (const auto& c : cases) EXPECT_EQ(OnTextTyped(c.typed), c.taken) << c.typed;
  EXPECT_STREQ(GetTextInputText(field), "7123");
  EXPECT_TRUE(OnTextEditKey(kEditBackspace));
  EXPECT_STREQ(GetTextInputText(field), "712");

  // The numeric keyboard types digits only, as the phone's number pad did.
  SetTextInputFilter(field, "");
  SetTextInputKeyboard(field, kKeyboardNumeric);
  EXPECT_FALSE(OnTextTyped("x"));
  EXPECT_FALSE(OnTextTyped("4a"));
  EXPECT_TRUE(OnTextTyped("45"));
  EXPECT_STREQ(GetTextInputText(field), "71245");
}

TEST_F(TextInputTest, TextsAreCopiedAndReadBackCutAtACharacterBoundary) {
  char placeholder[16] = "Your name";
  char text[16] = "Ana";
  SetTextInputPlaceholder(field, placeholder);
  SetTextInputText(field, text);
  std::memset(placeholder, 'X', sizeof placeholder - 1);
  std::memset(text, 'Y', sizeof text - 1);
  EXPECT_STREQ(GetTextInputPlaceholder(field), "Your name");
  ShowTextInput(field);  // a field shown starts with the text set before
  EXPECT_STREQ(GetTextInputText(field), "Ana");
  SetTextInputText(field, "Bea");  // and a shown one takes a new text at once
  EXPECT_STREQ(GetTextInputText(field), "Bea");

  const struct {
    std::string text;
    s32 maxLength;
    std::string read;
  } cases[] = {
      {std::string(300, 'a'), 128, std::string(128, 'a')},  // the default maximum
      {"éé€", 2, "éé"},                                      // counted in characters, not bytes
      {"éé€", 3, "éé€"},
      {"a😀b", 2, "a"},                                       // the emoji counts two units
      {std::string(600, 'a'), 1000, std::string(255, 'a')},  // the buffer's own bound
      {[] {
         std::string s;
         for (int i = 0; i < 300; ++i) s += "é";
         return s;
       }(),
       1000,
       [] {
         std::string s;
         for (int i = 0; i < 127; ++i) s += "é";
         return s;
       }()},
      {"abc", -3, ""},
  };
  for (const auto& c : cases) {
    SetTextInputMaxLength(field, c.maxLength);
    SetTextInputText(field, c.text.c_str());
    EXPECT_EQ(std::string(GetTextInputText(field)), c.read) << c.maxLength;
  }
  SetTextInputMaxLength(field, 128);
  EXPECT_STREQ(GetTextInputText(nullptr), "");
}

TEST_F(TextInputTest, TheKeyboardFollowsTheLastFieldShownAndLeavesWithAFieldDestroyed) {
  CTextInput* other = CreateTextInput();
  ShowTextInput(field);
  ShowTextInput(other);
  EXPECT_FALSE(IsTextInputEditing(field));
  EXPECT_TRUE(IsTextInputEditing(other));
  Type({"o"});
  EXPECT_STREQ(GetTextInputText(other), "o");
  EXPECT_STREQ(GetTextInputText(field), "");
  FocusTextInput(field);
  HideTextInput(other);  // hiding a field without the keyboard leaves the keyboard where it is
  EXPECT_TRUE(IsTextInputEditing(field));
  FocusTextInput(other);  // a hidden field cannot take it
  EXPECT_TRUE(IsTextInputEditing(field));
  DestroyTextInput(other);
  // A field destroyed while it edits takes the keyboard with it: typing then reaches nothing.
  DestroyTextInput(field);
  field = nullptr;
  EXPECT_FALSE(IsTextEntryActive());
  EXPECT_FALSE(OnTextTyped("z"));
}

TEST_F(TextInputTest, SettingsAreKeptWhileHidden) {
  SetTextInputPosition(field, 10, 20);
  SetTextInputSize(field, 200, 40);
  SetTextInputAlpha(field, 0.0f);
  SetTextInputKeyboard(field, kKeyboardPassword);
  s32 x, y, w, h;
  float a;
  GetTextInputFrame(field, x, y, w, h, a);
  EXPECT_EQ(x + y + w + h, 270);
  EXPECT_EQ(a, 0.0f);
  EXPECT_EQ(GetTextInputKeyboard(field), kKeyboardPassword);
  ShowTextInput(field);
  Type({"pw"});
  EXPECT_STREQ(GetTextInputText(field), "pw");  // a password field reads back what was typed
  HideTextInput(field);
  ShowTextInput(field);
  EXPECT_STREQ(GetTextInputText(field), "pw");
}

}  // namespace
}  // namespace qoz::sal::input
