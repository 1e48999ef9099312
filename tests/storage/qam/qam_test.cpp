// Queue databases below the cursor: record-number geometry and the
// wrapping window, pages of the other byte order, the log records'
// bytes, and extent file names.
#include "../db/db_test_util.h"

#include <memory>

using namespace dbtest;

namespace {

const uint32_t PGSIZE = 512;

struct Page {
	std::vector<uint64_t> buf = std::vector<uint64_t>(PGSIZE / 8, 0);
	PAGE *page() { return (PAGE *)buf.data(); }
	std::string str() const
	{
		return std::string((const char *)buf.data(), PGSIZE);
	}
	int filter(DB_ENV *dbenv, bool in, uint32_t flags)
	{
		DB_PAGE_COOKIE pc = { PGSIZE, flags, (uint32_t)DB_QUEUE };
		DBT c;
		memset(&c, 0, sizeof(c));
		c.data = &pc;
		c.size = sizeof(pc);
		return in ? __db_pgin(dbenv, 0, page(), &c) :
		    __db_pgout(dbenv, 0, page(), &c);
	}
	// The same through the exported hook of queue files.
	int hook(DB_ENV *dbenv, uint32_t flags)
	{
		DB_PAGE_COOKIE pc = { PGSIZE, flags, (uint32_t)DB_QUEUE };
		DBT c;
		memset(&c, 0, sizeof(c));
		c.data = &pc;
		c.size = sizeof(pc);
		return __qam_pgin_out(dbenv, 0, page(), &c);
	}
};

} // namespace

TEST(QamFormat, Geometry)
{
	EXPECT_EQ(QAM_SLOT_SIZE(1), 4u);
	EXPECT_EQ(QAM_SLOT_SIZE(3), 4u);
	EXPECT_EQ(QAM_SLOT_SIZE(4), 8u);
	EXPECT_EQ(QAM_SLOT_SIZE(100), 104u);
	for (uint32_t hdr : { 28u, 48u, 64u })
		EXPECT_EQ((PGSIZE - hdr) / QAM_SLOT_SIZE(100), 4u) << hdr;

	struct {
		uint32_t recno, page, slot, ext, extpage;
	} cases[] = {
		{ 1, 1, 0, 0, 0 },
		{ 4, 1, 3, 0, 0 },
		{ 5, 2, 0, 0, 1 },
		{ 8, 2, 3, 0, 1 },
		{ 9, 3, 0, 1, 0 },
		{ UINT32_MAX, (UINT32_MAX - 1) / 4 + 1, 2, 0, 0 },
	};
	for (auto &c : cases) {
		uint32_t pg = QAM_RECNO_PAGE(4u, c.recno);
		EXPECT_EQ(pg, c.page) << c.recno;
		EXPECT_EQ(QAM_RECNO_INDEX(4u, pg, c.recno), c.slot) << c.recno;
		if (c.recno != UINT32_MAX) {
			EXPECT_EQ(QAM_PAGE_EXTENT(2u, pg), c.ext) << c.recno;
			EXPECT_EQ(QAM_EXTENT_PAGE(2u, pg), c.extpage);
		}
	}
	EXPECT_EQ(QAM_RECNO_NEXT(UINT32_MAX), 1u);
	EXPECT_EQ(QAM_RECNO_PREV(1u), UINT32_MAX);
}

// The window [first, cur), plain and wrapped: the gap splits at its
// middle, and the exact middle is on neither side.
TEST(QamFormat, WindowAcrossTheWrap)
{
	enum { LIVE, BEFORE, PAST, NEITHER };
	const uint32_t H = 1u << 31;
	struct {
		uint32_t first, cur, r;
		int where;
	} cases[] = {
		{ 5, 9, 1, BEFORE }, { 5, 9, 4, BEFORE }, { 5, 9, 5, LIVE },
		{ 5, 9, 8, LIVE }, { 5, 9, 9, PAST }, { 5, 9, 10, PAST },
		{ 5, 9, UINT32_MAX, PAST },
		{ UINT32_MAX - 15, 16, UINT32_MAX - 10, LIVE },
		{ UINT32_MAX - 15, 16, 15, LIVE },
		{ UINT32_MAX - 15, 16, 16, PAST },
		{ UINT32_MAX - 15, 16, H - 1, PAST },
		{ UINT32_MAX - 15, 16, H + 1, BEFORE },
		{ UINT32_MAX - 15, 16, UINT32_MAX - 255, BEFORE },
		{ UINT32_MAX - 15, 16, H, NEITHER },
		{ 7, 7, 6, BEFORE }, { 7, 7, 7, PAST },
	};
	for (auto &c : cases) {
		bool b = QAM_RECNO_BEFORE_HEAD(c.r, c.first, c.cur);
		bool p = QAM_RECNO_PAST_TAIL(c.r, c.first, c.cur);
		int got = b && !p ? BEFORE : p && !b ? PAST : !b && !p ?
		    (c.where == NEITHER ? NEITHER : LIVE) : -1;
		EXPECT_EQ(got, c.where) << c.first << " " << c.cur << " " << c.r;
	}
}

