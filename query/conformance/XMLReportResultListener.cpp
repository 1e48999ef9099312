// The XML result report (XMLReportResultListener.hpp).

#include "conformance/XMLReportResultListener.hpp"

#include <cstdio>
#include <ctime>
#include <iostream>

#include "conformance/ConformanceText.hpp"

using conformance::writeXmlAttribute;

namespace {
// printReport writes one of these two as the default namespace of the root element, chosen by the
// flag that reportVersion stores. A run in which reportVersion is not called is labelled as a
// query suite.
const char *const QUERY_RESULT_NAMESPACE = "http://www.w3.org/2005/02/query-test-XQTSResult";
const char *const UPDATE_RESULT_NAMESPACE = "http://www.w3.org/2005/02/query-test-XQUTSResult";
}  // namespace

// Both flags need a value here because printReport reads them even when the application has called
// neither reportVersion nor setAnonymous.
XMLReportResultListener::XMLReportResultListener() : isUpdateSuite(false), anonymous(false) {}

void XMLReportResultListener::reportVersion(const std::string &version, bool update)
{
  suiteVersion = version;
  isUpdateSuite = update;
}

// Groups leave no trace in the report: the case lines are written flat, in the order in which the
// cases were reported. Both operations are pure in the base, so they still need a body.
void XMLReportResultListener::startTestGroup(const std::string &) {}
void XMLReportResultListener::endTestGroup() {}

// Every outcome passes through here. The newest line stays in pendingLine until a case with
// another name arrives, so that a further report for the same case can replace it. Reports A pass,
// A fail, B pass leave "A fail" in committedLines and "B pass" pending. Only neighbours are
// merged: A, B, A gives two lines for A.
void XMLReportResultListener::addResult(const TestCase &testCase, const char *result,
                                        const std::string &comment)
{
  // On the first report pendingLine is still empty, so committing it adds nothing.
  if (testCase.caseName != pendingCaseName) {
    committedLines << pendingLine.str();
    pendingCaseName = testCase.caseName;
  }
  // Emptying the stream is what drops the earlier line of the same case; without it the new line
  // would be appended to the old one.
  pendingLine.str("");
  pendingLine << "  <test-case";
  writeXmlAttribute(pendingLine, "name", testCase.caseName);
  writeXmlAttribute(pendingLine, "result", result);
  if (!comment.empty()) writeXmlAttribute(pendingLine, "comment", comment);
  pendingLine << "/>\n";
}

void XMLReportResultListener::reportPass(const TestCase &testCase, const std::string &comment)
{
  addResult(testCase, "pass", comment);
}

// The actual and expected results are not kept, so the line carries a fixed comment when the
// caller gives none.
void XMLReportResultListener::reportInspect(const TestCase &testCase, const std::string &,
                                            const std::list<std::string> &,
                                            const std::string &comment)
{
  addResult(testCase, "cannot tell", comment.empty() ? "result has not been inspected" : comment);
}

void XMLReportResultListener::reportSkip(const TestCase &testCase, const std::string &comment)
{
  addResult(testCase, "not applicable", comment);
}

// This and the two reports below all give "fail". The actual result and the error text are
// dropped, so only the comment can tell the kinds of failure apart in the report.
void XMLReportResultListener::reportFail(const TestCase &testCase, const std::string &,
                                         const std::list<std::string> &,
                                         const std::string &comment)
{
  addResult(testCase, "fail", comment);
}

void XMLReportResultListener::reportFailNoError(const TestCase &testCase, const std::string &,
                                                const std::string &comment)
{
  addResult(testCase, "fail", comment);
}

void XMLReportResultListener::reportFailUnexpectedError(const TestCase &testCase,
                                                        const std::string &,
                                                        const std::string &comment)
{
  addResult(testCase, "fail", comment);
}

// Name and version are written as attributes through writeXmlAttribute, but the description goes
// out unescaped as element content. It has to be well-formed XML content already, or the whole
// report stops being parseable.
void XMLReportResultListener::setImplementation(const std::string &name, const std::string &version,
                                                const std::string &description)
{
  implName = name;
  implVersion = version;
  implDescription = description;
}

void XMLReportResultListener::setOrganization(const std::string &name, const std::string &website)
{
  orgName = name;
  orgWebsite = website;
}

void XMLReportResultListener::setSubmittor(const std::string &name, const std::string &email)
{
  submittorName = name;
  submittorEmail = email;
}

// Both texts are written unescaped, under the same condition as the description in
// setImplementation. An empty one leaves its element out.
void XMLReportResultListener::setTestRun(const std::string &transformation,
                                         const std::string &comments)
{
  transformationText = transformation;
  otherCommentsText = comments;
}

// The flag only adds an attribute to the implementation and organization elements; the names are
// still written.
void XMLReportResultListener::setAnonymous(bool flag) { anonymous = flag; }

