// The extension-function tests run with the engine started.
#include "../support/XercesDocTypeLeak.hpp"
#include "../support/EngineMain.hpp"
