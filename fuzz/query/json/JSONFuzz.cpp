// Fuzz target for the JSON extension functions.
//
// Input: a mode byte, then the rest.
// - Even mode: the rest is a JSON text (UTF-8; bytes that are not UTF-8
//   are taken one character each) given to parse-json. The only allowed
//   error is the FunctionException whose message starts "JSON ". An
//   accepted text gives one "json" element, which serialize-json must
//   write without error; that JSON must parse again and write back the
//   same text.
// - Odd mode: the rest drives events of an arbitrary tree of the JSON
//   vocabulary (json, pair and item elements, name and type attributes,
//   text, and names outside the vocabulary) into serialize-json. The only
//   allowed error is its FunctionException; any JSON it writes must parse,
//   except that numbers beyond the parser's range (integers beyond 64 bits,
//   doubles beyond their exponent), valid JSON, are refused by the parser
//   ("integer overflow", "numeric (floating point) overflow").
// Any other exception, a broken round trip or a sanitizer report is a
// finding (abort).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include <memory>
#include <string>
#include <vector>

#include <xercesc/util/TransService.hpp>
#include <xercesc/util/XMLException.hpp>
#include <xercesc/validators/schema/SchemaSymbols.hpp>

#include "context/impl/XQContextImpl.hpp"
#include "events/SequenceBuilder.hpp"
#include "exceptions/ExceptionClasses.hpp"
#include "fastxdm/FastXDMConfiguration.hpp"
#include "functions/FunctionParseJSON.hpp"
#include "functions/FunctionSerializeJSON.hpp"
#include "items/Node.hpp"
#include "simple-api/VintrelPlatformUtils.hpp"

namespace {

[[noreturn]] void finding(const char *what, const std::u16string &detail = u"")
{
  std::string text;
  for(char16_t c : detail) text += c < 0x80 ? static_cast<char>(c) : '?';
  std::fprintf(stderr, "finding: %s %s\n", what, text.c_str());
  std::abort();
}

DynamicContext *context()
{
  static FastXDMConfiguration conf;
  static XQContextImpl *ctx = 0;
  static unsigned uses = 0;
  if(ctx == 0) VintrelPlatformUtils::initialize();
  if(ctx == 0 || ++uses % 1024 == 0) {
    delete ctx;
    ctx = new XQContextImpl(&conf, Vintrel::XQUERY);
  }
  return ctx;
}

std::u16string decode(const uint8_t *data, size_t size)
{
  try {
    xercesc::TranscodeFromStr text(data, size, "UTF-8");
    return std::u16string(text.str(), text.length());
  }
  catch(const xercesc::XMLException &) {
    return std::u16string(data, data + size);
  }
}

bool isJSONError(const XQException &e)
{
  return std::u16string(e.getError()).compare(0, 5, u"JSON ") == 0;
}

// parse-json of `json`: the element, or null for its own error (whose
// message goes to `error` when given).
Node::Ptr parse(const std::u16string &json, DynamicContext *ctx, std::u16string *error = nullptr)
{
  std::unique_ptr<SequenceBuilder> builder(ctx->createSequenceBuilder());
  try {
    FunctionParseJSON::parseJSON(json.c_str(), builder.get(), ctx, 0);
  }
  catch(const FunctionException &e) {
    if(!isJSONError(e)) finding("parse-json failed without its JSON error", e.getError());
    if(error != nullptr) *error = e.getError();
    return Node::Ptr();
  }
  builder->endEvent();
  Sequence result = builder->getSequence();
  if(result.getLength() != 1) finding("parse-json gave no single element");
  return static_cast<const Node *>(result.first().get());
}

std::u16string serialize(const Node::Ptr &element, DynamicContext *ctx)
{
  JSONSerializer serializer(0);
  element->generateEvents(&serializer, ctx, true, true);
  return serializer.getText();
}

void jsonText(const uint8_t *data, size_t size, DynamicContext *ctx)
{
  std::u16string input = decode(data, size);
  // The engine's strings end at NUL.
  input = input.substr(0, input.find(u'\0'));
  Node::Ptr element = parse(input, ctx);
  if(element.isNull()) return;
  std::u16string first;
  try {
    first = serialize(element, ctx);
  }
  catch(const XQException &e) {
    finding("serialize-json refused the result of parse-json", e.getError());
  }
  Node::Ptr again = parse(first, ctx);
  if(again.isNull()) finding("serialize-json wrote JSON that does not parse", first);
  if(serialize(again, ctx) != first) finding("the round trip changed the JSON", first);
}

// Events of an arbitrary vocabulary tree, read from the bytes.
void vocabulary(const uint8_t *data, size_t size, DynamicContext *ctx)
{
  static const XMLCh *const elements[] = {u"json", u"pair", u"item", u"other"};
  static const XMLCh *const types[] = {u"object", u"array", u"string", u"number", u"boolean", u"null", u"x"};
  static const XMLCh *const texts[] = {u"1", u"-2.5e3", u"true", u"false", u"a\"/\\\n\x01", u" ", u"", u"01", u"x"};
  const XMLCh *xs = xercesc::SchemaSymbols::fgURI_SCHEMAFORSCHEMA;
  JSONSerializer serializer(0);
  std::vector<const XMLCh *> open;
  try {
    for(size_t i = 0; i < size; ++i) {
      const uint8_t op = data[i] & 7, arg = data[i] >> 3;
      switch(op) {
      case 0:
      case 1: {
        const XMLCh *name = elements[arg % 4];
        serializer.startElementEvent(0, arg >= 28 ? u"urn:x" : 0, name);
        open.push_back(name);
        break;
      }
      case 2:
        if(open.empty()) break;
        serializer.endElementEvent(0, 0, open.back(), xs, u"untyped");
        open.pop_back();
        break;
      case 3: serializer.attributeEvent(0, 0, u"type", types[arg % 7], xs, u"untypedAtomic"); break;
      case 4: serializer.attributeEvent(0, 0, u"name", texts[arg % 9], xs, u"untypedAtomic"); break;
      case 5: serializer.textEvent(texts[arg % 9]); break;
      case 6: serializer.attributeEvent(0, arg & 1 ? u"urn:x" : 0, u"other", u"v", xs, u"untypedAtomic"); break;
      default: serializer.commentEvent(u"c"); break;
      }
    }
    while(!open.empty()) {
      serializer.endElementEvent(0, 0, open.back(), xs, u"untyped");
      open.pop_back();
    }
  }
  catch(const FunctionException &) {
    return;
  }
  if(serializer.isEmpty()) return;
  std::u16string error;
  if(parse(serializer.getText(), ctx, &error).isNull() && error.find(u" overflow") == std::u16string::npos)
    finding("serialize-json wrote invalid JSON", serializer.getText());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  if(size == 0) return 0;
  DynamicContext *ctx = context();
  try {
    if(data[0] % 2 == 0)
      jsonText(data + 1, size - 1, ctx);
    else
      vocabulary(data + 1, size - 1, ctx);
  }
  catch(const XQException &e) {
    finding("unexpected error", e.getError());
  }
  return 0;
}
