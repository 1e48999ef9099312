// Containers: one B-tree database file each, made, written, read and removed
// through the storage engine's C interface.
//
// File format: a B-tree of byte-string keys. A document is stored under its
// name with its content as the data, unchanged. The index settings are
// the record under ContainerState::indexSettingsKey, which starts with a
// NUL byte and so is no document name. A new container holds the record of
// the default settings.
//
// Each open container has a database handle of its own, in the private
// environment the engine gives a handle opened without one; the manager
// keeps one state per open container name, so that no file is open twice.
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>

#include <xercesc/framework/MemBufInputSource.hpp>

#include "CorvaneState.hpp"

#include "exceptions/XQException.hpp"

namespace Corvane {

namespace {

// The last message the storage engine reported on this thread, so that a
// failure can say more than its code.
thread_local std::string lastMessage;

void noteMessage(const DB_ENV *, const char *, const char *message) { lastMessage = message ? message : ""; }

XmlException storageFailure(const std::string &name, int ret)
{
  std::string text = name + ": " + db_strerror(ret);
  if(!lastMessage.empty()) text += " (" + lastMessage + ")";
  lastMessage.clear();
  return XmlException(text);
}

DBT bytes(const std::string &text)
{
  DBT dbt;
  std::memset(&dbt, 0, sizeof(dbt));
  dbt.data = const_cast<char *>(text.data());
  dbt.size = static_cast<uint32_t>(text.size());
  return dbt;
}

// Closes a cursor on every way out of a walk.
struct CursorGuard
{
  DBC *cursor = nullptr;
  ~CursorGuard()
  {
    if(cursor != nullptr) (void)cursor->close(cursor);
  }
};

// A container's name is a file name: not empty (the storage engine would
// make a database in memory) and without NUL (the name would be cut).
void checkContainerName(const std::string &name)
{
  if(name.empty()) throw XmlException("a container needs a name");
  if(name.find('\0') != std::string::npos) throw XmlException("a container name holds no NUL character");
}

} // namespace

const std::string ContainerState::indexSettingsKey("\0index-settings", 15);

ContainerState::ContainerState(std::shared_ptr<ManagerState> managerState, const std::string &containerName)
  : manager(std::move(managerState)), name(containerName)
{
  checkContainerName(name);
  // An existing name is refused here with a message that says what holds
  // it; the exclusive create below closes the race with another creator,
  // so that an old container is never taken for a new one.
  struct stat st;
  if(stat(name.c_str(), &st) == 0)
    throw XmlException(name + (S_ISREG(st.st_mode) ? ": a container of this name exists"
                                                   : ": the name is taken by something that is not a file"));
  if(errno != ENOENT) throw XmlException(name + ": " + std::strerror(errno));

  lastMessage.clear();
  int ret = db_create(&db, nullptr, 0);
  if(ret != 0) {
    db = nullptr;
    throw storageFailure(name, ret);
  }
  db->set_errcall(db, noteMessage);
  ret = db->open(db, nullptr, name.c_str(), nullptr, DB_BTREE, DB_CREATE | DB_EXCL, 0);
  if(ret == 0) {
    try {
      put(indexSettingsKey, IndexSpecificationState().encode(), 0);
    }
    catch(const XmlException &) {
      (void)db->close(db, 0);
      db = nullptr;
      throw;
    }
  }
  if(ret != 0) {
    XmlException failure = storageFailure(name, ret);
    (void)db->close(db, 0);
    db = nullptr;
    throw failure;
  }
  manager->open[name] = this;
}

ContainerState::~ContainerState()
{
  if(db != nullptr) (void)db->close(db, 0);
  auto entry = manager->open.find(name);
  if(entry != manager->open.end() && entry->second == this) manager->open.erase(entry);
}

void ContainerState::put(const std::string &key, const std::string &data, uint32_t flags)
{
  if(key.size() > std::numeric_limits<uint32_t>::max() || data.size() > std::numeric_limits<uint32_t>::max())
    throw XmlException(name + ": a record of more than 4 GiB cannot be stored");
  DBT k = bytes(key), d = bytes(data);
  lastMessage.clear();
  int ret = db->put(db, nullptr, &k, &d, flags);
  if(ret == DB_KEYEXIST) throw XmlException(name + ": a document named \"" + key + "\" exists");
  if(ret != 0) throw storageFailure(name, ret);
}

bool ContainerState::get(const std::string &key, std::string &data) const
{
  DBT k = bytes(key), d;
  std::memset(&d, 0, sizeof(d));
  lastMessage.clear();
  int ret = db->get(db, nullptr, &k, &d, 0);
  if(ret == DB_NOTFOUND) return false;
  if(ret != 0) throw storageFailure(name, ret);
  data.assign(static_cast<const char *>(d.data), d.size);
  return true;
}

void ContainerState::forEachDocument(
  const std::function<void(const char *, size_t, const char *, size_t)> &visit) const
{
  CursorGuard guard;
  lastMessage.clear();
  int ret = db->cursor(db, nullptr, &guard.cursor, 0);
  if(ret != 0) {
    guard.cursor = nullptr;
    throw storageFailure(name, ret);
  }
  DBT k, d;
  std::memset(&k, 0, sizeof(k));
  std::memset(&d, 0, sizeof(d));
  for(ret = guard.cursor->get(guard.cursor, &k, &d, DB_FIRST); ret == 0;
      ret = guard.cursor->get(guard.cursor, &k, &d, DB_NEXT)) {
    const char *key = static_cast<const char *>(k.data);
    if(k.size == indexSettingsKey.size() && std::memcmp(key, indexSettingsKey.data(), k.size) == 0) continue;
    visit(key, k.size, static_cast<const char *>(d.data), d.size);
  }
  if(ret != DB_NOTFOUND) throw storageFailure(name, ret);
}

void XmlManager::removeContainer(const std::string &name)
{
  checkContainerName(name);
  // Removing the file under an open container would leave its handles
  // writing to a file nobody can open again.
  if(state_->open.count(name) != 0) throw XmlException(name + ": the container is open");
  DB *db = nullptr;
  int ret = db_create(&db, nullptr, 0);
  // DB->remove reads the file's metadata first, so a file that is no
  // database is left alone; it frees the handle whatever it returns.
  lastMessage.clear();
  if(ret == 0) {
    db->set_errcall(db, noteMessage);
    ret = db->remove(db, name.c_str(), nullptr, 0);
  }
  if(ret != 0) throw storageFailure(name, ret);
}

XmlContainer::XmlContainer(std::shared_ptr<ContainerState> state) : state_(std::move(state)) {}

XmlIndexSpecification XmlContainer::getIndexSpecification() const
{
  auto spec = std::make_shared<IndexSpecificationState>();
  std::string record;
  if(!state_->get(ContainerState::indexSettingsKey, record) || !spec->decode(record))
    throw XmlException(state_->name + ": the container holds no valid index settings");
  return StateAccess::make<XmlIndexSpecification>(spec);
}

void XmlContainer::setIndexSpecification(const XmlIndexSpecification &spec, XmlUpdateContext &)
{
  state_->put(ContainerState::indexSettingsKey, StateAccess::state(spec)->encode(), 0);
}

void XmlContainer::putDocument(XmlDocument &document, XmlUpdateContext &, unsigned int flags)
{
  const DocumentState &doc = *StateAccess::state(document);
  if(flags != 0) throw XmlException(state_->name + ": putDocument takes no flags");
  if(doc.name.empty()) throw XmlException(state_->name + ": a document needs a name");
  if(doc.name.find('\0') != std::string::npos)
    throw XmlException(state_->name + ": a document name holds no NUL character");

  // Content that does not parse would make every later query over the
  // container fail: it is refused here, with the parser's reason.
  ManagerState &manager = *state_->manager;
  try {
    if(!manager.checkContext) manager.checkContext.reset(Vintrel::createContext());
    const std::u16string id = wide(state_->name + "/" + doc.name, "a document name");
    xercesc::MemBufInputSource source(reinterpret_cast<const XMLByte *>(doc.content.data()), doc.content.size(),
                                      id.c_str(), false);
    manager.checkContext->parseDocument(source);
  }
  catch(const XQException &e) {
    throw engineFailure(e);
  }
  state_->put(doc.name, doc.content, DB_NOOVERWRITE);
}

} // namespace Corvane
