// PendingUpdate and PendingUpdateList: the updates an updating expression
// asks for, applied together by an update factory (context/UpdateFactory.hpp) at
// the end of the query. Both are plain values: copies share the target
// node and the value items through their reference counts, and nothing is
// checked here; every conflict check belongs to the update factory.
#ifndef VINTREL_RUNTIME_PENDINGUPDATELIST_HPP
#define VINTREL_RUNTIME_PENDINGUPDATELIST_HPP

#include <vector>

#include "exceptions/LocationInfo.hpp"
#include "items/Node.hpp"
#include "items/Sequence.hpp"
#include "utils/VintrelExport.h"

// One update primitive. The position is that of the expression that made
// it, so that the primitive itself locates errors about it.
class VINTREL_EXPORT PendingUpdate : public LocationInfo
{
public:
  // The kinds; the update factory tests them by number, so the order is
  // fixed.
  enum Type {
    INSERT_INTO = 0,
    INSERT_ATTRIBUTES = 1,
    REPLACE_VALUE = 2,
    RENAME = 3,
    DELETE = 4,
    INSERT_BEFORE = 5,
    INSERT_AFTER = 6,
    INSERT_INTO_AS_FIRST = 7,
    INSERT_INTO_AS_LAST = 8,
    REPLACE_ATTRIBUTE = 9,
    REPLACE_NODE = 10,
    REPLACE_ELEMENT_CONTENT = 11,
    PUT = 12
  };

  // No value (a delete). A null location leaves the position empty.
  PendingUpdate(Type type, const Node::Ptr &target, const LocationInfo *location)
    : type_(type), target_(target), value_(xercesc::XMLPlatformUtils::fgMemoryManager)
  {
    setLocationInfo(location);
  }
  // One value item; a null item gives an empty value.
  PendingUpdate(Type type, const Node::Ptr &target, const Item::Ptr &value, const LocationInfo *location)
    : type_(type), target_(target), value_(value, xercesc::XMLPlatformUtils::fgMemoryManager)
  {
    setLocationInfo(location);
  }
  // A copy of `value`, in its memory manager.
  PendingUpdate(Type type, const Node::Ptr &target, const Sequence &value, const LocationInfo *location)
    : type_(type), target_(target), value_(value)
  {
    setLocationInfo(location);
  }

  Type getType() const { return type_; }
  const Node::Ptr &getTarget() const { return target_; }
  const Sequence &getValue() const { return value_; }

private:
  Type type_;
  Node::Ptr target_;
  Sequence value_;
};

// The primitives in the order their expressions made them.
class VINTREL_EXPORT PendingUpdateList
{
public:
  typedef std::vector<PendingUpdate> Updates;
  typedef Updates::iterator iterator;
  typedef Updates::const_iterator const_iterator;

  PendingUpdateList() {}
  explicit PendingUpdateList(const PendingUpdate &update) { updates_.push_back(update); }

  // Appends the other list's updates after this one's.
  void mergeUpdates(const PendingUpdateList &other)
  {
    if(&other == this) {
      Updates copy(other.updates_);
      updates_.insert(updates_.end(), copy.begin(), copy.end());
      return;
    }
    updates_.insert(updates_.end(), other.updates_.begin(), other.updates_.end());
  }
  void addUpdate(const PendingUpdate &update) { updates_.push_back(update); }

  bool empty() const { return updates_.empty(); }
  size_t size() const { return updates_.size(); }
  iterator begin() { return updates_.begin(); }
  iterator end() { return updates_.end(); }
  const_iterator begin() const { return updates_.begin(); }
  const_iterator end() const { return updates_.end(); }

private:
  Updates updates_;
};

#endif
