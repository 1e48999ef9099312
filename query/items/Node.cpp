// The node-kind constants.
#include "items/Node.hpp"

const XMLCh Node::document_string[] = u"document";
const XMLCh Node::element_string[] = u"element";
const XMLCh Node::attribute_string[] = u"attribute";
const XMLCh Node::text_string[] = u"text";
const XMLCh Node::processing_instruction_string[] = u"processing-instruction";
const XMLCh Node::comment_string[] = u"comment";
const XMLCh Node::namespace_string[] = u"namespace";
