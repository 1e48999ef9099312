// A document from a file or memory buffer is scanned by the
// well-formedness scanner unless it needs a DTD or schema; one from any
// other source always by the full scanner. One table of documents is
// loaded both ways under both document models, and the two loads must
// serialise alike (types included) or fail alike.
#include "XercesTestSupport.hpp"

#include <xercesc/framework/LocalFileInputSource.hpp>
#include <xercesc/framework/MemBufFormatTarget.hpp>
#include <xercesc/sax/InputSource.hpp>
#include <xercesc/util/BinMemInputStream.hpp>

using namespace xtest;

namespace {

// A source the cache cannot read twice, as far as it knows: always the
// full scanner.
class OpaqueSource : public xercesc::InputSource
{
public:
  explicit OpaqueSource(const std::string &bytes) : InputSource(u"doc.xml"), bytes_(bytes) {}
  xercesc::BinInputStream *makeStream() const override
  {
    return new xercesc::BinMemInputStream(reinterpret_cast<const XMLByte *>(bytes_.data()), bytes_.size(),
                                          xercesc::BinMemInputStream::BufOpt_Reference);
  }

private:
  std::string bytes_;
};

class DocumentScanTest : public ModelTest
{
protected:
  // The document serialised with its types, or "!" and the error code.
  std::string load(xercesc::InputSource &src)
  {
    try {
      Node::Ptr doc = dc()->parseDocument(src);
      xercesc::MemBufFormatTarget target;
      EventSerializer out("UTF-8", "1.0", &target);
      out.addXMLDeclarations(false);
      doc->generateEvents(&out, dc(), true, true);
      out.endEvent();
      std::string text(reinterpret_cast<const char *>(target.getRawBuffer()), target.getLen());
      // The root's typed value shows the annotation the root got.
      std::string type = "()";
      for(const Node::Ptr &child : axis(doc, XQStep::CHILD)) {
        if(u16(child->dmNodeKind()) != u"element") continue;
        Sequence typed = child->dmTypedValue(dc());
        if(!typed.isEmpty()) type = narrow(u16(typed.first()->getTypeName()));
      }
      return text + " | " + type;
    }
    catch(const XQException &e) {
      return modeltest::errorAnswer(e);
    }
  }

  std::string plain(const std::string &xml)
  {
    xercesc::MemBufInputSource src(reinterpret_cast<const XMLByte *>(xml.data()), xml.size(), "doc.xml");
    return load(src);
  }

  std::string full(const std::string &xml)
  {
    OpaqueSource src(xml);
    return load(src);
  }
};

struct ScanCase {
  const char *what;
  std::string xml;
  // A part of the serialised document both loads must show ("" none; "!"
  // for a document that must fail).
  const char *shows;
};

TEST_P(DocumentScanTest, BothScannersLoadTheSameDocument)
{
  const std::string utf16le("\xff\xfe<\0r\0>\0\xe9\0<\0/\0r\0>\0", 18);
  const ScanCase cases[] = {
    {"namespaces", "<p:r xmlns:p='u1' xmlns='u2'><a p:x='1' y='2'><p:b xmlns:p='u3'/></a><c xmlns=''/></p:r>",
     "<p:b xmlns:p=\"u3\"/>"},
    {"xml prefix", "<r xml:lang='en' xml:space='preserve'>  <a>  </a>\t</r>", "xml:space=\"preserve\">  <a>  </a>\t"},
    {"predefined and character references", "<r a='&lt;&#x41;&quot;'>&amp;&#233;&#x10000;<![CDATA[<&]]></r>",
     "&lt;A&quot;"},
    {"line ends", "<r a='x\r\ny\tz'>1\r\n2\r3\n</r>", "1\n2\n3\n"},
    {"attribute value whitespace", "<r a=' x \n y '/>", "a=\" x   y \""},
    {"comments and instructions", "<!--c0--><?p0 d?><r><!--c1--><?p1 d1?></r><!--c2-->", "<!--c2-->"},
    {"declared encoding", "<?xml version='1.0' encoding='ISO-8859-1'?><r>\xe9</r>", "<r>\xc3\xa9</r>"},
    {"byte order mark", utf16le, "<r>\xc3\xa9</r>"},
    {"internal subset", "<!DOCTYPE r [<!ENTITY e 'ent'><!ATTLIST r d CDATA 'dflt'>]><r>&e;</r>",
     "d=\"dflt\">ent</r>"},
    {"external subset unserved", "<!DOCTYPE r SYSTEM 'nowhere.dtd'><r>x</r>", "<r>x</r>"},
    {"schema-instance type on the root",
     "<r xmlns:xsi='http://www.w3.org/2001/XMLSchema-instance' "
     "xmlns:xs='http://www.w3.org/2001/XMLSchema' xsi:type='xs:integer'>7</r>",
     ""},
    {"schema-instance attribute below the root",
     "<r><a><b xmlns:i='http://www.w3.org/2001/XMLSchema-instance' i:nil='true'/></a>text</r>", "i:nil"},
    {"unclosed element", "<r><a></r>", "!"},
    {"unbound prefix", "<r><p:a/></r>", "!"},
    {"undeclared entity", "<r>&nope;</r>", "!"},
    {"duplicate attribute", "<r a='1' a='2'/>", "!"},
    {"text after the root", "<r/>x", "!"},
    {"no document", "", "!"},
  };
  for(const ScanCase &c : cases) {
    SCOPED_TRACE(c.what);
    const std::string byPlain = plain(c.xml);
    EXPECT_EQ(full(c.xml), byPlain);
    if(*c.shows != 0) {
      EXPECT_NE(std::string::npos, byPlain.find(c.shows)) << byPlain;
    }
  }
}

TEST_P(DocumentScanTest, ASchemaNamedBelowTheRootStillTypesTheDocument)
{
  write("scan.xsd", "<xs:schema xmlns:xs='http://www.w3.org/2001/XMLSchema' targetNamespace='urn:s'>"
                    "<xs:element name='a' type='xs:integer'/></xs:schema>");
  const std::string path = write("scan.xml", "<r><a xmlns='urn:s' xmlns:xsi='http://www.w3.org/2001/XMLSchema-instance' "
                                             "xsi:schemaLocation='urn:s scan.xsd'>042</a></r>");
  const std::u16string name = widen(path);
  xercesc::LocalFileInputSource src(name.c_str());
  Node::Ptr doc = dc()->parseDocument(src);
  Node::Ptr a = axis(axis(doc, XQStep::CHILD)[0], XQStep::CHILD)[0];
  Sequence typed = a->dmTypedValue(dc());
  ASSERT_FALSE(typed.isEmpty());
  EXPECT_EQ(u"integer", u16(typed.first()->getTypeName()));
  EXPECT_EQ(u"42", u16(typed.first()->asString(dc())));
}

INSTANTIATE_TEST_SUITE_P(Models, DocumentScanTest, ::testing::Values(FASTXDM, XERCES), modelName);

} // namespace
