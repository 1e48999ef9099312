// NodeTest: construction and the subset relation between tests.

#include "axis/NodeTest.hpp"

#include "utils/XPath2Utils.hpp"

NodeTest::NodeTest()
  : type_(0), uri_(0), name_(0),
    wildcardName_(false), wildcardNamespace_(false), wildcardType_(false),
    hasChildren_(false), itemType_(0)
{
}

NodeTest::NodeTest(const XMLCh *nodeType, const XMLCh *uri, const XMLCh *name)
  : type_(nodeType), uri_(uri), name_(name),
    wildcardName_(false), wildcardNamespace_(false), wildcardType_(false),
    hasChildren_(false), itemType_(0)
{
  if(name == 0) {
    wildcardName_ = true;
    wildcardNamespace_ = true;
    uri_ = 0;
  }
  if(nodeType == 0)
    wildcardType_ = true;
}

bool NodeTest::isSubsetOf(const NodeTest *a, const NodeTest *b)
{
  if(b == 0) return true;
  if(a == 0)
    return b->itemType_ == 0 && b->wildcardName_ && b->wildcardNamespace_ && b->wildcardType_;

  if(a->itemType_ != 0 || b->itemType_ != 0) return false;

  if(!b->wildcardType_ && (a->wildcardType_ || a->type_ != b->type_))
    return false;

  bool uriOk = b->wildcardNamespace_ ||
    (!a->wildcardNamespace_ && XPath2Utils::equals(a->uri_, b->uri_));
  bool nameOk = b->wildcardName_ ||
    (!a->wildcardName_ && XPath2Utils::equals(a->name_, b->name_));
  return uriOk && nameOk;
}
