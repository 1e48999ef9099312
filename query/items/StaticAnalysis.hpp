// StaticAnalysis: what static typing knows about one expression: which parts
// of the dynamic context it reads, whether it creates nodes or updates,
// which variables it reads, its static type and the properties of the node
// sequences it returns. Every node holds one; a node's staticTypingImpl
// clears it and rebuilds it from its operands' records.
#ifndef VINTREL_ITEMS_STATICANALYSIS_HPP
#define VINTREL_ITEMS_STATICANALYSIS_HPP

#include <string>

#include <xercesc/util/XercesDefs.hpp>

#include "items/StaticType.hpp"
#include "utils/VintrelExport.h"

class XPath2MemoryManager;

class VINTREL_EXPORT StaticAnalysis
{
public:
  // Properties of the node sequences an expression returns (low seven bits)
  // and the two placeholder marks of variable records.
  enum Properties {
    IN_DOC_ORDER = 0x001,
    DISJOINT = 0x002,
    IN_SUBTREE = 0x004,
    DOCS_GROUPED = 0x008,
    SAME_DOCUMENT = 0x010,
    SINGLE_NODE = 0x020,
    SELF_NODE = 0x040,
    DECLARED_LATER = 0x080,
    UNDECLARED_VAR = 0x100
  };

  // One variable read by the expression; `prev` is the entry added before.
  // Both names are interned, so entries compare by pointer.
  struct VarEntry
  {
    VarEntry(const XMLCh *u, const XMLCh *n, VarEntry *p) : uri(u), name(n), prev(p) {}

    const XMLCh *uri;
    const XMLCh *name;
    VarEntry *prev;
  };

  // Borrows `memMgr`, which interns the names and holds the list.
  StaticAnalysis(XPath2MemoryManager *memMgr);
  // A fresh record, then copy(other).
  StaticAnalysis(const StaticAnalysis &other, XPath2MemoryManager *memMgr);
  // Entries still listed stay with the memory manager.
  ~StaticAnalysis();

  // Every flag false, no properties, the empty type, no variables (the
  // entries are given back).
  void clear();
  // add(o), then o's properties and static type.
  void copy(const StaticAnalysis &o);
  // Sets the first ten flags o has (never possiblyUpdating) and records o's
  // variables.
  void add(const StaticAnalysis &o);
  // add() without the focus flags.
  void addExceptContextFlags(const StaticAnalysis &o);
  // add() without the variable (namespaceURI, name).
  void addExceptVariable(const XMLCh *namespaceURI, const XMLCh *name, const StaticAnalysis &o);

  void contextItemUsed(bool value) { contextItem_ = value; }
  void contextPositionUsed(bool value) { contextPosition_ = value; }
  void contextSizeUsed(bool value) { contextSize_ = value; }
  bool isContextItemUsed() const { return contextItem_; }
  bool isContextPositionUsed() const { return contextPosition_; }
  bool isContextSizeUsed() const { return contextSize_; }
  // The context item, position or size.
  bool areContextFlagsUsed() const { return contextItem_ || contextPosition_ || contextSize_; }

  void currentTimeUsed(bool value) { currentTime_ = value; }
  void implicitTimezoneUsed(bool value) { implicitTimezone_ = value; }
  void availableDocumentsUsed(bool value) { availableDocuments_ = value; }
  void availableCollectionsUsed(bool value) { availableCollections_ = value; }
  bool areDocsOrCollectionsUsed() const { return availableDocuments_ || availableCollections_; }

  void forceNoFolding(bool value) { forceNoFolding_ = value; }
  bool isNoFoldingForced() const { return forceNoFolding_; }
  void creative(bool value) { creative_ = value; }
  bool isCreative() const { return creative_; }
  void updating(bool value) { updating_ = value; }
  bool isUpdating() const { return updating_; }
  void possiblyUpdating(bool value) { possiblyUpdating_ = value; }
  bool isPossiblyUpdating() const { return possiblyUpdating_; }

  // Records a variable read (once per name).
  void variableUsed(const XMLCh *namespaceURI, const XMLCh *name);
  // Removes the variable; false when it was not listed.
  bool removeVariable(const XMLCh *namespaceURI, const XMLCh *name);
  bool isVariableUsed(const XMLCh *namespaceURI, const XMLCh *name) const;
  // Head of the list, most recent first; null when no variable is read.
  VarEntry *variablesUsed() const { return dynamicVariables_; }

  // Any flag but the two updating ones, or any variable: the expression
  // cannot be evaluated before run time.
  bool isUsed() const;
  bool isUsedExceptContextFlags() const;

  unsigned int getProperties() const { return properties_; }
  void setProperties(unsigned int props) { properties_ = props; }

  const StaticType &getStaticType() const { return staticType_; }
  StaticType &getStaticType() { return staticType_; }

  // Thirteen lines for debugging: the flags, the variables and the type.
  std::string toString() const;

private:
  StaticAnalysis(const StaticAnalysis &);
  StaticAnalysis &operator=(const StaticAnalysis &);

  void mergeVariables(const StaticAnalysis &o, const XMLCh *exceptURI, const XMLCh *exceptName);

  bool contextItem_;
  bool contextPosition_;
  bool contextSize_;
  bool currentTime_;
  bool implicitTimezone_;
  bool availableDocuments_;
  bool availableCollections_;
  bool forceNoFolding_;
  bool creative_;
  bool updating_;
  bool possiblyUpdating_;
  unsigned int properties_;
  StaticType staticType_;
  VarEntry *dynamicVariables_;
  XPath2MemoryManager *memMgr_;
};

#endif
