// vintrel:parse-xml: a string parsed as an XML document through the
// document cache, with the context's settings; and vintrel:parse-html,
// which this configuration does not support: it is not entered into the
// built-in table, and a call of its class on a string always fails.
#ifndef VINTREL_FUNCTIONS_FUNCTIONPARSEXML_HPP
#define VINTREL_FUNCTIONS_FUNCTIONPARSEXML_HPP

#include "ast/BuiltInFunction.hpp"
#include "functions/ParsingFunction.hpp"

class FunctionParseXML : public ParsingFunction
{
  VINTREL_BUILTIN_FUNCTION(FunctionParseXML)
};

class FunctionParseHTML : public ParsingFunction
{
  VINTREL_BUILTIN_FUNCTION(FunctionParseHTML)

  // Always raises FunctionException: HTML parsing is not built in.
  static void parseHTML(const XMLCh *html, EventHandler *handler, DynamicContext *context,
                        const LocationInfo *location);
};

#endif
