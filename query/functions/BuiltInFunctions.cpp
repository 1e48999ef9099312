// The built-in function table: one factory per function class, entered into
// the process table when the platform starts, in the order of the library's
// table of 122 functions. fn:put, an updating function, is entered apart
// (insertUpdateFunctions).
#include "functions/FunctionLookup.hpp"

#include "ast/FuncFactory.hpp"
#include "functions/FunctionAggregates.hpp"
#include "functions/FunctionAnalyzeString.hpp"
#include "functions/FunctionBaseURI.hpp"
#include "ast/FunctionCardinality.hpp"
#include "functions/FunctionCodepointEqual.hpp"
#include "functions/FunctionCodepointsToString.hpp"
#include "functions/FunctionCompare.hpp"
#include "functions/FunctionConcat.hpp"
#include "ast/FunctionContains.hpp"
#include "functions/FunctionData.hpp"
#include "functions/FunctionDateComponents.hpp"
#include "functions/FunctionDateTimeValues.hpp"
#include "functions/FunctionDeepEqual.hpp"
#include "functions/FunctionDefaultCollation.hpp"
#include "functions/FunctionDistinctValues.hpp"
#include "functions/FunctionDoc.hpp"
#include "functions/FunctionEncodeForUri.hpp"
#include "functions/FunctionEndsWith.hpp"
#include "functions/FunctionError.hpp"
#include "functions/FunctionEscapeHtmlUri.hpp"
#include "functions/FunctionId.hpp"
#include "functions/FunctionIriToUri.hpp"
#include "functions/FunctionLang.hpp"
#include "functions/FunctionLowerCase.hpp"
#include "functions/FunctionMatches.hpp"
#include "functions/FunctionName.hpp"
#include "functions/FunctionNormalizeSpace.hpp"
#include "functions/FunctionNormalizeUnicode.hpp"
#include "ast/FunctionNumber.hpp"
#include "functions/FunctionParseJSON.hpp"
#include "functions/FunctionParseXML.hpp"
#include "functions/FunctionPartialApply.hpp"
#include "ast/FunctionPosition.hpp"
#include "functions/FunctionQName.hpp"
#include "functions/FunctionRegexGroup.hpp"
#include "functions/FunctionReplace.hpp"
#include "functions/FunctionResolveURI.hpp"
#include "functions/FunctionRoot.hpp"
#include "functions/FunctionRounding.hpp"
#include "functions/FunctionSequenceEditing.hpp"
#include "functions/FunctionSerializeJSON.hpp"
#include "functions/FunctionStartsWith.hpp"
#include "functions/FunctionStaticBaseURI.hpp"
#include "ast/FunctionString.hpp"
#include "functions/FunctionStringJoin.hpp"
#include "functions/FunctionStringLength.hpp"
#include "functions/FunctionStringToCodepoints.hpp"
#include "functions/FunctionSubstring.hpp"
#include "functions/FunctionSubstringAfter.hpp"
#include "functions/FunctionSubstringBefore.hpp"
#include "functions/FunctionTime.hpp"
#include "functions/FunctionTokenize.hpp"
#include "functions/FunctionTrace.hpp"
#include "functions/FunctionTranslate.hpp"
#include "functions/FunctionUnparsedText.hpp"
#include "functions/FunctionUpperCase.hpp"
#include "memory/XPath2MemoryManager.hpp"

namespace {

// Allocates the factory of each class from `memMgr` and enters it, in order.
template <class... Functions>
void insertAll(FunctionLookup *table, XPath2MemoryManager *memMgr)
{
  // Each type in the pack yields one array element, and a braced list is evaluated left to right,
  // so the factories are allocated in the order the types are written. The manager is passed
  // twice: to operator new for the storage, and to the constructor, because a FuncFactory takes
  // its strings from the manager and keeps the pointer for setURINameHash. The manager must
  // therefore outlive every use of the factories. The array holds only pointers and ends with this
  // call, while the factories stay in the manager's memory.
  FuncFactory *factories[] = {new(memMgr) FuncFactoryTemplate<Functions>(memMgr)...};
  // This loop starts only when the whole array is built, so an exception while a factory is being
  // made leaves the table without any of them, not with the first few. The array keeps the order
  // of the type list, so the insertions follow it too: the first type is inserted first and the
  // last type last.
  for(FuncFactory *f : factories) table->insertFunction(f);
}

}

