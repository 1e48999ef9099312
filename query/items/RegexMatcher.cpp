// RegexMatcher: a bounded matcher over Xerces-C's compiled regular
// expressions (see the header for what it keeps of that engine's results).
//
// The machine: `op_` and `pos_` are where matching stands. An operation
// that fails calls backtrack(), which pops the stack to the latest entry
// that can resume. A chain of operations ends at a null operation: the end
// of the pattern, or of a closure's child that is matched on its own; that
// end is reported to the innermost frame (chainEnd): a SUB frame takes it
// as its child's end, a UNION frame as one alternative's end (it keeps the
// longest and runs the next alternative), and with no frame the match is
// found. Everything a path sets goes through set(), which logs the old
// value, so that resuming an entry undoes the path after it.
#include "items/RegexMatcher.hpp"

#include <algorithm>
#include <memory>

#include <xercesc/framework/XMLBuffer.hpp>
#include <xercesc/util/IllegalArgumentException.hpp>
#include <xercesc/util/RuntimeException.hpp>
#include <xercesc/util/XMLString.hpp>
#include <xercesc/util/XMLUniDefs.hpp>
#include <xercesc/util/regx/BMPattern.hpp>
#include <xercesc/util/regx/RangeToken.hpp>
#include <xercesc/util/regx/RegxUtil.hpp>

#include "exceptions/ErrorTable.hpp"
#include "exceptions/ExceptionClasses.hpp"

using xercesc::Op;

RegexMatcher::RegexMatcher(const XMLCh *pattern, const XMLCh *options, xercesc::MemoryManager *memMgr,
                           const LocationInfo *location, const RegexStepLimit &limit)
  : xercesc::RegularExpression(pattern, options, memMgr), location_(location), limit_(limit), context_(memMgr),
    ignoreCase_(isSet(fOptions, IGNORE_CASE))
{
  // Every closure of the graph gets a slot. The graph has cycles (a
  // closure's child leads back to it), so the walk marks what it has seen.
  std::vector<const Op *> todo;
  std::vector<const Op *> seen;
  if(fOperations != 0) todo.push_back(fOperations);
  while(!todo.empty()) {
    const Op *op = todo.back();
    todo.pop_back();
    for(; op != 0; op = op->getNextOp()) {
      std::vector<const Op *>::iterator at = std::lower_bound(seen.begin(), seen.end(), op);
      if(at != seen.end() && *at == op) break;
      seen.insert(at, op);
      switch(op->getOpType()) {
      case Op::O_CLOSURE:
      case Op::O_NONGREEDYCLOSURE:
        closures_.push_back(op);
        todo.push_back(op->getChild());
        break;
      case Op::O_FINITE_CLOSURE:
      case Op::O_FINITE_NONGREEDYCLOSURE:
      case Op::O_QUESTION:
      case Op::O_NONGREEDYQUESTION:
        todo.push_back(op->getChild());
        break;
      case Op::O_UNION:
        for(XMLSize_t i = 0; i < op->getSize(); ++i) todo.push_back(op->elementAt(i));
        break;
      default:
        break;
      }
    }
  }
  std::sort(closures_.begin(), closures_.end());
  slots_.assign(2 * fNoGroups + closures_.size(), -1);
}

RegexMatcher::~RegexMatcher() {}

size_t RegexMatcher::registerOf(const Op *op) const
{
  return 2 * fNoGroups + (std::lower_bound(closures_.begin(), closures_.end(), op) - closures_.begin());
}

void RegexMatcher::startOperation(XMLSize_t units)
{
  steps_ = 0;
  budget_ = limit_.base + limit_.perUnit * units;
}

void RegexMatcher::step()
{
  if(++steps_ > budget_) VINTREL_RAISE(RegexTooManySteps, location_);
}

