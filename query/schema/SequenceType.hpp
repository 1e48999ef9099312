// SequenceType: the engine's form of a sequence type: one item test
// (SequenceType::ItemType) and an occurrence indicator. Built by the parser
// for type declarations and tests, by the function base from signatures, and
// by engine code for atomic types. Static resolution turns prefixes into
// namespace URIs (once) and checks names against the in-scope schema
// definitions (every time); getStaticType gives the StaticType the sequence
// type denotes; toBuffer prints it for type-error messages.
//
// Item tests also match nodes (as node tests use them).
#ifndef VINTREL_SCHEMA_SEQUENCETYPE_HPP
#define VINTREL_SCHEMA_SEQUENCETYPE_HPP

#include <vector>

#include <xercesc/framework/XMLBuffer.hpp>
#include <xercesc/util/XMemory.hpp>

#include "exceptions/LocationInfo.hpp"
#include "items/Node.hpp"
#include "memory/VintrelAllocator.hpp"
#include "runtime/Result.hpp"

class ASTNode;
class DynamicContext;
class QualifiedName;
class StaticContext;
class StaticType;
class XPath2MemoryManager;

class SequenceType : public LocationInfo, public xercesc::XMemory
{
public:
  enum OccurrenceIndicator {
    EXACTLY_ONE = 0,   // no suffix
    ZERO_TO_MANY = 1,  // "*"
    ONE_TO_MANY = 2,   // "+"
    ZERO_OR_ONE = 3    // "?"
  };

  class ItemType;
  typedef std::vector<SequenceType *, VintrelAllocator<SequenceType *> > VectorOfSequenceTypes;

  class ItemType : public xercesc::XMemory
  {
  public:
    enum ItemTestType {
      ELEMENT_TEST = 0,                  // element(N, T)
      ATTRIBUTE_TEST = 1,                // attribute(N, T)
      SCHEMA_ELEMENT_TEST = 2,           // schema-element(N)
      SCHEMA_ATTRIBUTE_TEST = 3,         // schema-attribute(N)
      DOCUMENT_SCHEMA_ELEMENT_TEST = 4,  // document-node(schema-element(N))
      ANY_NODE_TEST = 5,                 // node()
      PI_TEST = 6,                       // processing-instruction(N)
      COMMENT_TEST = 7,                  // comment()
      TEXT_TEST = 8,                     // text()
      DOCUMENT_TEST = 9,                 // document-node(element(N, T))
      ANY_ITEM_TEST = 10,                // item()
      ATOMIC_TYPE_TEST = 11,             // a named atomic type
      FUNCTION_TEST = 12                 // function(...)
    };

    // Adopts `name` and `type` (either may be null: any name, no type).
    // For a document test they are those of the element test inside it,
    // for a processing-instruction test `name` is the target.
    ItemType(ItemTestType test, QualifiedName *name = 0, QualifiedName *type = 0);
    // The atomic type (typeURI, typeName), already resolved.
    ItemType(const XMLCh *typeURI, const XMLCh *typeName, XPath2MemoryManager *memMgr);
    // A function test: borrows `argTypes` (null: function(), any function),
    // adopts `returnType`.
    ItemType(VectorOfSequenceTypes *argTypes, SequenceType *returnType);
    // A deep copy of the name and the type; the function parts are shared.
    ItemType(const ItemType &other);
    ~ItemType();

    ItemTestType getItemTestType() const { return test_; }
    void setItemTestType(ItemTestType test) { test_ = test; }
    const QualifiedName *getName() const { return name_; }
    const QualifiedName *getType() const { return type_; }
    // The setters do not free the previous value.
    void setName(QualifiedName *name) { name_ = name; }
    void setType(QualifiedName *type) { type_ = type; }
    // After static resolution; null is no namespace.
    const XMLCh *getNameURI() const { return nameURI_; }
    const XMLCh *getTypeURI() const { return typeURI_; }
    bool getAllowNilled() const { return allowNilled_; }
    void setAllowNilled(bool value) { allowNilled_ = value; }
    VectorOfSequenceTypes *getArgumentTypes() const { return argTypes_; }
    SequenceType *getReturnType() const { return returnType_; }

    // Resolves the prefixes of the name and the type (once) and checks the
    // names against the schema definitions (every call).
    void staticResolution(StaticContext *context, const LocationInfo *location);

