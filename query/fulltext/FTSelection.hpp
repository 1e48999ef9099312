// FTSelection: the nodes of a full-text selection tree, and what evaluating
// one over a searched node needs (FTContext). A selection is resolved and
// typed with the query, then optimised into a new tree for each searched
// node (optimisation answers null for a selection that can never match) and
// executed into a lazy stream of matches. Selection trees are never changed
// in place once typed; their nodes live in a memory manager and are freed
// with it.
//
// FTOption is the base of the options that wrap one selection (order,
// scope, content, distance and window); FTRange is the range of a distance.
#ifndef VINTREL_FULLTEXT_FTSELECTION_HPP
#define VINTREL_FULLTEXT_FTSELECTION_HPP

#include <functional>

#include <xercesc/util/XMemory.hpp>

#include "exceptions/LocationInfo.hpp"
#include "context/StaticAnalysis.hpp"
#include "fulltext/Match.hpp"
#include "memory/XPath2MemoryManager.hpp"

class ASTNode;
class DynamicContext;
class StaticContext;
class StaticTyper;
class Tokenizer;
class XPath2MemoryManager;

// One full-text search over one node. The store is null when the tree is
// optimised at compile time; queryPos numbers the word searches in the
// order they are executed.
class FTContext
{
public:
  FTContext(const Tokenizer *t, const TokenStore::Ptr &store, DynamicContext *dc)
    : queryPos(0), tokenizer(t), tokenStore(store), context(dc)
  {
  }

  unsigned int queryPos;
  const Tokenizer *tokenizer;
  TokenStore::Ptr tokenStore;
  // Selections allocate from its memory manager and evaluate bounds in it.
  DynamicContext *context;
};

class FTSelection : public LocationInfo
{
public:
  enum Type {
    OR = 0,
    AND = 1,
    MILDNOT = 2,
    UNARY_NOT = 3,
    WORDS = 4,
    WORD = 5,
    ORDER = 6,
    DISTANCE = 7,
    DISTANCE_LITERAL = 8,
    SCOPE = 9,
    CONTENT = 10,
    WINDOW = 11,
    WINDOW_LITERAL = 12
  };

  // Placement on a memory manager, as for expression nodes.
  static void *operator new(size_t size, xercesc::MemoryManager *mm) { return mm->allocate(size); }
  static void operator delete(void *p, xercesc::MemoryManager *mm) { mm->deallocate(p); }
  static void operator delete(void *) {}

  virtual ~FTSelection() {}

  Type getType() const { return type_; }
  virtual const StaticAnalysis &getStaticAnalysis() const { return src_; }

  // Each answers the selection to use in this one's place.
  virtual FTSelection *staticResolution(StaticContext *context) = 0;
  virtual FTSelection *staticTyping(StaticContext *context, StaticTyper *styper) = 0;
  // A new tree for the search in `ftcontext`, or null when nothing can
  // match. With `execute` false (compile time) only what is constant is
  // evaluated.
  virtual FTSelection *optimize(FTContext *ftcontext, bool execute) const = 0;
  virtual AllMatches::Ptr execute(FTContext *ftcontext) const = 0;
  // Calls `visit` with each expression of this node and of the selections
  // under it, in source order. For walks that only read: the expressions
  // stay in place. A node without expressions calls nothing.
  virtual void walkExpressions(const std::function<void(ASTNode *)> &visit) const { (void)visit; }

protected:
  FTSelection(Type type, XPath2MemoryManager *mm);
  XPath2MemoryManager *getMemoryManager() const { return memMgr_; }

  // The optimisation of every one-argument form: null stays null; the new
  // node (from `make`, over the optimised argument) takes this location.
  template <class Make>
  FTSelection *rewrap(const FTSelection *argument, FTContext *ftcontext, bool execute, bool dropOverWord,
                      Make make) const;

  StaticAnalysis src_;

private:
  Type type_;
  XPath2MemoryManager *memMgr_;
};

// The memory manager that optimisation allocates new selections from.
XPath2MemoryManager *selectionMemory(const FTContext *ftcontext);

template <class Make>
FTSelection *FTSelection::rewrap(const FTSelection *argument, FTContext *ftcontext, bool execute,
                                 bool dropOverWord, Make make) const
{
  FTSelection *optimized = argument->optimize(ftcontext, execute);
  if(optimized == 0) return 0;
  if(dropOverWord && optimized->getType() == WORD) return optimized;
  FTSelection *result = make(optimized, selectionMemory(ftcontext));
  result->setLocationInfo(this);
  return result;
}

class FTOption : public FTSelection
{
public:
  enum FTUnit { WORDS = 0, SENTENCES = 1, PARAGRAPHS = 2 };

  virtual void setArgument(FTSelection *argument) { arg_ = argument; }

  // The argument resolved, and typed with its analysis taken over; options
  // with expressions of their own add them.
  virtual FTSelection *staticResolution(StaticContext *context);
  virtual FTSelection *staticTyping(StaticContext *context, StaticTyper *styper);
  const FTSelection *getArgument() const { return arg_; }
  void walkExpressions(const std::function<void(ASTNode *)> &visit) const override
  {
    if(arg_ != 0) arg_->walkExpressions(visit);
  }

  // The token's word, sentence or paragraph number; 0 for another unit.
  static unsigned int tokenUnit(const TokenInfo::Ptr &token, FTUnit unit);
  // The distance of two tokens: for words the number of words strictly
  // between them (equal positions give 2^32 - 1), for sentences and
  // paragraphs the difference of their numbers; 0 for another unit.
  static unsigned int tokenDistance(const TokenInfo::Ptr &a, const TokenInfo::Ptr &b, FTUnit unit);

protected:
  FTOption(Type type, FTSelection *argument, XPath2MemoryManager *mm) : FTSelection(type, mm), arg_(argument) {}

  FTSelection *arg_;
};

class FTRange
{
public:
  enum Type { EXACTLY = 0, AT_LEAST = 1, AT_MOST = 2, FROM_TO = 3 };

  FTRange() : type(EXACTLY), arg1(0), arg2(0) {}
  FTRange(Type t, ASTNode *first, ASTNode *second = 0) : type(t), arg1(first), arg2(second) {}

  Type type;
  ASTNode *arg1;
  // Set for FROM_TO only.
  ASTNode *arg2;
};

#endif
