// Sequences: the values handed out and the value stored after each get,
// for the cache, direction, range and wrap-around cases; the stored bytes;
// the refusals with their messages; the statistics lines.
#include "db_test_util.h"

#include <functional>
#include <set>

#include <sys/wait.h>
#include <unistd.h>

using namespace dbtest;

namespace {

// Each object has its own environment with one B-tree, seq.db, and its sequences live under the
// key "counter". Sequence handles are not owned here: a test has to close or remove them before
// this object goes, because its destructor closes the database under them.
struct SeqDb {
	PageEnv e;
	DB *dbp = nullptr;

	explicit SeqDb(uint32_t dbflags = 0)
	{
		EXPECT_EQ(e.open_ret, 0);
		EXPECT_EQ(db_create(&dbp, e.dbenv.get(), 0), 0);
		if (dbflags != 0) {
			EXPECT_EQ(dbp->set_flags(dbp, dbflags), 0);
		}
		EXPECT_EQ(dbp->open(dbp, nullptr, "seq.db", nullptr, DB_BTREE,
		    DB_CREATE | DB_AUTO_COMMIT, 0644), 0);
	}
	~SeqDb() { EXPECT_EQ(dbp->close(dbp, 0), 0); }
	// The handle comes back unopened, so a test can set its cache, range, direction or first value
	// before open creates the record.
	DB_SEQUENCE *create()
	{
		DB_SEQUENCE *seq = nullptr;
		EXPECT_EQ(db_sequence_create(&seq, dbp, 0), 0);
		return seq;
	}
	// Handles opened here all use one key, so two of them work on the same stored record.
	int open(DB_SEQUENCE *seq, uint32_t flags = DB_CREATE)
	{
		DBT key = dbt_of("counter");
		return seq->open(seq, nullptr, &key, flags);
	}
	// The stored record's bytes.
	std::string stored()
	{
		DBT key = dbt_of("counter"), data;
		memset(&data, 0, sizeof(data));
		if (dbp->get(dbp, nullptr, &key, &data, 0) != 0)
			return "";
		return std::string((const char *)data.data, data.size);
	}
	// Decodes bytes 8 to 15 of the record, lowest byte first, by starting at the highest and
	// shifting. Bytes 01 01 followed by six zeros give 1, then 1 * 256 + 1 = 257. The shift is
	// done unsigned, so negative values come out right too. The record must exist.
	int64_t stored_value()
	{
		std::string s = stored();
		int64_t v = 0;
		for (int i = 7; i >= 0; --i)
			v = (int64_t)(((uint64_t)v << 8) | (uint8_t)s[8 + i]);
		return v;
	}
};

// Inverse of stored_value's decoding: le64(1) is the byte 01 followed by seven zero bytes.
std::string
le64(int64_t v)
{
	std::string s;
	for (int i = 0; i < 8; ++i)
		s += (char)(((uint64_t)v >> (8 * i)) & 0xff);
	return s;
}

} // namespace

