// vintrel:serialize-json and its JSONSerializer.
#include "functions/FunctionSerializeJSON.hpp"

#include <xercesc/util/XMLString.hpp>

#include "schema/StaticType.hpp"
#include "context/DynamicContext.hpp"
#include "exceptions/ExceptionClasses.hpp"
#include "functions/FunctionSupport.hpp"
#include "exceptions/ErrorTable.hpp"

using xercesc::XMLString;

const XMLCh FunctionSerializeJSON::name[] = u"serialize-json";
const unsigned int FunctionSerializeJSON::minArgs = 1;
const unsigned int FunctionSerializeJSON::maxArgs = 1;

FunctionSerializeJSON::FunctionSerializeJSON(const VectorOfASTNode &args, XPath2MemoryManager *memMgr)
  : VintrelFunction(name, minArgs, maxArgs, "element()?", args, memMgr)
{
}

ASTNode *FunctionSerializeJSON::staticTypingImpl(StaticContext *context)
{
  src_.clear();
  src_.getStaticType() = StaticType(StaticType::STRING_TYPE, 0, 1);
  return calculateSRCForArguments(context, false, false);
}

Sequence FunctionSerializeJSON::createSequence(DynamicContext *context, int) const
{
  JSONSerializer serializer(this);
  args_[0]->generateAndTailCall(&serializer, context, false, false);
  if(serializer.isEmpty()) return Sequence(context->getMemoryManager());
  return FunctionSupport::stringResult(serializer.getText(), context);
}

namespace {

const XMLCh *const TYPE_WORDS[] = {u"unknown", u"map", u"array", u"string", u"boolean", u"number", u"null"};

bool named(const XMLCh *localname, const XMLCh *name)
{
  return XMLString::equals(localname, name);
}

// -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?
bool isJSONNumber(const std::u16string &text)
{
  size_t i = 0, n = text.size();
  auto digits = [&]() {
    size_t start = i;
    while(i < n && text[i] >= u'0' && text[i] <= u'9') ++i;
    return i > start;
  };
  if(i < n && text[i] == u'-') ++i;
  if(i < n && text[i] == u'0')
    ++i;
  else if(!digits())
    return false;
  if(i < n && text[i] == u'.') {
    ++i;
    if(!digits()) return false;
  }
  if(i < n && (text[i] == u'e' || text[i] == u'E')) {
    ++i;
    if(i < n && (text[i] == u'+' || text[i] == u'-')) ++i;
    if(!digits()) return false;
  }
  return i == n;
}

}

JSONSerializer::JSONSerializer(const LocationInfo *location)
  : buffer_(FunctionSupport::BUFFER_SIZE, xercesc::XMLPlatformUtils::fgMemoryManager), location_(location),
    finished_(false)
{
}

void JSONSerializer::fail(const std::u16string &message) const
{
  VINTREL_RAISE_TEXT(FunctionMessage, message.c_str(), location_);
}

void JSONSerializer::invalid(const XMLCh *found) const
{
  fail(std::u16string(u"Invalid input to vintrel:serialize-json() - found ") + found + u", expecting " +
       (stack_.empty() ? u"json" : TYPE_WORDS[stack_.back().type]));
}

JSONSerializer::StackObject &JSONSerializer::top(const XMLCh *found)
{
  // Only a "json" element opens a value where none is open, and only once.
  if(stack_.empty()) {
    if(finished_)
      fail(std::u16string(u"Invalid input to vintrel:serialize-json() - found ") + found +
           u" after the end of the value");
    invalid(found);
  }
  return stack_.back();
}

JSONSerializer::StackObject &JSONSerializer::keyedTop(const XMLCh *found)
{
  StackObject &value = top(found);
  if(value.needsKey) fail(u"Invalid input to vintrel:serialize-json() - found 'pair' without a name attribute");
  return value;
}

void JSONSerializer::push(bool needsKey)
{
  stack_.push_back(StackObject{StackObject::UNKNOWN, false, needsKey});
  scalar_.clear();
}

void JSONSerializer::member(const XMLCh *found, int containerType, XMLCh open)
{
  StackObject &parent = keyedTop(found);
  if(parent.type == StackObject::UNKNOWN) {
    parent.type = containerType;
    parent.seenOne = false;
    buffer_.append(open);
  }
  else if(parent.type != containerType)
    invalid(found);
  else if(parent.seenOne)
    buffer_.append(u',');
  parent.seenOne = true;
}

void JSONSerializer::startElementEvent(const XMLCh *, const XMLCh *uri, const XMLCh *localname)
{
  if(uri != 0) fail(u"Unknown element name in vintrel:serialize-json()");
  if(named(localname, u"item")) {
    member(u"'item'", StackObject::ARRAY, u'[');
    push(false);
  }
  else if(named(localname, u"pair")) {
    member(u"'pair'", StackObject::MAP, u'{');
    push(true);
  }
  else if(named(localname, u"json")) {
    // The root only: a "json" inside a value would leave it unclosed.
    if(!stack_.empty()) invalid(u"'json'");
    if(finished_) fail(u"Invalid input to vintrel:serialize-json() - found 'json' after the end of the value");
    push(false);
    stack_.back().seenOne = true;
    push(false);
  }
  else
    fail(u"Unknown element name in vintrel:serialize-json()");
}