// The meta page swaps its integers; a data page only its LSN and number;
// without the swap flag nothing changes.
TEST(QamFormat, PagesOfTheOtherByteOrder)
{
	PageEnv e;
	ASSERT_EQ(e.open_ret, 0);
	Page p;
	QMETA *m = (QMETA *)p.page();
	m->dbmeta.lsn = {0, 1};
	m->dbmeta.magic = DB_QAMMAGIC;
	m->dbmeta.version = DB_QAMVERSION;
	m->dbmeta.pagesize = PGSIZE;
	m->dbmeta.type = P_QUEUE_META;
	m->first_recno = 5;
	m->cur_recno = 9;
	m->re_len = 100;
	m->re_pad = ' ';
	m->rec_page = 4;
	m->page_ext = 2;
	m->crypto_magic = DB_QAMMAGIC;
	const std::string host = p.str();
	ASSERT_EQ(p.filter(e.dbenv.get(), true, 0), 0);
	EXPECT_EQ(p.str(), host);
	ASSERT_EQ(p.filter(e.dbenv.get(), false, DB_AM_SWAP), 0)
	    << e.cap.all_errors();
	EXPECT_EQ(hex(p.str().substr(72, 24)), "00 00 00 05 00 00 00 09 "
	    "00 00 00 64 00 00 00 20 00 00 00 04 00 00 00 02");
	EXPECT_EQ(hex(p.str().substr(460, 4)), "00 04 22 53");
	ASSERT_EQ(p.filter(e.dbenv.get(), true, DB_AM_SWAP), 0);
	EXPECT_EQ(p.str(), host);

	Page d;
	P_INIT(d.page(), PGSIZE, 3, 0, 0, 0, P_QAMDATA);
	LSN(d.page()) = {1, 2};
	memset((uint8_t *)d.page() + 28, 0x42, 104);
	((uint8_t *)d.page())[28] = QAM_SLOT_VALID | QAM_SLOT_SET;
	const std::string dhost = d.str();
	ASSERT_EQ(d.filter(e.dbenv.get(), false, DB_AM_SWAP), 0);
	EXPECT_EQ(hex(d.str().substr(0, 12)),
	    "00 00 00 01 00 00 00 02 00 00 00 03");
	EXPECT_EQ(d.str().substr(12), dhost.substr(12));

	// The exported hook swaps both pages the same way, both directions.
	for (Page *pg : {&p, &d}) {
		Page a = *pg, b = *pg;
		for (int dir = 0; dir < 2; ++dir) {
			ASSERT_EQ(a.filter(e.dbenv.get(), dir == 1, DB_AM_SWAP),
			    0);
			ASSERT_EQ(b.hook(e.dbenv.get(), DB_AM_SWAP), 0);
			EXPECT_EQ(a.str(), b.str());
		}
		ASSERT_EQ(b.hook(e.dbenv.get(), 0), 0);
		EXPECT_EQ(a.str(), b.str());
	}
}

