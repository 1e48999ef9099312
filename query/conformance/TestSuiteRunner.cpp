// TestCase's member-wise copy, the listener and runner bases, and the
// runner's comparison of results and errors with the expected ones
// (TestSuiteRunner.hpp). The structural XML equality is in
// ResultComparison.cpp.

#include "conformance/TestSuiteRunner.hpp"

#include <cstring>
#include <iostream>

#include <xercesc/framework/MemBufFormatTarget.hpp>

#include "conformance/ConformanceText.hpp"
#include "conformance/ResultComparison.hpp"
#include "context/DynamicContext.hpp"
#include "events/EventSerializer.hpp"
#include "events/NSFixupFilter.hpp"
#include "items/Node.hpp"
#include "runtime/Sequence.hpp"
#include "utils/UTF8Str.hpp"

// The flags and the state number start as outside any state: a record that
// is copied before the reader has set them must not copy indeterminate
// values.
TestCase::TestCase() : isUpdateState(false), isStylesheetCase(false), stateNumber(-1) {}
TestCase::TestCase(const TestCase &other) = default;
TestCase &TestCase::operator=(const TestCase &other) = default;
TestCase::~TestCase() {}

TestSuiteResultListener::~TestSuiteResultListener() {}
void TestSuiteResultListener::reportVersion(const std::string &, bool) {}

TestSuiteRunner::~TestSuiteRunner() {}
void TestSuiteRunner::unknownElement(const std::string &, std::map<std::string, std::string> &) {}
void TestSuiteRunner::addCollection(const std::string &) {}

namespace {

// The expected result as normalised text: without a UTF-8 byte-order mark,
// carriage returns, final line feeds and XML declaration; "#Not found" when
// the file cannot be read to its end.
std::string readResultFile(const std::string &url)
{
  std::string r;
  if (!conformance::readWholeUrl(url, r)) return conformance::NOT_FOUND;
  if (r.size() > 3 && r.compare(0, 3, "\xEF\xBB\xBF") == 0) r.erase(0, 3);
  std::string::size_type out = 0;
  for (char c : r)
    if (c != '\r') r[out++] = c;
  r.resize(out);
  while (!r.empty() && r.back() == '\n') r.pop_back();
  if (r.compare(0, 5, "<?xml") == 0) {
    std::string::size_type end = r.find("?>");
    // A declaration that never closes is left for the parser to refuse.
    if (end != std::string::npos) r.erase(0, end + 2);
  }
  return r;
}

bool isOneOf(const std::string &method, const char *const *names)
{
  for (; *names != nullptr; ++names)
    if (method == *names) return true;
  return false;
}

const char *const XML_METHODS[] = {"XML", "xml", "xml-output", "xhtml-output",
                                   "Fragment", "xml-frag", "Text", "text", nullptr};
const char *const WRAPPED_METHODS[] = {"Fragment", "xml-frag", "Text", "text", nullptr};
const char *const INSPECT_METHODS[] = {"Inspect", "inspect", nullptr};

const char *const DECLARATION = "<?xml version='1.1'?>";

}  // namespace

void TestSuiteRunner::testResults(const TestCase &testCase, const std::string &actualResult) const
{
  if (testCase.expectedOutputs.empty()) {
    if (testCase.expectedErrorCodes.empty())
      listener->reportPass(testCase, "");
    else
      listener->reportFailNoError(testCase, actualResult, "");
    return;
  }

  bool matched = false;
  std::string method, prepared;
  std::list<std::string> expected;
  for (const auto &output : testCase.expectedOutputs) {
    method = output.second;
    std::string e = readResultFile(output.first);
    if (e == conformance::NOT_FOUND) {
      listener->reportFail(testCase, actualResult, expected,
                           "Bad test! Expected result not found: " + output.first);
      return;
    }
    if (isOneOf(method, XML_METHODS)) {
      prepared = actualResult;
      if (isOneOf(method, WRAPPED_METHODS)) {
        e = "<wrapper>" + e + "</wrapper>";
        prepared = "<wrapper>" + prepared + "</wrapper>";
      }
      e.insert(0, DECLARATION);
      prepared.insert(0, DECLARATION);
      matched = conformance::xmlTextsEqual(prepared, e);
    } else if (isOneOf(method, INSPECT_METHODS)) {
      matched = e == actualResult;
    } else {
      std::cout << "Test-case '" << testCase.caseName << "': Unsupported comparison method "
                << method << std::endl;
      matched = false;
    }
    expected.push_back(e);
    if (matched) break;
  }

  if (matched)
    listener->reportPass(testCase, "");
  else if (method == "Inspect")
    listener->reportInspect(testCase, actualResult, expected, "");
  else
    listener->reportFail(testCase, prepared, expected, "");
}

void TestSuiteRunner::testResults(const TestCase &testCase, const Sequence &result,
                                  DynamicContext *context) const
{
  std::string text;
  bool lastWasAtomic = false;
  for (const Item::Ptr &item : result) {
    if (!item->isNode()) {
      if (lastWasAtomic) text += ' ';
      UTF8Str value(item->asString(context));
      text += value.str();
      lastWasAtomic = true;
      continue;
    }
    xercesc::MemBufFormatTarget target;
    {
      EventSerializer out("UTF-8", "1.1", &target);
      out.addXMLDeclarations(false);
      NSFixupFilter fixup(&out, context->getMemoryManager());
      item->generateEvents(&fixup, context, true, true);
      fixup.endEvent();
    }
    text.append(reinterpret_cast<const char *>(target.getRawBuffer()), target.getLen());
    lastWasAtomic = false;
  }
  testResults(testCase, text);
}

void TestSuiteRunner::testErrors(const TestCase &testCase, const std::string &actualError) const
{
  for (const std::string &code : testCase.expectedErrorCodes) {
    // An empty code (an error element without its id) names no error; only
    // "*" stands for every error.
    bool matches = code == "*" || (!code.empty() && actualError.find(code) != std::string::npos);
    if (matches) {
      listener->reportPass(testCase, "");
      return;
    }
  }
  listener->reportFailUnexpectedError(testCase, actualError, "");
}
