// Callback chains and the central dispatch: attaching callbacks, requests
// queued until their component exists, the dispatch with its veto, the
// deferred table navigation, notify events, event flags and busy state.
#pragma once
#include <cstdint>

#include "uif/uifsrc/uif.h"

int uif_set_callback(const char* device, const char* component, uifCallbackFunc function,
                     void* user_data, intptr_t client_value, const uifAttribute* options,
                     int32_t count);
int _uif_add_callback(uifComponent* component, int32_t reason, uifCallbackFunc function,
                      void* user_data, intptr_t client_value, int32_t kind);
int _uif_add_graphics_callback(uifComponent* component, uifCallbackFunc function, void* user_data,
                               intptr_t client_value, int32_t mask);
int _uif_has_callback(uifComponent* component, int32_t reason, int32_t kind);
int _uif_first_callback(uifComponent* component, uifCallbackFunc* function, void** user_data,
                        intptr_t* client_value);
// Re-issues the queued requests that name this component (or a standard
// button) in its device.
void _uif_resolve_callbacks(uifComponent* component);
int32_t _uif_unresolved_count();

int _uif_dispatch_event(uifComponent* component, int32_t reason, void* call_data);
int _uif_dispatch_by_name(const char* device, const char* component, int32_t reason,
                          void* call_data);
int _uif_call_callbacks(uifComponent* component, int32_t reason, void* call_data, int record);
void uif_callback_veto(int flag);
int _uif_callback_vetoed();
uifComponent* _uif_dispatching_component();
int _uif_set_dispatch_depth(int flag);
// Runs the queued navigation, then the create and destroy lists, as the end
// of an outermost dispatch does (also after a timeout step).
void _uif_run_deferred_work();
int32_t _uif_navigate_queued();

uifComponent* _uif_current_window();
void _uif_set_current_window(uifComponent* component);
int uif_get_callback_info(uifCallbackInfo* info, const char** device, const char** component,
                          int32_t* reason);

int uif_notify(const char* name);
int _uif_notify_dispatch(const char* name);
// Waits through the back end for a notify event announced during playback
// and dispatches it: 1, or 0 when the wait ends without it (nothing is
// dispatched, so the playback step can fail).
int _uif_notify_expect(const char* name);

int _uif_event_flag_new();
int _uif_event_flag(int request, int slot);
void _uif_event_flags_set();

void _uif_busy_begin();
void _uif_busy_end(int flag);

// Empties every queue and flag of the dispatch (tests start over with it).
void _uif_dispatch_reset();
