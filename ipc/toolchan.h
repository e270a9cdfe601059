// The RPC tools' plain channels (a TCP socket, two files, two descriptors),
// foreign programs started on pipes, the asynchronous-connection hook, the
// message-module probe, the tools' signal and exit handling, and the fixed
// answers and plain words of the tools' interface.
#pragma once
#include <cstdint>

#include "ipc/rpctable.h"

constexpr int32_t RPC_CHANNEL_NONE = 1;
constexpr int32_t RPC_CHANNEL_SOCKET = 2;
constexpr int32_t RPC_CHANNEL_FILES = 3;
constexpr int32_t RPC_CHANNEL_DESCRIPTORS = 4;
constexpr int32_t RPC_CHANNEL_RPC_SERVER = 99;
// A socket channel opened with this port takes the first free one of
// RPC_CHANNEL_FIRST_PORT to RPC_CHANNEL_LAST_PORT.
constexpr int32_t RPC_CHANNEL_ANY_PORT = 322;
constexpr int32_t RPC_CHANNEL_FIRST_PORT = 6000;
constexpr int32_t RPC_CHANNEL_LAST_PORT = 6999;

// Kind 3 takes file names, kind 4 descriptors; 1, or 0 when a socket
// cannot be bound or a file opened.
int open_channel(int32_t kind, intptr_t read_side, intptr_t write_side, RpcChannel* channel);
RpcChannel* accept_channel(RpcChannel* channel);
// The spec's channel, a socket channel connected on first use (to the
// spec's host at the port in its rpcnum); NULL, the channel left closed,
// when the socket or the connect fails.
RpcChannel* connect_server_channel(RpcServerSpec* spec);
int make_async_connection(RpcChannel* channel);
int close_channel(RpcChannel* channel);
int flush_channel(RpcChannel* channel, intptr_t handle);

// Starts a foreign program serving on the two pipe handles (each field one
// argument of its command line); how many were started before it. A
// failed start ends the process with exit code 3.
int spawn_foreign_program(const char* program, const char* data, int32_t rpcnum, intptr_t read_handle,
                          intptr_t write_handle);
// How many foreign programs were started (tests).
int spawned_foreign_programs();

using AsyncConnectionFn = void (*)(intptr_t value);
int set_async_connection_callback(AsyncConnectionFn function);
AsyncConnectionFn get_async_connection_callback();
void set_async_connection_data(void* data);
void* get_async_connection_data();
void notify_async_connection(intptr_t value);

int msg_module_is_alive();

using ToolExitHandler = void (*)(int signal);
int add_tool_exit_handler(ToolExitHandler function);
void tool_signal_handler(int signal);
[[noreturn]] void tool_exit(int signal);
// The exit code tool_exit ends the process with.
int tool_exit_code(int signal);
void install_tool_signal_handlers();
void restore_tool_signal_handlers();
void disable_tool_signal_handling();
// The signals the tools handle, in order (-1: none on this system).
constexpr int32_t TOOL_SIGNAL_COUNT = 10;
int32_t tool_signal_number(int32_t slot);

void install_signal_recorder(int signal);
void set_recorded_signal_none();
int32_t recorded_signal();

int mask_unwanted_signals(uint32_t* saved_mask);
int restore_signal_mask(uint32_t saved_mask);

// The interface's fixed answers.
int tool_answer_one_a();
int tool_answer_one_b();
int tool_answer_one_c();
int tool_answer_zero();
void tool_do_nothing();
int tool_setup_companion_a();
int tool_setup_companion_b();
int tool_zero_pair(int32_t* first, int32_t* second);
int tool_is_non_null(const void* pointer);
int tool_differs_from_one(int32_t value);
// The interface's six plain words.
int32_t tool_word(int32_t which);  // 1 to 6
void set_tool_word_1(int32_t value);
void set_tool_word_2(int32_t value);
void set_tool_word_3(int32_t value);
int32_t swap_tool_word_4(int32_t value);
int32_t test_and_set_tool_word_5();
int set_tool_word_6(int32_t value);
