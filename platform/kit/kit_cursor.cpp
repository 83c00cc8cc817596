/*
 * Translates cursor ids and names into cursor-theme names through one table, and remembers the
 * cursor last set. A handle is the numeric id cast to a pointer, so nothing is allocated, freed or
 * dereferenced. LoadCursor makes handles from the table, and CursorThemeName looks them up in it
 * again.
 */
#include "platform/kit/kit_cursor.h"

#include <cstdint>

namespace SOUI {
namespace {

struct CursorShape {
  std::uintptr_t id;
  const wchar_t* name;
  const char* themeName;
};
const CursorShape kShapes[] = {
    {32512, L"arrow", "default"},     {32513, L"ibeam", "text"},          {32514, L"wait", "wait"},
    {32515, L"cross", "crosshair"},   {32516, L"uparrow", "default"},     {32642, L"sizenwse", "nwse-resize"},
    {32643, L"sizenesw", "nesw-resize"}, {32644, L"sizewe", "ew-resize"}, {32645, L"sizens", "ns-resize"},
    {32646, L"sizeall", "move"},      {32648, L"no", "not-allowed"},      {32649, L"hand", "pointer"},
    {32650, L"appstarting", "progress"}, {32651, L"help", "help"},
};

HCURSOR g_cursor = nullptr;

HCURSOR Handle(const CursorShape& s) { return reinterpret_cast<HCURSOR>(s.id); }

}  // namespace

HCURSOR LoadCursor(const wchar_t* idOrName) {
  auto v = reinterpret_cast<std::uintptr_t>(idOrName);
  if (v == 0) return nullptr;
  // Such a small value is an id packed into the pointer and must not be read as a string: 32649
  // gives the hand, 5 gives null.
  if (v < 0x10000) {
    for (const CursorShape& s : kShapes)
      if (s.id == v) return Handle(s);
    return nullptr;
  }
  SStringW name(idOrName);
  name.Trim();
  for (const CursorShape& s : kShapes)
    if (name.EqualsNoCase(s.name)) return Handle(s);
  return nullptr;
}

HCURSOR SetCursor(HCURSOR cursor) {
  HCURSOR old = g_cursor;
  g_cursor = cursor;
  return old;
}

HCURSOR GetCursor() { return g_cursor; }

const char* CursorThemeName(HCURSOR cursor) {
  auto v = reinterpret_cast<std::uintptr_t>(cursor);
  for (const CursorShape& s : kShapes)
    if (s.id == v) return s.themeName;
  return "default";
}

}  // namespace SOUI
