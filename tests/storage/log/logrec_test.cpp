// The common log-record body form: a table of record types written and
// read back, exact bytes of the registration record, transaction
// bookkeeping, and rejection of truncated and hostile bodies.  The file
// registry: ids, the free-id stack, the per-process table, checkpoints.
#include "log_test_util.h"
#include "log/log_int.h"
#include "dbreg/dbreg_int.h"
#include "db/rec/db_rec.h"

using namespace logtest;

namespace {

// A record type exercising every field kind.
struct TEST_ARGS {
	LOGREC_HEAD hdr;
	uint32_t u;
	int32_t i;
	DB_LSN lsn;
	DBT item;
	DB_LSN page_lsn;
	DBT page;
};
const LOGREC_FIELD test_fields[] = {
	{ LOGREC_U32, "u", offsetof(TEST_ARGS, u) },
	{ LOGREC_I32, "i", offsetof(TEST_ARGS, i) },
	{ LOGREC_LSN, "lsn", offsetof(TEST_ARGS, lsn) },
	{ LOGREC_DBT, "item", offsetof(TEST_ARGS, item) },
	{ LOGREC_PGLSN, "page_lsn", offsetof(TEST_ARGS, page_lsn) },
	{ LOGREC_PGDBT, "page", offsetof(TEST_ARGS, page) },
};
const LOGREC_DESC test_desc = { 9000, "__test", sizeof(TEST_ARGS),
	test_fields, 6 };

// The same record type with a field writer of its own.
#define	TEST_FIELDS(X, st)						\
	X(U32, st, u) X(I32, st, i) X(LSN, st, lsn) X(DBT, st, item)	\
	X(PGLSN, st, page_lsn) X(PGDBT, st, page)
LOGREC_CODEC(test_codec, TEST_ARGS, TEST_FIELDS);
const LOGREC_DESC test_codec_desc = { 9000, "__test", sizeof(TEST_ARGS),
	test_fields, 6, &test_codec };

using kvtest::dbt_of;

std::string
encode(const LOGREC_DESC *desc, void *args)
{
	uint32_t size = __logrec_size(NULL, desc, args);
	std::string b(size, '\x7f');
	EXPECT_EQ(__logrec_encode(desc, args, (uint8_t *)&b[0], size), 0);
	return b;
}

TEST(LogRecord, EveryFieldKindRoundTrips)
{
	struct {
		const char *what;
		std::string item, page;
		bool item_absent;
	} cases[] = {
		{ "items", "abc", std::string(64, 'p'), false },
		{ "empty item", "", "x", false },
		{ "absent item", "", "", true },
	};
	for (auto &c : cases) {
		SCOPED_TRACE(c.what);
		TEST_ARGS a;
		memset(&a, 0, sizeof(a));
		a.hdr.type = 9000;
		a.hdr.prev_lsn = { 3, 456 };
		a.u = 0xdeadbeef;
		a.i = -1;
		a.lsn = { 7, 8 };
		a.item = dbt_of(c.item);
		if (c.item_absent)
			a.item.data = NULL;
		a.page_lsn = { 9, 10 };
		a.page = dbt_of(c.page);
		std::string b = encode(&test_desc, &a);
		ASSERT_EQ(b.size(), 16 + 4 + 4 + 8 + 4 + c.item.size() + 8 +
		    4 + c.page.size());
		EXPECT_EQ(u32le(b, 0), 9000u);
		EXPECT_EQ(u32le(b, 4), 0u);		/* no transaction */
		EXPECT_EQ(u32le(b, 8), 3u);
		EXPECT_EQ(u32le(b, 12), 456u);
		EXPECT_EQ(u32le(b, 16), 0xdeadbeefu);
		EXPECT_EQ(b.substr(20, 4), std::string("\xff\xff\xff\xff", 4));

		TEST_ARGS *r;
		ASSERT_EQ(__logrec_read(NULL, &test_desc, b.data(),
		    (uint32_t)b.size(), &r), 0);
		EXPECT_EQ(r->hdr.type, 9000u);
		EXPECT_EQ(r->hdr.txnp->txnid, 0u);
		EXPECT_TRUE(lsn_eq(r->hdr.prev_lsn, 3, 456));
		EXPECT_EQ(r->u, 0xdeadbeefu);
		EXPECT_EQ(r->i, -1);
		EXPECT_TRUE(lsn_eq(r->lsn, 7, 8));
		EXPECT_EQ(std::string((char *)r->item.data, r->item.size),
		    c.item);
		EXPECT_TRUE(lsn_eq(r->page_lsn, 9, 10));
		EXPECT_EQ(std::string((char *)r->page.data, r->page.size),
		    c.page);
		__os_free(NULL, r);
	}
}

// A type's own field writer logs the bytes the table gives, through the
// writer and the log: items present, empty and absent, and the page LSN
// check of a transaction's records (before the end, none, past the end).
TEST(LogRecord, OwnFieldWriterLogsTheTablesBytes)
{
	TempDir home;
	Captured cap;
	Env dbenv(&cap);
	ASSERT_EQ(open_log_env(dbenv, home, 0, 0, DB_PRIVATE), 0);
	ENV *env = dbenv.env();
	DB_LSN last = { 0, 0 }, begin = { 0, 0 };
	LOGREC_LR *inmem = NULL;
	uint32_t tdflags = 0;
	LOGREC_TXN txn = { 0x80000001, 0, &last, &begin, &inmem, &tdflags };

	struct {
		const char *what;
		std::string item, page;
		bool item_absent, page_absent, in_txn, at_end;
		DB_LSN page_lsn;
		int ret;
	} cases[] = {
		{ "items", "abc", std::string(301, 'p'), false, false, false,
		    false, { 1, 20 }, 0 },
		{ "empty item", "", "x", false, false, false, false, { 0, 0 },
		    0 },
		{ "absent items", "", "", true, true, false, false, { 1, 1 },
		    0 },
		{ "page LSN before the end", "k", "d", false, false, true,
		    false, { 1, 28 }, 0 },
		{ "no page LSN", "k", "d", false, false, true, false,
		    { 0, 0 }, 0 },
		{ "page LSN at the end", "k", "d", false, false, true, true,
		    { 0, 0 }, EINVAL },
		{ "page LSN past the end", "k", "d", false, false, true,
		    false, { 900, 1 }, EINVAL },
		{ "big body", std::string(700, 'i'), std::string(5000, 'g'),
		    false, false, false, false, { 2, 2 }, 0 },
	};
	Cursor c(dbenv);
	for (auto &cs : cases) {
		SCOPED_TRACE(cs.what);
		std::string got[2];
		for (int w = 0; w < 2; ++w) {
			const LOGREC_DESC *d = w == 0 ? &test_desc :
			    &test_codec_desc;
			TEST_ARGS a;
			memset(&a, 0, sizeof(a));
			a.u = 0x01020304;
			a.i = -7;
			a.lsn = { 11, 12 };
			a.item = dbt_of(cs.item);
			if (cs.item_absent)
				a.item.data = NULL;
			a.page_lsn = cs.at_end ?
			    LOG_PRIMARY(env->lg_handle)->lsn : cs.page_lsn;
			a.page = dbt_of(cs.page);
			if (cs.page_absent)
				a.page.data = NULL;
			EXPECT_EQ(__logrec_size(env, d, &a),
			    __logrec_size(env, &test_desc, &a));
			DB_LSN l = { 0, 0 };
			last = { 0, 0 };
			ASSERT_EQ(__logrec_write(env, cs.in_txn ? &txn : NULL,
			    &l, 0, d, &a), cs.ret);
			if (cs.ret != 0)
				continue;
			ASSERT_EQ(c.step(DB_SET, &l, &got[w]), 0);
			// The table's bytes after the type and transaction id.
			EXPECT_EQ(got[w].substr(8),
			    encode(&test_desc, &a).substr(8));
		}
		EXPECT_EQ(got[0], got[1]);
	}
}

// The item record's own field writer against its table.
TEST(LogRecord, ItemRecordWriterMatchesItsTable)
{
	ASSERT_NE(__db_addrem_desc.codec, nullptr);
	LOGREC_DESC table = __db_addrem_desc;
	table.codec = nullptr;
	std::string hdr(12, 'h'), data(100, 'v');
	for (int absent = 0; absent < 4; ++absent) {
		SCOPED_TRACE(absent);
		DB_ADDREM_ARGS a;
		memset(&a, 0, sizeof(a));
		a.hdr.type = table.type;
		a.opcode = 1;
		a.fileid = -3;
		a.pgno = 77;
		a.indx = 12;
		a.nbytes = 116;
		a.hdrdbt = dbt_of(hdr);
		a.dbt = dbt_of(data);
		if (absent & 1)
			a.hdrdbt.data = NULL;
		if (absent & 2)
			a.dbt.size = 0;
		a.pagelsn = { 4, 5000 };
		uint32_t size = __logrec_size(NULL, &table, &a);
		ASSERT_EQ(__logrec_size(NULL, &__db_addrem_desc, &a), size);
		std::string want(size, '\0'), got(size, '\0');
		ASSERT_EQ(__logrec_encode(&table, &a, (uint8_t *)&want[0],
		    size), 0);
		// The page LSN past, at and before the end.
		const DB_LSN ends[] = { { 4, 4000 }, { 4, 5000 }, { 4, 5001 } };
		for (const DB_LSN &end : ends) {
			const DB_LSN *late = NULL;
			uint8_t *p = __db_addrem_desc.codec->encode(&a,
			    (uint8_t *)&got[LOGREC_HDR_SIZE], &end, &late);
			EXPECT_EQ(p, (uint8_t *)&got[0] + size);
			EXPECT_EQ(late, end.offset <= 5000 ? &a.pagelsn :
			    nullptr);
		}
		EXPECT_EQ(got.substr(LOGREC_HDR_SIZE),
		    want.substr(LOGREC_HDR_SIZE));
	}
}

// Every prefix of a sound body, and bodies whose item lengths lie, are
// refused without reading past the bytes given.
TEST(LogRecord, TruncatedAndHostileBodiesAreRefused)
{
	TEST_ARGS a;
	memset(&a, 0, sizeof(a));
	std::string item = "0123456789", page(40, 'q');
	a.item = dbt_of(item);
	a.page = dbt_of(page);
	std::string b = encode(&test_desc, &a);
	for (size_t n = 0; n < b.size(); ++n) {
		// An exact-size heap copy, so that a sanitizer catches any
		// read past it.
		std::vector<char> copy(b.begin(), b.begin() + (long)n);
		TEST_ARGS *r = (TEST_ARGS *)1;
		EXPECT_EQ(__logrec_read(NULL, &test_desc,
		    n == 0 ? NULL : copy.data(), (uint32_t)n, &r), EINVAL)
		    << "prefix of " << n;
		EXPECT_EQ(r, nullptr);
	}
	struct {
		const char *what;
		size_t off;
		uint32_t value;
	} lies[] = {
		{ "item length past the end", 32, 0xfffffff0 },
		{ "item length one too long", 32, 11 },
		{ "page length past the end", 32 + 4 + 10 + 8, 41 },
	};
	for (auto &l : lies) {
		SCOPED_TRACE(l.what);
		std::string h = b;
		put_u32le(h, l.off, l.value);
		std::vector<char> copy(h.begin(), h.end());
		TEST_ARGS *r;
		EXPECT_EQ(__logrec_read(NULL, &test_desc, copy.data(),
		    (uint32_t)copy.size(), &r), EINVAL);
	}
}

// The registration record's bytes: 44 + N + U, fields in order.
TEST(LogRecord, RegistrationRecordBytes)
{
	DBREG_REGISTER_ARGS a;
	memset(&a, 0, sizeof(a));
	a.hdr.type = DB_DBREG_RECTYPE;
	std::string name("data/x.db", 10);		/* with its NUL */
	std::string uid(20, '\x11');
	a.opcode = DBREG_OP_OPEN;
	a.name = dbt_of(name);
	a.uid = dbt_of(uid);
	a.fileid = 7;
	a.ftype = DB_BTREE;
	a.meta_pgno = 0;
	a.create_txn = 0x80000002;
	std::string b = encode(&__dbreg_register_desc, &a);
	ASSERT_EQ(b.size(), 44u + 10 + 20);
	EXPECT_EQ(u32le(b, 0), 2u);
	EXPECT_EQ(u32le(b, 16), 3u);
	EXPECT_EQ(u32le(b, 20), 10u);
	EXPECT_EQ(b.substr(24, 10), name);
	EXPECT_EQ(u32le(b, 34), 20u);
	EXPECT_EQ(b.substr(38, 20), uid);
	EXPECT_EQ(u32le(b, 58), 7u);
	EXPECT_EQ(u32le(b, 62), 1u);
	EXPECT_EQ(u32le(b, 66), 0u);
	EXPECT_EQ(u32le(b, 70), 0x80000002u);

	DBREG_REGISTER_ARGS *r;
	ASSERT_EQ(__dbreg_register_read(NULL, b.data(), (uint32_t)b.size(),
	    &r), 0);
	EXPECT_EQ(r->opcode, 3u);
	EXPECT_EQ(std::string((char *)r->name.data, r->name.size), name);
	EXPECT_EQ(r->fileid, 7);
	EXPECT_EQ(r->create_txn, 0x80000002u);
	__os_free(NULL, r);
}

// Writing through the log: the transaction's previous-LSN chain, the
// family's begin LSN, and not-durable records.
TEST(LogRecord, TransactionBookkeeping)
{
	TempDir home;
	Captured cap;
	Env dbenv(&cap);
	ASSERT_EQ(open_log_env(dbenv, home, 0, 0, DB_PRIVATE), 0);
	ENV *env = dbenv.env();

	DB_LSN last = { 0, 0 }, begin = { 0, 0 };
	LOGREC_LR *inmem = NULL;
	uint32_t tdflags = 0;
	LOGREC_TXN txn = { 0x80000001, 0, &last, &begin, &inmem, &tdflags };
	std::string uid(20, 'u');
	DBT u = dbt_of(uid);

	DB_LSN l1, l2, l3 = { 5, 5 }, l4 = { 6, 6 };
	ASSERT_EQ(__dbreg_register_write(env, &txn, &l1, 0, DBREG_OP_OPEN,
	    NULL, &u, 1, DB_BTREE, 0, 0), 0);
	EXPECT_TRUE(lsn_eq(begin, l1.file, l1.offset));
	EXPECT_TRUE(lsn_eq(last, l1.file, l1.offset));
	ASSERT_EQ(__dbreg_register_write(env, &txn, &l2, 0, DBREG_OP_CLOSE,
	    NULL, &u, 1, DB_BTREE, 0, 0), 0);
	EXPECT_TRUE(lsn_eq(begin, l1.file, l1.offset));	/* unchanged */
	EXPECT_TRUE(lsn_eq(last, l2.file, l2.offset));

	// Not durable in a transaction: kept in memory, logged marked.
	ASSERT_EQ(__dbreg_register_write(env, &txn, &l3, LOG_PUT_NOT_DURABLE,
	    DBREG_OP_OPEN, NULL, &u, 2, DB_BTREE, 0, 0), 0);
	EXPECT_TRUE(lsn_eq(l3, 0, 1));
	ASSERT_NE(inmem, nullptr);
	EXPECT_EQ(u32le(std::string((char *)(inmem + 1), 4), 0), 2u);
	EXPECT_EQ(tdflags & LOGREC_TXN_INMEMORY, LOGREC_TXN_INMEMORY);
	EXPECT_TRUE(lsn_eq(last, l2.file, l2.offset));
	__os_free(env, inmem);

	// Not durable without a transaction: nothing at all.
	ASSERT_EQ(__dbreg_register_write(env, NULL, &l4, LOG_PUT_NOT_DURABLE,
	    DBREG_OP_OPEN, NULL, &u, 2, DB_BTREE, 0, 0), 0);
	EXPECT_TRUE(lsn_eq(l4, 6, 6));

	// An active child refuses every record but the child commit.
	txn.has_active_child = 1;
	EXPECT_EQ(__dbreg_register_write(env, &txn, &l4, 0, DBREG_OP_OPEN,
	    NULL, &u, 2, DB_BTREE, 0, 0), EPERM);
	EXPECT_TRUE(cap.has_error("Child transaction is active"));

	// Read back: the chain links l2 to l1, the marked copy follows.
	Cursor c(dbenv);
	std::string got;
	DB_LSN l = l2;
	ASSERT_EQ(c.step(DB_SET, &l, &got), 0);
	DBREG_REGISTER_ARGS *r;
	ASSERT_EQ(__dbreg_register_read(env, got.data(), (uint32_t)got.size(),
	    &r), 0);
	EXPECT_EQ(r->hdr.txnp->txnid, 0x80000001u);
	EXPECT_TRUE(lsn_eq(r->hdr.prev_lsn, l1.file, l1.offset));
	__os_free(env, r);
	ASSERT_EQ(c.step(DB_NEXT, &l, &got), 0);
	EXPECT_EQ(u32le(got, 0), 2u | LOGREC_DIAGNOSTIC);
}

// -------------------------------------------------------------------------
// The file registry.

struct Registry {
	TempDir home;
	Captured cap;
	Env dbenv{ &cap };
	ENV *env = nullptr;
	std::vector<FNAME *> names;

