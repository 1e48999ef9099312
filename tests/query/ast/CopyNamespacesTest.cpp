// copy-namespaces no-preserve over both document models: a node copied into
// a constructed element keeps the namespaces its own name and its
// attributes' names use (so its events serialise namespace-well-formed
// without a fix-up filter) and drops the others, with inherit and
// no-inherit, for stored nodes and for nested constructors alike.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "fastxdm/FastXDMConfiguration.hpp"
#include "xerces/XercesConfiguration.hpp"

#include "../support/ModelTestSupport.hpp"

namespace {


const char gDoc[] = "<r xmlns:p='urn:p' xmlns:q='urn:q' xmlns:u='urn:u'><d>"
                    "<p:e a='1' q:b='2'>t<p:f/><g/><p:f xmlns:p='urn:p2'/></p:e>"
                    "<h xmlns='urn:d'><k/><l xmlns=''/></h><m q:c='3'/></d></r>";

// The parameter: true for the Xerces DOM, false for FastXDM.
class CopyNamespacesTest : public ::testing::TestWithParam<bool>
{
protected:
  // The items of `query` over gDoc, one per line, written exactly as their
  // events give them; an error is "!" and its message.
  std::string answer(const std::string &query)
  {
    VintrelConfiguration *conf = GetParam() ? static_cast<VintrelConfiguration *>(&xercesConf_) : &fastConf_;
    std::string text = modeltest::serializedResult(query, gDoc, conf, false);
    while(!text.empty() && text.back() == '\n') text.pop_back();
    return text;
  }

  FastXDMConfiguration fastConf_;
  XercesConfiguration xercesConf_;
};

TEST_P(CopyNamespacesTest, CopiesKeepTheNamespacesTheirNamesUse)
{
  const std::string inherit = "declare copy-namespaces no-preserve, inherit; ";
  const std::string noInherit = "declare copy-namespaces no-preserve, no-inherit; ";
  const struct
  {
    std::string query;
    const char *answer;
  } cases[] = {
    // Prefixed element and attribute names, a prefix rebound below, a
    // default namespace and its undeclaration, a prefixed attribute on an
    // unprefixed element; u is used by no name and goes.
    {inherit + "<c>{/r/d/*}</c>",
     "<c><p:e a=\"1\" q:b=\"2\" xmlns:p=\"urn:p\" xmlns:q=\"urn:q\">t<p:f/><g/><p:f xmlns:p=\"urn:p2\"/></p:e>"
     "<h xmlns=\"urn:d\"><k/><l xmlns=\"\"/></h><m q:c=\"3\" xmlns:q=\"urn:q\"/></c>"},
    {noInherit + "<c>{/r/d/*}</c>",
     "<c><p:e a=\"1\" q:b=\"2\" xmlns:p=\"urn:p\" xmlns:q=\"urn:q\">t<p:f/><g/><p:f xmlns:p=\"urn:p2\"/></p:e>"
     "<h xmlns=\"urn:d\"><k/><l xmlns=\"\"/></h><m q:c=\"3\" xmlns:q=\"urn:q\"/></c>"},
    // Descendants copied alone declare what their parents declared.
    {inherit + "<c>{/r/d/*/*}</c>",
     "<c><p:f xmlns:p=\"urn:p\"/><g/><p:f xmlns:p=\"urn:p2\"/><k xmlns=\"urn:d\"/><l/></c>"},
    // The constructed element's own namespaces: inherited, or undeclared.
    {inherit + "<x:c xmlns:x='urn:x'>{/r/d/m}</x:c>",
     "<x:c xmlns:x=\"urn:x\"><m q:c=\"3\" xmlns:q=\"urn:q\"/></x:c>"},
    {noInherit + "<x:c xmlns:x='urn:x'>{/r/d/m}</x:c>",
     "<x:c xmlns:x=\"urn:x\"><m q:c=\"3\" xmlns:q=\"urn:q\" xmlns:x=\"\"/></x:c>"},
    {inherit + "for $e in /r/d/* return string-join(in-scope-prefixes(<c>{$e}</c>/*), ',')", "p,q,xml\n,xml\nq,xml"},
    {noInherit + "string-join(in-scope-prefixes(<x:c xmlns:x='urn:x'>{/r/d/m}</x:c>/m), ',')", "q,xml"},
    // A nested constructor's result is a copy too; a computed name's
    // namespace is declared.
    {inherit + "<c>{<p:e xmlns:p='urn:p' xmlns:q='urn:q' a='1'><q:f/></p:e>}</c>",
     "<c><p:e a=\"1\" xmlns:p=\"urn:p\"><q:f xmlns:q=\"urn:q\"/></p:e></c>"},
    {noInherit + "<c>{element {QName('urn:x', 'x:e')} {}}</c>", "<c><x:e xmlns:x=\"urn:x\"/></c>"},
    // With preserve every namespace in scope goes along.
    {"declare copy-namespaces preserve, inherit; <c>{/r/d/*[1]/g}</c>",
     "<c><g xmlns:p=\"urn:p\" xmlns:q=\"urn:q\" xmlns:u=\"urn:u\"/></c>"},
  };
  for(const auto &c : cases) EXPECT_EQ(c.answer, answer(c.query)) << c.query;
}

INSTANTIATE_TEST_SUITE_P(Models, CopyNamespacesTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool> &info) {
                           return std::string(info.param ? "Xerces" : "FastXDM");
                         });

} // namespace
