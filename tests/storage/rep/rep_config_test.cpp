// The replication handle's configuration: the defaults, every set and get
// method with the arguments it refuses and their messages, the
// application-type rule between base replication and the replication
// manager, DB_CONFIG lines, and the refusals of an environment opened
// without replication.
#include "kdb_int.h"
#include "env/env_int.h"

#include "../support/scratch_env.h"

#include <functional>
#include <string>
#include <vector>

namespace {

using kvtest::Captured;
using kvtest::TempDir;

// A handle not yet opened, its errors and messages captured.
struct Handle {
	// Declared first on purpose: members are initialised in declaration order, and cap binds to a
	// part of scratch.
	kvtest::ScratchEnv scratch;
	Captured &cap = scratch.cap;
	DB_ENV *dbenv = nullptr;
	Handle()
	{
		// The check is the non-fatal kind because a constructor cannot use ASSERT_EQ, which
		// returns from the function it stands in. A failed create is therefore reported, and the
		// test goes on with whatever get() returns.
		EXPECT_EQ(scratch.create(), 0);
		dbenv = scratch.get();
	}
	// Lets a test write h->method(h.dbenv, ...). The methods are function pointers in DB_ENV, so
	// the handle still has to be passed as the first argument.
	DB_ENV *operator->() { return dbenv; }
};

int
send_nothing(DB_ENV *, const DBT *, const DBT *, const DB_LSN *, int,
    uint32_t)
{
	// Reports success and drops the message, so a single site can call rep_start with no peer. Its
	// address also serves as the value compared with rep_handle->send.
	return 0;
}

// Holds both out values of a pair getter so that one EXPECT_EQ compares them together. The meaning
// follows the getter: gigabytes and bytes for limit, minimum and maximum for request, fast and
// slow for clockskew.
struct Pair {
	uint32_t a, b;
	bool operator==(const Pair &o) const { return a == o.a && b == o.b; }
};

Pair
limit(DB_ENV *e)
{
	// Both values start at 7, which is no default of any pair getter, so a getter that returns 0
	// without storing anything fails the comparison. The other helpers below start from 7 for the
	// same reason.
	Pair p{ 7, 7 };
	EXPECT_EQ(e->rep_get_limit(e, &p.a, &p.b), 0);
	return p;
}

Pair
request(DB_ENV *e)
{
	Pair p{ 7, 7 };
	EXPECT_EQ(e->rep_get_request(e, &p.a, &p.b), 0);
	return p;
}

Pair
clockskew(DB_ENV *e)
{
	Pair p{ 7, 7 };
	EXPECT_EQ(e->rep_get_clockskew(e, &p.a, &p.b), 0);
	return p;
}

uint32_t
timeout(DB_ENV *e, int which)
{
	uint32_t t = 7;
	EXPECT_EQ(e->rep_get_timeout(e, which, &t), 0) << which;
	return t;
}

// Gives the stored setting as 0 or 1, not as the bit itself. When which holds several bits, one of
// them being on is enough for 1.
int
config(DB_ENV *e, uint32_t which)
{
	int on = 7;
	EXPECT_EQ(e->rep_get_config(e, which, &on), 0);
	return on;
}

// Drives three checks: the defaults of a fresh handle, the round trip of every listed kind, and
// the refusals a base-replication application gets. A new timeout kind is tested in all three by
// adding its row here.
const struct {
	int which;
	uint32_t dflt;
	// True for the kinds that rep_set_timeout refuses once rep_set_transport has marked the handle
	// as a base-replication application.
	bool repmgr;
} timeouts[] = {
	{ DB_REP_ACK_TIMEOUT, 1000000, true },
	{ DB_REP_CHECKPOINT_DELAY, 30000000, false },
	{ DB_REP_CONNECTION_RETRY, 30000000, true },
	{ DB_REP_ELECTION_RETRY, 10000000, true },
	{ DB_REP_ELECTION_TIMEOUT, 2000000, false },
	{ DB_REP_FULL_ELECTION_TIMEOUT, 0, false },
	{ DB_REP_HEARTBEAT_MONITOR, 0, true },
	{ DB_REP_HEARTBEAT_SEND, 0, true },
	{ DB_REP_LEASE_TIMEOUT, 0, false },
};

TEST(RepConfig, FreshHandleHasTheDefaults)
{
	Handle h;
	// No whole gigabytes and 10 * 1024 * 1024 bytes, which is 10 megabytes.
	EXPECT_EQ(limit(h.dbenv), (Pair{ 0, 10485760 }));
	// The values are microseconds, so the defaults are 40 milliseconds and 1.28 seconds.
	EXPECT_EQ(request(h.dbenv), (Pair{ 40000, 1280000 }));
	EXPECT_EQ(clockskew(h.dbenv), (Pair{ 1, 1 }));
	uint32_t n = 7;
	EXPECT_EQ(h->rep_get_nsites(h.dbenv, &n), 0);
	EXPECT_EQ(n, 0u);
	// n still holds the 0 read for nsites, so finding 100 shows that this getter stored its own
	// value.
	EXPECT_EQ(h->rep_get_priority(h.dbenv, &n), 0);
	EXPECT_EQ(n, 100u);
	for (const auto &t : timeouts)
		EXPECT_EQ(timeout(h.dbenv, t.which), t.dflt) << t.which;
	// Walks the seven single bits 0x01 to 0x40. The next one, 0x80, is refused by rep_get_config,
	// as a later test expects, so the loop has to stop before it.
	for (uint32_t bit = 1; bit < 0x80; bit <<= 1)
		EXPECT_EQ(config(h.dbenv, bit), 0) << bit;
	// The site has no id until rep_set_transport gives it one.
	EXPECT_EQ(h.dbenv->env->rep_handle->eid, DB_EID_INVALID);
	// Either out pointer of the pair getters may be absent.
	EXPECT_EQ(h->rep_get_limit(h.dbenv, nullptr, nullptr), 0);
	// n held 100 from the priority, so 1280000 here shows that the maximum is stored even when the
	// pointer for the minimum is absent.
	EXPECT_EQ(h->rep_get_request(h.dbenv, nullptr, &n), 0);
	EXPECT_EQ(n, 1280000u);
}

// One call of a set or get method, its result and message, and what the
// configuration holds afterwards (a refused call changes nothing).
struct Row {
	const char *what;
	std::function<int(DB_ENV *)> call;
	int ret;
	const char *error;		// Exact line; nullptr: none.
	// May be nullptr, which makes an empty std::function that the loop skips.
	std::function<void(DB_ENV *)> check;
};

// All rows run in order on one handle that is never opened, so each starts from what the rows
// before it left. Moving or inserting a row can change what later checks must expect: the bulk-off
// row, for one, needs nowait still on from the row before.
TEST(RepConfig, SetAndGetMethods)
{
	// The refused request rows compare with these defaults, so they have to stay ahead of the row
	// that stores a new minimum and maximum.
	const Pair drequest{ 40000, 1280000 };
	std::vector<Row> rows = {
		{ "limit carries whole gigabytes",
		  [](DB_ENV *e) { return e->rep_set_limit(e, 0, 3221225472U); },
		  0, nullptr,
		  [](DB_ENV *e) { EXPECT_EQ(limit(e), (Pair{ 3, 0 })); } },
		{ "limit of exactly 2^30 stays in bytes",
		  [](DB_ENV *e) { return e->rep_set_limit(e, 0, 1U << 30); },
		  0, nullptr,
		  [](DB_ENV *e) { EXPECT_EQ(limit(e), (Pair{ 0, 1U << 30 })); } },
		{ "limit adds to the gigabytes given",
		  [](DB_ENV *e) {
			// The bytes hold one whole gigabyte and 5 over, so 1 + 1 gives 2 gigabytes and 5
			// bytes. The carry happens above 2^30 and not at it: the first row turns 3 * 2^30
			// bytes into 3 and 0, while the second keeps exactly 2^30 as bytes.
			return e->rep_set_limit(e, 1, (1U << 30) + 5); },
		  0, nullptr,
		  [](DB_ENV *e) { EXPECT_EQ(limit(e), (Pair{ 2, 5 })); } },
		{ "request min 0",
		  [](DB_ENV *e) { return e->rep_set_request(e, 0, 10); },
		  EINVAL, "DB_ENV->rep_set_request: Invalid min or max values",
		  [=](DB_ENV *e) { EXPECT_EQ(request(e), drequest); } },
		{ "request max below min",
		  [](DB_ENV *e) { return e->rep_set_request(e, 5, 4); },
		  EINVAL, "DB_ENV->rep_set_request: Invalid min or max values",
		  [=](DB_ENV *e) { EXPECT_EQ(request(e), drequest); } },
		{ "request round trip across whole seconds",
		  [](DB_ENV *e) {
			// The maximum is the largest 32-bit value, 4294 seconds and 967295 microseconds, so
			// the conversion to seconds and nanoseconds and back must not overflow or lose a
			// microsecond.
			return e->rep_set_request(e, 1500001, 4294967295U); },
		  0, nullptr,
		  [](DB_ENV *e) {
			EXPECT_EQ(request(e), (Pair{ 1500001, 4294967295U }));
			// Looks behind the getter at the stored form: 1500001 microseconds split into 1 second
			// and 500001 microseconds, which is 500001000 nanoseconds. This keeps tv_nsec below
			// one second.
			const DB_REP *r = e->env->rep_handle;
			EXPECT_EQ(r->request_min.tv_sec, 1);
			EXPECT_EQ(r->request_min.tv_nsec, 500001000);
		  } },
		{ "clockskew 0 and 0 is 1 and 1",
		  [](DB_ENV *e) {
			(void)e->rep_set_clockskew(e, 110, 100);
			// The call before this one stores 110 and 100 so that there is something to reset.
			// Without it the check for 1 and 1 would pass on the defaults alone.
			return e->rep_set_clockskew(e, 0, 0); },
		  0, nullptr,
		  [](DB_ENV *e) { EXPECT_EQ(clockskew(e), (Pair{ 1, 1 })); } },
		{ "clockskew with one zero",
		  [](DB_ENV *e) { return e->rep_set_clockskew(e, 0, 5); },
		  EINVAL, "DB_ENV->rep_set_clockskew: Zero only valid for when "
		  "used for both arguments",
		  [](DB_ENV *e) { EXPECT_EQ(clockskew(e), (Pair{ 1, 1 })); } },
		{ "clockskew with the other zero",
		  [](DB_ENV *e) { return e->rep_set_clockskew(e, 5, 0); },
		  EINVAL, "DB_ENV->rep_set_clockskew: Zero only valid for when "
		  "used for both arguments", nullptr },
		{ "clockskew slow above fast",
		  [](DB_ENV *e) { return e->rep_set_clockskew(e, 100, 102); },
		  EINVAL, "DB_ENV->rep_set_clockskew: slow_clock value is "
		  "larger than fast_clock_value",
		  [](DB_ENV *e) { EXPECT_EQ(clockskew(e), (Pair{ 1, 1 })); } },
		{ "clockskew stored",
		  [](DB_ENV *e) { return e->rep_set_clockskew(e, 102, 100); },
		  0, nullptr,
		  [](DB_ENV *e) {
			EXPECT_EQ(clockskew(e), (Pair{ 102, 100 })); } },
		{ "get_config of an unknown bit",
		  [](DB_ENV *e) { int on; return e->rep_get_config(e, 0x80, &on); },
		  EINVAL, "illegal flag specified to DB_ENV->rep_get_config",
		  nullptr },
		{ "set_config of an unknown bit",
		  [](DB_ENV *e) {
			// A known bit is paired with an unknown one to show that the call is refused as a
			// whole: bulk must still be off afterwards.
			return e->rep_set_config(e, DB_REP_CONF_BULK | 0x100, 1); },
		  EINVAL, "illegal flag specified to DB_ENV->rep_set_config",
		  [](DB_ENV *e) { EXPECT_EQ(config(e, DB_REP_CONF_BULK), 0); } },
		{ "set_config bulk and nowait on",
		  [](DB_ENV *e) {
			return e->rep_set_config(e,
			    DB_REP_CONF_BULK | DB_REP_CONF_NOWAIT, 1); },
		  0, nullptr,
		  [](DB_ENV *e) {
			EXPECT_EQ(config(e, DB_REP_CONF_BULK), 1);
			EXPECT_EQ(config(e, DB_REP_CONF_NOWAIT), 1);
			EXPECT_EQ(config(e, DB_REP_CONF_DELAYCLIENT), 0);
			// Any bit of several.
			EXPECT_EQ(config(e, DB_REP_CONF_DELAYCLIENT |
			    DB_REP_CONF_NOWAIT), 1);
		  } },
		{ "set_config bulk off again",
		  [](DB_ENV *e) {
			return e->rep_set_config(e, DB_REP_CONF_BULK, 0); },
		  0, nullptr,
		  [](DB_ENV *e) {
			EXPECT_EQ(config(e, DB_REP_CONF_BULK), 0);
			EXPECT_EQ(config(e, DB_REP_CONF_NOWAIT), 1);
		  } },
		{ "in-memory replication before open",
		  [](DB_ENV *e) {
			return e->rep_set_config(e, DB_REP_CONF_IN_MEMORY, 1); },
		  0, nullptr,
		  [](DB_ENV *e) {
			EXPECT_EQ(config(e, DB_REP_CONF_IN_MEMORY), 1); } },
		{ "leases on",
		  [](DB_ENV *e) {
			return e->rep_set_config(e, DB_REP_CONF_LEASE, 1); },
		  0, nullptr,
		  [](DB_ENV *e) { EXPECT_EQ(config(e, DB_REP_CONF_LEASE), 1); } },
		{ "leases never off",
		  [](DB_ENV *e) {
			// The row before turned leases on, and the check here expects the refused call to
			// leave them on.
			return e->rep_set_config(e, DB_REP_CONF_LEASE, 0); },
		  EINVAL, "DB_ENV->rep_set_config: leases cannot be turned off",
		  [](DB_ENV *e) { EXPECT_EQ(config(e, DB_REP_CONF_LEASE), 1); } },
		{ "set_timeout of kind 10",
		  [](DB_ENV *e) { return e->rep_set_timeout(e, 10, 5); },
		  EINVAL, "Unknown timeout type argument to "
		  "DB_ENV->rep_set_timeout", nullptr },
		{ "set_timeout of kind 0",
		  [](DB_ENV *e) { return e->rep_set_timeout(e, 0, 5); },
		  EINVAL, "Unknown timeout type argument to "
		  "DB_ENV->rep_set_timeout", nullptr },
		{ "get_timeout of kind 10",
		  [](DB_ENV *e) {
			// t can stay unset, because the call is expected to fail and nothing reads it.
			uint32_t t; return e->rep_get_timeout(e, 10, &t); },
		  EINVAL, "unknown timeout type argument to "
		  "DB_ENV->rep_get_timeout", nullptr },
		{ "nsites",
		  [](DB_ENV *e) { return e->rep_set_nsites(e, 5); }, 0, nullptr,
		  [](DB_ENV *e) {
			uint32_t n = 0;
			EXPECT_EQ(e->rep_get_nsites(e, &n), 0);
			EXPECT_EQ(n, 5u);
		  } },
		{ "priority 0: never electable",
		  [](DB_ENV *e) { return e->rep_set_priority(e, 0); }, 0, nullptr,
		  [](DB_ENV *e) {
			// Starts at a value other than 0, so that a getter which stores nothing cannot pass
			// for priority 0.
			uint32_t n = 9;
			EXPECT_EQ(e->rep_get_priority(e, &n), 0);
			EXPECT_EQ(n, 0u);
		  } },
	};

	Handle h;
	for (const Row &r : rows) {
		SCOPED_TRACE(r.what);
		// Cleared for each row, since the check below wants exactly one error line from this call
		// and not what earlier rows left behind.
		h.cap.errors.clear();
		EXPECT_EQ(r.call(h.dbenv), r.ret);
		if (r.error != nullptr) {
			// Fatal because the next line indexes the first error. A miss ends the whole test, so
			// the rows after it do not run.
			ASSERT_EQ(h.cap.errors.size(), 1u) << h.cap.all_errors();
			EXPECT_EQ(h.cap.errors[0], r.error);
		} else
			EXPECT_TRUE(h.cap.errors.empty()) << h.cap.all_errors();
		if (r.check)
			r.check(h.dbenv);
	}
}

// Each timeout kind is stored under its own kind, and a base-replication
// application may set only those that are not the manager's.
TEST(RepConfig, TimeoutKinds)
{
	Handle h;
	// All kinds are set before any is read back, each to its own value. Two kinds sharing one slot
	// would show up, because the later set would overwrite the earlier.
	for (const auto &t : timeouts)
		ASSERT_EQ(h->rep_set_timeout(h.dbenv, t.which,
		    1000 + (uint32_t)t.which), 0) << t.which;
	for (const auto &t : timeouts)
		EXPECT_EQ(timeout(h.dbenv, t.which), 1000 + (uint32_t)t.which);

	// A second handle is needed: the loop above set manager timeouts, which marks h as a manager
	// application, and rep_set_transport would then be refused.
	Handle base;
	ASSERT_EQ(base->rep_set_transport(base.dbenv, 0, send_nothing), 0);
	for (const auto &t : timeouts) {
		SCOPED_TRACE(t.which);
		base.cap.errors.clear();
		// 77 is not a default of any kind, so the reads below can tell a stored value from a
		// refused one.
		int ret = base->rep_set_timeout(base.dbenv, t.which, 77);
		if (t.repmgr) {
			EXPECT_EQ(ret, EINVAL);
			EXPECT_TRUE(base.cap.has_error("DB_ENV->rep_set_timeout: "
			    "cannot set Replication Manager timeout from base "
			    "replication application"));
			EXPECT_EQ(timeout(base.dbenv, t.which), t.dflt);
		} else {
			EXPECT_EQ(ret, 0);
			EXPECT_EQ(timeout(base.dbenv, t.which), 77u);
		}
	}
}

// A process is a base-replication or a replication-manager application,
// decided by the first call that marks it, and is refused the other
// kind's calls.
TEST(RepConfig, ApplicationTypeRule)
{
	{
		// The mark belongs to the environment handle, so several fresh handles in one process can
		// each take a different type. No call in this test clears a mark, hence a new Handle for
		// each case.
		Handle h;
		ASSERT_EQ(h->rep_set_transport(h.dbenv, 3, send_nothing), 0);
		EXPECT_EQ(h.dbenv->env->rep_handle->eid, 3);
		EXPECT_EQ(h.dbenv->env->rep_handle->send, send_nothing);
		EXPECT_EQ(h->rep_set_config(h.dbenv,
		    DB_REPMGR_CONF_2SITE_STRICT, 1), EINVAL);
		EXPECT_TRUE(h.cap.has_error("DB_ENV->rep_set_config: cannot "
		    "configure 2SITE_STRICT from base replication "
		    "application"));
		EXPECT_EQ(config(h.dbenv, DB_REPMGR_CONF_2SITE_STRICT), 0);
		// A second transport is still a base application's call.
		EXPECT_EQ(h->rep_set_transport(h.dbenv, 4, send_nothing), 0);
		EXPECT_EQ(h.dbenv->env->rep_handle->eid, 4);
	}
	// Either kind of call marks the handle as a manager application: a manager-only config bit
	// when by_config is 1, a manager-only timeout when it is 0.
	for (int by_config = 0; by_config < 2; ++by_config) {
		SCOPED_TRACE(by_config);
		Handle h;
		if (by_config)
			ASSERT_EQ(h->rep_set_config(h.dbenv,
			    DB_REPMGR_CONF_2SITE_STRICT, 1), 0);
		else
			ASSERT_EQ(h->rep_set_timeout(h.dbenv,
			    DB_REP_ACK_TIMEOUT, 5), 0);
		EXPECT_EQ(h->rep_set_transport(h.dbenv, 0, send_nothing),
		    EINVAL);
		EXPECT_TRUE(h.cap.has_error("DB_ENV->rep_set_transport: "
		    "cannot call from Replication Manager application"));
		EXPECT_EQ(h.dbenv->env->rep_handle->send, nullptr);
		// The refused transport call did not change the type, so manager calls go on working.
		EXPECT_EQ(h->rep_set_timeout(h.dbenv, DB_REP_HEARTBEAT_SEND,
		    9), 0);
	}
}

TEST(RepConfig, TransportArguments)
{
	// The first case uses id 0, which is valid, so the missing function is the one thing to
	// refuse. The other two pass a function and fail on the id.
	struct {
		const char *what;
		int eid;
		rep_send_fn f;
		const char *error;
	} cases[] = {
		{ "no function", 0, nullptr,
		  "DB_ENV->rep_set_transport: no send function specified" },
		{ "broadcast id", DB_EID_BROADCAST, send_nothing,
		  "DB_ENV->rep_set_transport: eid must be greater than or "
		  "equal to 0" },
		{ "no-site id", DB_EID_INVALID, send_nothing,
		  "DB_ENV->rep_set_transport: eid must be greater than or "
		  "equal to 0" },
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.what);
		Handle h;
		EXPECT_EQ(h->rep_set_transport(h.dbenv, c.eid, c.f), EINVAL);
		EXPECT_TRUE(h.cap.has_error(c.error)) << h.cap.all_errors();
		// Refused: not marked, so a manager call still passes.
		EXPECT_EQ(h->rep_set_timeout(h.dbenv, DB_REP_ACK_TIMEOUT, 1),
		    0);
	}
}

