// The states behind the handles of Corvane.hpp, for the library's sources
// and its tests; applications see only Corvane.hpp.
//
// ManagerState starts the query engine for as long as any handle lives and
// knows the containers open in it, by name, so that fn:collection finds
// them. ContainerState owns the open B-tree database of one container file
// (XmlContainer.cpp); QueryExpressionState owns a parsed query and
// ResultsState the dynamic context and items of one evaluation
// (XmlQuery.cpp).
#ifndef CORVANE_CORVANESTATE_HPP
#define CORVANE_CORVANESTATE_HPP

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Corvane.hpp"
#include "kestrel48d.h"

#include "context/DynamicContext.hpp"
#include "items/Item.hpp"
#include "simple-api/Vintrel.hpp"
#include "simple-api/XQQuery.hpp"

namespace Corvane {

struct ManagerState
{
  ManagerState();
  ~ManagerState();

  // Started first and stopped last: every engine object of the states
  // below needs the library running.
  Vintrel engine;
  // The containers open through this manager; each entry is removed by its
  // container's destructor. Not owned.
  std::map<std::string, ContainerState *> open;
  // Where putDocument checks that content is well-formed; made on first
  // use.
  std::unique_ptr<DynamicContext> checkContext;
};

struct IndexSpecificationState
{
  bool autoIndexing = true;

  // The record kept in the container file: "auto-indexing on" or
  // "auto-indexing off".
  std::string encode() const;
  // False when `record` is none of the two.
  bool decode(const std::string &record);
};

struct DocumentState
{
  std::string name;
  std::string content;
};

// One container file, open as a B-tree database in a private environment
// of its own for as long as the state lives.
struct ContainerState
{
  // Creates the file; throws XmlException when it exists or cannot be
  // made.
  ContainerState(std::shared_ptr<ManagerState> manager, const std::string &name);
  ~ContainerState();
  ContainerState(const ContainerState &) = delete;
  ContainerState &operator=(const ContainerState &) = delete;

  // The key of the index settings' record. Document names never
  // hold a NUL character, so no document is stored under it.
  static const std::string indexSettingsKey;

  // DB_NOOVERWRITE in `flags` refuses an existing key.
  void put(const std::string &key, const std::string &data, uint32_t flags);
  // False when the key is absent.
  bool get(const std::string &key, std::string &data) const;
  // Calls `visit` with the name and content of each document, in key
  // order. The bytes are valid for the call only.
  void forEachDocument(const std::function<void(const char *name, size_t nameLength, const char *content,
                                                size_t contentLength)> &visit) const;

  std::shared_ptr<ManagerState> manager;
  std::string name;
  DB *db = nullptr;
};

struct QueryContextState
{
  std::shared_ptr<ManagerState> manager;
  XmlQueryContext::ReturnType returnType = XmlQueryContext::ReturnValues;
  XmlQueryContext::EvaluationType evaluationType = XmlQueryContext::Eager;
  XmlDebugListener *listener = nullptr;
};

struct QueryExpressionState
{
  ~QueryExpressionState();

  std::shared_ptr<ManagerState> manager;
  // Owns its static context.
  XQQuery *query = nullptr;
};

struct ResultsState
{
  ~ResultsState();

  std::shared_ptr<QueryExpressionState> expression;
  // The evaluation's dynamic context; the items live in its memory.
  DynamicContext *context = nullptr;
  std::vector<Item::Ptr> items;
};

struct StateAccess
{
  template <class Handle, class State> static Handle make(std::shared_ptr<State> state)
  {
    return Handle(std::move(state));
  }
  template <class Handle> static auto &state(const Handle &handle) { return handle.state_; }
};

// The UTF-8 form of an engine string; empty for null.
std::string utf8(const XMLCh *text);
// The UTF-16 form of UTF-8 text; `what` names the text in the error, for
// text that holds a NUL character or is no UTF-8.
std::u16string wide(const std::string &text, const char *what);
// An XmlException carrying the engine's reason.
XmlException engineFailure(const XQException &e);

} // namespace Corvane

#endif
