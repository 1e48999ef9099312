// SequenceType: the sequence types that type tests check values against.
// Only the name of its item type is needed so far (node tests may carry one).
#ifndef VINTREL_SCHEMA_SEQUENCETYPE_HPP
#define VINTREL_SCHEMA_SEQUENCETYPE_HPP

class SequenceType
{
public:
  class ItemType;
};

#endif
