// UpdateFactory at the path that programs built against the installed
// headers include. A document model's configuration makes its factory, so
// the interface is declared with the configurations, in
// context/UpdateFactory.hpp.
#ifndef VINTREL_UPDATE_UPDATEFACTORY_HPP
#define VINTREL_UPDATE_UPDATEFACTORY_HPP

#include "context/UpdateFactory.hpp"

#endif