TEST(QamRec, BodiesAreGoldenAndReadBack)
{
	PageEnv e;
	ASSERT_EQ(e.open_ret, 0);
	ENV *env = e.env();

	QAM_DEL_ARGS del;
	memset(&del, 0, sizeof(del));
	del.fileid = 2;
	del.lsn = {1, 0x80};
	del.pgno = 3;
	del.indx = 1;
	del.recno = 10;
	std::string b = body_of(env, __qam_del_desc, del, DB___qam_del);
	EXPECT_EQ(hex(b), "4F 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
	    "02 00 00 00 01 00 00 00 80 00 00 00 03 00 00 00 01 00 00 00 "
	    "0A 00 00 00");
	QAM_DEL_ARGS *dr;
	ASSERT_EQ(__qam_del_read(env, b.data(), (uint32_t)b.size(), &dr), 0);
	EXPECT_EQ(dr->recno, 10u);
	EXPECT_EQ(dr->lsn.offset, 0x80u);
	__os_free(env, dr);

	const std::string rec = "new-bytes", old = "old-bytes";
	QAM_ADD_ARGS add;
	memset(&add, 0, sizeof(add));
	add.pgno = 1;
	add.recno = 1;
	add.data = dbt_of(rec);
	b = body_of(env, __qam_add_desc, add, DB___qam_add);
	EXPECT_EQ(b.size(), 52u + rec.size());
	add.vflag = QAM_SLOT_SET;
	add.olddata = dbt_of(old);
	b = body_of(env, __qam_add_desc, add, DB___qam_add);
	ASSERT_EQ(b.size(), 52u + rec.size() + old.size());
	QAM_ADD_ARGS *ar;
	ASSERT_EQ(__qam_add_read(env, b.data(), (uint32_t)b.size(), &ar), 0);
	EXPECT_EQ(ar->vflag, (uint32_t)QAM_SLOT_SET);
	EXPECT_EQ(std::string((char *)ar->olddata.data, ar->olddata.size),
	    old);
	__os_free(env, ar);
	for (uint32_t n = 0; n < b.size(); ++n)
		EXPECT_EQ(__qam_add_read(env, b.data(), n, &ar), EINVAL) << n;

	QAM_DELEXT_ARGS dx;
	memset(&dx, 0, sizeof(dx));
	dx.data = dbt_of(old);
	EXPECT_EQ(body_of(env, __qam_delext_desc, dx, DB___qam_delext).size(),
	    44u + old.size());

	QAM_INCFIRST_ARGS inc;
	memset(&inc, 0, sizeof(inc));
	inc.recno = UINT32_MAX;
	b = body_of(env, __qam_incfirst_desc, inc, DB___qam_incfirst);
	EXPECT_EQ(hex(b.substr(16)), "00 00 00 00 FF FF FF FF 00 00 00 00");

	QAM_MVPTR_ARGS mv;
	memset(&mv, 0, sizeof(mv));
	mv.opcode = QAM_MVPTR_SET_FIRST | QAM_MVPTR_SET_CUR |
	    QAM_MVPTR_TRUNCATE;
	mv.fileid = 1;
	mv.old_first = 5;
	mv.new_first = 1;
	mv.old_cur = 9;
	mv.new_cur = 1;
	b = body_of(env, __qam_mvptr_desc, mv, DB___qam_mvptr);
	EXPECT_EQ(hex(b.substr(16)), "07 00 00 00 01 00 00 00 05 00 00 00 "
	    "01 00 00 00 09 00 00 00 01 00 00 00 00 00 00 00 00 00 00 00 "
	    "00 00 00 00");
	QAM_MVPTR_ARGS *mr;
	ASSERT_EQ(__qam_mvptr_read(env, b.data(), (uint32_t)b.size(), &mr),
	    0);
	EXPECT_EQ(mr->old_cur, 9u);
	__os_free(env, mr);
}

// A not-durable queue handle logs nothing outside a transaction; the
// page it changed then carries the not-logged LSN, not its old one.
TEST(QamRec, NotDurableWithoutATransactionStampsNotLogged)
{
	PageEnv e;
	ASSERT_EQ(e.open_ret, 0);
	Db d(e, "q.db", 512, DB_AM_NOT_DURABLE, 4);
	DB_LSN page_lsn = {1, 28}, lsn = page_lsn;
	ASSERT_EQ(__qam_del_write(d.dbp, NULL, &lsn, 0, &page_lsn, 1, 0, 1),
	    0);
	EXPECT_EQ(lsn.file, 0u);
	EXPECT_EQ(lsn.offset, 1u);
	lsn = page_lsn;
	ASSERT_EQ(__qam_mvptr_write(d.dbp, NULL, &lsn, 0, QAM_MVPTR_SET_CUR,
	    1, 0, 1, 2, &page_lsn, 0), 0);
	EXPECT_TRUE(IS_NOT_LOGGED_LSN(lsn));
}

