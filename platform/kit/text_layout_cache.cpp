/*
 * Turns a font, a shape and a text into a Pango layout, reusing an earlier one where it can. Get
 * first finds the context that fits the drawing target, then builds a string key from that
 * context's address and the request, and looks it up. A hit moves to the front of the list; a miss
 * goes through Make and may push out the least recently used entry. The list owns one reference to
 * each layout, while the index only points into the list, so the two must change together.
 */
#include "platform/kit/text_layout_cache.h"

#include <pango/pangocairo.h>

namespace SOUI {

TextLayoutCache& TextLayoutCache::ForThisThread() {
  static thread_local TextLayoutCache cache;
  return cache;
}

// Drops only the cache's own references; a layout a caller still holds lives on, and keeps its
// context alive.
TextLayoutCache::~TextLayoutCache() {
  for (Entry& e : lru_) g_object_unref(e.second);
  for (auto& c : contexts_) g_object_unref(c.second);
}

PangoContext* TextLayoutCache::ContextFor(cairo_t* cr) {
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_surface_get_font_options(cairo_get_target(cr), options);
  unsigned long hash = cairo_font_options_hash(options);
  // Overwrites the surface's options with those set on cr itself, so the hash covers both sources.
  cairo_get_font_options(cr, options);
  hash = hash * 31 + cairo_font_options_hash(options);
  cairo_font_options_destroy(options);
  for (auto& [kind, context] : contexts_) {
    if (kind != hash) continue;
    // Updating the context always makes its layouts lay out again, so it is
    // updated only for a new transformation (its offset does not count).
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    const PangoMatrix* now = pango_context_get_matrix(context);
    const PangoMatrix identity = PANGO_MATRIX_INIT;
    // Pango reports a context without a matrix as null, which means identity.
    if (!now) now = &identity;
    // A move from scale 1 to 1.5 changes xx and updates the context; a pure translation changes
    // none of the four.
    if (now->xx != m.xx || now->yx != m.yx || now->xy != m.xy || now->yy != m.yy)
      pango_cairo_update_context(cr, context);
    return context;
  }
  PangoContext* context = pango_cairo_create_context(cr);
  contexts_.emplace_back(hash, context);
  return context;
}

PangoLayout* TextLayoutCache::Make(PangoContext* context, const Font& font, const Shape& shape,
                                   const std::string& utf8) const {
  PangoLayout* layout = pango_layout_new(context);
  PangoFontDescription* d = pango_font_description_new();
  pango_font_description_set_family(d, font.families.c_str());
  // Absolute size is in Pango units, so 12 pixels become 12 * 1024 = 12288, whatever the
  // resolution.
  pango_font_description_set_absolute_size(d, font.pixelSize * PANGO_SCALE);
  pango_font_description_set_weight(d, font.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
  pango_font_description_set_style(d, font.italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
  pango_layout_set_font_description(layout, d);
  pango_font_description_free(d);
  pango_layout_set_text(layout, utf8.c_str(), static_cast<int>(utf8.size()));
  if (font.underline || font.strike) {
    PangoAttrList* attrs = pango_attr_list_new();
    if (font.underline) pango_attr_list_insert(attrs, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
    if (font.strike) pango_attr_list_insert(attrs, pango_attr_strikethrough_new(TRUE));
    pango_layout_set_attributes(layout, attrs);
    pango_attr_list_unref(attrs);
  }
  // Without a width there is no box to align in, so centre and right are left unset too.
  if (shape.width > 0 && (shape.wordBreak || shape.endEllipsis)) {
    pango_layout_set_width(layout, shape.width * PANGO_SCALE);
    if (shape.wordBreak && !shape.singleLine) pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    if (shape.endEllipsis) pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
    if (shape.center) pango_layout_set_alignment(layout, PANGO_ALIGN_CENTER);
    else if (shape.right) pango_layout_set_alignment(layout, PANGO_ALIGN_RIGHT);
  }
  return layout;
}

PangoLayout* TextLayoutCache::Get(cairo_t* cr, const Font& font, const Shape& shape, const std::string& utf8) {
  PangoContext* context = ContextFor(cr);
  // Unwrapped, unellipsised text gets 0, so boxes 200 and 300 wide share one entry.
  const int width = shape.width > 0 && (shape.wordBreak || shape.endEllipsis) ? shape.width : 0;
  std::string key;
  key.reserve(font.families.size() + utf8.size() + 48);
  key += std::to_string(reinterpret_cast<uintptr_t>(context));
  key += '|';
  key += font.families;
  key += '|';
  key += std::to_string(font.pixelSize);
  key += '|';
  key += std::to_string(width);
  key += '|';
  for (bool flag : {font.bold, font.italic, font.underline, font.strike, shape.singleLine, shape.wordBreak,
                    shape.endEllipsis, shape.center, shape.right})
    key += flag ? '1' : '0';
  key += '|';
  key += utf8;
  if (auto it = index_.find(key); it != index_.end()) {
    lru_.splice(lru_.begin(), lru_, it->second);
    return PANGO_LAYOUT(g_object_ref(it->second->second));
  }
  PangoLayout* layout = Make(context, font, shape, utf8);
  lru_.emplace_front(key, layout);
  index_.emplace(std::move(key), lru_.begin());
  // The 257th entry evicts the last one, never the layout just added at the front.
  if (lru_.size() > kCapacity) {
    g_object_unref(lru_.back().second);
    // Must precede pop_back, since the key being erased lives in that list node.
    index_.erase(lru_.back().first);
    lru_.pop_back();
  }
  return PANGO_LAYOUT(g_object_ref(layout));
}

}  // namespace SOUI
