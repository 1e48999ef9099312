// vintrel:parse-json.
#include "functions/FunctionParseJSON.hpp"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include <xercesc/util/XMLString.hpp>
#include <xercesc/validators/schema/SchemaSymbols.hpp>
#include <yajl/yajl_parse.h>

#include "schema/StaticType.hpp"
#include "events/EventHandler.hpp"
#include "exceptions/ExceptionClasses.hpp"
#include "functions/ParsingFunctionImpl.hpp"
#include "utils/UTF8Str.hpp"
#include "exceptions/ErrorTable.hpp"

using xercesc::SchemaSymbols;

// Drives yajl, a push parser, over a JSON string and translates its callbacks into element events.
// createSequence gives buildFromString a function that calls parseJSON, which converts the text to
// UTF-8, opens the root element and runs the parser. The callbacks share one JSON2XML_Env, whose
// stack tells whether the current value sits in an array, in an object or at the top. A callback
// that cannot go on returns 0 and leaves its cause in that environment, and parseJSON raises it
// after the parser has returned.
const XMLCh FunctionParseJSON::name[] = u"parse-json";
const unsigned int FunctionParseJSON::minArgs = 1;
const unsigned int FunctionParseJSON::maxArgs = 1;

FunctionParseJSON::FunctionParseJSON(const VectorOfASTNode &args, XPath2MemoryManager *memMgr)
  : ParsingFunction(name, args, memMgr, StaticType::ELEMENT_TYPE)
{
}

Sequence FunctionParseJSON::createSequence(DynamicContext *context, int) const
{
  return buildFromString(context, [this, context](const XMLCh *json, EventHandler *handler) {
    parseJSON(json, handler, context, this);
  });
}

namespace {

const XMLCh JSON[] = u"json";
const XMLCh PAIR[] = u"pair";
const XMLCh ITEM[] = u"item";
const XMLCh NAME[] = u"name";
const XMLCh TYPE[] = u"type";

void startElement(JSON2XML_Env *env, const XMLCh *name)
{
  env->handler->startElementEvent(0, 0, name);
}

void endElement(JSON2XML_Env *env, const XMLCh *name)
{
  env->handler->endElementEvent(0, 0, name, SchemaSymbols::fgURI_SCHEMAFORSCHEMA, u"untyped");
}

void attribute(JSON2XML_Env *env, const XMLCh *name, const XMLCh *value)
{
  env->handler->attributeEvent(0, 0, name, value, SchemaSymbols::fgURI_SCHEMAFORSCHEMA, u"untypedAtomic");
}

// A value inside an array is an "item".
void prologue(JSON2XML_Env *env)
{
  // An object member needs nothing here because onMapKey has already opened its "pair", and the
  // top-level value uses the "json" element that parseJSON opened.
  if(!env->stack.empty() && env->stack.back() == JSON2XML_Env::ARRAY) startElement(env, ITEM);
}

// The end of a value closes its "item" or "pair".
void epilogue(JSON2XML_Env *env)
{
  // With no container open the value was the top-level one, and parseJSON closes "json" itself.
  if(env->stack.empty()) return;
  endElement(env, env->stack.back() == JSON2XML_Env::ARRAY ? ITEM : PAIR);
}

// UTF-8 as UTF-16, appended to `out`. A sequence that is not UTF-8 (the
// parser checks its values, but its error texts quote the input cut at any
// byte) becomes U+FFFD.
void appendUTF8(std::u16string &out, const unsigned char *text, size_t length)
{
  // For example E2 82 AC announces three bytes, and cp grows from 0x2 to 0x82 to 0x20AC, the euro
  // sign.
  for(size_t i = 0; i < length;) {
    const unsigned char c = text[i];
    // The length the lead byte announces, or 0 for a byte that cannot start a sequence: a
    // continuation byte, C0 and C1 (overlong forms only) and F5 upwards (beyond U+10FFFF).
    size_t n = c < 0x80 ? 1 : c >= 0xC2 && c < 0xE0 ? 2 : c >= 0xE0 && c < 0xF0 ? 3 : c >= 0xF0 && c < 0xF5 ? 4 : 0;
    char32_t cp = n == 1 ? c : n == 2 ? c & 0x1F : n == 3 ? c & 0x0F : c & 0x07;
    size_t k = 1;
    // k counts the bytes taken and stops at the first one that is no continuation byte or at the
    // end of the input. It is at least 1, so the outer loop moves on even when n is 0.
    for(; n != 0 && k < n && i + k < length && (text[i + k] & 0xC0) == 0x80; ++k) cp = (cp << 6) | (text[i + k] & 0x3F);
    // Also refuses surrogates, values above U+10FFFF and overlong forms: E0 80 80 is complete, but
    // its value 0 is below the 0x800 a three-byte sequence must reach.
    const bool valid = n != 0 && k == n && !(cp >= 0xD800 && cp < 0xE000) && cp <= 0x10FFFF &&
                       !(n == 3 && cp < 0x800) && !(n == 4 && cp < 0x10000);
    if(!valid) {
      out += u'\uFFFD';
      // Skips only the bytes that were taken, so the byte that broke the sequence is read afresh
      // as a possible start.
      i += k;
      continue;
    }
    i += n;
    if(cp < 0x10000)
      out += static_cast<char16_t>(cp);
    else {
      // A surrogate pair carries 20 bits. U+1F600 leaves 0xF600, whose upper ten bits 0x3D give
      // D83D and whose lower ten bits 0x200 give DE00.
      cp -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (cp >> 10));
      out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    }
  }
}

