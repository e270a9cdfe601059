// The libraries product's first dialog (install, compare or catalogue, and
// the library's variants) and the compare's choice of index (dialog type
// 10), each with its console page.
#pragma once
#include <cstdint>

#include "uif/uifsrc/uif.h"

// "qxlibmn" for the QX basic library, else "libmain".
const char* zs_libmain_name();

// The first dialog, or its console page.
int zs_proc_libmain();
int zs_libmain();
void zs_libmain_ok_cb(void* user_data, intptr_t client_value, uifCallbackInfo* info);
void zs_libmain_jpmenus_cb(void* user_data, intptr_t client_value, uifCallbackInfo* info);
void zs_libmain_next();
void zs_txt_libmain();

// Appends to an xarray of integers the release numbers of the CD's index
// files (kvx_inst/lib<N>.ndx); 1 when it found any.
int zs_find_lib_indexes(int** list);

// The index choice, or its console page.
int zs_proc_libcomp();
int zs_libcomp();
void zs_libcomp_ok_cb(void* user_data, intptr_t client_value, uifCallbackInfo* info);
void zs_libcomp_cancel_cb(void* user_data, intptr_t client_value, uifCallbackInfo* info);
void zs_libcomp_next();
void zs_txt_libcomp();
