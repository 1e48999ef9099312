// Document projection: the events that pass a QueryPathTreeFilter for a path
// tree and a document.
#include <gtest/gtest.h>

#include <functional>

#include "EventScript.hpp"
#include "axis/NodeTest.hpp"
#include "events/QueryPathTreeFilter.hpp"
#include "items/Node.hpp"
#include "events/QueryPathNode.hpp"

using namespace ev;

namespace {

// Builds path trees whose nodes and tests the fixture frees.
class Paths
{
public:
  // Roots go before tests because the nodes hold raw pointers to the tests they were built with.
  // Steps added below a root are recorded in neither list, so a step must always be appended to a
  // tree that starts at root().
  ~Paths()
  {
    for(QueryPathNode *r : roots_) delete r;
    for(NodeTest *t : tests_) delete t;
  }

  // Each call starts a separate tree, so one Paths can hold several roots for the filter at the
  // same time.
  QueryPathNode *root()
  {
    roots_.push_back(new QueryPathNode(test(Node::document_string, nullptr, nullptr), QueryPathNode::ROOT));
    return roots_.back();
  }
  // An element step for {uri}name; a null name is any element.
  static QueryPathNode *add(QueryPathNode *parent, QueryPathNode::Type type, const NodeTest *t)
  {
    // The result serves as the parent of the next step, which is how nested calls build a path:
    // element(element(r, CHILD, a), DESCENDANT, c) puts c below a, not beside it.
    return parent->appendChild(new QueryPathNode(t, type));
  }
  QueryPathNode *element(QueryPathNode *parent, QueryPathNode::Type type, const XMLCh *name,
                         const XMLCh *uri = nullptr)
  {
    return add(parent, type, test(Node::element_string, uri, name));
  }
  QueryPathNode *attribute(QueryPathNode *parent, QueryPathNode::Type type, const XMLCh *name)
  {
    return add(parent, type, test(Node::attribute_string, nullptr, name));
  }
  // The null test stands for no restriction on kind or name. With a CHILD step under a, the text,
  // comment, processing instruction and element b directly inside a all pass, while the text
  // inside b does not.
  QueryPathNode *anyNode(QueryPathNode *parent, QueryPathNode::Type type)
  {
    return add(parent, type, nullptr);
  }

private:
  // Stores the test before handing it out, so it is freed even if the caller drops it. The vector
  // holds pointers, so its growth does not move a test that a node already refers to.
  NodeTest *test(const XMLCh *kind, const XMLCh *uri, const XMLCh *name)
  {
    tests_.push_back(new NodeTest(kind, uri, name));
    return tests_.back();
  }

