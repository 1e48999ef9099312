// SelfAxis: one node, then the end.
#include "axis/SelfAxis.hpp"

SelfAxis::SelfAxis(const LocationInfo *info, const Node::Ptr &contextNode)
  : ResultImpl(info), toDo_(true), node_(contextNode)
{
}

Item::Ptr SelfAxis::next(DynamicContext *)
{
  if(!toDo_) return 0;
  toDo_ = false;
  return node_;
}
