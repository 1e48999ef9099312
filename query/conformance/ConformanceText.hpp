// Helpers that the conformance runner's files share: reading a file named by
// a URL, turning a catalog path into a file URL, the URL text of an XMLURL,
// and attribute values written with XML's predefined entity references.
// Internal to the runner (TestSuiteParser.cpp, TestSuiteRunner.cpp,
// KnownErrorChecker.cpp, XMLReportResultListener.cpp).
#ifndef VINTREL_CONFORMANCE_CONFORMANCETEXT_HPP
#define VINTREL_CONFORMANCE_CONFORMANCETEXT_HPP

#include <ostream>
#include <string>

#include <xercesc/util/XMLURL.hpp>

namespace conformance {

// The marker that stands for a query or result file that could not be read.
extern const char *const NOT_FOUND;

// Reads the whole file that the URL names, until the end of its stream.
// False, with `content` untouched, when the URL is malformed, no stream can
// be made or a read fails: a partly read file is never returned.
bool readWholeUrl(const xercesc::XMLURL &url, std::string &content);
bool readWholeUrl(const std::string &urlText, std::string &content);

// "file:///" and the path with backslashes made slashes and the characters
// that a URL reserves for itself (space, "%", "#", "?") percent-encoded; a
// leading slash of an absolute POSIX path is not doubled. A relative path
// (neither starting with a slash or backslash nor with a drive letter) is
// first put after the working directory.
std::string catalogPathToUrl(const std::string &path);

// The URL's full text in UTF-8.
std::string urlText(const xercesc::XMLURL &url);

// Writes ` name="value"` with &, <, > and " written as entity references,
// and tab, line feed and carriage return as character references, so that
// the value reads back unchanged.
void writeXmlAttribute(std::ostream &out, const char *name, const std::string &value);

// The 72 asterisks that open reports and detail blocks.
extern const char *const STAR_LINE;

}  // namespace conformance

#endif
