// The console listener (ConsoleResultListener.hpp).

#include "conformance/ConsoleResultListener.hpp"

#include <iostream>

#include "conformance/ConformanceText.hpp"

// Turns the reports of a test run into progress marks, totals and a deferred list of details.
// Group calls maintain the indentation and the colon-joined path that detail blocks print, so each
// report has to arrive while its group is open. Every report goes through count, which keeps one
// status per case name and adjusts the totals; failures and inspections also append a block to the
// `details` buffer. printReport comes last and derives the failures from the other totals.
ConsoleResultListener::ConsoleResultListener()
  : testCount(0), passCount(0), skipCount(0), inspectCount(0), groupDepth(0), lineOpen(false)
{
}

void ConsoleResultListener::startTestGroup(const std::string &name)
{
  // Ends the heading line of the enclosing group, which is still open when a nested group starts.
  if (lineOpen) std::cout << '\n';
  // The depth is clamped at zero because a negative value cast to size_t would ask for an enormous
  // string.
  std::cout << std::string(2 * static_cast<size_t>(groupDepth > 0 ? groupDepth : 0), ' ') << name
            << ": " << std::flush;
  ++groupDepth;
  lineOpen = true;
  if (!groupPath.empty()) groupPath += ':';
  groupPath += name;
}

void ConsoleResultListener::endTestGroup()
{
  if (lineOpen) std::cout << '\n';
  --groupDepth;
  lineOpen = false;
  // Drops the last path part: "A:B" becomes "A", and "A", which has no colon, becomes empty.
  std::string::size_type colon = groupPath.rfind(':');
  groupPath.erase(colon == std::string::npos ? 0 : colon);
}

// A later report can move a case out of the passes but not back, nor from one other category to
// another. Reports p, f, p for one name leave testCount at 1, passCount at 0 and the status "f".
// The mark is printed for each report, whether or not the totals change.
void ConsoleResultListener::count(const TestCase &testCase, char letter, char mark)
{
  auto status = caseStatus.find(testCase.caseName);
  if (status == caseStatus.end()) {
    caseStatus[testCase.caseName] = std::string(1, letter);
    ++testCount;
    if (letter == 'p') ++passCount;
    if (letter == 'i') ++inspectCount;
    if (letter == 's') ++skipCount;
  } else if (status->second == "p" && letter != 'p') {
    // The case leaves the passes before it joins another category, so it is never in two totals.
    // Letter f has no counter of its own; printReport finds failures by subtraction.
    --passCount;
    if (letter == 's') ++skipCount;
    if (letter == 'i') ++inspectCount;
    status->second = std::string(1, letter);
  }
  std::cout << mark << std::flush;
}

// Writes to the `details` buffer, not to the error stream itself; the text appears when
// printReport runs.
void ConsoleResultListener::testCaseToErrorStream(const TestCase &t)
{
  details << "* Test-case '" << groupPath << ":" << t.caseName << "':\n";
  details << "* Query URL: " << t.queryLocation << '\n';
  if (!t.contextItemSource.empty()) details << "* Context Item: " << t.contextItemSource << '\n';
  if (!t.defaultCollectionId.empty())
    details << "* Default collection: " << t.defaultCollectionId << '\n';
  for (const auto &i : t.fileInputs) details << "* Input: " << i.first << " -> " << i.second << '\n';
  for (const auto &i : t.uriInputs)
    details << "* Input URI: " << i.first << " -> " << i.second << '\n';
  for (const auto &i : t.queryInputs)
    details << "* Variable: " << i.first << " -> " << i.second << '\n';
  for (const auto &m : t.moduleImports)
    details << "* Module: " << m.first << " -> " << m.second << '\n';
  // Outputs are printed second member first, the reverse of the pairs above.
  for (const auto &o : t.expectedOutputs)
    details << "* Output: " << o.second << " -> " << o.first << '\n';
  if (!t.expectedErrorCodes.empty()) {
    details << "* Errors:";
    for (const std::string &code : t.expectedErrorCodes) details << ' ' << code;
    details << '\n';
  }
  details << "\n********** Query: **********\n" << t.queryText << "\n";
}

