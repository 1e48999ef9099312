// SelfAxis: the self axis, which yields its node once.
#ifndef VINTREL_AXIS_SELFAXIS_HPP
#define VINTREL_AXIS_SELFAXIS_HPP

#include "items/Node.hpp"
#include "runtime/ResultImpl.hpp"

class SelfAxis : public ResultImpl
{
public:
  SelfAxis(const LocationInfo *info, const Node::Ptr &contextNode);
  virtual Item::Ptr next(DynamicContext *context);

private:
  bool toDo_;
  Node::Ptr node_;
};

#endif
