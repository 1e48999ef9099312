// What a FastXDM record no longer holds itself, read back through queries:
// processing-instruction targets and document URIs (tables beside the
// records), namespace bindings (found by their owner), over a document
// with many elements that bind prefixes of their own, and copies of such
// elements into constructed ones. Each query runs on FastXDM and on the
// Xerces DOM, and both must give the recorded answer.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "context/DynamicContext.hpp"
#include "events/EventSerializer.hpp"
#include "exceptions/XQException.hpp"
#include "items/Node.hpp"
#include "runtime/Result.hpp"
#include "simple-api/Vintrel.hpp"
#include "simple-api/XQQuery.hpp"
#include "xerces/XercesConfiguration.hpp"

#include "../support/ModelTestSupport.hpp"

namespace {

using modeltest::narrow;

// Every g binds a prefix of its own, so that an element's bindings lie
// among a few hundred others; the a and b elements bind, rebind and
// unbind prefixes among processing instructions and comments.
std::string document()
{
  std::string text = "<?xml version='1.0'?><?top first?><!--before-->"
                     "<r xmlns='urn:d' xmlns:p='urn:p'><?pi one?>"
                     "<a xmlns:q='urn:q'><b xmlns:p='urn:p2'><q:c/></b><?pi two?><!--c1--></a>"
                     "<a><?other three?><b xmlns=''><c/></b></a>";
  for(int i = 0; i < 300; ++i) {
    std::string n = std::to_string(i);
    text += "<g xmlns:n" + n + "='urn:n" + n + "'><?t" + n + " v" + n + "?><h/></g>";
  }
  return text + "</r><?after last?>";
}

// The items of `query` on `doc`, serialised one per line (an error: "!"
// and its text).
std::string run(const char *query, const Node::Ptr &doc, DynamicContext *parseContext)
{
  try {
    std::u16string wide(query, query + std::char_traits<char>::length(query));
    std::unique_ptr<XQQuery> q(Vintrel::parse(wide.c_str(), parseContext));
    std::unique_ptr<DynamicContext> context(q->createDynamicContext());
    xercesc::MemBufFormatTarget target;
    {
      EventSerializer out("UTF-8", "1.0", &target);
      out.addXMLDeclarations(false);
      out.addNewlines(true);
      Result result = q->execute(doc, context.get());
      for(Item::Ptr i = result->next(context.get()); i.notNull(); i = result->next(context.get()))
        i->generateEvents(&out, context.get(), true, false);
      out.endEvent();
    }
    std::string text(reinterpret_cast<const char *>(target.getRawBuffer()), target.getLen());
    if(!text.empty() && text.back() == '\n') text.pop_back();
    return text;
  }
  catch(const XQException &e) {
    return "!" + narrow(e.getError());
  }
}

TEST(RecordSideTableTest, BothModelsReadTargetsUrisAndBindings)
{
  struct Case
  {
    const char *query;
    const char *answer;
  };
  const Case cases[] = {
    {"string-join(/processing-instruction()/name(), ',')", "top,after"},
    {"string-join(/*:r/*:a//processing-instruction()/concat(name(), '=', .), ',')", "pi=two,other=three"},
    {"string-join(//processing-instruction('pi'), ',')", "one,two"},
    {"(count(//processing-instruction()), string(//*:g[300]/processing-instruction()/name()))", "305\nt299"},
    {"string-join(/comment() | //comment(), ',')", "before,c1"},
    {"string-join(for $b in //*:b return string-join(for $p in in-scope-prefixes($b) order by $p return $p, ' '), "
     "'|')",
     " p q xml|p xml"},
    {"(namespace-uri-for-prefix('p', (//*:b)[1]), namespace-uri-for-prefix('p', (//*:b)[2]))", "urn:p2\nurn:p"},
    {"string-join((//*:c)/namespace-uri(), ',')", "urn:q,"},
    {"(sum(for $g in //*:g return count(in-scope-prefixes($g))), count(//*:h[namespace-uri() = 'urn:d']))",
     "1200\n300"},
    {"string-join(for $i in (0, 137, 299) return namespace-uri-for-prefix(concat('n', $i), (//*:h)[$i + 1]), ',')",
     "urn:n0,urn:n137,urn:n299"},
    {"count(//*:h[namespace-uri-for-prefix('n5', .)])", "1"},
    {"let $x := <x>{(//*:a)[1]}</x> return (string-join(for $p in in-scope-prefixes($x/*/*) order by $p return $p, ' '), "
     "namespace-uri-for-prefix('p', $x/*/*), string-join($x//node()/name(), ','))",
     " p q xml\nurn:p2\na,b,q:c,pi,"},
    {"let $x := <x>{(//*:g)[42]}</x> return (string-join(for $p in in-scope-prefixes($x/*) order by $p return $p, ' '), "
     "string($x/*/processing-instruction()), count($x//*:h))",
     " n41 p xml\nv41\n1"},
    {"let $x := <x>{(//*:a)[2]/node()}</x> return (string-join($x//processing-instruction()/name(), ','), "
     "count($x//*:c), string-join(in-scope-prefixes($x/*[1]), ','))",
     "other\n1\np,xml"},
    {"let $d := document { <?d x?>, <e/> } return (name($d/processing-instruction()), count($d/*))", "d\n1"},
  };
  static XercesConfiguration xercesConf;
  for(bool dom : {false, true}) {
    std::unique_ptr<DynamicContext> context(
      Vintrel::createContext(Vintrel::XQUERY, dom ? &xercesConf : nullptr));
    Node::Ptr doc = modeltest::parseText(context.get(), document(), "side.xml");
    for(const Case &c : cases) {
      DynamicContext *parseContext = Vintrel::createContext(Vintrel::XQUERY, dom ? &xercesConf : nullptr);
      EXPECT_EQ(c.answer, run(c.query, doc, parseContext)) << (dom ? "DOM: " : "FastXDM: ") << c.query;
    }
    // Both give the URI the document was parsed from.
    EXPECT_NE(std::string::npos, run("document-uri(/)", doc, Vintrel::createContext(Vintrel::XQUERY,
                                                                                   dom ? &xercesConf : nullptr))
                                   .find("side.xml"))
      << (dom ? "DOM" : "FastXDM");
  }
}

} // namespace
