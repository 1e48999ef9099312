// The public header compiled as C: a C caller creates a handle, reads
// error texts and the version, and gets errors through its callback.
#include <gtest/gtest.h>

extern "C" int capi_run(char *msg, size_t len);

TEST(CApi, HandleFromC)
{
	char msg[256];

	ASSERT_EQ(capi_run(msg, sizeof(msg)), 0) << msg;
	EXPECT_STREQ(msg, "DB_ENV->get_open_flags: method not permitted "
	    "before handle's open method");
}
