// The answers of log verification, handler by handler: a master asked for
// a record its archived log files held answers REP_VERIFY_FAIL, while a
// client asked the same stays silent; REP_VERIFY_FAIL makes a verifying
// client ask for internal initialisation only when it is about the LSN
// being verified, and with automatic initialisation turned off the client
// reports that it cannot join and changes nothing.
#include "kdb_int.h"
#include "rep/rep_int.h"

#include "support/rep_transport.h"

#include <filesystem>
#include <string>

namespace {

using kvrep::Network;
using kvrep::Site;

REP *
region(Site *s)
{
	return s->env->env->rep_handle->region;
}

uint32_t
sent_type(const kvrep::Message &m)
{
	__rep_control_args rp;
	if (__rep_control_read(nullptr, &rp,
	    (const uint8_t *)m.control.data(), m.control.size()) != 0)
		return 0;
	return rp.rectype;
}

// Log files of 32 KB, the first two archived away.
void
log_from_file3(Site *s)
{
	// A site that has not started yet keeps its log files; these play
	// a master and a client that have.
	region(s)->flags &= ~(uint32_t)REP_F_NOARCHIVE;
	DB *dbp = nullptr;
	ASSERT_EQ(db_create(&dbp, s->env, 0), 0);
	ASSERT_EQ(dbp->open(dbp, nullptr, "a.db", nullptr, DB_BTREE,
	    DB_CREATE | DB_AUTO_COMMIT | DB_THREAD, 0), 0);
	std::string big(500, 'v');
	for (int i = 0; i < 2000; ++i) {
		std::string k = "k" + std::to_string(i);
		DBT key = {}, data = {};
		key.data = (void *)k.data();
		key.size = (uint32_t)k.size();
		data.data = (void *)big.data();
		data.size = (uint32_t)big.size();
		ASSERT_EQ(dbp->put(dbp, nullptr, &key, &data, DB_AUTO_COMMIT),
		    0);
		if (i % 100 == 99) {
			ASSERT_EQ(s->env->txn_checkpoint(s->env, 0, 0,
			    DB_FORCE), 0);
			ASSERT_EQ(s->env->log_archive(s->env, nullptr,
			    DB_ARCHIVE_REMOVE), 0);
			if (!std::filesystem::exists(s->home->path() +
			    "/log.0000000001") && !std::filesystem::exists(
			    s->home->path() + "/log.0000000002"))
				break;
		}
	}
	ASSERT_EQ(dbp->close(dbp, 0), 0);
	ASSERT_FALSE(std::filesystem::exists(s->home->path() +
	    "/log.0000000002"));
}

TEST(RepVerifyAnswers, ArchivedRecordGetsVerifyFailFromMasterOnly)
{
	Network net(104);
	auto small = [](DB_ENV *e) { ASSERT_EQ(e->set_lg_max(e, 32768), 0); };
	Site *m = net.add_site(small);
	Site *c = net.add_site(small);
	log_from_file3(m);
	log_from_file3(c);
	m->keep_sent = c->keep_sent = true;
	region(m)->flags |= REP_F_MASTER;
	region(c)->flags |= REP_F_CLIENT;

	__rep_control_args rp = {};
	rp.rep_version = DB_REPVERSION;
	rp.rectype = REP_VERIFY_REQ;
	rp.lsn.file = 1;
	rp.lsn.offset = 28;
	EXPECT_EQ(__rep_verify_req(m->env->env, &rp, 1), 0);
	ASSERT_EQ(m->sent.size(), 1u);
	EXPECT_EQ(sent_type(m->sent[0]), (uint32_t)REP_VERIFY_FAIL);
	EXPECT_EQ(m->sent[0].to, 1);
	EXPECT_TRUE(m->sent[0].rec.empty());

	EXPECT_EQ(__rep_verify_req(c->env->env, &rp, 0), DB_NOTFOUND);
	EXPECT_TRUE(c->sent.empty());

	// A record that exists comes back as REP_VERIFY with its bytes.
	DB_LOGC *logc = nullptr;
	ASSERT_EQ(m->env->log_cursor(m->env, &logc, 0), 0);
	DBT rec = {};
	ASSERT_EQ(logc->get(logc, &rp.lsn, &rec, DB_LAST), 0);
	std::string want((const char *)rec.data, rec.size);
	ASSERT_EQ(logc->close(logc, 0), 0);
	m->sent.clear();
	EXPECT_EQ(__rep_verify_req(m->env->env, &rp, 1), 0);
	ASSERT_EQ(m->sent.size(), 1u);
	EXPECT_EQ(sent_type(m->sent[0]), (uint32_t)REP_VERIFY);
	EXPECT_EQ(m->sent[0].rec, want);
}

TEST(RepVerifyAnswers, VerifyFailRestartsOnlyForTheLsnBeingVerified)
{
	for (bool noautoinit : {false, true}) {
		Network net(105);
		Site *m = net.add_site();
		Site *c = net.add_site([&](DB_ENV *e) {
			if (noautoinit) {
				ASSERT_EQ(e->rep_set_config(e,
				    DB_REP_CONF_NOAUTOINIT, 1), 0);
			}
		});
		(void)m;
		c->keep_sent = true;
		REP *rep = region(c);
		rep->flags |= REP_F_CLIENT | REP_F_RECOVER_VERIFY;
		rep->master_id = 0;
		rep->verify_lsn.file = 1;
		rep->verify_lsn.offset = 500;
		uint64_t outdated = rep->stat.outdated;

		__rep_control_args rp = {};
		rp.rep_version = DB_REPVERSION;
		rp.rectype = REP_VERIFY_FAIL;
		rp.lsn.file = 1;
		rp.lsn.offset = 400;
		EXPECT_EQ(__rep_verify_fail(c->env->env, &rp), 0);
		EXPECT_TRUE(c->sent.empty());
		EXPECT_TRUE(F_ISSET(rep, REP_F_RECOVER_VERIFY));
		EXPECT_EQ(rep->stat.outdated, outdated);

		rp.lsn.offset = 500;
		EXPECT_EQ(__rep_verify_fail(c->env->env, &rp),
		    noautoinit ? DB_REP_JOIN_FAILURE : 0);
		EXPECT_EQ(rep->stat.outdated, outdated + 1);
		if (noautoinit) {
			EXPECT_TRUE(F_ISSET(rep, REP_F_RECOVER_VERIFY));
			EXPECT_FALSE(F_ISSET(rep, REP_F_RECOVER_UPDATE));
			EXPECT_TRUE(c->sent.empty());
		} else {
			EXPECT_FALSE(F_ISSET(rep, REP_F_RECOVER_VERIFY));
			EXPECT_TRUE(F_ISSET(rep, REP_F_RECOVER_UPDATE));
			ASSERT_EQ(c->sent.size(), 1u);
			EXPECT_EQ(sent_type(c->sent[0]),
			    (uint32_t)REP_UPDATE_REQ);
			EXPECT_EQ(c->sent[0].to, 0);
		}
		rep->flags &= ~(uint32_t)REP_F_RECOVER_MASK;
	}
}

} // namespace
