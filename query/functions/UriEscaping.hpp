// The percent-escaping that fn:encode-for-uri, fn:iri-to-uri and
// fn:escape-html-uri share: each character the function's rule picks is
// written as its UTF-8 bytes, each as "%" and two upper-case hexadecimal
// digits; a surrogate pair is one character, and a lone surrogate is
// escaped as the three bytes of its own value.
#ifndef VINTREL_FUNCTIONS_URIESCAPING_HPP
#define VINTREL_FUNCTIONS_URIESCAPING_HPP

#include "ast/XQFunction.hpp"

namespace UriEscaping {

// Whether a character (a code point, or a lone surrogate) is escaped.
typedef bool (*Rule)(unsigned int ch);

// The escaped string of the call's only argument ("" when it is empty).
Sequence escape(const XQFunction *func, DynamicContext *context, Rule escapes);

}

#endif
