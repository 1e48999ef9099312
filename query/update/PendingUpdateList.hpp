// PendingUpdateList: the updates an updating expression asks for, applied
// together at the end of the query. Here only as far as expressions collect
// and merge them; the update primitives themselves belong to the update
// facility.
#ifndef VINTREL_UPDATE_PENDINGUPDATELIST_HPP
#define VINTREL_UPDATE_PENDINGUPDATELIST_HPP

#include <vector>

// One requested change; its content belongs to the update facility.
class PendingUpdate
{
};

class PendingUpdateList
{
public:
  typedef std::vector<PendingUpdate> Updates;
  typedef Updates::const_iterator const_iterator;

  PendingUpdateList() {}

  // Appends the other list's updates after this one's.
  void mergeUpdates(const PendingUpdateList &other)
  {
    updates_.insert(updates_.end(), other.updates_.begin(), other.updates_.end());
  }
  void addUpdate(const PendingUpdate &update) { updates_.push_back(update); }

  bool empty() const { return updates_.empty(); }
  size_t size() const { return updates_.size(); }
  const_iterator begin() const { return updates_.begin(); }
  const_iterator end() const { return updates_.end(); }

private:
  Updates updates_;
};

#endif
