// Messages a peer makes up, handed to a client through the transport:
// unknown types, versions this site does not speak, control parts and
// bodies shorter than their structures, bulk buffers whose records run
// past the bytes received, a lease flag sent to a site without leases,
// and the messages that remove data sent by a site that is not the
// master.  Each is refused for that message alone: the site stays up and
// keeps applying its master's log.  Also: the version-3 conversion leaves
// the caller's control bytes as they were sent.
#include "kdb_int.h"
#include "rep/rep_int.h"

#include "support/rep_transport.h"

namespace {

using kvrep::Network;
using kvrep::Site;

// A control part of the current form.
std::string
control(uint32_t type, uint32_t gen, DB_LSN lsn, uint32_t flags = 0,
    uint32_t version = DB_REPVERSION, uint32_t logv = DB_LOGVERSION)
{
	__rep_control_args c;
	memset(&c, 0, sizeof(c));
	c.rep_version = version;
	c.log_version = logv;
	c.lsn = lsn;
	c.rectype = type;
	c.gen = gen;
	c.ctlflags = flags;
	uint8_t buf[64];
	size_t len = 0;
	EXPECT_EQ(__rep_control_write(nullptr, &c, buf, sizeof(buf), &len), 0);
	return std::string((const char *)buf, len);
}

uint32_t
gen_of(Site *s)
{
	DB_REP_STAT *st = nullptr;
	EXPECT_EQ(s->env->rep_stat(s->env, &st, 0), 0);
	uint32_t g = st->gen;
	free(st);
	return g;
}

// A master and one client in step, with a database of a few records.
struct Pair {
	Network net{11};
	Site *m, *c;

