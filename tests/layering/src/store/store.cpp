#include "common/up.h"
#include "settings/a.h"
