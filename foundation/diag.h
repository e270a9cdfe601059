// Error reporting and diagnostics: the framed reporter, dbg_err_crash and
// its companions, error_break, the error callback, the debug level, the exit
// functions, a small debug log and the toolkit error-code names.
#pragma once
#include <cstdarg>
#include <cstdint>
#include <cstdio>

// Reporter kinds.
constexpr int ZEL_REPORT_INFO = 0;
constexpr int ZEL_REPORT_LEVEL = 1;
constexpr int ZEL_REPORT_FATAL = 2;

int zel_report_error(int kind, const char* function, char level, const char* format,
                     va_list arguments);
int zel_report_fatal(const char* function, const char* format, ...);
int zel_report_level_error(const char* function, char level, const char* format, ...);
int zel_report_info(const char* function, const char* format, ...);
void zel_set_error_print(int on);
void zel_set_error_exit(int on);
void zel_set_fatal_callback(int32_t (*callback)(const char* function));
void zel_set_error_file(const char* name);
int zel_err_fprintf(FILE* stream, const char* format, ...);
void zel_print_int_xarray(FILE* stream, const char* label, void* xarray);
void zel_print_int_list(FILE* stream, const char* label, const int32_t* values, int32_t count);
const char* zel_tk_error_name(int code);

void dbg_err_crash(const char* function, const char* format, ...);
void dbg_set_crash_mode(int mode);
void dbg_err_msg(const char* function, const char* format, ...);
void dbg_info_msg(const char* function, const char* format, ...);
void dbg_print_pair(const char* first, const char* second);
void error_break(const char* text);

// The error callback gets a text and ten further words, the last narrowed to
// a character.
using ZelErrorCallback = void (*)(const char* text, intptr_t, intptr_t, intptr_t, intptr_t,
                                  intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, char);
void zel_set_error_callback(ZelErrorCallback callback);
void zel_call_error_callback(const char* text, intptr_t w1 = 0, intptr_t w2 = 0,
                             intptr_t w3 = 0, intptr_t w4 = 0, intptr_t w5 = 0,
                             intptr_t w6 = 0, intptr_t w7 = 0, intptr_t w8 = 0,
                             intptr_t w9 = 0, intptr_t w10 = 0);

int32_t zel_get_debug_level();
void zel_set_debug_level(int32_t level);
int zel_debug_level_is(int32_t level);
int zel_debug_off();
int zel_debug_no_waits();
void zel_set_diagnostics(int on);

using ZelExitFunc = void (*)(int code);
int add_exit_func(ZelExitFunc function);
int remove_exit_func(ZelExitFunc function);
void run_exit_funcs(int code);
void set_kvx_exit_func(ZelExitFunc function);
[[noreturn]] void zel_exit(int code);

int zel_log_status_update(int action, int module, int level, FILE* stream, const char* caller,
                          const char* data);
int zel_log_message(int module, int level, const char* caller, const char* format, ...);
int zel_log_print(FILE* stream, const char* caller, const char* format, ...);
int zel_log_disabled(int module, int level, const char* caller, const char* format, ...);
int zel_log_query();
