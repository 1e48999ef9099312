// XQUserFunction: a user-defined function or XSLT template. It is the
// factory of its own call nodes and carries its position in the query.
// Static contexts keep named templates by their name key and every template
// as a template rule.
#ifndef VINTREL_FUNCTIONS_XQUSERFUNCTION_HPP
#define VINTREL_FUNCTIONS_XQUSERFUNCTION_HPP

#include <vector>

#include "ast/LocationInfo.hpp"
#include "functions/FuncFactory.hpp"
#include "memory/VintrelAllocator.hpp"

class StaticContext;
class StaticTyper;

class XQUserFunction : public FuncFactory, public LocationInfo
{
public:
  // The XQuery local functions namespace.
  static const XMLCh XMLChXQueryLocalFunctionsURI[];

  // Types every user-defined function that `expr` calls, before `expr`
  // itself is typed.
  static void staticTypeFunctionCalls(ASTNode *expr, StaticContext *context, StaticTyper *styper);

protected:
  // `name` null: a template without a name.
  XQUserFunction(const XMLCh *uri, const XMLCh *name, size_t numArgs, XPath2MemoryManager *memMgr)
    : FuncFactory(uri, name, numArgs, numArgs, memMgr) {}
};

typedef std::vector<XQUserFunction *, VintrelAllocator<XQUserFunction *> > UserFunctions;

#endif
