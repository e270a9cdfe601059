// The OLE server step: the form that asks the flagship product's program,
// the start directories and the two languages, from the previous
// registration; its OK stores the settings and queues the OLE action.
#pragma once

// Dialog type 18: the form; without a display the page refuses text mode
// and ends the program.
int zs_proc_olecfg();