// A value's UTF-8 text as UTF-16 in the environment's buffer; false, with
// the reason noted, when it holds NUL, which XML cannot carry.
bool fromUTF8(JSON2XML_Env *env, const unsigned char *text, size_t length)
{
  if(std::memchr(text, 0, length) != 0) {
    env->reason = "string holds the character U+0000, which XML cannot represent";
    return false;
  }
  // The buffer is shared by strings, keys and numbers, so a pointer into it holds only until the
  // next of them arrives.
  env->text.clear();
  appendUTF8(env->text, text, length);
  return true;
}

// Runs one callback's work; an error of the handler stops the parse and is
// raised again once the parser has returned.
template <class Work>
int guarded(void *ctx, Work work)
{
  JSON2XML_Env *env = static_cast<JSON2XML_Env *>(ctx);
  try {
    return work(env) ? 1 : 0;
  }
  catch(...) {
    // An exception must not unwind through the C frames of yajl. The exception_ptr keeps its type,
    // and the returned 0 makes yajl cancel the parse.
    env->error = std::current_exception();
    return 0;
  }
}

// A scalar value: its type and, unless null, its text.
bool scalar(JSON2XML_Env *env, const XMLCh *type, const XMLCh *text, size_t length)
{
  // The order matters: the "item", if any, must be open before the attribute is reported, and the
  // attribute must come before any text.
  prologue(env);
  attribute(env, TYPE, type);
  // Only a null pointer means no text; an empty string still reports a text event of length 0.
  if(text != 0) env->handler->textEvent(text, static_cast<unsigned int>(length));
  epilogue(env);
  return true;
}

// Number texts are ASCII.
bool number(JSON2XML_Env *env, const std::string &text)
{
  env->text.assign(text.begin(), text.end());
  return scalar(env, u"number", env->text.c_str(), env->text.size());
}

// printf formatting into a string of whatever length it takes.
template <class T>
std::string format(const char *spec, T value)
{
  // The first call writes nothing and only measures. For -12 it yields 3, the buffer gets 4
  // characters to hold the terminator, and the resize cuts the text back to 3.
  int length = std::snprintf(nullptr, 0, spec, value);
  std::string text(static_cast<size_t>(length) + 1, '\0');
  std::snprintf(&text[0], text.size(), spec, value);
  text.resize(static_cast<size_t>(length));
  return text;
}

int onNull(void *ctx)
{
  return guarded(ctx, [](JSON2XML_Env *env) { return scalar(env, u"null", 0, 0); });
}

int onBoolean(void *ctx, int value)
{
  return guarded(ctx, [value](JSON2XML_Env *env) {
    return scalar(env, u"boolean", value ? u"true" : u"false", value ? 4 : 5);
  });
}

int onInteger(void *ctx, long long value)
{
  return guarded(ctx, [value](JSON2XML_Env *env) { return number(env, format("%lld", value)); });
}

int onDouble(void *ctx, double value)
{
  return guarded(ctx, [value](JSON2XML_Env *env) { return number(env, format("%lf", value)); });
}