void JSONSerializer::attributeEvent(const XMLCh *, const XMLCh *uri, const XMLCh *localname, const XMLCh *value,
                                    const XMLCh *, const XMLCh *)
{
  auto unknown = [&]() {
    fail(std::u16string(u"Unknown attribute name {") + (uri != 0 ? uri : u"") + u"}" + localname +
         u" in vintrel:serialize-json()");
  };
  if(uri != 0 || stack_.empty()) unknown();
  StackObject &entry = stack_.back();
  if(named(localname, u"name") && stack_.size() >= 2 && stack_[stack_.size() - 2].type == StackObject::MAP &&
     entry.needsKey) {
    buffer_.append(u'"');
    writeEscaped(value, XMLString::stringLen(value));
    buffer_.append(u"\":");
    entry.needsKey = false;
  }
  else if(named(localname, u"type")) {
    keyedTop(u"'type'");
    // A type once the value has one, or content, would break the text.
    if(entry.type != StackObject::UNKNOWN || entry.seenOne) invalid(u"'type' attribute");
    static const struct {
      const XMLCh *value;
      int type;
      const XMLCh *written;
    } types[] = {{u"object", StackObject::MAP, u"{"},      {u"array", StackObject::ARRAY, u"["},
                 {u"string", StackObject::STRING, u"\""},  {u"boolean", StackObject::BOOLEAN, u""},
                 {u"number", StackObject::NUMBER, u""},    {u"null", StackObject::JSON_NULL, u"null"}};
    for(const auto &t : types) {
      if(!named(value, t.value)) continue;
      entry.type = t.type;
      entry.seenOne = false;
      buffer_.append(t.written);
    }
  }
  else
    unknown();
}

void JSONSerializer::textEvent(const XMLCh *value, unsigned int length)
{
  StackObject &entry = keyedTop(u"text node");
  switch(entry.type) {
  case StackObject::UNKNOWN:
    entry.type = StackObject::STRING;
    entry.seenOne = false;
    buffer_.append(u'"');
    break;
  case StackObject::MAP:
  case StackObject::ARRAY:
  case StackObject::JSON_NULL:
    invalid(u"text node");
  default:
    break;
  }
  entry.seenOne = true;
  if(entry.type == StackObject::STRING)
    writeEscaped(value, length);
  else
    scalar_.append(value, length);
}

void JSONSerializer::textEvent(const XMLCh *value)
{
  textEvent(value, static_cast<unsigned int>(XMLString::stringLen(value)));
}

void JSONSerializer::endElementEvent(const XMLCh *, const XMLCh *uri, const XMLCh *, const XMLCh *, const XMLCh *)
{
  if(uri != 0) fail(u"Unknown element name in vintrel:serialize-json()");
  StackObject &entry = keyedTop(u"end of element");
  switch(entry.type) {
  case StackObject::ARRAY: buffer_.append(u']'); break;
  case StackObject::MAP: buffer_.append(u'}'); break;
  case StackObject::STRING: buffer_.append(u'"'); break;
  case StackObject::UNKNOWN: buffer_.append(u"null"); break;
  case StackObject::BOOLEAN:
    if(scalar_ != u"true" && scalar_ != u"false")
      fail(u"Invalid input to vintrel:serialize-json() - a boolean value must be true or false");
    buffer_.append(scalar_.c_str());
    break;
  case StackObject::NUMBER:
    if(!isJSONNumber(scalar_))
      fail(u"Invalid input to vintrel:serialize-json() - a number value must be a JSON number");
    buffer_.append(scalar_.c_str());
    break;
  default: break;
  }
  scalar_.clear();
  stack_.pop_back();
  // The end of the root: nothing may follow it.
  if(stack_.size() == 1) {
    stack_.pop_back();
    finished_ = true;
  }
}

void JSONSerializer::writeEscaped(const XMLCh *text, XMLSize_t length)
{
  static const XMLCh hex[] = u"0123456789ABCDEF";
  for(XMLSize_t i = 0; i < length; ++i) {
    const XMLCh c = text[i];
    switch(c) {
    case u'\b': buffer_.append(u"\\b"); break;
    case u'\t': buffer_.append(u"\\t"); break;
    case u'\n': buffer_.append(u"\\n"); break;
    case u'\f': buffer_.append(u"\\f"); break;
    case u'\r': buffer_.append(u"\\r"); break;
    case u'"': buffer_.append(u"\\\""); break;
    case u'/': buffer_.append(u"\\/"); break;
    case u'\\': buffer_.append(u"\\\\"); break;
    default:
      if(c < 0x20) {
        // Other control characters are not allowed raw in JSON strings.
        const XMLCh escape[] = {u'\\', u'u', u'0', u'0', hex[c >> 4], hex[c & 0xF], 0};
        buffer_.append(escape);
      }
      else
        buffer_.append(c);
    }
  }
}
