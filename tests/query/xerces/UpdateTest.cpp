// Updates under the Xerces configuration: revalidation after a change,
// the put set and its conflicts, and writing documents to files.
#include "XercesTestSupport.hpp"

#include <sys/stat.h>

#include "ast/XQStep.hpp"
#include "context/ItemFactory.hpp"
#include "items/ATQNameOrDerived.hpp"
#include "items/ATStringOrDerived.hpp"
#include "exceptions/ASTException.hpp"
#include "runtime/PendingUpdateList.hpp"
#include "context/UpdateFactory.hpp"

using namespace xtest;

namespace {

// Applies hand-built pending update lists to Xerces DOM documents and checks the outcome in the
// node tree, in files on disk or in the error text. Each test loads or parses its documents, fills
// a list and passes it to apply, which turns a raised XQException into its message, so that
// success and failure are both compared as strings. The children are then walked again with axis,
// and written files are fetched with read. One scratch directory holds the input files, resolves
// relative document URIs and receives what fn:put writes.
class UpdateTest : public ModelTest
{
protected:
  void SetUp() override
  {
    ModelTest::SetUp();
    // The base URI names a file that is not written; it only makes a relative URI such as t.xml
    // resolve inside the scratch directory. It is set on the context that ModelTest::SetUp
    // creates, so that call has to come first.
    dc()->setBaseURI(widen("file://" + dir() + "/q.xq").c_str());
  }

  Node::Ptr doc(const std::u16string &uri)
  {
    Sequence out(dc()->getMemoryManager());
    dc()->getDefaultURIResolver()->resolveDocument(out, uri.c_str(), dc(), nullptr);
    return static_cast<const Node *>(out.first().get());
  }

  Item::Ptr string(const std::string &s) { return dc()->getItemFactory()->createString(widen(s).c_str(), dc()); }

  // Applies `updates`; the error text, or "applied".
  std::string apply(const PendingUpdateList &updates, DocumentCache::ValidationMode mode)
  {
    // Conflicts inside a list surface during this call, so they come back as text too. Exceptions
    // that are not an XQException pass through and fail the test.
    std::unique_ptr<UpdateFactory> factory(dc()->createUpdateFactory());
    try {
      factory->applyUpdates(updates, dc(), mode);
    }
    catch(const XQException &e) {
      return message(e);
    }
    return "applied";
  }

