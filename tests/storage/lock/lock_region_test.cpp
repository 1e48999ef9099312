// The lock region and its configuration: limits, partitions and their
// pools, stealing, object keys, detection policies and timeouts across
// handles.
#include "lock_test_util.h"

#include <random>

using namespace locktest;

namespace {

uint32_t
partition_of(LockEnv &e, const std::string &key)
{
	DBT d = dbt_of((void *)key.data(), (uint32_t)key.size());
	return (__lock_object_hash(&d) % e.region()->object_table_size %
	    e.region()->partitions);
}

// Keys whose objects live in partition `part'.
std::vector<std::string>
keys_in_partition(LockEnv &e, uint32_t part, size_t n)
{
	std::vector<std::string> keys;
	for (int i = 0; keys.size() < n; ++i) {
		std::string k = "key" + std::to_string(i);
		if (partition_of(e, k) == part)
			keys.push_back(k);
	}
	return (keys);
}

size_t
pool_size(const LK_HEAD *h)
{
	size_t n = 0;
	for (LK_LINK *l = __lk_first(h); l != nullptr; l = __lk_next(l))
		++n;
	return (n);
}

TEST(LockRegion, RecordsAreSpreadOverThePartitions)
{
	LockEnv e;
	ASSERT_EQ(e.open([](DB_ENV *d) {
		d->set_lk_partitions(d, 7);
		d->set_lk_max_objects(d, 3);
	}), 0);
	for (uint32_t j = 0; j < 7; ++j) {
		EXPECT_EQ(pool_size(&e.lt()->partition_array[j].free_locks),
		    j < 6 ? 143u : 142u);
		EXPECT_EQ(pool_size(&e.lt()->partition_array[j].free_objects), 1u);
	}
	uint32_t v;
	ASSERT_EQ(e->get_lk_max_objects(e.dbenv(), &v), 0);
	EXPECT_EQ(v, 7u);	// Raised to the partition count.
	EXPECT_EQ(e->set_lk_max_locks(e.dbenv(), 10), EINVAL);
	EXPECT_TRUE(e.cap.has_error(
	    "DB_ENV->set_lk_max_locks: method not permitted after handle's open method"));
	ASSERT_EQ(e->get_lk_max_locks(e.dbenv(), &v), 0);
	EXPECT_EQ(v, 1000u);
	ASSERT_EQ(e->get_lk_partitions(e.dbenv(), &v), 0);
	EXPECT_EQ(v, 7u);
}

// Buckets and partitions come from a multiply-and-shift remainder: it must
// agree with the division for every divisor a table may have (1, a prime, a
// power of two, the largest) and the dividends at the edges of 32 bits.
TEST(LockRegion, RemainderWithoutDivision)
{
	const uint32_t divisors[] = { 1, 2, 3, 7, 10, 160, 1031, 65536, 65537,
	    100003, 0x7fffffffu, 0x80000000u, 0xfffffffbu, 0xffffffffu };
	std::mt19937 rng(3);
	for (uint32_t d : divisors) {
		uint64_t m = __lock_mod_magic(d);
		std::vector<uint32_t> as = { 0, 1, d - 1, d, d + 1, 2 * d - 1,
		    2 * d, 0x7fffffffu, 0x80000000u, 0xfffffffeu, 0xffffffffu };
		for (int i = 0; i < 2000; ++i)
			as.push_back((uint32_t)rng());
		for (uint32_t a : as)
			ASSERT_EQ(__lock_mod(a, m, d), a % d)
			    << a << " mod " << d;
	}
}

// A request's handle names the bucket its object hashes to, and its record
// comes from the pool of that bucket's partition, with partition counts that
// are neither prime nor a power of two.
// The free pools are stacks whose push and pop write only the head and the
// element moved: the elements below keep every byte, the order is last in
// first out, and the head's first and last stay exact through emptying.
TEST(LockRegion, PoolsAreStacksThatWriteOnlyTheirTop)
{
	LK_HEAD h;
	LK_LINK el[3];
	__lk_head_init(&h);
	for (auto &l : el)
		__lk_link_init(&l);
	EXPECT_EQ(__lk_pop(&h), nullptr);
	for (int i = 0; i < 3; ++i) {
		LK_LINK below[3];
		memcpy(below, el, sizeof(el));
		__lk_push(&h, &el[i]);
		EXPECT_EQ(memcmp(below, el, i * sizeof(LK_LINK)), 0);
		EXPECT_EQ(__lk_first(&h), &el[i]);
		EXPECT_EQ(__lk_last(&h), &el[0]);
		EXPECT_TRUE(__lk_on_list(&el[i]));
	}
	// Popped and pushed back again: still nothing below is written.
	LK_LINK below[2];
	memcpy(below, el, sizeof(below));
	EXPECT_EQ(__lk_pop(&h), &el[2]);
	EXPECT_FALSE(__lk_on_list(&el[2]));
	__lk_push(&h, &el[2]);
	EXPECT_EQ(memcmp(below, el, sizeof(below)), 0);
	for (int i = 2; i >= 0; --i) {
		EXPECT_EQ(__lk_last(&h), &el[0]);
		EXPECT_EQ(__lk_pop(&h), &el[i]);
		EXPECT_FALSE(__lk_on_list(&el[i]));
	}
	EXPECT_TRUE(__lk_empty(&h));
	EXPECT_EQ(__lk_last(&h), nullptr);
	EXPECT_EQ(__lk_pop(&h), nullptr);
	// An emptied stack takes a new bottom.
	__lk_push(&h, &el[1]);
	EXPECT_EQ(__lk_first(&h), &el[1]);
	EXPECT_EQ(__lk_last(&h), &el[1]);
	EXPECT_EQ(__lk_next(&el[1]), nullptr);
}

TEST(LockRegion, RequestsUseTheirBucketsPartition)
{
	for (uint32_t nparts : { 1u, 6u, 7u, 16u }) {
		SCOPED_TRACE(nparts);
		LockEnv e;
		ASSERT_EQ(e.open([&](DB_ENV *d) {
			d->set_lk_partitions(d, nparts);
		}), 0);
		uint32_t id = e.id();
		for (int i = 0; i < 64; ++i) {
			std::string k = "key" + std::to_string(i);
			DBT d = dbt_of((void *)k.data(), (uint32_t)k.size());
			uint32_t part = partition_of(e, k);
			size_t before =
			    pool_size(&e.lt()->partition_array[part].free_locks);
			DB_LOCK l;
			ASSERT_EQ(e->lock_get(e.dbenv(), id, 0, &d,
			    DB_LOCK_READ, &l), 0);
			EXPECT_EQ(l.bucket, __lock_object_hash(&d) %
			    e.region()->object_table_size);
			EXPECT_EQ(pool_size(
			    &e.lt()->partition_array[part].free_locks),
			    before - 1);
			ASSERT_EQ(e->lock_put(e.dbenv(), &l), 0);
			EXPECT_EQ(pool_size(
			    &e.lt()->partition_array[part].free_locks), before);
		}
	}
}

// An empty pool takes a record from the next partition that has one; when
// none has, the request fails and leaves no trace.
TEST(LockRegion, StealingAndExhaustion)
{
	LockEnv e;
	ASSERT_EQ(e.open([](DB_ENV *d) {
		d->set_lk_partitions(d, 3);
		d->set_lk_max_locks(d, 3);
		d->set_lk_max_objects(d, 3);
	}), 0);
	uint32_t a = e.id();
	std::vector<std::string> keys = keys_in_partition(e, 1, 4);
	std::vector<DB_LOCK> held(3);
	for (int i = 0; i < 3; ++i) {
		DBT d = dbt_of(&keys[i][0], (uint32_t)keys[i].size());
		ASSERT_EQ(e->lock_get(e.dbenv(), a, 0, &d, DB_LOCK_READ,
		    &held[i]), 0) << i;
	}
	LOCK_PARTITION *p = &e.lt()->partition_array[1];
	EXPECT_EQ(p->lock_steals, 2u);
	EXPECT_EQ(p->object_steals, 2u);
	DB_LOCK_STAT *st;
	ASSERT_EQ(e->lock_stat(e.dbenv(), &st, 0), 0);
	EXPECT_EQ(st->requests, 3u);	// A request that stole counts once.
	EXPECT_EQ(st->lock_steals, 2u);
	EXPECT_EQ(st->lock_steals_peak, 2u);
	free(st);
	DBT d = dbt_of(&keys[3][0], (uint32_t)keys[3].size());
	DB_LOCK l;
	EXPECT_EQ(e->lock_get(e.dbenv(), a, 0, &d, DB_LOCK_READ, &l), ENOMEM);
	EXPECT_TRUE(e.cap.has_error(
	    "Lock table is out of available object entries"));
	for (auto &h : held)
		ASSERT_EQ(e->lock_put(e.dbenv(), &h), 0);

	// Objects are plenty now, lock records are not.
	std::string k0 = keys[0];
	DBT d0 = dbt_of(&k0[0], (uint32_t)k0.size());
	uint32_t others[3] = {e.id(), e.id(), e.id()};
	for (int i = 0; i < 3; ++i)
		ASSERT_EQ(e->lock_get(e.dbenv(), others[i], 0, &d0,
		    DB_LOCK_READ, &held[i]), 0);
	EXPECT_EQ(e->lock_get(e.dbenv(), a, 0, &d0, DB_LOCK_READ, &l), ENOMEM);
	EXPECT_TRUE(e.cap.has_error(
	    "Lock table is out of available lock entries"));
	EXPECT_EQ(l.off, 0);
	for (auto &h : held)
		ASSERT_EQ(e->lock_put(e.dbenv(), &h), 0);
	DB_LOCK_STAT *sp;
	ASSERT_EQ(e->lock_stat(e.dbenv(), &sp, 0), 0);
	EXPECT_EQ(sp->locks, 0u);
	EXPECT_EQ(sp->objects, 0u);
	free(sp);
}

TEST(LockRegion, OnePartitionCannotSteal)
{
	LockEnv e;
	ASSERT_EQ(e.open([](DB_ENV *d) {
		d->set_lk_partitions(d, 1);
		d->set_lk_max_locks(d, 1);
	}), 0);
	uint32_t a = e.id();
	Obj o1("one"), o2("two");
	DB_LOCK l1, l2;
	ASSERT_EQ(e->lock_get(e.dbenv(), a, 0, o1.get(), DB_LOCK_READ, &l1), 0);
	EXPECT_EQ(e->lock_get(e.dbenv(), a, 0, o2.get(), DB_LOCK_READ, &l2),
	    ENOMEM);
	EXPECT_EQ(e.lt()->partition_array[0].objects, 1u);
}

// 28-byte keys live in the object, longer ones in a region chunk; keys that
// differ only after byte 15 share a bucket and are told apart.
TEST(LockRegion, ObjectKeys)
{
	LockEnv e;
	ASSERT_EQ(e.open(), 0);
	uint32_t a = e.id(), b = e.id();
	DB_LOCK_ILOCK k28 = ilock(5, 1);
	DB_LOCK_ILOCK k28b = k28;
	k28b.fileid[15] ^= 0xff;
	k28b.type = DB_RECORD_LOCK;
	uint8_t k29[29];
	memcpy(k29, &k28, 28);
	k29[28] = 7;
	DBT d28 = dbt_of(&k28, 28), d28b = dbt_of(&k28b, 28), d29 = dbt_of(k29, 29);
	EXPECT_EQ(__lock_object_hash(&d28), __lock_object_hash(&d28b));
	DB_LOCK l28, l28b, l29, x;
	ASSERT_EQ(e->lock_get(e.dbenv(), a, 0, &d28, DB_LOCK_WRITE, &l28), 0);
	ASSERT_EQ(e->lock_get(e.dbenv(), b, DB_LOCK_NOWAIT, &d28b,
	    DB_LOCK_WRITE, &l28b), 0);
	ASSERT_EQ(e->lock_get(e.dbenv(), b, DB_LOCK_NOWAIT, &d29,
	    DB_LOCK_WRITE, &l29), 0);
	LOCK_OBJECT *o28 = LOCK_RECORD_OBJ(LOCK_RECORD_ADDR(e.lt(), l28.off));
	LOCK_OBJECT *o29 = LOCK_RECORD_OBJ(LOCK_RECORD_ADDR(e.lt(), l29.off));
	EXPECT_EQ(LOCK_OBJ_KEY(o28), o28->inline_key);
	EXPECT_NE(LOCK_OBJ_KEY(o29), o29->inline_key);
	EXPECT_EQ(memcmp(LOCK_OBJ_KEY(o29), k29, 29), 0);
	EXPECT_EQ(e->lock_get(e.dbenv(), b, DB_LOCK_NOWAIT, &d28,
	    DB_LOCK_READ, &x), DB_LOCK_NOTGRANTED);
	for (DB_LOCK *l : {&l28, &l28b, &l29})
		ASSERT_EQ(e->lock_put(e.dbenv(), l), 0);
}

TEST(LockConfig, DetectionPolicy)
{
	LockEnv e;
	ASSERT_EQ(e.open([](DB_ENV *d) {
		EXPECT_EQ(d->set_lk_detect(d, 0), EINVAL);
		EXPECT_EQ(d->set_lk_detect(d, 10), EINVAL);
		EXPECT_EQ(d->set_lk_detect(d, DB_LOCK_YOUNGEST), 0);
	}), 0);
	EXPECT_TRUE(e.cap.has_error(
	    "DB_ENV->set_lk_detect: unknown deadlock detection mode specified"));
	EXPECT_EQ(e->set_lk_detect(e.dbenv(), DB_LOCK_OLDEST), EINVAL);
	EXPECT_TRUE(e.cap.has_error(
	    "DB_ENV->set_lk_detect: incompatible deadlock detector mode"));
	EXPECT_EQ(e->set_lk_detect(e.dbenv(), DB_LOCK_DEFAULT), 0);
	uint32_t v;
	ASSERT_EQ(e->get_lk_detect(e.dbenv(), &v), 0);
	EXPECT_EQ(v, (uint32_t)DB_LOCK_YOUNGEST);

	// A second handle on the region: the same rules at open.
	struct {
		uint32_t policy;
		int ret;
	} joins[] = {{DB_LOCK_OLDEST, EINVAL}, {DB_LOCK_DEFAULT, 0},
	    {DB_LOCK_YOUNGEST, 0}};
	for (const auto &j : joins) {
		DB_ENV *other;
		ASSERT_EQ(db_env_create(&other, 0), 0);
		other->app_private = &e.cap;
		other->set_errcall(other, capture_err);
		ASSERT_EQ(other->set_lk_detect(other, j.policy), 0);
		EXPECT_EQ(other->open(other, e.home().c_str(), DB_INIT_LOCK, 0),
		    j.ret) << j.policy;
		(void)other->close(other, 0);
	}
	EXPECT_TRUE(e.cap.has_error(
	    "lock_open: incompatible deadlock detector mode"));
	ASSERT_EQ(e->get_lk_detect(e.dbenv(), &v), 0);
	EXPECT_EQ(v, (uint32_t)DB_LOCK_YOUNGEST);
}

TEST(LockConfig, TimeoutsBeforeAndAfterOpen)
{
	LockEnv e;
	ASSERT_EQ(e.open([](DB_ENV *d) {
		d->set_timeout(d, 5000, DB_SET_LOCK_TIMEOUT);
	}), 0);
	db_timeout_t t;
	ASSERT_EQ(e->get_timeout(e.dbenv(), &t, DB_SET_LOCK_TIMEOUT), 0);
	EXPECT_EQ(t, 5000u);
	ASSERT_EQ(e->set_timeout(e.dbenv(), 7000, DB_SET_TXN_TIMEOUT), 0);
	EXPECT_EQ(e.region()->txn_timeout, 7000u);
	EXPECT_EQ(e->get_timeout(e.dbenv(), &t, 3), EINVAL);
	EXPECT_TRUE(e.cap.has_error("illegal flag specified to DB_ENV->get_timeout"));

	// Another handle: 0 keeps the region's value, non-zero overwrites it.
	for (db_timeout_t set : {0u, 9000u}) {
		DB_ENV *other;
		ASSERT_EQ(db_env_create(&other, 0), 0);
		ASSERT_EQ(other->set_timeout(other, set, DB_SET_LOCK_TIMEOUT), 0);
		ASSERT_EQ(other->open(other, e.home().c_str(), DB_INIT_LOCK, 0), 0);
		ASSERT_EQ(other->get_timeout(other, &t, DB_SET_LOCK_TIMEOUT), 0);
		EXPECT_EQ(t, set == 0 ? 5000u : 9000u);
		(void)other->close(other, 0);
	}
}

TEST(LockConfig, MethodsWithoutLocking)
{
	LockEnv e;
	ASSERT_EQ(e.open(nullptr, DB_CREATE | DB_INIT_MPOOL), 0);
	uint32_t v;
	EXPECT_EQ(e->get_lk_detect(e.dbenv(), &v), EINVAL);
	EXPECT_TRUE(e.cap.has_error("DB_ENV->get_lk_detect interface requires "
	    "an environment configured for the locking subsystem"));
	EXPECT_EQ(e->lock_id(e.dbenv(), &v), EINVAL);
	EXPECT_EQ(e->lock_detect(e.dbenv(), 0, DB_LOCK_DEFAULT, nullptr), EINVAL);
}

// A private environment keeps its region in the heap and gives it all
// back at close (the sanitizer build checks for leaks).
TEST(LockConfig, PrivateEnvironment)
{
	LockEnv e;
	ASSERT_EQ(e.open(nullptr, DB_CREATE | DB_INIT_LOCK | DB_PRIVATE |
	    DB_THREAD), 0);
	uint32_t a = e.id();
	uint8_t big[40];
	memset(big, 'k', sizeof(big));
	DBT d = dbt_of(big, sizeof(big));
	DB_LOCK l;
	ASSERT_EQ(e->lock_get(e.dbenv(), a, 0, &d, DB_LOCK_WRITE, &l), 0);
	e.close();
}

}  // namespace

namespace {

// A partition count of 0 would divide by zero at every request: the
// region gets one partition.
TEST(LockRegion, ZeroPartitionsMeansOne)
{
	LockEnv e;
	ASSERT_EQ(e.open([](DB_ENV *d) { d->set_lk_partitions(d, 0); }), 0);
	EXPECT_EQ(e.region()->partitions, 1u);
	uint32_t a = e.id();
	Obj o("x");
	DB_LOCK l;
	ASSERT_EQ(e->lock_get(e.dbenv(), a, 0, o.get(), DB_LOCK_READ, &l), 0);
	EXPECT_EQ(e->lock_put(e.dbenv(), &l), 0);
}

}  // namespace
