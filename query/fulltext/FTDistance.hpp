// The distance and window options. "distance" (FTDistance): every two
// matched words that are neighbours in text order lie a distance in the
// range apart, counted in words (the words between them), sentences or
// paragraphs. "window" (FTWindow): all matched words fit in that many
// units. The bounds and the size are query expressions that must yield one
// xs:integer; optimisation reads them once they are constant (at the latest
// for each searched node) into the literal forms, FTDistanceLiteral and
// FTWindowLiteral, which are the ones executed.
//
// Bounds are read without wrapping: values beyond 32 bits saturate; a
// negative lower bound is 0; a range whose upper bound (or exact distance)
// is negative accepts no distance, and a negative window size is 0, which
// no match fits.
#ifndef VINTREL_FULLTEXT_FTDISTANCE_HPP
#define VINTREL_FULLTEXT_FTDISTANCE_HPP

#include "fulltext/FTSelection.hpp"

class FTDistance : public FTOption
{
public:
  FTDistance(const FTRange &range, FTUnit unit, XPath2MemoryManager *mm);
  FTDistance(const FTRange &range, FTUnit unit, FTSelection *argument, XPath2MemoryManager *mm);

  const FTRange &getRange() const { return range_; }
  FTUnit getUnit() const { return unit_; }
  void walkExpressions(const std::function<void(ASTNode *)> &visit) const override
  {
    visit(range_.arg1);
    if(range_.arg2 != 0) visit(range_.arg2);
    FTOption::walkExpressions(visit);
  }

  virtual FTSelection *staticResolution(StaticContext *context);
  virtual FTSelection *staticTyping(StaticContext *context, StaticTyper *styper);
  virtual FTSelection *optimize(FTContext *ftcontext, bool execute) const;
  virtual AllMatches::Ptr execute(FTContext *ftcontext) const;

private:
  FTRange range_;
  FTUnit unit_;
};

class FTDistanceLiteral : public FTOption
{
public:
  FTDistanceLiteral(FTRange::Type type, unsigned int distance, unsigned int distance2, FTUnit unit,
                    XPath2MemoryManager *mm);
  FTDistanceLiteral(FTSelection *argument, FTRange::Type type, unsigned int distance, unsigned int distance2,
                    FTUnit unit, XPath2MemoryManager *mm);

  FTRange::Type getType() const { return type_; }
  unsigned int getDistance() const { return distance_; }
  // The upper bound of FROM_TO; 0 for the other types.
  unsigned int getDistance2() const { return distance2_; }
  FTUnit getUnit() const { return unit_; }

  virtual FTSelection *optimize(FTContext *ftcontext, bool execute) const;
  virtual AllMatches::Ptr execute(FTContext *ftcontext) const;

private:
  FTRange::Type type_;
  unsigned int distance_;
  unsigned int distance2_;
  FTUnit unit_;
};

class FTWindow : public FTOption
{
public:
  FTWindow(ASTNode *size, FTUnit unit, XPath2MemoryManager *mm);
  FTWindow(FTSelection *argument, ASTNode *size, FTUnit unit, XPath2MemoryManager *mm);

  const ASTNode *getExpr() const { return expr_; }
  FTUnit getUnit() const { return unit_; }
  void walkExpressions(const std::function<void(ASTNode *)> &visit) const override
  {
    visit(expr_);
    FTOption::walkExpressions(visit);
  }

  virtual FTSelection *staticResolution(StaticContext *context);
  virtual FTSelection *staticTyping(StaticContext *context, StaticTyper *styper);
  virtual FTSelection *optimize(FTContext *ftcontext, bool execute) const;
  virtual AllMatches::Ptr execute(FTContext *ftcontext) const;

private:
  ASTNode *expr_;
  FTUnit unit_;
};

class FTWindowLiteral : public FTOption
{
public:
  FTWindowLiteral(FTSelection *argument, unsigned int size, FTUnit unit, XPath2MemoryManager *mm);

  unsigned int getDistance() const { return size_; }
  FTUnit getUnit() const { return unit_; }

  virtual FTSelection *optimize(FTContext *ftcontext, bool execute) const;
  virtual AllMatches::Ptr execute(FTContext *ftcontext) const;

private:
  unsigned int size_;
  FTUnit unit_;
};

#endif
