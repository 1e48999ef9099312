// An application of the query engine's Update Facility built against the
// installed tree: in the folder given as its argument it writes books.xml,
// updates it in place through fn:doc under the Xerces configuration, then
// runs a transform over it, serialising the changed copy, and shows that the
// file kept the update alone. Last, it asks the default (FastXDM)
// configuration for an update and prints the refusal. Each step prints one
// line; a query error ends the program with status 1.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include <xercesc/framework/MemBufFormatTarget.hpp>
#include <xercesc/util/TransService.hpp>

#include "context/DynamicContext.hpp"
#include "events/EventSerializer.hpp"
#include "exceptions/XQException.hpp"
#include "items/Node.hpp"
#include "simple-api/Vintrel.hpp"
#include "simple-api/XQQuery.hpp"
#include "xerces/XercesConfiguration.hpp"

namespace {

std::string utf8(const XMLCh *text)
{
  xercesc::TranscodeToStr out(text, "UTF-8");
  return reinterpret_cast<const char *>(out.str());
}

std::u16string utf16(const std::string &text)
{
  xercesc::TranscodeFromStr in(reinterpret_cast<const XMLByte *>(text.data()), text.size(), "UTF-8");
  return std::u16string(in.str());
}

std::string fileText(const std::string &path)
{
  std::ifstream in(path);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The document element alone, without the XML declaration or a final
  // line break.
  std::string::size_type start = text.find("<books");
  if(start != std::string::npos) text.erase(0, start);
  while(!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

// Runs `text` in `context` (adopted by the query) and writes each item,
// nodes serialised, on one line after `label`.
void run(const char *label, const char16_t *text, DynamicContext *context)
{
  std::unique_ptr<XQQuery> query(Vintrel::parse(text, context, u"update.xq"));
  std::unique_ptr<DynamicContext> dynamic(query->createDynamicContext());
  Result result = query->execute(dynamic.get());
  std::string line;
  for(Item::Ptr item = result->next(dynamic.get()); !item.isNull(); item = result->next(dynamic.get())) {
    if(item->isNode()) {
      xercesc::MemBufFormatTarget target;
      {
        EventSerializer out("UTF-8", "1.0", &target);
        out.addXMLDeclarations(false);
        item->generateEvents(&out, dynamic.get(), true, false);
        out.endEvent();
      }
      line.append(reinterpret_cast<const char *>(target.getRawBuffer()), target.getLen());
    }
    else
      line += utf8(item->asString(dynamic.get()));
  }
  std::printf("%s: %s\n", label, line.c_str());
}

} // namespace

int main(int argc, char *argv[])
{
  if(argc != 2) {
    std::fprintf(stderr, "usage: run_update <folder>\n");
    return 2;
  }
  const std::string path = std::string(argv[1]) + "/books.xml";
  std::ofstream(path) << "<books><title>Draft</title></books>\n";

  Vintrel engine;
  const std::u16string base = utf16("file://" + std::string(argv[1]) + "/update.xq");
  XercesConfiguration xerces;
  try {
    DynamicContext *context = Vintrel::createContext(Vintrel::UPDATE, &xerces);
    context->setBaseURI(base.c_str());
    run("update", u"replace value of node doc('books.xml')/books/title with 'Installed'", context);
    std::printf("file: %s\n", fileText(path).c_str());

    context = Vintrel::createContext(Vintrel::UPDATE, &xerces);
    context->setBaseURI(base.c_str());
    run("copy", u"copy $d := doc('books.xml') modify rename node $d/books/title as 'name' return $d", context);
    std::printf("file: %s\n", fileText(path).c_str());
  } catch(const XQException &e) {
    std::fprintf(stderr, "query error: %s\n", utf8(e.getError()).c_str());
    return 1;
  }

  try {
    DynamicContext *context = Vintrel::createContext(Vintrel::UPDATE);
    run("FastXDM", u"rename node <a/> as 'b'", context);
    std::fprintf(stderr, "the FastXDM configuration accepted an update\n");
    return 1;
  } catch(const XQException &e) {
    std::printf("FastXDM: %s\n", utf8(e.getError()).c_str());
  }
  return 0;
}
