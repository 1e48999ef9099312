// DatatypeFactory: makes the atomic values of one primitive type (and of the
// types derived from it) from text. A text is brought to the whitespace form
// of its type, checked by the type's Xerces-C validator and then handed to
// the value class, which reads it.
//
// The concrete factories are in DatatypeFactoryTemplate.hpp; DatatypeLookup
// (DatatypeLookup.hpp) holds one per primitive type.
#ifndef VINTREL_ITEMS_DATATYPEFACTORY_HPP
#define VINTREL_ITEMS_DATATYPEFACTORY_HPP

#include <xercesc/util/XMemory.hpp>

#include "items/AnyAtomicType.hpp"

struct ErrorSite;

XERCES_CPP_NAMESPACE_BEGIN
class DatatypeValidator;
class MemoryManager;
XERCES_CPP_NAMESPACE_END

class DocumentCache;

class DatatypeFactory
{
public:
  // Borrows both; baseValidator, the primitive type's validator, may be null
  // (a platform that was not started): the operations that need it then
  // raise TypeNotFoundException.
  DatatypeFactory(const DocumentCache *dc, xercesc::DatatypeValidator *baseValidator);
  DatatypeFactory(const DatatypeFactory &o);
  DatatypeFactory &operator=(const DatatypeFactory &o);
  virtual ~DatatypeFactory();

  // A value of {typeURI}typeName; a null name makes the primitive type.
  // Unknown type: TypeNotFoundException "Type uri:name not found". Invalid
  // text: InvalidLexicalSpaceException, the validator's message and
  // " [err:FORG0001]".
  virtual AnyAtomicType::Ptr createInstance(const XMLCh *typeURI, const XMLCh *typeName, const XMLCh *value,
                                            const DynamicContext *context) const;
  // A value of the primitive type. Invalid text: InvalidLexicalSpaceException
  // with the validator's message alone.
  virtual AnyAtomicType::Ptr createInstance(const XMLCh *value, const DynamicContext *context) const;

  // The validator's verdict, without whitespace processing. Only an unknown
  // named type throws.
  virtual bool checkInstance(const XMLCh *typeURI, const XMLCh *typeName, const XMLCh *value,
                             xercesc::MemoryManager *mm) const;
  virtual bool checkInstance(const XMLCh *value, xercesc::MemoryManager *mm) const;

  // Builds the value class from a text that has been checked.
  virtual AnyAtomicType::Ptr createInstanceNoCheck(const XMLCh *typeURI, const XMLCh *typeName,
                                                   const XMLCh *value, const DynamicContext *context) const = 0;
  virtual AnyAtomicType::AtomicObjectType getPrimitiveTypeIndex() const = 0;
  virtual const XMLCh *getPrimitiveTypeURI() const = 0;
  virtual const XMLCh *getPrimitiveTypeName() const = 0;

protected:
  // The base validator, or TypeNotFoundException from `site` when there is
  // none.
  xercesc::DatatypeValidator *baseValidator(const ErrorSite &site) const;

  xercesc::DatatypeValidator *fBaseValidator;
  const DocumentCache *fDocumentCache;
};

#endif
