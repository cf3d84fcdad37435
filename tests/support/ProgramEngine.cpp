// The engine of a benchmark or fuzzer program that links it: one for the
// whole run, made before main and destroyed after it.
#include "device/Engine.h"

namespace {

const CEngine engine;

}  // namespace
