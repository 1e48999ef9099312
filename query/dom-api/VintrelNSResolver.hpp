// VintrelNSResolver: the engine's namespace resolver interface, a DOM
// Level 3 XPath resolver whose bindings can be extended.
#ifndef VINTREL_DOMAPI_VINTRELNSRESOLVER_HPP
#define VINTREL_DOMAPI_VINTRELNSRESOLVER_HPP

#include <xercesc/dom/DOMXPathNSResolver.hpp>

#include "utils/VintrelExport.h"

class VINTREL_EXPORT VintrelNSResolver : public xercesc::DOMXPathNSResolver
{
public:
  virtual ~VintrelNSResolver() {}
};

#endif
