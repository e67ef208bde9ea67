// The frame around every operation (being written).
#include "driver/registration.h"

uint32_t ASCII(int32_t, FileBlock*, const uint32_t*) { return 0; }
