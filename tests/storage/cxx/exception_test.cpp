// The exceptions and the error policies: which class and text a report of
// each code gives, how texts are built and cut, what copies own, and which
// environment's policy a report without one of its own follows.
#include "cxx_support.h"

#include <typeinfo>

namespace {

using cxxtest::report_text;
using cxxtest::set_last_policy;

// The exception a report of code throws, as its dynamic type's name and
// its text.
struct Thrown {
	std::string type;
	std::string text;
	int err;
	DbEnv *env;
};

template <class F>
Thrown
catch_of(F f)
{
	try {
		f();
	} catch (const DbException &e) {
		return {typeid(e).name(), e.what(), e.get_errno(), e.get_env()};
	}
	return {"", "", 0, nullptr};
}

TEST(Exceptions, ClassAndTextOfEachCode)
{
	struct Row {
		int code;
		const std::type_info &type;
	} rows[] = {
		{DB_LOCK_DEADLOCK, typeid(DbDeadlockException)},
		{DB_LOCK_NOTGRANTED, typeid(DbLockNotGrantedException)},
		{DB_REP_HANDLE_DEAD, typeid(DbRepHandleDeadException)},
		{DB_RUNRECOVERY, typeid(DbRunRecoveryException)},
		// Without a Dbt a too-small buffer is a plain DbException.
		{DB_BUFFER_SMALL, typeid(DbException)},
		{DB_NOTFOUND, typeid(DbException)},
		{EINVAL, typeid(DbException)},
		{ENOENT, typeid(DbException)},
	};
	DbEnv env(0);
	for (const Row &r : rows) {
		SCOPED_TRACE(r.code);
		Thrown t = catch_of([&] {
			DbEnv::runtime_error(&env, "Db::put", r.code,
			    ERROR_POLICY_THROW);
		});
		EXPECT_EQ(t.type, r.type.name());
		EXPECT_EQ(t.text, report_text("Db::put", r.code));
		EXPECT_EQ(t.err, r.code);
		EXPECT_EQ(t.env, &env);
		// The return policy reports nothing.
		EXPECT_NO_THROW(DbEnv::runtime_error(&env, "Db::put", r.code,
		    ERROR_POLICY_RETURN));
	}
	EXPECT_EQ(report_text("Db::put", DB_LOCK_DEADLOCK),
	    "Db::put: DB_LOCK_DEADLOCK: Locker killed to resolve a deadlock");
}

TEST(Exceptions, Texts)
{
	struct Row {
		DbException e;
		std::string text;
	} rows[] = {
		{DbException(0), ""},
		{DbException("x", 0), "x"},
		{DbException("x"), "x"},
		{DbException(EINVAL), db_strerror(EINVAL)},
		{DbException("p", "d", DB_NOTFOUND),
		    std::string("p: d: ") + db_strerror(DB_NOTFOUND)},
		{DbException("p", nullptr, 0), "p: "},
		{DbLockNotGrantedException("Db::get"),
		    "Db::get: DB_LOCK_NOTGRANTED: Lock not granted"},
		{DbLockNotGrantedException("DbEnv::lock_get", DB_LOCK_OP_GET,
		    DB_LOCK_WRITE, nullptr, DbLock(), -1),
		    "DbEnv::lock_get: DB_LOCK_NOTGRANTED: Lock not granted: "
		    "DB_LOCK_NOTGRANTED: Lock not granted"},
		{DbRepHandleDeadException("d"),
		    "d: DB_REP_HANDLE_DEAD: Handle is no longer valid"},
		{DbRunRecoveryException("d"),
		    "d: DB_RUNRECOVERY: Fatal error, run database recovery"},
		{DbMemoryException("Db::get", nullptr),
		    "Db::get: Dbt not large enough for available data: "
		    "DB_BUFFER_SMALL: User memory too small for return value"},
		{DbMemoryException(nullptr),
		    "Dbt not large enough for available data: "
		    "DB_BUFFER_SMALL: User memory too small for return value"},
	};
	for (const Row &r : rows)
		EXPECT_EQ(r.e.what(), r.text);
}

TEST(Exceptions, LongTextsAreCutAt1023)
{
	std::string desc(2000, 'd');
	DbException e(desc.c_str(), EINVAL);
	EXPECT_EQ(strlen(e.what()), 1023u);
	EXPECT_EQ(std::string(e.what()), desc.substr(0, 1023));
	// A prefix that fills the text to the last byte, then more pieces.
	std::string prefix(1021, 'p');
	DbException f(prefix.c_str(), "more", EINVAL);
	EXPECT_EQ(std::string(f.what()), prefix + ": ");
}

TEST(Exceptions, CopiesOwnTheirTextAndLock)
{
	DbEnv env(0);
	Dbt obj;
	auto *a = new DbLockNotGrantedException("x", DB_LOCK_OP_PUT,
	    DB_LOCK_READ, &obj, DbLock(), 4);
	a->set_env(&env);
	DbLockNotGrantedException b(*a);
	DbLockNotGrantedException c("other");
	c = *a;
	ASSERT_NE(b.get_lock(), nullptr);
	EXPECT_NE(b.get_lock(), a->get_lock());
	EXPECT_NE(c.get_lock(), a->get_lock());
	delete a;	// The copies' texts and locks stay theirs.
	for (const DbLockNotGrantedException *e : {&b, &c}) {
		EXPECT_STREQ(e->what(), "x: DB_LOCK_NOTGRANTED: Lock not "
		    "granted: DB_LOCK_NOTGRANTED: Lock not granted");
		EXPECT_EQ(e->get_op(), DB_LOCK_OP_PUT);
		EXPECT_EQ(e->get_mode(), DB_LOCK_READ);
		EXPECT_EQ(e->get_obj(), &obj);
		EXPECT_EQ(e->get_index(), 4);
		DbLock zero;
		EXPECT_EQ(memcmp(e->get_lock(), &zero, sizeof(zero)), 0);
	}
	EXPECT_EQ(b.get_env(), &env);
	// Assignment keeps the target's environment.
	EXPECT_EQ(c.get_env(), nullptr);
	DbException d("d", 0);
	d = d;
	EXPECT_STREQ(d.what(), "d");
}

TEST(Exceptions, DefaultLockIsZero)
{
	DbLock lock;
	DB_LOCK zero;
	memset(&zero, 0, sizeof(zero));
	static_assert(sizeof(DbLock) == sizeof(DB_LOCK), "DbLock is a DB_LOCK");
	EXPECT_EQ(memcmp(&lock, &zero, sizeof(zero)), 0);
}

// The fallback policy is that of the DbEnv constructed last, wherever it
// is: it governs objects of earlier environments too, and the private
// DbEnv a Db makes for itself counts.
TEST(Policies, LastConstructedEnvironmentDecides)
{
	kvtest::TempDir home;
	DbEnv thrower(0);
	ASSERT_EQ(thrower.open(home.path().c_str(), DB_CREATE |
	    DB_INIT_MPOOL | DB_INIT_LOG, 0), 0);
	DbLogc *logc;
	ASSERT_EQ(thrower.log_cursor(&logc, 0), 0);

	struct Step {
		uint32_t flags;		// of the DbEnv (or Db) made next
		bool db;		// a Db without an environment
		bool throws;		// a failing DbLogc call then throws
	} steps[] = {
		{DB_CXX_RETURN_CODES, false, false},
		{0, false, true},
		{DB_CXX_RETURN_CODES, true, false},
		{0, true, true},
	};
	for (const Step &s : steps) {
		SCOPED_TRACE(testing::Message() << s.flags << " " << s.db);
		if (s.db)
			Db db(nullptr, s.flags);
		else
			DbEnv env(s.flags);
		uint32_t version;
		// A flag the log cursor refuses.
		if (s.throws)
			EXPECT_THROW(logc->version(&version, 0x80000000),
			    DbException);
		else
			EXPECT_EQ(logc->version(&version, 0x80000000), EINVAL);
		// The environment's own methods keep their own policy.
		EXPECT_THROW(thrower.set_lg_bsize(1), DbException);
	}
	EXPECT_EQ(logc->close(0), 0);
}

// A report with the fallback policy carries no environment when it was
// made without one, and names it when it was.
TEST(Policies, ReportsCarryTheirEnvironment)
{
	set_last_policy(ERROR_POLICY_THROW);
	Thrown t = catch_of([] {
		DbEnv::runtime_error(nullptr, "DbEnv::feedback_callback",
		    EINVAL, ERROR_POLICY_LAST);
	});
	EXPECT_EQ(t.text, report_text("DbEnv::feedback_callback", EINVAL));
	EXPECT_EQ(t.env, nullptr);
	set_last_policy(ERROR_POLICY_RETURN);
	EXPECT_NO_THROW(DbEnv::runtime_error(nullptr, "x", EINVAL,
	    ERROR_POLICY_LAST));
	Dbt dbt;
	EXPECT_NO_THROW(DbEnv::runtime_error_dbt(nullptr, "x", &dbt,
	    ERROR_POLICY_LAST));
	set_last_policy(ERROR_POLICY_THROW);
	try {
		DbEnv::runtime_error_dbt(nullptr, "Db::get", &dbt,
		    ERROR_POLICY_LAST);
		ADD_FAILURE() << "nothing thrown";
	} catch (const DbMemoryException &e) {
		EXPECT_EQ(e.get_dbt(), &dbt);
	}
}

} // namespace
