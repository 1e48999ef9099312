// StaticAnalysis: flags, the list of variables read (interned names, entries
// in the memory manager), merging of operands' records and the debug text.
#include "items/StaticAnalysis.hpp"

#include <new>

#include <xercesc/framework/XMLBuffer.hpp>

#include "memory/XPath2MemoryManager.hpp"
#include "utils/UTF8Str.hpp"

// Gathers what an expression depends on into one record. Flags merge by OR, so merging an operand
// can set a flag but not clear it. Variables sit in a linked list, newest first, whose entries
// come from the memory manager; every merge ends in mergeVariables(), which feeds the other
// record's entries to variableUsed(), where duplicates drop out. Names are interned before they
// are compared, so pointer equality is enough. The list head must be null before a constructor
// calls clear(), which frees whatever the head points to.
StaticAnalysis::StaticAnalysis(XPath2MemoryManager *memMgr) : dynamicVariables_(0), memMgr_(memMgr)
{
  clear();
}

StaticAnalysis::StaticAnalysis(const StaticAnalysis &other, XPath2MemoryManager *memMgr)
  : dynamicVariables_(0), memMgr_(memMgr)
{
  clear();
  copy(other);
}

StaticAnalysis::~StaticAnalysis()
{
}

void StaticAnalysis::clear()
{
  contextItem_ = false;
  contextPosition_ = false;
  contextSize_ = false;
  currentTime_ = false;
  implicitTimezone_ = false;
  availableDocuments_ = false;
  availableCollections_ = false;
  forceNoFolding_ = false;
  creative_ = false;
  updating_ = false;
  possiblyUpdating_ = false;
  properties_ = 0;
  staticType_ = StaticType();
  // The link is read before its entry is given back, since the entry's memory may not be touched
  // afterwards.
  while(dynamicVariables_ != 0) {
    VarEntry *prev = dynamicVariables_->prev;
    memMgr_->deallocate(dynamicVariables_);
    dynamicVariables_ = prev;
  }
}

void StaticAnalysis::copy(const StaticAnalysis &o)
{
  // Flags and variables already here survive, while properties and static type are overwritten;
  // only on a cleared record is the outcome a plain copy.
  add(o);
  properties_ = o.properties_;
  staticType_ = o.staticType_;
}

void StaticAnalysis::mergeVariables(const StaticAnalysis &o, const XMLCh *exceptURI, const XMLCh *exceptName)
{
  // The other list is newest first; merge it oldest first so that this
  // list ends in the other's order.
  VarEntry *stack[64];
  // Up to 64 entries fit on the stack; a longer list borrows an array from the manager, returned
  // at the end.
  VarEntry **entries = stack;
  size_t count = 0;
  for(VarEntry *v = o.dynamicVariables_; v != 0; v = v->prev) ++count;
  if(count == 0) return;
  if(count > 64) entries = static_cast<VarEntry **>(memMgr_->allocate(count * sizeof(VarEntry *)));
  size_t i = 0;
  for(VarEntry *v = o.dynamicVariables_; v != 0; v = v->prev) entries[i++] = v;
  if(exceptName != 0) {
    exceptURI = memMgr_->getPooledString(exceptURI);
    exceptName = memMgr_->getPooledString(exceptName);
  }
  // With o listing c, b, a (newest first), the array is walked from index 2 down, adding a, b, c,
  // so c ends at the head. A variable already listed here keeps its old place.
  while(i > 0) {
    VarEntry *v = entries[--i];
    // Matching is by pointer, so o's names must be interned in the same pool as the excluded ones.
    if(exceptName != 0 && v->uri == exceptURI && v->name == exceptName) continue;
    variableUsed(v->uri, v->name);
  }
  if(entries != stack) memMgr_->deallocate(entries);
}

// The flags a merge carries over: the focus flags, which a step or a
// predicate does not take from its operand, and the rest.
#define STATIC_ANALYSIS_FOCUS_FLAGS(X) X(contextItem_) X(contextPosition_) X(contextSize_)
// A new flag has to join one of these two lists, or no merge will carry it.
#define STATIC_ANALYSIS_OTHER_FLAGS(X) \
  X(currentTime_) X(implicitTimezone_) X(availableDocuments_) X(availableCollections_) \
  X(forceNoFolding_) X(creative_) X(updating_)
#define STATIC_ANALYSIS_MERGE_FLAG(f) if(o.f) f = true;

void StaticAnalysis::add(const StaticAnalysis &o)
{
  STATIC_ANALYSIS_FOCUS_FLAGS(STATIC_ANALYSIS_MERGE_FLAG)
  addExceptContextFlags(o);
}