// DB_CONFIG lines reach the set methods before the environment opens.
TEST(RepConfig, DbConfigLinesSetTheHandle)
{
	Handle h;
	const char *lines[] = {
		"rep_set_limit 0 3221225472",
		"rep_set_request 1000 2000",
		"rep_set_clockskew 105 100",
		"rep_set_nsites 3",
		"rep_set_priority 7",
		"rep_set_config db_rep_conf_delayclient",
		"rep_set_timeout db_rep_election_timeout 5000000",
	};
	int lc = 0;
	for (const char *l : lines) {
		// The parser takes a writable buffer, so each literal is copied into a string first. The
		// lines go straight to the parser, with no DB_CONFIG file or open involved.
		std::string s(l);
		ASSERT_EQ(__config_parse(h.dbenv->env, &s[0], ++lc), 0)
		    << l << ": " << h.cap.all_errors();
	}
	EXPECT_EQ(limit(h.dbenv), (Pair{ 3, 0 }));
	EXPECT_EQ(request(h.dbenv), (Pair{ 1000, 2000 }));
	EXPECT_EQ(clockskew(h.dbenv), (Pair{ 105, 100 }));
	EXPECT_EQ(config(h.dbenv, DB_REP_CONF_DELAYCLIENT), 1);
	EXPECT_EQ(timeout(h.dbenv, DB_REP_ELECTION_TIMEOUT), 5000000u);
	// The refusal of a minimum of 0 by the set method has to come back through the parser as
	// EINVAL.
	std::string bad("rep_set_request 0 5");
	EXPECT_EQ(__config_parse(h.dbenv->env, &bad[0], ++lc), EINVAL);
}

