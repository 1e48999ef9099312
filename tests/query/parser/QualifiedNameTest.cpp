// Lexical QNames split at their first colon: interned, owned and borrowed
// parts, and the full name put back together.

#include <gtest/gtest.h>

#include <string>

#include "memory/XPath2MemoryManagerImpl.hpp"
#include "memory/QualifiedName.hpp"

namespace {

std::u16string text(const XMLCh *s) { return s == nullptr ? u"<null>" : std::u16string(s); }

TEST(QualifiedName, SplitsAtTheFirstColonInternedOrOwned)
{
  XPath2MemoryManagerImpl mm;
  const struct {
    const char16_t *full, *prefix, *name, *rebuilt;
  } cases[] = {
    {u"a:b:c", u"a", u"b:c", u"a:b:c"},
    {u":x", u"", u"x", u":x"},
    {u"x", u"<null>", u"x", u"x"},
    {u"", u"<null>", u"", u""},
  };
  for (const auto &c : cases) {
    QualifiedName pooled(c.full, &mm);
    QualifiedName owned(c.full);
    QualifiedName copy(owned);
    for (const QualifiedName *q : {&pooled, &owned, &copy}) {
      EXPECT_EQ(c.prefix, text(q->getPrefix())) << static_cast<int>(&c - cases);
      EXPECT_EQ(c.name, text(q->getName())) << static_cast<int>(&c - cases);
      EXPECT_EQ(c.rebuilt, text(q->getFullName(&mm))) << static_cast<int>(&c - cases);
    }
    if (*c.full != 0) EXPECT_NE(owned.getName(), copy.getName());
  }
  // Interned: equal texts, one pointer; a name without prefix is the pooled
  // name itself.
  QualifiedName plain(u"x", &mm);
  EXPECT_EQ(plain.getName(), plain.getFullName(&mm));
  EXPECT_EQ(QualifiedName(u"p:x", &mm).getName(), plain.getName());

  QualifiedName borrowed(u"p", u"n");
  EXPECT_EQ(u"p:n", text(borrowed.getFullName(&mm)));
}

}  // namespace
