// FastXDMSoleNode: a visitor of the record walks from a variable's node
// (XQNav::visitFromSoleItem) that keeps the first node reached and stops
// the walk at the second, for the callers that take a path's value only
// when it is one node or none. It holds no reference to the walked
// document: the variable's node the walk started from keeps it alive while
// the caller reads what the visitor kept.
#ifndef VINTREL_AST_FASTXDMSOLENODE_HPP
#define VINTREL_AST_FASTXDMSOLENODE_HPP

#include "fastxdm/FastXDMAttributeNodeImpl.hpp"
#include "fastxdm/FastXDMNodeImpl.hpp"
#include "ast/FastXDMPath.hpp"

class FastXDMSoleNode : public FastXDMPathResult::Visitor
{
public:
  bool visit(const FastXDMDocument::Ptr &document, const FastXDMDocument::Node *record,
             const FastXDMDocument::Attribute *attribute, DynamicContext *) override
  {
    if(reached_++ != 0) return true;
    document_ = document.get();
    record_ = record;
    attribute_ = attribute;
    return false;
  }

  // How many nodes the walk reached: 0, 1, or 2 for two or more.
  unsigned int reached() const { return reached_; }
  // The first node's text when it is the whole untyped value (see
  // fastxdmUntypedText); null when its item must be asked.
  const XMLCh *untypedText() const { return record_ == 0 ? 0 : fastxdmUntypedText(*document_, record_); }
  // The first node's record (null for none, or for an attribute), its
  // attribute (null for none, or for a record) and their document.
  const FastXDMDocument::Node *record() const { return record_; }
  const FastXDMDocument::Attribute *attribute() const { return attribute_; }
  const FastXDMDocument &document() const { return *document_; }
  // The first node as the item the path gives.
  Item::Ptr item() const
  {
    const FastXDMDocument::Ptr document(document_);
    if(record_ != 0) return new FastXDMNodeImpl(document, record_);
    return new FastXDMAttributeNodeImpl(document, attribute_);
  }

private:
  unsigned int reached_ = 0;
  FastXDMDocument *document_ = 0;
  const FastXDMDocument::Node *record_ = 0;
  const FastXDMDocument::Attribute *attribute_ = 0;
};

#endif