void ConsoleResultListener::detailBlock(const TestCase &testCase, bool forInspection,
                                        const char *actualHeader, const std::string &actual,
                                        const std::list<std::string> *expected,
                                        const std::string &comment)
{
  details << conformance::STAR_LINE << '\n';
  if (forInspection) details << "* For inspection:\n";
  testCaseToErrorStream(testCase);
  details << actualHeader << '\n' << actual << "\n\n";
  // A null list means that the outcome has no expected texts to show; an empty list prints nothing
  // either.
  if (expected != nullptr)
    for (const std::string &e : *expected)
      details << "********** Expected result: **********\n" << e << "\n\n";
  if (!comment.empty()) details << "********** Comment: **********\n" << comment << "\n\n";
}

namespace {
const char *const ACTUAL_RESULT = "********** Actual result: **********";
const char *const ACTUAL_ERROR = "********** Actual error: **********";
}  // namespace

void ConsoleResultListener::reportPass(const TestCase &testCase, const std::string &)
{
  count(testCase, 'p', '.');
}

void ConsoleResultListener::reportSkip(const TestCase &testCase, const std::string &)
{
  count(testCase, 's', '^');
}

void ConsoleResultListener::reportInspect(const TestCase &testCase, const std::string &actualResult,
                                          const std::list<std::string> &expectedResults,
                                          const std::string &comment)
{
  count(testCase, 'i', ',');
  detailBlock(testCase, true, ACTUAL_RESULT, actualResult, &expectedResults, comment);
}

void ConsoleResultListener::reportFail(const TestCase &testCase, const std::string &actualResult,
                                       const std::list<std::string> &expectedResults,
                                       const std::string &comment)
{
  count(testCase, 'f', '!');
  detailBlock(testCase, false, ACTUAL_RESULT, actualResult, &expectedResults, comment);
}

void ConsoleResultListener::reportFailNoError(const TestCase &testCase,
                                              const std::string &actualResult,
                                              const std::string &comment)
{
  // Counted like any other failure; the null argument leaves out the expected-result section.
  count(testCase, 'f', '!');
  detailBlock(testCase, false, ACTUAL_RESULT, actualResult, nullptr, comment);
}

void ConsoleResultListener::reportFailUnexpectedError(const TestCase &testCase,
                                                      const std::string &unexpectedError,
                                                      const std::string &comment)
{
  count(testCase, 'f', '!');
  detailBlock(testCase, false, ACTUAL_ERROR, unexpectedError, nullptr, comment);
}

bool ConsoleResultListener::printReport() const
{
  // The unsigned subtraction cannot wrap, because count puts each case in at most one of the three
  // subtracted totals. With 10 tests, 6 passed, 1 skipped and 1 for inspection, `failed` is 2,
  // `counted` is 8 and the percentage is 75.
  uint32_t failed = testCount - passCount - skipCount - inspectCount;
  uint32_t counted = testCount - skipCount - inspectCount;
  std::cout << conformance::STAR_LINE << '\n'
            << testCount << " Tests, " << passCount << " passed, " << failed << " failed, "
            << skipCount << " skipped, " << inspectCount << " for inspection (";
  // With no test that counts toward the percentage there is no percentage
  // to give; "n/a" says so instead of dividing by zero.
  if (counted == 0)
    std::cout << "n/a";
  else
    std::cout << static_cast<float>(passCount) / static_cast<float>(counted) * 100 << '%';
  // endl flushes the totals before the details go to the other stream, which keeps the order when
  // both reach one terminal.
  std::cout << ")" << std::endl;
  std::cerr << details.str() << std::flush;
  // Skips and inspections do not make the result false, and a run without tests returns true.
  return failed == 0;
}
