// Trail playback's resolution of an action: the component it names, the
// reason, the playback table with its value parsers and apply steps.
#pragma once
#include <cstdint>

#include "uif/uifsrc/uif.h"
#include "uif/uifsrc/uifplay.h"

using uifPlayApply = int (*)(uifComponent* component, void* call_data);

struct uifResolved {
  uifComponent* component;
  int32_t reason;
  void* call_data;
  uifPlayApply apply;
};

// The step code (a failure code, or the row's 15, 31, 47 or 63) with what
// was found.
int32_t _uif_trail_resolve(const uifTrailAction* action, uifResolved* out);
// Opens the menus that lead to a component of a Menu, outermost first.
void _uif_trail_open_menus(uifComponent* component);
// 1 when the (class, reason) pair has a playback row.
int _uif_trail_has_play_row(int32_t class_id, int32_t reason);
// Value parsers, exposed for their tests: 1 with the call data, 0.
int _uif_trail_parse_scroll(const ZelWchar* const* lines, int32_t n, void** data);
int _uif_trail_parse_list(const ZelWchar* const* lines, int32_t n, void** data);
int _uif_trail_parse_text(const ZelWchar* const* lines, int32_t n, void** data);
int _uif_trail_parse_option(const ZelWchar* const* lines, int32_t n, void** data);
int _uif_trail_parse_graphics_input(const ZelWchar* const* lines, int32_t n, void** data);
int _uif_trail_parse_graphics_text(const ZelWchar* const* lines, int32_t n, void** data);
// Scales a graphics event to the component's present size.
void _uif_trail_scale_graphics(uifComponent* component, void* event);
