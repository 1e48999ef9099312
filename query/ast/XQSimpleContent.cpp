// XQSimpleContent: atomised parts and their joined string; the structural
// passes of the kind at the end.
#include "ast/XQSimpleContent.hpp"

#include "ast/ASTWalker.hpp"
#include "ast/ExpressionDepth.hpp"

#include "ast/XQAtomize.hpp"
#include "ast/XQDOMConstructor.hpp"
#include "context/DynamicContext.hpp"
#include "context/ItemFactory.hpp"
#include "exceptions/ExceptionClasses.hpp"
#include "items/ATStringOrDerived.hpp"
#include "exceptions/ErrorTable.hpp"

// Joins the string values of a list of parts into a single string item. Resolution wraps each part
// in an XQAtomize, typing merges the parts' analyses and rejects updating ones, and createResult
// hands out a SimpleContentResult that builds the string when its item is asked for. The node owns
// the vector as well as the parts, so copying and releasing handle both.
XQSimpleContent::XQSimpleContent(VectorOfASTNode *children, XPath2MemoryManager *memMgr)
  : ASTNodeImpl(SIMPLE_CONTENT, memMgr), children_(children)
{
}

ASTNode *XQSimpleContent::staticResolution(StaticContext *context)
{
  ExpressionDepth depth(this);
  XPath2MemoryManager *mm = context->getMemoryManager();
  for(VectorOfASTNode::iterator i = children_->begin(); i != children_->end(); ++i) {
    ASTNodeImpl *atomize = new(mm) XQAtomize(*i, mm);
    atomize->setLocationInfo(this);
    *i = atomize->staticResolution(context);
  }
  return this;
}

ASTNode *XQSimpleContent::staticTypingImpl(StaticContext *)
{
  src_.clear();
  for(VectorOfASTNode::iterator i = children_->begin(); i != children_->end(); ++i) {
    src_.add((*i)->getStaticAnalysis());
    if((*i)->getStaticAnalysis().isUpdating())
      VINTREL_RAISE(UpdatingAttributeValue, this);
  }
  // Set after the loop, so it holds whatever the parts' own types are, even with no parts.
  src_.getStaticType() = StaticType(StaticType::STRING_TYPE, 1, 1);
  return this;
}

Result XQSimpleContent::createResult(DynamicContext *, int) const
{
  return new SimpleContentResult(this);
}

XQSimpleContent::SimpleContentResult::SimpleContentResult(const XQSimpleContent *ast) : SingleResult(ast), ast_(ast)
{
}

Item::Ptr XQSimpleContent::SimpleContentResult::getSingleResult(DynamicContext *context) const
{
  // 1023 is a starting capacity; the buffer grows. Parts that add nothing leave it empty, which
  // still gives one zero-length string, as the static type promises.
  xercesc::XMLBuffer value(1023);
  XQDOMConstructor::getStringValue(ast_->getChildren(), value, context);
  return context->getItemFactory()->createString(value.getRawBuffer(), context);
}

// ------------------------------------------------------- structural passes

void XQSimpleContent::walkChildren(ASTWalker &walker)
{
  VectorOfASTNode &children = *getChildren();
  for(VectorOfASTNode::iterator i = children.begin(); i != children.end(); ++i) *i = walker.walk(*i);
}

void XQSimpleContent::release()
{
  releaseOperands();
  VectorOfASTNode *children = getChildren();
  // The swap frees the vector's storage through its own allocator; deallocate then returns just
  // the vector object. The operands go first, because they are reached through it.
  VectorOfASTNode(children->get_allocator()).swap(*children);
  getMemoryManager()->deallocate(children);
  releaseNode();
}

ASTNode *XQSimpleContent::copy(DynamicContext *context) const
{
  XPath2MemoryManager *mm = context->getMemoryManager();
  // Each node releases its own vector, so the copy cannot share this one. The entries still point
  // at the original's parts when finishCopy receives the node.
  VectorOfASTNode *children = new(mm->allocate(sizeof(VectorOfASTNode)))
    VectorOfASTNode(*getChildren(), VintrelAllocator<ASTNode *>(mm));
  XQSimpleContent *result = new(mm) XQSimpleContent(children, mm);
  return finishCopy(result, context);
}
