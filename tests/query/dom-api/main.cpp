// The dom-api tests run with the engine started.
#include "../support/EngineMain.hpp"
