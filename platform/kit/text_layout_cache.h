#pragma once
// Laid-out texts kept for the next paint. A window repaints the same labels
// many times a second (a waveform's tick repaints the caption over it), and
// laying a text out (font matching, shaping) costs far more than drawing it.
// One cache per thread, since pango objects stay on the thread that made them.
#include <cairo.h>

#include <list>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

typedef struct _PangoContext PangoContext;
typedef struct _PangoLayout PangoLayout;

namespace SOUI {

class TextLayoutCache {
 public:
  // What decides a layout besides the drawing target: the font, its flags
  // and the box's width, all folded into a key.
  struct Font {
    std::string families;  // pango's comma list
    int pixelSize = 12;
    bool bold = false, italic = false, underline = false, strike = false;
  };
  struct Shape {
    bool singleLine = false, wordBreak = false, endEllipsis = false, center = false, right = false;
    int width = 0;  // only for wrapped or ellipsised text
  };

  static TextLayoutCache& ForThisThread();
  ~TextLayoutCache();

  // The layout of `utf8` for drawing on `cr`, referenced for the caller
  // (g_object_unref it); the caller must not change it.
  PangoLayout* Get(cairo_t* cr, const Font& font, const Shape& shape, const std::string& utf8);

  static constexpr size_t kCapacity = 256;
  size_t Size() const { return lru_.size(); }

 private:
  TextLayoutCache() = default;
  PangoContext* ContextFor(cairo_t* cr);
  PangoLayout* Make(PangoContext* context, const Font& font, const Shape& shape, const std::string& utf8) const;

  // A context per kind of target font options (image surfaces all share
  // one): a layout follows the options of what it is drawn on.
  std::vector<std::pair<unsigned long, PangoContext*>> contexts_;
  using Entry = std::pair<std::string, PangoLayout*>;
  std::list<Entry> lru_;  // the most recent first
  std::unordered_map<std::string, std::list<Entry>::iterator> index_;
};

}  // namespace SOUI
