// FunctionUnparsedText: unparsed-text, the whole content of a resource as
// one xs:string. The resource comes from the application's entity
// resolver, else a URL, else a local file, resolved against the static base
// URI. Its encoding is, for an XML media type, the one its XML declaration
// (or the parser's detection) gives; else the second argument; else the
// content type's charset; else UTF-8.
//
// FindXMLEncoding learns an XML resource's encoding from the start of a
// parse, which it then stops.
#ifndef VINTREL_FUNCTIONS_FUNCTIONUNPARSEDTEXT_HPP
#define VINTREL_FUNCTIONS_FUNCTIONUNPARSEDTEXT_HPP

#include "events/EventHandler.hpp"
#include "ast/BuiltInFunction.hpp"

XERCES_CPP_NAMESPACE_BEGIN
class InputSource;
XERCES_CPP_NAMESPACE_END

class FunctionUnparsedText : public XQFunction
{
  VINTREL_BUILTIN_FUNCTION(FunctionUnparsedText)

  ASTNode *staticResolution(StaticContext *context) override { return resolveArguments(context); }
  ASTNode *staticTypingImpl(StaticContext *context) override;
};

class FindXMLEncoding : public EventHandler
{
public:
  // Thrown to stop the parse once the encoding is known.
  struct Done
  {
  };

  explicit FindXMLEncoding(XPath2MemoryManager *mm) : encoding_(0), mm_(mm) {}

  void startDocumentEvent(const XMLCh *documentURI, const XMLCh *encoding) override;
  void endDocumentEvent() override {}
  void startElementEvent(const XMLCh *, const XMLCh *, const XMLCh *) override {}
  void endElementEvent(const XMLCh *, const XMLCh *, const XMLCh *, const XMLCh *, const XMLCh *) override {}
  void piEvent(const XMLCh *, const XMLCh *) override {}
  void textEvent(const XMLCh *) override {}
  void textEvent(const XMLCh *, unsigned int) override {}
  void commentEvent(const XMLCh *) override {}
  void attributeEvent(const XMLCh *, const XMLCh *, const XMLCh *, const XMLCh *, const XMLCh *,
                      const XMLCh *) override
  {
  }
  void namespaceEvent(const XMLCh *, const XMLCh *) override {}
  void endEvent() override {}

  // The encoding of the XML resource `src`, or null when the parse ends
  // (retrieval or parse error) before it is known. Interruption, time-out
  // and memory exhaustion pass.
  static const XMLCh *find(xercesc::InputSource &src, DynamicContext *context);

private:
  const XMLCh *encoding_;
  XPath2MemoryManager *mm_;
};

#endif
