#pragma once
#include "plot/own.h"
#include "expression/side.h"  // sideways
