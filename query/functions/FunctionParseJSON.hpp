// vintrel:parse-json: a JSON text as an element tree of the JSON
// vocabulary, which vintrel:serialize-json reads back. The root is a
// "json" element; an object member is a "pair" element whose "name"
// attribute holds the key, an array member an "item" element; each of the
// three carries a "type" attribute (object, array, string, number, boolean
// or null) and holds the value: members, the string's or number's text,
// "true" or "false", or nothing. All names are in no namespace.
#ifndef VINTREL_FUNCTIONS_FUNCTIONPARSEJSON_HPP
#define VINTREL_FUNCTIONS_FUNCTIONPARSEJSON_HPP

#include <exception>
#include <string>
#include <vector>

#include "ast/BuiltInFunction.hpp"
#include "functions/ParsingFunction.hpp"

class FunctionParseJSON : public ParsingFunction
{
  VINTREL_BUILTIN_FUNCTION(FunctionParseJSON)

  // Parses `json` and reports one "json" element to `handler` (without a
  // closing endEvent). A syntax error, an incomplete text or a string
  // holding NUL raises FunctionException "JSON " and the reason.
  static void parseJSON(const XMLCh *json, EventHandler *handler, DynamicContext *context,
                        const LocationInfo *location);
};

// The state of one conversion, passed to every parser callback.
struct JSON2XML_Env
{
  enum Type { MAP = 0, ARRAY = 1 };

  explicit JSON2XML_Env(EventHandler *h) : handler(h) {}

  EventHandler *handler;
  // One entry per open container; empty while the top-level value is read.
  std::vector<Type> stack;
  // The UTF-16 form of the latest string, key or number.
  std::u16string text;
  // Why a callback stopped the parse: a reason of its own, or an error of
  // the handler to raise again once the parser is out of the way.
  const char *reason = 0;
  std::exception_ptr error;
};

#endif
