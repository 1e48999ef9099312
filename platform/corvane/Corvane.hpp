// Corvane: XML containers kept in files, and queries over them.
//
// A container is one B-tree database file in the working directory that
// holds XML documents under their names, and the container's index
// settings. Queries are XQuery texts; fn:collection with a container's
// name yields the documents of that container. A debug listener attached to
// a query context is told of every step of an evaluation, with the place in
// the query text it belongs to.
//
// Every class but XmlException, XmlDebugListener and XmlStackFrame is a
// handle: copies share one state, so a copy of a container, a context or a
// document names the same object, which lives as long as its last handle.
// The handles a manager made keep its shared state alive.
//
// Every failure of the storage or of the query engine reaches the caller as
// an XmlException.
#ifndef CORVANE_CORVANE_HPP
#define CORVANE_CORVANE_HPP

#include <exception>
#include <memory>
#include <string>

namespace Corvane {

class XmlContainer;
class XmlDocument;
class XmlIndexSpecification;
class XmlQueryContext;
class XmlQueryExpression;
class XmlResults;
class XmlUpdateContext;

struct ManagerState;
struct ContainerState;
struct DocumentState;
struct IndexSpecificationState;
struct QueryContextState;
struct QueryExpressionState;
struct ResultsState;
// Reaches the state behind a handle, inside the library.
struct StateAccess;

// A failure: the storage's error text or the query engine's reason.
class XmlException : public std::exception
{
public:
  explicit XmlException(std::string text);
  ~XmlException() override;

  const char *what() const noexcept override;

private:
  std::string text_;
};

// Where one step of an evaluation stands in the query text. Given to a
// debug listener for the length of one call.
class XmlStackFrame
{
public:
  virtual ~XmlStackFrame();

  // The name the query's places are reported under; never null, empty when
  // the step has no place.
  virtual const char *getQueryFile() const = 0;
  // Counted from 1; 0 when the step has no place.
  virtual int getQueryLine() const = 0;
  virtual int getQueryColumn() const = 0;

protected:
  XmlStackFrame();
};

// Told of an evaluation by the query context it is set on: start and end
// around one evaluation of an expression or clause, enter and exit around
// each piece of its computation, error when the evaluation fails there.
// Every operation does nothing by default. Whatever error does, the failure
// then leaves execute as an XmlException.
class XmlDebugListener
{
public:
  virtual ~XmlDebugListener();

  virtual void start(const XmlStackFrame *stack);
  virtual void end(const XmlStackFrame *stack);
  virtual void enter(const XmlStackFrame *stack);
  virtual void exit(const XmlStackFrame *stack);
  virtual void error(const XmlException &error, const XmlStackFrame *stack);

protected:
  XmlDebugListener();
};

// Settings of a container's indexes.
class XmlIndexSpecification
{
public:
  void setAutoIndexing(bool value);

private:
  friend struct StateAccess;
  explicit XmlIndexSpecification(std::shared_ptr<IndexSpecificationState> state);
  std::shared_ptr<IndexSpecificationState> state_;
};

// Groups changes of a container; changes are made at once.
class XmlUpdateContext
{
private:
  friend struct StateAccess;
  explicit XmlUpdateContext(std::shared_ptr<ManagerState> state);
  std::shared_ptr<ManagerState> state_;
};

// A named XML document, stored with XmlContainer::putDocument.
class XmlDocument
{
public:
  // The document's bytes: XML text.
  void setContent(const std::string &content);
  void setName(const std::string &name);

private:
  friend struct StateAccess;
  explicit XmlDocument(std::shared_ptr<DocumentState> state);
  std::shared_ptr<DocumentState> state_;
};

// A container open in its file. The file is closed when the last handle
// goes.
class XmlContainer
{
public:
  // A copy of the stored index settings.
  XmlIndexSpecification getIndexSpecification() const;
  // Stores `spec` as the container's index settings.
  void setIndexSpecification(const XmlIndexSpecification &spec, XmlUpdateContext &context);
  // Stores the document's content under its name, which must be new to the
  // container, not empty and free of NUL characters; the content must be
  // well-formed XML. `flags` must be 0.
  void putDocument(XmlDocument &document, XmlUpdateContext &context, unsigned int flags);

private:
  friend struct StateAccess;
  explicit XmlContainer(std::shared_ptr<ContainerState> state);
  std::shared_ptr<ContainerState> state_;
};

// What a query is evaluated with: the form of its results, when it is
// evaluated, and the debug listener told of the evaluation.
class XmlQueryContext
{
public:
  enum ReturnType {
    // The results are the values the query returns.
    ReturnValues = 0
  };
  enum EvaluationType {
    // The whole query is evaluated before execute returns.
    Eager = 0
  };

  // Borrowed: the listener must outlive every evaluation with this context;
  // null detaches it.
  void setDebugListener(XmlDebugListener *listener);

private:
  friend struct StateAccess;
  explicit XmlQueryContext(std::shared_ptr<QueryContextState> state);
  std::shared_ptr<QueryContextState> state_;
};

// The items a query returned.
class XmlResults
{
private:
  friend struct StateAccess;
  explicit XmlResults(std::shared_ptr<ResultsState> state);
  std::shared_ptr<ResultsState> state_;
};

// A parsed and analysed query.
class XmlQueryExpression
{
public:
  // Evaluates the query with `context` and its listener. `flags` must be 0.
  XmlResults execute(XmlQueryContext &context, unsigned int flags) const;

private:
  friend struct StateAccess;
  explicit XmlQueryExpression(std::shared_ptr<QueryExpressionState> state);
  std::shared_ptr<QueryExpressionState> state_;
};

// The entry: containers by name in the working directory, documents,
// contexts and queries.
class XmlManager
{
public:
  XmlManager();

  // Non-zero when a container file of that name exists.
  int existsContainer(const std::string &name);
  // Removes the container's file; a file that is no container stays.
  void removeContainer(const std::string &name);
  // A new, empty container file of that name; an existing file or
  // directory of that name is an error.
  XmlContainer createContainer(const std::string &name);

  XmlUpdateContext createUpdateContext();
  XmlDocument createDocument();
  XmlQueryContext createQueryContext(XmlQueryContext::ReturnType returnType,
                                     XmlQueryContext::EvaluationType evaluationType);
  // Parses and analyses XQuery text for evaluation with contexts of this
  // manager.
  XmlQueryExpression prepare(const std::string &query, XmlQueryContext &context);

private:
  friend struct StateAccess;
  std::shared_ptr<ManagerState> state_;
};

} // namespace Corvane

#endif
