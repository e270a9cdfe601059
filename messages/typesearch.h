// Search by object type along an order of places rebuilt from switches,
// the split of remote names and the resolution of version suffixes.
#pragma once
#include <cstdint>

#include "foundation/wtext.h"

// Object types this module names.
constexpr int32_t ZEL_OBJ_ASM = 1;
constexpr int32_t ZEL_OBJ_PRT = 2;
constexpr int32_t ZEL_OBJ_SEC = 11;
constexpr int32_t ZEL_OBJ_FRM = 33;
// Remote names that parse_file accepts hold at most this many characters.
constexpr int32_t ZEL_REMOTE_PARSE_MAX = 108;

// Splits "fs||name.type.version": each output is NULL or a buffer shared by
// all calls. 0, or 11 for a name that is not remote, too long or has a
// directory after the bars.
int parse_file(const ZelWchar* name, ZelWchar** dir, ZelWchar** name_out, ZelWchar** type,
               ZelWchar** version);
// Resolves a version suffix (".N", ".-k" k back from the newest, none or
// newest: the highest) into out (256 units): N, or -1 when there is none.
int zel_resolve_version_ws(const ZelWchar* name, ZelWchar* out, int newest);
// The version zel_resolve_version_ws finds, or -1.
int zel_version_exists(const ZelWchar* name);

// Switches of the order; each setter returns the value it had before and
// marks the order changed when the value differs.
int zel_search_order_pdm();
int zel_search_order_set_pdm(int on);
int zel_search_order_set_library(int on);
int zel_search_order_set_temp_override(int on);
int zel_search_order_set_usr_object(int on);
int zel_search_order_set_format(int on);
int zel_search_order_set_train(int on);
int zel_search_order_set_def_search(int on);
// The early project directory.
int zel_search_order_set_project(int on);
int zel_search_order_set_baseline(int on);
// Makes ZEL_LIBRARY_DIR a library-catalogue component and switches it into
// the order; 1, or 0 when the component does not exist.
int zel_set_library_catalogue();

// Only the user object directory while restricted; restricting again does
// nothing, unrestricting restores the saved order.
void zel_search_order_restrict();
void zel_search_order_unrestrict();
int zel_search_order_is_restricted();
// Rebuilds the order string from the switches and returns it
// ("PDM_WORKSPACE,CURRENT_DIR,...").
const char* zel_search_order_build();

// The name with the type's extension along the order; 1 and out (256 units)
// when found, else 0.
int zel_search_by_type_ext(int32_t type, const ZelWchar* name, ZelWchar* out);
// The full search by object type; hook_found (may be NULL) tells that a
// hook found the file.
int zel_search_by_type(int32_t type, const ZelWchar* name, ZelWchar* out, int* hook_found);

// Puts the switches back to their values at start. For tests only: the
// running programs never call it.
void zel_search_order_reset();
