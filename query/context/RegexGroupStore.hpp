// RegexGroupStore: the capture groups of the match that an enclosing
// analyze-string is processing, read by the regex-group function.
#ifndef VINTREL_CONTEXT_REGEXGROUPSTORE_HPP
#define VINTREL_CONTEXT_REGEXGROUPSTORE_HPP

#include <xercesc/util/XercesDefs.hpp>

class RegexGroupStore
{
public:
  virtual ~RegexGroupStore() {}

  // The text of group `index` (0: the whole match); null when there is no
  // current match or no such group.
  virtual const XMLCh *getGroup(int index) const = 0;
};

#endif
