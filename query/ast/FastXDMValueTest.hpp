// FastXDMValueTest: a filter predicate of the common form "a value below
// the item compared with a literal" answered on the records of a FastXDM
// document, without making items. Recognised predicates are general
// comparisons (outside XPath 1.0 compatibility mode) of a relative path of
// child element steps, maybe ending in an attribute step or a text() step
// (an untyped element of at most one text compares as that text), with a
// string literal (= and != under the codepoint collation) or a decimal,
// integer or double literal (all six operators), fn:exists and fn:empty of
// such a path, and "and" and "or" of such. A record gets one of three answers: true or false, the same as
// the general evaluation would give, or unknown, when a value met is not
// one the test can compare exactly (a typed attribute, a text that is not
// a plain decimal number of at most 15 significant digits); the caller
// then evaluates the predicate in full for that item, which gives the
// same result and raises the same errors as before. The record walks of
// FastXDMPath.hpp apply it to the records a filtered step reaches.
#ifndef VINTREL_AST_FASTXDMVALUETEST_HPP
#define VINTREL_AST_FASTXDMVALUETEST_HPP

#include <string>
#include <vector>

#include "fastxdm/FastXDMDocument.hpp"

class ASTNode;
class NodeTest;

class FastXDMValueTest
{
public:
  enum Answer { ANSWER_FALSE, ANSWER_TRUE, ANSWER_UNKNOWN };

  // Reads `predicate`; false when it is not of a recognised form (the
  // test is then unusable).
  bool compile(const ASTNode *predicate);

  // The predicate's value for the node of `record`, a finished record of
  // `document`.
  Answer test(const FastXDMDocument &document, const FastXDMDocument::Node *record) const;
  // Whether the test is one comparison of the text of a child (or of a
  // path of children) with a literal, which prefetch() can find.
  bool readsTextBelow() const { return readsTextBelow_; }
  // For such a test: asks the memory for the text test() will read of
  // `record`, for a walk that tests `record` a few records later and has
  // asked for its first lines already. It follows only what test()
  // learned of the document's names, the first child of each step's name,
  // over a few siblings at most, so that it reads little and changes
  // nothing; it may ask for nothing.
  void prefetch(const FastXDMDocument &document, const FastXDMDocument::Node *record) const;

  // Whether the test is the one comparison "the record's own attribute of
  // a name equals a string": true with `attribute` and `text` set to its
  // name test and the string, which a walk may look up among the owners of
  // the document's attribute values (FastXDMDocument::attributeOwners)
  // instead of testing every record.
  bool ownAttributeEquals(const NodeTest *&attribute, const std::u16string *&text) const;

private:
  // One general comparison: the path's values against the literal.
  struct Comparison {
    // Child element steps, then the last step: an attribute name test,
    // text nodes (null), or the last element itself (`elementValue`); each
    // test's slot in the name cache.
    std::vector<const NodeTest *> elements;
    const NodeTest *attribute = 0;
    bool elementValue = false;
    std::vector<unsigned int> elementSlots;
    unsigned int attributeSlot = 0;
    int operation = 0;
    // No literal: whether the path reaches any node at all.
    bool exists = false;
    bool isString = false;
    std::u16string text;
    double number = 0;
  };
  // A node of the condition: a comparison, or "and" / "or" of nodes.
  struct Term {
    // EXISTS and EMPTY: fn:exists and fn:empty of the comparison's path.
    enum Kind { COMPARE, EXISTS, EMPTY, AND, OR } kind;
    unsigned int comparison;
    std::vector<unsigned int> operands;
    // AND and OR: every operand compares the record's own attribute of one
    // name (no wildcards), which is looked up once for them all.
    bool oneAttribute = false;
  };

  // The index of the new term for `node`, or -1.
  int compileTerm(const ASTNode *node);
  bool compileComparison(const ASTNode *node, Comparison &comparison);
  // fn:exists or fn:empty of a path; false for any other node.
  bool compileEmptiness(const ASTNode *node, Comparison &comparison, Term::Kind &kind);
  bool compilePath(const ASTNode *path, Comparison &comparison);

  // Whether the operands of `term` are comparisons of one attribute.
  bool comparesOneAttribute(const Term &term) const;

  Answer evaluate(const Term &term, const FastXDMDocument &document, const FastXDMDocument::Node *record) const;
  Answer evaluateOneAttribute(const Term &term, const FastXDMDocument &document,
                              const FastXDMDocument::Node *record) const;
  Answer compare(const Comparison &comparison, const FastXDMDocument &document,
                 const FastXDMDocument::Node *record) const;
  Answer compareBelow(const Comparison &comparison, size_t step, const FastXDMDocument &document,
                      const FastXDMDocument::Node *record) const;
  // The record's own attributes of the comparison's name.
  Answer compareAttributes(const Comparison &comparison, const FastXDMDocument &document,
                           const FastXDMDocument::Node *record) const;
  Answer compareValue(const Comparison &comparison, const XMLCh *value) const;

  // Whether name-table entry `name` of `document` passes the test of
  // `slot`, remembered per document.
  bool nameMatches(const FastXDMDocument &document, unsigned int slot, FastXDMDocument::Index name,
                   const NodeTest *test) const;
  // Whether type-table entry `type` is xs:untypedAtomic (xs:untyped with
  // `element`), remembered too.
  bool untyped(const FastXDMDocument &document, FastXDMDocument::Index type, bool element) const;
  static void learnName(signed char &known, const FastXDMDocument &document, FastXDMDocument::Index name,
                        const NodeTest *test);
  void cacheFor(const FastXDMDocument &document) const;
  void startCache(const FastXDMDocument &document) const;

  std::vector<Comparison> comparisons_;
  std::vector<Term> terms_;
  unsigned int slots_ = 0;
  bool readsTextBelow_ = false;
  // The answers remembered for the document `cachedFor_`: per slot and
  // name entry, and per type entry and kind; -1 not yet known.
  mutable const FastXDMDocument *cachedFor_ = 0;
  mutable std::vector<signed char> names_;
  mutable std::vector<signed char> types_[2];
  // The last text compareValue read as a number during one test (null:
  // none), and what it read.
  mutable const XMLCh *parsedText_ = 0;
  mutable bool parsedExact_ = false;
  mutable double parsedNumber_ = 0;
};

#endif
