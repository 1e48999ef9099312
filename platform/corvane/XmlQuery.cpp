// Queries: query contexts, prepared expressions and their evaluation.
//
// prepare parses the text with the engine's debug hooks in place, so that a
// listener set on a context sees every expression and clause; without one
// the hooks only pass calls on. execute evaluates the query in a dynamic
// context of its own, in which
//  - a resolver (ContainerResolver) answers fn:collection with the name of
//    a container open in the manager: the container's documents, read from
//    its file and parsed into the engine's document model;
//  - a bridge (ListenerBridge) hands each call of the engine's debug
//    listener on to the context's XmlDebugListener, with the frame's place
//    in the query text (FrameView).
// Every item is pulled before execute returns, so every listener call is
// made during execute, and the results keep the dynamic context the items
// live in.
#include <climits>
#include <string>
#include <utility>

#include <xercesc/framework/MemBufInputSource.hpp>

#include "CorvaneState.hpp"

#include "ast/LocationInfo.hpp"
#include "context/URIResolver.hpp"
#include "debug/DebugListener.hpp"
#include "debug/StackFrame.hpp"
#include "exceptions/ExceptionClasses.hpp"
#include "runtime/Result.hpp"

namespace Corvane {

namespace {

// The name the places of a prepared query are reported under.
const XMLCh queryFile[] = u"query";

// An engine frame as the listener sees it, for one call.
class FrameView : public XmlStackFrame
{
public:
  FrameView(const StackFrame *frame, const char *file) : file_(file)
  {
    const LocationInfo *location = frame != nullptr ? frame->getLocationInfo() : nullptr;
    if(location != nullptr) {
      line_ = toInt(location->getLine());
      column_ = toInt(location->getColumn());
    }
  }

  const char *getQueryFile() const override { return file_; }
  int getQueryLine() const override { return line_; }
  int getQueryColumn() const override { return column_; }

private:
  static int toInt(unsigned int value) { return value > INT_MAX ? INT_MAX : static_cast<int>(value); }

  const char *file_;
  int line_ = 0;
  int column_ = 0;
};

// Hands the engine's listener calls on to an XmlDebugListener. The default
// error handling then throws the error on, so that it leaves execute.
class ListenerBridge : public DebugListener
{
public:
  explicit ListenerBridge(XmlDebugListener *listener) : listener_(listener) {}

  // Eager evaluation: each expression's evaluation is whole between its
  // enter and exit, so the calls of the expressions it uses nest inside.
  bool doLazyEvaluation() const override { return false; }

  void start(const StackFrame *frame, const DynamicContext *) override
  {
    FrameView view(frame, fileOf(frame));
    listener_->start(&view);
  }
  void end(const StackFrame *frame, const DynamicContext *) override
  {
    FrameView view(frame, fileOf(frame));
    listener_->end(&view);
  }
  void enter(const StackFrame *frame, const DynamicContext *) override
  {
    FrameView view(frame, fileOf(frame));
    listener_->enter(&view);
  }
  void exit(const StackFrame *frame, const DynamicContext *) override
  {
    FrameView view(frame, fileOf(frame));
    listener_->exit(&view);
  }
  void error(const XQException &e, const StackFrame *frame, const DynamicContext *context) override
  {
    FrameView view(frame, fileOf(frame));
    listener_->error(engineFailure(e), &view);
    DebugListener::error(e, frame, context);
  }

private:
  // The frame's file as UTF-8. Frames of one query share their file's
  // pooled string, so the last one transcoded is kept.
  const char *fileOf(const StackFrame *frame)
  {
    const LocationInfo *location = frame != nullptr ? frame->getLocationInfo() : nullptr;
    const XMLCh *file = location != nullptr ? location->getFile() : nullptr;
    if(file != lastFile_) {
      lastFile_ = file;
      lastFileText_ = utf8(file);
    }
    return lastFileText_.c_str();
  }

  XmlDebugListener *listener_;
  const XMLCh *lastFile_ = nullptr;
  std::string lastFileText_;
};

// fn:collection over the containers open in a manager. Other URIs, and
// the other requests, are left to the context's other resolvers.
class ContainerResolver : public URIResolver
{
public:
  explicit ContainerResolver(const ManagerState &manager) : manager_(manager) {}

  bool resolveDocument(Sequence &, const XMLCh *, DynamicContext *, const QueryPathNode *) override { return false; }
  bool resolveDefaultCollection(Sequence &, DynamicContext *, const QueryPathNode *) override { return false; }
  bool putDocument(const Node::Ptr &, const XMLCh *, DynamicContext *) override { return false; }

