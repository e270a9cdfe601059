#include "ui_support.h"
