// The harness of the FastXDM tests: a context under the FastXDM
// configuration, documents parsed from strings or files, axis walks
// described as short texts, and a recording event handler.
#ifndef TESTS_QUERY_FASTXDM_FASTXDMTESTSUPPORT_HPP
#define TESTS_QUERY_FASTXDM_FASTXDMTESTSUPPORT_HPP

#include <memory>
#include <string>
#include <vector>

#include "../support/ModelTestSupport.hpp"
#include "events/EventHandler.hpp"
#include "fastxdm/FastXDMConfiguration.hpp"
#include "fastxdm/FastXDMDocument.hpp"

namespace fxtest {

using modeltest::AxisCase;
using modeltest::narrow;
using modeltest::u16;

// Gives each test a fresh context under the FastXDM configuration, and offers two ways to turn
// what a model does into comparable text: one logs events as they arrive, the other dumps a
// finished document's records by index. The context is created with a pointer to conf and is
// dropped in TearDown. That order matters, because the members of this class are destroyed before
// those of its base, so a context left in place would outlive its configuration.
class FastXDMTest : public modeltest::ModelHarness<::testing::Test>
{
protected:
  void SetUp() override { ctx = modeltest::makeContext(&conf); }
  void TearDown() override { ctx.reset(); }

  FastXDMConfiguration conf;
};

// Records events as one line each.
class EventLog : public EventHandler
{
public:
  std::vector<std::string> lines;

  void startDocumentEvent(const XMLCh *, const XMLCh *) override { lines.push_back("startdoc"); }
  void endDocumentEvent() override { lines.push_back("enddoc"); }
  void startElementEvent(const XMLCh *p, const XMLCh *u, const XMLCh *l) override
  {
    lines.push_back("start " + name(p, u, l));
  }
  // Only the local name of the type is logged; its URI is dropped. An untyped b without prefix or
  // namespace gives "end {}b untyped".
  void endElementEvent(const XMLCh *p, const XMLCh *u, const XMLCh *l, const XMLCh *, const XMLCh *tn) override
  {
    lines.push_back("end " + name(p, u, l) + " " + narrow(u16(tn)));
  }
  void piEvent(const XMLCh *t, const XMLCh *v) override { lines.push_back("pi " + narrow(u16(t)) + " " + narrow(u16(v))); }
  // Builds the string from the length, so v needs no terminator here, unlike in the overload
  // below. Both log the same form.
  void textEvent(const XMLCh *v, unsigned int len) override { lines.push_back("text " + narrow(std::u16string(v, len))); }
  void textEvent(const XMLCh *v) override { lines.push_back("text " + narrow(u16(v))); }
  void commentEvent(const XMLCh *v) override { lines.push_back("comment " + narrow(u16(v))); }
  // The type's URI is left out here as well, so a line reads like "attr {}x=1 untypedAtomic".
  void attributeEvent(const XMLCh *p, const XMLCh *u, const XMLCh *l, const XMLCh *v, const XMLCh *,
                      const XMLCh *tn) override
  {
    lines.push_back("attr " + name(p, u, l) + "=" + narrow(u16(v)) + " " + narrow(u16(tn)));
  }
  void namespaceEvent(const XMLCh *p, const XMLCh *u) override
  {
    lines.push_back("ns " + narrow(u16(p)) + "=" + narrow(u16(u)));
  }
  void endEvent() override { lines.push_back("endevent"); }