TEST(QamFiles, ExtentNames)
{
	PageEnv e;
	ASSERT_EQ(e.open_ret, 0);
	char buf[QAM_EXTENT_NAME_MAX];
	struct {
		const char *db;
		uint32_t ext;
		const char *name;
	} cases[] = {
		{ "NAME", 1, "./__dbq.NAME.1" },
		{ "dir/sub/q.db", 0, "dir/sub/__dbq.q.db.0" },
		{ "/q", UINT32_MAX, "/__dbq.q.4294967295" },
	};
	for (auto &c : cases) {
		ASSERT_EQ(__qam_extent_name(e.env(), c.db, c.ext, buf,
		    sizeof(buf)), 0);
		EXPECT_STREQ(buf, c.name);
	}
	// A name that does not fit is refused, not cut.
	std::string longname(QAM_EXTENT_NAME_MAX, 'x');
	EXPECT_EQ(__qam_extent_name(e.env(), longname.c_str(), 1, buf,
	    sizeof(buf)), ENAMETOOLONG);

	// The list is one block holding every name, however long.
	std::string dir(600, 'd');
	std::string db = dir + "/q";
	const uint32_t exts[] = { 3, 4000000000u, 5 };
	char **names = nullptr;
	ASSERT_EQ(__qam_extent_name_array(e.env(), db.c_str(), exts, 3,
	    &names), 0);
	ASSERT_NE(names, nullptr);
	EXPECT_EQ(std::string(names[0]), dir + "/__dbq.q.3");
	EXPECT_EQ(std::string(names[1]), dir + "/__dbq.q.4000000000");
	EXPECT_EQ(std::string(names[2]), dir + "/__dbq.q.5");
	EXPECT_EQ(names[3], nullptr);
	__os_free(e.env(), names);
	EXPECT_EQ(__qam_extent_name_array(e.env(), db.c_str(), exts, 0,
	    &names), 0);
	EXPECT_EQ(names, nullptr);
}

namespace {

const DB_LSN BEFORE = {1, 100};
const DB_LSN REC = {1, 5000};

// A queue of 512-byte pages, record length 100 (4 a page): its meta page
// with the head and tail given, and data page 1 with slot flags.
struct Queue {
	PageEnv e;
	std::unique_ptr<Db> d;

	Queue(uint32_t first, uint32_t cur, std::vector<uint8_t> flags = {},
	    uint32_t rec_page = 4)
	{
		EXPECT_EQ(e.open_ret, 0);
		std::string text(6000, 't');
		DBT key = dbt_of(text);
		DB_LSN lsn;
		EXPECT_EQ(__db_debug_write(e.env(), NULL, &lsn, 0, NULL, -1,
		    &key, NULL, 0), 0);
		d.reset(new Db(e, "q.db"));
		PAGE *h = d->get(0, DB_MPOOL_DIRTY);
		memset(h, 0, PGSIZE);
		QMETA *m = (QMETA *)h;
		m->dbmeta.lsn = BEFORE;
		m->dbmeta.magic = DB_QAMMAGIC;
		m->dbmeta.version = DB_QAMVERSION;
		m->dbmeta.pagesize = PGSIZE;
		m->dbmeta.type = P_QUEUE_META;
		m->first_recno = first;
		m->cur_recno = cur;
		m->re_len = 100;
		m->re_pad = '.';
		m->rec_page = rec_page;
		d->put(h);
		if (flags.empty())
			return;
		h = d->get(1, DB_MPOOL_CREATE | DB_MPOOL_DIRTY);
		memset(h, 0, PGSIZE);
		PGNO(h) = 1;
		TYPE(h) = P_QAMDATA;
		LSN(h) = BEFORE;
		for (size_t i = 0; i < flags.size(); ++i) {
			uint8_t *slot = (uint8_t *)h + 28 + 104 * i;
			slot[0] = flags[i];
			memset(slot + 1, 'a' + (int)i, 100);
		}
		d->put(h);
	}
	QMETA meta()
	{
		QMETA m;
		std::string b = d->bytes(0);
		memcpy(&m, b.data(), sizeof(m));
		return m;
	}
	std::string slot(uint32_t i) { return d->bytes(1).substr(28 + 104 * i,
	    101); }
	bool page_lsn_is(DB_LSN want)
	{
		DB_LSN l;
		memcpy(&l, d->bytes(1).data(), sizeof(l));
		return log_compare(&l, &want) == 0;
	}
	template <class A>
	int run(DB_RECOVER_FN fn, const LOGREC_DESC &desc, A a, uint32_t type,
	    db_recops op)
	{
		a.fileid = 3;
		std::string body = body_of(e.env(), desc, a, type);
		DBT rec = dbt_of(body);
		DB_LSN lsn = REC;
		int ret = fn(e.env(), &rec, &lsn, op, NULL);
		EXPECT_EQ(e.cap.all_errors().find("Log sequence"),
		    std::string::npos);
		return ret;
	}
};

QAM_ADD_ARGS
add_args(uint32_t recno, const DBT &data)
{
	QAM_ADD_ARGS a;
	memset(&a, 0, sizeof(a));
	a.lsn = BEFORE;
	a.pgno = 1;
	a.indx = 1;
	a.recno = recno;
	a.data = data;
	return a;
}

std::string
slot_of(uint8_t flags, const std::string &bytes)
{
	std::string s(1, (char)flags);
	s += bytes;
	s.resize(101, '.');
	return s;
}

} // namespace

