// Closing an environment while a replication lockout is in force (an
// internal initialisation this process started and never finished) does
// not wait for it: nothing would end the lockout once the handle is gone.

#include "kdb_int.h"
#include "rep/rep_int.h"

#include "support/rep_transport.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

namespace {

TEST(RepClose, CloseDuringALockoutDoesNotWait)
{
	pid_t pid = fork();
	ASSERT_GE(pid, 0);
	if (pid == 0) {
		alarm(20);
		kvrep::Network net(1);
		kvrep::Site *s = net.add_site();
		if (s->env->rep_start(s->env, nullptr, DB_REP_CLIENT) != 0)
			_exit(2);
		REP *rep = s->env->env->rep_handle->region;
		rep->flags |= REP_F_READY_API | REP_F_READY_OP;
		int ret = s->env->close(s->env, 0);
		s->env = nullptr;
		_exit(ret == 0 ? 0 : 3);
	}
	int status = 0;
	ASSERT_EQ(waitpid(pid, &status, 0), pid);
	ASSERT_TRUE(WIFEXITED(status)) << "the close hung or crashed";
	EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
