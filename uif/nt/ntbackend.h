// The back-end table this back end installs: the entries built so far.
#pragma once
#include "uif/uifsrc/uifbackend.h"

const uifBackend* NtBackend();
