// Value texts of files turned into attribute values: uif_cvt_ws_to_arg and
// the converters the attribute table names, with the list values they make.
#pragma once
#include <cstdint>

#include "uif/uifsrc/uif.h"

// Node-type and tree-column entry keywords.
constexpr int32_t UIF_NODE_NAME = 401;
constexpr int32_t UIF_NODE_PREFIX = 402;
constexpr int32_t UIF_NODE_APPEND = 403;
constexpr int32_t UIF_TREE_COLUMN_NAME = 512;
constexpr int32_t UIF_TREE_COLUMN_TITLE = 513;
constexpr int32_t UIF_TREE_COLUMN_WIDTH = 514;
constexpr int32_t UIF_TREE_COLUMN_JUSTIFY = 515;

// One entry of OptionColumns and CheckColumns: the column counted from 0 and
// an xarray of owned wide strings.
struct uifColumnEntry {
  int32_t column;
  ZelWchar** strings;
};

// 1 when the caller may store the value, 0 on failure.
int uif_cvt_ws_to_arg(const ZelWchar* text, int32_t code, int32_t kind, intptr_t* value);

// The converters of the attribute table.
int _uif_cvt_translate(const ZelWchar* text, int32_t code, intptr_t* value);
int _uif_cvt_color_pair(const ZelWchar* text, int32_t code, intptr_t* value);
int _uif_cvt_translated_list(const ZelWchar* text, int32_t code, intptr_t* value);
int _uif_cvt_name_label_list(const ZelWchar* text, int32_t code, intptr_t* value);
int _uif_cvt_int_list(const ZelWchar* text, int32_t code, intptr_t* value);
int _uif_cvt_pair_list(const ZelWchar* text, int32_t code, intptr_t* value);
int _uif_cvt_justify_list(const ZelWchar* text, int32_t code, intptr_t* value);
int _uif_cvt_shortcut_list(const ZelWchar* text, int32_t code, intptr_t* value);
int _uif_cvt_function_args(const ZelWchar* text, int32_t code, intptr_t* value);
int _uif_cvt_string_list(const ZelWchar* text, int32_t code, intptr_t* value);
int _uif_cvt_column_entries(const ZelWchar* text, int32_t code, intptr_t* value);
int _uif_cvt_node_types(const ZelWchar* text, int32_t code, intptr_t* value);
int _uif_cvt_tree_columns(const ZelWchar* text, int32_t code, intptr_t* value);
int _uif_cvt_orientation(const ZelWchar* text, int32_t code, intptr_t* value);
int _uif_cvt_selection_type(const ZelWchar* text, int32_t code, intptr_t* value);
int _uif_cvt_data_type(const ZelWchar* text, int32_t code, intptr_t* value);
int _uif_cvt_label_justify(const ZelWchar* text, int32_t code, intptr_t* value);
int _uif_cvt_link_style(const ZelWchar* text, int32_t code, intptr_t* value);
int _uif_cvt_node_style(const ZelWchar* text, int32_t code, intptr_t* value);
int _uif_cvt_node_placement(const ZelWchar* text, int32_t code, intptr_t* value);
int _uif_cvt_child_order(const ZelWchar* text, int32_t code, intptr_t* value);
int _uif_cvt_selection_policy(const ZelWchar* text, int32_t code, intptr_t* value);
int _uif_cvt_indent_style(const ZelWchar* text, int32_t code, intptr_t* value);
int _uif_cvt_root_position(const ZelWchar* text, int32_t code, intptr_t* value);
int _uif_cvt_scroll_bar_pos(const ZelWchar* text, int32_t code, intptr_t* value);

// List values whose elements own memory (strings, nested lists) are copied
// and freed whole by their code; other lists are plain element copies.
void* _uif_list_value_copy(int32_t code, void* list);
void _uif_list_value_free(int32_t code, void* list);
