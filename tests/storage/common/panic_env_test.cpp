/*
 * The panic state across the handles of one environment: set through one
 * handle, seen by the next public call of every other, refused except on
 * DB_NOPANIC handles, cleared by DB_ENV->set_flags.
 */
#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "kdb_int.h"
#include "../support/storage_support.h"

namespace {

struct Channel {
	std::vector<std::string> errors;
	std::vector<std::pair<uint32_t, int>> events;
	bool store_zero = false;
};

Channel *
channel(const DB_ENV *dbenv)
{
	return (Channel *)dbenv->app_private;
}

void
on_error(const DB_ENV *dbenv, const char *, const char *msg)
{
	channel(dbenv)->errors.emplace_back(msg);
}

void
on_event(DB_ENV *dbenv, uint32_t event, void *info)
{
	channel(dbenv)->events.emplace_back(event, *(int *)info);
	if (channel(dbenv)->store_zero)
		*(int *)info = 0;
}

struct Handle {
	DB_ENV *dbenv = nullptr;
	Channel ch;

	Handle(const std::string &home, uint32_t flags)
	{
		EXPECT_EQ(db_env_create(&dbenv, 0), 0);
		dbenv->app_private = &ch;
		dbenv->set_errcall(dbenv, on_error);
		dbenv->set_event_notify(dbenv, on_event);
		EXPECT_EQ(dbenv->open(dbenv, home.c_str(),
		    flags | DB_INIT_MPOOL, 0600), 0);
	}
	~Handle() { (void)dbenv->close(dbenv, 0); }

	int call()
	{
		db_mutex_t id = 0;
		int ret = dbenv->mutex_alloc(dbenv, 0, &id);
		if (ret == 0)
			(void)dbenv->mutex_free(dbenv, id);
		return ret;
	}
};

TEST(PanicState, SharedByEveryHandle)
{
	kvtest::TempDir dir;
	const std::string &home = dir.path();
	{
		Handle a(home, DB_CREATE), b(home, 0);
		ASSERT_EQ(b.call(), 0);

		EXPECT_EQ(__env_panic(a.dbenv->env, ENOSPC), DB_RUNRECOVERY);
		EXPECT_EQ(a.ch.errors.back(),
		    std::string("PANIC: ") + strerror(ENOSPC));
		ASSERT_EQ(a.ch.events.size(), 1u);
		EXPECT_EQ(a.ch.events[0],
		    std::make_pair((uint32_t)DB_EVENT_ENV_PANIC, ENOSPC));

		/* The other handle is refused at its next call... */
		EXPECT_EQ(b.call(), DB_RUNRECOVERY);
		EXPECT_EQ(b.ch.errors.back(),
		    "PANIC: fatal region error detected; run recovery");
		/* ...even when its event callback claims success. */
		b.ch.store_zero = true;
		EXPECT_EQ(b.call(), DB_RUNRECOVERY);
		b.ch.store_zero = false;

		uint32_t flags = 0;
		EXPECT_EQ(b.dbenv->get_flags(b.dbenv, &flags), 0);
		EXPECT_TRUE(flags & DB_PANIC_ENVIRONMENT);

		/* A DB_NOPANIC handle goes on working. */
		ASSERT_EQ(b.dbenv->set_flags(b.dbenv, DB_NOPANIC, 1), 0);
		EXPECT_EQ(b.call(), 0);
		ASSERT_EQ(b.dbenv->set_flags(b.dbenv, DB_NOPANIC, 0), 0);

		/* Clearing the state lets every handle work again. */
		ASSERT_EQ(a.dbenv->set_flags(a.dbenv, DB_PANIC_ENVIRONMENT, 0),
		    0);
		EXPECT_EQ(b.call(), 0);
		EXPECT_EQ(a.call(), 0);

		/* And DB_PANIC_ENVIRONMENT sets it again. */
		ASSERT_EQ(a.dbenv->set_flags(a.dbenv, DB_PANIC_ENVIRONMENT, 1),
		    0);
		EXPECT_EQ(b.call(), DB_RUNRECOVERY);
		ASSERT_EQ(a.dbenv->set_flags(a.dbenv, DB_PANIC_ENVIRONMENT, 0),
		    0);
	}
}

} // namespace