	Registry()
	{
		EXPECT_EQ(open_log_env(dbenv, home, 0, 0, DB_PRIVATE), 0);
		env = dbenv.env();
	}
	~Registry()
	{
		for (FNAME *f : names)
			(void)__dbreg_close_fname_id(env, f, DBREG_OP_CLOSE, 0);
	}
	FNAME *add(const char *name)
	{
		uint8_t fid[DB_FILE_ID_SIZE];
		memset(fid, (int)names.size() + 1, sizeof(fid));
		FNAME *f = nullptr;
		EXPECT_EQ(__dbreg_fname_create(env, name, NULL, DB_BTREE, 0,
		    fid, 0, DB_FNAME_DURABLE, &f), 0);
		EXPECT_EQ(__dbreg_new_fileid(env, f, NULL, NULL,
		    DBREG_OP_OPEN), 0);
		names.push_back(f);
		return f;
	}
	void close(FNAME *f)
	{
		EXPECT_EQ(__dbreg_close_fname_id(env, f, DBREG_OP_CLOSE, 0), 0);
		for (auto &x : names)
			if (x == f)
				x = names.back(), names.pop_back();
	}
	LOG *lp() { return LOG_PRIMARY(env->lg_handle); }
};

TEST(FileRegistry, IdsAreReusedMostRecentFirst)
{
	Registry r;
	FNAME *a = r.add("a.db"), *b = r.add("b.db"), *c = r.add("c.db");
	EXPECT_EQ(a->id, 0);
	EXPECT_EQ(b->id, 1);
	EXPECT_EQ(c->id, 2);
	EXPECT_EQ(r.lp()->fid_max, 3);
	r.close(b);				/* 1 goes on the stack */
	EXPECT_EQ(r.lp()->free_id_count, 1u);
	EXPECT_EQ(r.lp()->free_id_slots, 20u);
	r.close(c);				/* highest: fid_max drops */
	EXPECT_EQ(r.lp()->fid_max, 2);
	FNAME *d = r.add("d.db"), *e = r.add("e.db");
	EXPECT_EQ(d->id, 1);
	EXPECT_EQ(e->id, 2);
	DB_LOG *dblp = r.env->lg_handle;
	FNAME *found;
	ASSERT_EQ(__dbreg_fileid_to_fname(dblp, 1, 0, &found), 0);
	EXPECT_EQ(found, d);
	EXPECT_EQ(__dbreg_fileid_to_fname(dblp, 9, 0, &found), -1);
	ASSERT_EQ(__dbreg_uid_to_fname(dblp, a->file_id, 0, &found), 0);
	EXPECT_EQ(found, a);
	char *fn, *dn;
	ASSERT_EQ(__dbreg_names_by_uid(r.env, e->file_id, &fn, &dn), 0);
	EXPECT_STREQ(fn, "e.db");
	EXPECT_EQ(dn, nullptr);
}

// More ids freed than the stack first holds are all kept and handed out
// again before any new id.
TEST(FileRegistry, EveryFreedIdIsReusedBeforeANewOne)
{
	Registry r;
	std::vector<FNAME *> fs;
	for (int i = 0; i < 22; ++i)
		fs.push_back(r.add("x.db"));
	// Free ids 0..19 (never the highest, so all are kept).
	for (int i = 0; i < 20; ++i)
		r.close(fs[i]);
	std::set<int32_t> ids;
	for (int i = 0; i < 20; ++i)
		ids.insert(r.add("y.db")->id);
	EXPECT_EQ(ids.size(), 20u);
	EXPECT_EQ(*ids.begin(), 0);
	EXPECT_EQ(*ids.rbegin(), 19);
	EXPECT_EQ(r.add("z.db")->id, 22);
}

TEST(FileRegistry, TableAndDeletedIds)
{
	Registry r;
	DB_LOG *dblp = r.env->lg_handle;
	DB *dbp = reinterpret_cast<DB *>(0x1234);
	DB *got;
	ASSERT_EQ(__dbreg_entry_set(r.env, dblp, dbp, 100), 0);
	EXPECT_EQ(dblp->dbentry_count, 164);
	EXPECT_EQ(__dbreg_fileid_to_db(r.env, NULL, &got, 100, 0), 0);
	EXPECT_EQ(got, dbp);
	EXPECT_EQ(__dbreg_fileid_to_db(r.env, NULL, &got, 5, 0), ENOENT);
	EXPECT_EQ(__dbreg_fileid_to_db(r.env, NULL, &got, -1, 0), ENOENT);
	EXPECT_EQ(__dbreg_fileid_to_db(r.env, NULL, &got, 1000, 0), ENOENT);
	ASSERT_EQ(__dbreg_entry_set(r.env, dblp, NULL, 5), 0);
	EXPECT_EQ(__dbreg_fileid_to_db(r.env, NULL, &got, 5, 0),
	    DB_FILE_DELETED);
	ASSERT_EQ(__dbreg_entry_clear(dblp, 100), 0);
	EXPECT_EQ(__dbreg_fileid_to_db(r.env, NULL, &got, 100, 0), ENOENT);
	EXPECT_EQ(__dbreg_entry_set(r.env, dblp, dbp, -3), EINVAL);
}

// Registration and checkpoint records reach the log and read back.
TEST(FileRegistry, RecordsInTheLog)
{
	Registry r;
	FNAME *a = r.add("a.db");
	FNAME *b = r.add("b.db");
	ASSERT_EQ(__dbreg_log_open_files(r.env, DBREG_OP_CHECKPOINT), 0);
	ASSERT_EQ(__dbreg_revoke_all_ids(r.env, 0), 0);
	EXPECT_EQ(a->id, -1);
	EXPECT_EQ(a->saved_id, 0);

	struct Seen { uint32_t op; int32_t id; std::string name; };
	std::vector<Seen> seen;
	Cursor c(r.dbenv);
	DB_LSN l;
	std::string got;
	while (c.step(DB_NEXT, &l, &got) == 0) {
		DBREG_REGISTER_ARGS *ap;
		ASSERT_EQ(__dbreg_register_read(r.env, got.data(),
		    (uint32_t)got.size(), &ap), 0);
		seen.push_back({ ap->opcode, ap->fileid,
		    std::string((char *)ap->name.data) });
		__os_free(r.env, ap);
	}
	std::vector<Seen> want = {
		{ DBREG_OP_OPEN, 0, "a.db" }, { DBREG_OP_OPEN, 1, "b.db" },
		{ DBREG_OP_CHECKPOINT, 1, "b.db" },
		{ DBREG_OP_CHECKPOINT, 0, "a.db" },
		{ DBREG_OP_RECOVERY_CLOSE, 1, "b.db" },
		{ DBREG_OP_RECOVERY_CLOSE, 0, "a.db" },
	};
	ASSERT_EQ(seen.size(), want.size());
	for (size_t i = 0; i < want.size(); ++i) {
		EXPECT_EQ(seen[i].op, want[i].op) << i;
		EXPECT_EQ(seen[i].id, want[i].id) << i;
		EXPECT_EQ(seen[i].name, want[i].name) << i;
	}
	(void)b;
}

} // namespace

