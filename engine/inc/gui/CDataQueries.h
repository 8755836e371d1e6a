#pragma once
// Providers that compute values from other providers, so a layout shows derived texts and chooses
// between values without code: "format" fills a printf-style format with the texts of nested
// queries, "if_else" picks one of two values by a condition, "switch" one of a list by a number or
// a bool. The GUI module registers one of each with its game-data manager at start.
//
// Format texts come from translations and downloaded data: they never reach the C library as a
// format. Each conversion is parsed here and only a conversion rebuilt from its checked parts is applied,
// to a value of the matching type (gui/CDataQueries.h: ScanConversion, FormatValue).
#include "gut/CGameDataQuery.h"
#include "qot/dtl/string.h"
#include "qot/dtl/vector.h"

namespace qoz::gui {

// One conversion "%[flags][width][.precision]letter" as the scan finds it.
struct TConversion {
  u32 mLength = 0;      // characters from "%" through the letter
  char mLetter = 0;
  bool mMinus = false, mPlus = false, mSpace = false, mHash = false, mZero = false;
  s32 mWidth = -1;      // -1: none
  s32 mPrecision = -1;  // -1: none
  bool mStar = false;   // "*": an argument the formatter never reads
  bool mTooLong = false;  // a width or precision of more than two digits
};

// The conversion that starts at text[0] == '%' (scan letters: d i s f g e c n o p u x X a A E F G).
// 0 when text holds none there: "%%", a lone "%", or another character after the flags.
u32 ScanConversion(const char* text, TConversion& out);
// Whether the formatter applies the conversion to a number: letters d i u f F e E g G a A, no "*", widths
// and precisions below 100.
bool IsNumericConversion(const TConversion& conversion);
// The value formatted by the conversion, at most 31 characters (longer results are cut). A conversion the
// formatter refuses (see IsNumericConversion) gives the empty text; so do non-finite values for d i u.
void FormatValue(const TConversion& conversion, double value, char (&out)[32]);

// "format": [ "format", format, parameter for the 1st conversion, ... ].
class CFormat : public IGameDataProvider {
 public:
  struct TQuery;
  qot::HashStringNS GetName() override;
  void OnRegister(CGameDataManager* manager) override { mManager = manager; }
  void BindQuery(CGameDataQuery* query, const resLock& description) override;
  void UnbindQuery(CGameDataQuery* query) override;
  // The output as the last GetChangeTime built it: readers ask the change time first.
  const char* GetString(const CGameDataQuery& query) override;
  u32 GetChangeTime(const CGameDataQuery* query) override;

 private:
  CGameDataManager* mManager = nullptr;
};

// "if_else": [ "if_else", condition, then value, else value ].
class CIfElse : public IGameDataProvider {
 public:
  struct TQuery;
  qot::HashStringNS GetName() override;
  void OnRegister(CGameDataManager* manager) override { mManager = manager; }
  void BindQuery(CGameDataQuery* query, const resLock& description) override;
  void UnbindQuery(CGameDataQuery* query) override;
  bool GetBool(const CGameDataQuery& query) override;
  float GetFloat(const CGameDataQuery& query) override;
  const char* GetString(const CGameDataQuery& query) override;
  GColor<float> GetColor(const CGameDataQuery& query) override;
  u32 GetChangeTime(const CGameDataQuery* query) override;

 private:
  CGameDataManager* mManager = nullptr;
};

// "switch": [ "switch", { "statement": parameter, "cases": [ ... ], "boolean": bool } ].
class CSwitch : public IGameDataProvider {
 public:
  struct TInstance;
  qot::HashStringNS GetName() override;
  void OnRegister(CGameDataManager* manager) override { mManager = manager; }
  void BindQuery(CGameDataQuery* query, const resLock& description) override;
  void UnbindQuery(CGameDataQuery* query) override;
  bool GetBool(const CGameDataQuery& query) override;
  float GetFloat(const CGameDataQuery& query) override;
  const char* GetString(const CGameDataQuery& query) override;
  GColor<float> GetColor(const CGameDataQuery& query) override;
  void SetBool(const CGameDataQuery& query, bool value) override;
  void SetFloat(const CGameDataQuery& query, float value) override;
  void SetString(const CGameDataQuery& query, const char* value) override;
  void SetColor(const CGameDataQuery& query, float r, float g, float b, float a) override;
  u32 GetChangeTime(const CGameDataQuery* query) override;

 private:
  CGameDataManager* mManager = nullptr;
  u32 mChangeTime = 0;
};

// A literal colour: 3 or 4 numbers 0 to 255 (alpha 255 when absent); anything else is white.
GColor<float> ReadLiteralColor(const resLock& cell);

// The three providers, registered with a manager and unregistered again when destroyed.
class CDataQueries {
 public:
  explicit CDataQueries(CGameDataManager* manager);
  ~CDataQueries();
  CDataQueries(const CDataQueries&) = delete;
  CDataQueries& operator=(const CDataQueries&) = delete;

 private:
  CGameDataManager* mManager;
  CFormat mFormat;
  CIfElse mIfElse;
  CSwitch mSwitch;
};

}  // namespace qoz::gui
