// What the selection classes share beyond their base: the type check put
// around the query expressions they hold, the reading of the integer bounds
// of the distance and window options, and the frame of the iterators that
// filter their argument's matches.
#ifndef VINTREL_FULLTEXT_FTSUPPORT_HPP
#define VINTREL_FULLTEXT_FTSUPPORT_HPP

#include <cstdint>

#include "fulltext/Match.hpp"
#include "schema/SequenceType.hpp"

class ASTNode;
class FTContext;
class LocationInfo;
class StaticContext;

namespace ftsupport {

// The XML Schema type `typeName` with `occurrence`, at `location`.
SequenceType *schemaType(const XMLCh *typeName, SequenceType::OccurrenceIndicator occurrence,
                         const LocationInfo *location, StaticContext *context);

// `expr` atomised and treated as `type` (a mismatch raises err:XPTY0004),
// then resolved; both new nodes take `location`.
ASTNode *resolveTreated(ASTNode *expr, SequenceType *type, const LocationInfo *location, StaticContext *context);

// The xs:integer that the treated `expr` yields in the search's context,
// saturated to the 64-bit range.
int64_t integerValue(const ASTNode *expr, FTContext *ftcontext);

// A count read from an integer: negatives give 0, values beyond 32 bits
// give 0xFFFFFFFF.
unsigned int saturate(int64_t value);

// The iterator frame of the options that filter their argument's matches:
// each candidate is pulled in turn and handed to filter(), which answers
// the match to pass on or null to drop it. Once the argument is exhausted
// it is released and every later call answers null.
class FilterMatches : public AllMatches
{
public:
  virtual Match::Ptr next(DynamicContext *context);

protected:
  FilterMatches(const LocationInfo *location, const AllMatches::Ptr &arg) : AllMatches(location), arg_(arg) {}
  virtual Match::Ptr filter(const Match::Ptr &candidate) = 0;

private:
  AllMatches::Ptr arg_;
};

// A new match with the candidate's includes and the excludes that `keep`
// accepts, in order.
template <class Keep>
Match::Ptr withIncludes(const Match::Ptr &candidate, Keep keep)
{
  Match::Ptr result = new Match();
  result->addStringIncludes(candidate->getStringIncludes());
  for(const StringMatch &x : candidate->getStringExcludes())
    if(keep(x)) result->addStringExclude(x);
  return result;
}

} // namespace ftsupport

#endif
