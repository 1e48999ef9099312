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
#include "xerces/XercesURIResolver.hpp"

namespace xtest {

using fxtest::AxisCase;
using fxtest::narrow;
using fxtest::u16;

enum Model { FASTXDM, XERCES };

inline std::u16string widen(const std::string &s) { return std::u16string(s.begin(), s.end()); }

class ModelTest : public modeltest::ModelHarness<::testing::TestWithParam<Model>>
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
    return modeltest::makeContext(m == XERCES ? static_cast<VintrelConfiguration *>(&xercesConf)
                                              : static_cast<VintrelConfiguration *>(&fastConf));
  }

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
  std::string dir_;
  std::vector<std::string> files_;
};

// A model test whose queries run, under the Xerces DOM, with the
// document's node index and without it.
class IndexedModelTest : public ModelTest
{
protected:
  VintrelConfiguration *conf() { return GetParam() == XERCES ? static_cast<VintrelConfiguration *>(&xercesConf)
                                                             : static_cast<VintrelConfiguration *>(&fastConf); }

  std::string answer(const std::string &query, const Node::Ptr &doc,
                     Vintrel::Language language = Vintrel::XQUERY)
  {
    return modeltest::queryResult(query, doc, language, conf(), false, ",");
  }

  // The ways the model can answer: with the node index and without it
  // under the Xerces DOM, FastXDM's own way.
  std::vector<bool> indexings() const
  {
    return GetParam() == XERCES ? std::vector<bool>{true, false} : std::vector<bool>{true};
  }

  // Turns the node index of the documents parsed in `ctx` on or off.
  void setIndexing(bool on)
  {
    if(GetParam() == XERCES) static_cast<XercesURIResolver *>(dc()->getDefaultURIResolver())->setNodeIndexing(on);
  }

  // Expects each of `cases` (a query after `prolog`, and its answer) to
  // answer so over `doc` in every one of indexings().
  template <class Cases>
  void expectAnswers(const Cases &cases, const Node::Ptr &doc, const std::string &prolog = "")
  {
    for(bool indexed : indexings()) {
      setIndexing(indexed);
      for(const auto &c : cases)
        EXPECT_EQ(c.answer, answer(prolog + c.query, doc)) << c.query << (indexed ? "" : " (no index)");
    }
  }

  // Expects each of `queries` to give an answer over `doc` that is not
  // empty and is the same in every one of indexings().
  template <size_t N>
  void expectAgreement(const char *const (&queries)[N], const Node::Ptr &doc)
  {
    std::vector<std::string> first;
    for(bool indexed : indexings()) {
      setIndexing(indexed);
      for(size_t i = 0; i < N; ++i) {
        const std::string got = answer(queries[i], doc);
        if(first.size() <= i) {
          EXPECT_NE("", got) << queries[i];
          first.push_back(got);
        }
        else
          EXPECT_EQ(first[i], got) << queries[i] << " (no index)";
      }
    }
  }

  // Applies each of `steps` (an update, and what `read` answers after it)
  // to `doc` in turn, expecting that answer in every one of indexings();
  // `read` runs before each update too, so that an index was made and
  // read before the update made it stale.
  template <size_t N>
  void expectAfterUpdates(const char *read, const Node::Ptr &doc, const char *const (&steps)[N][2])
  {
    const Vintrel::Language update = static_cast<Vintrel::Language>(Vintrel::XQUERY | Vintrel::UPDATE);
    for(const auto &s : steps) {
      EXPECT_NE("", answer(read, doc)) << s[0];
      EXPECT_EQ("", answer(s[0], doc, update)) << s[0];
      for(bool indexed : indexings()) {
        setIndexing(indexed);
        EXPECT_EQ(s[1], answer(read, doc)) << s[0] << (indexed ? "" : " (no index)");
      }
    }
  }
};

// One row of a table of queries: a query and the answer it gives.
struct QueryAnswer
{
  const char *query;
  const char *answer;
};

inline std::string modelName(const ::testing::TestParamInfo<Model> &info)
{
  return info.param == XERCES ? "Xerces" : "FastXDM";
}

} // namespace xtest

#endif
