// The LSN rules every page recovery function keeps, as one table run:
// redo applies when the page is at the record's before-LSN and stamps
// the record's LSN, a page that already carries the change is left
// alone, undo gives the page back with its before-LSN (byte for byte,
// or its header, index and items), and a page older than the record (on
// redo) or without the change (on abort) is "Log sequence error" unless
// logging never saw it.  The helpers build pages of a small file.
#ifndef DB_RECOVER_UTIL_H
#define DB_RECOVER_UTIL_H

#include "db_test_util.h"

#include <functional>

namespace dbtest {

static const DB_LSN B = {1, 100};	// The before-LSN of every changed page.
static const DB_LSN R = {1, 5000};	// The record's own LSN.

inline void
set_lsn(Db &d, uint32_t pgno, DB_LSN lsn)
{
	PAGE *h = d.get(pgno, DB_MPOOL_DIRTY);
	LSN(h) = lsn;
	d.put(h);
}

inline DB_LSN
lsn_of(Db &d, uint32_t pgno)
{
	PAGE *h = d.get(pgno);
	DB_LSN l = LSN(h);
	d.put(h);
	return l;
}

// A new page of type at pgno (allocated in order), with items.
inline void
make_page(Db &d, uint32_t type, std::vector<std::string> items = {})
{
	DBC *dbc = d.cursor(nullptr, DBC_RECOVER);
	PAGE *h = nullptr;
	ASSERT_EQ(__db_page_new(dbc, type, NULL, &h), 0);
	for (auto &s : items) {
		DBT v = dbt_of(s);
		ASSERT_EQ(__db_item_insert_unlogged(dbc, h, NUM_ENT(h),
		    BLEAF_PSIZE(v.size), NULL, &v), 0);
	}
	d.put(h);
	__dbc_close_int(dbc);
}

inline int
recover(DB_RECOVER_FN fn, ENV *env, const std::string &body, db_recops op,
    DB_LSN lsn = R)
{
	std::string copy = body;
	DBT rec = dbt_of(copy);
	return fn(env, &rec, &lsn, op, NULL);
}

struct Case {
	const char *what;
	DB_RECOVER_FN fn;
	// Builds the file's pages and returns the record's body.
	std::function<std::string(Db &)> build;
	std::vector<uint32_t> pages;	// Pages the record changes.
	uint32_t first;			// The page whose LSN is checked first.
	bool undo_restores;		// Undo gives back the page bytes.
	bool items = false;		// ... its header, index and items.
	bool abort_check = true;	// An abort checks the page's LSN.
};

// The LSNs the tests give pages must lie inside the log, which every
// flush of a page checks: one record long enough to pass them.
inline void
grow_log(ENV *env)
{
	std::string text(6000, 't');
	DBT key = dbt_of(text);
	DB_LSN lsn;
	ASSERT_EQ(__db_debug_write(env, NULL, &lsn, 0, NULL, -1, &key, NULL,
	    0), 0);
}

// The header (but the LSN), index array and item bytes of a page.
inline std::string
used(const std::string &b)
{
	PAGE p;
	memcpy(&p, b.data(), sizeof(p));
	return b.substr(8, 18) + b.substr(SIZEOF_PAGE, 2 * p.entries) +
	    b.substr(p.hf_offset);
}

inline std::string
header_of(Db &d, uint32_t pgno, uint32_t len)
{
	return d.bytes(pgno).substr(0, len);
}

// Each case of cases(env) on a new environment and file.
inline void
run_lsn_rules(std::vector<Case> (*cases)(ENV *))
{
	PageEnv probe;
	ASSERT_EQ(probe.open_ret, 0);
	size_t n = cases(probe.env()).size();
	for (size_t i = 0; i < n; ++i) {
		PageEnv e;
		ASSERT_EQ(e.open_ret, 0);
		Case c = cases(e.env())[i];
		SCOPED_TRACE(c.what);
		grow_log(e.env());
		Db d(e, "a.db");
		std::string body = c.build(d);
		std::vector<std::string> before;
		for (uint32_t pg : c.pages)
			before.push_back(d.bytes(pg));
		ENV *env = e.env();

		// Redo at the before-LSN applies and stamps the record's LSN.
		ASSERT_EQ(recover(c.fn, env, body, DB_TXN_FORWARD), 0)
		    << e.cap.all_errors();
		std::vector<std::string> after;
		for (size_t k = 0; k < c.pages.size(); ++k) {
			after.push_back(d.bytes(c.pages[k]));
			DB_LSN l = lsn_of(d, c.pages[k]);
			EXPECT_EQ(log_compare(&l, &R), 0) << c.pages[k];
		}
		if (c.undo_restores) {
			EXPECT_NE(after, before);
		}

		// A page that carries the change is left alone.
		ASSERT_EQ(recover(c.fn, env, body, DB_TXN_APPLY), 0);
		for (size_t k = 0; k < c.pages.size(); ++k)
			EXPECT_EQ(d.bytes(c.pages[k]), after[k]);

		// Undo gives the pages back with their before-LSNs.
		ASSERT_EQ(recover(c.fn, env, body, DB_TXN_ABORT), 0)
		    << e.cap.all_errors();
		for (size_t k = 0; k < c.pages.size(); ++k) {
			if (c.undo_restores && c.items) {
				EXPECT_EQ(hex(used(d.bytes(c.pages[k]))),
				    hex(used(before[k])));
			} else if (c.undo_restores) {
				EXPECT_EQ(hex(d.bytes(c.pages[k])),
				    hex(before[k])) << c.pages[k];
			}
			DB_LSN l = lsn_of(d, c.pages[k]), w;
			memcpy(&w, before[k].data(), sizeof(w));
			EXPECT_EQ(log_compare(&l, &w), 0) << c.pages[k];
		}
		// Undone twice: nothing more happens.
		ASSERT_EQ(recover(c.fn, env, body, DB_TXN_BACKWARD), 0)
		    << e.cap.all_errors();

		// An older page on redo, a page without the change on abort.
		std::string first = d.bytes(c.first);
		set_lsn(d, c.first, {1, 50});
		EXPECT_EQ(recover(c.fn, env, body, DB_TXN_FORWARD),
		    EINVAL);
		EXPECT_NE(e.cap.all_errors().find("Log sequence error: page "
		    "LSN 1 50; previous LSN 1 100"), std::string::npos)
		    << e.cap.all_errors();
		set_lsn(d, c.first, {1, 200});
		EXPECT_EQ(recover(c.fn, env, body, DB_TXN_ABORT),
		    c.abort_check ? EINVAL : 0);
		// ... unless logging never saw the page.
		set_lsn(d, c.first, {0, 1});
		EXPECT_EQ(recover(c.fn, env, body, DB_TXN_ABORT), 0)
		    << e.cap.all_errors();
		// A removed file: the record is passed over.
		EXPECT_EQ(recover(c.fn, env, body, DB_TXN_PRINT), 0)
		    << e.cap.all_errors();
	}
}

} // namespace dbtest

#endif
