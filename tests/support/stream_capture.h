// The console tests' name for the shared stream capture: collects everything written to std::cout
// or std::cerr (printing and the logger's stream output), from any thread.
#pragma once

#include "support/test_capture.h"

using CaptureBuf = StreamCapture;
