// Helpers of the split, delete, cursor-adjustment and record-number tests:
// a cursor with a B-tree cursor state of the test's own (so that the page
// functions can be driven on trees built by hand, with cursors placed on
// the handle's open-cursor queue), and builders and readers of B-tree and
// recno pages.
#ifndef TESTS_STORAGE_BTREE_SPLIT_SUPPORT_H
#define TESTS_STORAGE_BTREE_SPLIT_SUPPORT_H

#include "../db/db_test_util.h"
#include "../support/log_records.h"
#include "btree/bt_rec.h"

#include <string>
#include <vector>

namespace bttest {

using dbtest::Db;
using dbtest::PageEnv;

// A cursor of db whose state is a BT_CURSOR held here, on the handle's
// queue of open cursors when queued.
struct TreeCursor {
	Db &db;
	DBC *dbc = nullptr;
	DBC_AM_STATE *saved = nullptr;
	BT_CURSOR bt;
	bool queued;

	TreeCursor(Db &d, db_pgno_t root, DB_TXN *txn = nullptr,
	    bool queue = true)
	    : db(d), queued(queue)
	{
		dbc = d.cursor(txn);
		saved = dbc->internal;
		memset((void *)&bt, 0, sizeof(bt));
		bt.sp = bt.csp = bt.stack;
		bt.esp = bt.stack + BT_STACK_INLINE;
		for (auto &e : bt.stack)
			LOCK_INIT(e.lock);
		LOCK_INIT(bt.lock);
		bt.root = root;
		bt.ovflsize = BT_OVFLSIZE(d.dbp->page_size,
		    P_OVERHEAD(d.dbp), 2);
		dbc->internal = &bt;
		dbc->dbtype = DB_BTREE;
		if (queued)
			enqueue();
	}
	~TreeCursor()
	{
		if (queued)
			dequeue();
		if (bt.sp != bt.stack)
			__os_free(db.e.env(), bt.sp);
		__os_free(db.e.env(), bt.split_images);
		dbc->internal = saved;
		(void)__dbc_close_int(dbc);
	}
	TreeCursor(const TreeCursor &) = delete;
	TreeCursor &operator=(const TreeCursor &) = delete;

