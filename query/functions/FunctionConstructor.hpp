// FunctionConstructor: the constructor function of an atomic type, such as
// xs:integer("5"). The static context makes one when a call with one
// argument names no registered function but an atomic type; at static
// resolution it becomes `argument cast as T?`, so the empty sequence gives
// the empty sequence and every error is the cast's.
#ifndef VINTREL_FUNCTIONS_FUNCTIONCONSTRUCTOR_HPP
#define VINTREL_FUNCTIONS_FUNCTIONCONSTRUCTOR_HPP

#include "ast/ConstantFoldingFunction.hpp"

class FunctionConstructor : public ConstantFoldingFunction
{
public:
  // The namespace of the XPath 2.0 datatypes: the XML Schema namespace.
  static const XMLCh XMLChXPath2DatatypesURI[];

  // Borrows both strings, which must live as long as the query.
  FunctionConstructor(const XMLCh *typeURI, const XMLCh *typeName, const VectorOfASTNode &args,
                      XPath2MemoryManager *memMgr);

  ASTNode *staticResolution(StaticContext *context) override;
  ASTNode *staticTypingImpl(StaticContext *) override { return this; }
};

#endif
