// The library's load-time objects, defined in one translation unit so that
// they are constructed in the order written here and destroyed in the
// reverse order when the library is unloaded. Objects whose classes come
// later (the casting table, the default configurations) are added here in
// their place in this order:
//   1. the shared codepoint collation
//   2. FunctionConcat::maxArgs, copied from XQFunction::UNLIMITED
//   3. AnyAtomicType::staticCastTable
//   4. Result::empty_
//   5. the default FastXDMConfiguration
//   6. the XQC XercesConfiguration
// None of these constructors allocates or can fail.
#include "context/LibraryGlobals.hpp"

#include "runtime/EmptyResult.hpp"
#include "runtime/Result.hpp"

// 1.
CodepointCollation gCodepointCollation;

// 4.
EmptyResult Result::empty_(0);