// The backtracking state grows with the input and the pattern; past the
// limit's bytes the operation stops rather than take the machine's memory.
void RegexMatcher::checkState() const
{
  uint64_t bytes = uint64_t(stack_.size()) * sizeof(Entry) + uint64_t(log_.size()) * sizeof(log_[0]) +
                   uint64_t(pool_.size()) * sizeof(pool_[0]) + uint64_t(frames_.size()) * sizeof(frames_[0]);
  if(bytes > limit_.maxStateBytes) VINTREL_RAISE(RegexTooMuchState, location_);
}

void RegexMatcher::set(size_t slot, int value)
{
  if((log_.size() & 1023) == 0) checkState();
  log_.push_back(std::make_pair(slot, slots_[slot]));
  slots_[slot] = value;
}

void RegexMatcher::undoTo(size_t mark)
{
  while(log_.size() > mark) {
    slots_[log_.back().first] = log_.back().second;
    log_.pop_back();
  }
}

void RegexMatcher::push(Kind kind, const Op *op, XMLSize_t pos, SubMode mode)
{
  Entry e;
  e.kind = kind;
  e.mode = mode;
  e.op = op;
  e.pos = pos;
  e.logMark = log_.size();
  e.alt = 0;
  e.best = -1;
  if(kind == UNION) pool_.resize(pool_.size() + 2 * fNoGroups, -1);
  e.poolEnd = pool_.size();
  if(kind == UNION || kind == SUB) frames_.push_back(stack_.size());
  if((stack_.size() & 1023) == 0) checkState();
  stack_.push_back(e);
}

void RegexMatcher::cutTo(size_t size)
{
  stack_.resize(size);
  while(!frames_.empty() && frames_.back() >= size) frames_.pop_back();
  pool_.resize(size == 0 ? 0 : stack_[size - 1].poolEnd);
}

// A union's alternatives have all run (or one reached the end of the
// input): the match goes on from the longest one's end, with its captures.
void RegexMatcher::completeUnion(size_t index)
{
  const Entry e = stack_[index];
  cutTo(index + 1);
  undoTo(e.logMark);
  const int *best = &pool_[e.poolEnd - 2 * fNoGroups];
  for(size_t slot = 0; slot < 2 * static_cast<size_t>(fNoGroups); ++slot)
    if(slots_[slot] != best[slot]) set(slot, best[slot]);
  cutTo(index);
  pos_ = static_cast<XMLSize_t>(e.best);
  op_ = 0;
}

bool RegexMatcher::chainEnd()
{
  for(;;) {
    step();
    if(frames_.empty()) return true;
    const size_t index = frames_.back();
    Entry &f = stack_[index];
    if(f.kind == UNION) {
      if(static_cast<long>(pos_) > f.best) {
        f.best = static_cast<long>(pos_);
        std::copy(slots_.begin(), slots_.begin() + 2 * fNoGroups, pool_.begin() + (f.poolEnd - 2 * fNoGroups));
      }
      if(pos_ != context_.fLimit && f.alt + 1 < f.op->getSize()) {
        cutTo(index + 1);
        undoTo(f.logMark);
        ++f.alt;
        op_ = f.op->elementAt(f.alt);
        pos_ = f.pos;
        return false;
      }
      completeUnion(index);
      continue;
    }
    // The end of a closure's child, matched on its own.
    const Op *closure = f.op;
    const XMLSize_t iterationStart = f.pos;
    const SubMode mode = f.mode;
    cutTo(index);
    if(pos_ == iterationStart) {
      // The iteration matched nothing: the loop ends.
      op_ = closure->getNextOp();
      if(op_ == 0) continue;
      return false;
    }
    if(mode == LAZY) {
      push(LAZY_CHILD, closure, pos_);
      op_ = closure->getNextOp();
      return false;
    }
    if(mode == GREEDY) push(GO, closure->getNextOp(), pos_);
    push(SUB, closure, pos_, mode);
    op_ = closure->getChild();
    return false;
  }
}