// Each step: a get of delta and the value it returns (or the error), and
// the value stored after it.
TEST(DbSequence, CacheDirectionRangeCases)
{
	struct Step {
		int32_t delta;
		int64_t value;		// Returned; or -1 with ret set.
		// Where the next block will start, so with a cache it runs ahead of the values handed out.
		int64_t stored;
		int ret;
	};
	struct Case {
		const char *what;
		std::function<void(DB_SEQUENCE *)> setup;
		std::vector<Step> steps;
	};
	// With a cache of 100 the first get reserves 0 to 99 and stores 100. The gets of 98 and 1 are
	// then served from the cache as 1 to 98 and 99, leaving the record alone, and the fourth get
	// has to reserve again and stores 200.
	const Case cases[] = {
	    {"defaults", [](DB_SEQUENCE *) {},
		{{1, 0, 1, 0}, {1, 1, 2, 0}, {1, 2, 3, 0}}},
	    {"cache 100",
		[](DB_SEQUENCE *s) { EXPECT_EQ(s->set_cachesize(s, 100), 0); },
		{{1, 0, 100, 0}, {98, 1, 100, 0}, {1, 99, 100, 0},
		    {1, 100, 200, 0}}},
	    {"decrementing from 10, cache 5",
		[](DB_SEQUENCE *s) {
			// Counting down, the first block is 10 to 6 and the record moves to 5. The sixth get
			// returns 5 and reserves down to 1, storing 0.
			EXPECT_EQ(s->set_flags(s, DB_SEQ_DECREMENT), 0);
			EXPECT_EQ(s->initial_value(s, 10), 0);
			EXPECT_EQ(s->set_cachesize(s, 5), 0);
		},
		{{1, 10, 5, 0}, {1, 9, 5, 0}, {1, 8, 5, 0}, {1, 7, 5, 0},
		    {1, 6, 5, 0}, {1, 5, 0, 0}}},
	    {"range 0..9, cache 4",
		[](DB_SEQUENCE *s) {
			// Blocks 0 to 3 and 4 to 7 fit, but four values from 8 would pass the maximum of 9.
			// The last two are therefore reserved singly, storing 9 and then 10. A stored 10, one
			// past the range, marks the sequence as used up, and the refused get leaves it there.
			EXPECT_EQ(s->set_range(s, 0, 9), 0);
			EXPECT_EQ(s->set_cachesize(s, 4), 0);
		},
		{{1, 0, 4, 0}, {1, 1, 4, 0}, {1, 2, 4, 0}, {1, 3, 4, 0},
		    {1, 4, 8, 0}, {1, 5, 8, 0}, {1, 6, 8, 0}, {1, 7, 8, 0},
		    {1, 8, 9, 0}, {1, 9, 10, 0}, {1, -1, 10, EINVAL}}},
	    {"range 0..9, wrap-around",
		[](DB_SEQUENCE *s) {
			// After 9 the record holds 10, as without wrap-around, and the next get starts again
			// at the minimum: it returns 0 and stores 1.
			EXPECT_EQ(s->set_range(s, 0, 9), 0);
			EXPECT_EQ(s->set_flags(s, DB_SEQ_WRAPAROUND), 0);
			EXPECT_EQ(s->initial_value(s, 8), 0);
		},
		{{1, 8, 9, 0}, {1, 9, 10, 0}, {1, 0, 1, 0}}},
	    {"range 0..9, delta 10 and 9",
		[](DB_SEQUENCE *s) { EXPECT_EQ(s->set_range(s, 0, 9), 0); },
		{{10, -1, 0, EINVAL}, {9, 0, 9, 0}}},
	    {"a block ending at the top of the 64-bit space",
		[](DB_SEQUENCE *s) {
			// The three values end exactly at INT64_MAX, so the next start wraps to INT64_MIN in
			// the record. The following get must see this as an overflow and not carry on from the
			// bottom.
			EXPECT_EQ(s->initial_value(s, INT64_MAX - 2), 0);
		},
		{{3, INT64_MAX - 2, INT64_MIN, 0}, {1, -1, INT64_MIN, EINVAL}}},
	    {"decrementing to the bottom of the 64-bit space",
		[](DB_SEQUENCE *s) {
			// Mirror of the case above: two values end at INT64_MIN, and the next start wraps to
			// INT64_MAX.
			EXPECT_EQ(s->set_flags(s, DB_SEQ_DECREMENT), 0);
			EXPECT_EQ(s->initial_value(s, INT64_MIN + 1), 0);
		},
		{{2, INT64_MIN + 1, INT64_MAX, 0}, {1, -1, INT64_MAX, EINVAL}}},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.what);
		SeqDb s;
		DB_SEQUENCE *seq = s.create();
		// Setup runs before the open, so that its settings go into the record the open creates.
		c.setup(seq);
		ASSERT_EQ(s.open(seq), 0) << s.e.cap.all_errors();
		for (size_t i = 0; i < c.steps.size(); ++i) {
			const Step &st = c.steps[i];
			SCOPED_TRACE(i);
			int64_t v = -1;
			// Cleared for each step, so an overflow message found below belongs to this get.
			s.e.cap.errors.clear();
			EXPECT_EQ(seq->get(seq, nullptr, st.delta, &v, 0),
			    st.ret);
			if (st.ret == 0)
				EXPECT_EQ(v, st.value);
			else
				EXPECT_TRUE(s.e.cap.has_error(
				    "Sequence overflow"));
			// Checked after a refused get as well, which must leave the record as it was.
			EXPECT_EQ(s.stored_value(), st.stored);
		}
		EXPECT_EQ(seq->close(seq, 0), 0);
	}
}

