// SequenceType: the sequence types that type tests check values against.
// Here: its item test, SequenceType::ItemType, as far as node tests use it
// (kind, name and type as written, their resolution to namespace URIs, the
// static type of the test and matching a node against it).
#ifndef VINTREL_SCHEMA_SEQUENCETYPE_HPP
#define VINTREL_SCHEMA_SEQUENCETYPE_HPP

#include "ast/LocationInfo.hpp"
#include "items/Node.hpp"

class DynamicContext;
class QualifiedName;
class StaticContext;
class StaticType;

class SequenceType
{
public:
  class ItemType
  {
  public:
    enum ItemTestType {
      TEST_ELEMENT = 0,                  // element(N, T)
      TEST_ATTRIBUTE = 1,                // attribute(N, T)
      TEST_SCHEMA_ELEMENT = 2,           // schema-element(N)
      TEST_SCHEMA_ATTRIBUTE = 3,         // schema-attribute(N)
      TEST_DOCUMENT_SCHEMA_ELEMENT = 4,  // document-node(schema-element(N))
      TEST_NODE = 5,                     // node()
      TEST_PI = 6,                       // processing-instruction(N)
      TEST_COMMENT = 7,                  // comment()
      TEST_TEXT = 8,                     // text()
      TEST_DOCUMENT = 9,                 // document-node(element(N, T))
      TEST_ANYTHING = 10,                // item()
      TEST_ATOMIC_TYPE = 11,             // a named atomic type
      TEST_FUNCTION = 12                 // function(...)
    };

    // Adopts `name` and `type` (either may be null: any name, no type).
    // For a document test they are those of the element test inside it,
    // for a processing-instruction test `name` is the target.
    ItemType(ItemTestType test, QualifiedName *name = 0, QualifiedName *type = 0);
    // A deep copy: the copy owns copies of the name and the type.
    ItemType(const ItemType &other);
    ~ItemType();

    ItemTestType getItemTestType() const { return test_; }
    const QualifiedName *getName() const { return name_; }
    const QualifiedName *getType() const { return type_; }
    // After static resolution; null is no namespace.
    const XMLCh *getNameURI() const { return nameURI_; }
    const XMLCh *getTypeURI() const { return typeURI_; }

    // Resolves the prefixes of the name and the type (once). An unprefixed
    // element or type name takes the default element and type namespace,
    // an unprefixed attribute name no namespace; an unbound prefix raises
    // [err:XPST0081].
    void staticResolution(StaticContext *context, const LocationInfo *location);

    // The item kinds the test accepts, exactly one of them. isExact: the
    // test accepts every item of those kinds.
    void getStaticType(StaticType &st, const StaticContext *context, bool &isExact,
                       const LocationInfo *location) const;

    // Whether the node passes the test.
    bool matches(const Node::Ptr &node, DynamicContext *context) const;

  private:
    ItemType &operator=(const ItemType &);

    bool matchesName(const Node::Ptr &node, DynamicContext *context) const;
    bool matchesType(const Node::Ptr &node, DynamicContext *context) const;

    ItemTestType test_;
    QualifiedName *name_;
    QualifiedName *type_;
    const XMLCh *nameURI_;
    const XMLCh *typeURI_;
    bool resolved_;
  };
};

#endif