// An add redone stores the slot and moves the tail (past the largest
// record number to 1, never 0); a forward roll leaves the page LSN, an
// apply stamps it; undo empties a never-set slot or gives back a deleted
// record without its valid bit.
TEST(QamRecover, AddRedoAndUndo)
{
	static const std::string rec = "record", old(100, 'b');
	DBT data = dbt_of(rec);
	{
		Queue q(2, 2, { 0, 0 });
		ASSERT_EQ(q.run(__qam_add_recover, __qam_add_desc,
		    add_args(2, data), DB___qam_add, DB_TXN_FORWARD), 0)
		    << q.e.cap.all_errors();
		EXPECT_EQ(q.slot(1), slot_of(3, rec));
		EXPECT_EQ(q.meta().cur_recno, 3u);
		EXPECT_TRUE(q.page_lsn_is(BEFORE));
		ASSERT_EQ(q.run(__qam_add_recover, __qam_add_desc,
		    add_args(2, data), DB___qam_add, DB_TXN_APPLY), 0);
		EXPECT_TRUE(q.page_lsn_is(REC));
		ASSERT_EQ(q.run(__qam_add_recover, __qam_add_desc,
		    add_args(2, data), DB___qam_add, DB_TXN_BACKWARD), 0);
		EXPECT_EQ(q.slot(1)[0], 0);
		EXPECT_TRUE(q.page_lsn_is(BEFORE));
	}
	{
		Queue q(UINT32_MAX, UINT32_MAX, { 0, 0 });
		ASSERT_EQ(q.run(__qam_add_recover, __qam_add_desc,
		    add_args(UINT32_MAX, data), DB___qam_add,
		    DB_TXN_FORWARD), 0) << q.e.cap.all_errors();
		EXPECT_EQ(q.meta().first_recno, UINT32_MAX);
		EXPECT_EQ(q.meta().cur_recno, 1u);
	}
	{
		Queue q(1, 5, { 3, 3 });
		QAM_ADD_ARGS a = add_args(2, data);
		a.vflag = QAM_SLOT_SET;
		a.olddata = dbt_of(old);
		ASSERT_EQ(q.run(__qam_add_recover, __qam_add_desc, a,
		    DB___qam_add, DB_TXN_ABORT), 0);
		EXPECT_EQ(q.slot(1), slot_of(QAM_SLOT_SET, old));
	}
}

// A delete undone makes the slot valid again and moves the head back to
// it; an abort keeps the page LSN, a backward roll restores it.  A
// delext undone rebuilds the record from its logged bytes.
TEST(QamRecover, DeleteUndo)
{
	QAM_DELEXT_ARGS a;
	memset(&a, 0, sizeof(a));
	a.lsn = BEFORE;
	a.pgno = 1;
	a.indx = 1;
	a.recno = 2;
	{
		Queue q(3, 5, { 2, 2, 3 });
		ASSERT_EQ(q.run(__qam_del_recover, __qam_del_desc, a,
		    DB___qam_del, DB_TXN_ABORT), 0) << q.e.cap.all_errors();
		EXPECT_EQ(q.slot(1)[0], 3);
		EXPECT_EQ(q.meta().first_recno, 2u);
		EXPECT_TRUE(q.page_lsn_is(BEFORE));
		ASSERT_EQ(q.run(__qam_del_recover, __qam_del_desc, a,
		    DB___qam_del, DB_TXN_APPLY), 0);
		EXPECT_EQ(q.slot(1)[0], 2);
		EXPECT_TRUE(q.page_lsn_is(REC));
		ASSERT_EQ(q.run(__qam_del_recover, __qam_del_desc, a,
		    DB___qam_del, DB_TXN_BACKWARD), 0);
		EXPECT_EQ(q.slot(1)[0], 3);
		EXPECT_TRUE(q.page_lsn_is(BEFORE));
	}
	{
		static const std::string bytes(100, 'z');
		Queue q(3, 5, { 0, 0 });
		a.data = dbt_of(bytes);
		ASSERT_EQ(q.run(__qam_delext_recover, __qam_delext_desc, a,
		    DB___qam_delext, DB_TXN_ABORT), 0) << q.e.cap.all_errors();
		EXPECT_EQ(q.slot(1), slot_of(3, bytes));
	}
}