// A new default sequence's record, byte for byte.
TEST(DbSequence, StoredBytes)
{
	SeqDb s;
	DB_SEQUENCE *seq = s.create();
	ASSERT_EQ(s.open(seq), 0);
	// The length 8 is given because the literal contains zero bytes, which would otherwise end it
	// early. The next value follows at byte 8, then the maximum and the minimum, 8 + 3 * 8 = 32
	// bytes in all.
	std::string want = std::string("\x02\0\0\0\x02\0\0\0", 8) + le64(0) +
	    le64(INT64_MAX) + le64(INT64_MIN);
	EXPECT_EQ(s.stored(), want);
	EXPECT_EQ(seq->close(seq, 0), 0);
}

TEST(DbSequence, Refusals)
{
	struct Case {
		const char *what;
		std::function<int(SeqDb &, DB_SEQUENCE *)> call;
		int ret;
		// Null when only the return code is checked.
		const char *message;
	};
	const Case cases[] = {
	    {"bad record",
		[](SeqDb &s, DB_SEQUENCE *seq) {
			DBT key = dbt_of("counter"), data = dbt_of("short");
			EXPECT_EQ(s.dbp->put(s.dbp, nullptr, &key, &data, 0),
			    0);
			return s.open(seq);
		},
		EINVAL, "Bad sequence record format"},
	    {"unsupported version",
		[](SeqDb &s, DB_SEQUENCE *seq) {
			// The record has the right size, 32 bytes, so the refusal comes from the version in
			// its first bytes and not from its length.
			std::string rec(32, '\0');
			rec[0] = 7;
			DBT key = dbt_of("counter"), data = dbt_of(rec);
			EXPECT_EQ(s.dbp->put(s.dbp, nullptr, &key, &data, 0),
			    0);
			return s.open(seq);
		},
		EINVAL, "Unsupported sequence version: 7"},
	    {"exclusive create of an existing record",
		[](SeqDb &s, DB_SEQUENCE *seq) {
			// Closing the first handle leaves its record in the database, and that record is what
			// the exclusive create runs into.
			DB_SEQUENCE *first = s.create();
			EXPECT_EQ(s.open(first), 0);
			EXPECT_EQ(first->close(first, 0), 0);
			return s.open(seq, DB_CREATE | DB_CREATE_EXCLUSIVE);
		},
		EEXIST, nullptr},
	    {"missing without DB_CREATE",
		[](SeqDb &s, DB_SEQUENCE *seq) { return s.open(seq, 0); },
		DB_NOTFOUND, nullptr},
	    {"empty key",
		[](SeqDb &, DB_SEQUENCE *seq) {
			DBT key = dbt_of("");
			return seq->open(seq, nullptr, &key, DB_CREATE);
		},
		EINVAL, "Zero length sequence key specified"},
	    {"get before open",
		[](SeqDb &, DB_SEQUENCE *seq) {
			int64_t v;
			return seq->get(seq, nullptr, 1, &v, 0);
		},
		EINVAL, "DB_SEQUENCE->get: method not permitted before "
		"handle's open method"},
	    {"delta 0",
		[](SeqDb &s, DB_SEQUENCE *seq) {
			// Without this open the get would be refused for the unopened handle before its delta
			// mattered.
			EXPECT_EQ(s.open(seq), 0);
			int64_t v;
			return seq->get(seq, nullptr, 0, &v, 0);
		},
		EINVAL, "Sequence delta must be greater than 0"},
	    {"cache with a transaction",
		[](SeqDb &s, DB_SEQUENCE *seq) {
			EXPECT_EQ(seq->set_cachesize(seq, 10), 0);
			EXPECT_EQ(s.open(seq), 0);
			DB_TXN *t = s.e.begin();
			int64_t v;
			// The code is kept so that the transaction can be ended before the sequence and the
			// database are closed.
			int ret = seq->get(seq, t, 1, &v, 0);
			EXPECT_EQ(t->abort(t), 0);
			return ret;
		},
		EINVAL, "Sequence with non-zero cache may not specify "
		"transaction handle"},
	    {"both directions",
		[](SeqDb &, DB_SEQUENCE *seq) {
			return seq->set_flags(seq,
			    DB_SEQ_DECREMENT | DB_SEQ_INCREMENT);
		},
		EINVAL, "illegal flag combination specified to "
		"DB_SEQUENCE->set_flags"},
	    {"range backwards",
		[](SeqDb &, DB_SEQUENCE *seq) {
			// Equal bounds are refused too: the minimum has to be strictly below the maximum.
			return seq->set_range(seq, 5, 5);
		},
		EINVAL, "Minimum sequence value must be less than maximum "
		"sequence value"},
	    {"initial value outside the range",
		[](SeqDb &, DB_SEQUENCE *seq) {
			EXPECT_EQ(seq->set_range(seq, 1, 10), 0);
			return seq->initial_value(seq, 11);
		},
		EINVAL, "Sequence value out of range"},
	    {"cache larger than the range",
		[](SeqDb &s, DB_SEQUENCE *seq) {
			EXPECT_EQ(seq->set_range(seq, 1, 10), 0);
			// The default first value, 0, lies outside 1 to 10, so one inside the range is set
			// before the open.
			EXPECT_EQ(seq->initial_value(seq, 1), 0);
			EXPECT_EQ(s.open(seq), 0);
			// The limit is maximum minus minimum, 10 - 1 = 9, although the range holds ten values.
			// The delta cases on 0 to 9 above have the same limit: 9 passes and 10 fails.
			EXPECT_EQ(seq->set_cachesize(seq, 9), 0);
			return seq->set_cachesize(seq, 10);
		},
		EINVAL, "Number of items to be cached is larger than the "
		"sequence range"},
	    {"negative cache",
		[](SeqDb &, DB_SEQUENCE *seq) {
			return seq->set_cachesize(seq, -1);
		},
		EINVAL, "Cache size must be >= 0"},
	    {"remove with DB_TXN_NOSYNC and a transaction",
		[](SeqDb &s, DB_SEQUENCE *seq) {
			EXPECT_EQ(s.open(seq), 0);
			DB_TXN *t = s.e.begin();
			int ret = seq->remove(seq, t, DB_TXN_NOSYNC);
			EXPECT_EQ(t->abort(t), 0);
			return ret;
		},
		EINVAL, "illegal flag specified to DB_SEQUENCE->remove "
		"illegal flag"},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.what);
		SeqDb s;
		DB_SEQUENCE *seq = s.create();
		EXPECT_EQ(c.call(s, seq), c.ret);
		if (c.message != nullptr) {
			EXPECT_TRUE(s.e.cap.has_error(c.message))
			    << s.e.cap.all_errors();
		}
		// Close has to succeed on a handle that was never opened, or whose open was refused, as
		// well as on an open one.
		EXPECT_EQ(seq->close(seq, 0), 0);
	}
	// Kept out of the table because the duplicate flag must be set before the database is opened,
	// and the loop builds its databases without flags.
	SeqDb dup(DB_DUP);
	DB_SEQUENCE *seq = dup.create();
	EXPECT_EQ(dup.open(seq), EINVAL);
	EXPECT_TRUE(dup.e.cap.has_error("Sequences not supported in databases "
	    "configured for duplicate data"));
	EXPECT_EQ(seq->close(seq, 0), 0);
}

