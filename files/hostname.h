// Where the program runs and for whom: the computer name, host look-ups
// through a one-entry cache, the start of Windows Sockets, the user name.
#pragma once
#include <cstdint>

#include "foundation/wtext.h"
#include "platform/base.h"

struct hostent;

// The user-name cache holds at most this many characters and a terminator.
constexpr int ZEL_USER_NAME_UNITS = 32;
// The wide computer-name cache, in units with the terminator.
constexpr int ZEL_COMPUTER_NAME_UNITS = 64;
// The size GetUserNameA is asked with: longer names count as not given.
constexpr DWORD ZEL_SYSTEM_USER_NAME_ASK = 16;

int zel_get_computer_name(char* buffer, int size);
int zel_get_computer_name_ws(ZelWchar* buffer, int size);
const ZelWchar* zel_computer_name_ws();
int zel_is_computer_name_ws(const ZelWchar* name);
struct hostent* zel_gethostbyname(const char* name);
uint32_t zel_get_own_host_addr();
int zel_socket_startup();
int zel_socket_cleanup();
const ZelWchar* zel_get_user_name();
const ZelWchar* zel_get_user_name_upper();
const ZelWchar* zel_set_user_name(const ZelWchar* name);
// `buffer` holds ZEL_USER_NAME_UNITS bytes.
char* zel_get_system_user_name(char* buffer);
int zel_putenv(const char* assignment);
int zel_hostname_const_one();
int zel_hostname_const_minus_one();
int zel_hostname_const_zero();
// Empties the caches (tests).
void zel_hostname_reset();
// Puts `source` in the place of GetUserNameA (tests); NULL puts it back.
using ZelUserNameSource = BOOL (*)(char* buffer, DWORD* size);
void zel_hostname_set_user_source(ZelUserNameSource source);
