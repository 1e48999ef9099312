// Lock statistics: the snapshot and its reset, and the printed text.
#include "lock_test_util.h"

#include <atomic>
#include <cstdio>


using namespace locktest;

namespace {

// Drives a fresh lock environment per test, or per loop pass, into a known state, then compares
// statistics snapshots or captured print lines with figures worked out from the requests made.
// Printed text arrives through the environment's message callback into e.cap.messages, so tests
// that count lines or look at the first and last clear that list just before printing. The helper
// here matches a whole line exactly, so padding and trailing tabs matter. Locker ids are expected
// to start at 1 in a new environment, and the literal ids in the expected lines depend on it.
bool
has_line(const Captured &cap, const std::string &line)
{
	for (const auto &m : cap.messages)
		if (m == line)
			return (true);
	return (false);
}

TEST(LockStat, ResetRestartsTotalsAndKeepsCurrentCounts)
{
	LockEnv e;
	ASSERT_EQ(e.open([](DB_ENV *d) { d->set_lk_partitions(d, 2); }), 0);
	uint32_t a = e.id(), b = e.id();
	Obj o1("one"), o2("two");
	DB_LOCK l1, l2, x;
	ASSERT_EQ(e->lock_get(e.dbenv(), a, 0, o1.get(), DB_LOCK_WRITE, &l1), 0);
	ASSERT_EQ(e->lock_get(e.dbenv(), a, 0, o2.get(), DB_LOCK_WRITE, &l2), 0);
	// The refused request still counts as a request but adds no lock. With the two grants that
	// makes 3 requests and 1 conflict_nowaits, while locks peaks at 2 and falls to 1 after the
	// release of l2.
	EXPECT_EQ(e->lock_get(e.dbenv(), b, DB_LOCK_NOWAIT, o1.get(),
	    DB_LOCK_READ, &x), DB_LOCK_NOTGRANTED);
	ASSERT_EQ(e->lock_put(e.dbenv(), &l2), 0);

	DB_LOCK_STAT *s1, *s2, *s3;
	ASSERT_EQ(e->lock_stat(e.dbenv(), &s1, 0), 0);
	EXPECT_EQ(s1->requests, 3u);
	EXPECT_EQ(s1->releases, 1u);
	EXPECT_EQ(s1->conflict_nowaits, 1u);
	EXPECT_EQ(s1->locks, 1u);
	EXPECT_EQ(s1->locks_peak, 2u);
	EXPECT_EQ(s1->lockers, 2u);
	EXPECT_EQ(s1->modes, 9);
	EXPECT_EQ(s1->max_locks, 1000u);
	EXPECT_EQ(s1->partitions, 2u);
	EXPECT_EQ(s1->last_id, 2u);
	EXPECT_EQ(s1->max_unused_id, LOCK_MAX_ID);
	EXPECT_GT(s1->region_size, 0u);
	// The resetting call itself still reports the totals up to that moment; the restart only shows
	// in the next snapshot, s3.
	ASSERT_EQ(e->lock_stat(e.dbenv(), &s2, DB_STAT_RESET), 0);
	EXPECT_GE(s2->requests, s1->requests);
	ASSERT_EQ(e->lock_stat(e.dbenv(), &s3, 0), 0);
	EXPECT_EQ(s3->requests, 0u);
	EXPECT_EQ(s3->releases, 0u);
	EXPECT_EQ(s3->conflict_nowaits, 0u);
	EXPECT_EQ(s3->locks, 1u);
	// Peaks restart from what exists now, not from zero: l1 is still held, so the peak is 1, and
	// both lockers are still allocated, so theirs stays 2. Configured values such as max_locks are
	// untouched.
	EXPECT_EQ(s3->locks_peak, 1u);
	EXPECT_EQ(s3->objects_peak, s3->objects);
	EXPECT_EQ(s3->lockers_peak, 2u);
	EXPECT_EQ(s3->max_locks, 1000u);
	EXPECT_EQ(s3->partitions, 2u);
	free(s1);
	free(s2);
	free(s3);
	// DB_STAT_EVERYTHING belongs to the print method, and the snapshot method rejects it.
	EXPECT_EQ(e->lock_stat(e.dbenv(), &s1, DB_STAT_EVERYTHING), EINVAL);
	ASSERT_EQ(e->lock_put(e.dbenv(), &l1), 0);
}

// The per-bucket figures: the most locks and objects one bucket held and
// the longest chain a lookup walked, kept by every bucket and restarted by
// a reset from what each bucket holds now.
TEST(LockStat, BucketPeaksFollowTheBusiestBucketAndRestartAtReset)
{
	LockEnv e;
	ASSERT_EQ(e.open([](DB_ENV *d) { d->set_lk_partitions(d, 2); }), 0);
	// Two keys of one bucket.
	auto bucket_of = [&](const std::string &k) {
		// The bucket is the key's hash modulo the region's table size, so the environment must be
		// open before this runs.
		DBT d = dbt_of((void *)k.data(), (uint32_t)k.size());
		return (__lock_object_hash(&d) % e.region()->object_table_size);
	};
	std::string k1 = "key0", k2;
	// Tries key1, key2 and so on until one hashes to key0's bucket. The collision is searched for,
	// not hard-coded, so the test does not depend on the table size.
	for (int i = 1; k2.empty(); ++i)
		if (bucket_of("key" + std::to_string(i)) == bucket_of(k1))
			k2 = "key" + std::to_string(i);
	Obj o1(k1), o2(k2);
	uint32_t a = e.id(), b = e.id();
	DB_LOCK la1, lb1, la2;
	// Two locks on o1 and one on o2 give the shared bucket 3 locks and 2 objects at its fullest,
	// with a chain of 2. The two releases then leave a single lock on o1.
	ASSERT_EQ(e->lock_get(e.dbenv(), a, 0, o1.get(), DB_LOCK_READ, &la1), 0);
	ASSERT_EQ(e->lock_get(e.dbenv(), b, 0, o1.get(), DB_LOCK_READ, &lb1), 0);
	ASSERT_EQ(e->lock_get(e.dbenv(), a, 0, o2.get(), DB_LOCK_READ, &la2), 0);
	ASSERT_EQ(e->lock_put(e.dbenv(), &la2), 0);
	ASSERT_EQ(e->lock_put(e.dbenv(), &lb1), 0);

	struct {
		uint32_t flags;
		uint64_t requests, releases;
		uint32_t locks, bucket_locks_peak, bucket_objects_peak, hash_len;
	} rows[] = {
		// The peaks stay after the releases, and the reset reports them.
		{ 0, 3, 2, 1, 3, 2, 2 },
		{ DB_STAT_RESET, 3, 2, 1, 3, 2, 2 },
		// After it: what the bucket holds now, and no walk yet.
		{ 0, 0, 0, 1, 1, 1, 0 },
	};
	// The rows run in order against the same environment, so the third sees the effect of the
	// second one's reset.
	for (const auto &r : rows) {
		DB_LOCK_STAT *sp = nullptr;
		ASSERT_EQ(e->lock_stat(e.dbenv(), &sp, r.flags), 0);
		EXPECT_EQ(sp->requests, r.requests);
		EXPECT_EQ(sp->releases, r.releases);
		EXPECT_EQ(sp->locks, r.locks);
		EXPECT_EQ(sp->bucket_locks_peak, r.bucket_locks_peak);
		EXPECT_EQ(sp->bucket_objects_peak, r.bucket_objects_peak);
		EXPECT_EQ(sp->hash_len, r.hash_len);
		free(sp);
	}
	// A request walks the chain again and counts in the restarted totals.
	ASSERT_EQ(e->lock_get(e.dbenv(), b, 0, o1.get(), DB_LOCK_READ, &lb1), 0);
	DB_LOCK_STAT *sp = nullptr;
	ASSERT_EQ(e->lock_stat(e.dbenv(), &sp, 0), 0);
	EXPECT_EQ(sp->requests, 1u);
	EXPECT_EQ(sp->hash_len, 1u);
	// The lock of a that outlived the reset plus the new one of b make 2, both on o1, so the
	// object peak stays at 1.
	EXPECT_EQ(sp->bucket_locks_peak, 2u);
	EXPECT_EQ(sp->bucket_objects_peak, 1u);
	free(sp);
	ASSERT_EQ(e->lock_put(e.dbenv(), &lb1), 0);
	ASSERT_EQ(e->lock_put(e.dbenv(), &la1), 0);
}

TEST(LockStat, SubsystemResetLeavesMutexCounters)
{
	LockEnv e;
	ASSERT_EQ(e.open([](DB_ENV *d) { d->set_lk_partitions(d, 1); }), 0);
	uint32_t a = e.id();
	Obj o("x");
	DB_LOCK l;
	ASSERT_EQ(e->lock_get(e.dbenv(), a, 0, o.get(), DB_LOCK_READ, &l), 0);
	ASSERT_EQ(e->lock_put(e.dbenv(), &l), 0);
	DB_LOCK_STAT *sp;
	// With DB_STAT_SUBSYSTEMS added, the reset leaves the region mutex counters alone, so the next
	// snapshot must show at least the same region_nowaits. That next call resets without the flag
	// and does clear them, which the third snapshot confirms. The middle check is a lower bound
	// because collecting can take the region mutex and raise the count.
	ASSERT_EQ(__lock_stat_collect(e.env(), &sp,
	    DB_STAT_RESET | DB_STAT_SUBSYSTEMS), 0);
	uint64_t before = sp->region_nowaits;
	EXPECT_GT(before, 0u);
	free(sp);
	ASSERT_EQ(__lock_stat_collect(e.env(), &sp, DB_STAT_RESET), 0);
	EXPECT_GE(sp->region_nowaits, before);
	free(sp);
	ASSERT_EQ(__lock_stat_collect(e.env(), &sp, 0), 0);
	EXPECT_LE(sp->region_nowaits, 1u);	// Only this snapshot's own.
	free(sp);
}

TEST(LockStat, SummaryText)
{
	LockEnv e;
	ASSERT_EQ(e.open([](DB_ENV *d) {
		d->set_lk_partitions(d, 3);
		d->set_timeout(d, 250, DB_SET_LOCK_TIMEOUT);
	}), 0);
	uint32_t a = e.id();
	Obj o("x");
	DB_LOCK l;
	ASSERT_EQ(e->lock_get(e.dbenv(), a, 0, o.get(), DB_LOCK_READ, &l), 0);
	e.cap.messages.clear();
	ASSERT_EQ(e->lock_stat_print(e.dbenv(), 0), 0);
	// Each entry is a value, a tab and the label. The 3 and 250 come from the settings above, the
	// 1000s are limits this test leaves unset, and the 1s follow from one locker holding one lock
	// on one object.
	const char *lines[] = {
		"1\tLast allocated locker ID",
		"0x7fffffff\tCurrent maximum unused locker ID",
		"9\tNumber of lock modes",
		"1000\tMaximum number of locks possible",
		"1000\tMaximum number of lockers possible",
		"1000\tMaximum number of lock objects possible",
		"3\tNumber of lock object partitions",
		"1\tNumber of current locks",
		"1\tMaximum number of locks at any one time",
		"1\tMaximum number of locks in any one bucket",
		"0\tMaximum number of locks stolen by for an empty partition",
		"0\tMaximum number of locks stolen for any one partition",
		"1\tNumber of current lockers",
		"1\tMaximum number of lockers at any one time",
		"1\tNumber of current lock objects",
		"1\tTotal number of locks requested",
		"0\tTotal number of locks released",
		"0\tLock requests not available due to conflicts, for which we waited",
		"0\tLock requests not available due to conflicts, for which we did not wait",
		"0\tNumber of deadlocks",
		"250\tLock timeout value",
		"0\tNumber of locks that have timed out",
		"0\tTransaction timeout value",
		"0\tThe number of object queue operations that required waiting (0%)",
		"1\tMaximum hash bucket length",
	};
	for (const char *line : lines)
		EXPECT_TRUE(has_line(e.cap, line)) << line;
	EXPECT_FALSE(e.cap.message_contains("Default locking region information:"));
	// The summary has one line per field, in a fixed order.
	ASSERT_GE(e.cap.messages.size(), 37u);
	// These two checks hold only because the messages were cleared right before the print.
	EXPECT_EQ(e.cap.messages.front(), lines[0]);
	EXPECT_EQ(e.cap.messages.back(), "1\tMaximum hash bucket length");
	ASSERT_EQ(e->lock_put(e.dbenv(), &l), 0);
	// A flag bit the print method does not know is refused.
	EXPECT_EQ(e->lock_stat_print(e.dbenv(), 0x80), EINVAL);
}

TEST(LockStat, DetailSections)
{
	LockEnv e;
	ASSERT_EQ(e.open([](DB_ENV *d) { d->set_lk_partitions(d, 2); }), 0);
	uint32_t a = e.id(), b = e.id();
	// The two keys take different print paths: a page lock key prints its file id and page number,
	// while the two-byte raw key prints its length and data.
	DB_LOCK_ILOCK pl = ilock(7, 1);
	DBT pd = dbt_of(&pl, sizeof(pl));
	Obj raw("ab");
	DB_LOCK l1, l2;
	ASSERT_EQ(e->lock_get(e.dbenv(), a, 0, &pd, DB_LOCK_WRITE, &l1), 0);
	ASSERT_EQ(e->lock_get(e.dbenv(), a, 0, raw.get(), DB_LOCK_READ, &l2), 0);
	// Timeout and flag are written straight into the locker, so that b's line ends in its own
	// timeout although b never asked for a lock.
	e.locker(b)->lock_timeout = 77;
	F_SET(e.locker(b), LOCKER_OWN_TIMEOUT);
	// A hand-made time 40 days and 5 nanoseconds after the epoch; the nanoseconds give the fixed
	// ending ".000000005". This is live region state, so it is put back to zero before the locks
	// are released.
	e.region()->next_timeout.tv_sec = 86400 * 40;
	e.region()->next_timeout.tv_nsec = 5;
	e.cap.messages.clear();
	ASSERT_EQ(e->lock_stat_print(e.dbenv(), DB_STATS_LOCK_MATRIX |
	    DB_STATS_LOCK_LOCKERS | DB_STATS_LOCK_OBJECTS |
	    DB_STATS_LOCK_PARAMETERS), 0);
	// Asking for sections by flag prints those sections without the summary.
	EXPECT_FALSE(e.cap.message_contains("Last allocated locker ID"));
	EXPECT_TRUE(has_line(e.cap, "Lock conflict matrix:"));
	EXPECT_TRUE(has_line(e.cap, "0\t1\t1\t0\t1\t1\t1\t0\t1\t"));
	EXPECT_TRUE(has_line(e.cap, "Lock region parameters:"));
	EXPECT_TRUE(has_line(e.cap, "Locks grouped by lockers:"));
	EXPECT_TRUE(has_line(e.cap, "Locks grouped by object:"));
	EXPECT_TRUE(has_line(e.cap, "Locker   Mode      Count Status  "
	    "----------------- Object ---------------"));
	EXPECT_TRUE(has_line(e.cap, "0\tneed_dd"));

	// A length of 0 accepts a message of whatever size. The size check must come before the suffix
	// comparison: on a message shorter than the suffix the unsigned subtraction would wrap and
	// compare would throw.
	auto shaped = [](const std::string &m, const std::string &prefix,
	    const std::string &suffix, size_t len) {
		return (m.size() == (len == 0 ? m.size() : len) &&
		    m.compare(0, prefix.size(), prefix) == 0 &&
		    m.size() >= prefix.size() + suffix.size() &&
		    m.compare(m.size() - suffix.size(), suffix.size(),
		    suffix) == 0);
	};
	bool seen[4] = {false, false, false, false};
	// The results are or-ed over all messages, so the order of the lines does not matter. The time
	// line must be 14 + 14 + 10 = 38 characters long; that is tested first, so indexes 16 to 25
	// exist when the separators are read.
	for (const auto &m : e.cap.messages) {
		// "next_timeout: MM-DD-HH:MM:SS.nnnnnnnnn"
		seen[0] |= shaped(m, "next_timeout: ", ".000000005", 14 + 14 + 10) &&
		    m[16] == '-' && m[19] == '-' && m[22] == ':' && m[25] == ':';
		// The file id prints as five hexadecimal words without leading zeros: 4030201 is
		// 0x04030201, the bytes 1, 2, 3, 4 as a little-endian machine reads them.
		seen[1] |= m == "       1 WRITE         1 HELD    "
		    "(4030201 8070605 c0b0a09 100f0e0d 14131211) page          7";
		// The middle of this line and of the locker line below varies from run to run, so only
		// their beginnings and ends are compared.
		seen[2] |= shaped(m, "       1 READ          1 HELD    0x",
		    " len:   2 data: ab", 0);
		seen[3] |= shaped(m, "       2 dd= 0 locks held 0    write locks 0"
		    "    pid/thread ", " lk timeout 77", 0);
	}
	for (int i = 0; i < 4; ++i)
		EXPECT_TRUE(seen[i]) << i;
	e.region()->next_timeout.tv_sec = 0;
	e.region()->next_timeout.tv_nsec = 0;
	ASSERT_EQ(e->lock_put(e.dbenv(), &l1), 0);
	ASSERT_EQ(e->lock_put(e.dbenv(), &l2), 0);
}

TEST(LockStat, EverythingHasTheHeadingAndAllSections)
{
	LockEnv e;
	ASSERT_EQ(e.open(), 0);
	ASSERT_EQ(e->lock_stat_print(e.dbenv(), DB_STAT_EVERYTHING), 0);
	EXPECT_TRUE(has_line(e.cap, "Default locking region information:"));
	EXPECT_TRUE(has_line(e.cap, "Lock conflict matrix:"));
	EXPECT_TRUE(has_line(e.cap, "Locks grouped by object:"));
}

// The dump request of a vector prints every lock of the locker.
TEST(LockStat, VectorDump)
{
	LockEnv e;
	ASSERT_EQ(e.open(), 0);
	uint32_t a = e.id();
	Obj o("zz");
	DB_LOCK l;
	ASSERT_EQ(e->lock_get(e.dbenv(), a, 0, o.get(), DB_LOCK_IWR, &l), 0);
	e.cap.messages.clear();
	DB_LOCKREQ req;
	memset(&req, 0, sizeof(req));
	req.op = DB_LOCK_OP_DUMP;
	ASSERT_EQ(e->lock_vec(e.dbenv(), a, 0, &req, 1, nullptr), 0);
	ASSERT_EQ(e.cap.messages.size(), 1u);
	// The first 33 characters cover locker, mode, count and status, and stop before the object.
	EXPECT_EQ(e.cap.messages[0].substr(0, 33),
	    "       1 IWR           1 HELD    ");
}

// A dump of one locker and the printed locker and object sections, made
// while other lockers get, wait for and release locks on the same objects
// in every partition: each dump prints exactly the dumped locker's locks,
// and the walks hold the mutexes of what they read (checked in debug
// builds).
TEST(LockStat, DumpsBesideConcurrentLockTraffic)
{
	const uint32_t partition_cases[] = {1, 4};
	const int nshared = 32, nworkers = 4, ndumps = 150;

	for (uint32_t parts : partition_cases) {
		SCOPED_TRACE(parts);
		LockEnv e;
		ASSERT_EQ(e.open([parts](DB_ENV *d) {
			d->set_lk_partitions(d, parts);
		}), 0);
		std::vector<Obj> shared;
		for (int i = 0; i < nshared; ++i)
			shared.emplace_back("shared-" + std::to_string(i));
		// This locker holds a read lock on every shared object for the whole run. The workers also
		// only read those, so they never conflict with it.
		uint32_t me = e.id();
		std::vector<DB_LOCK> mine(nshared);
		for (int i = 0; i < nshared; ++i)
			ASSERT_EQ(e->lock_get(e.dbenv(), me, 0, shared[i].get(),
			    DB_LOCK_READ, &mine[i]), 0);

		std::atomic<bool> stop{false};
		std::atomic<int> failures{0};
		std::vector<std::thread> workers;
		for (int w = 0; w < nworkers; ++w)
			workers.emplace_back([&, w] {
				uint32_t id = 0;
				if (e->lock_id(e.dbenv(), &id) != 0) {
					++failures;
					return;
				}
				std::vector<DB_LOCK> got(nshared);
				for (int round = 0; !stop; ++round) {
					// Four workers rotate over three keys, so two of them regularly want the same
					// write lock and one waits. A worker waits only here, when it holds nothing
					// else, so no cycle of waiters can form.
					Obj hot("hot-" + std::to_string(
					    (round + w) % 3));
					DB_LOCK wl;
					if (e->lock_get(e.dbenv(), id, 0,
					    hot.get(), DB_LOCK_WRITE, &wl) != 0)
						++failures;
					for (int i = 0; i < nshared; ++i)
						if (e->lock_get(e.dbenv(), id, 0,
						    shared[i].get(), DB_LOCK_READ,
						    &got[i]) != 0)
							++failures;
					for (int i = 0; i < nshared; ++i)
						if (e->lock_put(e.dbenv(),
						    &got[i]) != 0)
							++failures;
					if (e->lock_put(e.dbenv(), &wl) != 0)
						++failures;
				}
				// The stop flag is read only between rounds, so the worker has already released
				// its locks when it frees its locker.
				if (e->lock_id_free(e.dbenv(), id) != 0)
					++failures;
			});

		char prefix[16];
		// The id is printed in hexadecimal, right-aligned in 8 columns: id 1 gives seven spaces,
		// "1" and " READ". That is 13 characters and the terminator, within the 16 bytes.
		snprintf(prefix, sizeof(prefix), "%8lx READ", (unsigned long)me);
		for (int d = 0; d < ndumps; ++d) {
			e.cap.messages.clear();
			DB_LOCKREQ req;
			memset(&req, 0, sizeof(req));
			req.op = DB_LOCK_OP_DUMP;
			ASSERT_EQ(e->lock_vec(e.dbenv(), me, 0, &req, 1,
			    nullptr), 0);
			// The workers' read locks on the same 32 objects must not show up, so the count is
			// exact.
			ASSERT_EQ(e.cap.messages.size(), (size_t)nshared);
			for (const auto &m : e.cap.messages)
				ASSERT_EQ(m.compare(0, strlen(prefix), prefix),
				    0) << m;
			// Runs for d = 0, 10, up to 140, so 15 times. Its text is not examined; the next pass
			// clears it.
			if (d % 10 == 0) {
				ASSERT_EQ(e->lock_stat_print(e.dbenv(),
				    DB_STATS_LOCK_LOCKERS |
				    DB_STATS_LOCK_OBJECTS), 0);
			}
		}
		// Must come before the joins, since the workers loop until they see it.
		stop = true;
		for (auto &t : workers)
			t.join();
		EXPECT_EQ(failures.load(), 0);
		for (auto &l : mine)
			ASSERT_EQ(e->lock_put(e.dbenv(), &l), 0);
	}
}

}  // namespace

