// Where the program runs and for whom: the computer name, host look-ups
// through a one-entry cache, the start of Windows Sockets, the user name.
#pragma once
#include <cstdint>

#include "foundation/wtext.h"

struct hostent;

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
char* zel_get_system_user_name(char* buffer);
int zel_putenv(const char* assignment);
int zel_hostname_const_one();
int zel_hostname_const_minus_one();
int zel_hostname_const_zero();
// Empties the caches (tests).
void zel_hostname_reset();
