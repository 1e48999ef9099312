// fn:id over a FastXDM document of 100,000 elements whose id attributes
// are typed xs:ID by a schema, looking up two IDs (one in the middle, one
// at the end), against a hand-written walk over the same elements that
// tests each attribute's is-id property and value the same way
// ("vs_walk": the function's rate over the walk's, 1.0 would be no
// overhead). Both visit every element: the IDs may be anywhere.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

#include <unistd.h>

#include "../FastXDMBenchSupport.hpp"
#include "ast/XQLiteral.hpp"
#include "ast/XQFunction.hpp"
#include "items/ATBooleanOrDerived.hpp"
#include "runtime/Sequence.hpp"
#include "memory/XPath2Utils.hpp"

namespace {

using benchsupport::seconds;

// The generated IDs run from e0 to e99999, so e50000 lies in the middle and e99999 is the last;
// changing the count means changing the IDs looked up.
const int kElements = 100000;

struct IdFixture : benchsupport::FastXDMBench
{
  std::string dir;
  Node::Ptr doc;
  ASTNode *id = 0;

  IdFixture()
  {
    // mkdtemp overwrites the X's in place, so this must be a writable array, not a pointer to a
    // literal.
    char pattern[] = "/tmp/idbenchXXXXXX";
    dir = mkdtemp(pattern);
    // The temporary stream closes at the end of this statement, so the schema is complete on disk
    // before the document that names it is parsed.
    std::ofstream(dir + "/ids.xsd")
      << "<xs:schema xmlns:xs='http://www.w3.org/2001/XMLSchema'><xs:element name='r'><xs:complexType>"
         "<xs:sequence><xs:element name='e' maxOccurs='unbounded'><xs:complexType>"
         "<xs:attribute name='id' type='xs:ID'/><xs:attribute name='n' type='xs:string'/></xs:complexType>"
         "</xs:element></xs:sequence></xs:complexType></xs:element></xs:schema>";
    {
      // The enclosing block closes the stream, and so flushes it, before parseFile opens the file.
      std::ofstream xml(dir + "/ids.xml");
      // The schema is named by a relative location, so both files have to be in the same
      // directory. Without it the id attributes would not be typed as xs:ID.
      xml << "<r xmlns:xsi='http://www.w3.org/2001/XMLSchema-instance' xsi:noNamespaceSchemaLocation='ids.xsd'>";
      // The plain string attribute n gives the is-id test something to reject.
      for(int i = 0; i < kElements; ++i) xml << "<e n='x' id='e" << i << "'/>";
      xml << "</r>";
    }
    doc = parseFile(dir + "/ids.xml");
    // The files are needed only for parsing; they go first because rmdir removes only an empty
    // directory.
    std::remove((dir + "/ids.xml").c_str());
    std::remove((dir + "/ids.xsd").c_str());
    rmdir(dir.c_str());

    VectorOfASTNode args{VintrelAllocator<ASTNode *>(mm)};
    // fn:id splits its argument at white space, so this single string asks for two IDs.
    args.push_back(new(mm) XQLiteral(u"http://www.w3.org/2001/XMLSchema", u"string", u"e50000 e99999",
                                     AnyAtomicType::STRING, mm));
    // The second argument of fn:id picks the document to search, here in place of a context item.
    args.push_back(new(mm) DocLeaf(doc, mm));
    id = ctx->lookUpFunction(XQFunction::XMLChFunctionURI, u"id", args);
    id = id->staticResolution(ctx)->staticTyping(ctx, 0);
  }

  // Yields the document.
  class DocLeaf : public XQFunction
  {
  public:
    DocLeaf(const Node::Ptr &doc, XPath2MemoryManager *mm)
      : XQFunction(u"bench-doc", 0, 0, "empty()", VectorOfASTNode(VintrelAllocator<ASTNode *>(mm)), mm), doc_(doc)
    {
    }
    ASTNode *staticResolution(StaticContext *) override { return this; }
    ASTNode *staticTypingImpl(StaticContext *) override
    {
      src_.getStaticType() = StaticType(StaticType::DOCUMENT_TYPE, 1, 1);
      return this;
    }
    Result createResult(DynamicContext *, int) const override { return Item::Ptr(doc_); }

  private:
    // Refers to the fixture's doc, which lives as long as the expression; a temporary passed here
    // would dangle.
    const Node::Ptr &doc_;
  };
};

IdFixture &idFixture()
{
  static IdFixture f;
  return f;
}

double gWalkRate = 0;

void BM_Baseline_IdWalk(benchmark::State &state)
{
  IdFixture &f = idFixture();
  DynamicContext *context = f.dc();
  size_t found = 0;
  auto start = std::chrono::steady_clock::now();
  for(auto _ : state) {
    // Reset in each pass, so the counter reports the matches of one walk, 2, not their total.
    found = 0;
    auto visit = [&](const Node *element) {
      Result attrs = element->dmAttributes(context, 0);
      for(Item::Ptr a = attrs->next(context); a.notNull(); a = attrs->next(context)) {
        const Node *attr = static_cast<const Node *>(a.get());
        RefCountPointer<const ATBooleanOrDerived> isId = attr->dmIsId(context);
        // A null answer counts as "not an ID". Testing this first spares the string value of other
        // attributes.
        if(isId.isNull() || !isId->isTrue()) continue;
        const XMLCh *value = attr->dmStringValue(context);
        if(XPath2Utils::equals(value, u"e50000") || XPath2Utils::equals(value, u"e99999")) {
          ++found;
          // Leaves only the attribute loop, as an element has at most one ID; the walk goes on to
          // the remaining elements.
          break;
        }
      }
    };
    benchsupport::eachElement(f.doc, context, visit);
  }
  gWalkRate = (double)kElements * state.iterations() / seconds(start);
  state.counters["found"] = (double)found;
}

void BM_FnId(benchmark::State &state)
{
  IdFixture &f = idFixture();
  size_t found = 0;
  auto start = std::chrono::steady_clock::now();
  // Collecting the whole result forces the complete search even if items are produced lazily. The
  // length should equal the walk's count, 2.
  for(auto _ : state) found = f.id->createResult(f.ctx, 0)->toSequence(f.ctx).getLength();
  const double rate = (double)kElements * state.iterations() / seconds(start);
  if(gWalkRate > 0) state.counters["vs_walk"] = rate / gWalkRate;
  state.counters["found"] = (double)found;
}

} // namespace

// The baseline first, so the ratio has its reference.
BENCHMARK(BM_Baseline_IdWalk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FnId)->Unit(benchmark::kMillisecond);