    // Everything the test can match, exactly one item; isExact: every item
    // of that type passes the test.
    void getStaticType(StaticType &st, const StaticContext *context, bool &isExact,
                       const LocationInfo *location) const;

    // Appends the printed test; `addBrackets` when an occurrence follows.
    void toBuffer(xercesc::XMLBuffer &buffer, bool addBrackets = false) const;

    // Whether the node passes the test.
    bool matches(const Node::Ptr &node, DynamicContext *context) const;
    // Whether the item (node, atomic value or function item) passes it.
    bool matches(const Item::Ptr &item, DynamicContext *context) const;
    // The test's name and type constraints on the item.
    bool matchesNameType(const Item::Ptr &item, const DynamicContext *context) const;
    // The element is the test's global element or in its substitution group,
    // of its type and nilled only where the declaration allows.
    bool matchesSchemaElement(const Node::Ptr &node, const DynamicContext *context) const;
    // Every item that passes `other` also passes this test.
    bool matches(const ItemType *other, const StaticContext *context) const;
    bool matchesNameType(const ItemType *other, const StaticContext *context) const;

  private:
    ItemType &operator=(const ItemType &);

    ItemTestType test_;
    QualifiedName *name_;
    QualifiedName *type_;
    const XMLCh *nameURI_;
    const XMLCh *typeURI_;
    bool allowNilled_;
    VectorOfSequenceTypes *argTypes_;
    SequenceType *returnType_;
    bool resolved_;
  };

  // empty-sequence().
  SequenceType();
  // The atomic type (typeURI, typeName); the item type comes from `memMgr`.
  SequenceType(const XMLCh *typeURI, const XMLCh *typeName, OccurrenceIndicator occur, XPath2MemoryManager *memMgr);
  // Adopts `itemType` (null: empty-sequence()).
  SequenceType(ItemType *itemType, OccurrenceIndicator occur);
  virtual ~SequenceType();

  const ItemType *getItemType() const { return itemType_; }
  // Deletes the previous item type; adopts the new one.
  void setItemType(ItemType *itemType);
  ItemType::ItemTestType getItemTestType() const { return itemType_->getItemTestType(); }
  OccurrenceIndicator getOccurrenceIndicator() const { return occurrence_; }
  void setOccurrence(OccurrenceIndicator occur) { occurrence_ = occur; }
  const XMLCh *getNameURI() const { return itemType_ != 0 ? itemType_->getNameURI() : 0; }
  const XMLCh *getTypeURI() const { return itemType_ != 0 ? itemType_->getTypeURI() : 0; }
  const QualifiedName *getConstrainingName() const { return itemType_->getName(); }
  const QualifiedName *getConstrainingType() const { return itemType_->getType(); }

  void staticResolution(StaticContext *context);
  void getStaticType(StaticType &st, const StaticContext *context, bool &isExact,
                     const LocationInfo *location) const;
  void toBuffer(xercesc::XMLBuffer &buffer) const;

  // Every value of `other` is a value of this sequence type.
  bool matches(const SequenceType *other, const StaticContext *context) const;

  // Lazy checks over `toBeTested` (taken over). They raise
  // XPath2TypeMatchException at `location` with `errorCode` (no brackets)
  // in the message: occurrenceMatches counts items at the first pull,
  // typeMatches tests every item, matches does both.
  Result occurrenceMatches(AdoptedResult toBeTested, const LocationInfo *location, const XMLCh *errorCode) const;
  Result typeMatches(AdoptedResult toBeTested, const LocationInfo *location, const XMLCh *errorCode) const;
  Result matches(AdoptedResult toBeTested, const LocationInfo *location, const XMLCh *errorCode) const;

  // The function conversion rules. The static form wraps `arg` (adopted) in
  // unresolved conversion nodes from the context's memory manager and
  // answers the outermost; the run-time form wraps a value.
  ASTNode *convertFunctionArg(ASTNode *arg, StaticContext *context, bool numericFunction,
                              const LocationInfo *location);
  Result convertFunctionArg(AdoptedResult input, DynamicContext *context, bool xpath1Compatible,
                            const LocationInfo *location, const XMLCh *errorCode);

  class OccurrenceMatchesResult;
  class TypeMatchesResult;

private:
  SequenceType(const SequenceType &);
  SequenceType &operator=(const SequenceType &);

  ItemType *itemType_;
  OccurrenceIndicator occurrence_;
};

#endif
