// DocumentCache at the path that programs built against the installed
// headers include. The datatype factories and the contexts ask the cache for
// validators and documents, so its interface is declared with the items, in
// items/DocumentCache.hpp; the caches themselves are the schema module's
// (schema/SimpleTypeDocumentCache.hpp, schema/DocumentCacheImpl.hpp).
#ifndef VINTREL_SCHEMA_DOCUMENTCACHE_HPP
#define VINTREL_SCHEMA_DOCUMENTCACHE_HPP

#include "items/DocumentCache.hpp"

#endif