int onString(void *ctx, const unsigned char *text, size_t length)
{
  return guarded(ctx, [text, length](JSON2XML_Env *env) {
    // When the conversion fails, scalar is not reached, so no event is sent for the refused
    // string.
    return fromUTF8(env, text, length) && scalar(env, u"string", env->text.c_str(), env->text.size());
  });
}

int onStartMap(void *ctx)
{
  return guarded(ctx, [](JSON2XML_Env *env) {
    prologue(env);
    attribute(env, TYPE, u"object");
    // Pushed only after prologue, which must still see the enclosing container.
    env->stack.push_back(JSON2XML_Env::MAP);
    return true;
  });
}

int onMapKey(void *ctx, const unsigned char *key, size_t length)
{
  return guarded(ctx, [key, length](JSON2XML_Env *env) {
    if(!fromUTF8(env, key, length)) return false;
    // The "pair" stays open after this callback: the value that follows adds its type and content
    // to it and its epilogue closes it. {"a":1} becomes one "pair" with name "a", type "number"
    // and text 1.
    startElement(env, PAIR);
    attribute(env, NAME, env->text.c_str());
    return true;
  });
}

int onEndContainer(void *ctx)
{
  return guarded(ctx, [](JSON2XML_Env *env) {
    // Serves both objects and arrays. The pop comes first so that epilogue sees the container
    // around the finished one and closes the right element, or none at the top level.
    env->stack.pop_back();
    epilogue(env);
    return true;
  });
}

int onStartArray(void *ctx)
{
  return guarded(ctx, [](JSON2XML_Env *env) {
    prologue(env);
    attribute(env, TYPE, u"array");
    // In [[1]] the outer array finds an empty stack and puts its type on "json"; the inner one
    // then finds ARRAY on top and opens an "item", and so does the 1.
    env->stack.push_back(JSON2XML_Env::ARRAY);
    return true;
  });
}

// The entries follow the field order of yajl_callbacks. The null one is the raw number callback;
// leaving it out makes yajl convert numbers and call onInteger or onDouble.
const yajl_callbacks callbacks = {onNull,     onBoolean,      onInteger,    onDouble,      nullptr, onString,
                                  onStartMap, onMapKey,       onEndContainer, onStartArray, onEndContainer};

struct HandleDeleter
{
  void operator()(yajl_handle handle) const { yajl_free(handle); }
};

[[noreturn]] void fail(const std::string &reason, const LocationInfo *location)
{
  std::u16string message = u"JSON ";
  appendUTF8(message, reinterpret_cast<const unsigned char *>(reason.data()), reason.size());
  VINTREL_RAISE_TEXT(FunctionMessage, message.c_str(), location);
}

}

void FunctionParseJSON::parseJSON(const XMLCh *json, EventHandler *handler, DynamicContext *,
                                  const LocationInfo *location)
{
  std::unique_ptr<UTF8Str> utf8;
  try {
    utf8.reset(new UTF8Str(json));
  }
  catch(xercesc::XMLException &) {
    fail("text holds an unpaired surrogate", location);
  }
  const unsigned char *text = reinterpret_cast<const unsigned char *>(utf8->str());
  // yajl counts bytes, so the length is taken from the UTF-8 form and not from the UTF-16 text.
  const size_t length = std::strlen(utf8->str());

  // Declared before the parser, which holds its address, so that it is destroyed after it.
  JSON2XML_Env env(handler);
  startElement(&env, JSON);
  std::unique_ptr<yajl_handle_t, HandleDeleter> parser(yajl_alloc(&callbacks, nullptr, &env));
  yajl_status status = yajl_parse(parser.get(), text, length);
  // Without this a text that ends inside a value ('', '[1') would pass.
  if(status == yajl_status_ok) status = yajl_complete_parse(parser.get());
  // A callback that stops the parse also leaves a status other than ok, so its own cause is looked
  // at first; yajl's message would only tell of a cancelled parse.
  if(env.error) std::rethrow_exception(env.error);
  if(env.reason != 0) fail(env.reason, location);
  if(status != yajl_status_ok) {
    // The 1 asks for a message that quotes the input around the error. yajl allocates it, so it is
    // copied and freed before fail leaves by an exception.
    unsigned char *error = yajl_get_error(parser.get(), 1, text, length);
    std::string reason(reinterpret_cast<const char *>(error));
    yajl_free_error(parser.get(), error);
    fail(reason, location);
  }
  endElement(&env, JSON);
}
