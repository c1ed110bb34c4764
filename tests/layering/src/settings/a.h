#pragma once
#include "common/up.h"