// remove deletes the record; DB_TXN_NOSYNC is allowed without a
// transaction on a transactional database.
TEST(DbSequence, Remove)
{
	SeqDb s;
	DB_SEQUENCE *seq = s.create();
	ASSERT_EQ(s.open(seq), 0);
	// A successful remove also ends the handle, so no close follows.
	ASSERT_EQ(seq->remove(seq, nullptr, DB_TXN_NOSYNC), 0);
	EXPECT_EQ(s.stored(), "");
}

// Two handles on one key never hand out the same value.
TEST(DbSequence, TwoHandlesDisjoint)
{
	SeqDb s;
	DB_SEQUENCE *a = s.create(), *b = s.create();
	// Different block sizes make the reservations interleave unevenly. The handle b goes first and
	// takes 0 to 4, then a takes 5 to 11, and the record stands at 12.
	ASSERT_EQ(a->set_cachesize(a, 7), 0);
	ASSERT_EQ(b->set_cachesize(b, 5), 0);
	ASSERT_EQ(s.open(a), 0);
	ASSERT_EQ(s.open(b), 0);
	std::set<int64_t> seen;
	for (int i = 0; i < 200; ++i) {
		int64_t v;
		DB_SEQUENCE *h = (i % 3) ? a : b;
		ASSERT_EQ(h->get(h, nullptr, 1, &v, 0), 0);
		// The insert reports false when the value was already there, whichever handle returned it.
		EXPECT_TRUE(seen.insert(v).second) << v;
	}
	EXPECT_EQ(a->close(a, 0), 0);
	EXPECT_EQ(b->close(b, 0), 0);
}

