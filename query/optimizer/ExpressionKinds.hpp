// The node and clause classes of the type operations, FLWOR filtering and
// ordering, the map and the scope nodes, for the visitor's dispatch, which
// needs every class of the kind table complete.
#ifndef VINTREL_OPTIMIZER_EXPRESSIONKINDS_HPP
#define VINTREL_OPTIMIZER_EXPRESSIONKINDS_HPP

#include "ast/OrderByTuple.hpp"
#include "ast/WhereTuple.hpp"
#include "ast/XPath1CompatConvertFunctionArg.hpp"
#include "ast/XQAtomize.hpp"
#include "ast/XQFunctionConversion.hpp"
#include "ast/XQFunctionDeref.hpp"
#include "ast/XQFunctionRef.hpp"
#include "ast/XQInlineFunction.hpp"
#include "functions/XQUserFunctionInstance.hpp"
#include "ast/XQCastAs.hpp"
#include "ast/XQCastableAs.hpp"
#include "ast/XQInstanceOf.hpp"
#include "ast/XQMap.hpp"
#include "ast/XQNamespaceBinding.hpp"
#include "ast/XQOrderingChange.hpp"
#include "ast/XQPromoteAnyURI.hpp"
#include "ast/XQPromoteNumeric.hpp"
#include "ast/XQPromoteUntyped.hpp"
#include "ast/XQTreatAs.hpp"
#include "ast/XQTypeswitch.hpp"
#include "ast/XQValidate.hpp"
#include "functions/XQFunction.hpp"
#include "functions/XQFunctionCall.hpp"
#include "fulltext/FTContains.hpp"

#endif
