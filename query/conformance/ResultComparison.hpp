// The structural equality of XML results that TestSuiteRunner::testResults
// uses: both texts are parsed into DOM documents and compared node by node,
// passing over whitespace-only text between elements, comments and
// processing instructions. Internal to the runner; the fuzz target and the
// benchmarks call it directly.
#ifndef VINTREL_CONFORMANCE_RESULTCOMPARISON_HPP
#define VINTREL_CONFORMANCE_RESULTCOMPARISON_HPP

#include <string>

#include <xercesc/util/XercesDefs.hpp>

XERCES_CPP_NAMESPACE_BEGIN
class DOMNode;
XERCES_CPP_NAMESPACE_END

namespace conformance {

// Actual node x against expected node y. Elements compare by namespace URI
// and local name (not prefix), by their attributes in any order and by the
// namespaces they have in scope (namespace declarations are not counted as
// attributes, and where a declaration stands does not matter); other
// nodes by name and value; then the children pairwise, skipping
// whitespace-only text whose neighbours are all elements, comments or
// processing instructions. The walk keeps its own stack, so deep documents
// do not exhaust the call stack.
bool domNodesEqual(const xercesc::DOMNode *x, const xercesc::DOMNode *y);

// Parses the two prepared texts (declaration and any wrapper already in
// place) with one namespace-aware DOM parser and compares the documents.
// A text that is not well-formed matches nothing.
bool xmlTextsEqual(const std::string &actual, const std::string &expected);

}  // namespace conformance

#endif