// An environment opened without replication refuses every method under
// its own name; the operations that need the replication region refuse
// even before open.
TEST(RepConfig, WithoutReplicationEveryMethodIsRefused)
{
	struct {
		const char *name;
		std::function<int(DB_ENV *)> call;
		// Rows that leave this out get false: those calls must succeed on a handle that has not
		// been opened.
		bool before_open = false;	// Refused unopened too.
	} calls[] = {
		{ "rep_set_config", [](DB_ENV *e) {
			return e->rep_set_config(e, DB_REP_CONF_BULK, 1); } },
		{ "rep_get_config", [](DB_ENV *e) {
			int on; return e->rep_get_config(e, DB_REP_CONF_BULK, &on);
		  } },
		{ "rep_set_limit", [](DB_ENV *e) {
			return e->rep_set_limit(e, 0, 1); } },
		{ "rep_get_limit", [](DB_ENV *e) {
			return e->rep_get_limit(e, nullptr, nullptr); } },
		{ "rep_set_nsites", [](DB_ENV *e) {
			return e->rep_set_nsites(e, 1); } },
		{ "rep_get_nsites", [](DB_ENV *e) {
			uint32_t n; return e->rep_get_nsites(e, &n); } },
		{ "rep_set_priority", [](DB_ENV *e) {
			return e->rep_set_priority(e, 1); } },
		{ "rep_get_priority", [](DB_ENV *e) {
			uint32_t n; return e->rep_get_priority(e, &n); } },
		{ "rep_set_timeout", [](DB_ENV *e) {
			return e->rep_set_timeout(e, DB_REP_ACK_TIMEOUT, 1); } },
		{ "rep_get_timeout", [](DB_ENV *e) {
			uint32_t t;
			return e->rep_get_timeout(e, DB_REP_ACK_TIMEOUT, &t); } },
		{ "rep_set_request", [](DB_ENV *e) {
			return e->rep_set_request(e, 1, 2); } },
		{ "rep_get_request", [](DB_ENV *e) {
			return e->rep_get_request(e, nullptr, nullptr); } },
		{ "rep_set_clockskew", [](DB_ENV *e) {
			return e->rep_set_clockskew(e, 2, 1); } },
		{ "rep_get_clockskew", [](DB_ENV *e) {
			uint32_t a, b; return e->rep_get_clockskew(e, &a, &b); } },
		{ "rep_set_transport", [](DB_ENV *e) {
			return e->rep_set_transport(e, 0, send_nothing); } },
		{ "rep_start", [](DB_ENV *e) {
			return e->rep_start(e, nullptr, DB_REP_CLIENT); }, true },
		{ "rep_elect", [](DB_ENV *e) {
			return e->rep_elect(e, 0, 0, 0); }, true },
		{ "rep_flush", [](DB_ENV *e) { return e->rep_flush(e); }, true },
		{ "rep_sync", [](DB_ENV *e) { return e->rep_sync(e, 0); }, true },
		{ "rep_process_message", [](DB_ENV *e) {
			// Zeroed arguments are enough, because the expected refusal concerns the environment
			// and not the message.
			DBT c, r;
			memset(&c, 0, sizeof(c));
			memset(&r, 0, sizeof(r));
			return e->rep_process_message(e, &c, &r, 0, nullptr); },
		  true },
	};

	// Declared before the handle so that it is destroyed after it, and the directory outlives the
	// environment opened in it.
	TempDir home;
	Handle opened;
	// DB_INIT_REP is left out of the flags, which is what makes this an environment without
	// replication.
	ASSERT_EQ(opened->open(opened.dbenv, home.path().c_str(),
	    DB_CREATE | DB_INIT_MPOOL, 0), 0) << opened.cap.all_errors();
	for (const auto &c : calls) {
		SCOPED_TRACE(c.name);
		// Built from the row's own name, so a method that reports itself under another name fails.
		std::string text = std::string("DB_ENV->") + c.name +
		    " interface requires an environment configured for the "
		    "replication subsystem";
		opened.cap.errors.clear();
		EXPECT_EQ(c.call(opened.dbenv), EINVAL);
		EXPECT_TRUE(opened.cap.has_error(text))
		    << opened.cap.all_errors();

		// A fresh handle for each call keeps the application-type rule out of the way: after the
		// manager timeout row, rep_set_transport would be refused on a shared handle.
		Handle unopened;
		int ret = c.call(unopened.dbenv);
		if (c.before_open) {
			EXPECT_EQ(ret, EINVAL);
			EXPECT_TRUE(unopened.cap.has_error(text));
		} else
			EXPECT_EQ(ret, 0) << unopened.cap.all_errors();
	}
	// The flag check of rep_get_config comes before the open state.
	opened.cap.errors.clear();
	int on;
	EXPECT_EQ(opened->rep_get_config(opened.dbenv, 0x80, &on), EINVAL);
	EXPECT_TRUE(opened.cap.has_error(
	    "illegal flag specified to DB_ENV->rep_get_config"));
}

} // namespace