// A repeated name replaces the earlier value, and the report lists the items in name order, not in
// the order of the calls. Features and context properties behave the same way.
void XMLReportResultListener::addImplementationDefinedItem(const std::string &name,
                                                           const std::string &value)
{
  implDefinedItems[name] = value;
}

void XMLReportResultListener::addFeature(const std::string &name, bool supported)
{
  features[name] = supported;
}

void XMLReportResultListener::addContextProperty(const std::string &name,
                                                 const std::string &contextType,
                                                 const std::string &value)
{
  contextProperties[name] = std::make_pair(contextType, value);
}

// Changes no state, so it can be called again, but it shows only what has been set and reported up
// to the call. It belongs after the last test case.
void XMLReportResultListener::printReport() const
{
  std::ostream &out = std::cout;
  const char *blank = "\n\n";

  out << "<test-suite-result";
  writeXmlAttribute(out, "xmlns", isUpdateSuite ? UPDATE_RESULT_NAMESPACE : QUERY_RESULT_NAMESPACE);
  out << '>' << blank;

  out << "  <implementation";
  writeXmlAttribute(out, "name", implName);
  if (!implVersion.empty()) writeXmlAttribute(out, "version", implVersion);
  if (anonymous) writeXmlAttribute(out, "anonymous-result-column", "true");
  out << '>' << blank;

  out << "    <organization";
  writeXmlAttribute(out, "name", orgName);
  if (!orgWebsite.empty()) writeXmlAttribute(out, "website", orgWebsite);
  if (anonymous) writeXmlAttribute(out, "anonymous", "true");
  out << "/>" << blank;

  out << "    <submittor";
  writeXmlAttribute(out, "name", submittorName);
  if (!submittorEmail.empty()) writeXmlAttribute(out, "email", submittorEmail);
  out << "/>" << blank;

  if (!implDescription.empty())
    out << "    <description>" << implDescription << "</description>" << blank;

  // Each of the three list elements is left out entirely when its map is empty.
  if (!implDefinedItems.empty()) {
    out << "    <implementation-defined-items>\n";
    for (const auto &item : implDefinedItems) {
      out << "      <implementation-defined-item";
      writeXmlAttribute(out, "name", item.first);
      writeXmlAttribute(out, "value", item.second);
      out << "/>\n";
    }
    out << "    </implementation-defined-items>" << blank;
  }

  if (!features.empty()) {
    out << "    <features>\n";
    for (const auto &feature : features) {
      out << "      <feature";
      writeXmlAttribute(out, "name", feature.first);
      writeXmlAttribute(out, "supported", feature.second ? "true" : "false");
      out << "/>\n";
    }
    out << "    </features>" << blank;
  }

  if (!contextProperties.empty()) {
    out << "    <context-properties>\n";
    for (const auto &property : contextProperties) {
      out << "      <context-property";
      writeXmlAttribute(out, "name", property.first);
      writeXmlAttribute(out, "context-type", property.second.first);
      writeXmlAttribute(out, "value", property.second.second);
      out << "/>\n";
    }
    out << "    </context-properties>" << blank;
  }

  out << "  </implementation>" << blank;
  out << "  <syntax>XQuery</syntax>" << blank;

  std::time_t now = std::time(nullptr);
  std::tm local{};
  // localtime_r fills the caller's own structure, where localtime would use a shared static one.
  localtime_r(&now, &local);
  char date[32];
  // tm_year counts from 1900 and tm_mon from 0, so a tm_year of 100 prints as 2000 and a tm_mon of
  // 0 as 01.
  std::snprintf(date, sizeof date, "%04d-%02d-%02d", local.tm_year + 1900, local.tm_mon + 1,
                local.tm_mday);
  out << "  <test-run";
  writeXmlAttribute(out, "dateRun", date);
  out << ">\n";
  out << "    <test-suite";
  writeXmlAttribute(out, "version", suiteVersion);
  out << "/>\n";
  if (!transformationText.empty())
    out << "    <transformation>" << transformationText << "</transformation>\n";
  // This is fixed text that nothing ties to the comparison code, so a change in how results are
  // compared has to be repeated here by hand.
  out << "    <comparison><p>XML and fragment comparisons are performed by serializing the results,"
         " re-parsing them, and using a custom deep-equal like function. This function currently "
         "ignores any text nodes that consist entirely of whitespace.</p></comparison>\n";
  if (!otherCommentsText.empty())
    out << "    <otherComments>" << otherCommentsText << "</otherComments>\n";
  out << "  </test-run>" << blank;

  // The last case is still pending, since no later name has committed it. It is written after the
  // committed lines, which keeps the order of the reports.
  out << committedLines.str() << pendingLine.str();
  out << "\n</test-suite-result>" << std::endl;
}
