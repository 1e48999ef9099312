// Helpers of the transaction tests: an environment with locks, a log and
// transactions, a probe record type whose undo is recorded, and log
// reading.
#ifndef TXN_TEST_UTIL_H
#define TXN_TEST_UTIL_H

#include "../env/env_test_util.h"
#include "txn/txn_int.h"
#include "../support/log_records.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace txntest {

using envtest::Captured;
using envtest::Env;
using envtest::TempDir;

const uint32_t TXN_OPEN =
    DB_CREATE | DB_INIT_LOCK | DB_INIT_LOG | DB_INIT_TXN | DB_THREAD;

// The probe record: one u32 tag after the common head.
const uint32_t PROBE_TYPE = 200;
struct ProbeArgs {
	LOGREC_HEAD hdr;
	uint32_t tag;
};
const LOGREC_FIELD probe_fields[] = {
	{ LOGREC_U32, "tag", offsetof(ProbeArgs, tag) },
};
const LOGREC_DESC probe_desc = { PROBE_TYPE, "probe", sizeof(ProbeArgs),
	probe_fields, 1 };

// Tags of probe records in the order their undo ran.
inline std::vector<uint32_t> &
undone()
{
	static std::vector<uint32_t> v;
	return v;
}

inline int
probe_recover(ENV *env, DBT *rec, DB_LSN *lsnp, db_recops op, void *)
{
	ProbeArgs *a = nullptr;
	int ret = __logrec_read(env, &probe_desc, rec->data, rec->size, &a);
	if (ret != 0)
		return ret;
	if (op == DB_TXN_ABORT)
		undone().push_back(a->tag);
	*lsnp = a->hdr.prev_lsn;
	__os_free(env, a);
	return 0;
}

// Log a probe record with tag in txn (flags: LOG_PUT_NOT_DURABLE for a
// record kept in memory).
inline int
probe(ENV *env, DB_TXN *txn, uint32_t tag, uint32_t flags = 0)
{
	LOGREC_TXN lt;
	ProbeArgs a;
	DB_LSN lsn;
	memset(&a, 0, sizeof(a));
	a.tag = tag;
	__txn_logrec_txn(txn, &lt);
	return __logrec_write(env, &lt, &lsn, flags, &probe_desc, &a);
}

// An environment of TXN_OPEN and extra (at most tx_max transactions when
// not 0) with the probe record's handler.
struct TxnEnv {
	kvtest::ScratchEnv dbenv;
	const TempDir &home = dbenv.dir();
	Captured &cap = dbenv.cap;
	int open_ret;

	explicit TxnEnv(uint32_t extra = 0, uint32_t tx_max = 0)
	{
		kvtest::ScratchOptions o;
		o.flags = TXN_OPEN | extra;
		o.mode = 0;
		o.configure = [tx_max](DB_ENV *d) {
			if (tx_max != 0)
				(void)d->set_tx_max(d, tx_max);
		};
		open_ret = dbenv.open(o);
		if (open_ret == 0)
			(void)__db_add_recovery_int(env(),
			    &env()->recover_table[0], probe_recover,
			    PROBE_TYPE);
		undone().clear();
	}
	ENV *env() const { return dbenv.env(); }
	DB_TXNREGION *region() const { return env()->tx_handle->region; }
	// The region's begin, commit and abort counts, summed over stripes.
	uint64_t begins() const { return counts()[0]; }
	uint64_t commits() const { return counts()[1]; }
	uint64_t aborts() const { return counts()[2]; }
	std::array<uint64_t, 3> counts() const
	{
		std::array<uint64_t, 3> c;
		__txn_stripe_counts(region(), &c[0], &c[1], &c[2]);
		return c;
	}
	// Active transactions, summed over stripes.
	uint32_t active() const { return __txn_active_count(region()); }
	// The region offsets of the active records, walked under the region
	// lock as the library walks them.
	std::vector<roff_t> active_records() const
	{
		std::vector<roff_t> offs;
		EXPECT_EQ(__txn_region_lock(env()), 0);
		for (TXN_RECORD *td = __txn_active_first(env()); td != nullptr;
		    td = __txn_active_next(env(), td))
			offs.push_back(__txn_record_off(env(), td));
		EXPECT_EQ(__txn_region_unlock(env()), 0);
		return offs;
	}
	// Records waiting for reuse on every stripe's free list.
	uint32_t free_records() const
	{
		uint32_t n = 0;
		for (const TXN_STRIPE &s : region()->stripes)
			n += s.free_count;
		return n;
	}
	DB_TXN *begin(DB_TXN *parent = nullptr, uint32_t flags = 0)
	{
		DB_TXN *t = nullptr;
		EXPECT_EQ(dbenv->txn_begin(dbenv.get(), parent, &t, flags), 0)
		    << cap.all_errors();
		return t;
	}
};

using Rec = kvtest::LogRec;

// The records of the log of an environment handle (either wrapper).
template <class E>
std::vector<Rec>
log_records(const E &dbenv)
{
	return kvtest::log_records(dbenv.get());
}

template <class E>
std::vector<Rec>
records_of_type(const E &dbenv, uint32_t type)
{
	return kvtest::records_of_type(dbenv.get(), type);
}

} // namespace txntest

#endif
