// The catalog reader (TestSuiteParser.hpp). Elements are recognised by
// their local name alone; attributes by qualified name, a missing one
// reading as empty text. Start and end of each element act as the two
// dispatch functions below say; everything else is ignored.

#include "conformance/TestSuiteParser.hpp"

#include <climits>
#include <cstdlib>
#include <iostream>
#include <memory>

#include <xercesc/framework/URLInputSource.hpp>
#include <xercesc/framework/XMLBuffer.hpp>
#include <xercesc/sax/SAXParseException.hpp>
#include <xercesc/sax2/Attributes.hpp>
#include <xercesc/sax2/SAX2XMLReader.hpp>
#include <xercesc/sax2/XMLReaderFactory.hpp>
#include <xercesc/util/XMLException.hpp>
#include <xercesc/util/XMLUni.hpp>

#include "conformance/ConformanceText.hpp"
#include "utils/UTF8Str.hpp"
#include "utils/XStr.hpp"

using namespace xercesc;

namespace {

// Compared with the namespace of the test-suite element to tell the listener whether this is an
// update suite.
const char *const UPDATE_CATALOG_NAMESPACE = "http://www.w3.org/2005/02/query-test-update";
const char *const QUERY_SUFFIX = ".xq";

std::string utf8(const XMLCh *text)
{
  UTF8Str s(text);
  return s.str();
}

std::string attr(const Attributes &attributes, const char *qname)
{
  XStr name(qname);
  return utf8(attributes.getValue(name.str()));
}

// The length test comes first because the subtraction after it is unsigned and would wrap for a
// string shorter than the suffix.
bool endsWith(const std::string &s, const char *suffix)
{
  std::string::size_type n = std::char_traits<char>::length(suffix);
  return s.size() >= n && s.compare(s.size() - n, n, suffix) == 0;
}

// Leading digits as a decimal number (after optional space and sign), 0
// when there are none; out-of-range values are clamped, not undefined.
int32_t decimalPrefix(const std::string &s)
{
  // strtol itself stops at the limits of long, and the two tests then narrow to 32 bits. "12abc"
  // gives 12, "abc" gives 0 and "99999999999" gives 2147483647.
  long v = std::strtol(s.c_str(), nullptr, 10);
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(v);
}

bool isAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace

TestSuiteParser::TestSuiteParser(const std::string &pathToCatalog, TestSuiteRunner *runner)
  : runner(runner), isStylesheetCatalog(false), collectingText(false)
{
  // The catalog's own URL is the root for relative references: the query and result offset paths,
  // and the file names of sources, schemas and modules, are resolved against it.
  XStr url(conformance::catalogPathToUrl(pathToCatalog).c_str());
  catalogUrl.setURL(url.str());
}

TestSuiteParser::~TestSuiteParser() {}

// Registers an element name to be handed to the runner's unknownElement. Names that startElement
// handles itself are caught by an earlier branch and do not get that far.
void TestSuiteParser::handleUnknownElement(const std::string &name)
{
  passThroughElements.insert(name);
}

void TestSuiteParser::run()
{
  isStylesheetCatalog = false;
  std::unique_ptr<SAX2XMLReader> reader(XMLReaderFactory::createXMLReader());
  // A catalog names its own schema (on a remote host, for the published
  // suites): it is read without validation and without loading any schema
  // or external DTD, so that reading never leaves the machine.
  reader->setFeature(XMLUni::fgSAX2CoreValidation, false);
  reader->setFeature(XMLUni::fgXercesSchema, false);
  reader->setFeature(XMLUni::fgXercesLoadSchema, false);
  reader->setFeature(XMLUni::fgXercesLoadExternalDTD, false);
  // This object receives both the content events and the errors, so the whole catalog is
  // processed, and its cases executed, while parse is running.
  reader->setContentHandler(this);
  reader->setErrorHandler(this);
  try {
    URLInputSource source(catalogUrl);
    reader->parse(source);
  } catch (const XMLException &e) {
    std::cerr << "Error while reading test catalog: " << utf8(e.getMessage()) << std::endl;
  }
}

void TestSuiteParser::resolveInto(XMLURL &target, const XMLURL &base, const std::string &relative)
{
  // An empty reference names the base itself (the XML library refuses it).
  if (relative.empty()) {
    target = base;
    return;
  }
  XStr text(relative.c_str());
  target.setURL(base, text.str());
}

// scratchUrl is overwritten by each call, so the result is returned as text and no caller may rely
// on the URL object afterwards.
std::string TestSuiteParser::resolve(const XMLURL &base, const std::string &relative)
{
  resolveInto(scratchUrl, base, relative);
  return conformance::urlText(scratchUrl);
}

// There is a single buffer, so a collecting element that starts inside another discards the outer
// text gathered so far.
void TestSuiteParser::startCollecting()
{
  collectingText = true;
  textBuffer.clear();
}

// Stops collecting but leaves the buffer filled; the next startCollecting empties it.
std::string TestSuiteParser::takeText()
{
  collectingText = false;
  return textBuffer;
}

// Clears what one query run gathers, but leaves the name, description, flags, state number and
// directory URLs alone. The states of an update test therefore share those of their enclosing
// test-case, while each starts with fresh inputs and expected results.
void TestSuiteParser::resetCase()
{
  currentCase.queryLocation.clear();
  currentCase.queryText.clear();
  currentCase.contextItemSource.clear();
  currentCase.defaultCollectionId.clear();
  currentCase.entryTemplateQName.clear();
  currentCase.uriInputs.clear();
  currentCase.fileInputs.clear();
  currentCase.queryInputs.clear();
  currentCase.stylesheetParams.clear();
  currentCase.expectedOutputs.clear();
  currentCase.moduleImports.clear();
  currentCase.expectedErrorCodes.clear();
  pendingName.clear();
  pendingCompare.clear();
}

void TestSuiteParser::startTestCase(const std::string &name, bool stylesheet,
                                    const std::string &filePath)
{
  resetCase();
  currentCase.caseName = name;
  currentCase.caseDescription.clear();
  currentCase.isUpdateState = false;
  currentCase.isStylesheetCase = stylesheet;
  // -1 marks a case that is not an update state; a state element replaces it with its own number.
  currentCase.stateNumber = -1;
  // The trailing slash makes the last segment a directory. With the path "A/B/", a query "q.xq"
  // resolves to "A/B/q.xq"; without the slash, B would be replaced and the result would be
  // "A/q.xq".
  resolveInto(caseQueryDirUrl, queryBaseUrl, filePath + "/");
  resolveInto(caseResultDirUrl, resultBaseUrl, filePath + "/");
}

void TestSuiteParser::loadQuery(const std::string &url)
{
  // The marker is set first and replaced only after a complete read, so a failed read leaves it
  // for submitCase to find. Reading into a local string keeps partial text out of the case.
  currentCase.queryText = conformance::NOT_FOUND;
  std::string text;
  if (conformance::readWholeUrl(url, text)) currentCase.queryText.swap(text);
}

// One chain of branches where the first match wins. Attributes are used at once, while elements
// that carry text start the buffer and park their attribute in a pending field until endElement
// stores both.
void TestSuiteParser::startElement(const XMLCh *const uri, const XMLCh *const localname,
                                   const XMLCh *const, const Attributes &attributes)
{
  const std::string name = utf8(localname);
  auto a = [&attributes](const char *qname) { return attr(attributes, qname); };

  if (name == "test-suite") {
    runner->getResultListener()->reportVersion(a("version"),
                                               utf8(uri) == UPDATE_CATALOG_NAMESPACE);
    // Both bases must be set before the first case starts, because startTestCase derives the case
    // directories from them.
    resolveInto(queryBaseUrl, catalogUrl, a("XQueryQueryOffsetPath"));
    resolveInto(resultBaseUrl, catalogUrl, a("ResultOffsetPath"));
  } else if (name == "testcases") {
    isStylesheetCatalog = true;
    runner->getResultListener()->reportVersion(a("testSuiteVersion"), false);
    resolveInto(queryBaseUrl, catalogUrl, a("InputOffsetPath"));
    resolveInto(resultBaseUrl, catalogUrl, a("ResultOffsetPath"));
  } else if (name == "test-group") {
    runner->enterTestGroup(a("name"));
  } else if (name == "test-case") {
    startTestCase(a("name"), false, a("FilePath"));
  } else if (name == "testcase") {
    // The name is still empty here: in a stylesheet catalog it arrives as the text of a child name
    // element.
    startTestCase("", true, a("FilePath"));
  } else if (name == "state") {
    // The flag stays set until the next startTestCase, which is how the end of the enclosing
    // test-case knows that its states were already submitted. The reset may follow these
    // assignments because it leaves the three fields alone.
    currentCase.isUpdateState = true;
    currentCase.isStylesheetCase = false;
    currentCase.stateNumber = decimalPrefix(a("time"));
    resetCase();
  } else if (name == "query") {
    std::string file = a("name");
    // The suffix is added only when missing, so "abc" and "abc.xq" name the same file.
    if (!endsWith(file, QUERY_SUFFIX)) file += QUERY_SUFFIX;
    currentCase.queryLocation = resolve(caseQueryDirUrl, file);
    loadQuery(currentCase.queryLocation);
  } else if (name == "stylesheet") {
    currentCase.isStylesheetCase = true;
    // Only the principal stylesheet becomes the query; one with another role just marks the case
    // as a stylesheet case.
    if (a("role") == "principal") {
      currentCase.queryLocation = resolve(queryBaseUrl, a("file"));
      loadQuery(currentCase.queryLocation);
    }
  } else if (name == "source-document") {
    currentCase.isStylesheetCase = true;
    if (a("role") == "principal") currentCase.contextItemSource = resolve(queryBaseUrl, a("file"));
  } else if (name == "result-document") {
    currentCase.isStylesheetCase = true;
    if (a("role") == "principal")
      currentCase.expectedOutputs[resolve(resultBaseUrl, a("file"))] = a("type");
  } else if (name == "entry-named-template") {
    currentCase.entryTemplateQName = a("qname");
  } else if (name == "error") {
    currentCase.expectedErrorCodes.push_back(a("error-id"));
  } else if (name == "input-query") {
    std::string file = a("name");
    if (!endsWith(file, QUERY_SUFFIX)) file += QUERY_SUFFIX;
    // Holds the resolved location only; unlike the main query, the text is not loaded here.
    currentCase.queryInputs[a("variable")] = resolve(caseQueryDirUrl, file);
  } else if (name == "input-file" || name == "input-URI") {
    startCollecting();
    pendingName = a("variable");
  } else if (name == "param") {
    startCollecting();
    pendingName = a("qname");
  } else if (name == "contextItem" || name == "defaultCollection" || name == "expected-error" ||
             name == "name" || name == "description") {
    startCollecting();
  } else if (name == "output-file") {
    startCollecting();
    pendingCompare = a("compare");
  } else if (name == "source") {
    runner->defineSource(a("ID"), resolve(catalogUrl, a("FileName")), a("schema"));
  } else if (name == "schema" && !isStylesheetCatalog) {
    // In a stylesheet catalog a schema element fails this test and falls through to the registered
    // names at the end of the chain.
    runner->defineSchema(a("ID"), resolve(catalogUrl, a("FileName")), a("uri"));
  } else if (name == "module") {
    // A module element has two forms. With a FileName it defines a module for the runner; without
    // one it is an import of the current case, whose text is collected and paired with the
    // namespace.
    if (attributes.getIndex(XStr("FileName").str()) >= 0) {
      runner->defineModule(a("ID"), resolve(catalogUrl, a("FileName")));
    } else {
      startCollecting();
      pendingModuleNamespace = a("namespace");
    }
  } else if (name == "collection") {
    currentCollectionId = a("ID");
    // Announced before any member is seen, so a collection without documents is made known to the
    // runner too. The id stays set until the end tag and marks that input-document elements belong
    // to it.
    runner->addCollection(currentCollectionId);
  } else if (name == "input-document") {
    if (!currentCollectionId.empty()) startCollecting();
  } else if (passThroughElements.count(name) != 0) {
    // Keyed by local name, so of two attributes that differ only in prefix the later one remains.
    // The runner gets the start of the element and its attributes, but neither its text nor its
    // end.
    std::map<std::string, std::string> map;
    for (XMLSize_t i = 0; i < attributes.getLength(); ++i)
      map[utf8(attributes.getLocalName(i))] = utf8(attributes.getValue(i));
    runner->unknownElement(name, map);
  }
}

void TestSuiteParser::endElement(const XMLCh *const, const XMLCh *const localname,
                                 const XMLCh *const)
{
  const std::string name = utf8(localname);

  if (name == "test-group") {
    runner->leaveTestGroup();
  } else if (name == "testcases") {
    // groupStep closes a group only when a different one begins, so the last group still open is
    // closed here.
    if (!currentGroup.empty()) runner->leaveTestGroup();
  } else if (name == "test-case") {
    // A test-case with states was submitted at the end of each state; submitting it here as well
    // would run the last state twice.
    if (!currentCase.isUpdateState) submitCase();
  } else if (name == "testcase") {
    // Done at the end tag, since the name that decides the group is known only by then, and before
    // submitCase, so that the case is reported inside its group.
    groupStep();
    submitCase();
  } else if (name == "state") {
    submitCase();
  } else if (name == "input-file") {
    currentCase.fileInputs[pendingName] = takeText();
    pendingName.clear();
  } else if (name == "input-URI") {
    currentCase.uriInputs[pendingName] = takeText();
    pendingName.clear();
  } else if (name == "param") {
    currentCase.stylesheetParams[pendingName] = takeText();
    pendingName.clear();
  } else if (name == "contextItem") {
    currentCase.contextItemSource = takeText();
  } else if (name == "defaultCollection") {
    currentCase.defaultCollectionId = takeText();
  } else if (name == "output-file") {
    // Keyed by the resolved location, so a file listed twice keeps the comparison given last.
    currentCase.expectedOutputs[resolve(caseResultDirUrl, takeText())] = pendingCompare;
    pendingCompare.clear();
  } else if (name == "expected-error") {
    currentCase.expectedErrorCodes.push_back(takeText());
  } else if (name == "name") {
    currentCase.caseName = takeText();
  } else if (name == "description") {
    currentCase.caseDescription = takeText();
  } else if (name == "module") {
    currentCase.moduleImports.push_back(std::make_pair(pendingModuleNamespace, takeText()));
  } else if (name == "collection") {
    currentCollectionId.clear();
  } else if (name == "input-document") {
    // Uses the same condition as the start tag, so an input-document outside a collection is
    // ignored at both ends.
    if (!currentCollectionId.empty()) runner->addCollectionMember(currentCollectionId, takeText());
  }
}

// The parser may deliver one element's text in several pieces, so each is appended; the text is
// complete only at the end tag.
void TestSuiteParser::characters(const XMLCh *const chars, const XMLSize_t length)
{
  if (!collectingText) return;
  // The chunk is not terminated: copy it into a buffer that is.
  XMLBuffer chunk(length + 1);
  chunk.append(chars, length);
  textBuffer += utf8(chunk.getRawBuffer());
}

// Derives groups from the leading letters of case names. After "math07", "math08" stays in group
// "math", while "string01" leaves it and enters "string". A name that starts with a digit gives an
// empty group: the open one is left and none is entered.
void TestSuiteParser::groupStep()
{
  std::string::size_type n = 0;
  while (n < currentCase.caseName.size() && isAsciiLetter(currentCase.caseName[n])) ++n;
  std::string group = currentCase.caseName.substr(0, n);
  if (group == currentGroup) return;
  if (!currentGroup.empty()) runner->leaveTestGroup();
  currentGroup = group;
  if (!currentGroup.empty()) runner->enterTestGroup(currentGroup);
}

// A case whose query could not be read goes to the listener as a failure, with the location in the
// comment, and is not executed; reading then continues with the next case.
void TestSuiteParser::submitCase()
{
  if (currentCase.queryText == conformance::NOT_FOUND) {
    runner->getResultListener()->reportFail(currentCase, "", std::list<std::string>(),
                                            "Bad test! Query not found: " +
                                              currentCase.queryLocation);
    return;
  }
  runner->executeTestCase(currentCase);
}

void TestSuiteParser::error(const SAXParseException &exc)
{
  std::cerr << "ERROR parsing catalog: " << utf8(exc.getMessage()) << std::endl;
}

// Prints and returns instead of throwing, so run has no SAXParseException to catch. Cases
// submitted before the error have already been executed and keep their results.
void TestSuiteParser::fatalError(const SAXParseException &exc)
{
  std::cerr << "FATAL ERROR parsing catalog: " << utf8(exc.getMessage()) << std::endl;
}
