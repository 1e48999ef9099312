// XercesNodeIndex: the hashed attribute values of a name, so that a filter
// asking for the elements whose attribute equals a string reads the few
// that have it instead of testing every element.
#include "xerces/XercesNodeIndex.hpp"

#include <algorithm>
#include <string>

#include <xercesc/util/XMLString.hpp>

XERCES_CPP_NAMESPACE_USE

namespace {

uint32_t hashOf(const XMLCh *text, size_t length)
{
  // FNV-1a over the code units.
  uint32_t h = 2166136261u;
  for(size_t k = 0; k < length; ++k) h = (h ^ text[k]) * 16777619u;
  return h;
}

} // namespace

struct XercesNodeIndex::ValueTable {
  std::u16string uri, localName;
  // An attribute of the name has a type: the table holds nothing.
  bool typed = false;
  // Per attribute of the name: the hash of its value, its owner's place
  // and its place in the table of attributes, in the order of hash, then
  // owner.
  struct Entry {
    uint32_t hash;
    Position owner;
    Position attribute;
    bool operator<(const Entry &other) const
    {
      return hash != other.hash ? hash < other.hash : owner < other.owner;
    }
  };
  std::vector<Entry> entries;
};

void XercesNodeIndex::ValueTableDelete::operator()(ValueTable *table) const
{
  delete table;
}

const XercesNodeIndex::ValueTable &XercesNodeIndex::valueTable(const XMLCh *uri, const XMLCh *localName) const
{
  const std::u16string u(uri == 0 ? u"" : uri), l(localName == 0 ? u"" : localName);
  for(const auto &table : valueTables_)
    if(table->localName == l && table->uri == u) return *table;
  std::unique_ptr<ValueTable, ValueTableDelete> table(new ValueTable);
  table->uri = u;
  table->localName = l;
  // The DOM pools a document's names: after the first text match, the
  // same pointers are the same name.
  const XMLCh *matchedName = 0, *matchedUri = 0;
  for(Position p = 0, n = size(); p < n && !table->typed; ++p) {
    for(Position a = attributeBegin(p), end = attributeEnd(p); a < end; ++a) {
      const Attribute &attr = attributes_[a];
      if(attr.localName != matchedName || attr.uri != matchedUri) {
        if(!XMLString::equals(attr.localName, l.c_str()) || !XMLString::equals(attr.uri, u.c_str())) continue;
        matchedName = attr.localName;
        matchedUri = attr.uri;
      }
      if(!attr.untyped) {
        table->typed = true;
        break;
      }
      table->entries.push_back({hashOf(attr.value, XMLString::stringLen(attr.value)), p, a});
    }
  }
  if(table->typed)
    table->entries.clear();
  else
    std::sort(table->entries.begin(), table->entries.end());
  table->entries.shrink_to_fit();
  valueTables_.push_back(std::move(table));
  return *valueTables_.back();
}

bool XercesNodeIndex::attributeOwners(const XMLCh *uri, const XMLCh *localName, const XMLCh *value, size_t length,
                                      std::vector<Position> &owners) const
{
  const ValueTable &table = valueTable(uri, localName);
  if(table.typed) return false;
  owners.clear();
  const ValueTable::Entry key = {hashOf(value, length), 0, 0};
  auto i = std::lower_bound(table.entries.begin(), table.entries.end(), key);
  for(; i != table.entries.end() && i->hash == key.hash; ++i) {
    // The text ends with a null: it is read no further than that.
    const XMLCh *text = attributes_[i->attribute].value;
    size_t k = 0;
    while(k < length && text[k] != 0 && text[k] == value[k]) ++k;
    if(k == length && text[k] == 0) owners.push_back(i->owner);
  }
  return true;
}