bool RegexMatcher::backtrack()
{
  for(;;) {
    step();
    if(stack_.empty()) return false;
    const size_t index = stack_.size() - 1;
    Entry &e = stack_[index];
    undoTo(e.logMark);
    switch(e.kind) {
    case GO:
      op_ = e.op;
      pos_ = e.pos;
      cutTo(index);
      return true;
    case CLOSURE_EXIT: {
      const Op *closure = e.op;
      pos_ = e.pos;
      cutTo(index);
      set(registerOf(closure), -1);
      op_ = closure->getNextOp();
      return true;
    }
    case LAZY_ITER: {
      const Op *closure = e.op;
      pos_ = e.pos;
      cutTo(index);
      set(registerOf(closure), static_cast<int>(pos_));
      op_ = closure->getChild();
      return true;
    }
    case LAZY_CHILD: {
      const Op *closure = e.op;
      pos_ = e.pos;
      cutTo(index);
      push(SUB, closure, pos_, LAZY);
      op_ = closure->getChild();
      return true;
    }
    case UNION:
      if(e.alt + 1 < e.op->getSize()) {
        ++e.alt;
        cutTo(index + 1);
        op_ = e.op->elementAt(e.alt);
        pos_ = e.pos;
        return true;
      }
      if(e.best >= 0) {
        completeUnion(index);
        return true;
      }
      cutTo(index);
      continue;
    case SUB: {
      const Op *closure = e.op;
      const SubMode mode = e.mode;
      pos_ = e.pos;
      cutTo(index);
      // A possessive loop ends where its last iteration ended; the others
      // give back through the entries below.
      if(mode == POSSESSIVE) {
        op_ = closure->getNextOp();
        return true;
      }
      continue;
    }
    }
  }
}

bool RegexMatcher::backReference(int group)
{
  if(group <= 0 || group >= fNoGroups)
    ThrowXMLwithMemMgr(xercesc::IllegalArgumentException, xercesc::XMLExcepts::Regex_BadRefNo, fMemoryManager);
  const int start = slots_[2 * group], end = slots_[2 * group + 1];
  // A group that took no part matches the zero-length string.
  if(start < 0 || end < 0) return true;
  return matchText(context_.fString + start, static_cast<XMLSize_t>(end - start));
}

// The library's region comparison measures the whole input each time (a
// search with a string in its pattern took time in the square of the
// input's length), so the text is compared here, in the same way.
bool RegexMatcher::matchText(const XMLCh *text, XMLSize_t length)
{
  if(context_.fLimit - pos_ < length) return false;
  if(length == 0) return true;
  const XMLCh *here = context_.fString + pos_;
  const bool same = ignoreCase_ ? xercesc::XMLString::compareNIString(here, text, length) == 0
                                : xercesc::XMLString::compareNString(here, text, length) == 0;
  if(same) pos_ += length;
  return same;
}

