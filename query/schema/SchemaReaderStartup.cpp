// Reads one small schema at start-up; see SchemaReaderStartup.hpp.
#include "schema/SchemaReaderStartup.hpp"

#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/parsers/XercesDOMParser.hpp>
#include <xercesc/util/XMLException.hpp>
#include <xercesc/validators/common/Grammar.hpp>

XERCES_CPP_NAMESPACE_USE

namespace {

// Global and local declarations with attributes of several types, so that
// the reader walks its attribute checks and builds a DOM of the schema.
const char kStartupSchema[] =
  "<xs:schema xmlns:xs='http://www.w3.org/2001/XMLSchema' targetNamespace='urn:start' elementFormDefault='qualified'>"
  "<xs:simpleType name='l'><xs:list itemType='xs:integer'/></xs:simpleType>"
  "<xs:element name='e'><xs:complexType><xs:sequence>"
  "<xs:element name='c' type='xs:string' minOccurs='0' maxOccurs='unbounded'/>"
  "</xs:sequence><xs:attribute name='a' type='xs:boolean' default='true'/></xs:complexType></xs:element>"
  "</xs:schema>";

} // namespace

void startSchemaReader()
{
  try {
    XercesDOMParser parser;
    parser.setDoNamespaces(true);
    parser.setDoSchema(true);
    MemBufInputSource source(reinterpret_cast<const XMLByte *>(kStartupSchema), sizeof(kStartupSchema) - 1,
                             "startup.xsd", false);
    parser.loadGrammar(source, Grammar::SchemaGrammarType, false);
  }
  catch(...) {
    // The tables are filled by the read itself; a failed read only means
    // the first real read fills them, as it did before.
  }
}