// Works on the table passed in and keeps no record of having run. Each call allocates a fresh set
// of factories and inserts them all, so a second call on the same table would insert every
// function again. The table receives bare pointers into the manager's memory, so the manager has
// to stay alive as long as the table is used.
void FunctionLookup::insertBuiltInFunctions(FunctionLookup *table, XPath2MemoryManager *memMgr)
{
  // The types are given explicitly because nothing in the two call arguments could deduce them.
  // Position in the list is position of entry: FunctionNodeName goes in first, FunctionAvg,
  // FunctionMax, FunctionMin and FunctionSum are 95th to 98th, and FunctionFunctionName is 122nd.
  // Inserting a type in the middle shifts all later ones by one. A class that is declared in a
  // header but not listed here gets no factory from this call, and a listed class needs its header
  // included above.
  insertAll<FunctionNodeName, FunctionNilled, FunctionString, FunctionData, FunctionBaseURI, FunctionDocumentURI,
            FunctionError, FunctionTrace, FunctionDateTime, FunctionAbs, FunctionCeiling, FunctionFloor,
            FunctionRound, FunctionRoundHalfToEven, FunctionCodepointsToString, FunctionStringToCodepoints,
            FunctionCompare, FunctionCodepointEqual, FunctionConcat, FunctionStringJoin, FunctionSubstring,
            FunctionStringLength, FunctionNormalizeSpace, FunctionNormalizeUnicode, FunctionUpperCase,
            FunctionLowerCase, FunctionTranslate, FunctionEncodeForUri, FunctionIriToUri, FunctionEscapeHtmlUri,
            FunctionContains, FunctionStartsWith, FunctionEndsWith, FunctionSubstringBefore, FunctionSubstringAfter,
            FunctionMatches, FunctionReplace, FunctionTokenize, FunctionTrue, FunctionFalse, FunctionNot,
            FunctionYearsFromDuration, FunctionMonthsFromDuration, FunctionDaysFromDuration,
            FunctionHoursFromDuration, FunctionMinutesFromDuration, FunctionSecondsFromDuration,
            FunctionYearFromDateTime, FunctionMonthFromDateTime, FunctionDayFromDateTime, FunctionHoursFromDateTime,
            FunctionMinutesFromDateTime, FunctionSecondsFromDateTime, FunctionTimezoneFromDateTime,
            FunctionYearFromDate, FunctionMonthFromDate, FunctionDayFromDate, FunctionTimezoneFromDate,
            FunctionHoursFromTime, FunctionMinutesFromTime, FunctionSecondsFromTime, FunctionTimezoneFromTime,
            FunctionAdjustDateTimeToTimezone, FunctionAdjustDateToTimezone, FunctionAdjustTimeToTimezone,
            FunctionResolveQName, FunctionQName, FunctionPrefixFromQName, FunctionLocalNameFromQName,
            FunctionNamespaceURIFromQName, FunctionNamespaceURIForPrefix, FunctionInScopePrefixes, FunctionResolveURI,
            FunctionName, FunctionLocalname, FunctionNamespaceUri, FunctionNumber, FunctionLang, FunctionRoot,
            FunctionZeroOrOne, FunctionOneOrMore, FunctionExactlyOne, FunctionBoolean, FunctionIndexOf, FunctionEmpty,
            FunctionExists, FunctionDistinctValues, FunctionInsertBefore, FunctionRemove, FunctionReverse,
            FunctionSubsequence, FunctionUnordered, FunctionDeepEqual, FunctionCount, FunctionAvg, FunctionMax,
            FunctionMin, FunctionSum, FunctionId, FunctionIdref, FunctionDoc, FunctionDocAvailable,
            FunctionCollection, FunctionPosition, FunctionLast, FunctionCurrentDateTime, FunctionCurrentDate,
            FunctionCurrentTime, FunctionImplicitTimezone, FunctionDefaultCollation, FunctionStaticBaseURI,
            FunctionUnparsedText, FunctionRegexGroup, FunctionDocument, FunctionParseXML, FunctionParseJSON,
            FunctionSerializeJSON, FunctionTime, FunctionAnalyzeString, FunctionPartialApply, FunctionFunctionArity,
            FunctionFunctionName>(
      table, memMgr);
}
