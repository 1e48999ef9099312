// Update expressions from query text: the node of each form with its
// operands in their places and its location, copy bindings, the words as
// plain names without the update bit, and the static errors of updating
// operands.

#include <gtest/gtest.h>

#include <string>

#include "ast/XQLiteral.hpp"
#include "constructors_support.hpp"
#include "update/UApplyUpdates.hpp"
#include "update/UDelete.hpp"
#include "update/UInsert.hpp"
#include "update/URename.hpp"
#include "update/UReplace.hpp"
#include "update/UTransform.hpp"

using namespace grammar2test;

namespace {

std::u16string literal(const ASTNode *node)
{
  if(node->getType() != ASTNode::LITERAL) return u"<not a literal>";
  return static_cast<const XQLiteral *>(node)->getValue();
}

// The update expression below the apply-updates node of an update body.
const ASTNode *update(const Parse &p)
{
  EXPECT_EQ(ASTNode::UAPPLY_UPDATES, p.body()->getType());
  return static_cast<const UApplyUpdates *>(p.body())->getExpression();
}

// Each form builds its node, located at its first token, with the source
// (inserts) or the target (the others) first.
TEST(UpdateGrammar, EachFormBuildsItsNode)
{
  const struct {
    const char16_t *text;
    ASTNode::whichType type;
    const char16_t *first;
    const char16_t *second;
  } cases[] = {
    {u"(insert node 1 as first into 2)", ASTNode::UINSERT_AS_FIRST, u"1", u"2"},
    {u"(insert nodes 1 as first into 2)", ASTNode::UINSERT_AS_FIRST, u"1", u"2"},
    {u"(insert node 1 as last into 2)", ASTNode::UINSERT_AS_LAST, u"1", u"2"},
    {u"(insert nodes 1 into 2)", ASTNode::UINSERT_INTO, u"1", u"2"},
    {u"(insert node 1 after 2)", ASTNode::UINSERT_AFTER, u"1", u"2"},
    {u"(insert node 1 before 2)", ASTNode::UINSERT_BEFORE, u"1", u"2"},
    {u"(delete node 1)", ASTNode::UDELETE, u"1", nullptr},
    {u"(delete nodes 1)", ASTNode::UDELETE, u"1", nullptr},
    {u"(replace node 1 with 2)", ASTNode::UREPLACE, u"1", u"2"},
    {u"(replace value of node 1 with 2)", ASTNode::UREPLACE_VALUE_OF, u"1", u"2"},
    {u"(rename node 1 as 2)", ASTNode::URENAME, u"1", u"2"},
  };
  for(const auto &c : cases) {
    SCOPED_TRACE(utf8(c.text));
    Parse p = parse(c.text, UP);
    ASSERT_EQ(0, p.result) << utf8(p.error);
    const ASTNode *node = update(p);
    ASSERT_EQ(c.type, node->getType());
    EXPECT_EQ(1u, node->getLine());
    EXPECT_EQ(2u, node->getColumn());
    std::u16string first, second;
    switch(node->getType()) {
    case ASTNode::UDELETE: first = literal(static_cast<const UDelete *>(node)->getExpression()); break;
    case ASTNode::UREPLACE:
    case ASTNode::UREPLACE_VALUE_OF:
      first = literal(static_cast<const UReplaceBase *>(node)->getTarget());
      second = literal(static_cast<const UReplaceBase *>(node)->getExpression());
      break;
    case ASTNode::URENAME:
      first = literal(static_cast<const URename *>(node)->getTarget());
      second = literal(static_cast<const URename *>(node)->getName());
      break;
    default:
      first = literal(static_cast<const UInsert *>(node)->getSource());
      second = literal(static_cast<const UInsert *>(node)->getTarget());
    }
    EXPECT_EQ(c.first, first);
    EXPECT_EQ(c.second == nullptr ? u"" : c.second, second);
  }
}

TEST(UpdateGrammar, TransformKeepsItsBindingsInOrder)
{
  Parse p = parse(u"copy $a := 1, $b := 2, $c := 3 modify () return 4", UP);
  ASSERT_EQ(0, p.result) << utf8(p.error);
  ASSERT_EQ(ASTNode::UTRANSFORM, update(p)->getType());
  const UTransform *transform = static_cast<const UTransform *>(update(p));
  EXPECT_EQ(1u, transform->getColumn());
  const struct {
    const char16_t *name, *value;
    unsigned int column;
  } expected[] = {{u"a", u"1", 6}, {u"b", u"2", 15}, {u"c", u"3", 24}};
  const VectorOfCopyBinding &bindings = *transform->getBindings();
  ASSERT_EQ(3u, bindings.size());
  for(size_t i = 0; i < bindings.size(); ++i) {
    EXPECT_EQ(std::u16string(expected[i].name), bindings[i]->qname_) << i;
    EXPECT_EQ(expected[i].value, literal(bindings[i]->expr_)) << i;
    EXPECT_EQ(expected[i].column, bindings[i]->getColumn()) << i;
  }
  EXPECT_EQ(ASTNode::SEQUENCE, transform->getModifyExpr()->getType());
  EXPECT_EQ(u"4", literal(transform->getReturnExpr()));
}

// Without the update bit the words are names.
TEST(UpdateGrammar, WithoutTheUpdateBitTheWordsAreNames)
{
  const ShapeCase cases[] = {
    {XQ, u"insert", "Step"},
    {XQ, u"delete/rename", "Navigation(Step,Step)"},
    {XQ, u"replace(copy)", "FunctionCall(Step)"},
    {FT, u"copy", "Step"},
  };
  expectShapes(cases);
  const ErrorCase errors[] = {
    {XQ, u"delete node a", u"syntax error, unexpected node, expecting <end of file> [err:XPST0003]", 1, 12},
  };
  expectErrors(errors);
}

// The static checks of the nodes built from text: an updating operand where
// none may stand, one message for each operand.
TEST(UpdateGrammar, UpdatingOperandsAreStaticErrors)
{
  const RunCase cases[] = {
    {UP, u"insert node (delete node a) into b",
     "error: It is a static error for the source expression of an insert expression to be an updating expression "
     "[err:XUST0001]"},
    {UP, u"insert node a as last into (delete node b)",
     "error: It is a static error for the target expression of an insert expression to be an updating expression "
     "[err:XUST0001]"},
    {UP, u"delete node (delete node a)",
     "error: It is a static error for the target expression of a delete expression to be an updating expression "
     "[err:XUST0001]"},
    {UP, u"replace node (delete node a) with b",
     "error: It is a static error for the target expression of a replace expression to be an updating expression "
     "[err:XUST0001]"},
    {UP, u"replace node a with (delete node b)",
     "error: It is a static error for the with expression of a replace expression to be an updating expression "
     "[err:XUST0001]"},
    {UP, u"replace value of node (delete node a) with b",
     "error: It is a static error for the target expression of a replace expression to be an updating expression "
     "[err:XUST0001]"},
    {UP, u"rename node (delete node a) as 'b'",
     "error: It is a static error for the target expression of a rename expression to be an updating expression "
     "[err:XUST0001]"},
    // The new name is atomized, and the atomizer reports first.
    {UP, u"rename node a as (delete node b)",
     "error: It is a static error for an atomized expression to be an updating expression [err:XUST0001]"},
    {UP, u"copy $a := delete node b modify () return $a",
     "error: It is a static error for the copy expression of a transform expression to be an updating expression "
     "[err:XUST0001]"},
    {UP, u"copy $a := <a/> modify () return delete node $a",
     "error: It is a static error for the return expression of a transform expression to be an updating "
     "expression [err:XUST0001]"},
    {UP, u"copy $a := <a/> modify 1 return $a",
     "error: The modify expression is not an updating expression [err:XUST0002]"},
  };
  expectRuns(cases);
}

}  // namespace