// With a thread table, every shared mutex is taken by a thread the table
// knows: a set method after open writes the region's copy from inside the
// environment, so it neither aborts nor leaves the thread marked inside.
TEST(RepConfig, SetAfterOpenWithAThreadTable)
{
	TempDir home;
	Handle h;
	// The thread count is set before open, which is when the environment's regions, and the thread
	// table in them, are created.
	ASSERT_EQ(h->set_thread_count(h.dbenv, 8), 0);
	ASSERT_EQ(h->open(h.dbenv, home.path().c_str(), DB_CREATE |
	    DB_INIT_LOCK | DB_INIT_LOG | DB_INIT_MPOOL | DB_INIT_TXN |
	    DB_INIT_REP | DB_THREAD, 0), 0) << h.cap.all_errors();
	EXPECT_EQ(h->rep_set_priority(h.dbenv, 7), 0);
	EXPECT_EQ(h->rep_set_nsites(h.dbenv, 3), 0);
	EXPECT_EQ(h->rep_set_limit(h.dbenv, 0, 65536), 0);
	EXPECT_EQ(h->rep_set_timeout(h.dbenv, DB_REP_ELECTION_TIMEOUT,
	    500000), 0);
	uint32_t pri = 0;
	EXPECT_EQ(h->rep_get_priority(h.dbenv, &pri), 0);
	EXPECT_EQ(pri, 7u);
	EXPECT_TRUE(h.cap.errors.empty()) << h.cap.all_errors();
}

