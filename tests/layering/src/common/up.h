#pragma once

#include "store/store.h"  // upward
#include <string>
