// The order, scope and content options. "ordered" (FTOrder): the matched
// words stand in the text in their query order. "same"/"different"
// sentence or paragraph (FTScope): the matched words share one unit, or lie
// in pairwise different ones. "at start", "at end" (FTContent): the earliest
// or latest matched word is marked, and FTContains accepts the match only
// when that word is the node's first or last token; "entire content" is
// rewritten by optimisation into at end over at start over a distance of
// exactly 0 words.
#ifndef VINTREL_FULLTEXT_FTPOSITIONAL_HPP
#define VINTREL_FULLTEXT_FTPOSITIONAL_HPP

#include "fulltext/FTSelection.hpp"

class FTOrder : public FTOption
{
public:
  explicit FTOrder(XPath2MemoryManager *mm) : FTOption(ORDER, 0, mm) {}
  FTOrder(FTSelection *argument, XPath2MemoryManager *mm) : FTOption(ORDER, argument, mm) {}

  virtual FTSelection *optimize(FTContext *ftcontext, bool execute) const;
  virtual AllMatches::Ptr execute(FTContext *ftcontext) const;
};

class FTScope : public FTOption
{
public:
  enum Type { SAME = 0, DIFFERENT = 1 };

  FTScope(Type type, FTUnit unit, XPath2MemoryManager *mm) : FTOption(SCOPE, 0, mm), type_(type), unit_(unit) {}
  FTScope(FTSelection *argument, Type type, FTUnit unit, XPath2MemoryManager *mm)
    : FTOption(SCOPE, argument, mm), type_(type), unit_(unit)
  {
  }

  Type getType() const { return type_; }
  FTUnit getUnit() const { return unit_; }

  virtual FTSelection *optimize(FTContext *ftcontext, bool execute) const;
  virtual AllMatches::Ptr execute(FTContext *ftcontext) const;

private:
  Type type_;
  FTUnit unit_;
};

class FTContent : public FTOption
{
public:
  enum Type { AT_START = 0, AT_END = 1, ENTIRE_CONTENT = 2 };

  FTContent(Type type, XPath2MemoryManager *mm) : FTOption(CONTENT, 0, mm), type_(type) {}
  FTContent(FTSelection *argument, Type type, XPath2MemoryManager *mm)
    : FTOption(CONTENT, argument, mm), type_(type)
  {
  }

  Type getType() const { return type_; }

  virtual FTSelection *optimize(FTContext *ftcontext, bool execute) const;
  virtual AllMatches::Ptr execute(FTContext *ftcontext) const;

private:
  Type type_;
};

#endif
