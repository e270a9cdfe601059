// Placeholder until the module is written.
#pragma GCC diagnostic ignored "-Wunused-parameter"
#include "foundation/diag.h"
#include <cstdlib>

int zel_report_error(int kind, const char* function, char level, const char* format, va_list arguments) { return {}; }
int zel_report_fatal(const char* function, const char* format, ...) { return {}; }
int zel_report_level_error(const char* function, char level, const char* format, ...) { return {}; }
int zel_report_info(const char* function, const char* format, ...) { return {}; }
void zel_set_error_print(int on) {}
void zel_set_error_exit(int on) {}
void zel_set_fatal_callback(int32_t (*callback)(const char* function)) {}
void zel_set_error_file(const char* name) {}
int zel_err_fprintf(FILE* stream, const char* format, ...) { return {}; }
void zel_print_int_xarray(FILE* stream, const char* label, void* xarray) {}
void zel_print_int_list(FILE* stream, const char* label, const int32_t* values, int32_t count) {}
const char* zel_tk_error_name(int code) { return {}; }
void dbg_err_crash(const char* function, const char* format, ...) {}
void dbg_set_crash_mode(int mode) {}
void dbg_err_msg(const char* function, const char* format, ...) {}
void dbg_info_msg(const char* function, const char* format, ...) {}
void dbg_print_pair(const char* first, const char* second) {}
void error_break(const char* text) {}
void zel_set_error_callback(ZelErrorCallback callback) {}
void zel_call_error_callback(const char* text, intptr_t w1, intptr_t w2, intptr_t w3, intptr_t w4, intptr_t w5, intptr_t w6, intptr_t w7, intptr_t w8, intptr_t w9, intptr_t w10) {}
int32_t zel_get_debug_level() { return {}; }
void zel_set_debug_level(int32_t level) {}
int zel_debug_level_is(int32_t level) { return {}; }
int zel_debug_off() { return {}; }
int zel_debug_no_waits() { return {}; }
void zel_set_diagnostics(int on) {}
int add_exit_func(ZelExitFunc function) { return {}; }
int remove_exit_func(ZelExitFunc function) { return {}; }
void run_exit_funcs(int code) {}
void set_kvx_exit_func(ZelExitFunc function) {}
[[noreturn]] void zel_exit(int code) { std::abort(); }
int zel_log_status_update(int action, int module, int level, FILE* stream, const char* caller, const char* data) { return {}; }
int zel_log_message(int module, int level, const char* caller, const char* format, ...) { return {}; }
int zel_log_print(FILE* stream, const char* caller, const char* format, ...) { return {}; }
int zel_log_disabled(int module, int level, const char* caller, const char* format, ...) { return {}; }
int zel_log_query() { return {}; }
#include "foundation/memdebug.h"
void set_dbg_err_switch(int on) {}
int get_dbg_err_switch() { return {}; }