  std::vector<QueryPathNode *> roots_;
  std::vector<NodeTest *> tests_;
};

struct ProjectionCase {
  // Doubles as the suffix of the generated test name, so it must be unique among the cases and
  // hold only letters, digits and underscores.
  const char *name;
  // Builds the tree and returns its root (null for no tree).
  std::function<const QueryPathNode *(Paths &)> tree;
  // Played in order, so start and end events must balance as in a real document.
  std::vector<Ev> document;
  std::string expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ProjectionCase. A failure then shows the case name instead of a dump of the object's bytes.
void PrintTo(const ProjectionCase &c, std::ostream *os) { *os << c.name; }

using T = QueryPathNode::Type;

std::vector<ProjectionCase> projectionCases()
{
  // In the expected strings "<a" and "</a>" are element events, "@x=1" an attribute, "ns:p=u" a
  // namespace, quoted words text, "!c" a comment, "?t=v" a processing instruction and "#1" an
  // atomic value. With a null root, a, its attribute and its text are dropped, while b still
  // appears because a namespace event arrives inside it.
  return {
    {"ChildStepKeepsOnlyEmptyElement",
     [](Paths &p) { auto r = p.root(); p.element(r, T::CHILD, u"a"); return r; },
     {sd(), se(u"a"), se(u"b"), text(u"t"), ee(u"b"), text(u"u"), ee(u"a"), ed()},
     "doc( <a </a> )doc"},
    {"DescendantUnderKeptAncestorDropsIntermediates",
     [](Paths &p) { auto r = p.root(); p.element(p.element(r, T::CHILD, u"a"), T::DESCENDANT, u"c"); return r; },
     {sd(), se(u"a"), se(u"x"), se(u"y"), se(u"c"), ee(u"c"), ee(u"y"), ee(u"x"), ee(u"a"), ed()},
     "doc( <a <c </c> </a> )doc"},
    {"ChildAndDescendantOfSameNameRestoreOneAncestor",
     [](Paths &p) {
       // In this document b sits inside x, so the child step does not match it and the descendant
       // step does. Still, x is expected in the output, unlike in the case above, where a lone
       // descendant step lets x and y vanish.
       auto r = p.root();
       auto a = p.element(r, T::CHILD, u"a");
       p.element(a, T::CHILD, u"b");
       p.element(a, T::DESCENDANT, u"b");
       return r;
     },
     {sd(), se(u"a"), se(u"x"), se(u"b"), ee(u"b"), ee(u"x"), ee(u"a"), ed()},
     "doc( <a <x <b </b> </x> </a> )doc"},
    {"NamespaceEventBringsItsElement",
     [](Paths &p) { auto r = p.root(); p.element(r, T::CHILD, u"a"); return r; },
     {sd(), se(u"a"), se(u"q"), ns(u"p", u"u"), text(u"t"), ee(u"q"), ee(u"a"), ed()},
     "doc( <a <q ns:p=u </q> </a> )doc"},
    {"OnlyMatchingAttributesOfKeptElement",
     [](Paths &p) { auto r = p.root(); p.attribute(p.element(r, T::CHILD, u"a"), T::ATTRIBUTE, u"x"); return r; },
     {sd(), se(u"a"), attr(nullptr, nullptr, u"x", u"1"), attr(nullptr, nullptr, u"y", u"2"), ee(u"a"), ed()},
     "doc( <a @x=1 </a> )doc"},
    {"MatchingAttributeBringsDroppedElement",
     [](Paths &p) { auto r = p.root(); p.attribute(r, T::DESCENDANT_ATTR, u"x"); return r; },
     {sd(), se(u"a"), se(u"b"), attr(nullptr, nullptr, u"y", u"2"), ee(u"b"), se(u"c"),
      attr(nullptr, nullptr, u"x", u"1"), ee(u"c"), ee(u"a"), ed()},
     "doc( <c @x=1 </c> )doc"},
    {"NamespaceOfElementsMustMatch",
     [](Paths &p) { auto r = p.root(); p.element(r, T::CHILD, u"a", u"u"); return r; },
     {sd(), se(u"p", u"u", u"a"), ee(u"p", u"u", u"a"), se(u"a"), ee(u"a"), ed()},
     "doc( <p:a{u} </p:a{u}> )doc"},
    {"AnyNodeChildKeepsTextAndComments",
     [](Paths &p) { auto r = p.root(); p.anyNode(p.element(r, T::CHILD, u"a"), T::CHILD); return r; },
     {sd(), se(u"a"), text(u"t"), comment(u"c"), pi(u"t", u"v"), se(u"b"), text(u"u"), ee(u"b"), ee(u"a"), ed()},
     "doc( <a \"t\" !c ?t=v <b </b> </a> )doc"},
    {"WholeSubtreeResult",
     [](Paths &p) { auto r = p.root(); p.element(r, T::CHILD, u"a")->markSubtreeResult(); return r; },
     {sd(), se(u"a"), attr(nullptr, nullptr, u"x", u"1"), se(u"b"), attr(nullptr, nullptr, u"y", u"2"),
      text(u"t"), ee(u"b"), ee(u"a"), ed()},
     "doc( <a @x=1 <b @y=2 \"t\" </b> </a> )doc"},
    {"SubtreeValueKeepsNoAttributes",
     [](Paths &p) { auto r = p.root(); p.element(r, T::CHILD, u"a")->markSubtreeValue(); return r; },
     {sd(), se(u"a"), attr(nullptr, nullptr, u"x", u"1"), se(u"b"), text(u"t"), ee(u"b"), ee(u"a"), ed()},
     "doc( <a <b \"t\" </b> </a> )doc"},
    {"NullRootKeepsDocumentOnly",
     [](Paths &) { return nullptr; },
     {sd(), se(u"a"), attr(nullptr, nullptr, u"x", u"1"), text(u"t"), se(u"b"), ns(u"p", u"u"), ee(u"b"),
      ee(u"a"), ed(), atomic(u"1"), end()},
     "doc( <b ns:p=u </b> )doc #1 end"},
  };
}

class ProjectionTest : public ::testing::TestWithParam<ProjectionCase> {};

TEST_P(ProjectionTest, PassesOn)
{
  // Declared before the filter so that it is destroyed after it: the filter is given a raw pointer
  // into the tree that paths owns.
  Paths paths;
  const QueryPathNode *root = GetParam().tree(paths);
  Recorder rec;
  {
    // The inner scope ends the filter's life before rec.out is read, so the comparison covers
    // whatever reached the recorder up to and including the filter's destruction.
    QueryPathTreeFilter filter(root, &rec);
    play(&filter, GetParam().document);
  }
  EXPECT_EQ(rec.out, GetParam().expected);
}

// The lambda replaces GoogleTest's default numeric suffixes with the case names, so that a single
// case can be picked with a test filter.
INSTANTIATE_TEST_SUITE_P(Documents, ProjectionTest, ::testing::ValuesIn(projectionCases()),
                         [](const ::testing::TestParamInfo<ProjectionCase> &i) { return std::string(i.param.name); });

TEST(Projection, SeveralRootsEachContribute)
{
  Paths paths;
  QueryPathNode *r1 = paths.root();
  paths.element(r1, T::CHILD, u"a");
  QueryPathNode *r2 = paths.root();
  // Only the second tree has a step for c, and only below b. The c inside a must therefore be
  // dropped even though a itself is kept through the first tree, which shows that a match in one
  // tree does not open the steps of another.
  paths.element(paths.element(r2, T::CHILD, u"b"), T::CHILD, u"c");
  Recorder rec;
  QueryPathTreeFilter filter(std::vector<const QueryPathNode *>{r1, r2}, &rec);
  play(&filter, {sd(), se(u"a"), se(u"c"), ee(u"c"), ee(u"a"), se(u"b"), se(u"c"), ee(u"c"), ee(u"b"), ed()});
  EXPECT_EQ(rec.out, "doc( <a </a> <b <c </c> </b> )doc");
}

// Deep documents: a filter entry per open element, nothing recursive.
TEST(Projection, DeepDocumentOfDroppedElements)
{
  Paths paths;
  QueryPathNode *r = paths.root();
  paths.element(r, T::DESCENDANT, u"z");
  Recorder rec;
  QueryPathTreeFilter filter(r, &rec);
  // With 5000 open x elements, z starts at level 5001 and still matches, since a descendant step
  // has no depth limit. None of the x elements may show up in the output, neither when z is passed
  // on nor when they are closed.
  const int depth = 5000;
  filter.startDocumentEvent(nullptr, nullptr);
  for(int i = 0; i < depth; ++i) filter.startElementEvent(nullptr, nullptr, u"x");
  filter.startElementEvent(nullptr, nullptr, u"z");
  filter.endElementEvent(nullptr, nullptr, u"z", nullptr, nullptr);
  // Closes exactly as many x elements as were opened, so that the end of the document arrives with
  // no element left open.
  for(int i = 0; i < depth; ++i) filter.endElementEvent(nullptr, nullptr, u"x", nullptr, nullptr);
  filter.endDocumentEvent();
  EXPECT_EQ(rec.out, "doc( <z </z> )doc");
}

}
