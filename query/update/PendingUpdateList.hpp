// PendingUpdate and PendingUpdateList at the path that programs built
// against the installed headers include. The lists are results of
// evaluation that every expression and function may return, so they are
// declared with the results, in runtime/PendingUpdateList.hpp.
#ifndef VINTREL_UPDATE_PENDINGUPDATELIST_HPP
#define VINTREL_UPDATE_PENDINGUPDATELIST_HPP

#include "runtime/PendingUpdateList.hpp"

#endif