TEST(DbSequence, StatPrint)
{
	SeqDb s;
	DB_SEQUENCE *seq = s.create();
	ASSERT_EQ(seq->set_cachesize(seq, 10), 0);
	ASSERT_EQ(s.open(seq, DB_CREATE | DB_THREAD), 0);
	int64_t v;
	// This get reserves 0 to 9 and hands out 0 to 2. The record therefore stands at 10, the next
	// cached value is 3 and the last one is 9.
	ASSERT_EQ(seq->get(seq, nullptr, 3, &v, 0), 0);
	DB_SEQUENCE_STAT *sp = nullptr;
	ASSERT_EQ(seq->stat(seq, &sp, 0), 0);
	EXPECT_EQ(sp->current, 10);
	EXPECT_EQ(sp->cached, 3);
	EXPECT_EQ(sp->last_cached, 9);
	EXPECT_EQ(sp->cache_size, 10);
	EXPECT_EQ(sp->flags, (uint32_t)DB_SEQ_INCREMENT);
	// The statistics are allocated for the caller, who frees them.
	free(sp);
	ASSERT_EQ(seq->stat_print(seq, 0), 0);
	// The printed figures match those in sp. No range was set, so the bounds are those of the
	// 64-bit type.
	for (const char *line : {"10\tThe current sequence value",
	    "3\tThe cached sequence value",
	    "9\tThe last cached sequence value",
	    "-9223372036854775808\tThe minimum sequence value",
	    "9223372036854775807\tThe maximum sequence value",
	    "10\tThe cache size", "increment\tSequence flags"})
		EXPECT_TRUE(s.e.cap.has_message(line)) << line;
	uint32_t flags;
	ASSERT_EQ(seq->get_flags(seq, &flags), 0);
	EXPECT_EQ(flags, (uint32_t)DB_SEQ_INCREMENT);
	EXPECT_EQ(seq->close(seq, 0), 0);
}

