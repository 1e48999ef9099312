// StaticAnalysis: what the static analysis records about an expression.
// Here: the variables it reads and whether it reads the focus.
#ifndef VINTREL_AST_STATICANALYSIS_HPP
#define VINTREL_AST_STATICANALYSIS_HPP

#include <xercesc/util/XercesDefs.hpp>

class XPath2MemoryManager;

class StaticAnalysis
{
public:
  // One variable read by the expression; `prev` is the entry added before.
  struct VarEntry
  {
    VarEntry(const XMLCh *u, const XMLCh *n, VarEntry *p) : uri(u), name(n), prev(p) {}

    const XMLCh *uri;
    const XMLCh *name;
    VarEntry *prev;
  };

  // Borrows `memMgr`, which interns the names and holds the list.
  StaticAnalysis(XPath2MemoryManager *memMgr);
  ~StaticAnalysis();

  void contextItemUsed(bool value) { contextItem_ = value; }
  void contextPositionUsed(bool value) { contextPosition_ = value; }
  void contextSizeUsed(bool value) { contextSize_ = value; }
  bool isContextItemUsed() const { return contextItem_; }
  bool isContextPositionUsed() const { return contextPosition_; }
  bool isContextSizeUsed() const { return contextSize_; }
  // The context item, position or size.
  bool areContextFlagsUsed() const { return contextItem_ || contextPosition_ || contextSize_; }

  // Records a variable read (once per name).
  void variableUsed(const XMLCh *namespaceURI, const XMLCh *name);
  // Head of the list, most recent first; null when no variable is read.
  VarEntry *variablesUsed() const { return dynamicVariables_; }

private:
  StaticAnalysis(const StaticAnalysis &);
  StaticAnalysis &operator=(const StaticAnalysis &);

  bool contextItem_;
  bool contextPosition_;
  bool contextSize_;
  VarEntry *dynamicVariables_;
  XPath2MemoryManager *memMgr_;
};

#endif
