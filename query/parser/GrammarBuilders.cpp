// GrammarBuilders: builders shared by the actions of the constructor,
// full-text, update and template grammar fragments.
#include "parser/GrammarBuilders.hpp"

#include <iostream>

#include <xercesc/framework/XMLBuffer.hpp>
#include <xercesc/util/XMLString.hpp>
#include <xercesc/validators/schema/SchemaSymbols.hpp>

#include "ast/XQDirectName.hpp"
#include "ast/XQLiteral.hpp"
#include "fulltext/FTSelection.hpp"
#include "fulltext/FTWords.hpp"
#include "items/AnyAtomicType.hpp"
#include "parser/ParserArgs.hpp"
#include "memory/XPath2Utils.hpp"

using xercesc::SchemaSymbols;

namespace GrammarBuilders {

// The literal holds its value as text together with the schema type name.
ASTNode *stringLiteral(ParserArgs *args, const XMLCh *text, const yyltype &location)
{
  return newAt<XQLiteral>(args, location, SchemaSymbols::fgURI_SCHEMAFORSCHEMA, SchemaSymbols::fgDT_STRING, text,
                          AnyAtomicType::STRING);
}

XQDirectName *directName(ParserArgs *args, const XMLCh *qname, bool isAttr, const yyltype &location)
{
  return newAt<XQDirectName>(args, location, qname, isAttr);
}

// The chunks must all be XQLiteral nodes, since the cast is unchecked. They are joined before the
// test because a URI may be split over several chunks.
bool isNamespaceURI(ParserArgs *args, const VectorOfASTNode *chunks)
{
  XPath2MemoryManager *mm = args->getMemoryManager();
  xercesc::XMLBuffer value(1023, mm);
  for(const ASTNode *chunk : *chunks) value.append(static_cast<const XQLiteral *>(chunk)->getValue());
  // collapseWS() edits its argument in place, so it works on a copy, which is given back to the
  // manager before returning.
  XMLCh *uri = xercesc::XMLString::replicate(value.getRawBuffer(), mm);
  xercesc::XMLString::collapseWS(uri, mm);
  // A value that is empty, or only white space before collapsing, is accepted without the URI
  // test.
  const bool valid = *uri == 0 || XPath2Utils::isValidURI(uri, mm);
  mm->deallocate(uri);
  return valid;
}

// The last option ends up outermost: options A, B over selection S give B(A(S)). Existing
// arguments of the options are overwritten.
FTSelection *chainOptions(FTSelection *selection, VectorOfFTOptions *options)
{
  for(FTOption *option : *options) {
    option->setArgument(selection);
    selection = option;
  }
  return selection;
}

// The cast does not check the range, so the caller must pass a value of the enumeration.
FTSelection *newWords(ParserArgs *args, ASTNode *words, int option, const yyltype &location)
{
  return newAt<FTWords>(args, location, words, static_cast<FTWords::FTAnyallOption>(option));
}

FTRange *newRange(ParserArgs *args, int type, ASTNode *first, ASTNode *second)
{
  XPath2MemoryManager *mm = args->getMemoryManager();
  // The range takes neither a manager argument nor a location, so it is built directly in storage
  // from the manager and not through newAt().
  return new(mm->allocate(sizeof(FTRange))) FTRange(static_cast<FTRange::Type>(type), first, second);
}

void traceOption(const char *text)
{
  std::cerr << text << std::endl;
}

bool extensionsAllowed(ParserArgs *args, const char *construct, const yyltype &location)
{
  Lexer *lexer = args->lexer_;
  // The language error is raised only when the extensions bit is missing; the caller has to act on
  // the false result.
  if(lexer->isExtensions()) return true;
  lexer->error(lexer->getLanguage(), construct, location.first_line, location.first_column);
  return false;
}

bool readArity(ParserArgs *args, const yyltype &location, const XMLCh *digits, unsigned int &arity)
{
  // The value is stored even when the answer is false. Digits "00" give 0 and true, while
  // "4294967296" gives 0 with a nonzero digit, hence false.
  arity = args->lexer_->readUnsigned32(location, digits);
  if(arity != 0) return true;
  // Zero is also what a number too large gives once it has been reported.
  for(const XMLCh *digit = digits; *digit != 0; ++digit)
    if(*digit != u'0') return false;
  return true;
}

XQUserFunction::Mode *newMode(ParserArgs *args, XQUserFunction::Mode::ModeKind kind, const XMLCh *qname,
                              const yyltype &location)
{
  XPath2MemoryManager *mm = args->getMemoryManager();
  // A given name wins and `kind` is then ignored. These constructors take no trailing manager,
  // which newAt() would pass.
  XQUserFunction::Mode *mode = qname != 0 ? new(mm) XQUserFunction::Mode(qname) : new(mm) XQUserFunction::Mode(kind);
  return args->setLocation(mode, location);
}

XQUserFunction *newTemplate(ParserArgs *args, const XMLCh *qname, VectorOfASTNode *pattern,
                            XQUserFunction::ArgumentSpecs *params, ASTNode *body, SequenceType *resultType,
                            XQUserFunction::ModeList *modes, const yyltype &location)
{
  XQUserFunction *decl = newAt<XQUserFunction>(args, location, qname, pattern, params, body, resultType);
  // With null modes the setter is not called, so the declaration keeps the mode list its
  // constructor gave it.
  if(modes != 0) decl->setModeList(modes);
  return decl;
}

}  // namespace GrammarBuilders
