// DbEnv: construction and its failure, the handle's back pointer, the
// error and message streams, the pass codes of the operations that let
// codes through, lock requests that are refused, and the methods that
// make C++ objects.
#include "cxx_support.h"

#include <sstream>

namespace {

using cxxtest::Home;
using cxxtest::report_text;
using cxxtest::set_last_policy;
using cxxtest::stub_code;
using cxxtest::stub_op;

TEST(DbEnvConstruction, RefusedFlags)
{
	try {
		DbEnv env(0x4);
		ADD_FAILURE() << "constructed";
	} catch (const DbException &e) {
		EXPECT_EQ(e.what(), report_text("DbEnv::DbEnv", EINVAL));
		EXPECT_EQ(e.get_errno(), EINVAL);
	}
	// Under the return policy the object exists without a handle: open
	// returns the construction's error, the rest is refused.
	DbEnv env(0x4 | DB_CXX_RETURN_CODES);
	EXPECT_EQ(env.get_DB_ENV(), nullptr);
	EXPECT_EQ(env.open("/nonexistent", DB_CREATE, 0), EINVAL);
	EXPECT_EQ(env.set_cachesize(0, 1 << 20, 1), EINVAL);
	EXPECT_EQ(env.get_create_flags(), 0x4u | DB_CXX_RETURN_CODES);
}

TEST(DbEnvConstruction, BackPointerAndWrap)
{
	DbEnv env(0);
	DB_ENV *dbenv = env.get_DB_ENV();
	ASSERT_NE(dbenv, nullptr);
	EXPECT_EQ(DbEnv::get_DbEnv(dbenv), &env);
	EXPECT_EQ(DbEnv::wrap_DB_ENV(dbenv), &env);
	EXPECT_EQ(DbEnv::get_DbEnv(nullptr), nullptr);
	EXPECT_EQ(env.get_ENV(), dbenv->env);
	// A handle made in C gets one object, which owns it.
	DB_ENV *c_env;
	ASSERT_EQ(db_env_create(&c_env, 0), 0);
	DbEnv *wrapped = DbEnv::wrap_DB_ENV(c_env);
	EXPECT_EQ(DbEnv::wrap_DB_ENV(c_env), wrapped);
	delete wrapped;
}

TEST(DbEnvConstruction, NewObjectHasNoCallbacks)
{
	DbEnv env(0);
	error_fcn_type errcall = reinterpret_cast<error_fcn_type>(1);
	message_fcn_type msgcall = reinterpret_cast<message_fcn_type>(1);
	isalive_fcn_type isalive = reinterpret_cast<isalive_fcn_type>(1);
	thread_id_fcn_type tid = reinterpret_cast<thread_id_fcn_type>(1);
	thread_id_string_fcn_type tids =
	    reinterpret_cast<thread_id_string_fcn_type>(1);
	feedback_fcn_type feedback = reinterpret_cast<feedback_fcn_type>(1);
	app_dispatch_fcn_type dispatch =
	    reinterpret_cast<app_dispatch_fcn_type>(1);
	env.get_errcall(&errcall);
	env.get_msgcall(&msgcall);
	EXPECT_EQ(env.get_isalive(&isalive), 0);
	EXPECT_EQ(env.get_thread_id_fn(&tid), 0);
	EXPECT_EQ(env.get_thread_id_string_fn(&tids), 0);
	EXPECT_EQ(env.get_feedback(&feedback), 0);
	EXPECT_EQ(env.get_app_dispatch(&dispatch), 0);
	EXPECT_TRUE(errcall == nullptr && msgcall == nullptr &&
	    isalive == nullptr && tid == nullptr && tids == nullptr &&
	    feedback == nullptr && dispatch == nullptr);
	EXPECT_EQ(env.get_error_stream(), nullptr);
	EXPECT_EQ(env.get_message_stream(), nullptr);
}

// After close the object refuses everything but the few calls that need
// no handle; the destructor then closes nothing.
TEST(DbEnvConstruction, ClosedObjectRefuses)
{
	Home h;
	EXPECT_EQ(h.env.close(0), 0);
	EXPECT_EQ(h.env.get_DB_ENV(), nullptr);
	EXPECT_THROW(h.env.set_tx_max(10), DbException);
	try {
		h.env.close(0);
		ADD_FAILURE() << "closed twice";
	} catch (const DbException &e) {
		EXPECT_EQ(e.what(), report_text("DbEnv::close", EINVAL));
	}
	DbMpoolFile *mpf = nullptr;
	set_last_policy(ERROR_POLICY_RETURN);
	EXPECT_EQ(h.env.memp_fcreate(&mpf, 0), EINVAL);
	EXPECT_EQ(mpf, nullptr);
}

// The error stream and the error callback take each other's place; the C
// layer's error lines reach whichever is set, or neither.
TEST(DbEnvStreams, ErrorLinesReachTheStream)
{
	DbEnv env(DB_CXX_RETURN_CODES);
	std::ostringstream out;
	env.set_error_stream(&out);
	env.set_errpfx("pfx");
	env.errx("plain %d", 7);
	env.err(EINVAL, "with %s", "code");
	EXPECT_EQ(out.str(), "pfx: plain 7\npfx: with code: " +
	    std::string(db_strerror(EINVAL)) + "\n");

	// A null prefix gives the message alone.
	out.str("");
	env.set_errpfx(nullptr);
	env.errx("bare");
	EXPECT_EQ(out.str(), "bare\n");

	static std::string called;
	env.set_errcall([](const DbEnv *, const char *pfx, const char *msg) {
		called = std::string(pfx == nullptr ? "-" : pfx) + "|" + msg;
	});
	EXPECT_EQ(env.get_error_stream(), nullptr);
	env.errx("to callback");
	EXPECT_EQ(called, "-|to callback");

	env.set_error_stream(&out);
	error_fcn_type fn;
	env.get_errcall(&fn);
	EXPECT_EQ(fn, nullptr);
	// Uninstalled: C error lines go to the error file again.
	env.set_error_stream(nullptr);
	void (*c_errcall)(const DB_ENV *, const char *, const char *);
	env.get_DB_ENV()->get_errcall(env.get_DB_ENV(), &c_errcall);
	EXPECT_EQ(c_errcall, nullptr);
}

TEST(DbEnvStreams, MessagesReachTheStream)
{
	Home h;
	std::ostringstream out;
	h.env.set_message_stream(&out);
	EXPECT_EQ(h.env.mutex_stat_print(0), 0);
	EXPECT_NE(out.str().find("\n"), std::string::npos);
	static int lines;
	lines = 0;
	h.env.set_msgcall([](const DbEnv *, const char *) { lines++; });
	EXPECT_EQ(h.env.get_message_stream(), nullptr);
	EXPECT_EQ(h.env.mutex_stat_print(0), 0);
	EXPECT_GT(lines, 0);
}

// The operations that let some codes pass: the C operation is made to
// return each code, and the wrapper returns or throws.
TEST(DbEnvPassCodes, ReplicationResults)
{
	struct Row {
		const char *method;
		int code;
		bool throws;
	} rows[] = {
		{"rep_process_message", 0, false},
		{"rep_process_message", DB_REP_IGNORE, false},
		{"rep_process_message", DB_REP_ISPERM, false},
		{"rep_process_message", DB_REP_NEWSITE, false},
		{"rep_process_message", DB_REP_NOTPERM, false},
		{"rep_process_message", -30892, false},
		{"rep_process_message", DB_REP_DUPMASTER, true},
		{"rep_process_message", DB_REP_HOLDELECTION, true},
		{"rep_process_message", EINVAL, true},
		{"repmgr_start", DB_REP_IGNORE, false},
		{"repmgr_start", DB_REP_UNAVAIL, true},
		{"rep_start", DB_REP_IGNORE, true},
		{"rep_elect", DB_REP_UNAVAIL, true},
	};
	DbEnv env(0);
	DB_ENV *dbenv = env.get_DB_ENV();
	dbenv->rep_process_message = stub_op<DB_ENV *, DBT *, DBT *, int,
	    DB_LSN *>;
	dbenv->repmgr_start = stub_op<DB_ENV *, int, uint32_t>;
	dbenv->rep_start = stub_op<DB_ENV *, DBT *, uint32_t>;
	dbenv->rep_elect = stub_op<DB_ENV *, uint32_t, uint32_t, uint32_t>;
	for (const Row &r : rows) {
		SCOPED_TRACE(testing::Message() << r.method << " " << r.code);
		stub_code = r.code;
		std::string m = r.method;
		auto call = [&] {
			Dbt control, rec;
			DbLsn lsn;
			if (m == "rep_process_message")
				return env.rep_process_message(&control, &rec,
				    1, &lsn);
			if (m == "repmgr_start")
				return env.repmgr_start(1, 0);
			if (m == "rep_start")
				return env.rep_start(nullptr, 0);
			return env.rep_elect(3, 2, 0);
		};
		if (r.throws) {
			try {
				call();
				ADD_FAILURE() << "returned";
			} catch (const DbException &e) {
				EXPECT_EQ(e.get_errno(), r.code);
				EXPECT_EQ(e.what(), report_text(
				    ("DbEnv::" + m).c_str(), r.code));
			}
		} else
			EXPECT_EQ(call(), r.code);
	}
}

// The replication methods reach the C layer, whose replication is not
// built: each is refused there and reported under its name.
TEST(DbEnvPassCodes, ReplicationReachesTheCLayer)
{
	Home h;
	uint32_t a, b;
	try {
		h.env.rep_get_limit(&a, &b);
		ADD_FAILURE() << "returned";
	} catch (const DbException &e) {
		EXPECT_EQ(std::string(e.what()).rfind("DbEnv::rep_get_limit: ",
		    0), 0u) << e.what();
	}
	EXPECT_THROW(h.env.rep_set_transport(1,
	    [](DbEnv *, const Dbt *, const Dbt *, const DbLsn *, int,
	    uint32_t) { return 0; }), DbException);
}

TEST(DbEnvOperations, RpcServerAndLogPrintfFailures)
{
	DbEnv env(0);
	try {
		env.set_rpc_server(nullptr, (char *)"host", 0, 0, 0);
		ADD_FAILURE() << "returned";
	} catch (const DbException &e) {
		EXPECT_EQ(e.what(), report_text("DbEnv::set_rpc_server",
		    EINVAL));
	}
	// Not open: log_printf fails, and never throws.
	int ret = -1;
	EXPECT_NO_THROW(ret = env.log_printf(nullptr, "x %d", 1));
	EXPECT_NE(ret, 0);
}

// A lock refused without waiting carries its request: operation, mode,
// object, the lock and its place in the request list.
TEST(DbEnvLocks, RefusedRequestsCarryTheirIndex)
{
	Home h(DB_CREATE | DB_INIT_MPOOL | DB_INIT_LOCK);
	uint32_t holder, asker;
	ASSERT_EQ(h.env.lock_id(&holder), 0);
	ASSERT_EQ(h.env.lock_id(&asker), 0);
	char names[4][2] = {"a", "b", "c", "d"};
	Dbt objs[4];
	for (int i = 0; i < 4; i++)
		objs[i] = Dbt(names[i], 1);
	DbLock held;
	ASSERT_EQ(h.env.lock_get(holder, 0, &objs[2], DB_LOCK_WRITE, &held),
	    0);

	DbLock mine;
	try {
		h.env.lock_get(asker, DB_LOCK_NOWAIT, &objs[2], DB_LOCK_READ,
		    &mine);
		ADD_FAILURE() << "granted";
	} catch (const DbLockNotGrantedException &e) {
		EXPECT_EQ(e.get_op(), DB_LOCK_OP_GET);
		EXPECT_EQ(e.get_mode(), DB_LOCK_READ);
		EXPECT_EQ(e.get_obj(), &objs[2]);
		EXPECT_EQ(e.get_index(), -1);
		ASSERT_NE(e.get_lock(), nullptr);
		EXPECT_EQ(memcmp(e.get_lock(), &mine, sizeof(mine)), 0);
		EXPECT_EQ(e.get_env(), &h.env);
	}

	DB_LOCKREQ reqs[4];
	memset(reqs, 0, sizeof(reqs));
	for (int i = 0; i < 4; i++) {
		reqs[i].op = DB_LOCK_OP_GET;
		reqs[i].mode = DB_LOCK_READ;
		reqs[i].obj = objs[i].get_DBT();
	}
	DB_LOCKREQ *failed = nullptr;
	try {
		h.env.lock_vec(asker, DB_LOCK_NOWAIT, reqs, 4, &failed);
		ADD_FAILURE() << "granted";
	} catch (const DbLockNotGrantedException &e) {
		EXPECT_EQ(e.get_index(), 2);
		EXPECT_EQ(e.get_obj(), &objs[2]);
		EXPECT_EQ(e.get_mode(), DB_LOCK_READ);
		EXPECT_EQ(failed, &reqs[2]);
	}
	// Refused before any request was looked at: index -1, no request.
	DB_ENV *dbenv = h.env.get_DB_ENV();
	auto real = dbenv->lock_vec;
	dbenv->lock_vec = stub_op<DB_ENV *, uint32_t, uint32_t, DB_LOCKREQ *,
	    int, DB_LOCKREQ **>;
	stub_code = DB_LOCK_NOTGRANTED;
	failed = nullptr;
	try {
		h.env.lock_vec(asker, 0, reqs, 4, &failed);
		ADD_FAILURE() << "granted";
	} catch (const DbLockNotGrantedException &e) {
		EXPECT_EQ(e.get_index(), -1);
		EXPECT_EQ(e.get_obj(), nullptr);
		EXPECT_EQ(failed, nullptr);
	}
	dbenv->lock_vec = real;
	EXPECT_THROW(h.env.lock_vec(asker, 0x80000000, reqs, 4, &failed),
	    DbException);
	DB_LOCKREQ put_all;
	memset(&put_all, 0, sizeof(put_all));
	put_all.op = DB_LOCK_OP_PUT_ALL;
	EXPECT_EQ(h.env.lock_vec(asker, 0, &put_all, 1, nullptr), 0);
	EXPECT_EQ(h.env.lock_put(&held), 0);
	EXPECT_EQ(h.env.lock_id_free(holder), 0);
	EXPECT_EQ(h.env.lock_id_free(asker), 0);
}

TEST(DbEnvLocks, ReturnPolicyReturnsNotGranted)
{
	Home h(DB_CREATE | DB_INIT_MPOOL | DB_INIT_LOCK, DB_CXX_RETURN_CODES);
	uint32_t holder, asker;
	ASSERT_EQ(h.env.lock_id(&holder), 0);
	ASSERT_EQ(h.env.lock_id(&asker), 0);
	char name[] = "x";
	Dbt obj(name, 1);
	DbLock held, mine;
	ASSERT_EQ(h.env.lock_get(holder, 0, &obj, DB_LOCK_WRITE, &held), 0);
	EXPECT_EQ(h.env.lock_get(asker, DB_LOCK_NOWAIT, &obj, DB_LOCK_WRITE,
	    &mine), DB_LOCK_NOTGRANTED);
	DB_LOCKREQ req;
	memset(&req, 0, sizeof(req));
	req.op = DB_LOCK_OP_GET;
	req.mode = DB_LOCK_WRITE;
	req.obj = obj.get_DBT();
	DB_LOCKREQ *failed = nullptr;
	EXPECT_EQ(h.env.lock_vec(asker, DB_LOCK_NOWAIT, &req, 1, &failed),
	    DB_LOCK_NOTGRANTED);
	EXPECT_EQ(h.env.lock_put(&held), 0);
}

TEST(DbEnvTransactions, Recover)
{
	Home h;
	DbPreplist list[4];
	uint32_t got = 99;
	EXPECT_THROW(h.env.txn_recover(list, 0, &got, DB_FIRST), DbException);
	EXPECT_EQ(h.env.txn_recover(list, 4, &got, DB_FIRST), 0);
	EXPECT_EQ(got, 0u);

	// A prepared transaction whose handle was let go comes back as a
	// new object, with its global id, and ends through it.
	DbTxn *txn;
	ASSERT_EQ(h.env.txn_begin(nullptr, &txn, 0), 0);
	uint8_t gid[DB_GID_SIZE];
	memset(gid, 0x5a, sizeof(gid));
	ASSERT_EQ(txn->prepare(gid), 0);
	ASSERT_EQ(txn->discard(0), 0);
	EXPECT_EQ(h.env.txn_recover(list, 4, &got, DB_FIRST), 0);
	ASSERT_EQ(got, 1u);
	ASSERT_NE(list[0].txn, nullptr);
	EXPECT_EQ(memcmp(list[0].gid, gid, sizeof(gid)), 0);
	EXPECT_EQ(list[0].txn->commit(0), 0);
}

TEST(DbEnvTransactions, GroupOfConcurrentDataStore)
{
	Home h(DB_CREATE | DB_INIT_CDB | DB_INIT_MPOOL);
	DbTxn *group = nullptr;
	ASSERT_EQ(h.env.cdsgroup_begin(&group), 0);
	ASSERT_NE(group, nullptr);
	Db db(&h.env, 0);
	ASSERT_EQ(db.open(group, "g.db", nullptr, DB_BTREE, DB_CREATE, 0), 0);
	char k[] = "k";
	Dbt key(k, 1), data(k, 1);
	EXPECT_EQ(db.put(group, &key, &data, 0), 0);
	EXPECT_EQ(group->commit(0), 0);
	EXPECT_EQ(db.close(0), 0);
}

TEST(DbEnvTransactions, MempoolFileCreateFollowsTheLastEnvironment)
{
	DbEnv quiet(DB_CXX_RETURN_CODES);
	DbEnv loud(0);
	DbMpoolFile *mpf = nullptr;
	// The report of memp_fcreate follows the environment made last.
	EXPECT_THROW(quiet.memp_fcreate(&mpf, 0x80000000), DbException);
	EXPECT_EQ(mpf, nullptr);
}

} // namespace