  std::string read(const std::string &path)
  {
    // A file that cannot be opened gives an empty string, so a missing file shows up as a failed
    // search in the caller.
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
};

TEST_P(UpdateTest, InsertIntoATypedElementRevalidatesIt)
{
  // Type at allows one or more b elements of xs:integer and nothing else: the first insert below
  // keeps to that, the second does not.
  write("s.xsd", "<xs:schema xmlns:xs='http://www.w3.org/2001/XMLSchema'>"
                 "<xs:complexType name='at'><xs:sequence><xs:element name='b' type='xs:integer' "
                 "maxOccurs='unbounded'/></xs:sequence></xs:complexType><xs:element name='a' type='at'/></xs:schema>");
  std::string path = write("t.xml", "<a xmlns:xsi='http://www.w3.org/2001/XMLSchema-instance' "
                                    "xsi:noNamespaceSchemaLocation='s.xsd'><b>1</b></a>");
  Node::Ptr a = axis(doc(u"t.xml"), XQStep::CHILD)[0];
  ASSERT_EQ(u"at", u16(a->getTypeName()));
  // This b is parsed without a schema, so it starts out untyped and can become an integer only
  // through revalidation under its new parent.
  Node::Ptr fresh = axis(parse("<r><b> 2 </b></r>"), XQStep::CHILD)[0];
  Node::Ptr newB = axis(fresh, XQStep::CHILD)[0];
  ASSERT_EQ(u"untyped", u16(newB->getTypeName()));

  PendingUpdateList updates(PendingUpdate(PendingUpdate::INSERT_INTO, a, newB.get(), nullptr));
  ASSERT_EQ("applied", apply(updates, DocumentCache::VALIDATION_LAX));
  EXPECT_EQ(u"at", u16(a->getTypeName()));
  std::vector<Node::Ptr> bs = axis(a, XQStep::CHILD);
  ASSERT_EQ(2u, bs.size());
  EXPECT_EQ(u"integer", u16(bs[1]->getTypeName()));
  // xs:integer collapses white space, so the text ' 2 ' has the typed value 2, while the written
  // file still shows both spaces.
  EXPECT_EQ(u"2", u16(bs[1]->dmTypedValue(dc()).first()->asString(dc())));
  // The document went back to its file.
  EXPECT_NE(std::string::npos, read(path).find("<b>1</b><b> 2 </b>")) << read(path);

  // An insert that breaks the content model leaves the element untyped
  // under lax revalidation.
  Node::Ptr c = axis(parse("<c/>"), XQStep::CHILD)[0];
  ASSERT_EQ("applied", apply(PendingUpdateList(PendingUpdate(PendingUpdate::INSERT_INTO, a, c.get(), nullptr)),
                             DocumentCache::VALIDATION_LAX));
  EXPECT_EQ(u"untyped", u16(a->getTypeName()));
}

TEST_P(UpdateTest, PutSetConflictsAndWriting)
{
  Node::Ptr d = parse("<a>x</a>");
  std::string sub = dir() + "/out dir";
  ASSERT_EQ(0, mkdir(sub.c_str(), 0700));
  // TearDown removes the listed paths in reverse order, and a directory can be removed only when
  // empty, so the directory is listed before the file in it.
  expectFile(sub);
  expectFile(sub + "/a.xml");
  std::string uri = "file://" + dir() + "/out%20dir/a.xml";

  // Both updates put the same document, so the clash is over the URI alone. Adding the second one
  // raises nothing; the error appears when the list is applied.
  PendingUpdateList twice;
  twice.addUpdate(PendingUpdate(PendingUpdate::PUT, d, string(uri), nullptr));
  twice.addUpdate(PendingUpdate(PendingUpdate::PUT, d, string(uri), nullptr));
  EXPECT_EQ("fn:put() called with the URI \"" + uri + "\" twice. [err:XUDY0031]",
            apply(twice, DocumentCache::VALIDATION_SKIP));

  EXPECT_EQ("applied", apply(PendingUpdateList(PendingUpdate(PendingUpdate::PUT, d, string(uri), nullptr)),
                             DocumentCache::VALIDATION_SKIP));
  EXPECT_NE(std::string::npos, read(sub + "/a.xml").find("<a>x</a>"));

  EXPECT_EQ("Writing of updated document failed for URI \"http://localhost/a.xml\"",
            apply(PendingUpdateList(PendingUpdate(PendingUpdate::PUT, d, string("http://localhost/a.xml"), nullptr)),
                  DocumentCache::VALIDATION_SKIP));
  // The first path ends in an escape with one hex digit, the second holds an escape that decodes
  // to a zero byte. Neither gives a usable file name, and the message repeats the URI undecoded.
  for(const char *bad : {"/a%4", "/a%00.xml"}) {
    std::string u = "file://" + dir() + bad;
    EXPECT_EQ("Unable to re-write document - bad document URI \"" + u + "\"",
              apply(PendingUpdateList(PendingUpdate(PendingUpdate::PUT, d, string(u), nullptr)),
                    DocumentCache::VALIDATION_SKIP));
  }
}

// The DOM cannot rename a processing instruction: the renamed one is a new
// node, which the list's later updates of that instruction must reach.
TEST_P(UpdateTest, UpdatesAfterAProcessingInstructionsRenameReachTheNewNode)
{
  Node::Ptr d = parse("<a><?old v?><!--k--></a>", "");
  Node::Ptr a = axis(d, XQStep::CHILD)[0];
  std::vector<Node::Ptr> kids = axis(a, XQStep::CHILD);
  Node::Ptr pi = kids[0], comment = kids[1];
  Node::Ptr text = axis(axis(parse("<t>x</t>", ""), XQStep::CHILD)[0], XQStep::CHILD)[0];

  // All three updates name the old instruction as their target, though the rename replaces it. The
  // children must end up as the instruction new with value w, the text x, then the comment.
  PendingUpdateList updates;
  updates.addUpdate(PendingUpdate(PendingUpdate::RENAME, pi,
                                  dc()->getItemFactory()->createQName(nullptr, nullptr, u"new", dc()), nullptr));
  updates.addUpdate(PendingUpdate(PendingUpdate::INSERT_AFTER, pi, text.get(), nullptr));
  updates.addUpdate(PendingUpdate(PendingUpdate::REPLACE_VALUE, pi, string("w"), nullptr));
  ASSERT_EQ("applied", apply(updates, DocumentCache::VALIDATION_SKIP));
  kids = axis(a, XQStep::CHILD);
  ASSERT_EQ(3u, kids.size());
  EXPECT_EQ(u"new", u16(kids[0]->dmNodeName(dc())->asString(dc())));
  EXPECT_EQ(u"w", u16(kids[0]->dmStringValue(dc())));
  EXPECT_EQ(u"x", u16(kids[1]->dmStringValue(dc())));

  // A delete that follows a rename in one list must remove the replacement node, which leaves the
  // text x and the comment.
  PendingUpdateList remove;
  remove.addUpdate(PendingUpdate(PendingUpdate::RENAME, kids[0],
                                 dc()->getItemFactory()->createQName(nullptr, nullptr, u"gone", dc()), nullptr));
  remove.addUpdate(PendingUpdate(PendingUpdate::DELETE, kids[0], nullptr));
  ASSERT_EQ("applied", apply(remove, DocumentCache::VALIDATION_SKIP));
  EXPECT_EQ(2u, axis(a, XQStep::CHILD).size());
}

INSTANTIATE_TEST_SUITE_P(Xerces, UpdateTest, ::testing::Values(XERCES), modelName);

} // namespace
