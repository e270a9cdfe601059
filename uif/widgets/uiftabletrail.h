// Trail rows of the InputTable, the Graph and the Tree, handed to their class records.
#pragma once
#include <cstdint>
#include <string>

#include "uif/uifsrc/uifextreg.h"

const uifTrailRow* _uif_table_trail_rows(int32_t* count);
const uifTrailV1Row* _uif_table_trail_v1_rows(int32_t* count);
// The text the last parsed cell-text line set holds, lines joined by newlines.
const std::u16string& _uif_table_trail_played_text();
// Graph and Tree share their rows: node names of the select and activate events.
const uifTrailRow* _uif_graph_trail_rows(int32_t* count);
