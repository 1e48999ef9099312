// The known-error filter and its file (KnownErrorChecker.hpp).

#include "conformance/KnownErrorChecker.hpp"

#include <cerrno>
#include <cstdio>
#include <iostream>
#include <sstream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <xercesc/framework/LocalFileInputSource.hpp>
#include <xercesc/parsers/SAXParser.hpp>
#include <xercesc/sax/AttributeList.hpp>
#include <xercesc/sax/HandlerBase.hpp>
#include <xercesc/sax/SAXParseException.hpp>
#include <xercesc/util/XMLException.hpp>

#include "conformance/ConformanceText.hpp"
#include "utils/UTF8Str.hpp"
#include "utils/XStr.hpp"

using namespace xercesc;

namespace {

// Fills the map from every `error` element, wherever it stands. As error
// handler it keeps HandlerBase's fatalError, which throws, so that a file
// that is missing or not well-formed ends the read with an error instead
// of passing for a shorter list.
class ErrorFileHandler : public HandlerBase
{
public:
  // The map is borrowed: loadErrors passes the checker's own knownErrors, so entries land there
  // while the file is still being parsed.
  explicit ErrorFileHandler(KnownErrorChecker::ErrorMap *errors) : errors_(errors) {}

  void startElement(const XMLCh *const name, AttributeList &attributes) override
  {
    if (!XMLString::equals(name, XStr("error").str())) return;
    // Indexing the map creates the entry or finds an existing one. When an id occurs twice, or was
    // loaded before, the later element replaces all three fields of the earlier one.
    KnownErrorChecker::Error &entry = (*errors_)[value(attributes, "id")];
    entry.reason = value(attributes, "reason");
    entry.comment = value(attributes, "comment");
    entry.action = value(attributes, "action");
  }

private:
  // Returns a copy, since the converted name and value last only as long as this call.
  static std::string value(AttributeList &attributes, const char *name)
  {
    XStr n(name);
    UTF8Str v(attributes.getValue(n.str()));
    return v.str();
  }

