// Db, Dbc and DbTxn: the pass codes of every method family, the memory
// error of a too-small buffer, the life of a handle (a private
// environment, consuming calls, refusals once the handle is gone), the
// transaction tree, and log cursors and buffer-pool files.
#include "cxx_support.h"

#include <sstream>

namespace {

using cxxtest::Home;
using cxxtest::report_text;
using cxxtest::set_last_policy;
using cxxtest::stub_code;
using cxxtest::stub_op;

// A database of a few keys in a throwing environment.
struct Fixture {
	Home h;
	Db db;
	Fixture() : h(), db(&h.env, 0)
	{
		EXPECT_EQ(db.open(nullptr, "t.db", nullptr, DB_BTREE,
		    DB_CREATE | DB_AUTO_COMMIT, 0), 0);
		for (const char *k : {"a", "b", "c"}) {
			Dbt key((void *)k, 1), data((void *)"value", 5);
			EXPECT_EQ(db.put(nullptr, &key, &data, 0), 0);
		}
	}
};

// Each method family's C operation is made to return a code; the wrapper
// returns it or throws it, by the family's pass codes.
TEST(PassCodes, EveryFamily)
{
	Fixture f;
	set_last_policy(ERROR_POLICY_THROW);
	Dbc *dbc;
	ASSERT_EQ(f.db.cursor(nullptr, &dbc, 0), 0);
	DB *db = f.db.get_DB();
	DBC *cdbc = reinterpret_cast<DBC *>(dbc);
	auto db_get = db->get;
	auto db_put = db->put;
	auto db_del = db->del;
	auto db_exists = db->exists;
	auto db_sync = db->sync;
	auto c_get = cdbc->get;
	auto c_put = cdbc->put;
	auto c_del = cdbc->del;
	db->get = stub_op<DB *, DB_TXN *, DBT *, DBT *, uint32_t>;
	db->put = stub_op<DB *, DB_TXN *, DBT *, DBT *, uint32_t>;
	db->del = stub_op<DB *, DB_TXN *, DBT *, uint32_t>;
	db->exists = stub_op<DB *, DB_TXN *, DBT *, uint32_t>;
	db->sync = stub_op<DB *, uint32_t>;
	cdbc->get = stub_op<DBC *, DBT *, DBT *, uint32_t>;
	cdbc->put = stub_op<DBC *, DBT *, DBT *, uint32_t>;
	cdbc->del = stub_op<DBC *, uint32_t>;

	struct Row {
		const char *method;
		int code;
		bool throws;
	} rows[] = {
		{"Db::get", DB_NOTFOUND, false},
		{"Db::get", DB_KEYEMPTY, false},
		{"Db::get", DB_KEYEXIST, true},
		{"Db::get", DB_LOCK_DEADLOCK, true},
		{"Db::put", DB_KEYEXIST, false},
		{"Db::put", DB_NOTFOUND, true},
		{"Db::put", DB_KEYEMPTY, true},
		{"Db::del", DB_NOTFOUND, false},
		{"Db::del", DB_KEYEMPTY, false},
		{"Db::del", DB_KEYEXIST, true},
		{"Db::exists", DB_NOTFOUND, false},
		{"Db::exists", DB_KEYEMPTY, false},
		{"Db::exists", EIO, true},
		{"Db::sync", DB_NOTFOUND, true},
		{"Dbc::get", DB_NOTFOUND, false},
		{"Dbc::get", DB_KEYEMPTY, false},
		{"Dbc::get", DB_KEYEXIST, true},
		{"Dbc::put", DB_KEYEXIST, false},
		{"Dbc::put", DB_NOTFOUND, false},
		{"Dbc::put", DB_KEYEMPTY, true},
		{"Dbc::del", DB_NOTFOUND, false},
		{"Dbc::del", DB_KEYEMPTY, false},
		{"Dbc::del", DB_LOCK_NOTGRANTED, true},
	};
	for (const Row &r : rows) {
		SCOPED_TRACE(testing::Message() << r.method << " " << r.code);
		stub_code = r.code;
		std::string m = r.method;
		auto call = [&] {
			Dbt key((void *)"a", 1), data;
			if (m == "Db::get")
				return f.db.get(nullptr, &key, &data, 0);
			if (m == "Db::put")
				return f.db.put(nullptr, &key, &data, 0);
			if (m == "Db::del")
				return f.db.del(nullptr, &key, 0);
			if (m == "Db::exists")
				return f.db.exists(nullptr, &key, 0);
			if (m == "Db::sync")
				return f.db.sync(0);
			if (m == "Dbc::get")
				return dbc->get(&key, &data, DB_NEXT);
			if (m == "Dbc::put")
				return dbc->put(&key, &data, DB_CURRENT);
			return dbc->del(0);
		};
		if (r.throws) {
			try {
				call();
				ADD_FAILURE() << "returned";
			} catch (const DbException &e) {
				EXPECT_EQ(e.get_errno(), r.code);
				EXPECT_EQ(e.what(), report_text(r.method, r.code));
				EXPECT_EQ(e.get_env(), &f.h.env);
			}
		} else
			EXPECT_EQ(call(), r.code);
	}
	db->get = db_get;
	db->put = db_put;
	db->del = db_del;
	db->exists = db_exists;
	db->sync = db_sync;
	cdbc->get = c_get;
	cdbc->put = c_put;
	cdbc->del = c_del;
	EXPECT_EQ(dbc->close(), 0);
}

// The real outcomes the families let pass.
TEST(PassCodes, OrdinaryOutcomesDoNotThrow)
{
	Fixture f;
	Dbt key((void *)"a", 1), data((void *)"x", 1), missing((void *)"z", 1);
	Dbt out;
	EXPECT_EQ(f.db.put(nullptr, &key, &data, DB_NOOVERWRITE), DB_KEYEXIST);
	EXPECT_EQ(f.db.get(nullptr, &missing, &out, 0), DB_NOTFOUND);
	EXPECT_EQ(f.db.del(nullptr, &missing, 0), DB_NOTFOUND);
	EXPECT_EQ(f.db.exists(nullptr, &missing, 0), DB_NOTFOUND);
	EXPECT_EQ(f.db.exists(nullptr, &key, 0), 0);
}

// A user buffer too small for the item: a memory error naming the Dbt
// that overflowed, whose size then tells what was needed.
TEST(MemoryErrors, TooSmallUserBuffer)
{
	Fixture f;
	set_last_policy(ERROR_POLICY_THROW);
	char small[2];
	Dbt key((void *)"a", 1), data;
	data.set_data(small);
	data.set_ulen(sizeof(small));
	data.set_flags(DB_DBT_USERMEM);
	try {
		f.db.get(nullptr, &key, &data, 0);
		ADD_FAILURE() << "returned";
	} catch (const DbMemoryException &e) {
		EXPECT_EQ(e.get_dbt(), &data);
		EXPECT_EQ(data.get_size(), 5u);
		EXPECT_EQ(e.get_errno(), DB_BUFFER_SMALL);
		EXPECT_EQ(std::string(e.what()).rfind("Db::get: Dbt not large",
		    0), 0u);
	}

	// A cursor reports the key when both overflowed, else the data.
	Dbc *dbc;
	ASSERT_EQ(f.db.cursor(nullptr, &dbc, 0), 0);
	char kbuf[1] = {0};
	struct Row {
		uint32_t key_ulen;
		bool key_reported;
	} rows[] = {{0, true}, {sizeof(kbuf), false}};
	for (const Row &r : rows) {
		Dbt ckey, cdata;
		ckey.set_data(r.key_ulen == 0 ? nullptr : kbuf);
		ckey.set_ulen(r.key_ulen);
		ckey.set_flags(DB_DBT_USERMEM);
		cdata.set_data(small);
		cdata.set_ulen(sizeof(small));
		cdata.set_flags(DB_DBT_USERMEM);
		try {
			dbc->get(&ckey, &cdata, DB_FIRST);
			ADD_FAILURE() << "returned";
		} catch (const DbMemoryException &e) {
			EXPECT_EQ(e.get_dbt(), r.key_reported ? &ckey : &cdata);
			EXPECT_EQ(std::string(e.what()).rfind("Dbc::get: ", 0),
			    0u);
		}
	}
	EXPECT_EQ(dbc->close(), 0);

	// Under the return policy the code comes back, with the size.
	Home quiet_home(DB_CREATE | DB_INIT_MPOOL, DB_CXX_RETURN_CODES);
	Db quiet(&quiet_home.env, 0);
	ASSERT_EQ(quiet.open(nullptr, "q.db", nullptr, DB_BTREE, DB_CREATE, 0),
	    0);
	Dbt qdata((void *)"value", 5);
	ASSERT_EQ(quiet.put(nullptr, &key, &qdata, 0), 0);
	data.set_size(0);
	EXPECT_EQ(quiet.get(nullptr, &key, &data, 0), DB_BUFFER_SMALL);
	EXPECT_EQ(data.get_size(), 5u);
}

// Which item a DB_BUFFER_SMALL of pget names: the C operation is made to
// fail with one item marked as overflowed.
TEST(MemoryErrors, WhichItemOfPget)
{
	Fixture f;
	set_last_policy(ERROR_POLICY_THROW);
	Dbc *dbc;
	ASSERT_EQ(f.db.cursor(nullptr, &dbc, 0), 0);
	DB *db = f.db.get_DB();
	DBC *cdbc = reinterpret_cast<DBC *>(dbc);
	auto db_pget = db->pget;
	auto c_pget = cdbc->pget;
	db->pget = stub_op<DB *, DB_TXN *, DBT *, DBT *, DBT *, uint32_t>;
	cdbc->pget = stub_op<DBC *, DBT *, DBT *, DBT *, uint32_t>;
	stub_code = DB_BUFFER_SMALL;
	enum { KEY, PKEY, DATA };
	struct Row {
		bool cursor;
		int overflowed;
		int reported;	// the Dbt of the memory error, or -1: none
	} rows[] = {
		{false, KEY, -1}, {false, PKEY, -1}, {false, DATA, DATA},
		{true, KEY, KEY}, {true, PKEY, -1}, {true, DATA, DATA},
	};
	for (const Row &r : rows) {
		SCOPED_TRACE(testing::Message() << r.cursor << " " << r.overflowed);
		Dbt items[3];
		for (Dbt &d : items) {
			d.set_flags(DB_DBT_USERMEM);
			d.set_ulen(4);
			d.set_size(1);
		}
		items[r.overflowed].set_size(5);
		try {
			if (r.cursor)
				dbc->pget(&items[KEY], &items[PKEY], &items[DATA], 0);
			else
				f.db.pget(nullptr, &items[KEY], &items[PKEY],
				    &items[DATA], 0);
			ADD_FAILURE() << "returned";
		} catch (const DbMemoryException &e) {
			EXPECT_EQ(e.get_dbt(), r.reported < 0 ? nullptr :
			    &items[r.reported]);
		} catch (const DbException &e) {
			EXPECT_EQ(r.reported, -1);
			EXPECT_EQ(e.get_errno(), DB_BUFFER_SMALL);
		}
	}
	db->pget = db_pget;
	cdbc->pget = c_pget;
	EXPECT_EQ(dbc->close(), 0);
}

TEST(DbLife, PrivateEnvironmentAndConsumingCalls)
{
	kvtest::TempDir dir;
	std::string file = dir.file("own.db");
	set_last_policy(ERROR_POLICY_THROW);
	Db db(nullptr, DB_CXX_RETURN_CODES);
	ASSERT_NE(db.get_env(), nullptr);
	EXPECT_EQ(db.get_env()->get_DB_ENV(), db.get_DB()->dbenv);
	EXPECT_EQ(Db::get_Db(db.get_DB()), &db);
	ASSERT_EQ(db.open(nullptr, file.c_str(), nullptr, DB_BTREE, DB_CREATE,
	    0), 0);
	ASSERT_NE(db.get_mpf(), nullptr);
	EXPECT_EQ(db.get_mpf()->get_DB_MPOOLFILE(), db.get_DB()->cache_file);
	Dbc *open_cursor;
	ASSERT_EQ(db.cursor(nullptr, &open_cursor, 0), 0);
	// Closing with a cursor open closes the cursor with the handle.
	EXPECT_EQ(db.close(0), 0);
	EXPECT_EQ(db.get_DB(), nullptr);
	EXPECT_EQ(db.get_env(), nullptr);
	EXPECT_EQ(db.get_mpf(), nullptr);
	// Finished: every method is refused with EINVAL, by the handle's
	// own policy (return codes), never through a null handle.
	Dbt key((void *)"a", 1), data;
	EXPECT_EQ(db.close(0), EINVAL);
	EXPECT_EQ(db.get(nullptr, &key, &data, 0), EINVAL);
	EXPECT_EQ(db.put(nullptr, &key, &data, 0), EINVAL);
	EXPECT_EQ(db.set_pagesize(512), EINVAL);
	EXPECT_EQ(db.set_bt_compare((bt_compare_fcn_type)nullptr), EINVAL);
	EXPECT_EQ(db.verify(file.c_str(), nullptr, nullptr, 0), EINVAL);
	EXPECT_EQ(db.get_create_flags(), (uint32_t)DB_CXX_RETURN_CODES);

	// A sequence of a finished database, and a database of a closed
	// environment, are refused rather than made over a missing handle.
	set_last_policy(ERROR_POLICY_RETURN);
	DbSequence seq(&db, 0);
	EXPECT_EQ(seq.get_DB_SEQUENCE(), nullptr);
	int64_t value;
	EXPECT_EQ(seq.get(nullptr, 1, &value, 0), EINVAL);
	EXPECT_EQ(seq.close(0), EINVAL);
	DbEnv closed(DB_CXX_RETURN_CODES);
	ASSERT_EQ(closed.close(0), 0);
	Db orphan(&closed, 0);
	EXPECT_EQ(orphan.get_DB(), nullptr);
	EXPECT_EQ(orphan.open(nullptr, file.c_str(), nullptr, DB_BTREE, 0, 0),
	    EINVAL);
	set_last_policy(ERROR_POLICY_THROW);

	// verify consumes the handle, also when it succeeds.
	Db checker(nullptr, 0);
	std::ostringstream out;
	EXPECT_EQ(checker.verify(file.c_str(), nullptr, &out, 0), 0);
	EXPECT_EQ(checker.get_DB(), nullptr);
	try {
		checker.close(0);
		ADD_FAILURE() << "closed twice";
	} catch (const DbException &e) {
		EXPECT_EQ(e.what(), report_text("Db::close", EINVAL));
	}
	Db remover(nullptr, 0);
	EXPECT_EQ(remover.remove(file.c_str(), nullptr, 0), 0);
	EXPECT_EQ(remover.get_DB(), nullptr);
}

TEST(DbLife, CallbackSettersAndGetters)
{
	Fixture f;
	Db db(&f.h.env, 0);
	bt_compare_fcn_type fn = reinterpret_cast<bt_compare_fcn_type>(1);
	EXPECT_EQ(db.set_bt_compare((bt_compare_fcn_type)nullptr), 0);
	EXPECT_EQ(db.get_bt_compare(&fn), 0);
	EXPECT_EQ(fn, nullptr);
	int (*c_fn)(DB *, const DBT *, const DBT *) =
	    reinterpret_cast<int (*)(DB *, const DBT *, const DBT *)>(1);
	db.get_DB()->get_bt_compare(db.get_DB(), &c_fn);
	EXPECT_NE(c_fn, reinterpret_cast<int (*)(DB *, const DBT *,
	    const DBT *)>(1));
	bt_compare_fcn_type mine = [](Db *, const Dbt *a, const Dbt *b) {
		return memcmp(a->get_data(), b->get_data(), 1);
	};
	EXPECT_EQ(db.set_bt_compare(mine), 0);
	EXPECT_EQ(db.get_bt_compare(&fn), 0);
	EXPECT_EQ(fn, mine);
}

TEST(DbLife, ErrBothToCallbackAndFile)
{
	Fixture f;
	static std::string line;
	f.h.env.set_errcall([](const DbEnv *, const char *, const char *m) {
		line = m;
	});
	FILE *file = tmpfile();
	ASSERT_NE(file, nullptr);
	f.db.set_errfile(file);
	f.db.err(EINVAL, "db %d", 1);
	EXPECT_EQ(line, "db 1: " + std::string(db_strerror(EINVAL)));
	rewind(file);
	char buf[256] = {0};
	ASSERT_NE(fgets(buf, sizeof(buf), file), nullptr);
	EXPECT_EQ(std::string(buf), line + "\n");
	fclose(file);
	f.db.set_errfile(nullptr);
}

// The objects of a transaction tree: a parent's end deletes the objects
// of its unresolved children; a child that ended first is unlinked.
// ASan's leak check sees objects the tree forgot.
TEST(Transactions, ParentEndDeletesUnresolvedChildren)
{
	Fixture f;
	DbTxn *parent, *done, *open1, *open2, *grandchild;
	ASSERT_EQ(f.h.env.txn_begin(nullptr, &parent, 0), 0);
	ASSERT_EQ(f.h.env.txn_begin(parent, &done, 0), 0);
	ASSERT_EQ(f.h.env.txn_begin(parent, &open1, 0), 0);
	ASSERT_EQ(f.h.env.txn_begin(parent, &open2, 0), 0);
	ASSERT_EQ(f.h.env.txn_begin(open1, &grandchild, 0), 0);
	EXPECT_EQ(DbTxn::get_DbTxn(open2->get_DB_TXN()), open2);
	EXPECT_EQ(DbTxn::wrap_DB_TXN(open2->get_DB_TXN()), open2);
	Dbt key((void *)"g", 1), data((void *)"g", 1);
	EXPECT_EQ(f.db.put(grandchild, &key, &data, 0), 0);
	EXPECT_EQ(done->commit(0), 0);
	EXPECT_NE(parent->id(), 0u);
	EXPECT_EQ(parent->commit(0), 0);
	Dbt out;
	EXPECT_EQ(f.db.get(nullptr, &key, &out, 0), 0);

	// A failed end still deletes the object, and throws after: the C
	// commit is made to abort and fail.
	DbTxn *txn;
	ASSERT_EQ(f.h.env.txn_begin(nullptr, &txn, 0), 0);
	static int (*real_abort)(DB_TXN *);
	real_abort = txn->get_DB_TXN()->abort;
	txn->get_DB_TXN()->commit = [](DB_TXN *t, uint32_t) {
		(void)real_abort(t);
		return EIO;
	};
	set_last_policy(ERROR_POLICY_THROW);
	try {
		txn->commit(0);
		ADD_FAILURE() << "returned";
	} catch (const DbException &e) {
		EXPECT_EQ(e.what(), report_text("DbTxn::commit", EIO));
		EXPECT_EQ(e.get_env(), &f.h.env);
	}
}

TEST(LogCursor, BufferTooSmallAndEndOfLog)
{
	Fixture f;
	set_last_policy(ERROR_POLICY_THROW);
	DbLogc *logc;
	ASSERT_EQ(f.h.env.log_cursor(&logc, 0), 0);
	DbLsn lsn;
	char small[1];
	Dbt data;
	data.set_data(small);
	data.set_ulen(1);
	data.set_flags(DB_DBT_USERMEM);
	try {
		logc->get(&lsn, &data, DB_FIRST);
		ADD_FAILURE() << "returned";
	} catch (const DbMemoryException &e) {
		EXPECT_EQ(e.get_dbt(), &data);
		EXPECT_EQ(e.get_env(), &f.h.env);
	}
	Dbt any;
	EXPECT_EQ(logc->get(&lsn, &any, DB_LAST), 0);
	EXPECT_EQ(logc->get(&lsn, &any, DB_NEXT), DB_NOTFOUND);
	EXPECT_EQ(logc->close(0), 0);
}

TEST(MpoolFile, MissingPageAndClose)
{
	Home h(DB_CREATE | DB_INIT_MPOOL);
	set_last_policy(ERROR_POLICY_THROW);
	DbMpoolFile *mpf;
	ASSERT_EQ(h.env.memp_fcreate(&mpf, 0), 0);
	std::string file = h.dir.file("pages");
	ASSERT_EQ(mpf->open(file.c_str(), DB_CREATE, 0, 1024), 0);
	db_pgno_t pgno = 5;
	void *page;
	EXPECT_EQ(mpf->get(&pgno, nullptr, 0, &page), DB_PAGE_NOTFOUND);
	EXPECT_EQ(mpf->get(&pgno, nullptr, DB_MPOOL_CREATE, &page), 0);
	EXPECT_EQ(mpf->put(page, DB_PRIORITY_UNCHANGED, 0), 0);
	EXPECT_EQ(mpf->close(0), 0);	// deletes the object

	// A close that fails has deleted the object when it throws.
	ASSERT_EQ(h.env.memp_fcreate(&mpf, 0), 0);
	static int (*real_close)(DB_MPOOLFILE *, uint32_t);
	real_close = mpf->get_DB_MPOOLFILE()->close;
	mpf->get_DB_MPOOLFILE()->close = [](DB_MPOOLFILE *m, uint32_t fl) {
		(void)real_close(m, fl);
		return EIO;
	};
	try {
		mpf->close(0);
		ADD_FAILURE() << "returned";
	} catch (const DbException &e) {
		EXPECT_EQ(e.what(), report_text("DbMpoolFile::close", EIO));
	}
}

} // namespace