  bool resolveCollection(Sequence &result, const XMLCh *uri, DynamicContext *context,
                         const QueryPathNode *projection) override
  {
    auto found = manager_.open.find(utf8(uri));
    if(found == manager_.open.end()) return false;
    const ContainerState &container = *found->second;
    try {
      container.forEachDocument([&](const char *name, size_t nameLength, const char *content, size_t length) {
        const std::u16string id = wide(container.name + "/" + std::string(name, nameLength), "a document name");
        xercesc::MemBufInputSource source(reinterpret_cast<const XMLByte *>(content), length, id.c_str(), false);
        result.addItem(context->parseDocument(source, nullptr, projection));
      });
    }
    catch(const XmlException &e) {
      // A storage failure reaches the query as the engine's own error for
      // a collection that cannot be read, and from there the caller.
      const std::u16string reason = wide(std::string(e.what()) + " [err:FODC0002]", "a storage error");
      throw FunctionException(u"ContainerResolver::resolveCollection", reason.c_str(), nullptr, __FILE__,
                              __LINE__);
    }
    return true;
  }

private:
  const ManagerState &manager_;
};

// Takes the bridge off the context on every way out of an evaluation.
struct ListenerDetach
{
  DynamicContext *context;
  ~ListenerDetach() { context->setDebugListener(nullptr); }
};

} // namespace

XmlStackFrame::XmlStackFrame() {}

XmlStackFrame::~XmlStackFrame() {}

XmlDebugListener::XmlDebugListener() {}

XmlDebugListener::~XmlDebugListener() {}

void XmlDebugListener::start(const XmlStackFrame *) {}

void XmlDebugListener::end(const XmlStackFrame *) {}

void XmlDebugListener::enter(const XmlStackFrame *) {}

void XmlDebugListener::exit(const XmlStackFrame *) {}

void XmlDebugListener::error(const XmlException &, const XmlStackFrame *) {}

QueryExpressionState::~QueryExpressionState() { delete query; }

ResultsState::~ResultsState()
{
  items.clear();
  delete context;
}

XmlQueryContext::XmlQueryContext(std::shared_ptr<QueryContextState> state) : state_(std::move(state)) {}

void XmlQueryContext::setDebugListener(XmlDebugListener *listener) { state_->listener = listener; }

XmlResults::XmlResults(std::shared_ptr<ResultsState> state) : state_(std::move(state)) {}

XmlQueryExpression::XmlQueryExpression(std::shared_ptr<QueryExpressionState> state) : state_(std::move(state)) {}

XmlResults XmlQueryExpression::execute(XmlQueryContext &context, unsigned int flags) const
{
  if(flags != 0) throw XmlException("execute takes no flags");
  const QueryContextState &settings = *StateAccess::state(context);
  auto results = std::make_shared<ResultsState>();
  results->expression = state_;
  try {
    results->context = state_->query->createDynamicContext();
    DynamicContext *dynamic = results->context;
    dynamic->registerURIResolver(new ContainerResolver(*state_->manager), true);
    // The bridge outlives the lazy results, whose ends it reports.
    ListenerBridge bridge(settings.listener);
    ListenerDetach detach{dynamic};
    if(settings.listener != nullptr) dynamic->setDebugListener(&bridge);
    Result result = state_->query->execute(dynamic);
    for(Item::Ptr item = result->next(dynamic); item.notNull(); item = result->next(dynamic))
      results->items.push_back(item);
  }
  catch(const XQException &e) {
    throw engineFailure(e);
  }
  return StateAccess::make<XmlResults>(results);
}

XmlQueryContext XmlManager::createQueryContext(XmlQueryContext::ReturnType returnType,
                                               XmlQueryContext::EvaluationType evaluationType)
{
  if(returnType != XmlQueryContext::ReturnValues) throw XmlException("unknown return type");
  if(evaluationType != XmlQueryContext::Eager) throw XmlException("unknown evaluation type");
  auto state = std::make_shared<QueryContextState>();
  state->manager = state_;
  state->returnType = returnType;
  state->evaluationType = evaluationType;
  return StateAccess::make<XmlQueryContext>(state);
}

XmlQueryExpression XmlManager::prepare(const std::string &query, XmlQueryContext &context)
{
  if(StateAccess::state(context)->manager != state_)
    throw XmlException("the query context belongs to another manager");
  const std::u16string text = wide(query, "the query text");
  auto state = std::make_shared<QueryExpressionState>();
  state->manager = state_;
  try {
    // The query owns the context it is parsed in, also when parsing fails.
    state->query = Vintrel::parse(text.c_str(), Vintrel::createContext(), queryFile, Vintrel::INSERT_DEBUG_HOOKS);
  }
  catch(const XQException &e) {
    throw engineFailure(e);
  }
  return StateAccess::make<XmlQueryExpression>(state);
}

} // namespace Corvane
