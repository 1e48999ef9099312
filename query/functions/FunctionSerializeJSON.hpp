// vintrel:serialize-json: an element of the JSON vocabulary that
// vintrel:parse-json builds, written back as JSON text. The argument's
// events go to a JSONSerializer, which writes the text as they arrive and
// rejects, with a FunctionException, any input that would not give valid
// JSON.
#ifndef VINTREL_FUNCTIONS_FUNCTIONSERIALIZEJSON_HPP
#define VINTREL_FUNCTIONS_FUNCTIONSERIALIZEJSON_HPP

#include <string>
#include <vector>

#include <xercesc/framework/XMLBuffer.hpp>

#include "events/EventHandler.hpp"
#include "ast/BuiltInFunction.hpp"
#include "ast/VintrelFunction.hpp"

class FunctionSerializeJSON : public VintrelFunction
{
  VINTREL_BUILTIN_FUNCTION(FunctionSerializeJSON)

  ASTNode *staticTypingImpl(StaticContext *context) override;
};

class JSONSerializer : public EventHandler
{
public:
  explicit JSONSerializer(const LocationInfo *location);

  void startDocumentEvent(const XMLCh *, const XMLCh *) override {}
  void endDocumentEvent() override {}
  void startElementEvent(const XMLCh *prefix, const XMLCh *uri, const XMLCh *localname) override;
  void endElementEvent(const XMLCh *prefix, const XMLCh *uri, const XMLCh *localname, const XMLCh *typeURI,
                       const XMLCh *typeName) override;
  void piEvent(const XMLCh *, const XMLCh *) override {}
  void textEvent(const XMLCh *value, unsigned int length) override;
  void textEvent(const XMLCh *value) override;
  void commentEvent(const XMLCh *) override {}
  void attributeEvent(const XMLCh *prefix, const XMLCh *uri, const XMLCh *localname, const XMLCh *value,
                      const XMLCh *typeURI, const XMLCh *typeName) override;
  void namespaceEvent(const XMLCh *, const XMLCh *) override {}
  void atomicItemEvent(AnyAtomicType::AtomicObjectType, const XMLCh *, const XMLCh *, const XMLCh *) override {}
  void endEvent() override {}

  bool isEmpty() const { return buffer_.isEmpty(); }
  const XMLCh *getText() const { return buffer_.getRawBuffer(); }

  // One open value.
  struct StackObject
  {
    enum Type { UNKNOWN = 0, MAP = 1, ARRAY = 2, STRING = 3, BOOLEAN = 4, NUMBER = 5, JSON_NULL = 6 };
    int type;
    // For a map or array: whether a member has been written.
    bool seenOne;
    // For a pair's value: its key has not been written yet.
    bool needsKey;
  };

private:
  [[noreturn]] void fail(const std::u16string &message) const;
  [[noreturn]] void invalid(const XMLCh *found) const;
  StackObject &top(const XMLCh *found);
  // The top entry once the pair it belongs to has its key.
  StackObject &keyedTop(const XMLCh *found);
  void member(const XMLCh *found, int containerType, XMLCh open);
  void push(bool needsKey);
  void writeEscaped(const XMLCh *text, XMLSize_t length);

  xercesc::XMLBuffer buffer_;
  const LocationInfo *location_;
  std::vector<StackObject> stack_;
  // The text of the open number or boolean, checked when it ends.
  std::u16string scalar_;
  // The root value is complete: nothing may follow.
  bool finished_;
};

#endif
