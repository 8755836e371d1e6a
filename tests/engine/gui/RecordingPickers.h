#pragma once
// A stand-in for the platform's pickers and slider: it records what the GUI asks of it and holds the
// state a user would change (the row, the date, the slider's value), which the GUI reads back.
#include <map>
#include <string>
#include <vector>

#include "sal/native_pickers.h"

namespace qoz::test {

class RecordingPickers : public sal::INativePickers {
 public:
  RecordingPickers() { sal::SetNativePickers(this); }
  ~RecordingPickers() override { sal::SetNativePickers(nullptr); }

  u32 CreatePicker(float x, float y, float w, float h) override { return Make("picker", x, y, w, h); }
  void AddPickerRow(u32 picker, const char* text) override {
    calls.push_back("row " + std::to_string(picker) + " " + text);
  }
  void SetPickerRow(u32 picker, s32 value) override {
    calls.push_back("select " + std::to_string(picker) + " " + std::to_string(value));
    row = value;
  }
  s32 GetPickerRow(u32) override { return row; }
  void ReleasePicker(u32 picker) override { calls.push_back("release picker " + std::to_string(picker)); }

  u32 CreateDatePicker(float x, float y, float w, float h) override { return Make("date", x, y, w, h); }
  void SetDate(u32, s32 d, s32 m, s32 y) override {
    calls.push_back("date " + std::to_string(d) + "/" + std::to_string(m) + "/" + std::to_string(y));
    day = d, month = m, year = y;
  }
  void GetDate(u32, s32& d, s32& m, s32& y) override { d = day, m = month, y = year; }
  void SetYearRange(u32, s32 lo, s32 hi) override {
    calls.push_back("years " + std::to_string(lo) + ".." + std::to_string(hi));
  }
  void ReleaseDatePicker(u32 picker) override { calls.push_back("release date " + std::to_string(picker)); }

  u32 CreateSlider(float x, float y, float w, float h) override { return Make("slider", x, y, w, h); }
  void SetSliderTransform(u32, float cx, float cy, float angle) override {
    calls.push_back("turn " + Num(cx) + "," + Num(cy) + " " + Num(angle * 1000.0f));
  }
  void SetSliderRange(u32, float lo, float hi) override { calls.push_back("range " + Num(lo) + ".." + Num(hi)); }
  void SetSliderValue(u32 slider, float v) override {
    calls.push_back("value " + Num(v));
    values[slider] = v;
  }
  float GetSliderValue(u32 slider) override { return values[slider]; }
  void ReleaseSlider(u32 slider) override { calls.push_back("release slider " + std::to_string(slider)); }

  std::vector<std::string> calls;
  s32 row = 0;
  s32 day = 1, month = 1, year = 2000;
  std::map<u32, float> values;  // per slider

 private:
  static std::string Num(float v) { return std::to_string(s32(v < 0 ? v - 0.5f : v + 0.5f)); }
  u32 Make(const char* kind, float x, float y, float w, float h) {
    calls.push_back(std::string(kind) + " " + Num(x) + "," + Num(y) + " " + Num(w) + "x" + Num(h));
    return ++handles;
  }
  u32 handles = 0;
};

}  // namespace qoz::test
