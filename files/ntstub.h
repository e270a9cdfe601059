// Stand-ins for Unix calls and display services that have no counterpart
// here, the remote-copy name translation, colour packing and two small
// stored values.
#pragma once
#include <cstddef>
#include <cstdint>

struct nt_tms {
  int32_t tms_utime;
  int32_t tms_stime;
  int32_t tms_cutime;
  int32_t tms_cstime;
};
using NtSignalHandler = void (*)(int);

int nt_getpid();
int nt_sleep(int seconds);
int32_t nt_times(nt_tms* record);
NtSignalHandler nt_signal(int signal_number, NtSignalHandler handler);
// The alarm signal, whose handler the timer thread calls.
constexpr int NT_SIGALRM = 14;
// The handler the alarm signal has now (nt_signal answers the new one).
NtSignalHandler nt_alarm_handler();
int nt_alarm(int seconds);
void nt_alarm_cancel();
void nt_bzero(void* address, size_t count);
void nt_bcopy(const void* source, void* destination, size_t count);
int nt_get_computer_name(char* buffer, int size);
int nt_getuid_stub();
int nt_getgid_stub();

void get_key_buffer();
void x11_encode_true_color();
void x11_decode_true_color();
void x_create_cmap_graphics();
void x_create_gc_graphics();
void x_create_visual_graphics();
void x_has_input_device();
void x_pseudocolor_mapsize();
void x_setup_color_map();
void x_setup_gc();
int is_bad_japanese_server();
int putxyres();
int spaceballdata();
int zel_set_input_devices_allowed();
int set_get_display_func();
int set_init_active_area_func();
// The Unix string-compare stub under the system's prefix; the C library's
// strcasecmp stays as it is.
int zel_strcasecmp_stub();
void nt_noop_a();
void nt_noop_b();

const char* zel_rcp_translate(const char* operand);
uint32_t zel_pack_rgb(double red, double green, double blue);
void zel_saved_id_store(const void* id32);
void zel_saved_id_set_present(int flag);
int zel_saved_id_get(const void** out);
void zel_saved_state_set(void* state);
void* zel_saved_state_get();
