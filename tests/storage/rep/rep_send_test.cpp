// Sending: the transport flags each kind of message gets, the type
// numbers and header form a version-3 peer receives, the byte budget of
// one request's answer, and the bulk buffer's room.
#include "kdb_int.h"
#include "rep/rep_int.h"

#include "support/rep_transport.h"

namespace {

using kvrep::Network;
using kvrep::Site;

// A lone master whose messages are kept.
struct Sender {
	Network net{5};
	Site *s;
	Sender()
	{
		s = net.add_site();
		EXPECT_EQ(s->env->rep_start(s->env, nullptr, DB_REP_MASTER), 0);
		s->keep_sent = true;
		s->sent.clear();
	}
	ENV *env() { return s->env->env; }
	REP *rep() { return env()->rep_handle->region; }
	// The header of the last message sent.
	__rep_control_args last()
	{
		__rep_control_args c;
		memset(&c, 0, sizeof(c));
		EXPECT_FALSE(s->sent.empty());
		const std::string &b = s->sent.back().control;
		EXPECT_EQ(__rep_control_read(env(), &c,
		    (const uint8_t *)b.data(), b.size()), 0);
		return c;
	}
};

TEST(RepSend, TransportFlagsByKindOfMessage)
{
	Sender t;
	DB_LSN lsn = {1, 100};
	std::string body = "record";
	DBT rec;
	memset(&rec, 0, sizeof(rec));
	rec.data = &body[0];
	rec.size = (uint32_t)body.size();
	struct Case {
		const char *what;
		uint32_t type, ctl, want;
	} cases[] = {
		{ "first-time log record", REP_LOG, 0, 0 },
		{ "re-sent log record", REP_LOG, REPCTL_RESEND, DB_REP_NOBUFFER },
		{ "permanent log record", REP_LOG, REPCTL_PERM,
		  DB_REP_PERMANENT },
		{ "other type", REP_NEWFILE, 0, DB_REP_NOBUFFER },
	};
	for (auto &c : cases) {
		SCOPED_TRACE(c.what);
		ASSERT_EQ(__rep_send_message(t.env(), DB_EID_BROADCAST, c.type,
		    &lsn, &rec, c.ctl, 0), 0);
		EXPECT_EQ(t.s->sent.back().flags, c.want);
		__rep_control_args h = t.last();
		EXPECT_EQ(h.rectype, c.type);
		EXPECT_EQ(h.gen, t.rep()->gen);
		EXPECT_TRUE(h.ctlflags & REPCTL_GROUP_ESTD);
		// No leases here: never a lease stamp.
		EXPECT_FALSE(h.ctlflags & REPCTL_LEASE);
		EXPECT_EQ(t.s->sent.back().rec, body);
	}
}

TEST(RepSend, VersionThreePeersGetTheirNumbersAndForm)
{
	Sender t;
	t.rep()->version = 3;
	DB_LSN lsn = {1, 28};
	size_t before = t.s->sent.size();
	// No such message in version 3: nothing goes out, and no error.
	EXPECT_EQ(__rep_send_message(t.env(), 1, REP_LEASE_GRANT, &lsn,
	    nullptr, 0, 0), 0);
	EXPECT_EQ(__rep_send_message(t.env(), 1, REP_START_SYNC, &lsn,
	    nullptr, 0, 0), 0);
	EXPECT_EQ(t.s->sent.size(), before);
	ASSERT_EQ(__rep_send_message(t.env(), 1, REP_VOTE2, &lsn, nullptr,
	    REPCTL_INIT, DB_REP_ANYWHERE), 0);
	const std::string &b = t.s->sent.back().control;
	ASSERT_EQ(b.size(), (size_t)REP_V3_CONTROL_SIZE);
	uint32_t type, flags;
	memcpy(&type, b.data() + 16, 4);
	memcpy(&flags, b.data() + 24, 4);
	EXPECT_EQ(type, 29u);
	EXPECT_TRUE(flags & REPCTL_INIT_V3);
	EXPECT_FALSE(flags & REPCTL_INIT);
	// Older peers never get "any site may answer".
	EXPECT_FALSE(t.s->sent.back().flags & DB_REP_ANYWHERE);
}

TEST(RepSend, ThrottleSendsTheRecordThatExhaustsTheBudgetAsMore)
{
	Sender t;
	std::string body(60, 'x');
	DBT rec;
	memset(&rec, 0, sizeof(rec));
	rec.data = &body[0];
	rec.size = (uint32_t)body.size();
	REP_THROTTLE_STATE th;
	memset(&th, 0, sizeof(th));
	th.bytes = 100;
	th.type = REP_LOG;
	th.data_dbt = &rec;
	th.lsn = DB_LSN{1, 28};
	uint64_t throttled = t.rep()->stat.throttled;
	ASSERT_EQ(__rep_throttle_send(t.env(), 1, &th, 0, 0), 0);
	EXPECT_EQ(t.last().rectype, (uint32_t)REP_LOG);
	EXPECT_TRUE(t.last().ctlflags & REPCTL_RESEND);
	EXPECT_EQ(th.bytes, 4u);
	ASSERT_EQ(__rep_throttle_send(t.env(), 1, &th, 0, 0), 0);
	EXPECT_EQ(t.last().rectype, (uint32_t)REP_LOG_MORE);
	EXPECT_EQ(th.type, (uint32_t)REP_LOG_MORE);
	EXPECT_EQ(t.rep()->stat.throttled, throttled + 1);
	// Gigabytes of budget are moved into bytes as the records need.
	memset(&th, 0, sizeof(th));
	th.gbytes = 1;
	th.bytes = 10;
	th.type = REP_LOG;
	th.data_dbt = &rec;
	ASSERT_EQ(__rep_throttle_send(t.env(), 1, &th, 0, 0), 0);
	EXPECT_EQ(th.type, (uint32_t)REP_LOG);
	EXPECT_EQ(th.gbytes, 0u);
	EXPECT_EQ(th.bytes, 1073741824u + 10u - 96u);
	// A budget of nothing never throttles.
	memset(&th, 0, sizeof(th));
	th.type = REP_LOG;
	th.data_dbt = &rec;
	for (int i = 0; i < 3; ++i)
		ASSERT_EQ(__rep_throttle_send(t.env(), 1, &th, 0, 0), 0);
	EXPECT_EQ(th.type, (uint32_t)REP_LOG);
}

TEST(RepSend, BulkBufferTakesWhatFitsAndSendsAloneWhatDoesNot)
{
	Sender t;
	REP_BULK_BUFFER bulk;
	size_t off;
	uint32_t flags;
	ASSERT_EQ(__rep_bulk_setup(t.env(), &bulk, 1, &off, &flags,
	    REP_BULK_LOG), 0);
	ASSERT_EQ(bulk.len, (uint32_t)REP_BULK_BUFSIZE);
	// An empty buffer sends nothing.
	size_t before = t.s->sent.size();
	ASSERT_EQ(MUTEX_LOCK(t.env(), t.rep()->bookkeeping_mtx), 0);
	EXPECT_EQ(__rep_send_bulk(t.env(), &bulk, 0), 0);
	ASSERT_EQ(MUTEX_UNLOCK(t.env(), t.rep()->bookkeeping_mtx), 0);
	EXPECT_EQ(t.s->sent.size(), before);

	std::string fits(REP_BULK_BUFSIZE - REP_BULK_RECORD_OVERHEAD, 'f');
	DBT rec;
	memset(&rec, 0, sizeof(rec));
	rec.data = &fits[0];
	rec.size = (uint32_t)fits.size();
	DB_LSN lsn = {1, 28};
	ASSERT_EQ(__rep_bulk_msg(t.env(), &bulk, nullptr, &lsn, &rec, 0), 0);
	EXPECT_EQ(off, (size_t)rec.size + __REP_BULK_SIZE);
	std::string big = fits + "g";
	rec.data = &big[0];
	rec.size = (uint32_t)big.size();
	EXPECT_EQ(__rep_bulk_msg(t.env(), &bulk, nullptr, &lsn, &rec, 0),
	    DB_BULK_OVERFLOW);
	// The buffer's content went out first, as one BULK_LOG.
	EXPECT_EQ(off, 0u);
	ASSERT_EQ(t.s->sent.size(), before + 1);
	EXPECT_EQ(t.last().rectype, (uint32_t)REP_BULK_LOG);
	EXPECT_EQ(t.s->sent.back().rec.size(), fits.size() + __REP_BULK_SIZE);
	EXPECT_EQ(__rep_bulk_release(t.env(), &bulk, 0), 0);
}

// A master with leases stamps its permanent records; a new one whose log
// holds no commit or checkpoint starts its permanent LSN at [1][0] and
// takes a checkpoint.
TEST(RepSend, MasterWithLeasesStampsPermanentRecords)
{
	Network net(8);
	Site *s = net.add_site([](DB_ENV *e) {
		ASSERT_EQ(e->rep_set_config(e, DB_REP_CONF_LEASE, 1), 0);
		ASSERT_EQ(e->rep_set_timeout(e, DB_REP_LEASE_TIMEOUT, 5000000),
		    0);
		ASSERT_EQ(e->rep_set_nsites(e, 3), 0);
	});
	ENV *env = s->env->env;
	REP *rep = env->rep_handle->region;
	// Leases need an election won; without it the start is refused.
	EXPECT_EQ(s->env->rep_start(s->env, nullptr, DB_REP_MASTER), EINVAL);
	EXPECT_FALSE(rep->flags & REP_F_MASTER);
	rep->flags |= REP_F_MASTERELECT;
	ASSERT_EQ(s->env->rep_start(s->env, nullptr, DB_REP_MASTER), 0)
	    << s->all_errors();
	LOG *lp = LOG_PRIMARY(env->lg_handle);
	EXPECT_EQ(lp->max_perm_lsn.file, 1u);
	EXPECT_EQ(lp->max_perm_lsn.offset, 0u);
	DB_TXN_STAT *ts = nullptr;
	ASSERT_EQ(s->env->txn_stat(s->env, &ts, 0), 0);
	EXPECT_NE(ts->last_ckp.file, 0u);
	free(ts);

	s->keep_sent = true;
	DB_LSN lsn = {1, 100};
	std::string body = "r";
	DBT rec;
	memset(&rec, 0, sizeof(rec));
	rec.data = &body[0];
	rec.size = 1;
	__rep_control_args c;
	ASSERT_EQ(__rep_send_message(env, 1, REP_LOG, &lsn, &rec,
	    REPCTL_PERM, 0), 0);
	ASSERT_EQ(__rep_control_read(env, &c,
	    (const uint8_t *)s->sent.back().control.data(),
	    s->sent.back().control.size()), 0);
	EXPECT_TRUE(c.ctlflags & REPCTL_LEASE);
	EXPECT_TRUE(c.msg_sec != 0 || c.msg_nsec != 0);
	ASSERT_EQ(__rep_send_message(env, 1, REP_LOG, &lsn, &rec, 0, 0), 0);
	ASSERT_EQ(__rep_control_read(env, &c,
	    (const uint8_t *)s->sent.back().control.data(),
	    s->sent.back().control.size()), 0);
	EXPECT_FALSE(c.ctlflags & REPCTL_LEASE);
	EXPECT_EQ(c.msg_sec, 0u);
}

}  // namespace
