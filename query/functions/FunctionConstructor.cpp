// FunctionConstructor: a constructor function, rewritten to a cast.
#include "functions/FunctionConstructor.hpp"

#include <xercesc/validators/schema/SchemaSymbols.hpp>

#include "ast/XQCastAs.hpp"
#include "context/StaticContext.hpp"
#include "exceptions/ErrorTable.hpp"
#include "memory/XPath2MemoryManager.hpp"
#include "schema/SequenceType.hpp"
#include "memory/XPath2Utils.hpp"

// Turns a call of a type's constructor function into a cast to that type. The function name
// doubles as the type's local name, and the call is replaced by the cast during static resolution.
const XMLCh FunctionConstructor::XMLChXPath2DatatypesURI[] = u"http://www.w3.org/2001/XMLSchema";

FunctionConstructor::FunctionConstructor(const XMLCh *typeURI, const XMLCh *typeName, const VectorOfASTNode &args,
                                         XPath2MemoryManager *memMgr)
  : ConstantFoldingFunction(typeName, 1, 1, "item()", args, memMgr)
{
  fURI_ = typeURI;
}

ASTNode *FunctionConstructor::staticResolution(StaticContext *context)
{
  // Both name and namespace are compared, so a type called NOTATION in another namespace can still
  // be constructed.
  if(XPath2Utils::equals(getFunctionName(), u"NOTATION") &&
     XPath2Utils::equals(fURI_, xercesc::SchemaSymbols::fgURI_SCHEMAFORSCHEMA))
    VINTREL_RAISE(NotationConstructor, this);
  XPath2MemoryManager *mm = context->getMemoryManager();
  // The optional occurrence lets an empty argument through the cast as an empty result.
  SequenceType *type = new(mm) SequenceType(fURI_, getFunctionName(), SequenceType::ZERO_OR_ONE, mm);
  type->setLocationInfo(this);
  XQCastAs *cast = new(mm) XQCastAs(args_[0], type, mm);
  cast->setLocationInfo(this);
  return cast->staticResolution(context);
}