	void enqueue()
	{
		DBC_QUEUE &q = db.dbp->active_queue;
		if (q.tqh_first == nullptr)
			q.tqh_last = &q.tqh_first;
		dbc->links.tqe_next = nullptr;
		dbc->links.tqe_prev = q.tqh_last;
		*q.tqh_last = dbc;
		q.tqh_last = &dbc->links.tqe_next;
	}
	void dequeue()
	{
		DBC_QUEUE &q = db.dbp->active_queue;
		if (dbc->links.tqe_next != nullptr)
			dbc->links.tqe_next->links.tqe_prev =
			    dbc->links.tqe_prev;
		else
			q.tqh_last = dbc->links.tqe_prev;
		*dbc->links.tqe_prev = dbc->links.tqe_next;
	}
	// Place the cursor on page pgno, slot indx.
	void at(db_pgno_t pgno, db_indx_t indx)
	{
		bt.pgno = pgno;
		bt.indx = indx;
	}
	// The stack holds these pages, root side first, each with its slot.
	void stack(std::vector<std::pair<PAGE *, db_indx_t>> levels)
	{
		bt.csp = bt.sp;
		for (size_t i = 0; i < levels.size(); ++i) {
			BT_STACK_ENTRY &e = bt.sp[i];
			e.page = levels[i].first;
			e.indx = levels[i].second;
			e.entries = NUM_ENT(e.page);
			LOCK_INIT(e.lock);
			e.lock_mode = DB_LOCK_WRITE;
			bt.csp = &bt.sp[i];
		}
	}
};

// A new page of type and level, pinned dirty, empty.
inline PAGE *
new_page(TreeCursor &c, uint32_t type, uint32_t level,
    db_pgno_t prev = 0, db_pgno_t next = 0)
{
	PAGE *h = nullptr;
	EXPECT_EQ(__db_page_new(c.dbc, type, nullptr, &h), 0);
	P_INIT(h, c.db.dbp->page_size, PGNO(h), prev, next, level, type);
	return h;
}

// Append an on-page leaf item (type t) at the end of h.
inline bool
add_leaf(TreeCursor &c, PAGE *h, const std::string &bytes,
    uint8_t t = B_ONPAGE)
{
	uint8_t head[BLEAF_HSIZE];
	uint16_t len = (uint16_t)bytes.size();
	memcpy(head, &len, 2);
	head[2] = t;
	DBT hdr = dbtest::dbt_of(head, sizeof(head));
	DBT data = dbtest::dbt_of(bytes);
	uint32_t nbytes = BLEAF_PSIZE(bytes.size());
	if ((int32_t)nbytes + 2 > P_FREESPACE(c.db.dbp, h))
		return false;
	EXPECT_EQ(__db_item_insert_unlogged(c.dbc, h, NUM_ENT(h), nbytes, &hdr,
	    &data), 0);
	return true;
}

// Append a 12-byte reference item (overflow or duplicate tree).
inline void
add_ref(TreeCursor &c, PAGE *h, uint8_t t, db_pgno_t pgno, uint32_t tlen)
{
	BOVFLREF bo;
	memset(&bo, 0, sizeof(bo));
	bo.type = t;
	bo.pgno = pgno;
	bo.tlen = tlen;
	DBT hdr = dbtest::dbt_of(&bo, sizeof(bo));
	EXPECT_EQ(__db_item_insert_unlogged(c.dbc, h, NUM_ENT(h),
	    BOVFLREF_SIZE, &hdr, nullptr), 0);
}

// Append a key/data pair; with dup the key slot shares the previous
// pair's key (a duplicate). False when the page is full.
inline bool
add_pair(TreeCursor &c, PAGE *h, const std::string &key,
    const std::string &data, bool dup = false)
{
	DB *dbp = c.db.dbp;
	uint32_t need = BLEAF_PSIZE(data.size()) + 2 +
	    (dup ? 2 : BLEAF_PSIZE(key.size()) + 2);
	if ((int32_t)need > P_FREESPACE(dbp, h))
		return false;
	if (dup) {
		uint16_t *inp = P_INP(dbp, h);
		inp[NUM_ENT(h)] = inp[NUM_ENT(h) - 2];
		++NUM_ENT(h);
	} else
		add_leaf(c, h, key);
	return add_leaf(c, h, data);
}

// Append an internal item (B-tree) naming child, with nrecs records.
inline bool
add_internal(TreeCursor &c, PAGE *h, const std::string &key,
    db_pgno_t child, uint32_t nrecs = 0, uint8_t t = B_ONPAGE)
{
	BINTERNAL bi;
	memset(&bi, 0, sizeof(bi));
	bi.len = (uint16_t)key.size();
	bi.type = t;
	bi.pgno = child;
	bi.nrecs = nrecs;
	DBT hdr = dbtest::dbt_of(&bi, BINTERNAL_HSIZE);
	DBT data = dbtest::dbt_of(key);
	uint32_t nbytes = BINTERNAL_PSIZE(key.size());
	if ((int32_t)nbytes + 2 > P_FREESPACE(c.db.dbp, h))
		return false;
	EXPECT_EQ(__db_item_insert_unlogged(c.dbc, h, NUM_ENT(h), nbytes,
	    &hdr, key.empty() ? nullptr : &data), 0);
	return true;
}

// Append a recno internal item.
inline void
add_rinternal(TreeCursor &c, PAGE *h, db_pgno_t child, uint32_t nrecs)
{
	RINTERNAL ri = {child, nrecs};
	DBT hdr = dbtest::dbt_of(&ri, sizeof(ri));
	EXPECT_EQ(__db_item_insert_unlogged(c.dbc, h, NUM_ENT(h),
	    RINTERNAL_SIZE, &hdr, nullptr), 0);
}

// The bytes of the on-page leaf item at indx.
inline std::string
leaf_at(DB *dbp, PAGE *h, uint32_t indx)
{
	BLEAF *bl = GET_BLEAF(dbp, h, indx);
	return std::string((const char *)bl->data, bl->len);
}

// The keys of a B-tree leaf, one per pair, in slot order.
inline std::vector<std::string>
leaf_keys(DB *dbp, PAGE *h)
{
	std::vector<std::string> v;
	for (uint32_t i = 0; i + 1 < NUM_ENT(h); i += 2)
		v.push_back(leaf_at(dbp, h, i));
	return v;
}

// The key of internal item indx.
inline std::string
internal_key(DB *dbp, PAGE *h, uint32_t indx)
{
	BINTERNAL *bi = GET_BINTERNAL(dbp, h, indx);
	return std::string((const char *)bi->data, bi->len);
}

// A zero-padded decimal key of width digits.
inline std::string
num_key(unsigned n, int width = 8)
{
	char buf[32];
	snprintf(buf, sizeof(buf), "%0*u", width, n);
	return buf;
}

} // namespace bttest

#endif