  KnownErrorChecker::ErrorMap *errors_;
};

// Writes all of `data` to the descriptor, retrying short writes.
bool writeAll(int fd, const std::string &data)
{
  const char *p = data.data();
  std::string::size_type left = data.size();
  while (left != 0) {
    ssize_t n = ::write(fd, p, left);
    // An interrupted call has written nothing, so the same range is tried again. A zero return
    // with bytes still left counts as failure, which keeps the loop from spinning without
    // progress.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    // With 10 bytes to write and 4 accepted, p moves on by 4 and 6 remain. Empty data never enters
    // the loop and succeeds.
    p += n;
    left -= static_cast<std::string::size_type>(n);
  }
  return true;
}

// The permissions a newly created file would get: those of the file being
// replaced, or the usual ones under the process's umask.
mode_t replacementMode(const std::string &target)
{
  struct stat st;
  // The mask drops the file type bits of st_mode and keeps the permission, set-id and sticky bits,
  // which is the part fchmod takes.
  if (::stat(target.c_str(), &st) == 0) return st.st_mode & 07777;
  // The mask can be read only by setting it, so it is set to 0 and put back at once. With a mask
  // of 022 the result is 0644.
  mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

}  // namespace

KnownErrorChecker::KnownErrorChecker(TestSuiteResultListener *listener)
  : wrappedListener(listener)
{
}

// Version and group events pass straight through. Only passes, inspections and failures touch the
// checker's maps.
void KnownErrorChecker::reportVersion(const std::string &version, bool isUpdateSuite)
{
  wrappedListener->reportVersion(version, isUpdateSuite);
}

void KnownErrorChecker::startTestGroup(const std::string &name)
{
  wrappedListener->startTestGroup(name);
}

void KnownErrorChecker::endTestGroup() { wrappedListener->endTestGroup(); }

// A test the runner skips keeps its known entry, so saveErrors still writes it and it does not
// count as fixed.
void KnownErrorChecker::reportSkip(const TestCase &testCase, const std::string &comment)
{
  wrappedListener->reportSkip(testCase, comment);
}

// A pass moves the test's entry from knownErrors to fixedErrors, which drops it from the saved
// file and lists it in printReport. Entries with reason "inspect" stay, as they record no failure.
// The entry's action is not consulted here.
void KnownErrorChecker::reportPass(const TestCase &testCase, const std::string &comment)
{
  ErrorMap::iterator known = knownErrors.find(testCase.caseName);
  if (known != knownErrors.end() && known->second.reason != "inspect") {
    // Copied before the erase, which invalidates the iterator.
    fixedErrors[known->first] = known->second;
    knownErrors.erase(known);
  }
  wrappedListener->reportPass(testCase, comment);
}

// Calls the wrapped listener directly, not this class's own reportPass, so an entry whose action
// is "pass" stays in knownErrors instead of moving to fixedErrors. An empty or other action
// returns false and the caller goes on with its normal report.
bool KnownErrorChecker::applyAction(const TestCase &testCase, const Error &entry)
{
  if (entry.action == "skip") {
    wrappedListener->reportSkip(testCase, entry.comment);
    return true;
  }
  if (entry.action == "pass") {
    wrappedListener->reportPass(testCase, entry.comment);
    return true;
  }
  return false;
}

// An inspection is recorded as an entry but never added to newFailures, so it cannot make
// printReport return false.
void KnownErrorChecker::reportInspect(const TestCase &testCase, const std::string &actualResult,
                                      const std::list<std::string> &expectedResults,
                                      const std::string &comment)
{
  std::string c = comment;
  ErrorMap::iterator known = knownErrors.find(testCase.caseName);
  if (known != knownErrors.end()) {
    if (!known->second.comment.empty()) c = known->second.comment;
    if (applyAction(testCase, known->second)) return;
  }
  // Reuses the entry if there is one, so a former failure reason becomes "inspect" while the
  // action text is kept. The entry is left unchanged when applyAction has already reported the
  // test.
  Error &entry = knownErrors[testCase.caseName];
  entry.reason = "inspect";
  entry.comment = c;
  wrappedListener->reportInspect(testCase, actualResult, expectedResults, c);
}

// Looks the test up among the known errors, then among those fixed in this run, and otherwise
// records it as new. A new failure also gets an entry at the end, so a second failure of the same
// name is found as known and not listed twice.
bool KnownErrorChecker::filterFailure(const TestCase &testCase, const char *reason,
                                      std::string &comment)
{
  const std::string &name = testCase.caseName;
  ErrorMap::iterator known = knownErrors.find(name);
  if (known == knownErrors.end()) {
    // A test that passed earlier in this run (an earlier state of an
    // update test) and now fails is known again, not new.
    ErrorMap::iterator fixed = fixedErrors.find(name);
    if (fixed != fixedErrors.end()) {
      // The name was just found missing from knownErrors, so the insertion takes place and yields
      // the restored entry, with its comment and action. For an update test that passes in one
      // state and fails in the next, the entry thus moves out and back.
      known = knownErrors.insert(*fixed).first;
      fixedErrors.erase(fixed);
    } else {
      newFailures.push_back(name);
    }
  }
  if (known != knownErrors.end()) {
    if (!known->second.comment.empty()) comment = known->second.comment;
    // Returns before the entry is rewritten, so a skipped or passed failure keeps the reason it
    // had.
    if (applyAction(testCase, known->second)) return false;
  }
  Error &entry = knownErrors[name];
  entry.reason = reason;
  entry.comment = comment;
  return true;
}

void KnownErrorChecker::reportFail(const TestCase &testCase, const std::string &actualResult,
                                   const std::list<std::string> &expectedResults,
                                   const std::string &comment)
{
  // A local copy, because filterFailure may replace the text with the known comment.
  std::string c = comment;
  if (filterFailure(testCase, "result failure", c))
    wrappedListener->reportFail(testCase, actualResult, expectedResults, c);
}

void KnownErrorChecker::reportFailNoError(const TestCase &testCase,
                                          const std::string &actualResult,
                                          const std::string &comment)
{
  std::string c = comment;
  if (filterFailure(testCase, "no error failure", c))
    wrappedListener->reportFailNoError(testCase, actualResult, c);
}

void KnownErrorChecker::reportFailUnexpectedError(const TestCase &testCase,
                                                  const std::string &unexpectedError,
                                                  const std::string &comment)
{
  std::string c = comment;
  if (filterFailure(testCase, "error failure", c))
    wrappedListener->reportFailUnexpectedError(testCase, unexpectedError, c);
}

bool KnownErrorChecker::printReport() const
{
  // With nothing unexpected, nothing is printed. Unexpected passes alone are printed but still
  // give true: 0 new failures and 2 fixed entries make a report and a true result.
  if (newFailures.empty() && fixedErrors.empty()) return true;
  std::cout << conformance::STAR_LINE << std::endl;
  if (!newFailures.empty()) {
    std::cout << newFailures.size() << " unexpected failures:" << std::endl;
    for (const std::string &name : newFailures) std::cout << '\t' << name << std::endl;
  }
  if (!fixedErrors.empty()) {
    std::cout << fixedErrors.size() << " unexpected passes:" << std::endl;
    for (const auto &fixed : fixedErrors) std::cout << '\t' << fixed.first << std::endl;
  }
  return newFailures.empty();
}

bool KnownErrorChecker::loadErrors(const std::string &errorFile)
{
  ErrorFileHandler handler(&knownErrors);
  SAXParser parser;
  parser.setDocumentHandler(&handler);
  // The same object serves both roles: it collects the entries, and its throwing fatalError is
  // what turns a broken file into a false result.
  parser.setErrorHandler(&handler);
  try {
    XStr path(errorFile.c_str());
    LocalFileInputSource source(path.str());
    parser.parse(source);
    return true;
  } catch (const XMLException &e) {
    UTF8Str message(e.getMessage());
    std::cout << "Error while reading error file: " << message.str() << std::endl;
  } catch (const SAXParseException &e) {
    UTF8Str message(e.getMessage());
    std::cout << "Error while reading error file: " << message.str() << std::endl;
  }
  return false;
}

// By the time a run is over, the map includes the new failures and lacks the fixed ones, so the
// saved file describes that run. Being a sorted map, it writes entries in name order whatever the
// order of the tests.
bool KnownErrorChecker::saveErrors(const std::string &errorFile) const
{
  std::ostringstream out;
  out << "<errors>\n";
  for (const auto &known : knownErrors) {
    out << "  <error";
    conformance::writeXmlAttribute(out, "id", known.first);
    conformance::writeXmlAttribute(out, "reason", known.second.reason);
    if (!known.second.action.empty())
      conformance::writeXmlAttribute(out, "action", known.second.action);
    if (!known.second.comment.empty())
      conformance::writeXmlAttribute(out, "comment", known.second.comment);
    out << "/>\n";
  }
  out << "</errors>\n";

  // The new content goes to a file beside the old one, which it replaces
  // only once it is written, synced and closed: a full disk or a failed
  // write leaves the old file as it was.
  std::string temp = errorFile + ".XXXXXX";
  // mkstemp overwrites the X characters in place, so it needs the string's own writable buffer;
  // temp then holds the real name for rename and unlink. Sharing the target's directory lets
  // rename replace the file in one step.
  int fd = ::mkstemp(&temp[0]);
  if (fd < 0) return false;
  // mkstemp creates the file for its owner only, so the mode is set explicitly. The data is synced
  // before the rename, so that the target's name does not come to refer to content not yet on
  // disk.
  bool ok = ::fchmod(fd, replacementMode(errorFile)) == 0 && writeAll(fd, out.str()) &&
            ::fsync(fd) == 0;
  // close stands first in the condition so that the descriptor is released even when an earlier
  // step failed.
  ok = ::close(fd) == 0 && ok;
  ok = ok && ::rename(temp.c_str(), errorFile.c_str()) == 0;
  // After a successful rename the temporary name no longer exists, so only the failure path
  // removes it.
  if (!ok) ::unlink(temp.c_str());
  return ok;
}
