// TestSuiteParser: the streaming reader of conformance catalogs. It reads a
// query test-suite catalog, an update test-suite catalog (told apart by the
// namespace of its root) or a stylesheet test-suite catalog (root
// `testcases`), fills a TestCase per test case, or per state of an update
// test case, and hands definitions and finished cases to the application's
// TestSuiteRunner. A case whose query file cannot be read is reported as a
// failure to the runner's listener instead of being run.
//
// The application creates the runner, registers the elements it wants to
// see through handleUnknownElement, then calls run. The catalog is read
// without validation and without loading the schemas or external DTD it
// names. A relative catalog path is taken from the working directory.
#ifndef VINTREL_CONFORMANCE_TESTSUITEPARSER_HPP
#define VINTREL_CONFORMANCE_TESTSUITEPARSER_HPP

#include <set>
#include <string>

#include <xercesc/sax2/DefaultHandler.hpp>
#include <xercesc/util/XMLURL.hpp>

#include "conformance/TestSuiteRunner.hpp"

class TestSuiteParser : public xercesc::DefaultHandler
{
public:
  // `runner` is borrowed and must outlive every call of run.
  TestSuiteParser(const std::string &pathToCatalog, TestSuiteRunner *runner);
  ~TestSuiteParser() override;

  TestSuiteParser(const TestSuiteParser &) = delete;
  TestSuiteParser &operator=(const TestSuiteParser &) = delete;

  // Reads the whole catalog. Trouble with the catalog itself goes to
  // standard error; exceptions thrown by the runner or the listener pass
  // through to the caller.
  void run();

  // Elements with this local name reach TestSuiteRunner::unknownElement.
  void handleUnknownElement(const std::string &name);

private:
  void startElement(const XMLCh *const uri, const XMLCh *const localname,
                    const XMLCh *const qname, const xercesc::Attributes &attributes) override;
  void endElement(const XMLCh *const uri, const XMLCh *const localname,
                  const XMLCh *const qname) override;
  void characters(const XMLCh *const chars, const XMLSize_t length) override;
  void error(const xercesc::SAXParseException &exc) override;
  void fatalError(const xercesc::SAXParseException &exc) override;

  void startTestCase(const std::string &name, bool stylesheet, const std::string &filePath);
  void resetCase();
  void startCollecting();
  std::string takeText();
  void loadQuery(const std::string &url);
  void groupStep();
  void submitCase();
  // Sets `target` to `relative` resolved against `base`.
  void resolveInto(xercesc::XMLURL &target, const xercesc::XMLURL &base,
                   const std::string &relative);
  // The URL text of `relative` resolved against `base`.
  std::string resolve(const xercesc::XMLURL &base, const std::string &relative);

  TestSuiteRunner *runner;
  bool isStylesheetCatalog;
  std::string currentGroup;
  xercesc::XMLURL catalogUrl;
  xercesc::XMLURL queryBaseUrl;
  xercesc::XMLURL resultBaseUrl;
  xercesc::XMLURL caseQueryDirUrl;
  xercesc::XMLURL caseResultDirUrl;
  xercesc::XMLURL scratchUrl;
  std::set<std::string> passThroughElements;
  bool collectingText;
  std::string textBuffer;
  std::string pendingName;
  std::string pendingCompare;
  std::string pendingModuleNamespace;
  std::string currentCollectionId;
  TestCase currentCase;
};

#endif