void StaticAnalysis::addExceptContextFlags(const StaticAnalysis &o)
{
  STATIC_ANALYSIS_OTHER_FLAGS(STATIC_ANALYSIS_MERGE_FLAG)
  mergeVariables(o, 0, 0);
}

// A null name is replaced by an empty one because mergeVariables() takes a null name to mean that
// nothing is excluded.
void StaticAnalysis::addExceptVariable(const XMLCh *namespaceURI, const XMLCh *name, const StaticAnalysis &o)
{
  STATIC_ANALYSIS_FOCUS_FLAGS(STATIC_ANALYSIS_MERGE_FLAG)
  STATIC_ANALYSIS_OTHER_FLAGS(STATIC_ANALYSIS_MERGE_FLAG)
  mergeVariables(o, namespaceURI, name == 0 ? u"" : name);
}

void StaticAnalysis::variableUsed(const XMLCh *namespaceURI, const XMLCh *name)
{
  namespaceURI = memMgr_->getPooledString(namespaceURI);
  name = memMgr_->getPooledString(name);
  for(VarEntry *v = dynamicVariables_; v != 0; v = v->prev)
    if(v->uri == namespaceURI && v->name == name) return;
  dynamicVariables_ = new(memMgr_->allocate(sizeof(VarEntry))) VarEntry(namespaceURI, name, dynamicVariables_);
}

bool StaticAnalysis::removeVariable(const XMLCh *namespaceURI, const XMLCh *name)
{
  if(dynamicVariables_ == 0) return false;
  namespaceURI = memMgr_->getPooledString(namespaceURI);
  name = memMgr_->getPooledString(name);
  // The loop keeps the address of the pointer leading to the current entry, so the head needs no
  // special case. Removing b from c, b, a writes a into c's prev.
  for(VarEntry **link = &dynamicVariables_; *link != 0; link = &(*link)->prev) {
    VarEntry *v = *link;
    if(v->uri == namespaceURI && v->name == name) {
      *link = v->prev;
      memMgr_->deallocate(v);
      return true;
    }
  }
  return false;
}

bool StaticAnalysis::isVariableUsed(const XMLCh *namespaceURI, const XMLCh *name) const
{
  if(dynamicVariables_ == 0) return false;
  namespaceURI = memMgr_->getPooledString(namespaceURI);
  name = memMgr_->getPooledString(name);
  for(VarEntry *v = dynamicVariables_; v != 0; v = v->prev)
    if(v->uri == namespaceURI && v->name == name) return true;
  return false;
}

bool StaticAnalysis::isUsed() const
{
  return areContextFlagsUsed() || isUsedExceptContextFlags();
}

// An expression that only updates gives false here, so isUpdating() has to be asked separately.
bool StaticAnalysis::isUsedExceptContextFlags() const
{
  return currentTime_ || implicitTimezone_ || availableCollections_ || availableDocuments_ || forceNoFolding_ ||
         creative_ || dynamicVariables_ != 0;
}

static void flagLine(std::string &out, const char *label, bool value)
{
  out += label;
  out += value ? "true\n" : "false\n";
}

std::string StaticAnalysis::toString() const
{
  std::string s;
  flagLine(s, "Context Item:          ", contextItem_);
  flagLine(s, "Context Position:      ", contextPosition_);
  flagLine(s, "Context Size:          ", contextSize_);
  flagLine(s, "Current Time:          ", currentTime_);
  flagLine(s, "Implicit Timezone:     ", implicitTimezone_);
  flagLine(s, "Available Documents:   ", availableDocuments_);
  flagLine(s, "Available Collections: ", availableCollections_);
  flagLine(s, "Force No Folding:      ", forceNoFolding_);
  flagLine(s, "Creative:              ", creative_);
  flagLine(s, "Updating:              ", updating_);
  flagLine(s, "Possibly Updating:     ", possiblyUpdating_);

  xercesc::XMLBuffer vars(1023);
  for(VarEntry *v = dynamicVariables_; v != 0; v = v->prev) {
    // The comma goes before each entry but the head. Reading x in namespace u, then y with a null
    // namespace, prints {}y, {u}x.
    if(v != dynamicVariables_) vars.append(u", ");
    vars.append(u'{');
    if(v->uri != 0) vars.append(v->uri);
    vars.append(u'}');
    if(v->name != 0) vars.append(v->name);
  }
  s += "Variables Used:        [";
  // The temporary UTF8Str lives until the statement ends, long enough for its text to be appended.
  s += UTF8Str(vars.getRawBuffer()).str();
  s += "]\n";

  xercesc::XMLBuffer type(1023);
  staticType_.typeToBuf(type);
  s += "Static Type:           ";
  s += UTF8Str(type.getRawBuffer()).str();
  s += "\n";
  return s;
}
