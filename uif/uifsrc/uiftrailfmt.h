// The recording table: which (class, reason) pairs are written to a trail,
// and the formatter that gives each pair's value lines.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "uif/uifsrc/uif.h"

// 1 when the pair has a row (a row of InputTable, Tree or Graph counts only
// when its class record gives one).
int _uif_trail_has_row(int32_t class_id, int32_t reason);
// The value texts of one event (unprefixed, quoted where the format
// quotes): UIF_TRAIL_WRITE, UIF_TRAIL_SKIP, or UIF_TRAIL_FAIL (also for a
// pair without row).
int32_t _uif_trail_format(uifComponent* component, int32_t reason, void* call_data,
                          int32_t version, int32_t record_drags,
                          std::vector<std::u16string>* lines);
// The Scrollbar's action words: the code of a word (ignoring case), 0 for
// none; the word of a code, none.
int32_t _uif_trail_scroll_code(const char* word);
const char* _uif_trail_scroll_word(int32_t code);
