// Fuzz target for unparsed-text over arbitrary bytes and encoding names,
// and for resolve-uri and the QName functions over arbitrary strings.
//
// Input: the first byte picks the function. For unparsed-text the second
// byte is the length of the encoding name (255: no second argument), the
// name follows as Latin-1 and the remaining bytes are the resource, written
// to a scratch file read through its file: URI. For the other functions the
// rest is read as UTF-16 code units (little-endian pairs of bytes) and cut
// at each zero unit into string arguments (missing ones are the zero-length
// string). Functions of a QName get QName(s1, s2); those of an element get
// one of a fixed document's elements, picked by the second byte.
//
// An error of the engine (an XQException whose text holds its "[err:"
// code) is a normal outcome. An error without a code, anything else
// escaping, or a sanitizer report, is a finding (abort).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

#include <xercesc/framework/MemBufInputSource.hpp>

#include "../QueryFuzzSupport.hpp"
#include "ast/XQStep.hpp"
#include "exceptions/XQException.hpp"

namespace {

using fuzzsupport::finding;
using fuzzsupport::stringLiteral;

// What the arguments of a call are built from.
enum Shape {
  TEXT,          // unparsed-text(file URI, encoding?)
  STRINGS,       // the string fields
  QNAME,         // QName(s1, s2)
  STRING_ELEMENT, // s1, an element
  ELEMENT        // an element
};

struct Target
{
  const XMLCh *name;
  Shape shape;
  unsigned int strings;
};

const Target kTargets[] = {
  {u"unparsed-text", TEXT, 0},
  {u"resolve-uri", STRINGS, 1},
  {u"resolve-uri", STRINGS, 2},
  {u"QName", STRINGS, 2},
  {u"prefix-from-QName", QNAME, 2},
  {u"local-name-from-QName", QNAME, 2},
  {u"namespace-uri-from-QName", QNAME, 2},
  {u"resolve-QName", STRING_ELEMENT, 1},
  {u"namespace-uri-for-prefix", STRING_ELEMENT, 1},
  {u"in-scope-prefixes", ELEMENT, 0},
};

const char kDocument[] = "<p:e xmlns:p='urn:p' xmlns='urn:d' xml:base='http://a/b/'>"
                         "<c xmlns:q='urn:q' xmlns=''><q:d/></c></p:e>";

// The fixed document's elements, in document order.
std::vector<Node::Ptr> gElements;

void renewed(XQContextImpl *ctx)
{
  gElements.clear();
  if(ctx == 0) return;
  xercesc::MemBufInputSource src(reinterpret_cast<const XMLByte *>(kDocument), sizeof(kDocument) - 1, "fuzz.xml");
  Node::Ptr doc = static_cast<DynamicContext *>(ctx)->parseDocument(src);
  Result r = doc->getAxisResult(XQStep::DESCENDANT, 0, ctx, 0);
  for(Item::Ptr i = r->next(ctx); i.notNull(); i = r->next(ctx)) {
    const Node *n = static_cast<const Node *>(i.get());
    if(n->dmNodeKind() == Node::element_string) gElements.push_back(n);
  }
}

// The file: URI of the scratch file, in a directory made once per process.
const std::u16string &scratchURI(std::string &path)
{
  static std::string file;
  static std::u16string uri;
  if(file.empty()) {
    char dir[] = "/tmp/fuzz-functions9-XXXXXX";
    if(mkdtemp(dir) == 0) finding("no scratch directory", u"");
    file = std::string(dir) + "/resource";
    for(char c : "file://" + file) uri += static_cast<char16_t>(c);
  }
  path = file;
  return uri;
}

void writeScratch(const uint8_t *data, size_t size, std::u16string &uri)
{
  std::string path;
  uri = scratchURI(path);
  FILE *f = std::fopen(path.c_str(), "wb");
  if(f == 0) finding("scratch file not writable", uri);
  if(size > 0 && std::fwrite(data, 1, size, f) != size) finding("scratch file not written", uri);
  std::fclose(f);
}

std::vector<std::u16string> utf16Fields(const uint8_t *data, size_t size)
{
  std::vector<std::u16string> fields(1);
  for(size_t i = 0; i + 1 < size; i += 2) {
    const char16_t unit = static_cast<char16_t>(data[i] | (data[i + 1] << 8));
    if(unit == 0) fields.emplace_back();
    else fields.back() += unit;
  }
  return fields;
}

ASTNode *call(XQContextImpl *ctx, const XMLCh *name, const VectorOfASTNode &args)
{
  ASTNode *node = ctx->lookUpFunction(XQFunction::XMLChFunctionURI, name, args);
  if(node == 0) finding("function not found", name);
  return node;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  if(size < 2) return 0;
  const Target &target = kTargets[data[0] % (sizeof(kTargets) / sizeof(kTargets[0]))];
  XQContextImpl *ctx = fuzzsupport::context(renewed);
  XPath2MemoryManager *mm = ctx->getMemoryManager();
  VectorOfASTNode args{VintrelAllocator<ASTNode *>(mm)};

  if(target.shape == TEXT) {
    const size_t nameLength = data[1];
    size_t body = 2;
    std::u16string encoding;
    if(nameLength != 255)
      for(; body < size && body < 2 + nameLength; ++body) encoding += static_cast<char16_t>(data[body]);
    std::u16string uri;
    writeScratch(data + body, size - body, uri);
    args.push_back(stringLiteral(uri, mm));
    if(nameLength != 255) args.push_back(stringLiteral(encoding, mm));
  }
  else {
    const bool element = target.shape == STRING_ELEMENT || target.shape == ELEMENT;
    std::vector<std::u16string> fields = utf16Fields(data + (element ? 2 : 1), size - (element ? 2 : 1));
    fields.resize(target.strings);
    for(const std::u16string &f : fields) args.push_back(stringLiteral(f, mm));
    if(target.shape == QNAME) {
      ASTNode *qname = call(ctx, u"QName", args);
      args.clear();
      args.push_back(qname);
    }
    if(element)
      args.push_back(new(mm) fuzzsupport::ItemLeaf(gElements[data[1] % gElements.size()].get(),
                                                   StaticType(StaticType::ELEMENT_TYPE, 1, 1), mm));
  }

  ASTNode *node = call(ctx, target.name, args);
  try {
    node = node->staticResolution(ctx);
    node = node->staticTyping(ctx, 0);
    Result result = node->createResult(ctx, 0);
    for(Item::Ptr item = result->next(ctx); item.notNull(); item = result->next(ctx)) item->asString(ctx);
  }
  catch(const XQException &e) {
    const std::u16string text = e.getError() == 0 ? u"" : e.getError();
    if(text.find(u"[err:") == std::u16string::npos) finding("error without its code", text);
  }
  return 0;
}
