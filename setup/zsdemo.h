// Two small pages of the wizard: the command-file directory step of the
// dialog queue ("cliset"; for the GLIDEX product the replacement of the
// system's 3-D controls library instead), and the demo selection
// ("demomain"), the first dialog of the demo and training CDs.
#pragma once
#include <cstdint>

#include "uif/uifsrc/uif.h"

// The step of dialog type 7: the dialog in graphical mode, else its
// console page; 1.
int zs_proc_cliset();
void zs_cliset_ok_cb(void* user_data, intptr_t client_value, uifCallbackInfo* info);
// The console page of the step.
void zs_txt_cliset();

// The first dialog of products 7 and 8 (start-up calls it): the demo
// selection; in graphical mode it enters the event loop and does not come
// back while it runs.
int zs_demomain();
int zs_proc_demomain();
void zs_demomain_ok_cb(void* user_data, intptr_t client_value, uifCallbackInfo* info);
// The console page of the demo selection.
void zs_txt_demomain();

// The action type the demo selection makes: 14 for the demos CD (product
// 7), 15 for the training CD.
int zs_demo_action_type();
// The megabytes the demo selection shows for a section.
int zs_demo_section_mb(const char* section);
