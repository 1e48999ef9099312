// XMLReportResultListener: collects one result line per test case and
// prints, at the end, a result report in the XML format of the W3C XQuery
// Test Suite results, with the description of the implementation that the
// application sets. For consecutive reports under one name only the last
// one's line is kept.
#ifndef VINTREL_CONFORMANCE_XMLREPORTRESULTLISTENER_HPP
#define VINTREL_CONFORMANCE_XMLREPORTRESULTLISTENER_HPP

#include <map>
#include <sstream>
#include <string>
#include <utility>

#include "conformance/TestSuiteRunner.hpp"

class XMLReportResultListener : public TestSuiteResultListener
{
public:
  XMLReportResultListener();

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

  // The texts of the description, transformation and other-comments
  // elements are written as they are, so they may carry markup.
  void setImplementation(const std::string &name, const std::string &version,
                         const std::string &description);
  void setOrganization(const std::string &name, const std::string &website);
  void setSubmittor(const std::string &name, const std::string &email);
  void setTestRun(const std::string &transformation, const std::string &comments);
  void setAnonymous(bool anonymous);
  void addImplementationDefinedItem(const std::string &name, const std::string &value);
  void addFeature(const std::string &name, bool supported);
  void addContextProperty(const std::string &name, const std::string &contextType,
                          const std::string &value);

  // Prints the report on standard output; the date is today's local date.
  void printReport() const;

private:
  void addResult(const TestCase &testCase, const char *result, const std::string &comment);

  bool isUpdateSuite;
  std::string suiteVersion;
  std::string implName, implVersion, implDescription;
  std::string orgName, orgWebsite;
  std::string submittorName, submittorEmail;
  std::string transformationText, otherCommentsText;
  bool anonymous;
  std::map<std::string, std::string> implDefinedItems;
  std::map<std::string, bool> features;
  std::map<std::string, std::pair<std::string, std::string> > contextProperties;
  std::string pendingCaseName;
  std::ostringstream pendingLine;
  std::ostringstream committedLines;
};

#endif
