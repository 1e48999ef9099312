// Helpers shared by the conformance runner's files (ConformanceText.hpp).

#include "conformance/ConformanceText.hpp"

#include <cerrno>
#include <memory>
#include <vector>

#include <unistd.h>

#include <xercesc/framework/URLInputSource.hpp>
#include <xercesc/util/BinInputStream.hpp>
#include <xercesc/util/XMLException.hpp>

#include "utils/UTF8Str.hpp"
#include "utils/XStr.hpp"

using namespace xercesc;

namespace conformance {

const char *const NOT_FOUND = "#Not found";

const char *const STAR_LINE =
  "************************************************************************";

bool readWholeUrl(const XMLURL &url, std::string &content)
{
  try {
    URLInputSource source(url);
    std::unique_ptr<BinInputStream> stream(source.makeStream());
    if (!stream) return false;
    // Read until the stream says it is done: a size announced up front can
    // be wrong (a file that shrank, a stream without a size).
    std::string text;
    XMLByte chunk[16384];
    for (;;) {
      XMLSize_t got = stream->readBytes(chunk, sizeof chunk);
      if (got == 0) break;
      text.append(reinterpret_cast<const char *>(chunk), got);
    }
    content.swap(text);
    return true;
  } catch (const XMLException &) {
    return false;
  }
}

bool readWholeUrl(const std::string &urlText, std::string &content)
{
  try {
    XStr text(urlText.c_str());
    return readWholeUrl(XMLURL(text.str()), content);
  } catch (const XMLException &) {
    return false;
  }
}

namespace {

// "/x", "\\x" and "C:..." name the same file from any directory.
bool isAbsolutePath(const std::string &path)
{
  if (!path.empty() && (path[0] == '/' || path[0] == '\\')) return true;
  return path.size() >= 2 && path[1] == ':' &&
         ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
}

std::string workingDirectory()
{
  std::vector<char> buf(4096);
  while (getcwd(buf.data(), buf.size()) == nullptr) {
    if (errno != ERANGE) return std::string();
    buf.resize(buf.size() * 2);
  }
  return std::string(buf.data());
}

}  // namespace

std::string catalogPathToUrl(const std::string &relativeOrAbsolute)
{
  static const char HEX[] = "0123456789ABCDEF";
  // A relative path names a file of the working directory, not of the root.
  std::string path = relativeOrAbsolute;
  if (!isAbsolutePath(path)) {
    std::string cwd = workingDirectory();
    if (!cwd.empty()) path = cwd + (cwd.back() == '/' ? "" : "/") + path;
  }
  std::string url = "file:///";
  std::string::size_type i = 0;
  if (!path.empty() && path[0] == '/') i = 1;
  for (; i < path.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(path[i]);
    if (c == '\\') {
      url += '/';
    } else if (c == ' ' || c == '%' || c == '#' || c == '?') {
      url += '%';
      url += HEX[c >> 4];
      url += HEX[c & 0xF];
    } else {
      url += static_cast<char>(c);
    }
  }
  return url;
}

std::string urlText(const XMLURL &url)
{
  UTF8Str text(url.getURLText());
  return text.str();
}

void writeXmlAttribute(std::ostream &out, const char *name, const std::string &value)
{
  out << ' ' << name << "=\"";
  for (char c : value) {
    switch (c) {
    case '&': out << "&amp;"; break;
    case '<': out << "&lt;"; break;
    case '>': out << "&gt;"; break;
    case '"': out << "&quot;"; break;
    // A reader turns these into spaces in an attribute value; as character
    // references they read back as themselves.
    case '\t': out << "&#9;"; break;
    case '\n': out << "&#10;"; break;
    case '\r': out << "&#13;"; break;
    default: out << c;
    }
  }
  out << '"';
}

}  // namespace conformance
