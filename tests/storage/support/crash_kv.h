// The key/data workload of the crash torture programs over a B-tree or a
// hash table: numbered transactions of random puts and deletes (some
// values long enough for overflow chains, some transactions aborted), a
// child loop that runs them against a database until it is killed, and
// the replay of a transaction into the std::map model.  The mix of keys,
// operations and value lengths is each program's own.
#ifndef TESTS_STORAGE_SUPPORT_CRASH_KV_H
#define TESTS_STORAGE_SUPPORT_CRASH_KV_H

#include "crash_harness.h"

#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace crashtest {

typedef std::map<std::string, std::string> KvModel;

// The shape of a program's transactions.  Transaction txn draws from a
// generator seeded by txn and seed: it aborts one time in abort_one_in,
// has 1 to max_ops operations on keys prefix%05u below keys, a delete
// one time in del_one_in; a put's value is big_min + [0, big_span) bytes
// one time in big_one_in, else small_min + [0, small_span).
struct KvMix {
	uint32_t seed;
	const char *prefix;
	uint32_t keys;
	uint32_t max_ops;
	uint32_t del_one_in;
	uint32_t big_one_in, big_min, big_span;
	uint32_t small_min, small_span;
};

// One operation of a transaction: a put of value, or a delete.
struct KvOp {
	std::string key;
	bool del;
	std::string value;
};

// Transaction number txn of the mix: its operations, and whether it
// aborts.  The same number always gives the same transaction.
inline std::vector<KvOp>
kv_txn_ops(const KvMix &mix, uint32_t txn, bool *aborts)
{
	std::mt19937 rng(txn * 2654435761u + mix.seed);
	*aborts = rng() % 8 == 0;
	std::vector<KvOp> ops(1 + rng() % mix.max_ops);
	for (KvOp &op : ops) {
		char k[32];
		snprintf(k, sizeof(k), "%s%05u", mix.prefix,
		    (unsigned)(rng() % mix.keys));
		op.key = k;
		op.del = rng() % mix.del_one_in == 0;
		if (!op.del) {
			size_t len = rng() % mix.big_one_in == 0 ?
			    mix.big_min + rng() % mix.big_span :
			    mix.small_min + rng() % mix.small_span;
			op.value.assign(len, (char)('a' + rng() % 26));
			op.value.replace(0, std::min(op.value.size(),
			    (size_t)6), std::to_string(txn).substr(0, 6));
		}
	}
	return ops;
}

inline bool
kv_aborts(const KvMix &mix, uint32_t txn)
{
	bool aborts;
	(void)kv_txn_ops(mix, txn, &aborts);
	return aborts;
}

// Applies transaction txn to the model; an aborting one changes nothing.
inline void
kv_apply(const KvMix &mix, KvModel &m, uint32_t txn)
{
	bool aborts;
	std::vector<KvOp> ops = kv_txn_ops(mix, txn, &aborts);
	if (aborts)
		return;
	for (const KvOp &op : ops) {
		if (op.del)
			m.erase(op.key);
		else
			m[op.key] = op.value;
	}
}

// The child's loop over the mix's transactions against dbp (see
// run_txns), a checkpoint every 40 transactions.
[[noreturn]] inline void
kv_run_txns(const KvMix &mix, DB_ENV *dbenv, DB *dbp, uint32_t first,
    int fd)
{
	run_txns(dbenv, first, fd, 40, [&](DB_TXN *t, uint32_t txn) {
		bool aborts;
		for (const KvOp &op : kv_txn_ops(mix, txn, &aborts)) {
			DBT key, data;
			memset(&key, 0, sizeof(key));
			memset(&data, 0, sizeof(data));
			key.data = (void *)op.key.data();
			key.size = (uint32_t)op.key.size();
			data.data = (void *)op.value.data();
			data.size = (uint32_t)op.value.size();
			int ret = op.del ? dbp->del(dbp, t, &key, 0) :
			    dbp->put(dbp, t, &key, &data, 0);
			if (ret != 0 && !(op.del && ret == DB_NOTFOUND))
				_exit(4);
		}
		return aborts;
	});
}

} // namespace crashtest

#endif // TESTS_STORAGE_SUPPORT_CRASH_KV_H
