// The match model of full-text evaluation. A Match is one way in which a
// selection holds in a searched node: the tokens it needs (includes) and the
// tokens whose presence would spoil it (excludes), each as a StringMatch of
// the query word, its query position and the text token. AllMatches is the
// lazy stream of the matches of one selection over one node.
#ifndef VINTREL_FULLTEXT_MATCH_HPP
#define VINTREL_FULLTEXT_MATCH_HPP

#include <vector>

#include "exceptions/LocationInfo.hpp"
#include "fulltext/TokenInfo.hpp"

class DynamicContext;

class StringMatch
{
public:
  StringMatch() : queryString(0), queryPos(0), startAnchor(false), endAnchor(false) {}
  StringMatch(const XMLCh *query, unsigned int pos, const TokenInfo::Ptr &token)
    : queryString(query), queryPos(pos), tokenInfo(token), startAnchor(false), endAnchor(false)
  {
  }

  // Not owned: the interned query word.
  const XMLCh *queryString;
  unsigned int queryPos;
  TokenInfo::Ptr tokenInfo;
  // Set by the at-start and at-end options; FTContains tests them.
  bool startAnchor;
  bool endAnchor;
};

typedef std::vector<StringMatch> StringMatches;

class Match : public ReferenceCounted
{
public:
  typedef RefCountPointer<Match> Ptr;

  const StringMatches &getStringIncludes() const { return includes_; }
  const StringMatches &getStringExcludes() const { return excludes_; }

  void addStringInclude(const StringMatch &m) { includes_.push_back(m); }
  void addStringInclude(const XMLCh *query, unsigned int pos, const TokenInfo::Ptr &token)
  {
    includes_.push_back(StringMatch(query, pos, token));
  }
  void addStringExclude(const StringMatch &m) { excludes_.push_back(m); }
  void addStringExclude(const XMLCh *query, unsigned int pos, const TokenInfo::Ptr &token)
  {
    excludes_.push_back(StringMatch(query, pos, token));
  }
  void addStringIncludes(const StringMatches &ms) { includes_.insert(includes_.end(), ms.begin(), ms.end()); }
  void addStringExcludes(const StringMatches &ms) { excludes_.insert(excludes_.end(), ms.begin(), ms.end()); }

  // The other match's includes, then its excludes.
  void add(const Ptr &other)
  {
    addStringIncludes(other->includes_);
    addStringExcludes(other->excludes_);
  }

private:
  StringMatches includes_;
  StringMatches excludes_;
};

class AllMatches : public ReferenceCounted, public LocationInfo
{
public:
  typedef RefCountPointer<AllMatches> Ptr;

  virtual ~AllMatches() {}
  // The next match, or null when the stream is exhausted (and after).
  virtual Match::Ptr next(DynamicContext *context) = 0;

protected:
  explicit AllMatches(const LocationInfo *location) { setLocationInfo(location); }
};

#endif
