// The replication manager through the C++ interface: site configuration,
// the site list, statistics and the acknowledgement policy reach the C
// handle, and a refused call throws with the C++ method's name.

#include "kestrel48d_cxx.h"

#include "../support/storage_support.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

TEST(CxxReplicationManager, SitesStatisticsAndPolicyForwardToTheHandle)
{
	kvtest::TempDir home;
	DbEnv env(0);
	EXPECT_EQ(env.repmgr_set_local_site("127.0.0.1", 6100, 0), 0);
	EXPECT_EQ(env.repmgr_add_remote_site("127.0.0.1", 6101, nullptr,
	    DB_REPMGR_PEER_SITE), 0);
	EXPECT_EQ(env.repmgr_set_ack_policy(DB_REPMGR_ACKS_ONE), 0);
	ASSERT_EQ(env.open(home.path().c_str(), DB_CREATE | DB_INIT_LOCK |
	    DB_INIT_LOG | DB_INIT_MPOOL | DB_INIT_TXN | DB_INIT_REP |
	    DB_THREAD, 0), 0);

	int eid = -1;
	EXPECT_EQ(env.repmgr_add_remote_site("db-c", 6102, &eid, 0), 0);
	EXPECT_EQ(eid, 1);
	uint32_t n = 0;
	DB_REPMGR_SITE *list = nullptr;
	EXPECT_EQ(env.repmgr_site_list(&n, &list), 0);
	ASSERT_EQ(n, 2u);
	EXPECT_STREQ(list[1].host, "db-c");
	EXPECT_EQ(list[1].port, 6102u);
	free(list);

	int policy = 0;
	EXPECT_EQ(env.repmgr_get_ack_policy(&policy), 0);
	EXPECT_EQ(policy, DB_REPMGR_ACKS_ONE);
	DB_REPMGR_STAT *sp = nullptr;
	EXPECT_EQ(env.repmgr_stat(&sp, DB_STAT_RESET), 0);
	ASSERT_NE(sp, nullptr);
	EXPECT_EQ(sp->connect_fail, 0u);
	free(sp);

	// A different local address is refused: the exception names the
	// C++ method and carries the C error.
	try {
		env.repmgr_set_local_site("127.0.0.1", 6199, 0);
		ADD_FAILURE() << "no exception";
	} catch (DbException &e) {
		EXPECT_EQ(e.get_errno(), EINVAL);
		EXPECT_NE(std::string(e.what()).find(
		    "DbEnv::repmgr_set_local_site"), std::string::npos);
	}
	EXPECT_THROW(env.repmgr_set_ack_policy(9), DbException);
	(void)env.close(0);
}

}  // namespace