// Two processes on one sequence, with and without transactions, each
// reserving small blocks: no value is handed out twice.
TEST(DbSequence, TwoProcessesDisjoint)
{
	const int per_child = 300;
	for (int txnal = 0; txnal < 2; ++txnal) {
		SCOPED_TRACE(txnal ? "transactional" : "locking only");
		TempDir home;
		// Both passes have locking, and only the second adds the log and transactions, so in the
		// first pass locks alone must keep the two processes apart.
		const uint32_t flags = DB_CREATE | DB_INIT_LOCK |
		    DB_INIT_MPOOL | (txnal ? DB_INIT_LOG | DB_INIT_TXN : 0);
		pid_t pids[2];
		for (int c = 0; c < 2; ++c) {
			// The parent opens no environment in this test, so no database handle is carried
			// across the fork.
			pids[c] = fork();
			ASSERT_GE(pids[c], 0);
			// Only the parent goes on to fork the second child. A child runs the rest of the body
			// and must leave through _exit, or it would continue the loop and the test itself.
			if (pids[c] != 0)
				continue;
			// The child: its own handles, values to a file.
			DB_ENV *dbenv;
			DB *dbp;
			DB_SEQUENCE *seq;
			// The chain stops at the first failure, so no later call uses a handle that was not
			// created.
			int bad = db_env_create(&dbenv, 0) != 0 ||
			    dbenv->open(dbenv, home.path().c_str(), flags,
			    0) != 0 || db_create(&dbp, dbenv, 0) != 0;
			// Both children may try to create seq.db at the same moment, so a failed open is
			// retried, up to 100 times with 10 ms between tries. A handle whose open failed can
			// only be closed, so each retry needs a new one. Failing the last try sets bad.
			for (int tries = 0; !bad && tries < 100; ++tries) {
				if (dbp->open(dbp, nullptr, "seq.db", nullptr,
				    DB_BTREE, DB_CREATE |
				    (txnal ? DB_AUTO_COMMIT : 0), 0644) == 0)
					break;
				(void)dbp->close(dbp, 0);
				usleep(10000);
				bad = db_create(&dbp, dbenv, 0) != 0 ||
				    tries == 99;
			}
			DBT key = dbt_of("counter");
			// With blocks of 3, the 300 gets make a child reserve about 100 times, which gives the
			// processes many chances to collide.
			bad = bad || db_sequence_create(&seq, dbp, 0) != 0 ||
			    seq->set_cachesize(seq, 3) != 0 ||
			    seq->open(seq, nullptr, &key, DB_CREATE) != 0;
			std::string out;
			for (int i = 0; !bad && i < per_child; ++i) {
				int64_t v;
				if (seq->get(seq, nullptr, 1, &v, 0) != 0)
					bad = 1;
				out += std::to_string(v) + "\n";
			}
			// The child's memory is lost to the parent, so the values travel in a file, one per
			// child.
			envtest::write_file(home.path() + "/vals." +
			    std::to_string(c), out);
			// _exit runs no destructors, so the child's copies of the parent's objects, home among
			// them, are not torn down. The exit code is how a failed call reaches the parent.
			_exit(bad ? 1 : 0);
		}
		// One set serves both children, so a value repeated within a child or between them is
		// caught.
		std::set<int64_t> seen;
		for (int c = 0; c < 2; ++c) {
			int status = 0;
			ASSERT_EQ(waitpid(pids[c], &status, 0), pids[c]);
			EXPECT_TRUE(WIFEXITED(status) &&
			    WEXITSTATUS(status) == 0);
			std::string vals = envtest::read_file(home.path() +
			    "/vals." + std::to_string(c));
			size_t pos = 0, nl;
			// Each value ends in a newline, the last included, so the loop misses none. For
			// "0\n1\n" it reads "0", moves pos to 2 and reads "1".
			while ((nl = vals.find('\n', pos)) !=
			    std::string::npos) {
				int64_t v = std::stoll(vals.substr(pos,
				    nl - pos));
				EXPECT_TRUE(seen.insert(v).second) << v;
				pos = nl + 1;
			}
		}
		// Files that are empty or cut short would pass the duplicate check, so the total of 600
		// shows that both children delivered all their values.
		EXPECT_EQ(seen.size(), (size_t)(2 * per_child));
	}
}
