// The node-kind constants and the type description of a node.
#include "items/Node.hpp"

#include <xercesc/framework/XMLBuffer.hpp>

#include "items/ATQNameOrDerived.hpp"

// Defines the arrays whose addresses identify node kinds, and two defaults for document models: a
// printed type, and a descendant test that climbs parents. Both need dmNodeKind() to return these
// very arrays, since equal text stored elsewhere would not match.
const XMLCh Node::document_string[] = u"document";
const XMLCh Node::element_string[] = u"element";
const XMLCh Node::attribute_string[] = u"attribute";
const XMLCh Node::text_string[] = u"text";
const XMLCh Node::processing_instruction_string[] = u"processing-instruction";
const XMLCh Node::comment_string[] = u"comment";
const XMLCh Node::namespace_string[] = u"namespace";

// An element a in namespace u, with type t in no namespace, gives "element({u}a, t)"; a text node
// gives just "text()".
void Node::typeToBuffer(DynamicContext *context, xercesc::XMLBuffer &buffer) const
{
  const XMLCh *kind = dmNodeKind();
  buffer.append(kind);
  buffer.append(u'(');
  // Kinds are compared by address: every node answers with these constants.
  if(kind == element_string || kind == attribute_string) {
    ATQNameOrDerived::Ptr name = dmNodeName(context);
    if(name->getURI() != 0) {
      buffer.append(u'{');
      buffer.append(name->getURI());
      buffer.append(u'}');
    }
    buffer.append(name->getName());
    buffer.append(u", ");
    if(getTypeURI() != 0) {
      buffer.append(u'{');
      buffer.append(getTypeURI());
      buffer.append(u'}');
    }
    buffer.append(getTypeName());
  }
  buffer.append(u')');
}

bool Node::hasDescendant(const Node *other, const DynamicContext *context) const
{
  // Only documents and elements have descendants.
  const XMLCh *own = dmNodeKind();
  if(own != document_string && own != element_string) return false;
  const XMLCh *kind = other->dmNodeKind();
  // Must come before the climb: an attribute's parent is its element, so the walk could otherwise
  // answer true.
  if(kind == attribute_string || kind == namespace_string) return false;
  Node::Ptr self(this);
  // Starts at the parent, so a node is not its own descendant.
  for(Node::Ptr n = other->dmParent(context); n.notNull(); n = n->dmParent(context))
    if(n->equals(self)) return true;
  return false;
}