long RegexMatcher::run(XMLSize_t start)
{
  std::fill(slots_.begin() + 2 * fNoGroups, slots_.end(), -1);
  stack_.clear();
  frames_.clear();
  pool_.clear();
  log_.clear();
  op_ = fOperations;
  pos_ = start;
  for(;;) {
    step();
    bool ok = true;
    if(op_ == 0) {
      if(chainEnd()) {
        log_.clear();
        return static_cast<long>(pos_);
      }
      continue;
    }
    if(pos_ > context_.fLimit || pos_ < context_.fStart)
      ok = false;
    else {
      const Op *op = op_;
      switch(op->getOpType()) {
      case Op::O_CHAR:
        ok = matchChar(&context_, op->getData(), pos_, ignoreCase_);
        op_ = op->getNextOp();
        break;
      case Op::O_DOT:
        ok = matchDot(&context_, pos_);
        op_ = op->getNextOp();
        break;
      case Op::O_RANGE:
      case Op::O_NRANGE:
        ok = matchRange(&context_, op, pos_, ignoreCase_);
        op_ = op->getNextOp();
        break;
      case Op::O_ANCHOR:
        ok = matchAnchor(&context_, op->getData(), pos_);
        op_ = op->getNextOp();
        break;
      case Op::O_BACKREFERENCE:
        ok = backReference(op->getData());
        op_ = op->getNextOp();
        break;
      case Op::O_STRING:
        ok = matchText(op->getLiteral(), xercesc::XMLString::stringLen(op->getLiteral()));
        op_ = op->getNextOp();
        break;
      case Op::O_CAPTURE: {
        const int group = op->getData();
        if(group > 0)
          set(2 * group, static_cast<int>(pos_));
        else if(group < 0)
          set(2 * -group + 1, static_cast<int>(pos_));
        op_ = op->getNextOp();
        break;
      }
      case Op::O_CLOSURE:
      case Op::O_NONGREEDYCLOSURE: {
        // The slot holds where this closure's running iteration started:
        // back there again, the iteration matched nothing and the loop ends.
        const size_t reg = registerOf(op);
        if(slots_[reg] >= 0 && slots_[reg] == static_cast<int>(pos_)) {
          set(reg, -1);
          op_ = op->getNextOp();
        }
        else if(op->getOpType() == Op::O_CLOSURE) {
          push(CLOSURE_EXIT, op, pos_);
          set(reg, static_cast<int>(pos_));
          op_ = op->getChild();
        }
        else {
          push(LAZY_ITER, op, pos_);
          set(reg, -1);
          op_ = op->getNextOp();
        }
        break;
      }
      case Op::O_FINITE_CLOSURE:
        // The child is matched on its own. At the end of a chain the loop
        // never gives back (what follows cannot fail); elsewhere its child
        // is one character or string and the loop gives back one at a time.
        if(op->getNextOp() == 0)
          push(SUB, op, pos_, POSSESSIVE);
        else {
          push(GO, op->getNextOp(), pos_);
          push(SUB, op, pos_, GREEDY);
        }
        op_ = op->getChild();
        break;
      case Op::O_FINITE_NONGREEDYCLOSURE:
        if(op->getNextOp() != 0) push(LAZY_CHILD, op, pos_);
        op_ = op->getNextOp();
        break;
      case Op::O_QUESTION:
        push(GO, op->getNextOp(), pos_);
        op_ = op->getChild();
        break;
      case Op::O_NONGREEDYQUESTION:
        push(GO, op->getChild(), pos_);
        op_ = op->getNextOp();
        break;
      case Op::O_UNION:
        if(op->getSize() == 0)
          ok = false;
        else {
          push(UNION, op, pos_);
          op_ = op->elementAt(0);
        }
        break;
      default:
        ok = false;
        break;
      }
    }
    if(!ok && !backtrack()) {
      undoTo(0);
      return -1;
    }
  }
}

long RegexMatcher::search(XMLSize_t &matchStart)
{
  const XMLSize_t start = context_.fStart, limitEnd = context_.fLimit;
  const XMLCh *text = context_.fString;
  if(fFixedStringOnly) {
    const int at = fBMPattern->matches(text, start, limitEnd);
    if(at < 0) return -1;
    matchStart = at;
    // The pattern is one character or one string: its length is the match's.
    if(fOperations->getOpType() == Op::O_STRING)
      return at + static_cast<long>(xercesc::XMLString::stringLen(fOperations->getLiteral()));
    return at + (fOperations->getData() >= 0x10000 ? 2 : 1);
  }
  // A string every match holds, absent from the input: no match.
  if(fFixedString != 0 && fBMPattern->matches(text, start, limitEnd) < 0) return -1;
  if(limitEnd - start < fMinLength) return -1;
  const XMLSize_t last = limitEnd - fMinLength;

  // A pattern that starts with ".*": a match from inside a line would
  // also be one from the line's start, so only line starts are tried
  // (only the start with the "s" flag, where "." takes line ends too).
  if(fOperations != 0 &&
     (fOperations->getOpType() == Op::O_CLOSURE || fOperations->getOpType() == Op::O_FINITE_CLOSURE) &&
     fOperations->getChild()->getOpType() == Op::O_DOT) {
    const bool singleLine = isSet(fOptions, SINGLE_LINE);
    for(matchStart = start; matchStart <= last; ++matchStart) {
      if(matchStart == start || xercesc::RegxUtil::isEOLChar(text[matchStart - 1])) {
        const long end = run(matchStart);
        if(end >= 0 || singleLine) return end;
      }
    }
    return -1;
  }
  if(fFirstChar != 0) {
    xercesc::RangeToken *range = ignoreCase_ ? fFirstChar->getCaseInsensitiveToken(fTokenFactory) : fFirstChar;
    for(matchStart = start; matchStart <= last; ++matchStart) {
      step();
      XMLInt32 ch;
      XMLSize_t at = matchStart;
      if(!context_.nextCh(ch, at)) break;
      if(!range->match(ch)) continue;
      const long end = run(matchStart);
      if(end >= 0) return end;
    }
    return -1;
  }
  for(matchStart = start; matchStart <= last; ++matchStart) {
    const long end = run(matchStart);
    if(end >= 0) return end;
  }
  return -1;
}

