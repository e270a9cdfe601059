// The web publishing step: the form that asks the web server's CGI
// directory, MIME types file and document root; the document root becomes
// the load point, and the path loop goes on with architectures and
// languages.
#pragma once

// Shown by the path loop for the web publishing action: the form, or the
// console page without a display.
int zs_proc_wpubcfg();
