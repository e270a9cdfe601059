// Command buttons: the registry of resource functions and the commands
// that Execute and ExecuteArgs buttons run, each word and each function
// answer one argument of the program, never re-split and never a format.
#pragma once
#include <cstdint>
#include <string>

#include "uif/uifsrc/uif.h"

// A resource function: (user data, client value, argument count, an xarray
// of owned wide argument texts) -> a narrow answer or none.
using uifResourceFunc = const char* (*)(void* user_data, intptr_t client_value, int32_t count,
                                        ZelWchar** arguments);

struct uifResourceFunction {
  char name[31];  // up to 30 characters, cut
  uifResourceFunc function;
  void* user_data;
  intptr_t client_value;
};

// The plain command buffer the length check counts against, and the most
// words the process service runs.
constexpr int32_t UIF_COMMAND_SIZE = 500;
constexpr int32_t UIF_COMMAND_WORDS = 31;

// 0 stored (replacing an entry of the same first 30 characters, case
// ignored), 4 when nothing could be stored.
int _uif_register_resource_function(const char* name, uifResourceFunc function, void* user_data,
                                    intptr_t client_value);
const uifResourceFunction* _uif_find_resource_function(const char* name);
int _uif_has_resource_function(const char* name);
const char* _uif_call_resource_function(const char* name, int32_t count, ZelWchar** arguments);

// Builds the command of an ExecuteArgs word list (an xarray of wide
// words): 1 with `line` holding each word or function answer as one quoted
// argument and `plain` the words joined with blanks; 0 abandoned.
int _uif_build_command_line(ZelWchar* const* words, std::string* line, std::string* plain);
// The activate action of Execute and ExecuteArgs buttons.
void _uif_execute_command_cb(uifComponent* component);

void _uif_bind_toolkit_hooks();
void _uif_resource_functions_reset();