void RegexMatcher::toMatch(xercesc::Match *match, XMLSize_t start, long end) const
{
  match->setNoGroups(fNoGroups);
  for(int group = 1; group < fNoGroups; ++group) {
    match->setStartPos(group, slots_[2 * group]);
    match->setEndPos(group, slots_[2 * group + 1]);
  }
  match->setStartPos(0, static_cast<int>(start));
  match->setEndPos(0, static_cast<int>(end));
}

bool RegexMatcher::matches(const XMLCh *input, xercesc::Match *match)
{
  if(input == 0) input = xercesc::XMLUni::fgZeroLenString;
  const XMLSize_t length = xercesc::XMLString::stringLen(input);
  startOperation(length);
  context_.reset(input, length, 0, length, fNoClosures, fOptions);
  std::fill(slots_.begin(), slots_.end(), -1);
  XMLSize_t matchStart = 0;
  const long end = search(matchStart);
  if(end < 0) return false;
  if(match != 0) toMatch(match, matchStart, end);
  return true;
}

void RegexMatcher::allMatches(const XMLCh *input, XMLSize_t start, XMLSize_t end,
                              xercesc::RefVectorOf<xercesc::Match> *out)
{
  const XMLSize_t length = xercesc::XMLString::stringLen(input);
  startOperation(end - start);
  context_.reset(input, length, start, end, fNoClosures, fOptions);
  std::fill(slots_.begin(), slots_.end(), -1);
  for(XMLSize_t matchStart = start; matchStart <= end;) {
    const long matchEnd = run(matchStart);
    if(matchEnd < 0) {
      ++matchStart;
      continue;
    }
    // A zero-length match here (a pattern that does not match the
    // zero-length string alone, as "(a*)b|\1" after "b") would be found
    // again at the same place for ever.
    if(static_cast<XMLSize_t>(matchEnd) == matchStart)
      ThrowXMLwithMemMgr(xercesc::RuntimeException, xercesc::XMLExcepts::Regex_RepPatMatchesZeroString,
                         fMemoryManager);
    xercesc::Match *m = new(fMemoryManager) xercesc::Match(fMemoryManager);
    toMatch(m, matchStart, matchEnd);
    out->addElement(m);
    matchStart = static_cast<XMLSize_t>(matchEnd);
  }
}

