// Application callbacks that throw: the exception reaches the caller of the
// method that ran the C operation, unchanged, never unwinding through the
// C code, which ends as on any failure; no lock, pin, mutex or transaction
// is left behind, and the environment goes on working.
#include "kdb_int.h"
#include "mutex/mut_int.h"

#include "cxx_support.h"

#include <sstream>

namespace {

using cxxtest::Home;

// What the application throws: not a DbException.
struct Boom {
	int id;
};

// Which callback throws, and when.
int throw_id;

int
compare(Db *, const Dbt *a, const Dbt *b)
{
	if (throw_id == 1)
		throw Boom{1};
	size_t n = a->get_size() < b->get_size() ? a->get_size() :
	    b->get_size();
	int c = memcmp(a->get_data(), b->get_data(), n);
	return c != 0 ? c : (int)a->get_size() - (int)b->get_size();
}

uint32_t
hash(Db *, const void *bytes, uint32_t len)
{
	if (throw_id == 2)
		throw Boom{2};
	uint32_t h = 0;
	for (uint32_t i = 0; i < len; i++)
		h = h * 31 + static_cast<const uint8_t *>(bytes)[i];
	return h;
}

int
secondary_key(Db *, const Dbt *, const Dbt *data, Dbt *result)
{
	if (throw_id == 3)
		throw Boom{3};
	result->set_data(data->get_data());
	result->set_size(1);
	return 0;
}

void
error_line(const DbEnv *, const char *, const char *)
{
	if (throw_id == 4)
		throw Boom{4};
}

// The mutexes of the environment's region that someone holds, exclusively
// or shared.
uint32_t
held_mutexes(DbEnv &env)
{
	DB_MUTEX_STAT *ms;
	EXPECT_EQ(env.mutex_stat(&ms, 0), 0);
	uint32_t count = ms->stat_count, n = 0;
	free(ms);
	ENV *e = env.get_ENV();
	for (db_mutex_t id = 1; id <= count; id++) {
		DB_MUTEX *m = MUTEXP_SET(e, id);
		if ((m->flags & DB_MUTEX_ALLOCATED) &&
		    ((m->flags & DB_MUTEX_LOCKED) || m->sharecount != 0))
			n++;
	}
	return n;
}

// What the environment holds: locks, held mutexes, active transactions,
// and the pins of a database's buffer-pool file.
struct Held {
	uint32_t locks, mutexes, txns;
	int64_t pins;
	bool operator==(const Held &o) const
	{
		return locks == o.locks && mutexes == o.mutexes &&
		    txns == o.txns && pins == o.pins;
	}
};

Held
held(DbEnv &env, Db &db)
{
	Held h;
	DB_LOCK_STAT *ls;
	DB_TXN_STAT *ts;
	EXPECT_EQ(env.lock_stat(&ls, 0), 0);
	EXPECT_EQ(env.txn_stat(&ts, 0), 0);
	h.locks = ls->locks;
	h.txns = ts->active;
	free(ls);
	free(ts);
	h.mutexes = held_mutexes(env);
	DB_MPOOLFILE *mpf = db.get_DB()->cache_file;
	h.pins = mpf->pin_count;
	for (const auto &s : mpf->pin_stripes)
		h.pins += s.n;
	return h;
}

TEST(ThrowingCallbacks, LeaveNothingBehind)
{
	struct Row {
		const char *what;
		int id;
		DBTYPE type;
		bool in_txn;	// the put runs in an explicit transaction
		bool get;	// a get, else a put
	} rows[] = {
		{"comparison in a put", 1, DB_BTREE, true, false},
		{"comparison in a get", 1, DB_BTREE, false, true},
		{"hash in a put", 2, DB_HASH, false, false},
		{"secondary key in a put", 3, DB_BTREE, false, false},
		{"error callback in a get", 4, DB_BTREE, false, true},
	};
	for (const Row &r : rows) {
		SCOPED_TRACE(r.what);
		throw_id = 0;
		Home h;
		h.env.set_errcall(error_line);
		Db db(&h.env, 0), index(&h.env, 0);
		if (r.type == DB_HASH)
			ASSERT_EQ(db.set_h_hash(hash), 0);
		else
			ASSERT_EQ(db.set_bt_compare(compare), 0);
		ASSERT_EQ(db.open(nullptr, "p.db", nullptr, r.type,
		    DB_CREATE | DB_AUTO_COMMIT, 0), 0);
		ASSERT_EQ(index.set_flags(DB_DUP), 0);
		ASSERT_EQ(index.open(nullptr, "s.db", nullptr, DB_BTREE,
		    DB_CREATE | DB_AUTO_COMMIT, 0), 0);
		ASSERT_EQ(db.associate(nullptr, &index, secondary_key,
		    DB_AUTO_COMMIT), 0);
		for (const char *k : {"a", "c", "e", "g"}) {
			Dbt key((void *)k, 1), data((void *)k, 1);
			ASSERT_EQ(db.put(nullptr, &key, &data, 0), 0);
		}
		Held before = held(h.env, db);

		throw_id = r.id;
		DbTxn *txn = nullptr;
		if (r.in_txn) {
			ASSERT_EQ(h.env.txn_begin(nullptr, &txn, 0), 0);
		}
		Dbt key((void *)"d", 1), data((void *)"d", 1), out;
		try {
			if (r.get)
				db.get(txn, &key, &out,
				    r.id == 4 ? 0x80000000 : 0);
			else
				db.put(txn, &key, &data, 0);
			ADD_FAILURE() << "nothing thrown";
		} catch (const Boom &b) {
			EXPECT_EQ(b.id, r.id);
		}
		throw_id = 0;
		if (txn != nullptr) {
			EXPECT_EQ(txn->abort(), 0);
		}
		Held after = held(h.env, db);
		EXPECT_TRUE(after == before) << after.locks << " " <<
		    before.locks << ", " << after.mutexes << " " <<
		    before.mutexes << ", " << after.txns << " " <<
		    before.txns << ", " << after.pins << " " << before.pins;

		// A secondary key that failed stored nothing.
		if (r.id == 3) {
			EXPECT_EQ(db.get(nullptr, &key, &out, 0), DB_NOTFOUND);
		}
		// The environment goes on working.
		Dbt k2((void *)"f", 1), d2((void *)"f", 1);
		EXPECT_EQ(db.put(nullptr, &k2, &d2, 0), 0);
		EXPECT_EQ(db.get(nullptr, &k2, &out, 0), 0);
		EXPECT_EQ(index.close(0), 0);
		EXPECT_EQ(db.close(0), 0);
		EXPECT_EQ(h.env.close(0), 0);
	}
}

// An intercept that finds no object reports EINVAL under the fallback
// policy; its exception, like an application's, stays out of the C code
// and comes out of the next wrapper that returns from the C layer.
TEST(ThrowingCallbacks, InterceptWithoutObject)
{
	cxxtest::set_last_policy(ERROR_POLICY_THROW);
	DB_ENV *bare;
	ASSERT_EQ(db_env_create(&bare, 0), 0);
	char buf[16] = "x";
	EXPECT_NO_THROW(DbEnv::_feedback_intercept(bare, 1, 50));
	DbEnv env(0);
	try {
		env.set_tx_max(10);
		ADD_FAILURE() << "nothing thrown";
	} catch (const DbException &e) {
		EXPECT_EQ(e.what(), cxxtest::report_text(
		    "DbEnv::feedback_callback", EINVAL));
		EXPECT_EQ(e.get_env(), nullptr);
	}
	// A thread-id text the C layer prints is never NULL.
	EXPECT_EQ(DbEnv::_thread_id_string_intercept(bare, 1, 2, buf), buf);
	EXPECT_STREQ(buf, "");
	EXPECT_THROW(env.set_tx_max(10), DbException);
	EXPECT_NO_THROW(env.set_tx_max(10));
	EXPECT_EQ(bare->close(bare, 0), 0);
}

// An error stream that throws: the stream's exception comes out of the
// wrapper that made the C call, not through the C code.
TEST(ThrowingCallbacks, StreamsThatThrow)
{
	struct Failing : std::streambuf {
		int overflow(int) override { return EOF; }
	} failing;
	DbEnv env(0);
	std::ostream out(&failing);
	out.exceptions(std::ios::badbit);
	env.set_error_stream(&out);
	EXPECT_THROW(env.errx("line"), std::ios::failure);
	// The environment still takes lines afterwards.
	std::ostringstream ok;
	env.set_error_stream(&ok);
	env.errx("next");
	EXPECT_EQ(ok.str(), "next\n");
}

} // namespace
