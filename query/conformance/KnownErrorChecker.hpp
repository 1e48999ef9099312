// KnownErrorChecker: a result listener that sits in front of another one.
// It holds the tests known to fail (read from and written to a known-errors
// file), turns the outcomes of tests whose entry says "skip" or "pass" into
// skips or passes, forwards every outcome to the wrapped listener, and at
// the end tells which failures were new (unexpected failures) and which
// known failures now pass (unexpected passes).
//
// The known-errors file:
//   <errors>
//     <error id="name" reason="result failure" action="skip" comment="..."/>
//   </errors>
// with `action` and `comment` written only when not empty.
#ifndef VINTREL_CONFORMANCE_KNOWNERRORCHECKER_HPP
#define VINTREL_CONFORMANCE_KNOWNERRORCHECKER_HPP

#include <list>
#include <map>
#include <string>

#include "conformance/TestSuiteRunner.hpp"

class KnownErrorChecker : public TestSuiteResultListener
{
public:
  struct Error {
    std::string reason;   // "result failure", "no error failure", "error failure", "inspect"
    std::string comment;  // shown in place of the runner's comment
    std::string action;   // "skip", "pass" or empty
  };
  typedef std::map<std::string, Error> ErrorMap;

  // `listener` is borrowed and must outlive the checker.
  explicit KnownErrorChecker(TestSuiteResultListener *listener);

  void reportVersion(const std::string &version, bool isUpdateSuite) override;
  void startTestGroup(const std::string &name) override;
  void endTestGroup() override;
  void reportPass(const TestCase &testCase, const std::string &comment) override;
  void reportInspect(const TestCase &testCase, const std::string &actualResult,
                     const std::list<std::string> &expectedResults,
                     const std::string &comment) override;
  void reportSkip(const TestCase &testCase, const std::string &comment) override;
  void reportFail(const TestCase &testCase, const std::string &actualResult,
                  const std::list<std::string> &expectedResults,
                  const std::string &comment) override;
  void reportFailNoError(const TestCase &testCase, const std::string &actualResult,
                         const std::string &comment) override;
  void reportFailUnexpectedError(const TestCase &testCase, const std::string &unexpectedError,
                                 const std::string &comment) override;

  // Merges the file's entries into the known errors. False, with the
  // message on standard output, when the file cannot be read or is not
  // well-formed; what was read before the trouble stays merged.
  bool loadErrors(const std::string &errorFile);
  // Writes the known errors. The file is replaced only once the new content
  // is completely written; false, leaving the old file, otherwise.
  bool saveErrors(const std::string &errorFile) const;

  // Prints the unexpected failures and passes; true when no failure was new.
  bool printReport() const;

private:
  // The shared steps of the three failure reports. True when the failure is
  // to be forwarded (with `comment` possibly replaced by the known one);
  // false when the entry's action has already been forwarded instead.
  bool filterFailure(const TestCase &testCase, const char *reason, std::string &comment);
  // Forwards a skip or pass when the entry's action asks for one.
  bool applyAction(const TestCase &testCase, const Error &entry);

  TestSuiteResultListener *wrappedListener;
  ErrorMap knownErrors;
  ErrorMap fixedErrors;
  std::list<std::string> newFailures;
};

#endif
