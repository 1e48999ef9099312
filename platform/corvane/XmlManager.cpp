// XmlManager and the small handles it makes: documents, update contexts,
// index settings and the exception. Containers are in
// XmlContainer.cpp, queries in XmlQuery.cpp.
#include <sys/stat.h>

#include <utility>

#include <xercesc/util/TransService.hpp>
#include <xercesc/util/XMLException.hpp>

#include "CorvaneState.hpp"

#include "exceptions/XQException.hpp"

namespace Corvane {

XmlException::XmlException(std::string text) : text_(std::move(text)) {}

XmlException::~XmlException() {}

const char *XmlException::what() const noexcept { return text_.c_str(); }

// Null gives an empty string. The transcoder owns its buffer, so the bytes are copied out by
// length before it goes.
std::string utf8(const XMLCh *text)
{
  if(text == nullptr) return std::string();
  xercesc::TranscodeToStr out(text, "UTF-8");
  return std::string(reinterpret_cast<const char *>(out.str()), out.length());
}

std::u16string wide(const std::string &text, const char *what)
{
  // Callers such as prepare pass the result on as a NUL-terminated pointer, so an embedded NUL
  // would cut the text short.
  if(text.find('\0') != std::string::npos) throw XmlException(std::string(what) + " holds a NUL character");
  if(text.empty()) return std::u16string();
  try {
    xercesc::TranscodeFromStr in(reinterpret_cast<const XMLByte *>(text.data()), text.size(), "UTF-8");
    return std::u16string(in.str(), in.length());
  }
  catch(const xercesc::XMLException &) {
    throw XmlException(std::string(what) + " is not UTF-8 text");
  }
}

XmlException engineFailure(const XQException &e) { return XmlException(utf8(e.getError())); }

ManagerState::ManagerState() {}

// Each ContainerState shares ownership of its manager, so no container is still registered in
// `open` when this runs.
ManagerState::~ManagerState()
{
  // Goes before the engine stops.
  checkContext.reset();
}

// These strings are stored in container files and decode matches them exactly; with other wording,
// getIndexSpecification would throw for containers already written.
std::string IndexSpecificationState::encode() const
{
  return autoIndexing ? "auto-indexing on" : "auto-indexing off";
}

// An unknown record leaves autoIndexing as it was.
bool IndexSpecificationState::decode(const std::string &record)
{
  if(record == "auto-indexing on") autoIndexing = true;
  else if(record == "auto-indexing off") autoIndexing = false;
  else return false;
  return true;
}

XmlIndexSpecification::XmlIndexSpecification(std::shared_ptr<IndexSpecificationState> state)
  : state_(std::move(state))
{
}

// Changes the setting in memory only; XmlContainer::setIndexSpecification writes it to the file.
void XmlIndexSpecification::setAutoIndexing(bool value) { state_->autoIndexing = value; }

XmlUpdateContext::XmlUpdateContext(std::shared_ptr<ManagerState> state) : state_(std::move(state)) {}

XmlDocument::XmlDocument(std::shared_ptr<DocumentState> state) : state_(std::move(state)) {}

void XmlDocument::setContent(const std::string &content) { state_->content = content; }

// Nothing is checked here: putDocument refuses an empty name or one with a NUL.
void XmlDocument::setName(const std::string &name) { state_->name = name; }

XmlManager::XmlManager()
{
  try {
    state_ = std::make_shared<ManagerState>();
  }
  catch(const XQException &e) {
    throw engineFailure(e);
  }
}

int XmlManager::existsContainer(const std::string &name)
{
  struct stat st;
  // The NUL test comes first because c_str() would cut "a\0b" to "a" and test the wrong file. A
  // directory gives 0, though createContainer refuses its name too.
  return name.find('\0') == std::string::npos && stat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? 1 : 0;
}

XmlContainer XmlManager::createContainer(const std::string &name)
{
  // The ContainerState constructor creates the file, throws if the name is taken, and registers
  // itself in the manager's `open` map.
  return StateAccess::make<XmlContainer>(std::make_shared<ContainerState>(state_, name));
}

XmlUpdateContext XmlManager::createUpdateContext() { return StateAccess::make<XmlUpdateContext>(state_); }

XmlDocument XmlManager::createDocument()
{
  return StateAccess::make<XmlDocument>(std::make_shared<DocumentState>());
}

} // namespace Corvane