void RegexMatcher::substitute(const XMLCh *replacement, const XMLCh *input, const xercesc::Match &match,
                              xercesc::XMLBuffer &out, xercesc::MemoryManager *memMgr) const
{
  const int groups = match.getNoGroups() - 1;
  for(const XMLCh *p = replacement; *p != 0; ++p) {
    if(*p == xercesc::chDollarSign) {
      ++p;
      if(!xercesc::XMLString::isDigit(*p))
        ThrowXMLwithMemMgr(xercesc::RuntimeException, xercesc::XMLExcepts::Regex_InvalidRepPattern, memMgr);
      // Further digits belong to the number while it names a group.
      int index = *p - xercesc::chDigit_0;
      for(const XMLCh *digit = p + 1; xercesc::XMLString::isDigit(*digit); ++digit) {
        const int longer = index * 10 + (*digit - xercesc::chDigit_0);
        if(longer > groups) break;
        index = longer;
        p = digit;
      }
      if(index <= groups) {
        const int from = match.getStartPos(index), to = match.getEndPos(index);
        if(from < to) out.append(input + from, to - from);
      }
      continue;
    }
    if(*p == xercesc::chBackSlash) {
      ++p;
      if(*p != xercesc::chDollarSign && *p != xercesc::chBackSlash)
        ThrowXMLwithMemMgr(xercesc::RuntimeException, xercesc::XMLExcepts::Regex_InvalidRepPattern, memMgr);
    }
    out.append(*p);
  }
}

XMLCh *RegexMatcher::replace(const XMLCh *input, const XMLCh *replacement, xercesc::MemoryManager *memMgr)
{
  if(matches(xercesc::XMLUni::fgZeroLenString))
    ThrowXMLwithMemMgr(xercesc::RuntimeException, xercesc::XMLExcepts::Regex_RepPatMatchesZeroString, memMgr);
  if(input == 0) input = xercesc::XMLUni::fgZeroLenString;
  const XMLSize_t end = xercesc::XMLString::stringLen(input);
  xercesc::RefVectorOf<xercesc::Match> found(10, true, memMgr);
  allMatches(input, 0, end, &found);
  xercesc::XMLBuffer result(1023, memMgr);
  XMLSize_t from = 0;
  for(XMLSize_t i = 0; i < found.size(); ++i) {
    const xercesc::Match *m = found.elementAt(i);
    const XMLSize_t start = static_cast<XMLSize_t>(m->getStartPos(0));
    if(start > from) result.append(input + from, start - from);
    substitute(replacement, input, *m, result, memMgr);
    from = static_cast<XMLSize_t>(m->getEndPos(0));
  }
  if(end > from) result.append(input + from, end - from);
  return xercesc::XMLString::replicate(result.getRawBuffer(), memMgr);
}

xercesc::RefArrayVectorOf<XMLCh> *RegexMatcher::tokenize(const XMLCh *input, xercesc::MemoryManager *memMgr)
{
  if(matches(xercesc::XMLUni::fgZeroLenString))
    ThrowXMLwithMemMgr(xercesc::RuntimeException, xercesc::XMLExcepts::Regex_RepPatMatchesZeroString, memMgr);
  if(input == 0) input = xercesc::XMLUni::fgZeroLenString;
  const XMLSize_t end = xercesc::XMLString::stringLen(input);
  xercesc::RefVectorOf<xercesc::Match> found(10, true, memMgr);
  allMatches(input, 0, end, &found);
  std::unique_ptr<xercesc::RefArrayVectorOf<XMLCh> > tokens(
    new(memMgr) xercesc::RefArrayVectorOf<XMLCh>(16, true, memMgr));
  XMLSize_t from = 0;
  for(XMLSize_t i = 0; i < found.size(); ++i) {
    const xercesc::Match *m = found.elementAt(i);
    const XMLSize_t start = static_cast<XMLSize_t>(m->getStartPos(0));
    XMLCh *token = static_cast<XMLCh *>(memMgr->allocate((start + 1 - from) * sizeof(XMLCh)));
    xercesc::XMLString::subString(token, input, from, start, memMgr);
    tokens->addElement(token);
    from = static_cast<XMLSize_t>(m->getEndPos(0));
  }
  XMLCh *token = static_cast<XMLCh *>(memMgr->allocate((end + 1 - from) * sizeof(XMLCh)));
  xercesc::XMLString::subString(token, input, from, end, memMgr);
  tokens->addElement(token);
  return tokens.release();
}
