// The FastXDM tests run with the engine started.
#include "../support/XercesDocTypeLeak.hpp"
#include "../support/EngineMain.hpp"
