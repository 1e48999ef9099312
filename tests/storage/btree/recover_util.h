// Helpers of the B-tree record and recovery tests: records read from
// the log, pages of a small file built from raw items (leaf, internal
// and recno-internal items in their page form), and the items read
// back.
#ifndef BTREE_RECOVER_UTIL_H
#define BTREE_RECOVER_UTIL_H

#include "../db/db_recover_util.h"

#include <initializer_list>

namespace btrectest {

using namespace dbtest;

// The page form of a leaf item holding s.
inline std::string
leaf(const std::string &s, uint8_t type = B_ONPAGE)
{
	std::string b(BLEAF_PSIZE(s.size()), '\0');
	uint16_t len = (uint16_t)s.size();
	memcpy(&b[0], &len, 2);
	b[2] = (char)type;
	memcpy(&b[3], s.data(), s.size());
	return b;
}

// Leaf items holding the strings, in order (key, data, key, ...).
inline std::vector<std::string>
pairs(std::initializer_list<const char *> kv)
{
	std::vector<std::string> v;
	for (const char *s : kv)
		v.push_back(leaf(s));
	return v;
}

// A leaf item referring to an overflow chain or duplicate tree at pgno.
inline std::string
offpage(uint32_t pgno, uint32_t tlen, uint8_t type = B_OVFLREF)
{
	BOVFLREF bo;
	memset(&bo, 0, sizeof(bo));
	bo.type = type;
	bo.pgno = pgno;
	bo.tlen = tlen;
	return std::string((const char *)&bo, sizeof(bo));
}

// An internal item: key, child page, records below it.
inline std::string
internal(const std::string &key, uint32_t child, uint32_t nrecs = 0,
    uint8_t type = B_ONPAGE)
{
	std::string b(BINTERNAL_PSIZE(key.size()), '\0');
	uint16_t len = (uint16_t)key.size();
	memcpy(&b[0], &len, 2);
	b[2] = (char)type;
	memcpy(&b[4], &child, 4);
	memcpy(&b[8], &nrecs, 4);
	memcpy(&b[12], key.data(), key.size());
	return b;
}

inline std::string
rinternal(uint32_t child, uint32_t nrecs)
{
	std::string b(RINTERNAL_SIZE, '\0');
	memcpy(&b[0], &child, 4);
	memcpy(&b[4], &nrecs, 4);
	return b;
}

struct PageLayout {
	uint32_t pgno;
	uint8_t type;
	uint8_t level;
	std::vector<std::string> items;	// Page forms, in slot order.
	uint32_t prev = 0;
	uint32_t next = 0;
	DB_LSN lsn = B;
};

// Page layout.pgno (the file grown to it) made as the layout says.
inline void
build(Db &d, const PageLayout &layout)
{
	while (d.meta().last_pgno < layout.pgno)
		make_page(d, P_LBTREE);
	DBC *dbc = d.cursor(nullptr, DBC_RECOVER);
	PAGE *h = d.get(layout.pgno, DB_MPOOL_DIRTY);
	memset((uint8_t *)h + SIZEOF_PAGE, 0, d.dbp->page_size - SIZEOF_PAGE);
	P_INIT(h, d.dbp->page_size, layout.pgno, layout.prev, layout.next,
	    layout.level, layout.type);
	for (auto &s : layout.items) {
		DBT hdr = dbt_of(s);
		EXPECT_EQ(__db_item_insert_unlogged(dbc, h, NUM_ENT(h),
		    (uint32_t)s.size(), &hdr, NULL), 0);
	}
	LSN(h) = layout.lsn;
	d.put(h);
	__dbc_close_int(dbc);
}

// The bytes of the item at indx of page pgno, n of them.
inline std::string
item_at(Db &d, uint32_t pgno, uint32_t indx, size_t n)
{
	std::string b = d.bytes(pgno);
	PAGE p;
	memcpy(&p, b.data(), sizeof(p));
	if (indx >= p.entries)
		return "<none>";
	uint16_t off;
	memcpy(&off, b.data() + SIZEOF_PAGE + 2 * indx, 2);
	return b.substr(off, n);
}

inline PAGE
header(Db &d, uint32_t pgno)
{
	PAGE p;
	std::string b = d.bytes(pgno);
	memcpy(&p, b.data(), sizeof(p));
	return p;
}

// A page's items as strings of their page forms, sized by kind; the
// alignment pad after an item's bytes reads as zeros (what is left there
// by an earlier, longer item is no part of it).
inline std::vector<std::string>
items(Db &d, uint32_t pgno)
{
	std::vector<std::string> v;
	std::string b = d.bytes(pgno);
	PAGE p;
	memcpy(&p, b.data(), sizeof(p));
	for (uint32_t i = 0; i < p.entries; ++i) {
		uint16_t off, len;
		memcpy(&off, b.data() + SIZEOF_PAGE + 2 * i, 2);
		memcpy(&len, b.data() + off, 2);
		size_t n, used;
		if (p.type == P_IBTREE)
			n = BINTERNAL_PSIZE(len), used = BINTERNAL_HSIZE + len;
		else if (p.type == P_RECNO_INTERNAL)
			n = used = RINTERNAL_SIZE;
		else if (B_TYPE((uint8_t)b[off + 2]) == B_ONPAGE)
			n = BLEAF_PSIZE(len), used = BLEAF_HSIZE + len;
		else
			n = used = BOVFLREF_SIZE;
		v.push_back(b.substr(off, used) + std::string(n - used, '\0'));
	}
	return v;
}

} // namespace btrectest

#endif
