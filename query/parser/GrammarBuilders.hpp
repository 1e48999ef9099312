// GrammarBuilders: the small builders that the grammar actions of node
// constructors, full-text selections, update expressions, templates and
// function items share: new nodes and string literals and written names at a
// location, the chaining of full-text options over their selection, the
// trace line of a match option, and the templates and modes of the template
// declarations.
#ifndef VINTREL_PARSER_GRAMMARBUILDERS_HPP
#define VINTREL_PARSER_GRAMMARBUILDERS_HPP

#include <type_traits>

#include "ast/ASTNode.hpp"
#include "ast/XQUserFunction.hpp"
#include "lexer/Lexer.hpp"
#include "memory/VintrelAllocator.hpp"
#include "memory/XPath2MemoryManager.hpp"

class FTRange;
class FTSelection;
class ParserArgs;
class XQDirectName;

namespace GrammarBuilders {

// `vector` after appending `first` to it.
template <class Vector> Vector *vectorOf(Vector *vector, typename Vector::value_type first)
{
  vector->push_back(first);
  return vector;
}

// A new T of the memory manager, built from `parts` followed by the
// manager, located at `location`.
template <class T, class... Parts> T *newAt(ParserArgs *args, const yyltype &location, Parts... parts);

// An xs:string literal of `text` (borrowed: a string of the manager or a
// constant) located at `location`.
ASTNode *stringLiteral(ParserArgs *args, const XMLCh *text, const yyltype &location);

// The name of a constructor as written, `isAttr` for an attribute name,
// located at `location`.
XQDirectName *directName(ParserArgs *args, const XMLCh *qname, bool isAttr, const yyltype &location);

// Wraps `selection` in the options of `options` in source order: each option
// takes the selection built so far as its argument and becomes it. Returns
// the last option, or `selection` when there is none.
FTSelection *chainOptions(FTSelection *selection, VectorOfFTOptions *options);

// Whether the literal chunks of a namespace declaration's value make a URI
// (or nothing), their white space collapsed as a URI literal's is.
bool isNamespaceURI(ParserArgs *args, const VectorOfASTNode *chunks);

// A words selection over `words` with the any/all option `option` (an
// FTWords::FTAnyallOption), located at `location`.
FTSelection *newWords(ParserArgs *args, ASTNode *words, int option, const yyltype &location);

// A new range of the memory manager: `type` is an FTRange::Type, `second`
// null unless it is from-to.
FTRange *newRange(ParserArgs *args, int type, ASTNode *first, ASTNode *second);

// Writes the text of an accepted full-text option that has no effect on
// matching as one line to the standard error stream, flushed.
void traceOption(const char *text);

// False, after reporting the language error of `construct` at `location`,
// when the language has no extensions bit.
bool extensionsAllowed(ParserArgs *args, const char *construct, const yyltype &location);

// Reads the decimal digits of an arity into `arity`; false, after reporting
// at `location`, when the number does not fit 32 bits.
bool readArity(ParserArgs *args, const yyltype &location, const XMLCh *digits, unsigned int &arity);

// A new mode of state `kind` (a named mode when `qname` is given) located
// at `location`.
XQUserFunction::Mode *newMode(ParserArgs *args, XQUserFunction::Mode::ModeKind kind, const XMLCh *qname,
                              const yyltype &location);

// A template declaration located at `location`; `modes` is set as its mode
// list when it is not null (templates that match a pattern).
XQUserFunction *newTemplate(ParserArgs *args, const XMLCh *qname, VectorOfASTNode *pattern,
                            XQUserFunction::ArgumentSpecs *params, ASTNode *body, SequenceType *resultType,
                            XQUserFunction::ModeList *modes, const yyltype &location);

}  // namespace GrammarBuilders

#include "parser/ParserArgs.hpp"

namespace GrammarBuilders {
// Whether T has an operator new that takes a memory manager; without one,
// new(mm) T would be the placement form and build T over the manager.
template <class T, class = void> struct AllocatesFromManager : std::false_type {};
template <class T>
struct AllocatesFromManager<T, decltype(void(T::operator new(sizeof(T), static_cast<xercesc::MemoryManager *>(0))))>
  : std::true_type {};
}  // namespace GrammarBuilders

template <class T, class... Parts>
T *GrammarBuilders::newAt(ParserArgs *args, const yyltype &location, Parts... parts)
{
  static_assert(AllocatesFromManager<T>::value, "newAt needs a class allocated through a memory manager");
  XPath2MemoryManager *mm = args->getMemoryManager();
  return args->setLocation(new(mm) T(parts..., mm), location);
}

#endif