namespace {

struct Applied {
	std::vector<std::pair<DB_LSN, std::string>> recs;
	std::vector<int> last;
	std::vector<int> results;
};

int
apply_rec(ENV *, void *cookie, const DB_LSN *lsn, DBT *rec, int is_last)
{
	Applied *a = static_cast<Applied *>(cookie);
	a->recs.push_back({ *lsn, std::string((char *)rec->data, rec->size) });
	a->last.push_back(is_last);
	size_t i = a->recs.size() - 1;
	return i < a->results.size() ? a->results[i] : 0;
}

std::string
bulk_of(const std::vector<std::pair<DB_LSN, std::string>> &recs)
{
	std::string b;
	for (auto &r : recs) {
		uint32_t h[3] = { (uint32_t)r.second.size(), r.first.file,
		    r.first.offset };
		b.append((const char *)h, sizeof(h));
		b += r.second;
	}
	return b;
}

TEST(LogBulk, SplitAppliesEachRecordAndKeepsPermanence)
{
	std::vector<std::pair<DB_LSN, std::string>> recs = {
		{ { 1, 28 }, "first" }, { { 1, 45 }, "" }, { { 1, 57 }, "third" },
	};
	std::string b = bulk_of(recs);
	DBT bulk;
	memset(&bulk, 0, sizeof(bulk));
	bulk.data = &b[0];
	bulk.size = (uint32_t)b.size();

	Applied a;
	a.results = { 0, DB_REP_NOTPERM, DB_REP_ISPERM };
	DB_LSN ret_lsn;
	EXPECT_EQ(__log_bulk_split(NULL, &bulk, apply_rec, &a, &ret_lsn),
	    DB_REP_ISPERM);
	EXPECT_TRUE(lsn_eq(ret_lsn, 1, 57));
	ASSERT_EQ(a.recs.size(), 3u);
	EXPECT_EQ(a.recs[2].second, "third");
	EXPECT_EQ(a.last, (std::vector<int>{ 0, 0, 1 }));

	// Every cut that is not a record boundary is refused, and no bytes
	// past the cut are read (exact-size copies for the sanitizer).
	for (size_t n = 1; n < b.size(); ++n) {
		std::vector<char> copy(b.begin(), b.begin() + (long)n);
		DBT cut = bulk;
		cut.data = copy.data();
		cut.size = (uint32_t)n;
		Applied c;
		int ret = __log_bulk_split(NULL, &cut, apply_rec, &c, &ret_lsn);
		bool boundary = n == 12 + 5 || n == 12 + 5 + 12;
		EXPECT_EQ(ret, boundary ? 0 : EINVAL) << n;
	}
	// A length field larger than the buffer.
	std::string h = b;
	uint32_t huge = 0xfffffff0;
	memcpy(&h[0], &huge, 4);
	DBT hostile = bulk;
	hostile.data = &h[0];
	Applied d;
	EXPECT_EQ(__log_bulk_split(NULL, &hostile, apply_rec, &d, &ret_lsn),
	    EINVAL);
	EXPECT_TRUE(d.recs.empty());
}

} // namespace