  // Separates the lines with '|', for example "startdoc|enddoc". No logged line is empty, so an
  // empty out means that the first line is still to come.
  std::string joined() const
  {
    std::string out;
    for(const std::string &l : lines) out += (out.empty() ? "" : "|") + l;
    return out;
  }

private:
  // Gives "p:{urn:p}e" for a full name. A null prefix leaves out the colon while an empty one
  // still prints it, so the two can be told apart; a null and an empty URI both print as "{}".
  static std::string name(const XMLCh *p, const XMLCh *u, const XMLCh *l)
  {
    return (p == nullptr ? "" : narrow(u16(p)) + ":") + "{" + (u == nullptr ? "" : narrow(u16(u))) + "}" +
           narrow(u16(l));
  }
};

// A string of a finished document's records, for tests that compare two
// ways of building the same one.
inline std::string recordText(const XMLCh *s) { return s == nullptr ? "<null>" : narrow(u16(s)); }

// Everything a finished document holds, as one line per record or entry.
inline std::string dumpRecords(const FastXDMDocument &d)
{
  typedef FastXDMDocument::Node Record;
  const auto text = recordText;
  std::string out;
  // Names and types are printed with their indexes because the records below refer to them by
  // number. Two dumps are therefore equal only when both builds stored their entries in the same
  // order.
  for(unsigned int i = 0; i < d.getNumNames(); ++i) {
    const FastXDMDocument::Name &n = d.getName(i);
    out += "name " + std::to_string(i) + " " + text(n.prefix) + " " + text(n.uri) + " " + text(n.localName) + "\n";
  }
  for(unsigned int i = 0; i < d.getNumTypes(); ++i)
    out += "type " + std::to_string(i) + " " + text(d.getType(i).uri) + " " + text(d.getType(i).name) + "\n";
  for(unsigned int i = 0; i < d.getNumNodes(); ++i) {
    const Record *r = d.getNode(i);
    const Record *parent = d.getParent(r);
    // A record without a parent prints -1. The other links are cast to int so that they print as
    // signed numbers.
    out += "node " + std::to_string(i) + " kind " + std::to_string(r->kind) + " level " + std::to_string(r->level) +
           " next " + std::to_string(static_cast<int>(r->nextSibling)) + " parent " +
           std::to_string(parent == nullptr ? -1 : static_cast<int>(d.indexOf(parent)));
    // The kind decides which part of data may be read: elem for elements, leaf for the other kinds
    // that carry a value. End and document records have neither and print only the common fields.
    // The first namespace is turned from a pointer into an index by subtracting the start of the
    // table, with -1 for none, and a leaf that is not a processing instruction prints "<null>" as
    // its target.
    if(r->kind == FastXDMDocument::KIND_ELEMENT)
      out += " name " + std::to_string(r->data.elem.name) + " type " +
             std::to_string(static_cast<int>(d.elementType(i))) + " attrs " +
             std::to_string(static_cast<int>(r->data.elem.firstAttribute)) + " ns " +
             std::to_string(d.firstNamespace(r) == nullptr ? -1 : static_cast<int>(d.firstNamespace(r) - d.getNamespace(0)));
    else if(r->kind != FastXDMDocument::KIND_END && r->kind != FastXDMDocument::KIND_DOCUMENT)
      out += " target " + text(r->kind == FastXDMDocument::KIND_PI ? d.piTarget(r) : nullptr) + " value " +
             text(r->data.leaf.value);
    out += "\n";
  }
  // The owner ties each entry back to its element, so an attribute attached to the wrong element
  // shows up even when names and values agree.
  for(unsigned int i = 0; i < d.getNumAttributes(); ++i) {
    const FastXDMDocument::Attribute *a = d.getAttribute(i);
    out += "attr " + std::to_string(i) + " owner " + std::to_string(static_cast<int>(a->owner)) + " name " +
           std::to_string(a->name) + " type " + std::to_string(a->type) + " value " + text(a->value) + "\n";
  }
  for(unsigned int i = 0; i < d.getNumNamespaces(); ++i) {
    const FastXDMDocument::Namespace *n = d.getNamespace(i);
    out += "ns " + std::to_string(i) + " owner " + std::to_string(static_cast<int>(n->owner)) + " name " +
           std::to_string(n->name) + "\n";
  }
  return out;
}

} // namespace fxtest

#endif
