// A query that reads one document by several paths sees every node each
// path reaches, on FastXDM as on the Xerces DOM binding: the parts of the
// document kept for the query cover all the paths it names.
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "context/DynamicContext.hpp"
#include "exceptions/XQException.hpp"
#include "fastxdm/FastXDMConfiguration.hpp"
#include "items/Node.hpp"
#include "runtime/Result.hpp"
#include "simple-api/Vintrel.hpp"
#include "simple-api/XQQuery.hpp"
#include "xerces/XercesConfiguration.hpp"

#include "../support/ModelTestSupport.hpp"

namespace {

using modeltest::narrow;

using modeltest::joinedResult;

const char kDocument[] =
  "<t><g v='2.5' s='hello'/><g v='1e1'/><e>3.25</e><s>text</s><df>5</df>"
  "<m k='1.5'>a<b>2</b>c</m></t>";

class TwoPathProjectionTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    // A name of this process's own: test programs of several builds may
    // run side by side.
    path_ = ::testing::TempDir() + "two-path-t-" + std::to_string(getpid()) + ".xml";
    std::ofstream(path_) << kDocument;
  }
  void TearDown() override { std::remove(path_.c_str()); }

  std::string path_;
  FastXDMConfiguration fastConf_;
  XercesConfiguration xercesConf_;
};

struct Case {
  const char *query;
  const char *answer;
};

// D is doc() of the test document by its file name, U by its file URI and
// R by a name relative to the base URI the query declares: all three key
// one cached document; C is the file name alone. Each query runs with that
// base URI and, where it can, without one.
TEST_F(TwoPathProjectionTest, EveryPathSeesItsNodes)
{
  const Case cases[] = {
    // attributes and elements, each path read once
    {"sum(D/t/g/@v) + data(D/t/df)", "17.5"},
    {"D/t/df + sum(D/t/g/@v)", "17.5"},
    {"(sum(D/t/g/@v), data(D/t/df))", "12.5|5"},
    {"D/t/df/string(), D/t/g/@v/string()", "5|2.5|1e1"},
    {"count(D/t/g/@v) + count(D/t/df) + count(D/t/m/@k)", "4"},
    {"string-join((D/t/e, D/t/s, D/t/m/b), ',')", "3.25,text,2"},
    // one path a prefix of the other
    {"count(D/t/g), D/t/g[1]/@s/string()", "2|hello"},
    {"count(D/t/*), sum(D/t/g/@v)", "6|12.5"},
    // doc() bound to a variable and called again in place
    {"let $d := D return sum($d/t/g/@v) + D/t/df", "17.5"},
    {"let $t := D/t return ($t/df + 1, D/t/e + 0)", "6|3.25"},
    {"for $g in D/t/g return $g/@v + D/t/df", "7.5|15"},
    // a path under a predicate, the predicate's nodes read again outside
    {"D/t/g[@s = 'hello']/@v + D/t/df", "7.5"},
    {"D/t[df = 5]/e + sum(D/t/g/@v)", "15.75"},
    {"D/t/m[@k > 1]/b + D/t/m/@k", "3.5"},
    // three spellings of one document
    {"sum(D/t/g/@v) + data(U/t/df) + R/t/e", "20.75"},
    {"R/t/m/@k + U/t/s/string-length()", "5.5"},
    // fn:collection of the same URI is answered from the same cache
    {"count(collection(C)/t/g) + D/t/df", "7"},
  };
  const std::string uri = "file://" + path_;
  std::string dir = path_.substr(0, path_.rfind('/') + 1);
  const std::string prolog = "declare base-uri 'file://" + dir + "'; ";
  const std::string relative = "doc('" + path_.substr(dir.size()) + "')";
  for(const Case &c : cases) {
    std::string query = c.query;
    for(size_t at = query.find_first_of("DURC"); at != std::string::npos; at = query.find_first_of("DURC", at)) {
      const std::string source = query[at] == 'D' ? "doc('" + path_ + "')"
                                 : query[at] == 'U' ? "doc('" + uri + "')"
                                 : query[at] == 'C' ? "'" + path_ + "'"
                                                    : relative;
      query.replace(at, 1, source);
      at += source.size();
    }
    // Without a base URI a file name is no URI, yet it still names one
    // cached document.
    std::vector<std::string> queries = {prolog + query};
    if(std::string(c.query).find('R') == std::string::npos) queries.push_back(query);
    for(const std::string &q : queries) {
      EXPECT_EQ(c.answer, joinedResult(q, nullptr)) << "FastXDM: " << q;
      EXPECT_EQ(c.answer, joinedResult(q, &xercesConf_)) << "Xerces DOM: " << q;
    }
  }
}

} // namespace
