// Cursor adjustment over the open cursors of a handle: marks, slot shifts,
// splits and their undo, reverse splits, the cursors each one leaves alone
// (other pages, recno cursors, unpositioned ones), and the curadj record a
// child transaction writes only when it moves another transaction's cursor.
#include "split_support.h"

#include <algorithm>
#include <functional>
#include <memory>

using namespace bttest;

namespace {

struct Pos {
	db_pgno_t pgno;
	db_indx_t indx;
	bool operator==(const Pos &o) const
	{
		return pgno == o.pgno && indx == o.indx;
	}
};

std::ostream &
operator<<(std::ostream &os, const Pos &p)
{
	return os << "(" << p.pgno << "," << p.indx << ")";
}

// Cursors at the given positions; the last one a recno cursor.
struct Cursors {
	std::vector<std::unique_ptr<TreeCursor>> v;

	Cursors(Db &db, std::vector<Pos> at, DB_TXN *txn = nullptr)
	{
		for (const Pos &p : at) {
			v.emplace_back(new TreeCursor(db, 1, txn));
			v.back()->at(p.pgno, p.indx);
		}
		v.back()->dbc->dbtype = DB_RECNO;
	}
	std::vector<Pos> positions() const
	{
		std::vector<Pos> out;
		for (auto &c : v)
			out.push_back({c->bt.pgno, c->bt.indx});
		return out;
	}
};

// Each adjuster moves exactly the cursors it names; the undo of a split
// puts them back.
TEST(CursorAdjust, MovesTheCursorsOnTheItems)
{
	PageEnv e;
	Db db(e, "t.db", 512);
	TreeCursor caller(db, 1, nullptr, false);
	// Cursors on page 5 slots 0, 2, 4, 6, on page 6 slot 2, one not
	// positioned, and a recno cursor on page 5 slot 4.
	std::vector<Pos> start = {{5, 0}, {5, 2}, {5, 4}, {5, 6}, {6, 2},
	    {0, 0}, {5, 4}};

	struct Case {
		const char *what;
		std::function<int(DBC *)> op;
		std::vector<Pos> after;
	} cases[] = {
		{"shift up from slot 2",
		    [](DBC *d) { return __bam_cursors_shift_index(d, 5, 2, 2); },
		    {{5, 0}, {5, 4}, {5, 6}, {5, 8}, {6, 2}, {0, 0}, {5, 4}}},
		{"shift down from slot 4",
		    [](DBC *d) { return __bam_cursors_shift_index(d, 5, 4, -2); },
		    {{5, 0}, {5, 2}, {5, 2}, {5, 4}, {6, 2}, {0, 0}, {5, 4}}},
		{"page split at 4",
		    [](DBC *d) { return __bam_cursors_split(d, 5, 5, 9, 4, 0); },
		    {{5, 0}, {5, 2}, {9, 0}, {9, 2}, {6, 2}, {0, 0}, {5, 4}}},
		{"root split at 4",
		    [](DBC *d) { return __bam_cursors_split(d, 5, 8, 9, 4, 1); },
		    {{8, 0}, {8, 2}, {9, 0}, {9, 2}, {6, 2}, {0, 0}, {5, 4}}},
		{"reverse split of 5 onto 1",
		    [](DBC *d) {
			return __bam_cursors_reverse_split(d, 5, 1);
		    },
		    {{1, 0}, {1, 2}, {1, 4}, {1, 6}, {6, 2}, {0, 0}, {5, 4}}},
	};
	for (const Case &cs : cases) {
		SCOPED_TRACE(cs.what);
		Cursors cur(db, start);
		ASSERT_EQ(cs.op(caller.dbc), 0);
		EXPECT_EQ(cur.positions(), cs.after);
	}

	// A split and its undo, for the page and the root forms.
	for (int cleft = 0; cleft <= 1; ++cleft) {
		Cursors cur(db, start);
		ASSERT_EQ(__bam_cursors_split(caller.dbc, 5, cleft ? 8 : 5, 9, 4,
		    cleft), 0);
		ASSERT_EQ(__bam_cursors_undo_split(db.dbp, 5, 9,
		    cleft ? 8 : PGNO_INVALID, 4), 0);
		EXPECT_EQ(cur.positions(), start) << "cleft " << cleft;
	}
}

// Marking counts the B-tree cursors on one slot, sets and clears their
// deleted state and always marks them stale; a recno cursor's deleted
// state goes by its record number, so the one on the slot is left alone.
TEST(CursorAdjust, MarkDeletedCountsAndFlags)
{
	PageEnv e;
	Db db(e, "t.db", 512);
	Cursors cur(db, {{5, 2}, {5, 2}, {5, 4}, {5, 2}});
	cur.v[0]->bt.stream_start_pgno = 33;
	uint32_t n = 0;
	ASSERT_EQ(__bam_cursors_mark_deleted(db.dbp, 5, 2, 1, &n), 0);
	EXPECT_EQ(n, 2u);
	for (int i : {0, 1})
		EXPECT_EQ(cur.v[i]->bt.flags & (C_DELETED | C_CHUNK_STALE),
		    (uint32_t)(C_DELETED | C_CHUNK_STALE)) << i;
	EXPECT_EQ(cur.v[3]->bt.flags & (C_DELETED | C_CHUNK_STALE), 0u);
	EXPECT_EQ(cur.v[0]->bt.stream_start_pgno, 0u);
	EXPECT_EQ(cur.v[2]->bt.flags, 0u);
	ASSERT_EQ(__bam_cursors_mark_deleted(db.dbp, 5, 2, 0, nullptr), 0);
	EXPECT_EQ(cur.v[1]->bt.flags, (uint32_t)C_CHUNK_STALE);

	int found = 0;
	cur.v[2]->bt.root = 44;
	ASSERT_EQ(__ram_cursors_on_root(db.dbp, 44, &found), 0);
	EXPECT_EQ(found, 1);
	ASSERT_EQ(__ram_cursors_on_root(db.dbp, 45, &found), 0);
	EXPECT_EQ(found, 0);
}

// A duplicate set moves into its own tree while three cursors stand on
// three of its items: each gets a cursor in the tree on its item, all
// three stand on the set's first slot, and a deleted item's mark moves
// with it; the undo closes those cursors and puts the three back.
TEST(CursorAdjust, IntoDuplicateTreeAndBack)
{
	PageEnv e;
	Db db(e, "t.db", 512);
	TreeCursor caller(db, 1, nullptr, false);
	// The set starts at slot 2 of page 5; its items go to page 9.
	Cursors cur(db, {{5, 2}, {5, 4}, {5, 6}, {5, 10}, {5, 4}});
	cur.v[1]->bt.flags |= C_DELETED;
	for (uint32_t fi : {2u, 4u, 6u})
		ASSERT_EQ(__bam_cursors_move_to_dups(caller.dbc, 2, 5, fi, 9,
		    (fi - 2) / 2), 0) << e.cap.all_errors();
	for (int i = 0; i < 3; ++i) {
		SCOPED_TRACE(i);
		BT_CURSOR &bt = cur.v[i]->bt;
		EXPECT_EQ(bt.indx, 2);
		ASSERT_NE(bt.opd, nullptr);
		BT_CURSOR *o = BT_CURSOR_OF(bt.opd);
		EXPECT_EQ(o->pgno, 9u);
		EXPECT_EQ(o->indx, i);
		EXPECT_EQ(o->recno, (db_recno_t)i + 1) << "unsorted: recno";
		EXPECT_EQ(o->flags & C_DELETED, i == 1 ? C_DELETED : 0u);
		EXPECT_EQ(bt.flags & C_DELETED, 0u);
	}
	EXPECT_EQ(cur.v[3]->bt.opd, nullptr);
	EXPECT_EQ(cur.v[3]->bt.indx, 10);

	for (uint32_t fi : {2u, 4u, 6u})
		ASSERT_EQ(__bam_cursors_undo_dup_move(db.dbp, 2, 5, fi,
		    (fi - 2) / 2), 0);
	EXPECT_EQ(cur.positions(),
	    (std::vector<Pos>{{5, 2}, {5, 4}, {5, 6}, {5, 10}, {5, 4}}));
	for (auto &c : cur.v)
		EXPECT_EQ(c->bt.opd, nullptr);
}

// Only a child transaction that moves a cursor of another transaction
// logs the adjustment, once per call, with the adjustment's fields.
TEST(CursorAdjust, ChildTransactionLogsOtherTransactionsCursors)
{
	PageEnv e;
	Db db(e, "t.db", 512);
	DB_TXN *parent = e.begin(), *child = nullptr, *other = e.begin();
	ASSERT_EQ(e.dbenv->txn_begin(e.dbenv.get(), parent, &child, 0), 0);
	auto curadjs = [&] {
		return kvtest::records_of_type(e.dbenv.get(), DB___bam_curadj);
	};

	{
		TreeCursor mine(db, 1, child, false);
		TreeCursor own(db, 1, child);
		own.at(5, 6);
		ASSERT_EQ(__bam_cursors_split(mine.dbc, 5, 5, 9, 4, 0), 0);
		EXPECT_EQ(curadjs().size(), 0u) << "only the child's own";

		TreeCursor theirs(db, 1, other);
		theirs.at(5, 6);
		ASSERT_EQ(__bam_cursors_split(mine.dbc, 5, 5, 9, 4, 0), 0);
		auto recs = curadjs();
		ASSERT_EQ(recs.size(), 1u);
		auto a = recs[0].read(__bam_curadj_read);
		EXPECT_EQ(a->mode, (uint32_t)CA_SPLIT);
		EXPECT_EQ(a->from_pgno, 5u);
		EXPECT_EQ(a->to_pgno, 9u);
		EXPECT_EQ(a->left_pgno, 0u);
		EXPECT_EQ(a->from_indx, 4u);
		EXPECT_EQ(recs[0].txnid(), child->txnid);

		theirs.at(5, 6);
		ASSERT_EQ(__bam_cursors_shift_index(mine.dbc, 5, 4, -1), 0);
		recs = curadjs();
		ASSERT_EQ(recs.size(), 2u);
		a = recs[1].read(__bam_curadj_read);
		EXPECT_EQ(a->mode, (uint32_t)CA_SHIFT);
		EXPECT_EQ(a->first_indx, 0xffffffffu);
		EXPECT_EQ(a->from_indx, 4u);

		TreeCursor top(db, 1, parent, false);
		theirs.at(5, 6);
		ASSERT_EQ(__bam_cursors_split(top.dbc, 5, 5, 9, 4, 0), 0);
		EXPECT_EQ(curadjs().size(), 2u) << "a top-level transaction";
	}
	ASSERT_EQ(child->commit(child, 0), 0);
	ASSERT_EQ(parent->commit(parent, 0), 0);
	ASSERT_EQ(other->commit(other, 0), 0);
}

} // namespace

