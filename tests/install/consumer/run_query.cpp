// An application of the query engine built against the installed tree: it
// parses the XQuery given as its argument, runs it and prints each item of
// the result on a line of its own, as UTF-8. A query error is printed to
// standard error with its code, and the exit status is 1.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include <xercesc/util/TransService.hpp>

#include "context/DynamicContext.hpp"
#include "exceptions/XQException.hpp"
#include "simple-api/Vintrel.hpp"
#include "simple-api/XQQuery.hpp"

namespace {

std::string utf8(const XMLCh *text)
{
  xercesc::TranscodeToStr out(text, "UTF-8");
  return reinterpret_cast<const char *>(out.str());
}

} // namespace

int main(int argc, char *argv[])
{
  if(argc != 2) {
    std::fprintf(stderr, "usage: run_query <query>\n");
    return 2;
  }
  Vintrel engine;
  try {
    xercesc::TranscodeFromStr text(reinterpret_cast<const XMLByte *>(argv[1]), std::strlen(argv[1]), "UTF-8");
    std::unique_ptr<XQQuery> query(Vintrel::parse(text.str(), 0, u"argument"));
    std::unique_ptr<DynamicContext> context(query->createDynamicContext());
    Result result = query->execute(context.get());
    for(Item::Ptr item = result->next(context.get()); !item.isNull(); item = result->next(context.get()))
      std::printf("%s\n", utf8(item->asString(context.get())).c_str());
  } catch(const XQException &e) {
    std::fprintf(stderr, "query error: %s\n", utf8(e.getError()).c_str());
    return 1;
  }
  return 0;
}
