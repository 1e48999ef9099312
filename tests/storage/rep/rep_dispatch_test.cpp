// The dispatcher's rules by role and generation, and the statistics a
// running group reports from its region.
#include "kdb_int.h"
#include "rep/rep_int.h"

#include "support/rep_transport.h"

namespace {

using kvrep::Network;
using kvrep::Site;

std::string
control(uint32_t type, uint32_t gen, DB_LSN lsn, uint32_t flags = 0)
{
	__rep_control_args c;
	memset(&c, 0, sizeof(c));
	c.rep_version = DB_REPVERSION;
	c.log_version = DB_LOGVERSION;
	c.lsn = lsn;
	c.rectype = type;
	c.gen = gen;
	c.ctlflags = flags;
	uint8_t buf[64];
	size_t len = 0;
	EXPECT_EQ(__rep_control_write(nullptr, &c, buf, sizeof(buf), &len), 0);
	return std::string((const char *)buf, len);
}

int
deliver_to(Site *s, int from, const std::string &ctl, const std::string &rec,
    DB_LSN *lsnp)
{
	std::string cc = ctl, rr = rec;
	DBT cd, rd;
	memset(&cd, 0, sizeof(cd));
	memset(&rd, 0, sizeof(rd));
	cd.data = &cc[0];
	cd.size = (uint32_t)cc.size();
	rd.data = rr.empty() ? nullptr : &rr[0];
	rd.size = (uint32_t)rr.size();
	return s->env->rep_process_message(s->env, &cd, &rd, from, lsnp);
}

// Types of the messages a site sent since the mark.
std::vector<uint32_t>
sent_types(Site *s, size_t mark)
{
	std::vector<uint32_t> t;
	for (size_t i = mark; i < s->sent.size(); ++i)
		t.push_back((uint8_t)s->sent[i].control[19]);
	return t;
}

TEST(RepDispatch, RulesByRoleAndGeneration)
{
	Network net(13);
	Site *m = net.add_site();
	Site *c = net.add_site();
	ASSERT_EQ(m->env->rep_start(m->env, nullptr, DB_REP_MASTER), 0);
	ASSERT_EQ(c->env->rep_start(c->env, nullptr, DB_REP_CLIENT), 0);
	net.settle();
	m->keep_sent = c->keep_sent = true;
	REP *mrep = m->env->env->rep_handle->region;
	REP *crep = c->env->env->rep_handle->region;
	uint32_t g = mrep->gen;
	ASSERT_EQ(crep->gen, g);
	DB_LSN l = {1, 28}, out;
	std::string rec(24, '\0');

	// A master that gets a client record: DUPMASTER, and it says so.
	size_t mark = m->sent.size();
	EXPECT_EQ(deliver_to(m, 1, control(REP_LOG, g, l), rec, &out),
	    DB_REP_DUPMASTER);
	EXPECT_EQ(sent_types(m, mark),
	    std::vector<uint32_t>{ REP_DUPMASTER });
	// A master that gets DUPMASTER answers it and sends nothing.
	mark = m->sent.size();
	EXPECT_EQ(deliver_to(m, 1, control(REP_DUPMASTER, g, l), "", &out),
	    DB_REP_DUPMASTER);
	EXPECT_TRUE(sent_types(m, mark).empty());
	// NEWCLIENT: a new site; its record goes on in NEWSITE.
	mark = m->sent.size();
	EXPECT_EQ(deliver_to(m, 1, control(REP_NEWCLIENT, g, l), "hello",
	    &out), DB_REP_NEWSITE);
	ASSERT_FALSE(sent_types(m, mark).empty());
	EXPECT_EQ(sent_types(m, mark)[0], (uint32_t)REP_NEWSITE);
	EXPECT_EQ(m->sent[mark].rec, "hello");
	// A client ignores a client record from an older generation:
	// DB_REP_IGNORE when it was permanent, else 0.
	EXPECT_EQ(deliver_to(c, 0, control(REP_LOG, g - 1, l, REPCTL_PERM),
	    rec, &out), DB_REP_IGNORE);
	EXPECT_EQ(deliver_to(c, 0, control(REP_LOG, g - 1, l), rec, &out), 0);
	// A master record on a client is dropped.
	EXPECT_EQ(deliver_to(c, 0, control(REP_UPDATE_REQ, g, l), "", &out),
	    0);
	// A master hearing of a newer generation: DUPMASTER.
	EXPECT_EQ(deliver_to(m, 1, control(REP_ALIVE, g + 5, l),
	    std::string("\0\0\0\x09", 4), &out), DB_REP_DUPMASTER);
	// A permanent record the client already has answers ISPERM with the
	// highest permanent LSN it holds; a record queued behind a gap
	// answers NOTPERM with its own LSN.
	DB_LSN far = {1, 0x7ffffff0};
	std::string commit(40, '\0');
	commit[0] = 10;
	EXPECT_EQ(deliver_to(c, 0, control(REP_LOG, g, far, REPCTL_PERM),
	    commit, &out), DB_REP_NOTPERM);
	EXPECT_EQ(log_compare(&out, &far), 0);
}

TEST(RepDispatch, StatisticsComeFromTheRegion)
{
	Network net(17);
	Site *m = net.add_site();
	Site *c = net.add_site();
	ASSERT_EQ(m->env->rep_start(m->env, nullptr, DB_REP_MASTER), 0);
	ASSERT_EQ(c->env->rep_start(c->env, nullptr, DB_REP_CLIENT), 0);
	net.settle();
	DB *dbp = nullptr;
	ASSERT_EQ(db_create(&dbp, m->env, 0), 0);
	ASSERT_EQ(dbp->open(dbp, nullptr, "s.db", nullptr, DB_BTREE,
	    DB_CREATE | DB_AUTO_COMMIT, 0), 0);
	ASSERT_EQ(dbp->close(dbp, 0), 0);
	net.settle();

	// The events: master; client, then its new master once, and its
	// start-up done after that.
	EXPECT_EQ(m->events, std::vector<uint32_t>{ DB_EVENT_REP_MASTER });
	ASSERT_EQ(c->events.size(), 3u);
	EXPECT_EQ(c->events[0], (uint32_t)DB_EVENT_REP_CLIENT);
	EXPECT_EQ(c->events[1], (uint32_t)DB_EVENT_REP_NEWMASTER);
	EXPECT_EQ(c->events[2], (uint32_t)DB_EVENT_REP_STARTUPDONE);

	DB_REP_STAT *ms = nullptr, *cs = nullptr;
	ASSERT_EQ(m->env->rep_stat(m->env, &ms, 0), 0);
	ASSERT_EQ(c->env->rep_stat(c->env, &cs, 0), 0);
	EXPECT_EQ(ms->role, 2u);
	EXPECT_EQ(cs->role, 1u);
	EXPECT_EQ(ms->master_id, m->eid);
	EXPECT_EQ(cs->master_id, m->eid);
	EXPECT_EQ(ms->env_id, m->eid);
	EXPECT_EQ(cs->env_id, c->eid);
	EXPECT_EQ(cs->gen, ms->gen);
	EXPECT_EQ(log_compare(&cs->next_lsn, &ms->next_lsn), 0);
	EXPECT_EQ(cs->startup_complete, 1u);
	EXPECT_GT(ms->msgs_sent, 0u);
	EXPECT_GT(cs->msgs_processed, 0u);
	EXPECT_GT(cs->log_records, 0u);
	EXPECT_EQ(cs->waiting_lsn.file, 0u);
	free(ms);
	free(cs);
	// A reset keeps start-up complete and zeroes the counters.
	ASSERT_EQ(c->env->rep_stat(c->env, &cs, DB_STAT_RESET), 0);
	free(cs);
	ASSERT_EQ(c->env->rep_stat(c->env, &cs, 0), 0);
	EXPECT_EQ(cs->msgs_processed, 0u);
	EXPECT_EQ(cs->log_records, 0u);
	EXPECT_EQ(cs->startup_complete, 1u);
	free(cs);
	EXPECT_EQ(c->env->rep_stat(c->env, &cs, 0x80), EINVAL);

	// The printed form, with the state of the print-all form.
	c->messages.clear();
	c->env->set_msgcall(c->env, kvtest::capture_msg);
	ASSERT_EQ(c->env->rep_stat_print(c->env, DB_STAT_EVERYTHING), 0);
	EXPECT_TRUE(c->has_message("Default replication region information:"));
	EXPECT_TRUE(c->has_message(
	    "Environment configured as a replication client"));
	EXPECT_TRUE(c->has_message("Startup complete"));
	EXPECT_TRUE(c->has_message("REP handle information:"));
	EXPECT_TRUE(c->has_message("LOG replication information:"));
	EXPECT_TRUE(c->message_contains("\tMaster environment ID"));
	EXPECT_TRUE(c->message_contains("REP_F_CLIENT"));
}

// Verbose output names each message sent and processed, with the
// site's role in the prefix.
TEST(RepDispatch, VerboseOutputNamesEveryMessage)
{
	Network net(19);
	auto verbose = [](DB_ENV *e) {
		e->set_msgcall(e, kvtest::capture_msg);
		ASSERT_EQ(e->set_verbose(e, DB_VERB_REPLICATION, 1), 0);
	};
	Site *m = net.add_site(verbose);
	Site *c = net.add_site(verbose);
	ASSERT_EQ(m->env->rep_start(m->env, nullptr, DB_REP_MASTER), 0);
	ASSERT_EQ(c->env->rep_start(c->env, nullptr, DB_REP_CLIENT), 0);
	net.settle();
	EXPECT_TRUE(m->message_contains("MASTER: "));
	EXPECT_TRUE(m->message_contains("rep_send_message: msgv = 5"));
	EXPECT_TRUE(m->message_contains("type newmaster"));
	EXPECT_TRUE(c->message_contains("CLIENT: "));
	EXPECT_TRUE(c->message_contains("rep_process_message: msgv = 5"));
	EXPECT_TRUE(c->message_contains("type newclient") ||
	    c->message_contains("type newmaster"));
}

}  // namespace
