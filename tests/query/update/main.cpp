// The update tests run with the engine started.
#include "../support/EngineMain.hpp"