#include "dbreg/dbreg.h"
#include "dbreg/dbreg_int.h"

namespace {

// A page lock of a registered file prints the file's names, cut to their
// 25-character field however long they are.
TEST(LockStat, PageLocksOfRegisteredFilesPrintTheirNames)
{
	LockEnv e;
	ASSERT_EQ(e.open(nullptr, DB_CREATE | DB_INIT_LOCK | DB_INIT_LOG |
	    DB_THREAD), 0);
	// The expected field is 25 characters and a space. With a database name the file name is
	// right-aligned in 14 columns, then come a colon and the database name padded to 10: 14 + 1 +
	// 10 = 25. A long file name fills the field and pushes the database name out.
	struct {
		const char *file, *db;
		uint8_t tag;
		const char *field;
	} cases[] = {
		{"a.db", "sub", 1, "          a.db:sub        "},
		{"only.db", nullptr, 2, "only.db                   "},
		{"a-very-long-file-name-that-goes-on.db", "and-a-long-database",
		    3, "a-very-long-file-name-tha "},
	};
	uint32_t a = e.id();
	for (const auto &c : cases) {
		SCOPED_TRACE(c.file);
		DB_LOCK_ILOCK pl = ilock(7, c.tag);
		FNAME *fnp = nullptr;
		// The name is registered under the same file id that the lock key carries, which is what
		// ties the printed lock to the file. The differing tags keep the ids of the three cases
		// apart.
		ASSERT_EQ(__dbreg_fname_create(e.env(), c.file, c.db, DB_BTREE,
		    0, pl.fileid, 0, 0, &fnp), 0);
		ASSERT_EQ(__dbreg_set_fileid(e.env(), fnp, nullptr, c.tag, 0), 0);
		DBT pd = dbt_of(&pl, sizeof(pl));
		DB_LOCK l;
		ASSERT_EQ(e->lock_get(e.dbenv(), a, 0, &pd, DB_LOCK_READ, &l), 0);
		e.cap.messages.clear();
		// The print routine is called directly, so the test takes the mutexes itself: the system
		// one first, then the partition of the lock's bucket, released in reverse order.
		ASSERT_EQ(LOCK_SYSTEM_LOCK(e.lt(), e.region()), 0);
		ASSERT_EQ(LOCK_PART_LOCK(e.lt(), e.region(), l.bucket), 0);
		__lock_print_lock(e.lt(), nullptr,
		    LOCK_RECORD_ADDR(e.lt(), l.off), 1);
		ASSERT_EQ(LOCK_PART_UNLOCK(e.lt(), e.region(), l.bucket), 0);
		ASSERT_EQ(LOCK_SYSTEM_UNLOCK(e.lt(), e.region()), 0);
		ASSERT_EQ(e.cap.messages.size(), 1u);
		EXPECT_EQ(e.cap.messages[0], std::string("       1 READ          "
		    "1 HELD    ") + c.field + "page          7");
		ASSERT_EQ(e->lock_put(e.dbenv(), &l), 0);
	}
}

}  // namespace
