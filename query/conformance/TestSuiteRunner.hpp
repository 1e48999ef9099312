// The three types through which the conformance runner's pieces meet:
// TestCase, the record of one test case (or of one state of an update test
// case) that TestSuiteParser fills; TestSuiteRunner, the base of an
// application's runner, whose comparison operations (TestSuiteRunner.cpp)
// decide each outcome; and TestSuiteResultListener, the interface through
// which outcomes are reported (KnownErrorChecker, ConsoleResultListener,
// XMLReportResultListener).
//
// All text is narrow UTF-8. Runner, parser and listeners hold each other by
// plain pointers and own nothing of each other; the application creates and
// destroys them. The order of the virtual operations below is part of the
// library's binary interface: new ones go at the end.
#ifndef VINTREL_CONFORMANCE_TESTSUITERUNNER_HPP
#define VINTREL_CONFORMANCE_TESTSUITERUNNER_HPP

#include <cstdint>
#include <list>
#include <map>
#include <string>
#include <utility>

class DynamicContext;
class Sequence;

class TestCase
{
public:
  TestCase();
  TestCase(const TestCase &other);
  TestCase &operator=(const TestCase &other);
  ~TestCase();

  std::string caseName;
  std::string caseDescription;
  // The catalog reader sets the three below whenever a test case or a state
  // starts; a default record holds false, false and -1.
  bool isUpdateState;
  bool isStylesheetCase;
  int32_t stateNumber;
  std::string queryLocation;  // URL text of the query or principal stylesheet
  std::string queryText;      // the file's bytes, or "#Not found"
  std::string contextItemSource;
  std::string defaultCollectionId;
  std::string entryTemplateQName;
  std::map<std::string, std::string> uriInputs;
  std::map<std::string, std::string> fileInputs;
  std::map<std::string, std::string> queryInputs;
  std::map<std::string, std::string> stylesheetParams;
  // URL text of an expected-result file to its comparison method; walked in
  // key order by the comparison.
  std::map<std::string, std::string> expectedOutputs;
  std::list<std::pair<std::string, std::string> > moduleImports;
  std::list<std::string> expectedErrorCodes;
};

class TestSuiteResultListener
{
public:
  virtual ~TestSuiteResultListener();

  virtual void reportVersion(const std::string &version, bool isUpdateSuite);
  virtual void startTestGroup(const std::string &name) = 0;
  virtual void endTestGroup() = 0;
  virtual void reportPass(const TestCase &testCase, const std::string &comment) = 0;
  virtual void reportInspect(const TestCase &testCase, const std::string &actualResult,
                             const std::list<std::string> &expectedResults,
                             const std::string &comment) = 0;
  virtual void reportSkip(const TestCase &testCase, const std::string &comment) = 0;
  virtual void reportFail(const TestCase &testCase, const std::string &actualResult,
                          const std::list<std::string> &expectedResults,
                          const std::string &comment) = 0;
  virtual void reportFailNoError(const TestCase &testCase, const std::string &actualResult,
                                 const std::string &comment) = 0;
  virtual void reportFailUnexpectedError(const TestCase &testCase,
                                         const std::string &unexpectedError,
                                         const std::string &comment) = 0;

protected:
  TestSuiteResultListener() {}
  TestSuiteResultListener(const TestSuiteResultListener &) {}
  TestSuiteResultListener &operator=(const TestSuiteResultListener &) { return *this; }
};

class TestSuiteRunner
{
public:
  virtual ~TestSuiteRunner();

  // Elements registered with TestSuiteParser::handleUnknownElement arrive
  // here with their attributes (local name to value).
  virtual void unknownElement(const std::string &name,
                              std::map<std::string, std::string> &attributes);
  virtual void defineSource(const std::string &id, const std::string &fileUrl,
                            const std::string &schema) = 0;
  virtual void defineSchema(const std::string &id, const std::string &fileUrl,
                            const std::string &uri) = 0;
  virtual void defineModule(const std::string &id, const std::string &fileUrl) = 0;
  virtual void addCollection(const std::string &id);
  virtual void addCollectionMember(const std::string &id, const std::string &document) = 0;
  virtual void enterTestGroup(const std::string &name) = 0;
  virtual void leaveTestGroup() = 0;
  // The record is valid during the call only: the reader reuses it.
  virtual void executeTestCase(const TestCase &testCase) = 0;

  // Borrowed, never freed by the runner.
  TestSuiteResultListener *getResultListener() const { return listener; }

protected:
  explicit TestSuiteRunner(TestSuiteResultListener *resultListener) : listener(resultListener) {}
  TestSuiteRunner(const TestSuiteRunner &) = default;
  TestSuiteRunner &operator=(const TestSuiteRunner &) = default;

  // Compares the serialised result of the test (without XML declaration)
  // with its expected outputs and reports exactly one outcome.
  void testResults(const TestCase &testCase, const std::string &actualResult) const;
  // The same for a result the caller has not serialised: `result`'s nodes
  // are written through the namespace fix-up filter, so that each is
  // well-formed with the namespaces it has in scope, and its atomic values
  // as their string values, adjacent ones a space apart. Both borrowed.
  void testResults(const TestCase &testCase, const Sequence &result, DynamicContext *context) const;
  // Matches the full text of the error that the test raised against its
  // expected error codes and reports exactly one outcome.
  void testErrors(const TestCase &testCase, const std::string &actualError) const;

  TestSuiteResultListener *listener;
};

#endif
