// The debugger and plan-printer tests run with the engine started.
#include "../support/EngineMain.hpp"