namespace {

// Handles on one file share an adjustment id and stand together in the
// environment's list, whatever order they open in; a closed handle
// leaves the list.
TEST(HandleList, HandlesOfAFileAreNeighbours)
{
	PageEnv e;
	auto open = [&](const char *name) {
		DB *dbp = nullptr;
		EXPECT_EQ(db_create(&dbp, e.dbenv.get(), 0), 0);
		EXPECT_EQ(dbp->open(dbp, nullptr, name, nullptr, DB_BTREE,
		    DB_CREATE, 0644), 0) << e.cap.all_errors();
		return dbp;
	};
	DB *a1 = open("a.db"), *b1 = open("b.db"), *a2 = open("a.db"),
	    *b2 = open("b.db"), *a3 = open("a.db");
	EXPECT_EQ(a1->curadj_id, a2->curadj_id);
	EXPECT_EQ(a1->curadj_id, a3->curadj_id);
	EXPECT_EQ(b1->curadj_id, b2->curadj_id);
	EXPECT_NE(a1->curadj_id, b1->curadj_id);

	auto order = [&] {
		std::vector<DB *> v;
		for (DB *d = e.env()->dblist.first; d != nullptr;
		    d = d->dblist_links.next)
			v.push_back(d);
		return v;
	};
	std::vector<DB *> v = order();
	ASSERT_EQ(v.size(), 5u);
	// No handle of one file between two of the other.
	int changes = 0;
	for (size_t i = 1; i < v.size(); ++i)
		changes += v[i]->curadj_id != v[i - 1]->curadj_id;
	EXPECT_EQ(changes, 1);
	EXPECT_EQ(__db_dblist_prev(e.env(), v[0]), nullptr);
	EXPECT_EQ(__db_dblist_prev(e.env(), v[3]), v[2]);

	EXPECT_EQ(a2->close(a2, 0), 0);
	EXPECT_EQ(b1->close(b1, 0), 0);
	v = order();
	EXPECT_EQ(v.size(), 3u);
	EXPECT_EQ(std::count(v.begin(), v.end(), a2), 0);
	for (DB *d : {a1, b2, a3})
		EXPECT_EQ(d->close(d, 0), 0);
	EXPECT_EQ(e.env()->dblist.first, nullptr);
}

} // namespace
