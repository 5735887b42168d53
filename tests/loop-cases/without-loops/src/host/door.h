// Names host/call.h, which is src/host/call.h from here.
#pragma once
#include "host/call.h"
