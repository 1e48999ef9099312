// RegexMatcher: the matcher of fn:matches, fn:replace, fn:tokenize and
// analyze-string. The pattern is parsed and laid out by Xerces-C's
// RegularExpression (its token tree compiled into the operation graph:
// characters, classes, anchors, captures, unions and closures), which this
// class extends; the matching over that graph is this class's own, so that
// it can be bounded:
//
// - no recursion: choice points, unions and the sub-matches of closures
//   live on an explicit stack (`stack_`), and what a path changed
//   (captures, the closures' iteration starts) is undone from a log;
// - a step budget per operation (a search, a replace, a tokenize), a base
//   plus an amount per code unit of the input (RegexStepLimit); spending
//   it raises `RegexTooManySteps` [err:VINTREL] instead of running on for
//   ever (as "(a+)+$" against a long run of "a" would).
//
// The results are those of the Xerces-C matcher: the characters, classes,
// anchors and case folding are its own primitives (strings and
// back-references are compared with its string comparisons); a union
// takes the alternative that makes the longest overall match (the first
// one of equal length), "?" and "??" included, which it builds as unions;
// a closure whose iteration matched nothing goes on to what follows it; a
// closure at the very end of a chain repeats its child without giving
// back; a back-reference to a group that took no part matches the
// zero-length string; captures carry from one match to the next in
// allMatches (so replace's $N of a group that took no part in this match
// gives its text in an earlier one). Where that matcher could not finish
// (it recursed without end on a repeated group that can match nothing),
// this one ends, and where it gave a plainly wrong answer this one gives
// the sound one: a closure under the "i" flag gives back a character that
// differs only in case from what follows it; "matches" finds a match of a
// leading ".*" that starts at an empty line; a pattern of one character or
// string written with escapes or spaces ("\.", "a b c" under "x") has
// matches of that text's length, not the pattern's.
#ifndef VINTREL_ITEMS_REGEXMATCHER_HPP
#define VINTREL_ITEMS_REGEXMATCHER_HPP

#include <cstdint>
#include <vector>

#include <xercesc/util/RefArrayVectorOf.hpp>
#include <xercesc/util/RefVectorOf.hpp>
#include <xercesc/util/regx/Match.hpp>
#include <xercesc/util/regx/Op.hpp>
#include <xercesc/util/regx/RegularExpression.hpp>

#include "items/RegexStepLimit.hpp"

class LocationInfo;

class RegexMatcher : public xercesc::RegularExpression
{
public:
  // Parses and compiles `pattern` with `options` (the engine's option
  // letters); a pattern the parser refuses raises its ParseException.
  // `location` (borrowed, may be null) is where a spent budget is
  // reported; the budget is `limit`'s.
  RegexMatcher(const XMLCh *pattern, const XMLCh *options,
               xercesc::MemoryManager *memMgr = xercesc::XMLPlatformUtils::fgMemoryManager,
               const LocationInfo *location = 0, const RegexStepLimit &limit = RegexStepLimit());
  ~RegexMatcher();

  void setStepLimit(const RegexStepLimit &limit) { limit_ = limit; }
  // The steps the last operation took.
  uint64_t stepsTaken() const { return steps_; }

  // Whether the pattern matches somewhere in `input` (null: the
  // zero-length string); the match's groups go to `match` when given.
  bool matches(const XMLCh *input, xercesc::Match *match = 0);
  // Every match in [start, end) from left to right, each one starting where
  // the one before ended (adopted by `out`).
  void allMatches(const XMLCh *input, XMLSize_t start, XMLSize_t end, xercesc::RefVectorOf<xercesc::Match> *out);
  // The input with every match replaced by `replacement` ($N a group's
  // text, "\$" and "\\" the characters); caller frees it through `memMgr`.
  // A pattern that matches the zero-length string raises RuntimeException
  // Regex_RepPatMatchesZeroString, a bad replacement Regex_InvalidRepPattern.
  XMLCh *replace(const XMLCh *input, const XMLCh *replacement, xercesc::MemoryManager *memMgr);
  // The pieces of the input between the matches (caller owns the vector);
  // a pattern that matches the zero-length string raises as replace does.
  xercesc::RefArrayVectorOf<XMLCh> *tokenize(const XMLCh *input, xercesc::MemoryManager *memMgr);

private:
  RegexMatcher(const RegexMatcher &);
  RegexMatcher &operator=(const RegexMatcher &);

  // What an entry of the stack is: a place to resume at on failure, or a
  // frame that a chain's end reports to.
  enum Kind : uint8_t {
    GO,            // resume at `op` (which may be null: a chain's end) at `pos`
    CLOSURE_EXIT,  // a greedy closure's child failed: go on after it
    LAZY_ITER,     // a reluctant closure's next failed: run its child once more
    LAZY_CHILD,    // the same for a reluctant closure over one character or string
    UNION,         // a union: `alt` is the alternative running, `best` the longest end so far
    SUB            // one iteration of a closure's child, matched on its own
  };
  // How a closure runs its child as a sub-match: without giving back (at
  // the end of a chain), giving back one iteration at a time (greedy), or
  // one more iteration when what follows fails (reluctant).
  enum SubMode : uint8_t { POSSESSIVE, GREEDY, LAZY };
  struct Entry
  {
    Kind kind;
    SubMode mode;
    const xercesc::Op *op;
    XMLSize_t pos;
    size_t logMark;   // the log's size when pushed
    size_t poolEnd;   // the snapshot pool's size once pushed
    XMLSize_t alt;
    long best;
  };

  void startOperation(XMLSize_t units);
  // Matches from `pos` once: the end of the match, or -1.
  long run(XMLSize_t pos);
  // Reached the end of a chain at pos_: reports it to the innermost frame.
  // True when the whole match has ended (at pos_).
  bool chainEnd();
  // Resumes at the latest choice; false when there is none (no match).
  bool backtrack();
  void push(Kind kind, const xercesc::Op *op, XMLSize_t pos, SubMode mode = POSSESSIVE);
  void cutTo(size_t size);
  void completeUnion(size_t index);
  void set(size_t slot, int value);
  void checkState() const;
  void undoTo(size_t mark);
  bool backReference(int group);
  bool matchText(const XMLCh *text, XMLSize_t length);
  void step();
  size_t registerOf(const xercesc::Op *op) const;
  // The search of matches(): the first match from context_.fStart, with
  // the engine's shortcuts (a fixed string, the minimum length, a leading ".*").
  long search(XMLSize_t &matchStart);
  void toMatch(xercesc::Match *match, XMLSize_t start, long end) const;
  void substitute(const XMLCh *replacement, const XMLCh *input, const xercesc::Match &match,
                  xercesc::XMLBuffer &out, xercesc::MemoryManager *memMgr) const;

  const LocationInfo *location_;
  RegexStepLimit limit_;
  uint64_t steps_ = 0;
  uint64_t budget_ = 0;

  // The closures of the graph, each with a slot holding where its running
  // iteration started (-1 when it runs none), sorted by address.
  std::vector<const xercesc::Op *> closures_;
  // The slots: group n's start at 2n, its end at 2n + 1, then the closures'.
  std::vector<int> slots_;
  std::vector<std::pair<size_t, int> > log_;
  std::vector<Entry> stack_;
  std::vector<size_t> frames_;   // indices in stack_ of the UNION and SUB entries
  std::vector<int> pool_;        // each union's best captures, 2 * fNoGroups ints per union
  Context context_;
  const xercesc::Op *op_ = 0;
  XMLSize_t pos_ = 0;
  bool ignoreCase_;
};

#endif
