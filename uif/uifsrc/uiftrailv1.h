// The reader of first-version trails: numbered class and reason, item
// lines between braces, and its own playback table.
#pragma once
#include <cstdint>
#include <cstdio>

// Takes over the open trail stream with the number of the line read next.
void _uif_trail_v1_attach(FILE* stream, int32_t next_line);
// One step: 1 when it ended out of sequence.
int _uif_trail_v1_step();
// The line of the current action, -1 when the trail is closed.
int32_t _uif_trail_v1_line();
int _uif_trail_v1_mark_error();
// 1 when the (class, reason) pair has a row.
int _uif_trail_v1_has_row(int32_t class_id, int32_t reason);
void _uif_trail_v1_reset();