	explicit Pair(const std::function<void(DB_ENV *)> &cfg = {})
	{
		m = net.add_site(cfg);
		c = net.add_site(cfg);
		EXPECT_EQ(m->env->rep_start(m->env, nullptr, DB_REP_MASTER), 0);
		EXPECT_EQ(c->env->rep_start(c->env, nullptr, DB_REP_CLIENT), 0);
		net.settle();
		put("a", "1");
		net.settle();
	}
	void put(const std::string &k, const std::string &v)
	{
		DB *dbp = nullptr;
		ASSERT_EQ(db_create(&dbp, m->env, 0), 0);
		ASSERT_EQ(dbp->open(dbp, nullptr, "t.db", nullptr, DB_BTREE,
		    DB_CREATE | DB_AUTO_COMMIT, 0), 0) << m->all_errors();
		DBT kd, dd;
		memset(&kd, 0, sizeof(kd));
		memset(&dd, 0, sizeof(dd));
		kd.data = (void *)k.data();
		kd.size = (uint32_t)k.size();
		dd.data = (void *)v.data();
		dd.size = (uint32_t)v.size();
		ASSERT_EQ(dbp->put(dbp, nullptr, &kd, &dd, DB_AUTO_COMMIT), 0);
		ASSERT_EQ(dbp->close(dbp, 0), 0);
	}
	// Whether the client holds key k with value v.
	bool client_has(const std::string &k, const std::string &v)
	{
		DB *dbp = nullptr;
		EXPECT_EQ(db_create(&dbp, c->env, 0), 0);
		if (dbp->open(dbp, nullptr, "t.db", nullptr, DB_BTREE,
		    DB_RDONLY, 0) != 0) {
			(void)dbp->close(dbp, 0);
			return false;
		}
		DBT kd, dd;
		memset(&kd, 0, sizeof(kd));
		memset(&dd, 0, sizeof(dd));
		kd.data = (void *)k.data();
		kd.size = (uint32_t)k.size();
		int ret = dbp->get(dbp, nullptr, &kd, &dd, 0);
		bool ok = ret == 0 &&
		    std::string((const char *)dd.data, dd.size) == v;
		(void)dbp->close(dbp, 0);
		return ok;
	}
	// Hand one message to the client as if the sender sent it.
	int send_client(int from, const std::string &ctl, const std::string &rec)
	{
		std::string cc = ctl, rr = rec;
		DBT cd, rd;
		memset(&cd, 0, sizeof(cd));
		memset(&rd, 0, sizeof(rd));
		cd.data = cc.empty() ? nullptr : &cc[0];
		cd.size = (uint32_t)cc.size();
		rd.data = rr.empty() ? nullptr : &rr[0];
		rd.size = (uint32_t)rr.size();
		DB_LSN lsn;
		return c->env->rep_process_message(c->env, &cd, &rd, from, &lsn);
	}
	// The site is still sound: a new commit reaches it.
	void still_replicates(const std::string &k)
	{
		put(k, "after");
		net.settle();
		EXPECT_TRUE(client_has(k, "after")) << c->all_errors();
		DB_REP_STAT *st = nullptr;
		EXPECT_EQ(c->env->rep_stat(c->env, &st, 0), 0);
		free(st);
	}
};

TEST(RepHostile, RefusedMessagesLeaveTheSiteUp)
{
	Pair p;
	uint32_t g = gen_of(p.c);
	DB_LSN l = {1, 28};
	std::string big(1 << 20, '\x7f');
	// A bulk record that claims more bytes than the buffer holds.
	std::string bulk = std::string("\x00\x00\x10\x00", 4) +
	    std::string("\x00\x00\x00\x01\x00\x00\x00\x1c", 8) +
	    std::string("\x00\x10\x00\x00", 4) + "short";
	struct Case {
		const char *what;
		std::string ctl, rec;
		const char *error;	// Text the refusal reports.
	} cases[] = {
		{ "unknown type 7", control(7, g, l), "", "unknown replication message" },
		{ "unknown type 9", control(9, g, l), "", "unknown replication message" },
		{ "type 0", control(0, g, l), "", "unknown replication message" },
		{ "type 200", control(200, g, l), "", "unknown replication message" },
		{ "version 2", control(REP_LOG, g, l, 0, 2), "",
		  "unsupported old replication message version" },
		{ "version 6", control(REP_LOG, g, l, 0, 6), "",
		  "unexpected replication message version" },
		{ "log version 10", control(REP_LOG, g, l, 0, 5, 10), "",
		  "unsupported old replication log version" },
		{ "log version 17", control(REP_LOG, g, l, 0, 5, 17), "",
		  "unexpected log record version" },
		{ "version 3, unknown old type", control(30, g, l, 0, 3), "",
		  "unknown replication message" },
		{ "short control", control(REP_LOG, g, l).substr(0, 20), "", "" },
		{ "one byte control", std::string("\x05", 1), "", "" },
		{ "truncated ALIVE", control(REP_ALIVE, g, l), "ab",
		  "Not enough input bytes" },
		{ "truncated LOG_REQ", control(REP_LOG_REQ, g, l), "abc",
		  "Not enough input bytes" },
		{ "bulk past its bytes", control(REP_BULK_LOG, g, l), bulk,
		  "Not enough input bytes" },
		{ "lease flag without leases",
		  control(REP_LOG, g, l, REPCTL_LEASE), big,
		  "Inconsistent lease configuration" },
		{ "lease grant without leases", control(REP_LEASE_GRANT, g, l),
		  "", "Inconsistent lease configuration" },
	};
	for (auto &cs : cases) {
		SCOPED_TRACE(cs.what);
		p.c->errors.clear();
		EXPECT_EQ(p.send_client(0, cs.ctl, cs.rec), EINVAL);
		if (cs.error[0] != '\0') {
			EXPECT_TRUE(p.c->has_error(cs.error)) << p.c->all_errors();
		}
		DB_REP_STAT *st = nullptr;
		EXPECT_EQ(p.c->env->rep_stat(p.c->env, &st, 0), 0);
		free(st);
	}
	p.still_replicates("b");
}

TEST(RepHostile, RemovalsAreTakenOnlyFromTheMaster)
{
	Pair p;
	uint32_t g = gen_of(p.c);
	DB_LSN l = {1, 28};
	// An UPDATE file list from site 7, not the master: nothing of the
	// client's is removed and its databases stay.
	__rep_update_args u;
	memset(&u, 0, sizeof(u));
	u.first_lsn = l;
	u.first_vers = DB_LOGVERSION;
	uint8_t buf[64];
	size_t len = 0;
	ASSERT_EQ(__rep_update_encode(nullptr, DB_REPVERSION, &u, buf,
	    sizeof(buf), &len), 0);
	std::string upd((const char *)buf, len);
	EXPECT_EQ(p.send_client(7, control(REP_UPDATE, g, l), upd), 0);
	EXPECT_EQ(p.send_client(7, control(REP_VERIFY_FAIL, g, l), ""), 0);
	EXPECT_EQ(p.send_client(7, control(REP_FILE_FAIL, g, l), ""), 0);
	EXPECT_TRUE(p.client_has("a", "1"));
	// None of them started a re-initialisation of the client.
	REP *rep = p.c->env->env->rep_handle->region;
	EXPECT_FALSE(F_ISSET(rep, REP_F_RECOVER_MASK | REP_F_READY_API));
	p.still_replicates("c");
}

TEST(RepHostile, VersionThreeConversionLeavesTheCallersBytes)
{
	Pair p;
	// A version-3 LOG_REQ (type 12 there) with its INIT flag 0x02.
	__rep_control_args c;
	memset(&c, 0, sizeof(c));
	c.rep_version = 3;
	c.log_version = DB_LOGVERSION;
	c.lsn = DB_LSN{1, 28};
	c.rectype = __rep_type_to_old(3, REP_LOG_REQ);
	c.gen = gen_of(p.c);
	c.ctlflags = REPCTL_INIT;
	uint8_t buf[64];
	size_t len = 0;
	ASSERT_EQ(__rep_control_write(nullptr, &c, buf, sizeof(buf), &len), 0);
	ASSERT_EQ(len, (size_t)REP_V3_CONTROL_SIZE);
	std::string before((const char *)buf, len);
	DBT cd, rd;
	memset(&cd, 0, sizeof(cd));
	memset(&rd, 0, sizeof(rd));
	cd.data = buf;
	cd.size = (uint32_t)len;
	DB_LSN lsn;
	(void)p.m->env->rep_process_message(p.m->env, &cd, &rd, 1, &lsn);
	EXPECT_EQ(std::string((const char *)buf, len), before);
}

TEST(RepHostile, JoinFailureUnderNoAutoInitIsReportedNotFatal)
{
	Network net(3);
	Site *m = net.add_site();
	Site *c = net.add_site([](DB_ENV *env) {
		ASSERT_EQ(env->rep_set_config(env, DB_REP_CONF_NOAUTOINIT, 1),
		    0);
	});
	ASSERT_EQ(m->env->rep_start(m->env, nullptr, DB_REP_MASTER), 0);
	ASSERT_EQ(c->env->rep_start(c->env, nullptr, DB_REP_CLIENT), 0);
	net.deliver();
	bool join_failure = false;
	for (int r : c->results)
		join_failure |= r == DB_REP_JOIN_FAILURE;
	EXPECT_TRUE(join_failure);
	// The client is not panicked: it answers and can be asked again.
	DB_REP_STAT *st = nullptr;
	EXPECT_EQ(c->env->rep_stat(c->env, &st, 0), 0);
	free(st);
	EXPECT_EQ(c->env->rep_start(c->env, nullptr, DB_REP_CLIENT), 0);
}

}  // namespace
