// The on-line help step "kvxhelp": the documentation directories and the
// local browser of the help configuration file, with its console page.
#pragma once

// Shows the step; it goes on through the per-action path loop itself
// (zs_proc_help_next).
int zs_proc_help();
