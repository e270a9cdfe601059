// The defaults database (one slot per class, the global defaults under 43),
// the label translation table, and what components take from the global
// defaults: colours and the three best fonts.
#pragma once
#include <cstdint>

#include "uif/uifsrc/uif.h"

struct uifDefaultEntry {
  int32_t id;
  intptr_t value;
  intptr_t extra;
  int32_t level;
};

constexpr int32_t UIF_DEFAULT_SLOTS = 40;

// Allocates the empty database (again: everything before is freed).
void _uif_defaults_init();
// Frees the database and the translation table, colours' best-font cache too.
void _uif_defaults_reset();
// The specificity of a defaults line, or -1 when the line is dropped.
int32_t _uif_defaults_level(const uifAttribute* attributes, int32_t count, const ZelWchar* first,
                            const ZelWchar* second);
int _uif_defaults_add(int32_t class_id, const uifAttribute* attributes, int32_t count,
                      int32_t level);
// The class's entries (an xarray), or none.
uifDefaultEntry* _uif_defaults_of(int32_t class_id);
// A new list: the class's defaults, then the global ones not yet present
// except fonts and colours; none when neither has entries.
uifAttribute* _uif_type_defaults(int32_t class_id);
void _uif_apply_defaults(uifAttribute** target, uifDefaultEntry* const* defaults);

int _uif_add_translation(const ZelWchar* source, const ZelWchar* translated);
// The translation, or the text itself.
const ZelWchar* _uif_translate_text(const ZelWchar* text);

// Colours and fonts from the global defaults.
void _uif_default_colors(int32_t attribute, int32_t* foreground, int32_t* background);
void _uif_set_component_colors(uifComponent* component);
void _uif_colors_allocate_defaults();
const ZelWchar* _uif_best_font(int32_t attribute);
void _uif_set_component_fonts(uifComponent* component);
void _uif_print_fonts();
