// The harness of the Xerces DOM binding tests: a context under either
// document model (FastXDM or Xerces), so that one table of cases runs on
// both, documents parsed from strings, files in a scratch directory, and
// axis walks described as short texts.
#ifndef TESTS_QUERY_XERCES_XERCESTESTSUPPORT_HPP
#define TESTS_QUERY_XERCES_XERCESTESTSUPPORT_HPP

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "../fastxdm/FastXDMTestSupport.hpp"
#include "xerces/XercesConfiguration.hpp"

namespace xtest {

using fxtest::narrow;
using fxtest::u16;

enum Model { FASTXDM, XERCES };

inline std::u16string widen(const std::string &s) { return std::u16string(s.begin(), s.end()); }

class ModelTest : public ::testing::TestWithParam<Model>
{
protected:
  void SetUp() override { ctx = makeContext(GetParam()); }
  void TearDown() override
  {
    ctx.reset();
    for(auto f = files_.rbegin(); f != files_.rend(); ++f) std::remove(f->c_str());
    if(!dir_.empty()) rmdir(dir_.c_str());
  }

  std::unique_ptr<XQContextImpl> makeContext(Model m)
  {
    VintrelConfiguration *conf = m == XERCES ? static_cast<VintrelConfiguration *>(&xercesConf)
                                             : static_cast<VintrelConfiguration *>(&fastConf);
    return std::unique_ptr<XQContextImpl>(new(xercesc::XMLPlatformUtils::fgMemoryManager) XQContextImpl(
      conf, Vintrel::XQUERY, xercesc::XMLPlatformUtils::fgMemoryManager));
  }

  DynamicContext *dc() { return ctx.get(); }

  Node::Ptr parse(const std::string &xml, const char *systemId = "test.xml")
  {
    xercesc::MemBufInputSource src(reinterpret_cast<const XMLByte *>(xml.data()), xml.size(), systemId);
    return dc()->parseDocument(src);
  }

  std::vector<Node::Ptr> axis(const Node::Ptr &node, XQStep::Axis a, const NodeTest *test = nullptr)
  {
    std::vector<Node::Ptr> out;
    Result r = node->getAxisResult(a, test, dc(), nullptr);
    for(Item::Ptr i = r->next(dc()); i.notNull(); i = r->next(dc())) out.push_back(static_cast<const Node *>(i.get()));
    return out;
  }

  std::string describe(const Node::Ptr &n)
  {
    std::u16string kind = n->dmNodeKind();
    std::u16string name;
    if(kind == u"text") name = n->dmStringValue(dc());
    else {
      RefCountPointer<const ATQNameOrDerived> q = n->dmNodeName(dc());
      if(q.notNull()) name = q->getName();
    }
    return narrow(kind + u":" + name);
  }

  std::string describe(const std::vector<Node::Ptr> &nodes)
  {
    std::string out;
    for(const Node::Ptr &n : nodes) out += (out.empty() ? "" : " ") + describe(n);
    return out;
  }

  Node::Ptr find(const Node::Ptr &from, XQStep::Axis a, const std::string &desc)
  {
    for(const Node::Ptr &n : axis(from, a))
      if(describe(n) == desc) return n;
    ADD_FAILURE() << "no " << desc;
    return Node::Ptr();
  }

  std::string message(const XQException &e) { return narrow(u16(e.getError())); }

  // A scratch directory for files, removed with what was written there.
  const std::string &dir()
  {
    if(dir_.empty()) {
      char tmpl[] = "/tmp/xerces-test-XXXXXX";
      dir_ = mkdtemp(tmpl);
    }
    return dir_;
  }

  std::string write(const std::string &name, const std::string &content)
  {
    std::string path = dir() + "/" + name;
    std::ofstream(path) << content;
    files_.push_back(path);
    return path;
  }

  // A file written by the code under test, removed at the end.
  void expectFile(const std::string &path) { files_.push_back(path); }

  FastXDMConfiguration fastConf;
  XercesConfiguration xercesConf;
  std::unique_ptr<XQContextImpl> ctx;
  std::string dir_;
  std::vector<std::string> files_;
};

inline std::string modelName(const ::testing::TestParamInfo<Model> &info)
{
  return info.param == XERCES ? "Xerces" : "FastXDM";
}

} // namespace xtest

#endif
