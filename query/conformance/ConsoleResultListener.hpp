// ConsoleResultListener: prints one progress mark per report on standard
// output ("." pass, "," inspection, "^" skip, "!" failure) under indented
// group headings, keeps a detail block for each failure and inspection,
// and prints the totals (standard output) and the details (standard error)
// at the end. A test is counted once per name: the first outcome other than
// a pass decides its category.
#ifndef VINTREL_CONFORMANCE_CONSOLERESULTLISTENER_HPP
#define VINTREL_CONFORMANCE_CONSOLERESULTLISTENER_HPP

#include <cstdint>
#include <map>
#include <sstream>
#include <string>

#include "conformance/TestSuiteRunner.hpp"

class ConsoleResultListener : public TestSuiteResultListener
{
public:
  ConsoleResultListener();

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

  // Prints the totals and the detail blocks; true when no test failed.
  bool printReport() const;

private:
  // Counts the outcome (letter p, i, s or f) under the test's name and
  // prints its progress mark.
  void count(const TestCase &testCase, char letter, char mark);
  void testCaseToErrorStream(const TestCase &testCase);
  // The block of a failure or inspection: description, actual text under
  // `actualHeader`, the expected texts (when given) and the comment.
  void detailBlock(const TestCase &testCase, bool forInspection, const char *actualHeader,
                   const std::string &actual, const std::list<std::string> *expected,
                   const std::string &comment);

  std::string groupPath;
  std::map<std::string, std::string> caseStatus;
  uint32_t testCount;
  uint32_t passCount;
  uint32_t skipCount;
  uint32_t inspectCount;
  int32_t groupDepth;
  bool lineOpen;
  std::ostringstream details;
};

#endif