// The head passes consumed slots up to the record after the one logged;
// the truncation's pointer move comes undone.
TEST(QamRecover, HeadAndTailMoves)
{
	{
		Queue q(1, 5, { 2, 0, 3, 3 });
		QAM_INCFIRST_ARGS a;
		memset(&a, 0, sizeof(a));
		a.recno = 1;
		ASSERT_EQ(q.run(__qam_incfirst_recover, __qam_incfirst_desc,
		    a, DB___qam_incfirst, DB_TXN_FORWARD), 0)
		    << q.e.cap.all_errors();
		EXPECT_EQ(q.meta().first_recno, 3u);
		QMETA m = q.meta();
		EXPECT_EQ(log_compare(&REC, &m.dbmeta.lsn), 0);
		// Undone: the head comes back to the record.
		ASSERT_EQ(q.run(__qam_incfirst_recover, __qam_incfirst_desc,
		    a, DB___qam_incfirst, DB_TXN_ABORT), 0);
		EXPECT_EQ(q.meta().first_recno, 1u);
	}
	{
		Queue q(1, 1);
		QAM_MVPTR_ARGS a;
		memset(&a, 0, sizeof(a));
		a.opcode = QAM_MVPTR_SET_FIRST | QAM_MVPTR_SET_CUR |
		    QAM_MVPTR_TRUNCATE;
		a.old_first = 5;
		a.new_first = 1;
		a.old_cur = 9;
		a.new_cur = 1;
		a.metalsn = {1, 90};
		// The meta page carries the truncation (its LSN is past it).
		PAGE *h = q.d->get(0, DB_MPOOL_DIRTY);
		LSN(h) = REC;
		q.d->put(h);
		ASSERT_EQ(q.run(__qam_mvptr_recover, __qam_mvptr_desc, a,
		    DB___qam_mvptr, DB_TXN_BACKWARD), 0)
		    << q.e.cap.all_errors();
		QMETA m = q.meta();
		EXPECT_EQ(m.first_recno, 5u);
		EXPECT_EQ(m.cur_recno, 9u);
		EXPECT_EQ(m.dbmeta.lsn.offset, 90u);
		// Redone from there: the pointers move again.
		ASSERT_EQ(q.run(__qam_mvptr_recover, __qam_mvptr_desc, a,
		    DB___qam_mvptr, DB_TXN_FORWARD), 0);
		m = q.meta();
		EXPECT_EQ(m.first_recno, 1u);
		EXPECT_EQ(m.cur_recno, 1u);
	}
}

// A crafted meta page or record never reaches past the data page.
TEST(QamRecover, GeometryThatDoesNotFitIsRefused)
{
	static const std::string rec = "r";
	for (uint32_t rec_page : { 0u, 5u, 1000000u }) {
		SCOPED_TRACE(rec_page);
		Queue q(1, 1, { 0 }, rec_page);
		const std::string page = q.d->bytes(1);
		EXPECT_EQ(q.run(__qam_add_recover, __qam_add_desc,
		    add_args(1, dbt_of(rec)), DB___qam_add,
		    DB_TXN_FORWARD), DB_RUNRECOVERY);
		EXPECT_EQ(q.d->bytes(1), page);
		q.d->drop();
	}
	Queue q(1, 1, { 0 });
	QAM_ADD_ARGS a = add_args(1, dbt_of(rec));
	a.indx = 4;
	EXPECT_EQ(q.run(__qam_add_recover, __qam_add_desc, a, DB___qam_add,
	    DB_TXN_FORWARD), DB_RUNRECOVERY);
	q.d->drop();

	// A delete naming the metadata page as its data page: the undo holds
	// the metadata page, and fetching it again waited for ever.
	Queue m(3, 5, { 2, 2, 3 });
	QAM_DELEXT_ARGS d;
	memset(&d, 0, sizeof(d));
	d.lsn = BEFORE;
	d.pgno = 0;
	d.indx = 1;
	d.recno = 2;
	EXPECT_EQ(m.run(__qam_del_recover, __qam_del_desc, d, DB___qam_del,
	    DB_TXN_ABORT), DB_RUNRECOVERY);
	m.d->drop();
}