// The library's own code calls public methods from inside a call (starting
// as a client removes the bookkeeping database through a handle of its
// own): with a thread table the inner call's leave must not mark the
// thread outside while the outer call still takes mutexes.
TEST(RepConfig, StartAsClientWithAThreadTable)
{
	TempDir home;
	Handle h;
	ASSERT_EQ(h->set_thread_count(h.dbenv, 8), 0);
	// The transport is in place before rep_start, which announces the site through it. As the
	// function drops everything, no other site ever answers.
	ASSERT_EQ(h->rep_set_transport(h.dbenv, 1, send_nothing), 0);
	ASSERT_EQ(h->open(h.dbenv, home.path().c_str(), DB_CREATE |
	    DB_INIT_LOCK | DB_INIT_LOG | DB_INIT_MPOOL | DB_INIT_TXN |
	    DB_INIT_REP | DB_THREAD, 0), 0) << h.cap.all_errors();
	EXPECT_EQ(h->rep_start(h.dbenv, nullptr, DB_REP_CLIENT), 0)
	    << h.cap.all_errors();
	// Goes from client to master and, further down, back to client, so role changes in both
	// directions run with the thread table on.
	EXPECT_EQ(h->rep_start(h.dbenv, nullptr, DB_REP_MASTER), 0)
	    << h.cap.all_errors();
	// An ordinary transaction between the role changes shows that this thread can still enter the
	// environment. It is committed before the site steps down to client, so none is left open
	// across the change.
	DB_TXN *t = nullptr;
	ASSERT_EQ(h->txn_begin(h.dbenv, nullptr, &t, 0), 0);
	EXPECT_EQ(t->commit(t, 0), 0);
	EXPECT_EQ(h->rep_start(h.dbenv, nullptr, DB_REP_CLIENT), 0)
	    << h.cap.all_errors();
}
