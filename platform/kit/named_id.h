#pragma once
// The registry of element names and their ids: fed once from a table sorted
// by name, so that an element named in a layout gets its id from it.
#include <vector>

#include "platform/kit/sstring.h"

namespace SOUI {

class SNamedID {
 public:
  struct NAMEDVALUE {
    wchar_t strName[52];
    int value;
  };

  // Copies the table; when `sorted` is false it is sorted here. Names compare
  // exactly (the table is generated from the layouts).
  static void Init(const NAMEDVALUE* items, int count, bool sorted);
  static void Clear();
  static int String2Value(const wchar_t* name);  // 0 when unknown
  static const wchar_t* Value2String(int id);    // null when unknown
  static int Count();
};

}  // namespace SOUI