namespace {

// A handle closed while two transactions use its file logs nothing; the
// close is written, and the id freed, when the last transaction lets go.
TEST(FileRegistry, CloseWaitsForTransactions)
{
	Registry r;
	FNAME *a = r.add("a.db");
	r.names.clear();		/* closed by this test */
	ASSERT_EQ(__mutex_alloc(r.env, MUTEX_KIND_DB_HANDLE, 0,
	    &a->thread_mutex), 0);
	a->txn_ref += 2;		/* two transactions */
	DB_LSN before = LOG_PRIMARY(r.env->lg_handle)->lsn;
	ASSERT_EQ(__dbreg_close_file(r.env, a, NULL, DBREG_OP_CLOSE), 0);
	EXPECT_TRUE(a->flags & DB_FNAME_HANDLE_CLOSED);
	EXPECT_EQ(a->txn_ref, 2u);
	EXPECT_EQ(a->id, 0);
	EXPECT_EQ(log_compare(&before, &LOG_PRIMARY(r.env->lg_handle)->lsn),
	    0);				/* nothing logged */
	DB *got;
	EXPECT_EQ(__dbreg_fileid_to_db(r.env, NULL, &got, 0, 0), ENOENT);

	--a->txn_ref;			/* the first transaction ends */
	--a->txn_ref;			/* the last one: close for real */
	ASSERT_EQ(__dbreg_close_fname_id(r.env, a, DBREG_OP_CLOSE, 0), 0);
	EXPECT_EQ(r.lp()->fid_max, 0);
	Cursor c(r.dbenv);
	DB_LSN l;
	std::string rec;
	ASSERT_EQ(c.step(DB_LAST, &l, &rec), 0);
	DBREG_REGISTER_ARGS *ap;
	ASSERT_EQ(__dbreg_register_read(r.env, rec.data(), (uint32_t)rec.size(),
	    &ap), 0);
	EXPECT_EQ(ap->opcode, (uint32_t)DBREG_OP_CLOSE);
	EXPECT_EQ(ap->fileid, 0);
	__os_free(r.env, ap);
}

} // namespace
